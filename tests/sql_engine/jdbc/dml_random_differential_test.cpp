// Random differential test of data changes and transactions: a seed fixes a
// table TB (indexed INTEGER, NUMERIC and CHAR columns, a CHAR column W of
// German texts, unindexed INTEGER and NUMERIC columns, a memo and an
// indexed INTEGER V of values past 32 bits and fractions; half the
// seeds with descending tags), a table UB (indexed INTEGER and CHAR, a
// memo) and a table XB of a column of every other type with values at its
// edges, loads TB, then takes random steps: INSERT (of values, of rows of
// the other table with their memos or through expressions), UPDATE (keys
// and other columns, to NULL, texts and memos growing and shrinking, to a
// count over the other table's rows the row names) and DELETE, with
// conditions over indexed and unindexed columns and subqueries (IN, EXISTS
// correlated or not, ALL/ANY, the changed table read by its own subquery);
// begin, commit and roll back,
// through the connection or as statements; a statement that fails on the
// first row it takes (its transaction goes back); a new connection; ALTER
// of a column of any table to another definition of its family or of
// another (TB's and UB's given theirs back at once). All run
// through the JDBC core as Java drives it and, but for XB, are mirrored in SQLite.
// Every change's update count must be SQLite's; at checkpoints (after each
// commit, rollback, failure and reconnection, and between) both tables'
// rows must be SQLite's, VERIFY TABLE must find them sound, and every tag
// must find what a scan of the same table finds (equality, ranges, NULL,
// LIKE prefixes), and SQLite's rows, so that a stale or missing key shows.
// An ALTER must keep every row as it reads and be taken exactly when an
// INSERT of the column's values into a column of the new definition reads
// each back the same (always refused for another family).
// A new connection must see what was committed and nothing else, and a
// transaction must read its own rows (their types and blanks shown by
// arithmetic and LENGTH) before its commit as after it. A small
// table is compared after every change too. A disagreement is printed with
// the steps cut down to those that still show it. Without arguments it is
// the bounded run of the test suite; a longer run is one command:
//   dml_random_differential_tests --seed 1 --seeds 300 --steps 400
// and steps shown by a run (--verbose prints them as they are taken, so a
// crash shows where it happened) are taken again with --replay FILE.
//
// SQLite follows this engine's rules for NULL (NULL equals NULL and sorts
// below every value): a column that may be NULL is compared through IFNULL
// with a value below every other. The texts SQLite compares are upper-case
// letters without trailing blanks, so collation and padding cannot tell the
// engines apart; the German texts of W are compared with SQLite's only as
// stored, and searched through their tag against a scan of this engine.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sql_engine/sql/sql_init.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/random_run_arguments.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"
#include "tests/sql_engine/sql/exec/differential_rows.h"
#include "tests/sql_engine/sql/exec/sqlite_reference.h"
#include "tests/sql_engine/sql/store/descending_tags.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing_jdbc::Connection;
using testing_jdbc::inFrame;

// The bounded run: a few seconds, also in the sanitizer build, whose heap
// compacts at the end of every native call (and so of every row read).
struct RunSettings {
  uint64_t firstSeed = 1;
#if defined(__SANITIZE_ADDRESS__)
  uint64_t seeds = 2;
  int steps = 20;
  int largest = 150;  // rows of TB at the load
#else
  uint64_t seeds = 10;
  int steps = 100;
  int largest = 1500;
#endif
  bool verbose = false;
  std::string replay;  // a file of steps as a run shows them, taken instead of the seeds
};
RunSettings& settings() {
  static RunSettings s;
  return s;
}

class Random {
 public:
  explicit Random(uint64_t seed) : engine_(static_cast<uint32_t>(seed * 0x9E3779B1u ^ (seed >> 29))) {}
  int below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }
  int within(int low, int high) { return low + below(high - low + 1); }
  bool percent(int p) { return below(100) < p; }
  template <class T, size_t N>
  const T& among(const T (&list)[N]) {
    return list[engine_() % N];
  }

 private:
  std::mt19937 engine_;
};

// Two texts of one piece of SQL: this engine's and SQLite's.
struct Sql {
  std::string engine, lite;
  Sql() = default;
  Sql(std::string both) : engine(both), lite(std::move(both)) {}  // NOLINT: one text for both
  Sql(std::string e, std::string l) : engine(std::move(e)), lite(std::move(l)) {}
};
Sql operator+(const Sql& a, const Sql& b) { return {a.engine + b.engine, a.lite + b.lite}; }
Sql operator+(const Sql& a, const std::string& b) { return {a.engine + b, a.lite + b}; }
Sql operator+(const std::string& a, const Sql& b) { return {a + b.engine, a + b.lite}; }

// A fixed-point number of `scale` decimals from its units.
std::string fixed(int64_t units, int scale) {
  const bool negative = units < 0;
  uint64_t magnitude = static_cast<uint64_t>(negative ? -units : units);
  std::string digits = std::to_string(magnitude);
  if (scale == 0) return (negative ? "-" : "") + digits;
  while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
  digits.insert(digits.end() - scale, '.');
  return (negative ? "-" : "") + digits;
}

// ---- the tables and their values ----

// Upper-case letters only, one to eight of them: what C and Q hold.
const char* const kWords[] = {"A",  "AB", "ABC", "ABCD", "ABCDEFGH", "ABD", "B",  "BA",      "BAB", "BBBBBBBB",
                              "BC", "C",  "CA",  "CAB",  "CABBAGE",  "D",   "DA", "DABCDEF", "Z",   "ZZ"};
const char* const kShortWords[] = {"A", "AB", "ABC", "ABCD", "B", "BA", "C", "CAB", "D", "Z"};
// German texts in code page 850 (umlauts, sharp s, any case): what W holds.
// ä 0x84, Ä 0x8E, ö 0x94, Ö 0x99, ü 0x81, Ü 0x9A, ß 0xE1.
// Some fill most of the column, so that few keys fit an index block and
// the tag grows several levels deep.
const char* const kGerman[] = {"M\x81ller", "MUELLER",    "mueller", "Muff",     "Ma\xE1",  "MASSE",
                               "\x8E" "pfel", "Aepfel",   "apfel",   "\x99l",    "OEL",     "Of",
                               "\x9A" "bel", "uebel",      "stra\xE1" "e", "STRASSE", "Zebra", "a b",
                               "\x84\x84\x84\x84\x84\x84\x84\x84\x84\x84", "z",
                               "Stra\xE1" "enverkehrsordnung Paragraph zw\x94lf",
                               "STRASSENVERKEHRSORDNUNG PARAGRAPH ZWOELF",
                               "Stra\xE1" "enverkehrsordnung Paragraph elf",
                               "Kraftfahrzeug-Haftpflichtversicherung A",
                               "KRAFTFAHRZEUG-HAFTPFLICHTVERSICHERUNG \x8E",
                               "Kraftfahrzeug-Haftpflichtversicherung B"};

struct Domains {
  int keySpan = 20;  // K in [-keySpan/4, keySpan]
  int groups = 4;    // G in [0, groups)

  std::string key(Random& r) const { return std::to_string(r.within(-keySpan / 4, keySpan)); }
  // A key to compare with: sometimes at the ends of INTEGER or beyond them.
  std::string keyBound(Random& r) const {
    static const char* const kEnds[] = {"2147483647", "-2147483647", "2147483648", "-99999999999", "0"};
    return r.percent(5) ? kEnds[r.below(5)] : key(r);
  }
  std::string amount(Random& r) const {  // N, NUMERIC(9,2)
    int64_t cents = r.within(-keySpan * 25, keySpan * 100);
    if (r.percent(20)) cents -= cents % 100;
    if (r.percent(10)) cents = r.within(-12, 12);  // around zero, whose keys order apart
    return fixed(cents, 2);
  }
  std::string group(Random& r) const { return std::to_string(r.below(groups)); }
  std::string tenths(Random& r) const {  // H, NUMERIC(7,1)
    if (r.percent(5)) return r.percent(50) ? "-9999.9" : "99999.9";
    return fixed(r.within(-300, 300), 1);
  }
  // V, an INTEGER of ten places: whole numbers around the keys, ones past
  // 32 bits either way as far as the places go (far enough below their
  // end that V = V + 1 never leaves them), and fractions as written.
  std::string wide(Random& r) const {
    static const char* const kWide[] = {"2147483647", "2147483648", "2147483650", "4294967296",
                                        "9999999000", "-999999999", "-2147483", "1000000000"};
    const int k = r.below(100);
    if (k < 20) return kWide[r.below(8)];
    if (k < 40) return fixed(r.within(-keySpan, 4 * keySpan) * 10 + 5, 1);  // n.5
    if (k < 45) return fixed(r.within(-400, 400) * 25 + 5, 2);               // 0.05, 0.30 ...
    return std::to_string(r.within(-keySpan / 4, keySpan));
  }
  // A memo text: a few letters, a few hundred, or some thousands (several
  // blocks), never ending in a blank.
  static std::string memo(Random& r) {
    const int size = r.percent(40) ? r.within(1, 12) : r.percent(60) ? r.within(40, 500) : r.within(600, 2600);
    std::string text = "M" + std::to_string(r.below(1000)) + "-";
    const char* const kFill = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const int start = r.below(36);
    while (static_cast<int>(text.size()) < size) text += kFill[(start + text.size()) % 36];
    text.resize(static_cast<size_t>(size));
    if (text.back() == '-') text.back() = 'X';
    return text;
  }
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The columns of T; a nullable column is compared in SQLite through IFNULL.
struct Column {
  const char* name;
  bool nullable;
  bool number;
};
const Column kK{"K", true, true}, kN{"N", false, true}, kC{"C", false, false}, kG{"G", true, true},
    kH{"H", true, true}, kV{"V", true, true};

Sql compared(const Column& c, const char* table = nullptr) {
  const std::string name = table != nullptr ? std::string(table) + "." + c.name : c.name;
  if (!c.nullable) return Sql(name);
  return Sql(name, "IFNULL(" + name + ", " + (c.number ? "-1e300" : "''") + ")");
}

const char* const kTAll = "K, N, C, W, G, H, M, V";
const char* const kUAll = "P, Q, L";

// ---- columns altered ----

// The families a column's type changes within; another one is refused.
enum class Family { kNumber, kText, kDateTime, kBinary };

// A column that ALTER TABLE changes: its table, name, family, the definition
// it is created with and the definitions it is altered to. TB and UB take
// theirs back at once (their statements and SQLite's rows go on with them);
// XB, a table of every other type which only these steps read, keeps the
// new definition and is altered on from it.
struct Altered {
  const char* table;
  const char* name;
  Family family;
  const char* created;
  std::vector<const char*> targets;
};

const Altered kAltered[] = {
    {"TB", "K", Family::kNumber, "INTEGER INDEX",
     {"INTEGER", "NUMERIC(12) INDEX", "SMALLINT INDEX", "TINYINT INDEX", "FLOAT INDEX", "NUMERIC(14,2) INDEX"}},
    {"TB", "N", Family::kNumber, "NUMERIC(9,2) INDEX",
     {"NUMERIC(9,2)", "NUMERIC(12,3) INDEX", "NUMERIC(6,1) INDEX", "INTEGER INDEX", "FLOAT INDEX", "SMALLINT"}},
    {"TB", "C", Family::kText, "CHAR(8) INDEX", {"CHAR(8)", "CHAR(12) INDEX", "CHAR(4) INDEX", "VARCHAR(8) INDEX", "TEXT"}},
    {"TB", "W", Family::kText, "CHAR(40) INDEX", {"CHAR(40)", "CHAR(60) INDEX", "CHAR(20) INDEX", "VARCHAR(300)"}},
    {"TB", "G", Family::kNumber, "INTEGER", {"SMALLINT", "TINYINT", "NUMERIC(12) INDEX", "FLOAT", "INTEGER INDEX"}},
    {"TB", "H", Family::kNumber, "NUMERIC(7,1)", {"NUMERIC(7,1) INDEX", "NUMERIC(5,1)", "INTEGER", "FLOAT", "NUMERIC(9,3)"}},
    {"TB", "M", Family::kText, "TEXT", {"CHAR(254)", "VARCHAR(300)", "CHAR(20)"}},
    {"TB", "V", Family::kNumber, "INTEGER INDEX",
     {"INTEGER", "NUMERIC(12) INDEX", "SMALLINT INDEX", "NUMERIC(16,3) INDEX", "FLOAT INDEX", "TINYINT",
      "NUMERIC(11,1) INDEX"}},
    {"UB", "P", Family::kNumber, "INTEGER INDEX", {"INTEGER", "NUMERIC(12) INDEX", "SMALLINT INDEX", "FLOAT"}},
    {"UB", "Q", Family::kText, "CHAR(4) INDEX", {"CHAR(4)", "CHAR(2) INDEX", "CHAR(10) INDEX", "TEXT"}},
    {"UB", "L", Family::kText, "VARCHAR(300)", {"TEXT", "CHAR(254)", "CHAR(40) INDEX"}},
    {"XB", "TI", Family::kNumber, "TINYINT", {}},
    {"XB", "SI", Family::kNumber, "SMALLINT INDEX", {}},
    {"XB", "NU", Family::kNumber, "NUMERIC(12)", {}},
    {"XB", "NF", Family::kNumber, "NUMERIC(10,4) INDEX", {}},
    {"XB", "FL", Family::kNumber, "FLOAT", {}},
    {"XB", "DA", Family::kDateTime, "DATE INDEX", {}},
    {"XB", "TM", Family::kDateTime, "TIME", {}},
    {"XB", "ST", Family::kDateTime, "TIMESTAMP INDEX", {}},
    {"XB", "BI", Family::kBinary, "BIT", {}},
    {"XB", "BN", Family::kBinary, "BINARY(6) INDEX", {}},
    {"XB", "IM", Family::kBinary, "VARBINARY(300)", {}},
    {"XB", "CH", Family::kText, "CHAR(254)", {}},
};
const char* const kXAll = "TI, SI, NU, NF, FL, DA, TM, ST, BI, BN, IM, CH";

// The definitions XB's columns are altered to, by family: each type of the
// dialect, at the edges of its lengths, with INDEX where a field takes one.
const std::vector<const char*>& familyTargets(Family f) {
  static const std::vector<const char*> kNumbers = {
      "TINYINT", "SMALLINT INDEX", "INTEGER", "INTEGER INDEX", "NUMERIC(12)", "NUMERIC(20) INDEX", "NUMERIC(10,4)",
      "NUMERIC(5,2) INDEX", "NUMERIC(3)", "FLOAT", "FLOAT INDEX"};
  static const std::vector<const char*> kTexts = {"CHAR(1)", "CHAR(8) INDEX", "CHAR(254)", "CHAR(254) INDEX",
                                                  "VARCHAR(255)", "TEXT", "VARCHAR(20)"};
  static const std::vector<const char*> kDates = {"DATE", "DATE INDEX", "TIME", "TIMESTAMP", "TIMESTAMP INDEX"};
  static const std::vector<const char*> kBinaries = {"BIT", "BINARY(2)", "BINARY(6) INDEX", "BINARY(253)",
                                                     "VARBINARY(300)", "IMAGE(400)"};
  switch (f) {
    case Family::kNumber: return kNumbers;
    case Family::kText: return kTexts;
    case Family::kDateTime: return kDates;
    case Family::kBinary: return kBinaries;
  }
  return kNumbers;
}

// A value of an XB column as an SQL literal (NULL now and then).
std::string xbValue(Random& r, const char* column) {
  const std::string c = column;
  const auto pick = [&](std::initializer_list<const char*> values) {
    return std::string(values.begin()[r.below(static_cast<int>(values.size()))]);
  };
  if (r.percent(15)) return "NULL";
  if (c == "TI") return pick({"-99", "999", "7", "2.5", "0.5", "-9"});
  if (c == "SI") return pick({"-9999", "99999", "12.5", "-3.5", "321"});
  if (c == "NU") return pick({"2147483650", "-99999999999", "12.5", "0", "999999999999"});
  if (c == "NF") return pick({"123456.7891", "-0.0001", "1.5", "-12345.678"});
  if (c == "FL") return pick({"1.5", "1.0E20", "-2.5E-10", "0.1", "123456789012", "2.5E0"});
  if (c == "DA") return pick({"{d '1000-01-01'}", "{d '9999-12-31'}", "{d '2020-02-29'}"});
  if (c == "TM") return pick({"{t '00:00:00'}", "{t '23:59:59'}", "{t '12:00:00'}"});
  if (c == "ST") return pick({"{ts '2020-01-02 00:00:00'}", "{ts '1999-12-31 23:59:59'}", "{ts '1000-01-01 00:00:00'}"});
  if (c == "BI") return pick({"B'1'", "B'0'"});
  if (c == "BN") {
    return pick({"CAST('414243' AS BINARY(3))", "CAST('00FF' AS BINARY(2))", "CAST('313233343536' AS BINARY(6))",
                 "CAST('31' AS BINARY(1))"});
  }
  if (c == "IM") {
    return r.percent(50) ? "CAST('" + std::string(600, 'C') + "' AS BINARY(300))" : "CAST('AB01' AS BINARY(2))";
  }
  return r.percent(30) ? "'" + std::string(254, 'x') + "'" : pick({"'a b'", "'Z'", "'12345678'", "'m\x81ller'"});
}

// ---- the statements ----

class Maker {
 public:
  Maker(Random& r, const Domains& d) : r_(r), d_(d) {}

  std::string valueOf(const Column& c) {
    if (&c == &kK) return d_.keyBound(r_);
    if (&c == &kN) return d_.amount(r_);
    if (&c == &kG) return d_.group(r_);
    if (&c == &kH) return d_.tenths(r_);
    if (&c == &kV) return d_.wide(r_);
    return quoted(r_.among(kWords));
  }

  // A condition on the rows of T (depth: how far inside AND/OR/NOT).
  Sql condition(int depth = 0) {
    const int k = r_.below(100);
    if (depth < 2 && k < 25) {
      const Sql a = condition(depth + 1), b = condition(depth + 1);
      return "(" + a + (k < 15 ? " AND " : " OR ") + b + ")";
    }
    if (depth < 2 && k < 30) return "NOT (" + condition(depth + 1) + ")";
    return predicate();
  }

  Sql predicate() {
    static const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};
    static const Column* const kRanged[] = {&kK, &kK, &kN, &kN, &kC, &kG, &kH, &kV, &kV};
    const int k = r_.below(100);
    const Column& c = *r_.among(kRanged);
    if (k < 35) return compared(c) + " " + r_.among(kOps) + " " + valueOf(c);
    if (k < 50) return compared(c) + " BETWEEN " + valueOf(c) + " AND " + valueOf(c);
    if (k < 58) return compared(c) + " IN (" + valueOf(c) + ", " + valueOf(c) + ", " + valueOf(c) + ")";
    if (k < 63) return Sql(std::string("C LIKE '") + r_.among(kShortWords) + "%'");
    if (k < 70) {
      static const char* const kNullable[] = {"K", "G", "H", "M"};
      return Sql(std::string(r_.among(kNullable)) + (r_.percent(50) ? " IS NULL" : " IS NOT NULL"));
    }
    if (k < 78) {
      // IN over U, uncorrelated.
      const Sql inner = r_.percent(50) ? Sql(" WHERE UB.Q = " + quoted(r_.among(kShortWords)))
                                       : Sql(" WHERE UB.P < " + d_.key(r_));
      const bool onText = r_.percent(25);
      const Sql tested = onText ? Sql("C") : compared(kK);
      return tested + (r_.percent(20) ? " NOT IN" : " IN") + " (SELECT " + (onText ? "UB.Q" : "UB.P") +
             " FROM UB" + inner + ")";
    }
    if (k < 86) {
      // EXISTS over U correlated with the row of T.
      const Sql extra = r_.percent(50) ? Sql(" AND UB.Q <> " + quoted(r_.among(kShortWords))) : Sql("");
      return Sql(r_.percent(20) ? "NOT " : "") + "EXISTS (SELECT * FROM UB WHERE UB.P = " + compared(kK, "TB") +
             extra + ")";
    }
    if (k < 92) {
      // A comparison with ALL or ANY row of UB (ALL holds when UB has none);
      // SQLite spells them with EXISTS.
      const std::string op = r_.among(kOps);
      const Sql bound = r_.percent(50) ? Sql(" WHERE UB.Q <> " + quoted(r_.among(kShortWords))) : Sql("");
      const Sql against = compared(kK, "TB") + " " + op + " UB.P";
      if (r_.percent(50)) {
        return Sql("K " + op + " ALL (SELECT UB.P FROM UB" + bound.engine + ")",
                   "NOT EXISTS (SELECT 1 FROM UB WHERE " + (bound.engine.empty() ? "" : bound.lite.substr(7) + " AND ") +
                       "NOT (" + against.lite + "))");
      }
      return Sql("K " + op + " ANY (SELECT UB.P FROM UB" + bound.engine + ")",
                 "EXISTS (SELECT 1 FROM UB WHERE " + (bound.engine.empty() ? "" : bound.lite.substr(7) + " AND ") +
                     against.lite + ")");
    }
    // T read by its own subquery while it changes.
    static const Column* const kSelf[] = {&kK, &kG, &kN};
    const Column& s = *r_.among(kSelf);
    return compared(s) + " IN (SELECT " + compared(s, "T2") + " FROM TB T2 WHERE " + compared(kC, "T2") +
           " LIKE '" + r_.among(kShortWords) + "%')";
  }

  Sql where() { return r_.percent(12) ? Sql("") : " WHERE " + condition(); }

  // An INSERT, UPDATE or DELETE of T (mostly) or U.
  Sql change() {
    const int k = r_.below(100);
    if (k < 28) return insertT();
    if (k < 33) {
      return Sql("INSERT INTO TB (K, N, C, W) SELECT UB.P, UB.P, UB.Q, 'Zebra' FROM UB") +
             (r_.percent(60) ? Sql(" WHERE UB.P < " + d_.key(r_)) : Sql(""));
    }
    if (k < 65) return updateT();
    if (k < 80) {
      // A WHERE that reads TB through a subquery sees the rows as they were
      // before the statement in this engine; SQLite may fill an uncorrelated
      // subquery only when a later row first needs it, after the rows before
      // it were deleted. SQLite picks the rows by a query of their own.
      const Sql w = where();
      if (w.engine.find("T2") == std::string::npos) return "DELETE FROM TB" + w;
      return Sql("DELETE FROM TB" + w.engine, "DELETE FROM TB WHERE rowid IN (SELECT rowid FROM TB" + w.lite + ")");
    }
    if (k < 85) {
      // Rows of T that a row of U names, or that none does.
      const std::string inner = r_.percent(50) ? "UB.P = TB.K" : "UB.Q = TB.C";
      return Sql(r_.percent(30) ? "DELETE FROM TB WHERE NOT EXISTS" : "DELETE FROM TB WHERE EXISTS") +
             " (SELECT * FROM UB WHERE " + inner + (r_.percent(50) ? " AND UB.P < " + d_.key(r_) : "") + ")";
    }
    return changeU();
  }

  Sql insertT() {
    std::string names = "N, C, W", values;
    values = d_.amount(r_) + ", " + quoted(r_.among(kWords)) + ", " + quoted(r_.among(kGerman));
    auto maybe = [&](const char* name, const std::string& value, int nullPercent) {
      if (r_.percent(15)) return;  // left out: NULL
      names += std::string(", ") + name;
      values += ", " + (r_.percent(nullPercent) ? std::string("NULL") : value);
    };
    maybe("K", d_.key(r_), 8);
    maybe("G", d_.group(r_), 10);
    maybe("H", d_.tenths(r_), 10);
    maybe("M", quoted(Domains::memo(r_)), 25);
    maybe("V", d_.wide(r_), 10);
    return Sql("INSERT INTO TB (" + names + ") VALUES (" + values + ")");
  }

  Sql assignment() {
    const int k = r_.below(100);
    if (k < 10) return Sql("K = " + d_.key(r_));
    if (k < 16) {
      const std::string step = std::to_string(r_.within(-3, 7));
      return Sql("K = NVL(K, 0) + " + step, "K = IFNULL(K, 0) + " + step);
    }
    if (k < 20) return Sql("K = NULL");
    if (k < 28) return Sql("N = " + d_.amount(r_));
    if (k < 34) return Sql("N = N + 1.25", "N = ROUND(N + 1.25, 2)");
    if (k < 37) return Sql("N = 0 - N");
    if (k < 47) return Sql("C = " + quoted(r_.among(kWords)));
    if (k < 53) return Sql("W = " + quoted(r_.among(kGerman)));
    if (k < 59) return Sql("G = " + (r_.percent(20) ? std::string("NULL") : d_.group(r_)));
    if (k < 64) return Sql("G = K");
    if (k < 70) return Sql("G = (SELECT COUNT(*) FROM UB WHERE UB.P = TB.K)");
    if (k < 76) return Sql("H = " + (r_.percent(20) ? std::string("NULL") : d_.tenths(r_)));
    if (k < 79) return Sql("H = H + 0.5", "H = ROUND(H + 0.5, 1)");
    if (k < 86) return Sql("M = " + quoted(Domains::memo(r_)));
    if (k < 90) return Sql("M = NULL");
    if (k < 95) return Sql("V = " + (r_.percent(15) ? std::string("NULL") : d_.wide(r_)));
    if (k < 97) return Sql("V = V + 1");
    return Sql("V = K");
  }

  Sql updateT() {
    if (r_.percent(15)) {
      // A key changed in the rows a range of its own tag takes: the walk
      // through the tag must not meet a moved row again.
      static const char* const kOps[] = {">", ">=", "<", "<="};
      const std::string op = r_.among(kOps);
      switch (r_.below(3)) {
        case 0: {
          const std::string step = std::to_string(r_.within(-5, 9)), bound = d_.key(r_);
          return Sql("UPDATE TB SET K = K + " + step + " WHERE K " + op + " " + bound,
                     "UPDATE TB SET K = K + " + step + " WHERE IFNULL(K, -1e300) " + op + " " + bound);
        }
        case 1: {
          const std::string bound = d_.amount(r_);
          return Sql("UPDATE TB SET N = N + 1.25 WHERE N " + op + " " + bound,
                     "UPDATE TB SET N = ROUND(N + 1.25, 2) WHERE N " + op + " " + bound);
        }
        default: return Sql("UPDATE TB SET C = " + quoted(r_.among(kWords)) + " WHERE C " + op + " " + quoted(r_.among(kWords)));
      }
    }
    // One to three assignments to distinct columns.
    Sql set;
    std::string named;
    const int count = 1 + r_.below(3);
    for (int i = 0, tries = 0; i < count && tries < 10; ++tries) {
      const Sql a = assignment();
      const std::string column = a.engine.substr(0, 1);
      if (named.find(column) != std::string::npos) continue;
      named += column;
      set = i == 0 ? a : set + ", " + a;
      ++i;
    }
    // A WHERE that reads TB through a subquery sees the rows as they were
    // before the statement in this engine; SQLite may fill an uncorrelated
    // subquery only when a later row first needs it, after the rows before
    // it were changed. Such a subquery reads no column the SET changes.
    Sql w = where();
    for (int tries = 0; tries < 20 && w.engine.find("T2") != std::string::npos &&
                        named.find_first_of("KGNC") != std::string::npos;
         ++tries) {
      w = where();
    }
    if (w.engine.find("T2") != std::string::npos && named.find_first_of("KGNC") != std::string::npos) w = Sql("");
    return "UPDATE TB SET " + set + w;
  }

  Sql changeU() {
    const int k = r_.below(100);
    if (k < 40) {
      const std::string memo = r_.percent(30) ? "NULL" : quoted(Domains::memo(r_));
      return Sql("INSERT INTO UB (P, Q, L) VALUES (" + d_.key(r_) + ", " + quoted(r_.among(kShortWords)) + ", " + memo + ")");
    }
    if (k < 48) {
      // Rows of T copied with their memos.
      return Sql("INSERT INTO UB (P, Q, L) SELECT NVL(TB.K, 0), 'CPY', TB.M FROM TB WHERE ",
                 "INSERT INTO UB (P, Q, L) SELECT IFNULL(TB.K, 0), 'CPY', TB.M FROM TB WHERE ") +
             condition();
    }
    if (k < 55) {
      // Rows of T copied through expressions: arithmetic, parts of texts
      // (C is never NULL), a memo made of texts.
      static const Sql kKeys[] = {Sql("NVL(TB.K, 0) * 2 + 1", "IFNULL(TB.K, 0) * 2 + 1"),
                                  Sql("MOD(NVL(TB.K, 0), 5)", "IFNULL(TB.K, 0) % 5"),
                                  Sql("LENGTH(TB.C) - 10"),
                                  Sql("NVL(TB.G, 7) + NVL(TB.K, 0)", "IFNULL(TB.G, 7) + IFNULL(TB.K, 0)")};
      static const Sql kTexts[] = {Sql("SUBSTR(TB.C, 1, 3)"), Sql("LEFT(TB.C, 2) || 'X'", "SUBSTR(TB.C, 1, 2) || 'X'"),
                                   Sql("RIGHT(TB.C, 4)", "SUBSTR(TB.C, -4)"), Sql("UPPER(SUBSTR(TB.C, 1, 4))")};
      static const Sql kMemos[] = {Sql("'K' || TB.C"), Sql("TB.C || '-' || TB.C"), Sql("TB.M")};
      return "INSERT INTO UB (P, Q, L) SELECT " + r_.among(kKeys) + ", " + r_.among(kTexts) + ", " + r_.among(kMemos) +
             " FROM TB" + where();
    }
    if (k < 62) {
      // A value of U's rows from the rows of T they name.
      const std::string what = r_.percent(50) ? "COUNT(*)" : "COUNT(TB.G)";
      return Sql("UPDATE UB SET P = (SELECT " + what + " FROM TB WHERE TB.C = UB.Q)") +
             (r_.percent(50) ? Sql(" WHERE UB.P > " + d_.key(r_)) : Sql(""));
    }
    if (k < 66) {
      return Sql(r_.percent(50) ? "DELETE FROM UB WHERE EXISTS" : "DELETE FROM UB WHERE NOT EXISTS") +
             " (SELECT * FROM TB WHERE " + compared(kK, "TB") + " = UB.P AND " + condition() + ")";
    }
    if (k < 75) {
      static const char* const kSets[] = {"P = P + 1", "Q = 'ZZ'", "L = NULL", "P = 0 - P"};
      const Sql set = r_.percent(30) ? Sql("L = " + quoted(Domains::memo(r_))) : Sql(r_.among(kSets));
      return "UPDATE UB SET " + set + " WHERE UB.P " + (r_.percent(50) ? "> " : "< ") + d_.key(r_);
    }
    return Sql("DELETE FROM UB WHERE UB.Q = " + quoted(r_.among(kShortWords)) + " OR UB.P > " + d_.key(r_));
  }

  // The WHERE of a statement that sets C to a text too long for it: this
  // engine refuses it when it takes a row.
  Sql refusedWhere() { return where(); }

  // An ALTER of a column to another definition (now and then of another
  // family, which is refused), and for TB and UB the ALTER that gives the
  // column its own definition back.
  Sql alteration() {
    const Altered& a = kAltered[r_.below(static_cast<int>(std::size(kAltered)))];
    const std::vector<const char*>& targets = a.targets.empty() ? familyTargets(a.family) : a.targets;
    std::string target = targets[static_cast<size_t>(r_.below(static_cast<int>(targets.size())))];
    if (r_.percent(5)) {
      const Family other = static_cast<Family>((static_cast<int>(a.family) + 1 + r_.below(3)) % 4);
      const std::vector<const char*>& foreign = familyTargets(other);
      target = foreign[static_cast<size_t>(r_.below(static_cast<int>(foreign.size())))];
    }
    const std::string head = std::string("ALTER TABLE ") + a.table + " ALTER " + a.name + " ";
    return Sql(head + target, a.targets.empty() ? "" : head + a.created);
  }

 private:
  Random& r_;
  const Domains& d_;
};

// ---- checks ----

std::string shown(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += "\n   " + (row.size() > 160 ? row.substr(0, 160) + "..." : row);
  return out;
}

class Lite {
 public:
  Lite() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open SQLite";
  }
  ~Lite() { sqlite3_close(db_); }
  Lite(const Lite&) = delete;
  Lite& operator=(const Lite&) = delete;

  // Rows, or one row "<SQLite: message>"; changes receives the change count.
  querytest::Rows query(const std::string& sql, int* changes = nullptr) {
    std::string error;
    querytest::Rows rows = querytest::sqliteRows(db_, sql, &error);
    if (!error.empty()) return {{"<SQLite: " + error + ">"}};
    if (changes != nullptr) *changes = sqlite3_changes(db_);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

struct Tally {
  long changes = 0, checkpoints = 0, probes = 0, indexed = 0, reconnects = 0, refusals = 0, commits = 0,
       rollbacks = 0, alters = 0, altersRefused = 0;
};
Tally& tally() {
  static Tally t;
  return t;
}

// A search through each tag of TB and UB: this engine's condition and
// SQLite's, which is compared too when liteToo (the German texts of W only
// against a scan of this engine).
struct Probe {
  const char* table;
  const char* columns;
  Sql condition;
  bool liteToo;
};

std::vector<Probe> probes(Random& r, const Domains& d) {
  std::vector<Probe> out;
  const std::string k1 = d.keyBound(r), k2 = d.keyBound(r);
  out.push_back({"TB", kTAll, compared(kK) + " = " + k1, true});
  out.push_back({"TB", kTAll, compared(kK) + " BETWEEN " + k1 + " AND " + k2, true});
  out.push_back({"TB", kTAll, compared(kK) + (r.percent(50) ? " > " : " <= ") + k2, true});
  out.push_back({"TB", kTAll, Sql("K IS NULL"), true});
  const std::string n1 = d.amount(r), n2 = d.amount(r);
  out.push_back({"TB", kTAll, Sql("N = " + n1), true});
  out.push_back({"TB", kTAll, Sql("N BETWEEN " + n1 + " AND " + n2), true});
  out.push_back({"TB", kTAll, Sql(std::string("N ") + (r.percent(50) ? ">= " : "< ") + n2), true});
  const std::string c1 = quoted(r.among(kWords)), c2 = quoted(r.among(kWords));
  out.push_back({"TB", kTAll, Sql("C = " + c1), true});
  out.push_back({"TB", kTAll, Sql("C BETWEEN " + c1 + " AND " + c2), true});
  out.push_back({"TB", kTAll, Sql(std::string("C LIKE '") + r.among(kShortWords) + "%'"), true});
  const std::string w1 = quoted(r.among(kGerman)), w2 = quoted(r.among(kGerman));
  out.push_back({"TB", kTAll, Sql("W = " + w1), false});
  out.push_back({"TB", kTAll, Sql("W BETWEEN " + w1 + " AND " + w2), false});
  out.push_back({"TB", kTAll, Sql(std::string("W LIKE '") + std::string(r.among(kGerman)).substr(0, 2) + "%'"), false});
  const std::string v1 = d.wide(r), v2 = d.wide(r);
  out.push_back({"TB", kTAll, compared(kV) + " = " + v1, true});
  out.push_back({"TB", kTAll, compared(kV) + " BETWEEN " + v1 + " AND " + v2, true});
  out.push_back({"TB", kTAll, compared(kV) + (r.percent(50) ? " >= " : " < ") + v2, true});
  out.push_back({"UB", kUAll, Sql("P = " + k1), true});
  out.push_back({"UB", kUAll, Sql("P BETWEEN " + k2 + " AND " + k1), true});
  out.push_back({"UB", kUAll, Sql("Q = " + quoted(r.among(kShortWords))), true});
  return out;
}

// ---- steps, and the two engines taking them ----

struct Step {
  enum Kind {
    kChange, kOtherChange, kBegin, kCommit, kRollback, kAutoCommit, kRefused, kReconnect, kCheckpoint, kRebuild, kAlter
  };
  Kind kind = kChange;
  Sql sql;              // kChange, kOtherChange, kRebuild: the statement; kRefused: its WHERE;
                        // kAlter: the ALTER of a column, and the one that takes it back ("" for none)
  bool asText = false;  // kBegin, kCommit, kRollback: as a statement, not through the connection
  uint32_t probeSeed = 0;  // the checkpoint that follows draws its probes from it

  Step(Kind k, Sql s = Sql(), bool text = false) : kind(k), sql(std::move(s)), asText(text) {}

  std::string shown() const {
    switch (kind) {
      case kChange: return sql.engine + (sql.lite != sql.engine ? "\n     -- SQLite: " + sql.lite : "");
      case kOtherChange: return "-- by the other connection: " + sql.engine + (sql.lite != sql.engine ? "\n     -- SQLite: " + sql.lite : "");
      case kRebuild: return sql.engine;
      case kBegin: return asText ? "BEGIN TRANSACTION" : "-- auto-commit off";
      case kCommit: return asText ? "COMMIT" : "-- commit";
      case kRollback: return asText ? "ROLLBACK" : "-- rollback";
      case kAutoCommit: return "-- auto-commit on (commits)";
      case kRefused:
        return "-- refused when it takes a row: " + refusedText().engine +
               (sql.lite != sql.engine ? "\n     -- SQLite: " + refusedText().lite : "");
      case kReconnect: return "-- reconnect";
      case kCheckpoint: return "-- checkpoint";
      case kAlter: return "-- column altered: " + sql.engine + (sql.lite.empty() ? "" : "\n     -- and back: " + sql.lite);
    }
    return "";
  }
  // A statement that fails on the first row it takes, with a text too long
  // for C.
  Sql refusedText() const { return "UPDATE TB SET G = 1, C = 'TOOLONGFORC'" + sql; }
};

Step change(Sql sql) { return Step(Step::kChange, std::move(sql)); }

// What a seed fixes before its steps.
const char* const kPassphrase = "geheim1";

struct Layout {
  int rows = 10;          // of TB at the load
  bool descending = false;  // the tags of TB
  const char* encoded = nullptr;  // TB enciphered with this algorithm ("" the default one)
  Domains domains;
  uint32_t xbSeed = 1;  // draws the rows of XB
};

// This engine (a connection through the JDBC core over a directory of its
// own) and SQLite, taking the same steps; a step answers "" or the first
// disagreement it finds.
class Replica {
 public:
  Replica(jint driver, const Layout& layout) : driver_(driver), layout_(layout) {}

  std::string open() {
    {
      Connection setup(driver_, dir_.path());
      if (!setup.open()) return "cannot connect";
      const std::string encoding = layout_.encoded == nullptr ? ""
                                   : *layout_.encoded == 0  ? "ENCODED ('" + std::string(kPassphrase) + "') "
                                                            : "ENCODED ('" + std::string(kPassphrase) + "', '" +
                                                                  layout_.encoded + "') ";
      for (const std::string& create :
           {"CREATE " + encoding + "TABLE TB (K INTEGER INDEX, N NUMERIC(9,2) INDEX, C CHAR(8) INDEX, "
            "W CHAR(40) INDEX, G INTEGER, H NUMERIC(7,1), M TEXT, V INTEGER INDEX)",
            std::string("CREATE TABLE UB (P INTEGER INDEX, Q CHAR(4) INDEX, L VARCHAR(300))")}) {
        if (std::string e = setup.run(create); !e.empty()) return create + ": " + e;
      }
    }
    if (layout_.descending && !testing::turnedDescending(dir_.file("tb.mdx"), {"K", "N", "C", "W", "V"})) {
      return "cannot turn the tags of TB descending";
    }
    lite("CREATE TABLE TB (K INTEGER, N NUMERIC, C TEXT, W TEXT, G INTEGER, H NUMERIC, M TEXT, V NUMERIC)");
    lite("CREATE TABLE UB (P INTEGER, Q TEXT, L TEXT)");
    if (std::string e = loadXb(); !e.empty()) return e;
    if (!connect()) return "cannot connect";
    other_ = opened();
    return other_ != nullptr ? "" : "cannot connect";
  }

  bool manual() const { return manual_; }

  // checkEachChange: the tables are compared after every change.
  std::string apply(const Step& s, bool checkEachChange) {
    switch (s.kind) {
      case Step::kChange:
      case Step::kOtherChange: {
        // The other connection only while this one holds no transaction
        // (whose locks would hold it up); it has its own open files.
        Connection& by = s.kind == Step::kOtherChange && !manual_ ? *other_ : *own_;
        if (std::string e = change(by, s.sql); !e.empty()) return e;
        return checkEachChange ? contents("after the change") : "";
      }
      case Step::kRebuild: {
        // A table definition commits the running transaction first.
        if (std::string e = own_->run(s.sql.engine); !e.empty()) return s.sql.engine + " failed: " + e;
        if (manual_) {
          lite("COMMIT");
          lite("BEGIN");
        }
        return checkpoint("after the rebuild", s.probeSeed);
      }
      case Step::kBegin:
        if (manual_) return "";
        if (s.asText) {
          if (std::string e = own_->run("BEGIN TRANSACTION"); !e.empty()) return "BEGIN TRANSACTION failed: " + e;
        } else {
          own_->setAutoCommit(0);
        }
        lite("BEGIN");
        manual_ = true;
        return "";
      case Step::kCommit: {
        if (!manual_) return "";
        const std::vector<std::string> before = ownView();
        if (s.asText) {
          if (std::string e = own_->run("COMMIT"); !e.empty()) return "COMMIT failed: " + e;
        } else if (std::string e = own_->commit(); !e.empty()) {
          return "commit failed: " + e;
        }
        lite("COMMIT");
        lite("BEGIN");
        ++tally().commits;
        if (const std::vector<std::string> after = ownView(); after != before) {
          return "the transaction read its rows before the commit" + shown(before) + "\n-- and after it" + shown(after);
        }
        return checkpoint("after the commit", s.probeSeed);
      }
      case Step::kRollback:
        if (!manual_) return "";
        if (s.asText) {
          if (std::string e = own_->run("ROLLBACK"); !e.empty()) return "ROLLBACK failed: " + e;
        } else {
          own_->rollback();
        }
        lite("ROLLBACK");
        lite("BEGIN");
        ++tally().rollbacks;
        return checkpoint("after the rollback", s.probeSeed);
      case Step::kAutoCommit:
        if (!manual_) return "";
        own_->setAutoCommit(1);
        lite("COMMIT");
        manual_ = false;
        return checkpoint("after auto-commit came back", s.probeSeed);
      case Step::kRefused: return refuse(s.sql, s.probeSeed);
      case Step::kReconnect:
        // What this connection has not committed goes with it; a new one
        // must see the committed rows, through scans and every tag.
        own_.reset();
        if (manual_) lite("ROLLBACK");
        ++tally().reconnects;
        if (!connect()) return "cannot connect again";
        return checkpoint("after reconnecting", s.probeSeed);
      case Step::kCheckpoint: return checkpoint("at a checkpoint", s.probeSeed);
      case Step::kAlter: return alter(s.sql, s.probeSeed);
    }
    return "";
  }

 private:
  // A new connection, given the passphrase of an enciphered TB; null when
  // it cannot be had.
  std::unique_ptr<Connection> opened() {
    auto c = std::make_unique<Connection>(driver_, dir_.path());
    if (!c->open()) return nullptr;
    if (layout_.encoded != nullptr && !c->run(std::string("PASSPHRASE '") + kPassphrase + "' FOR TB").empty()) {
      return nullptr;
    }
    return c;
  }
  bool connect() {
    own_ = opened();
    manual_ = false;
    return own_ != nullptr;
  }
  void lite(const std::string& sql) { lite_.query(sql); }

  std::string change(Connection& by, const Sql& s) {
    int count = 0;
    const std::string error = by.run(s.engine, &count);
    int changes = 0;
    const querytest::Rows liteOutcome = lite_.query(s.lite, &changes);
    ++tally().changes;
    if (!liteOutcome.empty()) return "SQLite refused its text: " + liteOutcome[0][0] + "\n-- SQLite: " + s.lite;
    if (!error.empty() || count != changes) {
      return "the change gives " + (error.empty() ? "" : "the error " + error + " and ") + std::to_string(count) +
             " rows; SQLite " + std::to_string(changes) + " rows";
    }
    return "";
  }

  // A statement that fails on the first row it takes changes nothing and
  // takes its transaction back; without a row it does nothing.
  std::string refuse(const Sql& where, uint32_t probeSeed) {
    int count = 0;
    const std::string error = own_->run(Step{Step::kRefused, where}.refusedText().engine, &count);
    const querytest::Rows taken = lite_.query("SELECT COUNT(*) FROM TB" + where.lite);
    if (taken.size() != 1 || taken[0].size() != 1) return "SQLite cannot count the rows: " + taken[0][0];
    if (taken[0][0] == "0") {
      if (!error.empty() || count != 0) {
        return "without a row to take, the statement gives " + error + " and " + std::to_string(count) + " rows";
      }
      return "";
    }
    ++tally().refusals;
    if (error.find("too large for column C") == std::string::npos) {
      return "expected a refusal, got " + (error.empty() ? "success" : "the error " + error) + " and " +
             std::to_string(count) + " rows";
    }
    if (manual_) {
      lite("ROLLBACK");
      lite("BEGIN");
    }
    return checkpoint("after the refusal", probeSeed);
  }

  // Both tables' rows as this connection reads them, with what tells a
  // value's type and form (INTEGER division, a text's blanks): a
  // transaction must read its own rows before its commit as after it.
  std::vector<std::string> ownView() {
    std::vector<std::string> out;
    for (const char* whole : {"SELECT K, N, C, W, G, H, M, V, K / 2, N / 4, G / 2, H / 4, V / 2, LENGTH(C), C || '|' FROM TB",
                              "SELECT P, Q, L, P / 2, LENGTH(Q), Q || '|', LENGTH(L) FROM UB"}) {
      const std::vector<std::string> rows = querytest::normalised(own_->runQuery(whole), false);
      out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
  }

  // XB: a column of every type the other tables lack, with values at the
  // edges of each; only the steps that alter columns read it.
  std::string loadXb() {
    Connection setup(driver_, dir_.path());
    if (!setup.open()) return "cannot connect";
    std::string create = "CREATE TABLE XB (";
    for (const Altered& a : kAltered) {
      if (std::string(a.table) == "XB") create += std::string(create.back() == '(' ? "" : ", ") + a.name + " " + a.created;
    }
    if (std::string e = setup.run(create + ")"); !e.empty()) return create + "): " + e;
    Random r(layout_.xbSeed);
    for (int rows = r.within(2, 8); rows > 0; --rows) {
      std::string values;
      for (const Altered& a : kAltered) {
        if (std::string(a.table) == "XB") values += (values.empty() ? "" : ", ") + xbValue(r, a.name);
      }
      const std::string insert = std::string("INSERT INTO XB (") + kXAll + ") VALUES (" + values + ")";
      if (std::string e = setup.run(insert); !e.empty()) return insert + ": " + e;
    }
    return "";
  }

  // A value as its column shows it, in one spelling across the types a
  // column may change between: a number as its digits and the power of ten
  // of the last (2.50, 2.5 and 25E-1 alike), a DATE as the midnight of its
  // TIMESTAMP, a text without leading blanks (rows come without trailing
  // ones).
  static std::string exactCell(std::string cell) {
    cell.erase(0, std::min(cell.find_first_not_of(' '), cell.size()));
    if (cell.size() == 10 && cell[2] == '.' && cell[5] == '.') {
      return cell.substr(6, 4) + "-" + cell.substr(3, 2) + "-" + cell.substr(0, 2) + " 00:00:00";
    }
    size_t i = cell[0] == '-' || cell[0] == '+' ? 1 : 0;
    std::string digits;
    long exponent = 0;
    bool seen = false, point = false;
    for (; i < cell.size(); ++i) {
      const char c = cell[i];
      if (c >= '0' && c <= '9') {
        seen = true;
        if (!digits.empty() || c != '0') digits += c;
        if (point) --exponent;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    if (!seen) return cell;
    if (i < cell.size() && (cell[i] == 'E' || cell[i] == 'e')) {
      char* end = nullptr;
      exponent += std::strtol(cell.c_str() + i + 1, &end, 10);
      i = static_cast<size_t>(end - cell.c_str());
    }
    if (i != cell.size()) return cell;
    while (!digits.empty() && digits.back() == '0') {
      digits.pop_back();
      ++exponent;
    }
    if (digits.empty()) return "0";
    return std::string(cell[0] == '-' ? "-" : "") + digits + "e" + std::to_string(exponent);
  }

  // The rows of a query, each cell in exactCell's spelling, sorted.
  std::vector<std::string> exactRows(const std::string& query) {
    std::vector<std::string> out;
    for (const auto& row : own_->runQuery(query)) {
      std::string line;
      for (const std::string& cell : row) line += exactCell(cell) + "|";
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // An ALTER of a column, then the one that takes it back. Before each, the
  // column's values are copied into a column of the new definition by an
  // INSERT: the ALTER must be taken when every value reads back the same
  // there, and refused otherwise (a definition of another family always),
  // naming the column; either way every row reads as before.
  std::string alter(const Sql& s, uint32_t probeSeed) {
    // The copy may be refused, which takes an open transaction back: the
    // transaction is committed first, as the ALTER would.
    if (manual_) {
      if (std::string e = own_->commit(); !e.empty()) return "commit failed: " + e;
      lite("COMMIT");
      lite("BEGIN");
    }
    if (std::string e = alterChecked(s.engine, false); !e.empty()) return e;
    if (!s.lite.empty()) {
      if (std::string e = alterChecked(s.lite, true); !e.empty()) return e;
    }
    if (manual_) {
      lite("COMMIT");
      lite("BEGIN");
    }
    if (std::string e = own_->run("VERIFY TABLE XB"); !e.empty()) return "VERIFY TABLE XB: " + e;
    return checkpoint("after a column was altered", probeSeed);
  }

  std::string alterChecked(const std::string& text, bool back) {
    // "ALTER TABLE t ALTER c definition"
    std::istringstream words(text);
    std::string word, table, column;
    words >> word >> word >> table >> word >> column;
    std::string definition;
    std::getline(words, definition);
    definition.erase(0, 1);
    const Altered* altered = nullptr;
    for (const Altered& a : kAltered) {
      if (table == a.table && column == a.name) altered = &a;
    }
    if (altered == nullptr) return "no such column to alter: " + text;
    const std::string type = definition.substr(0, definition.find(" INDEX"));
    const auto familyOf = [](const std::string& t) {
      if (t.rfind("DATE", 0) == 0 || t.rfind("TIME", 0) == 0) return Family::kDateTime;
      if (t.rfind("CHAR", 0) == 0 || t.rfind("VARCHAR", 0) == 0 || t == "TEXT") return Family::kText;
      if (t.rfind("BIT", 0) == 0 || t.rfind("BINARY", 0) == 0 || t.rfind("VARBINARY", 0) == 0 || t.rfind("IMAGE", 0) == 0) {
        return Family::kBinary;
      }
      return Family::kNumber;
    };
    const std::string all = table == "TB" ? kTAll : table == "UB" ? kUAll : kXAll;
    const std::vector<std::string> before = exactRows("SELECT " + all + " FROM " + table);
    bool holds = familyOf(type) == altered->family;
    std::string why;
    // The way back holds what the column held before: it must be taken.
    if (holds && !back) {
      own_->run("DROP TABLE SCRATCH");
      if (std::string e = own_->run("CREATE TABLE SCRATCH (R CHAR(12), V " + type + ")"); !e.empty()) {
        return "cannot make a column " + type + ": " + e;
      }
      why = own_->run("INSERT INTO SCRATCH (R, V) SELECT OBJECTID, " + column + " FROM " + table);
      holds = why.empty();
      if (holds) {
        const std::vector<std::string> copied = exactRows("SELECT R, V FROM SCRATCH");
        const std::vector<std::string> own = exactRows("SELECT OBJECTID, " + column + " FROM " + table);
        holds = copied == own;
        if (!holds) why = "the copy reads" + shown(copied) + "\n-- the column" + shown(own);
      }
      own_->run("DROP TABLE SCRATCH");
    }
    const std::string error = own_->run(text);
    ++tally().alters;
    if (!error.empty()) ++tally().altersRefused;
    const std::vector<std::string> after = exactRows("SELECT " + all + " FROM " + table);
    if (after != before) return text + " changed the rows" + shown(before) + "\n-- to" + shown(after);
    if (back && !error.empty()) return text + ", which gives the column its definition back, failed: " + error;
    if (holds && !error.empty()) return text + " was refused, though a copy holds every value: " + error;
    if (!holds && error.empty()) return text + " was taken, though " + (why.empty() ? "of another family" : why);
    if (!error.empty() && error.find("column " + column) == std::string::npos &&
        error.find("Type mismatch") == std::string::npos) {
      return text + ": the refusal names no column: " + error;
    }
    return "";
  }

  // Both tables' rows against SQLite's.
  std::string contents(const char* when) {
    for (const auto& [table, columns] : {std::pair{"TB", kTAll}, std::pair{"UB", kUAll}}) {
      const std::string whole = std::string("SELECT ") + columns + " FROM " + table;
      const std::vector<std::string> mine = querytest::normalised(own_->runQuery(whole), false);
      const std::vector<std::string> theirs = querytest::normalised(lite_.query(whole), false);
      if (mine != theirs) {
        return std::string(when) + ", " + whole + " gives " + std::to_string(mine.size()) + " rows" + shown(mine) +
               "\n-- SQLite gives " + std::to_string(theirs.size()) + " rows" + shown(theirs);
      }
    }
    return "";
  }

  std::string checkpoint(const char* when, uint32_t probeSeed) {
    ++tally().checkpoints;
    if (std::string e = contents(when); !e.empty()) return e;
    for (const char* table : {"TB", "UB"}) {
      const std::string verify = std::string("VERIFY TABLE ") + table;
      if (std::string e = own_->run(verify); !e.empty()) return std::string(when) + ", " + verify + ": " + e;
    }
    // Every tag against a scan of the same table: the scan's condition is
    // joined by OR to one on an unindexed column that holds for no row, so
    // no tag can serve it.
    Random r(probeSeed);
    for (const Probe& p : probes(r, layout_.domains)) {
      ++tally().probes;
      const std::string head = std::string("SELECT ") + p.columns + " FROM " + p.table + " WHERE ";
      const std::string never = std::string(p.table) == "TB" ? "G = -999999" : "L = 'never'";
      std::string plan, scanPlan;
      const std::vector<std::string> searched =
          querytest::normalised(own_->runQuery(head + p.condition.engine, &plan), false);
      const std::vector<std::string> scanned =
          querytest::normalised(own_->runQuery(head + "(" + p.condition.engine + ") OR " + never, &scanPlan), false);
      if (plan.find('!') != std::string::npos) ++tally().indexed;
      if (scanPlan.find('!') != std::string::npos) {
        return "the scan used a tag: " + head + p.condition.engine + "\n" + scanPlan;
      }
      if (searched != scanned) {
        return std::string(when) + ", " + head + p.condition.engine + " gives " + std::to_string(searched.size()) +
               " rows" + shown(searched) + "\n-- a scan gives " + std::to_string(scanned.size()) + " rows" +
               shown(scanned) + "\n-- plan\n" + plan;
      }
      if (!p.liteToo) continue;
      const std::vector<std::string> theirs = querytest::normalised(lite_.query(head + p.condition.lite), false);
      if (searched != theirs) {
        return std::string(when) + ", " + head + p.condition.engine + " gives " + std::to_string(searched.size()) +
               " rows" + shown(searched) + "\n-- SQLite gives " + std::to_string(theirs.size()) + " rows" +
               shown(theirs) + "\n-- plan\n" + plan;
      }
    }
    return "";
  }

  jint driver_;
  Layout layout_;
  testing::TempDir dir_;
  Lite lite_;
  std::unique_ptr<Connection> own_;
  std::unique_ptr<Connection> other_;
  bool manual_ = false;  // auto-commit off: SQLite holds a transaction open
};

// The steps replayed on fresh tables: "" or the first disagreement.
std::string replay(jint driver, const Layout& layout, const std::vector<Step>& steps) {
  Replica replica(driver, layout);
  if (std::string e = replica.open(); !e.empty()) return e;
  for (const Step& s : steps) {
    if (std::string e = replica.apply(s, layout.rows <= 40); !e.empty()) return e;
  }
  return "";
}

// The steps with every one dropped that the disagreement does not need.
std::vector<Step> minimised(jint driver, const Layout& layout, std::vector<Step> steps) {
  for (size_t i = steps.size(); i-- > 0;) {
    const Step dropped = steps[i];
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i));
    if (replay(driver, layout, steps).empty()) steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(i), dropped);
  }
  return steps;
}

std::string shown(const Layout& layout) {
  return "TB of " + std::to_string(layout.rows) + " rows" + (layout.descending ? ", its tags descending" : "") +
         (layout.encoded == nullptr ? "" : ", enciphered") + ", keys up to " + std::to_string(layout.domains.keySpan) +
         ", XB drawn by " + std::to_string(layout.xbSeed);
}

// One seed's run: the load, then random steps; the first disagreement ends
// it and is returned with the steps that still show it.
std::string runSeed(jint driver, uint64_t seed, int count) {
  Random r(seed);
  Layout layout;
  const int size = r.below(100);
  const int largest = settings().largest;
  layout.rows = size < 60   ? r.within(3, 25)
                : size < 90 ? r.within(std::min(120, largest), std::min(300, largest))
                            : r.within(std::min(600, largest), largest);
  // A quarter of the seeds with few key values: long runs of equal keys.
  layout.domains.keySpan = r.percent(25) ? r.within(2, 5) : layout.rows + r.below(layout.rows + 1);
  layout.domains.groups = r.percent(50) ? 2 + r.below(4) : 1 + layout.rows / 2;
  layout.descending = r.percent(50);
  // A quarter of the others with TB enciphered (its tags too, which a
  // descending turn could not read).
  if (!layout.descending && r.percent(50)) layout.encoded = r.percent(50) ? "" : "AES";
  layout.xbSeed = static_cast<uint32_t>(r.below(1 << 30));
  Maker maker(r, layout.domains);
  Replica replica(driver, layout);
  if (std::string e = replica.open(); !e.empty()) return "seed " + std::to_string(seed) + ": " + e;
  if (settings().verbose) std::printf("-- seed %llu: %s\n", static_cast<unsigned long long>(seed), shown(layout).c_str());

  std::vector<Step> steps;
  const auto next = [&](Step s) {
    s.probeSeed = static_cast<uint32_t>(r.below(1 << 30));
    steps.push_back(s);
    if (settings().verbose) {
      std::printf("%s\n", s.shown().c_str());
      std::fflush(stdout);  // the step a crash happens in is shown
    }
    return replica.apply(s, layout.rows <= 40);
  };
  std::string found;
  // Loaded in one transaction.
  found = next(Step{Step::kBegin});
  for (int i = 0; found.empty() && i < layout.rows; ++i) found = next(change(maker.insertT()));
  for (int i = r.below(8); found.empty() && i > 0; --i) found = next(change(maker.changeU()));
  if (found.empty()) found = next(Step{Step::kCommit});
  for (int i = 0; found.empty() && i < count; ++i) {
    const int k = r.below(100);
    const bool asText = r.percent(40);
    if (k < 55) {
      found = next(change(maker.change()));
    } else if (k < 68) {
      found = next(Step{Step::kOtherChange, maker.change()});
    } else if (k < 70) {
      found = next(Step{Step::kRebuild, Sql(r.percent(60) ? "ALTER TABLE TB PACK" : r.percent(50) ? "ALTER TABLE UB PACK" : "ALTER TABLE TB REINDEX")});
    } else if (k < 72) {
      found = next(Step{Step::kAlter, maker.alteration()});
    } else if (k < 78) {
      found = next(Step{replica.manual() ? Step::kCommit : Step::kBegin, Sql(), asText});
    } else if (k < 82) {
      found = next(Step{replica.manual() ? Step::kRollback : Step::kBegin, Sql(), asText});
    } else if (k < 84) {
      found = next(Step{replica.manual() ? Step::kAutoCommit : Step::kCheckpoint});
    } else if (k < 87) {
      found = next(Step{Step::kRefused, maker.refusedWhere()});
    } else if (k < 90) {
      found = next(Step{Step::kReconnect});
    } else {
      found = next(Step{Step::kCheckpoint});
    }
  }
  if (found.empty()) found = next(Step{Step::kReconnect});
  if (found.empty()) return "";
  std::ostringstream out;
  out << "seed " << seed << " (" << shown(layout) << "): " << found;
  const std::vector<Step> few = minimised(driver, layout, steps);
  out << "\n-- the " << few.size() << " of " << steps.size() << " steps that still show it, which gives: "
      << replay(driver, layout, few);
  for (const Step& s : few) out << "\n" << s.shown();
  return out.str();
}

// Disagreements the random run found, cut down to the steps that show them:
// both engines take the steps, and every check the random run makes holds.
struct FoundCase {
  const char* what;
  std::vector<Step> steps;
  bool descending = false;
};

TEST(DmlRandomDifferential, FoundCasesKeepSqlitesRowsAndSoundTags) {
  const jint driver = testing_jdbc::makeDriver();
  const FoundCase cases[] = {
      // A statement that failed on a row of its own transaction's buffer
      // left its file standing on that row; the rollback deleted the buffer
      // and the next compaction of the heap followed the stale pointer
      // (seen by the sanitizer build, which compacts after every call).
      {"a statement failing on a buffered row of its transaction",
       {Step(Step::kOtherChange, Sql("INSERT INTO UB (P, Q, L) VALUES (-1, 'BA', 'M571')")),
        change(Sql("INSERT INTO TB (K, N, C, W) SELECT UB.P, UB.P, UB.Q, 'Zebra' FROM UB WHERE UB.P < 7")),
        Step(Step::kOtherChange, Sql("INSERT INTO TB (N, C, W, K, G, H) VALUES (1.00, 'ZZ', 'Of', -1, 3, -11.9)")),
        Step(Step::kBegin),
        change(Sql("INSERT INTO UB (P, Q, L) SELECT NVL(TB.K, 0), 'CPY', TB.M FROM TB WHERE K IN (SELECT UB.P FROM UB WHERE UB.P < 0)",
                   "INSERT INTO UB (P, Q, L) SELECT IFNULL(TB.K, 0), 'CPY', TB.M FROM TB WHERE IFNULL(K, -1e300) IN (SELECT UB.P FROM UB WHERE UB.P < 0)")),
        change(Sql("UPDATE TB SET N = 4.35 WHERE H <> 10.4", "UPDATE TB SET N = 4.35 WHERE IFNULL(H, -1e300) <> 10.4")),
        Step(Step::kRefused, Sql(" WHERE C >= 'ABD'"))}},
      // The commit of a transaction whose rows were all deleted again left
      // its empty change buffer behind, with the record counts of before the
      // pack: the next rows were numbered from those, one lost to a blank
      // record and the pack after it refused the table.
      {"rows inserted and deleted again in one transaction, then a pack and new rows",
       {change(Sql("INSERT INTO TB (N, C, W, K) VALUES (-8.40, 'AB', 'z', 31)")),
        change(Sql("DELETE FROM TB")),
        Step(Step::kBegin),
        change(Sql("INSERT INTO TB (N, C, W, K) VALUES (-38.57, 'AB', 'Of', 214)")),
        change(Sql("DELETE FROM TB")),
        Step(Step::kRebuild, Sql("ALTER TABLE TB PACK")),
        change(Sql("INSERT INTO TB (N, C, W, K) VALUES (65.17, 'BB', 'Of', 40)")),
        Step(Step::kCommit),
        change(Sql("INSERT INTO TB (N, C, W, K) VALUES (130.27, 'CAB', 'Of', -33)")),
        Step(Step::kCommit, Sql(), true),
        Step(Step::kRebuild, Sql("ALTER TABLE TB PACK"))}},
      // The engine's rule where SQLite differs (not drawn by the random
      // run): the WHERE's subquery over the changed table sees it as it was
      // before the statement, so the second row is taken by the G it had.
      {"a subquery of the changed table in the WHERE of an UPDATE that changes what it reads",
       {change(Sql("INSERT INTO TB (N, C, W, K, G) VALUES (0.57, 'ABC', 'z', 1, 2)")),
        change(Sql("INSERT INTO TB (N, C, W, G) VALUES (-0.12, 'CAB', 'z', 2)")),
        change(Sql("UPDATE TB SET G = K WHERE (K > 0 OR G IN (SELECT T2.G FROM TB T2 WHERE T2.C LIKE 'AB%'))",
                   "UPDATE TB SET G = K WHERE IFNULL(K, -1e300) > 0 OR rowid = 2"))}},
      // The same rule for a DELETE: the second subquery, first needed by the
      // second row, still finds the first row deleted before it (SQLite,
      // deleting as it goes, took only the first).
      {"a subquery of the changed table in the WHERE of a DELETE, first needed after a row is deleted",
       {change(Sql("INSERT INTO TB (N, C, W, G) VALUES (0.05, 'CAB', 'z', 0)")),
        change(Sql("INSERT INTO TB (N, C, W, G) VALUES (15.97, 'D', 'z', 2)")),
        change(Sql("DELETE FROM TB WHERE G IN (SELECT T2.G FROM TB T2 WHERE T2.C LIKE 'CAB%') OR "
                   "K IN (SELECT T2.K FROM TB T2 WHERE T2.C LIKE 'C%')",
                   "DELETE FROM TB WHERE rowid IN (SELECT rowid FROM TB WHERE IFNULL(G, -1e300) IN (SELECT "
                   "IFNULL(T2.G, -1e300) FROM TB T2 WHERE T2.C LIKE 'CAB%') OR IFNULL(K, -1e300) IN (SELECT "
                   "IFNULL(T2.K, -1e300) FROM TB T2 WHERE T2.C LIKE 'C%'))"))}},
      // An ALTER of an INTEGER column, also one that kept its type, capped
      // the values past 32 bits at 2147483647 and rounded the fractions.
      {"values past 32 bits and fractions in an INTEGER column that is altered",
       {change(Sql("INSERT INTO TB (N, C, W, K, V) VALUES (1.00, 'A', 'z', 1, 2147483650)")),
        change(Sql("INSERT INTO TB (N, C, W, K, V) VALUES (2.00, 'B', 'z', 2, 2.5)")),
        change(Sql("INSERT INTO TB (N, C, W, K, V) VALUES (3.00, 'C', 'z', 3, 0 - 3.5)")),
        change(Sql("UPDATE TB SET V = V + 1 WHERE K > 1")),
        Step(Step::kAlter, Sql("ALTER TABLE TB ALTER V INTEGER", "ALTER TABLE TB ALTER V INTEGER INDEX")),
        Step(Step::kAlter, Sql("ALTER TABLE TB ALTER V SMALLINT INDEX", "ALTER TABLE TB ALTER V INTEGER INDEX")),
        Step(Step::kAlter, Sql("ALTER TABLE TB ALTER V NUMERIC(12) INDEX", "ALTER TABLE TB ALTER V INTEGER INDEX"))}},
  };
  for (const FoundCase& c : cases) {
    Layout layout;
    layout.descending = c.descending;
    EXPECT_EQ(replay(driver, layout, c.steps), "") << c.what;
  }
  inFrame([&] { return JNIObject::release(driver), 0; });
}

// Steps as shown by a run (--verbose, or a disagreement's cut-down list):
// the layout line "-- seed N: TB of ..." first, then one step a line, a
// line "     -- SQLite: ..." giving SQLite's text of the step before.
bool readSteps(const std::string& path, Layout* layout, std::vector<Step>* steps) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  const auto after = [&](const char* prefix) {
    return line.rfind(prefix, 0) == 0 ? line.substr(std::strlen(prefix)) : std::string();
  };
  while (std::getline(in, line)) {
    if (line.rfind("-- seed ", 0) == 0) {
      const size_t rows = line.find("TB of "), keys = line.find("keys up to ");
      if (rows != std::string::npos) layout->rows = std::atoi(line.c_str() + rows + 6);
      if (keys != std::string::npos) layout->domains.keySpan = std::atoi(line.c_str() + keys + 11);
      if (const size_t xb = line.find("XB drawn by "); xb != std::string::npos) {
        layout->xbSeed = static_cast<uint32_t>(std::atol(line.c_str() + xb + 12));
      }
      layout->descending = line.find("descending") != std::string::npos;
      if (line.find("enciphered") != std::string::npos) layout->encoded = "";
    } else if (std::string altered = after("-- column altered: "); !altered.empty()) {
      steps->push_back(Step(Step::kAlter, Sql(altered, "")));
    } else if (std::string back = after("     -- and back: "); !back.empty() && !steps->empty()) {
      steps->back().sql.lite = back;
    } else if (line.rfind("     -- SQLite: ", 0) == 0 && !steps->empty()) {
      Step& last = steps->back();
      std::string lite = after("     -- SQLite: ");
      const std::string refused = Step(Step::kRefused).refusedText().lite;
      last.sql.lite = last.kind == Step::kRefused ? lite.substr(refused.size()) : lite;
    } else if (std::string refused = after("-- refused when it takes a row: "); !refused.empty()) {
      steps->push_back(Step(Step::kRefused, Sql(refused.substr(Step(Step::kRefused).refusedText().engine.size()))));
    } else if (std::string other = after("-- by the other connection: "); !other.empty()) {
      steps->push_back(Step(Step::kOtherChange, Sql(other)));
    } else if (line == "BEGIN TRANSACTION" || line == "-- auto-commit off") {
      steps->push_back(Step(Step::kBegin, Sql(), line[0] != '-'));
    } else if (line == "COMMIT" || line == "-- commit") {
      steps->push_back(Step(Step::kCommit, Sql(), line[0] != '-'));
    } else if (line == "ROLLBACK" || line == "-- rollback") {
      steps->push_back(Step(Step::kRollback, Sql(), line[0] != '-'));
    } else if (line == "-- auto-commit on (commits)") {
      steps->push_back(Step(Step::kAutoCommit));
    } else if (line == "-- reconnect") {
      steps->push_back(Step(Step::kReconnect));
    } else if (line == "-- checkpoint") {
      steps->push_back(Step(Step::kCheckpoint));
    } else if (line.rfind("ALTER TABLE ", 0) == 0) {
      steps->push_back(Step(Step::kRebuild, Sql(line)));
    } else if (line.rfind("INSERT ", 0) == 0 || line.rfind("UPDATE ", 0) == 0 || line.rfind("DELETE ", 0) == 0) {
      steps->push_back(change(Sql(line)));
    }
  }
  return true;
}

TEST(DmlRandomDifferential, ChangesAndTransactionsKeepSqlitesRowsAndSoundTags) {
  const jint driver = testing_jdbc::makeDriver();
  const RunSettings& run = settings();
  if (!run.replay.empty()) {
    Layout layout;
    std::vector<Step> steps;
    ASSERT_TRUE(readSteps(run.replay, &layout, &steps)) << "cannot read " << run.replay;
    EXPECT_EQ(replay(driver, layout, steps), "") << steps.size() << " steps of " << run.replay;
    inFrame([&] { return JNIObject::release(driver), 0; });
    return;
  }
  int failed = 0;
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + run.seeds; ++seed) {
    const std::string found = runSeed(driver, seed, run.steps);
    if (!found.empty()) {
      ++failed;
      ADD_FAILURE() << found;
    }
  }
  const Tally& t = tally();
  std::printf("%llu seeds from %llu, %d steps each: %ld changes, %ld refusals, %ld commits, %ld rollbacks, "
              "%ld reconnects, %ld checkpoints, %ld tag probes (%ld through a tag), %ld columns altered (%ld "
              "refused); %d disagreements\n",
              static_cast<unsigned long long>(run.seeds), static_cast<unsigned long long>(run.firstSeed), run.steps,
              t.changes, t.refusals, t.commits, t.rollbacks, t.reconnects, t.checkpoints, t.probes, t.indexed, t.alters,
              t.altersRefused, failed);
  inFrame([&] { return JNIObject::release(driver), 0; });
}

}  // namespace
}  // namespace lomasql

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto& run = lomasql::settings();
  const bool read = lomasql::testing_jdbc::readRunArguments(
      argc, argv, {&run.firstSeed, &run.seeds, &run.steps, &run.verbose, &run.replay});
  return read ? RUN_ALL_TESTS() : 2;
}
