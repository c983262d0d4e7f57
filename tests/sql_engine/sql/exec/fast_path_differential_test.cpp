// Random differential test of the shortcuts a query takes over stored
// records: DISTINCT over the bare columns of one whole table (read from the
// data file by stored content), conditions on indexed CHAR columns (key
// ranges for the German collation), exact-number ranges near zero and with
// long values on indexed NUMERIC columns, INTEGER joins read in place, IN
// over a subquery of INTEGER or NUMERIC values, and range scans through an
// index over deleted and updated records. A seed fixes two tables (small or
// past a thousand records, few or many distinct values), the deletes and
// updates made to them, and the queries; each query runs three times: over
// the committed tables, inside a transaction with its own uncommitted
// changes, and after that transaction is rolled back. SQLite gets the same
// tables and changes and must give the same rows.
//
// SQLite is told this engine's rules: its CHAR columns carry a collation
// GERMAN written here (case-insensitive, Ä = AE, Ö = OE, Ü = UE, ß = SS in
// code page 850), LIKE is replaced by a matcher that folds only a-z, and a
// column that may be NULL is compared through IFNULL with a value below
// every other (this engine's NULL equals NULL and sorts first). Numbers
// stay within what SQLite holds exactly: decimals to 15 digits, whole
// numbers to 19. DISTINCT and GROUP BY show one of the spellings the
// collation calls equal, so their texts are compared by collation key.
//
//   sql_random_differential_tests --gtest_filter='FastPath*' --seed 1 --seeds 100 --queries 300
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "tests/sql_engine/sql/exec/random_run_settings.h"
#include "tests/sql_engine/sql/exec/sqlite_reference.h"
#include "tests/sql_engine/sql/store/descending_tags.h"

namespace lomasql::querytest {
namespace {

// ---- SQLite told this engine's text rules ----

// The collation bytes of one code page 850 text.
std::string germanKey(const unsigned char* text, int length) {
  std::string key;
  for (int i = 0; i < length; ++i) {
    const unsigned char c = text[i];
    switch (c) {
      case 0x84: case 0x8E: key += "AE"; break;
      case 0x94: case 0x99: key += "OE"; break;
      case 0x81: case 0x9A: key += "UE"; break;
      case 0xE1: key += "SS"; break;
      default: key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
  }
  return key;
}

int germanCollation(void*, int leftLength, const void* left, int rightLength, const void* right) {
  const std::string a = germanKey(static_cast<const unsigned char*>(left), leftLength);
  const std::string b = germanKey(static_cast<const unsigned char*>(right), rightLength);
  return a < b ? -1 : a == b ? 0 : 1;  // std::string compares as unsigned bytes
}

bool likeMatches(const unsigned char* t, const unsigned char* p) {
  const auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  if (*p == '\0') return *t == '\0';
  if (*p == '%') {
    for (;; ++t) {
      if (likeMatches(t, p + 1)) return true;
      if (*t == '\0') return false;
    }
  }
  if (*t == '\0') return false;
  if (*p != '_' && fold(*p) != fold(*t)) return false;
  return likeMatches(t + 1, p + 1);
}

// like(pattern, text), as SQLite calls it for "text LIKE pattern".
void likeFunction(sqlite3_context* context, int, sqlite3_value** args) {
  const unsigned char* pattern = sqlite3_value_text(args[0]);
  const unsigned char* text = sqlite3_value_text(args[1]);
  if (pattern == nullptr || text == nullptr) return sqlite3_result_null(context);
  sqlite3_result_int(context, likeMatches(text, pattern) ? 1 : 0);
}

class Reference {
 public:
  Reference() {
    sqlite3_open(":memory:", &db_);
    sqlite3_create_collation(db_, "GERMAN", SQLITE_UTF8, nullptr, germanCollation);
    sqlite3_create_function(db_, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction, nullptr, nullptr);
  }
  ~Reference() { sqlite3_close(db_); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  void exec(const std::string& sql) { sqliteExec(db_, sql); }
  Rows query(const std::string& sql, std::string* error) { return sqliteRows(db_, sql, error); }

 private:
  sqlite3* db_ = nullptr;
};

// ---- comparing answers ----

// A number in one spelling: no leading "+", no trailing zeros after the
// point, no point without decimals, no "-0"; other texts unchanged.
std::string canonicalNumber(const std::string& cell) {
  // SQLite writes a whole REAL beyond its 64-bit integers with an exponent.
  if (cell.find("e+") != std::string::npos) {
    char* end = nullptr;
    const long double value = std::strtold(cell.c_str(), &end);
    if (end != nullptr && *end == '\0' && value == std::floor(value)) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.0Lf", value);
      return buffer;
    }
  }
  size_t i = cell[0] == '-' ? 1 : 0;
  if (i >= cell.size()) return cell;
  size_t digits = 0, point = std::string::npos;
  for (size_t j = i; j < cell.size(); ++j) {
    if (cell[j] >= '0' && cell[j] <= '9') {
      ++digits;
    } else if (cell[j] == '.' && point == std::string::npos) {
      point = j;
    } else {
      return cell;
    }
  }
  if (digits == 0) return cell;
  std::string whole = cell.substr(i, point == std::string::npos ? std::string::npos : point - i);
  std::string fraction = point == std::string::npos ? "" : cell.substr(point + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
  if (whole.empty()) whole = "0";
  const std::string magnitude = whole + (fraction.empty() ? "" : "." + fraction);
  return (i == 1 && magnitude != "0" ? "-" : "") + magnitude;
}

std::vector<std::string> normalisedRows(const Rows& rows, bool collated, bool ordered) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    std::string line;
    for (const std::string& cell : row) {
      std::string text = cell.empty() ? "NULL" : canonicalNumber(cell);
      if (collated && text == cell && text != "NULL") {
        text = germanKey(reinterpret_cast<const unsigned char*>(cell.data()), static_cast<int>(cell.size()));
      }
      line += text + "|";
    }
    out.push_back(line);
  }
  if (!ordered) std::sort(out.begin(), out.end());
  return out;
}

// ---- the tables and queries of one seed ----

struct Query {
  std::string sql, lite;
  bool collated = false;  // texts compared by collation key
  bool ordered = false;
  bool prepared = false;  // run with its literals as parameters
};

// A literal of a query's text turned into a parameter: its kind (C text, I
// INTEGER, N NUMERIC) and its text, unquoted.
struct Parameter {
  char kind;
  std::string text;
};

// The text with each literal in a condition replaced by "?", and the
// literals in the order of the marks.
std::string withParameters(const std::string& sql, std::vector<Parameter>* parameters) {
  std::string out;
  for (size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'') {
      const size_t end = sql.find('\'', i + 1);
      parameters->push_back({'C', sql.substr(i + 1, end - i - 1)});
      out += "?";
      i = end + 1;
      continue;
    }
    // A number stands after a blank or "(", never inside a name.
    const bool starts = (c == '-' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) ||
                        std::isdigit(static_cast<unsigned char>(c));
    if (starts && i > 0 && (sql[i - 1] == ' ' || sql[i - 1] == '(')) {
      size_t end = i + 1;
      while (end < sql.size() && (std::isdigit(static_cast<unsigned char>(sql[end])) || sql[end] == '.')) ++end;
      const std::string number = sql.substr(i, end - i);
      const bool whole = number.find('.') == std::string::npos && number.size() <= 10 &&
                         std::llabs(std::atoll(number.c_str())) <= INT32_MAX;
      parameters->push_back({whole ? 'I' : 'N', number});
      out += "?";
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

SQLConst* parameterValue(const Parameter& p) {
  if (p.kind == 'C') return SQLCharConst::create(p.text.data(), p.text.size());
  if (p.kind == 'I') return SQLIntConst::fromInt(static_cast<int32_t>(std::atoll(p.text.c_str())));
  return SQLNumConst::fromString(p.text.c_str(), 0);
}

// Syllables of the texts: spellings the collation calls equal side by side.
const char* const kSyllables[] = {"a", "A", "\x84", "\x8E", "ae", "AE", "o", "\x94", "\x99", "OE", "u", "\x81", "\x9A",
                                  "UE", "ue", "\xE1", "ss", "SS", "s", "M", "m", "b", "B", "z", "Z", "e", "E", "r", "l"};
const char* const kShortTexts[] = {"x", "X", "y", "ab", "AB", "a b", "\x84", "AE"};
const char* const kMemos[] = {"memo a", "MEMO A", "lang \x84 text", "lang AE text", "z"};
// Exact numbers near zero, and long whole numbers.
const char* const kNearZero[] = {"0", "0.00", "0.01", "-0.01", "0.09", "0.1", "-0.1", "0.10", "0.99", "-0.99", "1", "-1"};
const char* const kLong[] = {"123456789012345", "999999999999999", "1234567890123456", "9999999999999999",
                             "12345678901234567", "99999999999999999", "-123456789012345", "1234567890123.45",
                             "-999999999999.99"};
// An INTEGER field holds ten characters: a negative number at most nine digits.
// Whole numbers of 15 to 20 digits that SQLite holds exactly (a few
// significant digits, then zeros, beyond its 64-bit integers); a minus before
// a number this engine cannot compute with is arithmetic and overflows, so
// the long negative ones stay short.
const char* const kWide[] = {"0", "1", "-1", "123456789012345", "-123456789012345", "1234567890123456789",
                             "9000000000000000000", "12345000000000000000", "99990000000000000000", "10000000000000000000"};
const char* const kBigIntegers[] = {"2147483647", "-999999999", "1000000000", "-99999999", "99999", "-99999"};
const char* const kComparisons[] = {"=", "<", "<=", ">", ">=", "<>"};

class Seed {
 public:
  explicit Seed(uint64_t seed) : random_(static_cast<uint32_t>(seed * 2654435761u ^ (seed >> 32))) {
    large_ = seed % 4 == 3;  // every fourth seed past the size where DISTINCT may give up
    fewValues_ = chance(50);
    descending_ = chance(50);
  }

  // CREATE TABLE and INSERT texts; the same for both but the types.
  std::vector<std::string> tables(bool mine) {
    std::vector<std::string> out;
    out.push_back(mine ? "CREATE TABLE F (K INTEGER INDEX, I INTEGER INDEX, U INTEGER, N NUMERIC(17,2) INDEX, WN NUMERIC(20,0) INDEX, "
                         "C CHAR(10) INDEX, "
                         "CS CHAR(4), MT TEXT)"
                       : "CREATE TABLE F (K INTEGER, I INTEGER, U INTEGER, N NUMERIC, WN NUMERIC, C TEXT COLLATE GERMAN, "
                         "CS TEXT COLLATE GERMAN, "
                         "MT TEXT COLLATE GERMAN)");
    out.push_back(mine ? "CREATE TABLE G (J INTEGER INDEX, V NUMERIC(12,2) INDEX, W CHAR(10) INDEX)"
                       : "CREATE TABLE G (J INTEGER, V NUMERIC, W TEXT COLLATE GERMAN)");
    return out;
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    const int count = large_ ? 1030 + pick(300) : 5 + pick(60);
    std::vector<int> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) keys[static_cast<size_t>(i)] = i + 1;
    std::shuffle(keys.begin(), keys.end(), random_);
    for (int k : keys) out.push_back("INSERT INTO F (K, I, U, N, WN, C, CS, MT) VALUES (" + fRow(k) + ")");
    for (int r = 0, n = 3 + pick(30); r < n; ++r) {
      out.push_back("INSERT INTO G (J, V, W) VALUES (" + integer() + ", " + (chance(10) ? "NULL" : decimal2()) + ", " +
                    text() + ")");
    }
    rows_ = count;
    return out;
  }
  // Deletes and updates; the same texts for both.
  std::vector<std::string> changes(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      const std::string k = std::to_string(1 + pick(rows_));
      switch (pick(8)) {
        case 0: out.push_back("DELETE FROM F WHERE K = " + k); break;
        case 1: out.push_back("DELETE FROM F WHERE K BETWEEN " + k + " AND " + std::to_string(std::stoi(k) + pick(4))); break;
        case 2: out.push_back("UPDATE F SET " + std::string(chance(50) ? "I" : "U") + " = " + integer() + " WHERE K = " + k); break;
        case 3: out.push_back("UPDATE F SET N = " + number() + " WHERE K = " + k); break;
        case 4: out.push_back("UPDATE F SET C = " + text() + ", CS = " + shortText() + " WHERE K = " + k); break;
        case 5: out.push_back("UPDATE F SET K = K + 100000 WHERE K = " + k); break;
        case 6: out.push_back("INSERT INTO F (K, I, U, N, WN, C, CS, MT) VALUES (" + fRow(nextKey_++) + ")"); break;
        default: out.push_back("DELETE FROM G WHERE J = " + std::to_string(pick(7) - 3)); break;
      }
    }
    return out;
  }

  bool large() const { return large_; }
  // The tags of F's I, N and C are to be searched descending.
  bool descending() const { return descending_; }

  Query next() {
    Query q = drawn();
    q.prepared = chance(35);
    return q;
  }
  Query drawn() {
    switch (pick(10)) {
      case 0: case 1: return distinct();
      case 2: case 3: return charCondition();
      case 4: return numberCondition();
      case 5: return join();
      case 6: return inSubquery();
      case 7: return keyRange();
      case 8: return charJoin();
      default: return grouped();
    }
  }

 private:
  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  template <size_t N>
  std::string any(const char* const (&list)[N]) {
    return list[random_() % N];
  }
  static std::string quoted(const std::string& s) { return "'" + s + "'"; }

  std::string fRow(int k) {
    return std::to_string(k) + ", " + integer() + ", " + integer() + ", " + number() + ", " + wide() + ", " + text() + ", " + shortText() + ", " +
           (chance(30) ? "NULL" : quoted(any(kMemos)));
  }
  std::string word() {
    if (fewValues_) {
      static const char* const kFew[] = {"M\x81ller", "MUELLER", "mueller", "Ma\xE1", "MASS", "\x8Erger", "aerger", "B",
                                         "b", "Zoe", "Z\x94"};
      return any(kFew);
    }
    std::string w;
    for (int n = 1 + pick(4); n > 0 && w.size() < 8; --n) w += any(kSyllables);
    return w;
  }
  std::string text() { return chance(10) ? "NULL" : quoted(word()); }
  std::string shortText() { return chance(15) ? "NULL" : quoted(any(kShortTexts)); }
  std::string integer() {
    if (chance(12)) return "NULL";
    if (fewValues_ || chance(30)) return chance(15) ? any(kBigIntegers) : std::to_string(pick(7) - 3);
    return std::to_string(static_cast<int>(random_() % 2000001) - 1000000);
  }
  std::string decimal2() {
    const int cents = fewValues_ ? pick(9) * 50 - 100 : static_cast<int>(random_() % 200001) - 100000;
    const int whole = std::abs(cents) / 100, part = std::abs(cents) % 100;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%d.%02d", cents < 0 ? "-" : "", whole, part);
    return buffer;
  }
  // Whole numbers, some too long for a decimal key (those stand under the
  // key of zero).
  std::string wide() {
    if (chance(10)) return "NULL";
    if (chance(40)) return any(kWide);
    return std::to_string(pick(7) - 3);
  }
  std::string number() {
    if (chance(10)) return "NULL";
    if (chance(40)) return any(kNearZero);
    if (chance(30)) return any(kLong);
    return decimal2();
  }
  // A column that may be NULL as SQLite must compare it.
  static std::string low(const std::string& column, bool text) {
    return text ? "IFNULL(" + column + ", '') COLLATE GERMAN" : "IFNULL(" + column + ", -9000000000000000000)";
  }

  Query distinct() {
    static const char* const kColumns[] = {"K", "I", "U", "N", "WN", "C", "CS", "MT"};
    std::vector<std::string> chosen;
    for (const char* c : kColumns) {
      if (chance(c[0] == 'K' || c[0] == 'M' ? 10 : 40)) chosen.push_back(c);
    }
    if (chosen.empty()) chosen.push_back(kColumns[1 + pick(6)]);
    std::shuffle(chosen.begin(), chosen.end(), random_);
    std::string list;
    for (const std::string& c : chosen) list += (list.empty() ? "" : ", ") + c;
    const std::string from = chance(30) ? " FROM F FX" : " FROM F";
    if (chance(15)) {
      return {"SELECT DISTINCT J, V FROM G", "SELECT DISTINCT J, V FROM G", true};
    }
    return {"SELECT DISTINCT " + list + from, "SELECT DISTINCT " + list + from, true};
  }

  // A literal of the collation's texts: a stored one respelled, or a new one.
  std::string textLiteral() {
    std::string w = word();
    if (chance(30)) {
      for (char& c : w) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return w;
  }
  Query charCondition() {
    const std::string column = chance(80) ? "C" : "CS";
    const std::string a = quoted(column == "C" ? textLiteral() : any(kShortTexts));
    std::string mine, lite;
    const int k = pick(6);
    if (k == 0) {
      const std::string b = quoted(column == "C" ? textLiteral() : any(kShortTexts));
      mine = column + " BETWEEN " + a + " AND " + b;
      lite = low(column, true) + " BETWEEN " + a + " AND " + b;
    } else if (k == 1) {
      std::string prefix = column == "C" ? textLiteral() : any(kShortTexts);
      prefix = prefix.substr(0, 1 + static_cast<size_t>(pick(3)));
      if (chance(20)) prefix += "_";
      mine = lite = column + " LIKE " + quoted(prefix + "%");
    } else if (k == 2) {
      const std::string b = quoted(textLiteral());
      mine = column + " IN (" + a + ", " + b + ")";
      lite = low(column, true) + " IN (" + a + ", " + b + ")";
    } else if (k == 3) {
      const std::string b = quoted(textLiteral());
      mine = column + " > " + a + " AND " + column + " < " + b;
      lite = low(column, true) + " > " + a + " AND " + low(column, true) + " < " + b;
    } else {
      const std::string op = any(kComparisons);
      mine = column + " " + op + " " + a;
      lite = low(column, true) + " " + op + " " + a;
    }
    const std::string select = "SELECT K, C, CS FROM F WHERE ";
    if (chance(30)) return {select + mine + " ORDER BY K", select + lite + " ORDER BY K", false, true};
    return {select + mine, select + lite};
  }

  Query numberCondition() {
    const std::string column = chance(65) ? "N" : "WN";
    const bool wideColumn = column == "WN";
    const auto bound = [&] { return wideColumn && chance(50) ? any(kWide) : chance(70) ? any(kNearZero) : any(kLong); };
    const std::string a = bound();
    std::string mine, lite;
    if (chance(30)) {
      const std::string b = bound();
      mine = column + " BETWEEN " + a + " AND " + b;
      lite = low(column, false) + " BETWEEN " + a + " AND " + b;
    } else {
      const std::string op = any(kComparisons);
      mine = column + " " + op + " " + a;
      lite = low(column, false) + " " + op + " " + a;
      if (chance(30)) {
        const std::string op2 = any(kComparisons);
        const std::string b = any(kNearZero);
        mine += " AND " + column + " " + op2 + " " + b;
        lite += " AND " + low(column, false) + " " + op2 + " " + b;
      }
    }
    return {"SELECT K, " + column + " FROM F WHERE " + mine, "SELECT K, " + column + " FROM F WHERE " + lite};
  }

  Query join() {
    static const char* const kPairs[][2] = {{"F.I", "G.J"}, {"F.U", "G.J"}, {"F.K", "G.J"}, {"F.U", "F2.K"}, {"F.I", "F2.I"}, {"F.U", "F2.U"}};
    const auto& pair = kPairs[pick(6)];
    const bool self = pair[1][1] == '2';
    const std::string from = self ? " FROM F, F F2" : " FROM F, G";
    const std::string items = self ? "SELECT F.K, F2.K" : "SELECT F.K, G.J, G.V";
    std::string mine = std::string(pair[0]) + " = " + pair[1];
    std::string lite = low(pair[0], false) + " = " + low(pair[1], false);
    if (self) {
      // A bounded partner keeps a large table's self-join small.
      const std::string bound = " AND F2.K <= " + std::to_string(1 + pick(40));
      mine += bound;
      lite += bound;
    }
    if (chance(40)) {
      const std::string op = any(kComparisons);
      const std::string v = std::to_string(pick(7) - 3);
      mine += std::string(" AND ") + pair[1] + " " + op + " " + v;
      lite += " AND " + low(pair[1], false) + " " + op + " " + v;
    }
    return {items + from + " WHERE " + mine, items + from + " WHERE " + lite};
  }

  Query charJoin() {
    return {"SELECT F.K, G.W FROM F, G WHERE F.C = G.W",
            "SELECT F.K, G.W FROM F, G WHERE " + low("F.C", true) + " = " + low("G.W", true)};
  }

  Query inSubquery() {
    static const char* const kOuter[] = {"I", "U", "U", "N", "WN", "K"};
    static const char* const kInner[] = {"V", "J"};
    const std::string outer = any(kOuter), inner = any(kInner);
    std::string where = chance(40) ? std::string(" WHERE ") + inner + " " + any(kComparisons) + " " + std::to_string(pick(5) - 2) : "";
    std::string liteWhere = where.empty() ? "" : " WHERE " + low(inner, false) + where.substr(8 + inner.size());
    if (chance(40)) {
      // NOT IN: SQLite's NULL in the list or tested would make the answer unknown.
      where += (where.empty() ? " WHERE " : " AND ") + inner + " IS NOT NULL";
      liteWhere += (liteWhere.empty() ? " WHERE " : " AND ") + inner + " IS NOT NULL";
      return {"SELECT K FROM F WHERE " + outer + " IS NOT NULL AND " + outer + " NOT IN (SELECT " + inner + " FROM G" +
                  where + ")",
              "SELECT K FROM F WHERE " + outer + " IS NOT NULL AND " + outer + " NOT IN (SELECT " + inner + " FROM G" +
                  liteWhere + ")"};
    }
    return {"SELECT K FROM F WHERE " + outer + " IN (SELECT " + inner + " FROM G" + where + ")",
            "SELECT K FROM F WHERE " + low(outer, false) + " IN (SELECT " + low(inner, false) + " FROM G" + liteWhere + ")"};
  }

  Query keyRange() {
    const int a = pick(rows_ + 2), b = a + pick(chance(50) ? 20 : rows_ + 1);
    const std::string items = "SELECT K, I, U, N, C, CS FROM F WHERE ";
    std::string cond;
    switch (pick(4)) {
      case 0: cond = "K BETWEEN " + std::to_string(a) + " AND " + std::to_string(b); break;
      case 1: cond = "K > " + std::to_string(a) + " AND K < " + std::to_string(b); break;
      case 2: cond = "K >= " + std::to_string(a); break;
      default: cond = "K > 100000"; break;
    }
    const bool desc = chance(30);
    const std::string order = chance(50) ? std::string(" ORDER BY K") + (desc ? " DESC" : "") : "";
    return {items + cond + order, items + cond + order, false, !order.empty()};
  }

  Query grouped() {
    static const char* const kColumns[] = {"I", "U", "N", "WN", "C", "CS"};
    const std::string c = any(kColumns);
    return {"SELECT " + c + ", COUNT(*) FROM F GROUP BY " + c, "SELECT " + c + ", COUNT(*) FROM F GROUP BY " + c, true};
  }

  std::mt19937 random_;
  bool large_ = false;
  bool fewValues_ = false;
  bool descending_ = false;
  int rows_ = 0;
  int nextKey_ = 200000;  // keys of rows inserted later, never met before
};

// Both answers of one query; "" when they agree.
std::string disagreement(testing::SqlSession& session, Reference& reference, const Query& q) {
  std::string liteError;
  const Rows theirs = reference.query(q.lite, &liteError);
  if (!liteError.empty()) return "SQLite refused " + q.lite + ": " + liteError;
  std::vector<std::string> got;
  std::string error;
  std::string sql = q.sql;
  if (q.prepared) {
    std::vector<Parameter> parameters;
    sql = withParameters(q.sql, &parameters);
    if (!session.prepare(sql)) {
      error = "does not prepare";
    } else {
      std::vector<SQLConst*> values;
      for (const Parameter& p : parameters) values.push_back(parameterValue(p));
      error = session.executePrepared(values, &got).error;
    }
  } else {
    error = session.query(q.sql, &got).error;
  }
  const std::vector<std::string> a = normalisedRows(splitRows(got), q.collated, q.ordered);
  const std::vector<std::string> b = normalisedRows(theirs, q.collated, q.ordered);
  if (error.empty() && a == b) return "";
  std::ostringstream out;
  out << sql << "\n-- SQLite: " << q.lite << "\n-- this engine gives " << (error.empty() ? "" : "the error " + error + " and ")
      << a.size() << " rows, SQLite " << b.size() << "; first differences:\n";
  std::vector<std::string> onlyMine, onlyTheirs;
  std::vector<std::string> sa = a, sb = b;
  std::sort(sa.begin(), sa.end());
  std::sort(sb.begin(), sb.end());
  std::set_difference(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(onlyMine));
  std::set_difference(sb.begin(), sb.end(), sa.begin(), sa.end(), std::back_inserter(onlyTheirs));
  for (size_t i = 0; i < onlyMine.size() && i < 5; ++i) out << "   engine only: " << onlyMine[i] << "\n";
  for (size_t i = 0; i < onlyTheirs.size() && i < 5; ++i) out << "   SQLite only: " << onlyTheirs[i] << "\n";
  return out.str();
}

void runBoth(testing::SqlSession& session, Reference& reference, const std::string& sql) {
  EXPECT_EQ(session.run(sql).error, "") << sql;
  reference.exec(sql);
}

TEST(FastPathDifferential, GeneratedQueriesGiveSqlitesRows) {
  const RunSettings& run = settings();
  // The bounded run: four seeds, one of them a large table, which gets
  // fewer queries.
  const uint64_t seeds = run.given ? run.seeds : 4;
  int total = 0, failed = 0;
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + seeds; ++seed) {
    Seed generator(seed);
    const int queries = run.given ? run.queries : generator.large() ? 10 : 30;
    testing::SqlSession session;
    Reference reference;
    for (const std::string& sql : generator.tables(true)) ASSERT_EQ(session.run(sql).error, "") << sql;
    for (const std::string& sql : generator.tables(false)) reference.exec(sql);
    if (generator.descending()) {
      session.reconnect();  // the index file closed
      ASSERT_TRUE(testing::turnedDescending(session.dir().path() + "/f.mdx", {"I", "N", "WN", "C"}));
      session.reconnect();
    }
    // The rows in one transaction: one commit instead of one a row.
    ASSERT_EQ(session.run("BEGIN").error, "");
    for (const std::string& sql : generator.rows()) runBoth(session, reference, sql);
    ASSERT_EQ(session.run("COMMIT").error, "");
    for (const std::string& sql : generator.changes(12)) runBoth(session, reference, sql);
    // Once BEGIN has run, a change waits for COMMIT.
    ASSERT_EQ(session.run("COMMIT").error, "");
    std::vector<Query> drawn;
    for (int i = 0; i < queries; ++i) drawn.push_back(generator.next());
    const std::vector<std::string> own = generator.changes(6);
    static const char* const kStates[] = {"committed", "own uncommitted changes", "rolled back"};
    for (int state = 0; state < 3; ++state) {
      if (state == 1) {
        ASSERT_EQ(session.run("BEGIN").error, "");
        reference.exec("BEGIN");
        for (const std::string& sql : own) runBoth(session, reference, sql);
      } else if (state == 2) {
        ASSERT_EQ(session.run("ROLLBACK").error, "");
        reference.exec("ROLLBACK");
      }
      for (size_t i = 0; i < drawn.size(); ++i) {
        ++total;
        const std::string found = disagreement(session, reference, drawn[i]);
        if (found.empty()) continue;
        if (++failed <= 20) ADD_FAILURE() << "seed " << seed << " query " << i << " (" << kStates[state] << "):\n" << found;
      }
    }
  }
  std::printf("%d fast-path queries over %llu seeds from %llu, %d disagreements\n", total,
              static_cast<unsigned long long>(seeds), static_cast<unsigned long long>(run.firstSeed), failed);
}

}  // namespace
}  // namespace lomasql::querytest
