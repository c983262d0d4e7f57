// Random SQL statements for the statement fuzzer (see the header): the
// grammar of every statement kind, the wrong forms worth trying, and the
// token mutations.
#include "tests/sql_engine/jdbc/statement_fuzz_generator.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace lomasql::fuzzsql {

namespace {

// Doubling each inner quote keeps the whole text one SQL literal: O'Brien becomes 'O''Brien', and
// an empty text becomes ''. Callers pass raw text; passing an already quoted one would quote it
// twice.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The full size is reserved up front, because deepNesting and literal ask for tens of thousands of
// pieces. A count of 0 gives an empty string.
std::string repeated(const std::string& piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Scratch tables and views statements make and drop, with the columns
// their definitions draw from.
const char* const kScratchTables[] = {"Z1", "Z2", "Z3"};
const char* const kScratchViews[] = {"ZV1", "ZV2"};
// One definition stands for all scratch tables, and tableOf also falls back to it for names it
// doesn't know. createTable takes its first five column names from here, in this order, so
// statements on Z1 to Z3 tend to name columns those tables have.
const FuzzTable& scratchTable() {
  static const FuzzTable t{"Z", {{"A", "INTEGER", true}, {"BB", "CHAR(12)", false}, {"K", "NUMERIC(12,3)", true},
                                 {"N", "DATE", false}, {"M", "TEXT", false}}};
  return t;
}

const char* const kIntervals[] = {"SQL_TSI_SECOND", "SQL_TSI_MINUTE", "SQL_TSI_HOUR",    "SQL_TSI_DAY",
                                  "SQL_TSI_WEEK",   "SQL_TSI_MONTH",  "SQL_TSI_QUARTER", "SQL_TSI_YEAR"};

// The scalar functions by name, the kinds of their arguments ('c' text,
// 'i' integer, 'n' number, 'f' float, 'd' date, 'v' interval, '*' any) and
// of their result ('n', 'c', 'd', '*' that of the arguments).
struct Function {
  const char* name;
  // One letter per argument, so the length is the number of arguments generated: "ciic" makes
  // four, "" makes an empty pair of parentheses.
  const char* arguments;
  // functionCall compares this letter directly with a Kind, so it only matches when it equals the
  // value of that enumerator. '*' is accepted for every wanted kind.
  char result;
};
const Function kFunctions[] = {
    {"ASCII", "c", 'n'},         {"ABS", "n", 'n'},           {"ACOS", "f", 'n'},        {"ASIN", "f", 'n'},
    {"ATAN", "f", 'n'},          {"ATAN2", "ff", 'n'},        {"BITAND", "ii", 'n'},     {"CEILING", "f", 'n'},
    {"CONCAT", "cc", 'c'},       {"COS", "f", 'n'},           {"COT", "f", 'n'},         {"CHAR", "i", 'c'},
    {"CURDATE", "", 'd'},        {"CURTIME", "", 'd'},        {"DAYNAME", "d", 'c'},     {"DAYOFMONTH", "d", 'n'},
    {"DAY", "d", 'n'},           {"DAYOFWEEK", "d", 'n'},     {"DAYOFYEAR", "d", 'n'},   {"DECODE", "****", '*'},
    {"EXP", "f", 'n'},           {"FLOOR", "n", 'n'},         {"HOUR", "d", 'n'},        {"IFNULL", "**", '*'},
    {"INSERT", "ciic", 'c'},     {"INSTR", "ccii", 'n'},      {"LOCATE", "cc", 'n'},     {"LOG", "f", 'n'},
    {"LOG10", "f", 'n'},         {"LOWER", "c", 'c'},         {"LCASE", "c", 'c'},       {"LEFT", "ci", 'c'},
    {"LENGTH", "c", 'n'},        {"LTRIM", "c", 'c'},         {"MINUTE", "d", 'n'},      {"MOD", "ii", 'n'},
    {"MONTH", "d", 'n'},         {"MONTHNAME", "d", 'c'},     {"NOW", "", 'd'},          {"NVL", "**", '*'},
    {"POWER", "ni", 'n'},        {"PI", "", 'n'},             {"QUARTER", "d", 'n'},     {"RAND", "", 'n'},
    {"REPEAT", "ci", 'c'},       {"REPLACE", "ccc", 'c'},     {"RIGHT", "ci", 'c'},      {"ROUND", "ni", 'n'},
    {"RTRIM", "c", 'c'},         {"SECOND", "d", 'n'},        {"SIGN", "n", 'n'},        {"SIN", "f", 'n'},
    {"SPACE", "i", 'c'},         {"SQRT", "f", 'n'},          {"SUBSTRING", "cii", 'c'}, {"SUBSTR", "cii", 'c'},
    {"TAN", "f", 'n'},           {"TIMESTAMPADD", "vid", 'd'}, {"TIMESTAMPDIFF", "vdd", 'n'},
    {"TRUNCATE", "ni", 'n'},     {"UPPER", "c", 'c'},         {"UCASE", "c", 'c'},       {"WEEK", "d", 'n'},
    {"YEAR", "d", 'n'},          {"FOO", "*", '*'},           {"SUBSTRINGS", "c", 'c'},  {"COUNTX", "*", 'n'},
};

// Neighbours on both sides of integer limits: 2147483647 and 2147483648 for signed 32 bits,
// 9223372036854775807 and 9223372036854775808 for signed 64 bits, and 18446744073709551616, which
// is 2 to the 64th. The last one exceeds any of these widths.
const char* const kIntegers[] = {"0", "1", "-1", "2", "7", "12", "100", "255", "256", "65535", "2147483647",
                                 "-2147483648", "2147483648", "-2147483649", "4294967296", "9223372036854775807",
                                 "-9223372036854775808", "9223372036854775808", "18446744073709551616",
                                 "99999999999999999999999999999999999999999"};
// Besides long fractions and long integer parts, "1." and ".5" leave out the digits on one side of
// the point, and "-0.0" is a negative zero.
const char* const kNumbers[] = {"0.5", "-12.34", "3.14159", "1234567.891", "0.000000000000000000000001",
                                "99999999999999999999.99999", "-0.0", "1.", ".5", "123456789012345.6789",
                                "0.00", "9999999.99", "-9999999.99"};
// 1.7976931348623157E308 is the largest finite double and 4.9E-324 the smallest positive one;
// 1.0E309 and 2.0E+400 lie beyond the range. "1.5E" has no exponent digits.
const char* const kFloats[] = {"1.0E308", "1.0E309", "-1.0E308", "1.0E-320", "2.5E10", "-3.0E-3", "1.0E0",
                               "4.9E-324", "1.7976931348623157E308", "1E5", "1.5E", "2.0E+400"};
// Complete SQL texts, which literal returns without quoting. Valid and impossible values are
// mixed: 2024-02-29 is a leap day, while 2023-02-29 and month 13 don't exist. The same kinds of
// value appear in the escape form with braces and in the form with a leading D, T or TS.
const char* const kDates[] = {"{d '2024-02-29'}", "{d '2023-02-29'}", "{d '0001-01-01'}", "{d '9999-12-31'}",
                              "{d '1970-01-01'}", "{d 'junk'}", "{d '2024-13-01'}", "{d ''}", "{t '23:59:59'}",
                              "{t '24:00:00'}", "{t '12:30'}", "{ts '2024-01-01 12:00:00'}",
                              "{ts '2024-01-01 12:00:00.123456789'}", "{ts '0000-00-00 00:00:00'}",
                              "{d '2024-1-1'}", "{ts 'x'}", "{d '-2024-01-01'}", "{d '99999-01-01'}", "D '2024-03-01'",
                              "T '10:00:00'", "TS '2024-03-01 10:00:00'", "D 'x'", "CURRENT DATE", "CURRENT TIME",
                              "CURRENT TIMESTAMP", "CURRENT"};
// Raw texts, which still need quoted(). The literal "stra\xE1" "e" is split in two because e is a
// hexadecimal digit: written together, the compiler would read \xE1e as one escape.
const char* const kTexts[] = {"A",       "ABC",     "",         " ",        "O'Brien", "M\x81ller", "stra\xE1" "e",
                              "%",       "_%",      "a%b_c",    "ZZZZZZZZ", "0",       "12",        "-5.5",
                              "2024-02-29", "12:00:00", "\x01\x7F", "\xFF\xFE", "\\",   "NULL",      "%%%%%%%%"};
// Malformed forms stand next to good ones: a digit 2 in a bit string, an odd number of hexadecimal
// digits in X'ABC', and letters that are no such digits in X'ZZ'.
const char* const kBits[] = {"B'1'", "B'0'", "B''", "B'101'", "B'2'", "X'00FF'", "X'ABC'", "X''", "X'ZZ'",
                             "TRUE", "FALSE"};
// Lengths and scales include zero, negative and very large ones, and NUMERIC(5,9) has more
// decimals than digits. createTable, alterTable and the casts in operand draw from this list, so a
// type added here reaches all three.
const char* const kTypes[] = {"INTEGER",   "INT",          "SMALLINT",   "TINYINT",      "NUMERIC",
                              "NUMERIC(10,2)", "NUMERIC(40)", "NUMERIC(5,9)", "NUMERIC(0)", "NUMERIC(20,20)",
                              "FLOAT",     "CHAR(1)",      "CHAR(10)",   "CHAR(0)",      "CHAR(254)",
                              "CHAR(255)", "CHAR(70000)",  "VARCHAR(300)", "VARCHAR(0)", "TEXT",
                              "CLOB",      "BLOB",         "BINARY(4)",  "VARBINARY(20)", "IMAGE",
                              "BIT",       "MONEY",        "DATE",       "TIME",         "TIMESTAMP",
                              "CHAR",      "NUMERIC(2147483647)", "CHAR(-1)"};
const char* const kOperators[] = {"=", "<>", "<", "<=", ">", ">="};
const char* const kArithmetic[] = {"+", "-", "*", "/", "||"};

// Tokens a mutation puts in: keywords and symbols of the grammar (never
// ones that drop or change a table on their own).
const char* const kSpareTokens[] = {
    "SELECT", "FROM", "WHERE", "GROUP", "BY", "HAVING", "ORDER", "UNION", "ALL", "DISTINCT", "INTERSECT", "MINUS",
    "AND", "OR", "NOT", "IN", "EXISTS", "BETWEEN", "LIKE", "IS", "NULL", "ANY", "SOME", "AS", "ASC", "DESC",
    "COUNT", "SUM", "AVG", "MIN", "MAX", "CAST", "(", ")", ",", "*", "+", "-", "/", "||", "=", "<", ">", "<>",
    "(+)", "?", "{", "}", "fn", "d", "ts", "'x'", "1", "0", "-1", "1E400", "INSERT", "INTO", "VALUES", "SET",
    "UPDATE", "DELETE", "INDEX", "UNIQUE", "PRIMARY", "KEY", "INTEGER", "CHAR", "DATE", ";", "/*", "*/",
    ".", "T1", "T2", "K", "C", "P", "''", "'", "\"",
};

}  // namespace

// tableOf hands out references to these entries and Scope keeps their addresses, so the list has
// to live as long as the program and must not change after it is built. startValue and kindOf
// recognise the types by their spelling; a new type here needs a look at both.
const std::vector<FuzzTable>& baseTables() {
  static const std::vector<FuzzTable> tables = {
      {"T1",
       {{"K", "INTEGER", true}, {"N", "NUMERIC(9,2)", true}, {"C", "CHAR(10)", true}, {"DT", "DATE", true},
        {"LG", "BIT", false}, {"F", "FLOAT", false}, {"M", "TEXT", false}, {"U", "INTEGER", false}}},
      {"T2",
       {{"P", "INTEGER", true}, {"Q", "CHAR(4)", true}, {"STAMP", "TIMESTAMP", false}, {"S", "SMALLINT", false},
        {"R", "NUMERIC(15,4)", true}, {"L", "VARCHAR(300)", false}, {"BN", "BINARY(6)", false}}},
      {"ENC", {{"E", "INTEGER", true}, {"W", "CHAR(20)", true}, {"H", "NUMERIC(7,1)", false}, {"O", "TEXT", false}},
       true},
  };
  return tables;
}

// Each pair is a view's name and the statement that creates it. The columns are written down a
// second time in tableOf (A and BB for V1, P and CNT for V2), so a change here has to be made
// there too.
const std::vector<std::pair<const char*, const char*>>& baseViews() {
  static const std::vector<std::pair<const char*, const char*>> views = {
      {"V1", "CREATE VIEW V1 (A, BB) AS SELECT K, C FROM T1 WHERE K > 0"},
      {"V2", "CREATE VIEW V2 (P, CNT) AS SELECT P, COUNT(*) FROM T2 GROUP BY P"},
  };
  return views;
}

// ENCODED clauses and PASSPHRASE statements draw from the same short list, so a later statement
// has a fair chance of repeating the passphrase an earlier one used.
const std::vector<std::string>& passphrases() {
  static const std::vector<std::string> list = {"geheim1", "anders1", "x", "", std::string(300, 'p')};
  return list;
}

// Makes one SQL literal that fits the column's declared type, with NULL for about one value in
// eight. The type is recognised by its exact text or by how it starts; a type without a branch
// here ends at the last line and gets NULL.
std::string startValue(Random& r, const FuzzColumn& column) {
  if (r.percent(12)) return "NULL";
  const std::string type = column.type;
  if (type == "INTEGER" || type == "SMALLINT") {
    // Larger values are rare, and a SMALLINT gets 9999 in place of the nine digits or so of an
    // INTEGER. The usual range of -5 to 25 is narrow, so equal values turn up in different tables
    // and joins and subqueries find matches.
    if (r.percent(8)) return type == "INTEGER" ? r.among({std::string("999999999"), std::string("-99999999")}) : "9999";
    return std::to_string(r.within(-5, 25));
  }
  if (type.rfind("NUMERIC", 0) == 0) {
    // The scale is read from the type's text: ",2" gives 2, ",4" gives 4, and any other text gives
    // 1, as in NUMERIC(7,1).
    const int scale = type.find(",2") != std::string::npos ? 2 : type.find(",4") != std::string::npos ? 4 : 1;
    std::string digits = std::to_string(r.within(-3000, 30000));
    // The sign comes off before the zeros are put in front and goes back on last; otherwise the
    // padding would land before the minus. With scale 2, -7 becomes "7", then "007", then "0.07"
    // and finally "-0.07".
    const bool negative = digits[0] == '-';
    if (negative) digits.erase(0, 1);
    while (static_cast<int>(digits.size()) <= scale) digits.insert(0, "0");
    // The padding loop has left more digits than the scale, so at least one digit always stands
    // before the point.
    digits.insert(digits.size() - static_cast<size_t>(scale), ".");
    return (negative ? "-" : "") + digits;
  }
  if (type.rfind("CHAR", 0) == 0 || type.rfind("VARCHAR", 0) == 0 || type == "TEXT") {
    static const char* const kWords[] = {"A", "AB", "ABC", "B", "BA", "Zebra", "M\x81ller", "stra\xE1" "e", "a b", "z"};
    std::string word = r.among(kWords);
    // A memo piece has 5 characters, so these texts run from 5 to about 4500 characters.
    if (type == "TEXT" && r.percent(30)) word = repeated("Memo-", static_cast<size_t>(r.within(1, 900)));
    // The word is cut before it is quoted, so the four characters are counted without the quotes:
    // Zebra is stored as 'Zebr'.
    if (type == "CHAR(4)") word = word.substr(0, 4);
    return quoted(word);
  }
  // Years run from 2010 to 2029, months from 01 to 09 and days from 10 to 19, so each date exists
  // and has two digits in every place without padding.
  if (type == "DATE") return "{d '20" + std::to_string(10 + r.below(20)) + "-0" + std::to_string(1 + r.below(9)) + "-1" +
                             std::to_string(r.below(10)) + "'}";
  if (type == "TIMESTAMP") return "{ts '2021-0" + std::to_string(1 + r.below(9)) + "-15 1" + std::to_string(r.below(10)) + ":30:00'}";
  if (type == "BIT") return r.percent(50) ? "B'1'" : "B'0'";
  if (type == "FLOAT") return r.percent(10) ? "1.0E300" : std::to_string(r.within(-100, 100)) + ".25";
  if (type.rfind("BINARY", 0) == 0) return r.percent(50) ? "CAST('00FF10' AS BINARY(6))" : "CAST('ABCDEF012345' AS BINARY(6))";
  return "NULL";
}

// ---- names ----

std::string StatementMaker::tableName(bool changeable) {
  // One draw decides by ranges: 35 in 100 give T1, 23 T2, 12 ENC and 14 a scratch table. The
  // remaining 16 depend on changeable.
  const int k = r_.below(100);
  if (k < 35) return "T1";
  if (k < 58) return "T2";
  if (k < 70) return "ENC";
  if (k < 84) return r_.among(kScratchTables);
  // Without changeable, all remaining draws end at a base view. The scratch views, NOSUCH, the
  // 300-letter name and the lower-case t1 below therefore come only from callers that pass true,
  // and not from fromList.
  if (!changeable || k < 90) return k % 2 == 0 ? "V1" : "V2";
  if (k < 94) return r_.among(kScratchViews);
  if (k < 97) return "NOSUCH";
  return r_.percent(50) ? std::string(300, 'T') : "t1";
}

// Finds the columns a statement may use for a table name. The comparison is exact, so "t1", NOSUCH
// and the scratch views all get the scratch table's columns. Every result has static storage,
// which lets callers keep its address in a Scope.
const FuzzTable& StatementMaker::tableOf(const std::string& name) {
  static const FuzzTable v1{"V1", {{"A", "INTEGER", false}, {"BB", "CHAR(10)", false}}};
  static const FuzzTable v2{"V2", {{"P", "INTEGER", false}, {"CNT", "INTEGER", false}}};
  for (const FuzzTable& t : baseTables()) {
    if (name == t.name) return t;
  }
  if (name == "V1") return v1;
  if (name == "V2") return v2;
  return scratchTable();
}

// Maps a declared type to the kind of value that fits it. Types with a length are matched by how
// they start, so CHAR(10) and CHAR are both text. Whatever no test catches counts as a number, as
// INTEGER, FLOAT and MONEY do.
StatementMaker::Kind StatementMaker::kindOf(const char* type) {
  const std::string t = type;
  if (t == "DATE" || t == "TIME" || t == "TIMESTAMP") return kDate;
  if (t == "BIT") return kBit;
  if (t.rfind("BINARY", 0) == 0 || t.rfind("VARBINARY", 0) == 0 || t == "BLOB" || t == "IMAGE") return kBinary;
  if (t.rfind("CHAR", 0) == 0 || t.rfind("VARCHAR", 0) == 0 || t == "TEXT" || t == "CLOB") return kText;
  return kNumber;
}

// Weights are 50 number, 30 text, 13 date, 4 bit and 3 binary. kAny is never returned, so callers
// use this to settle an open kind.
StatementMaker::Kind StatementMaker::anyKind() {
  const int k = r_.below(100);
  return k < 50 ? kNumber : k < 80 ? kText : k < 93 ? kDate : k < 97 ? kBit : kBinary;
}

// Gives one to three kinds, never none. query hands the same list to the SELECTs it joins with set
// operators, so that their columns agree.
std::vector<StatementMaker::Kind> StatementMaker::selectKinds() {
  std::vector<Kind> kinds;
  for (int i = 1 + (r_.percent(50) ? r_.below(3) : 0); i > 0; --i) kinds.push_back(anyKind());
  return kinds;
}

std::string StatementMaker::column(const Scope& scope, Kind want) {
  // An empty scope has no columns to choose from, so it must leave here; the choice further down
  // needs at least one. The rare stray name is either a short one or a run of 129 or 4000 letters.
  if (scope.empty() || r_.percent(3)) {
    static const char* const kStray[] = {"NOSUCH", "K", "A", "ROWID", "X1"};
    return r_.percent(20) ? std::string(r_.percent(50) ? 129 : 4000, 'Q') : r_.among(kStray);
  }
  // The columns of the wanted kind, or any when none is.
  std::vector<std::pair<const Source*, const FuzzColumn*>> fitting, all;
  // Two lists are kept: all columns, and those of the wanted kind. When no column fits, as for a
  // date in V1, the choice falls back to all, so the result may be of another kind than asked.
  for (const Source& s : scope) {
    for (const FuzzColumn& c : s.table->columns) {
      all.push_back({&s, &c});
      if (want == kAny || kindOf(c.type) == want) fitting.push_back({&s, &c});
    }
  }
  const auto& [source, c] = fitting.empty() || r_.percent(5) ? r_.among(all) : r_.among(fitting);
  // With several sources a name is always qualified if its source has an alias, since two sources
  // may share a column name. With a single source that happens in 30 of 100 cases. UPDATE and
  // DELETE can pass an empty alias, which gives the bare name.
  if (!source->alias.empty() && (scope.size() > 1 || r_.percent(30))) return source->alias + "." + c->name;
  return c->name;
}

// ---- values ----

std::string StatementMaker::literal(Kind want) {
  // An open kind is settled here, apart from 12 in 100 cases that keep kAny and reach the mixture
  // after the switch. A wanted kind is given up the same way in 6 of 100 calls, which puts a value
  // of the wrong kind in its place.
  if (want == kAny || r_.percent(6)) want = r_.percent(12) ? kAny : anyKind();
  // Applies to every kind: three of four of these are NULL, the rest a parameter mark.
  if (r_.percent(8)) return r_.percent(75) ? "NULL" : "?";
  switch (want) {
    case kNumber: {
      const int k = r_.below(100);
      if (k < 40) return std::to_string(r_.within(-10, 30));
      if (k < 65) return r_.among(kIntegers);
      if (k < 88) return r_.among(kNumbers);
      return r_.among(kFloats);
    }
    case kText:
      // The lengths count pieces, not bytes. The second piece has two bytes, so 70000 repetitions
      // of it make a text of 140000 bytes.
      if (r_.percent(6)) {
        static const size_t kLengths[] = {254, 255, 256, 1000, 65535, 70000};
        return quoted(repeated(r_.percent(50) ? "x" : "\xE1y", r_.among(kLengths)));
      }
      // These words also occur in startValue, so comparisons with column values can find rows and
      // don't always come out empty.
      if (r_.percent(40)) {
        static const char* const kWords[] = {"A", "AB", "ABC", "B", "BA", "Zebra", "z", "a b"};
        return quoted(r_.among(kWords));
      }
      return quoted(r_.among(kTexts));
    case kDate: return r_.among(kDates);
    case kBit: return r_.among(kBits);
    case kBinary: return r_.percent(70) ? "CAST('00FF' AS BINARY(4))" : r_.among(kBits);
    case kAny: break;
  }
  const int k = r_.below(100);
  if (k < 30) return r_.among(kIntegers);
  if (k < 45) return r_.among(kNumbers);
  if (k < 70) return quoted(r_.among(kTexts));
  if (k < 85) return r_.among(kDates);
  return r_.among(kBits);
}

std::string StatementMaker::typeName() { return r_.among(kTypes); }

std::string StatementMaker::deepNesting(const Scope& scope) {
  // The depth is the number of nested or chained elements in the text, independent of the depth
  // parameter the other methods use to limit their recursion.
  static const int kDepths[] = {20, 100, 500, 2000, 10000};
  const int n = r_.among(kDepths);
  // The inner operand starts at depth 3 whatever the caller's depth was, so it stays small. It is
  // placed once in the text and not at each level, so the length grows only in proportion to n.
  const std::string inner = operand(scope, 3, kNumber);
  switch (r_.below(6)) {
    case 0: return repeated("(", static_cast<size_t>(n)) + inner + repeated(")", static_cast<size_t>(n));
    // The blank after each minus keeps the signs apart, as two adjoining ones start a comment in
    // standard SQL.
    case 1: return repeated("- ", static_cast<size_t>(n)) + "1";
    // A chain without parentheses: n operators follow each other at one level, where the other
    // cases nest.
    case 2: {
      std::string out = inner;
      static const char* const kOps[] = {"+", "-", "*", "/"};
      for (int i = 0; i < n; ++i) out += std::string(" ") + r_.among(kOps) + " 1";
      return out;
    }
    case 3: return repeated("ABS(", static_cast<size_t>(n)) + inner + repeated(")", static_cast<size_t>(n));
    case 4: return repeated("NVL(NULL, ", static_cast<size_t>(n)) + inner + repeated(")", static_cast<size_t>(n));
    default: {
      // Conditions inside each other over a view of few rows.
      const int levels = std::min(n, 40);
      std::string out = "A > 0";
      // Each round wraps the condition so far. After one round it reads A IN (SELECT A FROM V1
      // WHERE A > 0), and after two that text is itself the inner WHERE.
      for (int i = 0; i < levels; ++i) out = "A IN (SELECT A FROM V1 WHERE " + out + ")";
      return "(SELECT COUNT(*) FROM V1 WHERE " + out + ")";
    }
  }
}

std::string StatementMaker::functionCall(const Scope& scope, int depth, Kind want) {
  // Mostly a function whose result is of the wanted kind.
  const Function* f = &r_.among(kFunctions);
  // Draws again until the result fits, at most 30 times. The bound matters for bit and binary,
  // whose only matches in the table are the few '*' entries; when the tries run out, the last
  // function drawn is used although its result is of another kind.
  for (int tries = 0; tries < 30 && want != kAny && f->result != '*' && f->result != want; ++tries) {
    f = &r_.among(kFunctions);
  }
  std::string shape = f->arguments;
  // Replaces the argument list by none to five arguments of any kind, which can by chance still be
  // the right number.
  if (r_.percent(8)) shape = std::string(static_cast<size_t>(r_.below(6)), '*');  // wrong arity
  std::string out = f->name;
  out += "(";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) out += ", ";
    const char kind = shape[i];
    // In 30 of 100 cases an integer argument is an extreme constant, which matters where it is a
    // length, a count or a position: REPEAT and SPACE may be asked for 100000000 characters, or
    // for -1.
    if (kind == 'i') {
      static const char* const kHuge[] = {"2147483647", "-1", "0", "-2147483648", "100000000", "1000000",
                                          "99999999999999999999", "65536", "1000"};
      out += r_.percent(30) ? std::string(r_.among(kHuge)) : expression(scope, depth + 1, kNumber);
    } else if (kind == 'v') {
      // Interval names are keywords and go in unquoted; in 8 of 100 cases a literal takes their
      // place.
      out += r_.percent(92) ? std::string(r_.among(kIntervals)) : literal();
    } else if (kind == 'n' || kind == 'f') {
      out += expression(scope, depth + 1, kNumber);
    } else if (kind == 'c') {
      out += expression(scope, depth + 1, kText);
    } else if (kind == 'd') {
      out += expression(scope, depth + 1, kDate);
    } else {
      // For functions that return the type of their arguments, the wanted kind is passed down, so
      // NVL in a text place gets two text arguments. Other '*' arguments may be of any kind.
      out += expression(scope, depth + 1, f->result == '*' ? want : kAny);
    }
  }
  out += ")";
  if (r_.percent(15)) return "{fn " + out + "}";
  return out;
}

std::string StatementMaker::aggregate(const Scope& scope, int depth, Kind want) {
  static const char* const kNumeric[] = {"COUNT", "SUM", "AVG", "MIN", "MAX"};
  static const char* const kOrdered[] = {"MIN", "MAX", "COUNT"};
  // SUM and AVG are left out for texts, dates and the other kinds that aren't numbers, since their
  // result would not fit the place.
  const std::string name = want == kNumber || want == kAny ? r_.among(kNumeric) : r_.among(kOrdered);
  if (name == "COUNT" && r_.percent(40)) return "COUNT(*)";
  // COUNT gives a number whatever it counts, so its argument may be of any kind. SUM and AVG need
  // numbers, and MIN and MAX return what they are given, so they pass on the wanted kind.
  const Kind inner = name == "COUNT" ? anyKind() : name == "SUM" || name == "AVG" ? kNumber : want;
  // An aggregate directly inside another is a form standard SQL forbids. It has no depth limit
  // here and ends by chance, as each further level has a probability of 5 in 100.
  const std::string argument =
      r_.percent(5) ? aggregate(scope, depth + 1, inner) : expression(scope, depth + 2, inner);
  return name + "(" + (r_.percent(20) ? "DISTINCT " : r_.percent(5) ? "ALL " : "") + argument + ")";
}

std::string StatementMaker::operand(const Scope& scope, int depth, Kind want) {
  if (r_.percent(5)) want = anyKind();  // a value of another kind than its place wants
  const int k = r_.below(100);
  // This is where recursion ends: beyond depth 4 only a column or a literal is returned, and
  // neither calls back into operand. Callers therefore have to pass a larger depth when they go
  // down a level. With an empty scope it is always a literal.
  if (depth > 4 || k < 45) return r_.percent(65) && !scope.empty() ? column(scope, want) : literal(want);
  if (k < 58) return literal(want);
  if (k < 78) return functionCall(scope, depth, want);
  if (k < 84) {
    static const char* const kNumberTypes[] = {"INTEGER", "NUMERIC(10,2)", "NUMERIC(40)", "FLOAT", "SMALLINT"};
    static const char* const kTextTypes[] = {"CHAR(5)", "CHAR(10)", "VARCHAR(300)", "CHAR(0)", "CHAR(70000)"};
    static const char* const kDateTypes[] = {"DATE", "TIME", "TIMESTAMP"};
    // Six of seven casts go to a type of the wanted kind, so the result fits its place. Bit and
    // binary have no list of their own and take any type.
    const std::string type = r_.percent(15) ? typeName()
                             : want == kNumber ? r_.among(kNumberTypes)
                             : want == kText   ? r_.among(kTextTypes)
                             : want == kDate   ? r_.among(kDateTypes)
                                               : typeName();
    return "CAST(" + expression(scope, depth + 1, r_.percent(70) ? want : anyKind()) + " AS " + type + ")";
  }
  // No check is made on where the operand stands, so aggregates also turn up in WHERE conditions
  // and in UPDATE values.
  if (k < 87) return aggregate(scope, depth, want);
  // When the statement's allowance of tables is spent, draws of 87 and 88 move on to the next test
  // and become a negated operand.
  if (k < 89 && tablesLeft_ > 0) return subquery(scope, depth + 1, want);
  if (k < 90) return "-" + operand(scope, depth + 1, want);
  if (k < 91) return deepNesting(scope);
  return "(" + expression(scope, depth + 1, want) + ")";
}

std::string StatementMaker::expression(const Scope& scope, int depth, Kind want) {
  // The kind is settled once, before the first operand, so that all operands of a chain are drawn
  // for the same kind.
  if (want == kAny) want = anyKind();
  std::string out = operand(scope, depth, want);
  // Operands are chained without parentheses, so the grouping is left to the engine's operator
  // precedence. At depth 4 and beyond there is one operand and no chain.
  while (depth < 4 && r_.percent(22)) {
    std::string op;
    Kind right = want;
    if (want == kNumber) {
      static const char* const kOps[] = {"+", "-", "*", "/"};
      op = r_.among(kOps);
    } else if (want == kText) {
      op = "||";
    } else if (want == kDate) {
      op = r_.percent(50) ? "+" : "-";
      // A date is mostly combined with a number; the rest are date with date, also with a plus.
      right = r_.percent(70) ? kNumber : kDate;
    } else {
      op = r_.among(kArithmetic);
    }
    // Replaces the chosen operator by any of the five, which can put || between numbers or *
    // between texts.
    if (r_.percent(4)) op = r_.among(kArithmetic);
    out += " " + op + " " + operand(scope, depth + 1, right);
  }
  return out;
}

// ---- conditions ----

std::string StatementMaker::predicate(const Scope& scope, int depth) {
  const int k = r_.below(100);
  const Kind kind = anyKind();
  // The left side is made before the form is chosen. Forms that don't use it, such as EXISTS, LIKE
  // and the outer join, still pay for it: subqueries in it have already taken from tablesLeft_.
  const std::string left = expression(scope, depth + 1, kind);
  if (k < 34) return left + " " + r_.among(kOperators) + " " + expression(scope, depth + 1, kind);
  if (k < 42) {
    return left + (r_.percent(20) ? " NOT" : "") + " BETWEEN " + expression(scope, depth + 1, kind) + " AND " +
           expression(scope, depth + 1, kind);
  }
  if (k < 50) {
    // The first element is made outside the loop, so the list is never empty. It has one to four
    // elements, and in 3 of 100 cases the numbers 0 to 2999 follow, for a very long list.
    std::string list = literal(kind);
    for (int i = r_.below(4); i > 0; --i) list += ", " + expression(scope, depth + 1, kind);
    if (r_.percent(3)) {
      for (int i = 0; i < 3000; ++i) list += ", " + std::to_string(i);
    }
    return left + (r_.percent(20) ? " NOT" : "") + " IN (" + list + ")";
  }
  // If no tables are left, the tests for IN and EXISTS both fail and draws from 50 to 65 end as
  // LIKE. The quantified comparison further down moves on in the same way, to the outer join or to
  // TRUE and FALSE.
  if (k < 58 && tablesLeft_ > 0) return left + (r_.percent(20) ? " NOT" : "") + " IN " + subquery(scope, depth + 1, kind);
  if (k < 66 && tablesLeft_ > 0) return std::string(r_.percent(25) ? "NOT " : "") + "EXISTS " + subquery(scope, depth + 1, kAny);
  if (k < 73) {
    static const char* const kPatterns[] = {"A%", "%", "_", "%B%", "", "M\x81%", "%%%%_", "\\%", "[A]%", "ABC", "Z_b%"};
    // LIKE makes its own text expression, because the left side drawn above may be of any kind.
    return expression(scope, depth + 1, kText) + (r_.percent(20) ? " NOT" : "") + " LIKE " +
           (r_.percent(90) ? quoted(r_.among(kPatterns)) : expression(scope, depth + 1, kText));
  }
  if (k < 79) return left + (r_.percent(40) ? " IS NOT NULL" : " IS NULL");
  if (k < 85 && tablesLeft_ > 0) {
    static const char* const kQuantifiers[] = {"ANY", "ALL", "SOME"};
    return left + " " + r_.among(kOperators) + " " + r_.among(kQuantifiers) + " " + subquery(scope, depth + 1, kind);
  }
  // Needs two sources, one for each side of the equality. The scope may also hold sources of the
  // enclosing query, so the mark can link an inner table to an outer one. With fewer than two
  // sources these draws give TRUE or FALSE.
  if (k < 94 && scope.size() >= 2) {
    // An outer-join mark on one side of an equality of two sources.
    Scope one{scope[0]}, two{scope[1 + static_cast<size_t>(r_.below(static_cast<int>(scope.size()) - 1))]};
    const bool markLeft = r_.percent(30);
    // Each side is drawn from a scope of a single source, so the two columns belong to different
    // sources, except when column returns a stray name.
    const std::string first = column(one, kind);
    return first + (markLeft ? " (+)" : "") + " = " + column(two, kind) + (markLeft ? "" : " (+)");
  }
  if (k < 96) return r_.percent(50) ? "TRUE" : "FALSE";
  if (k < 97) return left;  // a value where a condition belongs
  return left + " = " + expression(scope, depth + 1, kind);
}

// Of 100 draws, 13 give AND, 9 OR, 6 NOT and 5 parentheses; the others, and all draws from depth 3
// on, are single predicates. AND and OR are joined without parentheses, so the engine's precedence
// decides the grouping.
std::string StatementMaker::condition(const Scope& scope, int depth) {
  const int k = r_.below(100);
  if (depth < 3 && k < 22) {
    return condition(scope, depth + 1) + (k < 13 ? " AND " : " OR ") + condition(scope, depth + 1);
  }
  if (depth < 3 && k < 28) return "NOT " + condition(scope, depth + 1);
  if (depth < 3 && k < 33) return "(" + condition(scope, depth + 1) + ")";
  return predicate(scope, depth);
}

// ---- queries ----

std::string StatementMaker::fromList(int depth, Scope& scope) {
  std::string out;
  // At least one source is named even if the allowance is spent, as a FROM list can't be empty.
  // The count is fixed before derived tables take their share, so tablesLeft_ can fall below zero;
  // that is why it is compared with > 0 or <= 0 and not with zero alone.
  const int count = std::max(1, std::min(tablesLeft_, 1 + (r_.percent(45) ? r_.below(3) : 0)));
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    --tablesLeft_;
    // The alias joins the nesting depth and the position: the second source at depth 0 is Q01, the
    // first at depth 1 is Q10. Inner and outer sources thus keep different aliases in a correlated
    // subquery.
    const std::string alias = std::string("Q").append(std::to_string(depth)) + std::to_string(i);
    if (depth < 2 && tablesLeft_ > 0 && r_.percent(8)) {
      // A derived table of a number and a text, named A and B.
      namedItems_ = true;
      // The empty outer scope means the derived table is offered no columns of the query around
      // it.
      out += "(" + selectCore(depth + 1, Scope{}, {kNumber, kText}) + ") " + alias;
      static const FuzzTable derived{"D", {{"A", "INTEGER", false}, {"BB", "CHAR(10)", false}}};
      scope.push_back({alias, &derived});
      continue;
    }
    const std::string name = tableName(false);
    const bool aliased = r_.percent(60);
    out += name + (aliased ? " " + alias : "");
    // Without an alias the table's own name qualifies its columns. The scope keeps only the
    // address of the column list, which tableOf guarantees to last.
    scope.push_back({aliased ? alias : name, &tableOf(name)});
  }
  return out;
}

// A SELECT without ORDER BY whose items are of the given kinds.
std::string StatementMaker::selectCore(int depth, const Scope& outer, const std::vector<Kind>& kinds) {
  // The FROM list is made first although it comes later in the text, because items, conditions and
  // groups all take their column names from its scope.
  Scope scope;
  std::string from = fromList(depth, scope);
  Scope visible = scope;
  // Outer sources are appended after the query's own, so scope[0] stays a local one. In the other
  // 30 of 100 cases the subquery is not offered the outer columns.
  if (r_.percent(70)) visible.insert(visible.end(), outer.begin(), outer.end());  // correlation
  // The items of a derived table are named A and BB.
  const bool named = namedItems_;
  namedItems_ = false;
  std::string out = "SELECT ";
  if (r_.percent(15)) out += r_.percent(80) ? "DISTINCT " : "ALL ";
  const bool grouped = r_.percent(25);
  std::vector<std::string> groups;
  const int k = r_.below(100);
  // A star gives as many columns as the tables have, whatever kinds says, so the number may differ
  // from what a set operator, an IN or an INSERT expects. Grouped queries list their items, since
  // each has to be a group or an aggregate.
  if (k < 6 && !grouped && !named) {
    out += "*";
  } else if (k < 8 && !grouped && !named && !scope.empty()) {
    out += scope[0].alias + ".*";
  } else {
    for (size_t i = 0; i < kinds.size(); ++i) {
      if (i > 0) out += ", ";
      std::string item;
      if (grouped && r_.percent(50)) {
        item = r_.percent(85) ? column(scope, kinds[i]) : expression(visible, depth + 2, kinds[i]);
        // The item's text is kept word for word and repeated in GROUP BY, so each item that is not
        // an aggregate is also a group.
        groups.push_back(item);
      } else if (grouped) {
        item = aggregate(visible, depth + 1, kinds[i]);
      } else {
        item = expression(visible, depth + 1, kinds[i]);
      }
      out += item;
      // The alias carries the item's position, so the first one is X0, the name that query may use
      // in ORDER BY.
      if (named) out += i == 0 ? " AS A" : " AS BB";
      else if (r_.percent(15)) out += " AS X" + std::to_string(i);
    }
  }
  out += " FROM " + from;
  if (r_.percent(60)) out += " WHERE " + condition(visible, depth + 1);
  if (grouped) {
    // If all items turned out to be aggregates, a column is added, since GROUP BY needs at least
    // one entry. In 20 of 100 other cases the extra group isn't among the items.
    if (groups.empty() || r_.percent(20)) groups.push_back(column(scope));
    out += " GROUP BY ";
    for (size_t i = 0; i < groups.size(); ++i) out += (i > 0 ? ", " : "") + groups[i];
    if (r_.percent(35)) out += " HAVING " + condition(visible, depth + 2);
  }
  return out;
}

std::string StatementMaker::subquery(const Scope& scope, int depth, Kind want) {
  // A fixed query without further random parts ends the nesting. It takes nothing from
  // tablesLeft_, and it returns a number whatever kind was wanted.
  if (depth > 3 || tablesLeft_ <= 0) return "(SELECT A FROM V1)";
  std::vector<Kind> kinds{want == kAny ? anyKind() : want};
  if (r_.percent(5)) kinds.push_back(anyKind());  // a column too many
  return "(" + selectCore(depth, scope, kinds) + ")";
}

std::string StatementMaker::query(int depth) {
  const std::vector<Kind> kinds = selectKinds();
  std::string out = selectCore(depth, Scope{}, kinds);
  while (tablesLeft_ > 0 && r_.percent(18)) {
    static const char* const kSetOps[] = {"UNION", "UNION ALL", "INTERSECT", "MINUS"};
    out += std::string(" ") + r_.among(kSetOps) + " ";
    const bool paren = r_.percent(15);
    // Mostly the same kinds are reused so that both sides agree in number and type of columns; one
    // in ten draws new ones, which may differ in both.
    out += (paren ? "(" : "") + selectCore(depth, Scope{}, r_.percent(90) ? kinds : selectKinds()) + (paren ? ")" : "");
  }
  if (r_.percent(35)) {
    out += " ORDER BY ";
    for (int i = 1 + r_.below(3); i > 0; --i) {
      // Position 1 is listed twice to make it more likely. 0, -1 and 99 lie outside the select
      // lists made here.
      static const char* const kPositions[] = {"1", "1", "2", "0", "99", "-1"};
      // The expression gets an empty scope, so it is offered no columns of the query. At depth 4
      // it is a single operand.
      out += r_.percent(55) ? std::string(r_.among(kPositions)) : r_.percent(50) ? std::string("X0") : expression({}, 4);
      if (r_.percent(40)) out += r_.percent(50) ? " ASC" : " DESC";
      if (i > 1) out += ", ";
    }
  }
  return out;
}

// ---- changes ----

std::string StatementMaker::insert() {
  const std::string name = tableName(true);
  const FuzzTable& t = tableOf(name);
  std::string out = "INSERT INTO " + name;
  std::vector<std::string> columns;
  if (r_.percent(75)) {
    for (const FuzzColumn& c : t.columns) {
      if (r_.percent(60)) columns.push_back(c.name);
    }
    // A column list needs at least one name, and every draw in the loop above can fail.
    if (columns.empty()) columns.push_back(t.columns[0].name);
    if (r_.percent(5)) columns.push_back(columns[0]);  // named twice
    out += " (";
    for (size_t i = 0; i < columns.size(); ++i) out += (i > 0 ? ", " : "") + columns[i];
    out += ")";
  }
  // The kinds of the values, by the columns they go to.
  std::vector<Kind> kinds;
  // Without a column list the values go to all columns in table order, so there is one kind per
  // column of the table.
  if (columns.empty()) {
    for (const FuzzColumn& c : t.columns) kinds.push_back(kindOf(c.type));
  } else {
    for (const std::string& name : columns) {
      Kind kind = kAny;
      for (const FuzzColumn& c : t.columns) {
        if (name == c.name) kind = kindOf(c.type);
      }
      kinds.push_back(kind);
    }
  }
  // At least one kind is present here, so taking the last one away is allowed. If it was the only
  // one, the statement ends in an empty VALUES ().
  if (r_.percent(6)) {
    if (r_.percent(50)) kinds.push_back(anyKind());  // one value too many
    else kinds.pop_back();                            // or too few
  }
  if (r_.percent(25)) {
    // The allowance is lowered to two sources, which keeps the number of rows a SELECT can insert
    // from growing with a third table in the join.
    tablesLeft_ = std::min(tablesLeft_, 2);
    return out + " " + selectCore(1, Scope{}, kinds);
  }
  out += " VALUES (";
  Scope none;
  for (size_t i = 0; i < kinds.size(); ++i) {
    // The values have no row to read from, so the scope is empty and the expressions are offered
    // no columns.
    out += (i > 0 ? ", " : "") + (r_.percent(70) ? literal(kinds[i]) : expression(none, 2, kinds[i]));
  }
  return out + ")";
}

std::string StatementMaker::update() {
  const std::string name = tableName(true);
  const FuzzTable& t = tableOf(name);
  // With the table's name as alias, column may write a qualified name such as T1.K; with an empty
  // one it writes bare names.
  Scope scope{{r_.percent(30) ? name : "", &t}};
  std::string out = "UPDATE " + name + " SET ";
  const int count = 1 + r_.below(3);
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    // Each column is drawn on its own, so one UPDATE can set the same column twice.
    const FuzzColumn& c = t.columns[static_cast<size_t>(r_.below(static_cast<int>(t.columns.size())))];
    const Kind kind = kindOf(c.type);
    out += std::string(c.name) + " = " + (r_.percent(50) ? literal(kind) : expression(scope, 1, kind));
  }
  // One UPDATE in four has no WHERE and changes every row of the table.
  if (r_.percent(75)) out += " WHERE " + condition(scope, 1);
  return out;
}

std::string StatementMaker::remove() {
  const std::string name = tableName(true);
  Scope scope{{"", &tableOf(name)}};
  std::string out = "DELETE FROM " + name;
  // Without the condition, in 15 of 100 cases, the DELETE empties the table.
  if (r_.percent(85)) out += " WHERE " + condition(scope, 1);
  return out;
}

std::string StatementMaker::change() {
  tablesLeft_ = 3;
  const int k = r_.below(100);
  if (k < 40) return insert();
  if (k < 72) return update();
  return remove();
}

// ---- definitions ----

std::string StatementMaker::createTable() {
  std::string out = "CREATE ";
  if (r_.percent(20)) {
    out += "ENCODED (" + quoted(r_.among(passphrases()));
    if (r_.percent(50)) out += std::string(", ") + r_.among({std::string("'AES'"), std::string("'XOR'"), std::string("'ROT'")});
    out += ") ";
  }
  if (r_.percent(10)) out += r_.percent(50) ? "LKT " : "DBASE ";
  // Five in 100 take the name of the base table T1 and five a name of 200 letters; the others are
  // scratch tables, which may still exist from an earlier statement.
  out += "TABLE " + std::string(r_.percent(90) ? r_.among(kScratchTables) : r_.percent(50) ? "T1" : std::string(200, 'Z'));
  out += " (";
  const int count = r_.percent(3) ? 300 : 1 + r_.below(5);
  const FuzzTable& s = scratchTable();
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    // The first five columns keep the scratch table's names, which tableOf relies on. Later ones
    // are called C5, C6 and so on, and go round its types: column 7 is named C7 and takes the type
    // of column 2, K.
    const FuzzColumn& c = s.columns[static_cast<size_t>(i) % s.columns.size()];
    out += i < static_cast<int>(s.columns.size()) ? std::string(c.name) : std::string("C").append(std::to_string(i));
    // In 40 of 100 cases the type is drawn at random, so a column such as BB may hold another kind
    // of value than kindOf later assumes for it.
    out += " " + (r_.percent(60) ? std::string(c.type) : typeName());
    const int k = r_.below(100);
    if (k < 25) out += " INDEX";
    else if (k < 30) out += " UNIQUE";
    else if (k < 33) out += " PRIMARY KEY";
    else if (k < 35) out += " AUTOINCREMENT";
  }
  return out + ")";
}

std::string StatementMaker::alterTable() {
  // Base tables can be altered as well, for instance losing a column. tableOf goes on describing
  // them as first defined, so later statements may then name columns that are gone.
  const std::string name = r_.percent(60) ? std::string(r_.among(kScratchTables)) : tableName(true);
  const FuzzTable& t = tableOf(name);
  Scope scope{{"", &t}};
  const FuzzColumn& c = t.columns[static_cast<size_t>(r_.below(static_cast<int>(t.columns.size())))];
  std::string out = "ALTER TABLE " + name + " ";
  switch (r_.below(9)) {
    // There are only three new names, so repeated statements soon add a column that is already
    // there. X1 is also among the stray names column() uses.
    case 0: return out + "ADD " + (r_.percent(50) ? "COLUMN " : "") + "X" + std::to_string(r_.below(3)) + " " + typeName();
    case 1: return out + "DROP " + (r_.percent(50) ? "COLUMN " : "") + c.name;
    case 2: {
      // Type, index and SET parts are each optional and drawn separately, so the statement may
      // carry all of them or only the column's name.
      out += (r_.percent(50) ? "MODIFY " : "ALTER ") + std::string(c.name);
      if (r_.percent(60)) out += " " + typeName();
      const int k = r_.below(100);
      if (k < 30) out += " INDEX";
      else if (k < 40) out += " UNIQUE";
      else if (k < 45) out += " PRIMARY KEY";
      if (r_.percent(40)) out += " SET " + expression(scope, 2, kindOf(c.type));
      return out;
    }
    case 3: {
      out += "ENCODED (" + quoted(r_.among(passphrases()));
      if (r_.percent(40)) out += r_.percent(50) ? ", 'AES'" : ", 'XOR'";
      return out + ")";
    }
    case 4: return out + "DECODED";
    case 5: return out + "REINDEX";
    case 6: return out + "RESTORE";
    case 7: return out + "PACK";
    // The ninth draw leaves the statement without an action, just ALTER TABLE and a name.
    default: return out;
  }
}

std::string StatementMaker::passphrase() {
  std::string out = "PASSPHRASE " + quoted(r_.among(passphrases()));
  if (r_.percent(80)) out += " FOR " + tableName(false);
  return out;
}

std::string StatementMaker::definition() {
  // The allowance counts for one statement, so it is set again here whatever an earlier call has
  // left.
  tablesLeft_ = 3;
  const int k = r_.below(100);
  if (k < 30) return createTable();
  if (k < 65) return alterTable();
  if (k < 80) {
    std::string out = "CREATE VIEW " + std::string(r_.among(kScratchViews));
    // The list of column names is drawn without regard to the query, which has its own number of
    // items, so the two often disagree.
    if (r_.percent(40)) out += r_.percent(50) ? " (A)" : " (A, BB)";
    return out + " AS " + (r_.percent(30) ? "(" + query(0) + ")" : query(0));
  }
  // Only scratch tables are dropped here. The base tables have to stay, because most table names
  // drawn by tableName refer to them.
  if (k < 92) return "DROP TABLE " + std::string(r_.among(kScratchTables));
  return "DROP VIEW " + std::string(r_.percent(85) ? r_.among(kScratchViews) : "T1");
}

std::string StatementMaker::maintenance() {
  const int k = r_.below(100);
  // Views can be named too, since tableName(false) also returns V1 and V2.
  if (k < 45) return "VERIFY TABLE " + tableName(false) + (r_.percent(30) ? " INDEX" : "");
  if (k < 70) return passphrase();
  static const char* const kTransactions[] = {"BEGIN TRANSACTION", "COMMIT", "ROLLBACK", "BEGIN", "COMMIT TRANSACTION",
                                              "END TRANSACTION"};
  return r_.among(kTransactions);
}

std::string StatementMaker::next() {
  tablesLeft_ = 3;
  const int k = r_.below(100);
  std::string text;
  // Out of 100 statements 40 are queries, 25 changes, 10 definitions, 10 maintenance and 15
  // mutations. A mutated one is returned at once, without the additions below.
  if (k < 40) text = query(0);
  else if (k < 65) text = change();
  else if (k < 75) text = definition();
  else if (k < 85) text = maintenance();
  else return mutated(r_, r_.percent(60) ? query(0) : r_.percent(60) ? change() : definition());
  if (r_.percent(2)) text = "/* note */ " + text;
  if (r_.percent(2)) text += ";";
  // The second query uses what the first statement left of tablesLeft_, which may be nothing. It
  // still gets a table, because fromList names at least one source.
  if (r_.percent(1)) text += "; " + query(0);  // a second statement
  return text;
}

// ---- mutations ----

std::vector<std::string> tokensOf(const std::string& text) {
  // Cuts the text at blanks and symbols and drops the blanks. There is no rule for numbers with a
  // signed exponent: 1.0E-320 gives three tokens, 1.0E, - and 320, which mutated joins again with
  // blanks between them.
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = text.size();
  // Bytes from 0x80 up count as letters, so a name with such characters stays whole. The parameter
  // is unsigned because isalnum is undefined for negative values.
  const auto isWord = [](unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c >= 0x80; };
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c) != 0) {
      ++i;
      continue;
    }
    // A token has at least one character, so the loop always moves on; a symbol without a rule
    // below, such as a bracket or a comma, is a token of its own.
    size_t j = i + 1;
    // The literal ends at a quote that no second quote follows, and a doubled quote is skipped as
    // a pair, so 'O''Brien' stays one token.
    if (c == '\'') {
      while (j < n && !(text[j] == '\'' && (j + 1 >= n || text[j + 1] != '\''))) j += text[j] == '\'' ? 2 : 1;
      // Takes in the closing quote. A literal that is never closed runs to the end of the text,
      // where one step more would pass it, so the end is held at n.
      j = std::min(n, j + 1);
    } else if (isWord(c)) {
      while (j < n && (isWord(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
    } else if (text.compare(i, 3, "(+)") == 0) {
      j = i + 3;
    } else if (j < n && (text.compare(i, 2, "<>") == 0 || text.compare(i, 2, "<=") == 0 || text.compare(i, 2, ">=") == 0 ||
                         text.compare(i, 2, "||") == 0)) {
      j = i + 2;
    }
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string mutated(Random& r, const std::string& text) {
  std::vector<std::string> tokens = tokensOf(text);
  // One to three edits are made, and a statement of a single token may lose it to the first one;
  // the loop then stops, since no position is left to draw.
  for (int edits = 1 + r.below(3); edits > 0 && !tokens.empty(); --edits) {
    const size_t at = static_cast<size_t>(r.below(static_cast<int>(tokens.size())));
    switch (r.below(4)) {
      case 0: tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at)); break;
      case 1: std::swap(tokens[at], tokens[static_cast<size_t>(r.below(static_cast<int>(tokens.size())))]); break;
      case 2: {
        const int copies = r.percent(90) ? 1 : r.within(2, 50);
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(copies), tokens[at]);
        break;
      }
      // The new token may be a lone quote or half of a comment mark, which changes how the engine
      // reads everything after it.
      default: tokens[at] = r.among(kSpareTokens); break;
    }
  }
  std::string out;
  // One blank goes between all tokens, also where the source had none, so NVL(K becomes NVL ( K. A
  // qualified name such as T1.K stays together, because tokensOf counts the point as part of a
  // word.
  for (const std::string& t : tokens) out += (out.empty() ? "" : " ") + t;
  // Mutations never make a statement that drops or changes a table on its
  // own: one starting so is taken back to its source.
  if (out.rfind("DROP", 0) == 0 || out.rfind("ALTER", 0) == 0) return text;
  return out;
}

}  // namespace lomasql::fuzzsql
