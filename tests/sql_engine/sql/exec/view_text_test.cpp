// A view is kept as the text its query prints and read back from that text
// by every statement that names it. Generated queries over every literal
// form (numbers, texts with quotes, backslashes and control bytes, dates,
// times, bits, binaries, NULL, system constants), every type of CAST, every
// function, every operator and predicate, and names written in either case
// or qualified: each query the engine takes must be taken as a view, read
// back after a new connection, and give through the view the rows it gives
// itself. The bounded run is a test; a longer run is one command:
//   sql_random_differential_tests --gtest_filter='ViewText*' --seed 1 --seeds 50 --queries 400
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/query_text_support.h"
#include "tests/sql_engine/sql/exec/random_run_settings.h"

namespace lomasql::querytest {
namespace {

// Draws SQL text, stores it as a view and compares what the view gives with what the text gives.
// ViewQueryGenerator writes a query, and viewFault runs it, creates the view VQ from it,
// reconnects, reads VQ and returns an empty string or a description of the difference. One test
// passes viewFault a fixed list of queries, the other passes it generated ones, both on sessions
// first filled by the statements here. Those run in order, since the inserts and the view VB need
// their tables. The name VQ is used for each query, so a view has to be dropped before the next is
// made.
const char* const kSetup[] = {
    "CREATE TABLE BB (NR INTEGER INDEX, BV BINARY(2), C CHAR(10) INDEX, VC VARCHAR(20), M TEXT, N NUMERIC(8,2), "
    "F FLOAT, DT DATE, TM TIME, TSP TIMESTAMP, BT BIT, SI SMALLINT)",
    "INSERT INTO BB (NR, BV, C, VC, M, N, F, DT, TM, TSP, BT, SI) VALUES (1, CAST('20' AS BINARY(1)), 'abc', 'Abc', "
    "'memo one', 1.25, 2.5, {d '2020-02-29'}, {t '12:34:56'}, {ts '2021-03-04 05:06:07'}, B'1', 7)",
    "INSERT INTO BB (NR, BV, C, VC, M, N, F, DT, TM, TSP, BT, SI) VALUES (2, CAST('0A0B' AS BINARY(2)), 'it\\'s', "
    "'back\\\\slash', 'tab\\x09and\\x0aline', -0.5, -1.5E-3, {d '1999-12-31'}, {t '00:00:01'}, "
    "{ts '1970-01-01 00:00:00'}, B'0', -3)",
    "INSERT INTO BB (NR, C, VC) VALUES (3, 'M\xfcller', '\"quoted\"')",
    "INSERT INTO BB (NR) VALUES (4)",
    "CREATE TABLE CC (NR INTEGER, CC CHAR(5), K NUMERIC(5))",
    "INSERT INTO CC (NR, CC.CC, K) VALUES (1, 'x', 10)",
    "INSERT INTO CC (NR, CC.CC, K) VALUES (3, 'abc', 30)",
    "INSERT INTO CC (NR, CC.CC, K) VALUES (5, NULL, NULL)",
    "CREATE VIEW VB (VN, VC) AS SELECT NR, C FROM BB WHERE NR < 4",
};

// The order and the number of kinds matter: pick(7) is cast to a Kind to draw any of them, and
// pick(3) to draw only from the first three (number, text, date). A new kind needs those numbers
// raised and a branch in literal, column and expr, or it falls to their default, which writes
// binaries.
enum class Kind { kNum, kChar, kDate, kTime, kStamp, kBit, kBinary };

// Writes queries by recursive descent: query picks an overall shape, select fills in items and a
// WHERE, and condition and expr nest until their depth is used up. Text is typed by Kind only, so
// a query may still be one the engine refuses; viewFault passes over those. Two members carry
// state between the methods: prefix_, set by select for everything inside it, and volatile_, set
// deep in expr and handed out by query.
class ViewQueryGenerator {
 public:
  // The product is cut to 32 bits. The multiplier is odd, so two seeds below 2^32 never start the
  // same sequence.
  explicit ViewQueryGenerator(uint64_t seed) : random_(static_cast<uint32_t>(seed * 0x2545F491u + 3)) {}

  // A query whose select items all carry a name (a view column each); volatile
  // is set when it reads the clock or a random number.
  std::string query(bool* isVolatile) {
    // Cleared for each query, because expr only ever sets it; the shapes that never call expr
    // would otherwise inherit the last query's answer.
    volatile_ = false;
    std::string q;
    // Cases 0 to 4 are the special shapes, one in ten each; 5 to 9 fall to the default, so about
    // half of all queries are plain selects of one to three items.
    switch (pick(10)) {
      case 0: {
        // Grouped, with aggregates over the groups.
        static const char* const kAggregates[] = {"COUNT(*)", "COUNT(C)", "COUNT(DISTINCT C)", "SUM(N)", "AVG(N)",
                                                  "MIN(C)", "MAX(DT)", "SUM(DISTINCT NR)", "MAX(NR + 1)"};
        q = "SELECT C AS G1, " + std::string(kAggregates[pick(9)]) + " AS G2 FROM BB GROUP BY C";
        // Only the first four aggregates are drawn here, as they give numbers to compare with 0 or
        // 1; MIN(C) and MAX(DT) further on give a text and a date.
        if (chance(50)) q += " HAVING " + std::string(kAggregates[pick(4)]) + " >= " + std::to_string(pick(2));
        break;
      }
      case 1:
        // A set operation of two queries of one shape.
        q = select(1) + " " + std::string(kSetOps[pick(4)]) + " " + select(1);
        break;
      // The outer query relies on select naming its first item S1.
      case 2:
        // A query in FROM.
        q = "SELECT Q.S1 AS E1 FROM (" + select(1) + ") Q" + (chance(50) ? " WHERE Q.S1 IS NOT NULL" : "");
        break;
      case 4:
        // A view read under a name of its own, joined to a table.
        q = "SELECT w.VN AS W1, w.VC AS W2, CC.K AS W3 FROM VB w, CC WHERE w.VN = CC.NR" +
            std::string(chance(50) ? " AND w.VC IS NOT NULL" : "");
        break;
      // BB holds NR 1 to 4 and CC holds 1, 3 and 5, so rows 2 and 4 of BB have no partner and come
      // out with NULL for J2 and J3.
      case 3:
        // An outer join, correlation names written in lower case.
        q = "SELECT ta.NR AS J1, tb.CC AS J2, tb.K AS J3 FROM BB ta, CC tb WHERE ta.NR = tb.NR(+)" +
            std::string(chance(50) ? " AND ta.NR > 0" : "");
        break;
      default: q = select(pick(3) + 1); break;
    }
    *isVolatile = volatile_;
    return q;
  }

 private:
  // The sizes of these lists are repeated as numbers in the calls of pick: an entry added without
  // raising the number is never drawn, and one removed without lowering it is read past the end.
  static constexpr const char* kSetOps[] = {"UNION", "UNION ALL", "INTERSECT", "MINUS"};

  // SELECT of `items` named items over BB, with a WHERE now and then.
  std::string select(int items) {
    // Chosen before any item or condition is written, since column and condition qualify names by
    // it, and the FROM below must declare the same name. Each operand of a set operation or query
    // in FROM makes its own choice.
    prefix_ = chance(30) ? "t1" : "BB";
    std::string q = chance(20) ? "SELECT DISTINCT " : "SELECT ";
    for (int i = 1; i <= items; ++i) {
      // The names S1, S2 and so on give every item a distinct column name for a view that lists
      // none itself.
      q += (i > 1 ? ", " : "") + expr(static_cast<Kind>(pick(7)), 2) + " AS S" + std::to_string(i);
    }
    q += prefix_ == "BB" ? " FROM BB" : " FROM BB " + prefix_;
    if (chance(70)) q += " WHERE " + condition(2);
    return q;
  }

  std::string condition(int depth) {
    // Each connective lowers the depth by one, so condition(2) nests at most two levels and joins
    // at most four predicates. The parentheses keep the grouping drawn here, whatever the
    // operators' precedence.
    if (depth > 0 && chance(35)) {
      switch (pick(3)) {
        case 0: return "NOT (" + condition(depth - 1) + ")";
        case 1: return "(" + condition(depth - 1) + " AND " + condition(depth - 1) + ")";
        default: return "(" + condition(depth - 1) + " OR " + condition(depth - 1) + ")";
      }
    }
    const Kind kind = static_cast<Kind>(pick(7));
    // Drawn before the predicate is chosen; the cases that write their own operands drop it, but
    // its draws still move the random sequence on.
    const std::string x = expr(kind, 1);
    static const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">=", "!="};
    switch (pick(12)) {
      case 0: return x + (chance(50) ? " IS NULL" : " IS NOT NULL");
      case 1: return x + (chance(30) ? " NOT BETWEEN " : " BETWEEN ") + expr(kind, 0) + " AND " + expr(kind, 0);
      case 2: return x + (chance(30) ? " NOT IN (" : " IN (") + expr(kind, 0) + ", " + expr(kind, 0) + ")";
      case 3: {
        static const char* const kPatterns[] = {"'a%'", "'%'", "'_b%'", "'%\\'%'", "'M%'", "\"%c\""};
        return expr(Kind::kChar, 1) + (chance(30) ? " NOT LIKE " : " LIKE ") + kPatterns[pick(6)];
      }
      // K holds 10, 30 and NULL, so the bound decides the set: 5 gives NR 1 and 3, 12 gives only
      // 3, and 35 gives an empty set.
      case 4: return prefix_ + ".NR IN (SELECT CC.NR FROM CC WHERE K > " + std::to_string(pick(40)) + ")";
      // The subquery is correlated: prefix_ has to be the name the enclosing select gives BB, or
      // the reference does not resolve.
      case 5: return std::string(chance(30) ? "NOT " : "") + "EXISTS (SELECT CC.CC FROM CC WHERE CC.NR = " + prefix_ + ".NR)";
      case 6:
        return prefix_ + ".NR " + kOps[pick(6)] + (chance(50) ? " ANY " : " ALL ") + "(SELECT CC.NR FROM CC)";
      case 7:
        return "(" + prefix_ + ".NR, C) " + (chance(50) ? "= (1, 'abc')" : "IN (SELECT CC.NR, CC.CC FROM CC)");
      // The OR stands without parentheses, so inside a drawn AND it regroups: (BB.NR = 3 OR nr > 2
      // AND x) means BB.NR = 3 OR (nr > 2 AND x). The view's text has to keep that meaning.
      case 8: return prefix_ + ".NR = " + std::to_string(pick(5)) + (chance(50) ? " OR nr > 2" : "");
      default: return x + " " + kOps[pick(7)] + " " + expr(kind, 1);
    }
  }

  std::string literal(Kind kind) {
    switch (kind) {
      case Kind::kNum: {
        // 2147483647 is the largest 32-bit integer and 9999999999 lies beyond it; the forms with
        // an exponent stand beside plain decimals, so that a number read back as another type can
        // show.
        static const char* const k[] = {"0", "42", "-7", "2147483647", "9999999999", "1.5", "-0.25", "0.125",
                                        "1.5E300", "2.5E-3", "-1.0E2", "12345678901234.5678", "NULL", "SQL_TSI_DAY"};
        return k[pick(14)];
      }
      case Kind::kChar: {
        // A doubled backslash here is one backslash in the SQL, an escape left for the engine to
        // read, while \xfc puts the raw byte itself into the statement. In 'line\x0a2' a digit
        // follows the escape, so reading more than two hex digits would give another text.
        static const char* const k[] = {"'abc'", "''", "' lead'", "'it\\'s'", "\"dq\"", "'a\"b'", "\"it's\"",
                                        "'back\\\\slash'", "'tab\\x09x'", "'line\\x0a2'", "'\\xFF\\x41'",
                                        "'M\xfcller'", "'%_'", "NULL", "'12'"};
        return k[pick(15)];
      }
      case Kind::kDate: {
        static const char* const k[] = {"{d '2020-02-29'}", "{d '1000-01-01'}", "{d '9999-12-31'}", "D '2001-01-01'",
                                        "CAST('2020-01-01' AS DATE)", "NULL"};
        return k[pick(6)];
      }
      case Kind::kTime: {
        static const char* const k[] = {"{t '12:34:56'}", "{t '00:00:00'}", "T '23:59:59'", "NULL"};
        return k[pick(4)];
      }
      case Kind::kStamp: {
        static const char* const k[] = {"{ts '2021-03-04 05:06:07'}", "{ts '1999-12-31 23:59:59'}",
                                        "TS '2000-01-01 00:00:00'", "NULL"};
        return k[pick(4)];
      }
      case Kind::kBit: {
        static const char* const k[] = {"B'1'", "B'0'", "B'0101'", "NULL"};
        return k[pick(4)];
      }
      default: {
        static const char* const k[] = {"CAST('20' AS BINARY(1))", "CAST('0A0B' AS BINARY(2))",
                                        "CAST('FF00FF' AS VARBINARY(4))", "CAST('' AS BINARY(1))", "NULL"};
        return k[pick(5)];
      }
    }
  }

  std::string column(Kind kind) {
    // The columns are those of BB alone, so the unqualified form is used three times in four
    // without becoming ambiguous in a select.
    const std::string q = chance(25) ? prefix_ + "." : "";
    switch (kind) {
      case Kind::kNum: {
        static const char* const k[] = {"NR", "N", "F", "SI"};
        return q + k[pick(4)];
      }
      case Kind::kChar: {
        static const char* const k[] = {"C", "VC", "M", "c", "vc"};
        return q + k[pick(5)];
      }
      case Kind::kDate: return q + "DT";
      case Kind::kTime: return q + "TM";
      case Kind::kStamp: return q + "TSP";
      case Kind::kBit: return q + "BT";
      default: return q + "BV";
    }
  }

  std::string expr(Kind kind, int depth) {
    // At depth 0 the answer is a literal, which ends the recursion and keeps BETWEEN bounds and IN
    // lists constant. Above it, two draws in ten give a literal, two a column and six an operator
    // or function whose operands get depth - 1.
    const int k = pick(10);
    if (depth == 0 || k < 2) return literal(kind);
    if (k < 4) return column(kind);
    const std::string a = expr(kind, depth - 1);
    switch (kind) {
      case Kind::kNum: {
        switch (pick(12)) {
          // Indexing the literal gives a single char, appended to the std::string built so far.
          // The parentheses keep nested arithmetic grouped as drawn.
          case 0: return "(" + a + " " + "+-*/"[pick(4)] + " " + expr(kind, depth - 1) + ")";
          // Negates a column and not the drawn operand, because a minus before a literal such as
          // -7 would give --7, and two dashes start a comment in standard SQL.
          case 1: return "-" + column(kind);
          case 2: return "CAST(" + a + " AS " + std::string(kNumTypes[pick(6)]) + ")";
          case 3: {
            // Arguments are not held to a function's domain: SQRT(-7) or ACOS(42) can be written.
            // If the engine answers with an error, viewFault skips the query.
            static const char* const kOne[] = {"ABS", "FLOOR", "CEILING", "SIGN", "SQRT", "EXP", "LOG", "LOG10",
                                               "COS", "SIN", "TAN", "ATAN", "ACOS", "ASIN", "COT"};
            return std::string(kOne[pick(15)]) + "(" + a + ")";
          }
          case 4: {
            static const char* const kTwo[] = {"ROUND", "TRUNCATE", "MOD", "POWER", "BITAND", "ATAN2"};
            return std::string(kTwo[pick(6)]) + "(" + a + ", " + std::to_string(pick(3)) + ")";
          }
          case 5: {
            static const char* const kOfText[] = {"LENGTH", "ASCII"};
            return std::string(kOfText[pick(2)]) + "(" + expr(Kind::kChar, depth - 1) + ")";
          }
          case 6: return "LOCATE(" + expr(Kind::kChar, 0) + ", " + expr(Kind::kChar, depth - 1) + ")";
          case 7: return "INSTR(" + expr(Kind::kChar, depth - 1) + ", 'b', 1, 1)";
          case 8: {
            static const char* const kOfDate[] = {"DAYOFMONTH", "DAY", "DAYOFWEEK", "DAYOFYEAR", "MONTH", "YEAR",
                                                  "QUARTER", "WEEK", "HOUR", "MINUTE", "SECOND"};
            return std::string(kOfDate[pick(11)]) + "(" + expr(pick(2) == 0 ? Kind::kDate : Kind::kStamp, depth - 1) + ")";
          }
          case 9: return "TIMESTAMPDIFF(" + std::string(kUnits[pick(8)]) + ", " + expr(Kind::kDate, 0) + ", DT)";
          case 10:
            return chance(50) ? "NVL(" + a + ", " + literal(kind) + ")" : "IFNULL(" + a + ", " + literal(kind) + ")";
          default:
            if (chance(30)) {
              volatile_ = true;
              return chance(50) ? "RAND()" : "PI()";
            }
            // Maps 1 to 10, 2 to 20 and anything else to 0.
            return "DECODE(" + a + ", 1, 10, 2, 20, 0)";
        }
      }
      case Kind::kChar: {
        switch (pick(10)) {
          case 0: return a + " || " + expr(kind, depth - 1);
          case 1: {
            static const char* const kOne[] = {"UPPER", "LOWER", "UCASE", "LCASE", "LTRIM", "RTRIM"};
            return std::string(kOne[pick(6)]) + "(" + a + ")";
          }
          case 2: return "{fn UCASE(" + a + ")}";
          case 3: {
            static const char* const kCut[] = {"LEFT", "RIGHT", "REPEAT"};
            // The count runs from 0 to 3, so empty results are drawn as well.
            return std::string(kCut[pick(3)]) + "(" + a + ", " + std::to_string(pick(4)) + ")";
          }
          case 4: return std::string(chance(50) ? "SUBSTRING(" : "SUBSTR(") + a + ", 2, 3)";
          case 5: return chance(50) ? "CONCAT(" + a + ", 'z')" : "REPLACE(" + a + ", 'b', 'XY')";
          case 6: return chance(50) ? "INSERT(" + a + ", 1, 2, 'q')" : "SPACE(2) || CHAR(65)";
          case 7: return std::string(chance(50) ? "DAYNAME(" : "MONTHNAME(") + expr(Kind::kDate, depth - 1) + ")";
          // Casts only a number, a text or a date, the first three kinds.
          case 8: return "CAST(" + expr(static_cast<Kind>(pick(3)), depth - 1) + " AS " + kCharTypes[pick(4)] + ")";
          default: return "NVL(" + a + ", 'none')";
        }
      }
      case Kind::kDate:
        switch (pick(4)) {
          case 0: return "TIMESTAMPADD(" + std::string(kUnits[pick(8)]) + ", 3, " + a + ")";
          case 1: return "CAST(" + expr(Kind::kStamp, depth - 1) + " AS DATE)";
          case 2:
            // Set before the text is returned, as the view is read later than the query and the
            // clock may have moved on; viewFault then compares the number of rows and not their
            // values.
            volatile_ = true;
            return chance(50) ? "CURDATE()" : "CURRENT DATE";
          default: return "NVL(" + a + ", {d '2000-01-01'})";
        }
      case Kind::kTime:
        if (chance(20)) {
          volatile_ = true;
          return chance(50) ? "CURTIME()" : "CURRENT TIME";
        }
        return "CAST(" + expr(Kind::kStamp, depth - 1) + " AS TIME)";
      case Kind::kStamp:
        if (chance(20)) {
          volatile_ = true;
          return chance(50) ? "NOW()" : "CURRENT TIMESTAMP";
        }
        return "CAST(" + expr(Kind::kDate, depth - 1) + " AS TIMESTAMP)";
      case Kind::kBit: return chance(50) ? "CAST('1' AS BIT)" : "NVL(" + a + ", B'0')";
      // The digits are hexadecimal, one byte or two, so both values fit the shortest type drawn,
      // BINARY(2).
      default: return "CAST('" + std::string(chance(50) ? "0A" : "ABCD") + "' AS " + kBinaryTypes[pick(3)] + ")";
    }
  }

  static constexpr const char* kNumTypes[] = {"INTEGER", "SMALLINT", "TINYINT", "NUMERIC(8,2)", "NUMERIC(5)", "FLOAT"};
  static constexpr const char* kCharTypes[] = {"CHAR(5)", "VARCHAR(12)", "TEXT", "CLOB"};
  static constexpr const char* kBinaryTypes[] = {"BINARY(2)", "VARBINARY(4)", "BLOB"};
  static constexpr const char* kUnits[] = {"SQL_TSI_SECOND", "SQL_TSI_MINUTE", "SQL_TSI_HOUR", "SQL_TSI_DAY",
                                           "SQL_TSI_WEEK", "SQL_TSI_MONTH", "SQL_TSI_QUARTER", "SQL_TSI_YEAR"};

  // Gives 0 to n - 1; n must be above zero. The plain remainder gives the same number with every
  // standard library, which std::uniform_int_distribution does not promise.
  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  // True for the draws 0 to percent - 1 out of 0 to 99: chance(30) holds for 0 to 29, chance(0)
  // never and chance(100) always.
  bool chance(int percent) { return pick(100) < percent; }

  // Every choice comes from this one sequence, so adding, removing or reordering a draw changes
  // the later queries of a seed, and a seed and query number noted earlier no longer lead to the
  // same text.
  std::mt19937 random_;
  bool volatile_ = false;
  std::string prefix_ = "BB";  // the name the select's columns are qualified by
};

// What is wrong with the view of q (empty when nothing, or when the engine
// refuses q itself).
// named: the view names its columns itself (when the query gives a row to
// count them by).
std::string viewFault(testing::SqlSession& session, const std::string& q, bool isVolatile, bool named, int* taken) {
  std::vector<std::string> direct;
  // A refused query is no fault and leaves taken as it was; callers read the counter to tell this
  // from a view that matched.
  if (!session.query(q, &direct).error.empty()) return "";
  ++*taken;
  std::string columns;
  if (named && !direct.empty()) {
    // Rows come as text with a bar between the values, so the bars of the first row plus one give
    // the column count: 1|abc|NULL has two bars, and the list becomes (v1, v2, v3). A value
    // holding a bar itself would add a name too many.
    const auto count = std::count(direct[0].begin(), direct[0].end(), '|') + 1;
    for (int i = 1; i <= count; ++i) columns += (i > 1 ? ", v" : "(v") + std::to_string(i);
    columns += ") ";
  }
  const std::string created = session.run("CREATE VIEW VQ " + columns + "AS " + q).error;
  // No view was made, so there is nothing to drop.
  if (!created.empty()) return "CREATE VIEW fails: " + created;
  // Must come between creating and reading, so that the view is read by a connection that did not
  // create it.
  session.reconnect();
  std::vector<std::string> viewed;
  const std::string read = session.query("SELECT * FROM VQ", &viewed).error;
  std::string fault;
  if (!read.empty()) {
    fault = "reading the view fails: " + read;
  } else {
    // The queries carry no ORDER BY, so neither side promises an order; sorted, the rows compare
    // as multisets, duplicates included.
    std::sort(direct.begin(), direct.end());
    std::sort(viewed.begin(), viewed.end());
    const bool same = isVolatile ? viewed.size() == direct.size() : viewed == direct;
    if (!same) {
      fault = "the view gives\n";
      for (const std::string& r : viewed) fault += "  " + r + "\n";
      fault += "the query\n";
      for (const std::string& r : direct) fault += "  " + r + "\n";
    }
  }
  if (!fault.empty()) {
    // Read while the view still exists, before the DROP below, and in binary mode so that control
    // bytes reach the message unchanged.
    std::ifstream file(session.dir().file("vq.vw"), std::ios::binary);
    fault += "view file: " + std::string(std::istreambuf_iterator<char>(file), {});
  }
  // Dropped after a mismatch as well, or the next CREATE VIEW VQ on this session would meet the
  // old one.
  const std::string dropped = session.run("DROP VIEW VQ").error;
  if (!dropped.empty()) fault += "DROP VIEW fails: " + dropped + "\n";
  return fault;
}

// Texts the generator found that did not read back, or read back as other
// values: a binary value without its length, NULLs without their types, a
// FLOAT or INTEGER read back as a NUMERIC, a negative NUMERIC read back
// through arithmetic, the set operands of a view that names its columns,
// the columns of a view read twice under two correlation names.
TEST(ViewText, FoundQueriesReadBackThroughTheirViews) {
  testing::SqlSession session;
  for (const char* s : kSetup) ASSERT_EQ(session.run(s).error, "") << s;
  // Two views with a column W0, one named by its select item and one by the view's own list, for
  // the cases that join them under correlation names.
  for (const char* s : {"CREATE VIEW BD AS SELECT DISTINCT NR AS W0 FROM BB", "CREATE VIEW BE (W0) AS SELECT NR FROM BB"}) {
    ASSERT_EQ(session.run(s).error, "") << s;
  }
  const struct {
    const char* query;
    bool named;
  } cases[] = {
      {"SELECT NR, BV FROM BB WHERE BV = CAST('20' AS BINARY(1))", false},
      {"SELECT NR AS S1, CAST('FF00FF' AS VARBINARY(4)) AS S2 FROM BB", false},
      {"SELECT NULL AS S1, NR AS S2 FROM BB", true},
      {"SELECT NR AS S1 FROM BB WHERE TIMESTAMPADD(SQL_TSI_MONTH, 3, NULL) IS NULL", false},
      {"SELECT NR AS S1 FROM BB WHERE CAST(NULL AS BIT) <> BT", false},
      {"SELECT CAST(BV AS VARBINARY(4)) AS S1 FROM BB INTERSECT SELECT NULL AS S1 FROM BB", false},
      {"SELECT DT AS S1 FROM BB INTERSECT SELECT NULL AS S1 FROM BB", false},
      {"SELECT Q.S1 AS E1 FROM (SELECT SQL_TSI_DAY AS S1 FROM BB) Q WHERE Q.S1 IS NOT NULL", false},
      {"SELECT Q.S1 AS E1 FROM (SELECT CAST(NULL AS TIME) AS S1 FROM BB WHERE TM >= T '23:59:59') Q "
       "WHERE Q.S1 IS NOT NULL", false},
      {"SELECT CAST(DECODE(0.125, 1, 10, 2, 20, 0) AS INTEGER) AS S1, CAST(N AS SMALLINT) AS S2 FROM BB", false},
      {"SELECT CAST(1.5 AS FLOAT) - NR AS S1, (9999999999 * 2.5E-3) * NR AS S2 FROM BB", false},
      {"SELECT (1.5E300 / 2.5E-3) / SI AS S1 FROM BB WHERE NR = 1", false},
      {"SELECT TRUNCATE(-0.25, 1) AS S1, CAST(0 - 2.147483648E9 AS SMALLINT) AS S2 FROM BB", false},
      {"SELECT VC AS S1 FROM BB MINUS SELECT NULL AS S1 FROM BB", true},
      {"SELECT A1.W0 FROM BD A1, BD A2 WHERE A1.W0 = A2.W0", false},
      {"SELECT A2.W0 FROM BD A1, BE A2 WHERE A1.W0 < A2.W0(+)", false},
      {"SELECT BD.W0, A2.W0 AS W1 FROM BD, BE A2", false},
  };
  for (const auto& c : cases) {
    int taken = 0;
    EXPECT_EQ(viewFault(session, c.query, false, c.named, &taken), "") << c.query;
    // viewFault returns an empty string for a refused query too, so without this check a case the
    // engine stopped taking would pass untested.
    EXPECT_EQ(taken, 1) << c.query << ": the engine refuses the query itself";
  }
}

TEST(ViewText, GeneratedQueriesReadBackThroughTheirViews) {
  const RunSettings& run = settings();
  int total = 0, taken = 0, failed = 0;
  // Each seed gets a fresh session and generator, so a seed can be run again alone by making it
  // the first of one.
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + run.seeds; ++seed) {
    testing::SqlSession session;
    for (const char* s : kSetup) ASSERT_EQ(session.run(s).error, "") << s;
    ViewQueryGenerator generator(seed);
    for (int i = 0; i < run.queries; ++i) {
      bool isVolatile = false;
      const std::string q = generator.query(&isVolatile);
      ++total;
      // Queries 0, 3, 6 and so on are stored with a column list of the view's own, the others
      // under the names of their items.
      const std::string fault = viewFault(session, q, isVolatile, i % 3 == 0, &taken);
      if (fault.empty()) continue;
      // Every fault is counted, but only the first ten are printed in full. A later one adds no
      // failure of its own, as the test has failed by then.
      if (++failed <= 10) ADD_FAILURE() << "seed " << seed << " query " << i << ": " << q << "\n" << fault;
    }
  }
  // The number taken shows how much was really checked, since refused queries count in the total
  // but test no view.
  std::printf("%d queries over %llu seeds, %d taken by the engine, %d faults\n", total,
              static_cast<unsigned long long>(run.seeds), taken, failed);
}

}  // namespace
}  // namespace lomasql::querytest
