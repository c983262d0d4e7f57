// Random differential test of prepared statements kept between runs: a seed
// fixes a table T (indexed INTEGER, NUMERIC, DATE and CHAR columns beside
// unindexed INTEGER and NUMERIC ones that may be blank) and a small
// unindexed table S, then a sequence of steps: prepared queries over T run
// again and again with new parameter values, between them inserts, updates
// and deletes (by this connection inside or outside a transaction that is
// committed or rolled back, or by a second connection), each mirrored in
// SQLite. Every query's rows and every change's update count must be
// SQLite's. Without arguments it is the bounded run of the test suite; a
// longer run is one command:
//   jdbc_random_differential_tests --seed 1 --seeds 200 --steps 300
//
// The SQLite texts follow this engine's rules for NULL (NULL equals NULL and
// sorts below every value): a column that may be NULL is compared through
// IFNULL with a value below every other, and a NULL parameter of a
// comparison reads as that value. Texts are upper-case letters without
// trailing blanks, so collation and padding cannot tell the engines apart;
// no value that may be NULL is computed with.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/store/index_file.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"
#include "sql_engine/jdbc/sql_stmt.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/sql_init.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/native_frame.h"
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
using testing_jdbc::makeDriver;
using testing_jdbc::peer;

struct RunSettings {
  uint64_t firstSeed = 1;
  uint64_t seeds = 3;  // two small tables and a large one
  int steps = 60;
  bool verbose = false;
};
RunSettings& settings() {
  static RunSettings s;
  return s;
}

// ---- values ----

enum class Kind { kInt, kNum, kDate, kChar, kFloat };

// A value as text: "5", "-1.25", "2020-03-01", "AB"; null when absent.
struct Value {
  Kind kind = Kind::kInt;
  bool null = false;
  bool compared = true;  // a NULL stands in a comparison, not as a value to store
  std::string text;

  std::string engineText() const {
    if (null) return "NULL";
    if (kind == Kind::kDate) return "{d '" + text + "'}";
    if (kind == Kind::kChar) return "'" + text + "'";
    return text;
  }
  // SQLite's: a NULL reads as the value below every other (see the top).
  std::string liteText() const {
    if (null && !compared) return "NULL";
    if (null) return kind == Kind::kDate || kind == Kind::kChar ? "''" : "-1e300";
    if (kind == Kind::kDate || kind == Kind::kChar) return "'" + text + "'";
    return text;
  }
  // A value to bind, with a reference.
  SQLConst* make() const {
    if (null) {
      static const int32_t kTypes[] = {4, 3, 91, 12, 8};
      return SQLPreparedStatement::nullForSqlType(kTypes[static_cast<int>(kind)]);
    }
    switch (kind) {
      case Kind::kInt: {
        // A whole number beyond INTEGER binds as NUMERIC, as the driver binds a long.
        const long long whole = std::atoll(text.c_str());
        if (whole < INT32_MIN || whole > INT32_MAX) return SQLNumConst::fromString(text.c_str(), 0);
        return SQLIntConst::fromInt(static_cast<int32_t>(whole));
      }
      case Kind::kFloat: return SQLFloatConst::fromDouble(std::strtod(text.c_str(), nullptr));
      case Kind::kNum: return SQLNumConst::fromString(text.c_str(), 0);
      case Kind::kDate: {
        const unsigned y = static_cast<unsigned>(std::atoi(text.c_str()));
        const unsigned m = static_cast<unsigned>(std::atoi(text.c_str() + 5));
        const unsigned d = static_cast<unsigned>(std::atoi(text.c_str() + 8));
        return SQLDateConst::create(d, m, y);
      }
      case Kind::kChar: return SQLCharConst::create(text.data(), text.size());
    }
    return nullptr;
  }
};

// ---- the columns of T and how their values are drawn ----

// Upper-case letters only, never empty, never with trailing blanks.
const char* const kWords[] = {"A", "AB", "ABC", "ABD", "B", "BA", "BAB", "BB", "C", "CA", "CAB", "CC", "D", "DAB"};

class Draw {
 public:
  explicit Draw(uint64_t seed) : random_(static_cast<uint32_t>(seed * 2654435761u ^ (seed >> 32))) {}
  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  int between(int low, int high) { return low + pick(high - low + 1); }
  bool chance(int percent) { return pick(100) < percent; }
  template <size_t N>
  const char* any(const char* const (&list)[N]) {
    return list[random_() % N];
  }

 private:
  std::mt19937 random_;
};

std::string decimalText(int64_t units, int scale) {
  const bool negative = units < 0;
  const uint64_t magnitude = static_cast<uint64_t>(negative ? -units : units);
  uint64_t ten = 1;
  for (int i = 0; i < scale; ++i) ten *= 10;
  std::string digits = std::to_string(magnitude % ten);
  while (static_cast<int>(digits.size()) < scale) digits = "0" + digits;
  return (negative ? "-" : "") + std::to_string(magnitude / ten) + (scale > 0 ? "." + digits : "");
}

std::string dateText(int dayFrom2019) {
  // Days from 2019-01-01 over a calendar without leap-day surprises: the
  // engine and SQLite read the same text, so any valid date will do.
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int year = 2019, day = dayFrom2019;
  for (;;) {
    const int length = year % 4 == 0 ? 366 : 365;
    if (day < length) break;
    day -= length;
    ++year;
  }
  int month = 0;
  for (;; ++month) {
    const int length = kMonthDays[month] + (month == 1 && year % 4 == 0 ? 1 : 0);
    if (day < length) break;
    day -= length;
  }
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month + 1, day + 1);
  return buffer;
}

struct ColumnInfo {
  const char* name;
  Kind kind;
  bool indexed;
  bool nullable;  // rows may hold NULL (a blank field)
};
// I INTEGER, N NUMERIC(8,2), D DATE and C CHAR(6) indexed; G INTEGER and
// H NUMERIC(6,1) not.
const ColumnInfo kColumns[] = {{"I", Kind::kInt, true, true},   {"N", Kind::kNum, true, false},
                               {"DT", Kind::kDate, true, true},  {"C", Kind::kChar, true, false},
                               {"G", Kind::kInt, false, true},  {"H", Kind::kNum, false, true}};
constexpr int kColumnCount = 6;

// The domains of one seed: a table of `rows` rows has keys spread so that a
// random bound takes anything from no row to every row (an index range is
// given up when it takes too much of the table, so both happen).
struct Domains {
  int rows = 10;
  int keySpan = 20;   // I in [-keySpan/4, keySpan]
  int groups = 4;     // G in [0, groups)
  int daySpan = 60;   // D in 2019-01-01 + [0, daySpan)

  Value of(Draw& draw, int column, bool forCompare) const {
    Value v;
    v.kind = kColumns[column].kind;
    switch (column) {
      case 0:
      case 4:
        if (forCompare && draw.chance(6)) {
          // Beyond the INTEGER field, or at its ends.
          static const char* const kOdd[] = {"2147483647", "-2147483648", "2147483648", "99999999999", "-99999999999"};
          v.text = draw.any(kOdd);
          return v;
        }
        v.text = std::to_string(column == 0 ? draw.between(-keySpan / 4, keySpan) : draw.pick(groups));
        break;
      case 1: {
        // Cents; sometimes a whole number, sometimes at the field's ends.
        int64_t cents = draw.between(-keySpan * 25, keySpan * 100);
        if (draw.chance(20)) cents -= cents % 100;
        // Zero and the values around it, whose index keys order apart.
        if (draw.chance(10)) cents = draw.between(-12, 12);
        if (forCompare && draw.chance(8)) {
          // Longer than the field, or finer than its scale.
          static const char* const kOdd[] = {"123456789.5", "-99999999.99", "0.001", "-0.005", "99999.99",
                                             "-9999.99",    "1.005",        "0.10", "-0"};
          v.text = draw.any(kOdd);
          return v;
        }
        v.text = decimalText(cents, 2);
        break;
      }
      case 2: v.text = dateText(draw.pick(daySpan)); break;
      case 3: v.text = draw.any(kWords); break;
      case 5: {
        if (draw.chance(6)) {
          static const char* const kEnds[] = {"-99.9", "9999.9", "0.0", "-0.1"};
          v.text = draw.any(kEnds);
          return v;
        }
        if (forCompare && draw.chance(8)) {
          static const char* const kOdd[] = {"-999.95", "99999.9", "0.05", "-1000", "12345678"};
          v.text = draw.any(kOdd);
          return v;
        }
        v.text = decimalText(draw.chance(10) ? draw.between(-2, 2) : draw.between(-300, 300), 1);
        break;
      }
    }
    return v;
  }
};

// ---- statements with parameters in both spellings ----

// One "?" of a statement: how its values are drawn.
struct Slot {
  int column = -1;  // a column of T whose domain it draws from, or -1
  Kind kind = Kind::kInt;
  bool nullable = false;     // may be bound to NULL
  bool odd = true;           // compared: may draw values the column cannot hold
  std::vector<std::string> choices;  // fixed texts to pick from instead
};

struct Statement {
  std::string sql, lite;  // "?" for each slot, in the same order
  std::vector<Slot> slots;
  bool query = true;
};

std::string withValues(const std::string& text, const std::vector<Value>& values, bool lite) {
  std::string out;
  size_t next = 0;
  bool quoted = false;
  for (char ch : text) {
    if (ch == '\'') quoted = !quoted;
    if (ch == '?' && !quoted && next < values.size()) {
      out += lite ? values[next++].liteText() : values[next++].engineText();
    } else {
      out += ch;
    }
  }
  return out;
}

class StatementMaker {
 public:
  StatementMaker(Draw& draw, const Domains& domains) : draw_(draw), domains_(domains) {}

  std::vector<Value> values(const Statement& s) {
    std::vector<Value> out;
    for (const Slot& slot : s.slots) {
      Value v;
      v.kind = slot.kind;
      v.compared = slot.odd;
      if (slot.nullable && draw_.chance(6)) {
        v.null = true;
      } else if (!slot.choices.empty()) {
        v.text = slot.choices[static_cast<size_t>(draw_.pick(static_cast<int>(slot.choices.size())))];
      } else {
        v = domains_.of(draw_, slot.column, slot.odd);
        v.kind = slot.kind;
        v.compared = slot.odd;
        if (slot.kind == Kind::kFloat) {
          // A DOUBLE bound to a number column: quarters, exact in binary.
          v.text = decimalText(static_cast<int64_t>(draw_.between(-domains_.keySpan, 4 * domains_.keySpan)) * 25, 2);
        }
      }
      out.push_back(v);
    }
    return out;
  }

  Statement query() {
    Statement s;
    std::string where, whereLite;
    condition(&s, &where, &whereLite, 0);
    const int shape = draw_.pick(100);
    if (shape < 45) {
      // Plain columns (a date reads in this engine's own spelling: not shown).
      static const char* const kLists[] = {"I, N, C", "I, G, H", "N, H", "C, G", "I", "H, N, I, C, G"};
      const std::string list = draw_.any(kLists);
      s.sql = "SELECT " + list + " FROM TB";
      s.lite = s.sql;
    } else if (shape < 80) {
      // Grouping as the rows arrive: keys of either number type, NULL keys,
      // few or many groups.
      static const char* const kKeys[] = {"G", "H", "I", "N", "C", "G, H", "C, G", "C, H"};
      static const char* const kAggregates[] = {"COUNT(*)", "SUM(N)", "MIN(C)", "MAX(I)", "SUM(G)",
                                                "MIN(H)",   "MAX(N)", "COUNT(H)", "SUM(I)", "COUNT(DISTINCT G)"};
      std::string keys = draw_.any(kKeys);
      std::string list = keys;
      const int count = 1 + draw_.pick(3);
      for (int i = 0; i < count; ++i) list += std::string(", ") + draw_.any(kAggregates);
      s.sql = "SELECT " + list + " FROM TB";
      s.lite = s.sql;
      std::string tail = " GROUP BY " + keys;
      std::string tailLite = tail;
      if (draw_.chance(25)) {
        tail += " HAVING COUNT(*) > ?";
        tailLite += " HAVING COUNT(*) > ?";
        finishWhere(&s, where, whereLite);
        Slot slot;
        slot.kind = Kind::kInt;
        slot.choices = {"0", "1", "2", "3"};
        s.slots.push_back(slot);
        s.sql += tail;
        s.lite += tailLite;
        return s;
      }
      finishWhere(&s, where, whereLite);
      s.sql += tail;
      s.lite += tailLite;
      return s;
    } else if (shape < 88) {
      // TB joined to S (read anew on every run: only single-table queries
      // are kept), inner or outer; the WHERE never names S.
      static const char* const kLists[] = {"I, V", "N, K, V", "C, G, V"};
      const std::string list = draw_.any(kLists);
      const bool outer = draw_.chance(40);
      s.sql = "SELECT " + list + " FROM TB, S";
      s.lite = "SELECT " + list + " FROM TB" + (outer ? " LEFT JOIN S ON I = K" : ", S");
      const std::string join = outer ? "I = K(+)" : "I = K";
      if (where.empty()) {
        where = join;
        whereLite = outer ? "" : join;
      } else {
        where = join + " AND " + where;
        whereLite = outer ? whereLite : join + " AND " + whereLite;
      }
    } else if (shape < 93) {
      static const char* const kLists[] = {"COUNT(*), SUM(I)", "MIN(N), MAX(H), COUNT(G)", "COUNT(*)"};
      s.sql = std::string("SELECT ") + draw_.any(kLists) + " FROM TB";
      s.lite = s.sql;
    } else {
      static const char* const kLists[] = {"G", "C", "N", "H"};
      s.sql = std::string("SELECT DISTINCT ") + draw_.any(kLists) + " FROM TB";
      s.lite = s.sql;
    }
    finishWhere(&s, where, whereLite);
    return s;
  }

  // A change of T or S, with parameters or constants.
  Statement change() {
    Statement s;
    s.query = false;
    const int r = draw_.pick(100);
    if (r < 30) {
      // A row written through parameters or as constants.
      s.sql = "INSERT INTO TB (I, N, DT, C, G, H) VALUES (";
      const bool prepared = draw_.chance(50);
      std::vector<Value> row;
      for (int c = 0; c < kColumnCount; ++c) {
        Value v = domains_.of(draw_, c, false);
        if (kColumns[c].nullable && draw_.chance(12)) v.null = true;
        row.push_back(v);
      }
      s.lite = s.sql;
      for (int c = 0; c < kColumnCount; ++c) {
        const std::string sep = c > 0 ? ", " : "";
        if (prepared) {
          Slot slot;
          slot.kind = kColumns[c].kind;
          slot.choices = {row[static_cast<size_t>(c)].text};
          if (row[static_cast<size_t>(c)].null) {
            // A NULL is written as NULL on both sides.
            s.sql += sep + "NULL";
            s.lite += sep + "NULL";
            continue;
          }
          slot.column = c;
          slot.odd = false;
          slot.choices.clear();
          s.slots.push_back(slot);
          s.sql += sep + "?";
          s.lite += sep + "?";
        } else {
          const Value& v = row[static_cast<size_t>(c)];
          s.sql += sep + (v.null ? "NULL" : v.engineText());
          s.lite += sep + (v.null ? "NULL" : v.liteText());
        }
      }
      s.sql += ")";
      s.lite += ")";
      return s;
    }
    if (r < 40) {
      // S, read by the subqueries.
      const int k = draw_.pick(3);
      if (k == 0) {
        s.sql = s.lite = "INSERT INTO S (K, V) VALUES (" + domains_.of(draw_, 0, false).text + ", '" +
                         draw_.any(kWords) + "')";
      } else if (k == 1) {
        s.sql = s.lite = "DELETE FROM S WHERE K >= ? AND K < ?";
        s.slots = {slotOf(0, false), slotOf(0, false)};
      } else {
        s.sql = s.lite = "UPDATE S SET K = K + 1 WHERE V = ?";
        s.slots = {slotOf(3, false)};
      }
      return s;
    }
    // Updates and deletes driven by ranges and other conditions.
    std::string where, whereLite;
    condition(&s, &where, &whereLite, 1);
    static const char* const kSets[] = {"N = N + 1.25", "G = ?", "H = ?", "C = ?", "I = ?", "DT = ?", "N = ?",
                                        "G = NULL, H = NULL"};
    static const int kSetColumns[] = {-1, 4, 5, 3, 0, 2, 1, -1};
    std::vector<Slot> before = s.slots;
    s.slots.clear();
    if (r < 70) {
      const int k = draw_.pick(8);
      s.sql = s.lite = std::string("UPDATE TB SET ") + kSets[k];
      // SQLite adds in binary floating point: rounded back to the field.
      if (k == 0) s.lite = "UPDATE TB SET N = ROUND(N + 1.25, 2)";
      if (kSetColumns[k] >= 0) {
        s.slots.push_back(slotOf(kSetColumns[k], kColumns[kSetColumns[k]].nullable));
        s.slots.back().odd = false;
      }
    } else {
      s.sql = s.lite = "DELETE FROM TB";
    }
    for (const Slot& slot : before) s.slots.push_back(slot);
    finishWhere(&s, where, whereLite);
    return s;
  }

 private:
  Slot slotOf(int column, bool nullable) {
    Slot slot;
    slot.column = column;
    slot.kind = kColumns[column].kind;
    slot.nullable = nullable;
    return slot;
  }

  static void finishWhere(Statement* s, const std::string& where, const std::string& whereLite) {
    if (!where.empty()) s->sql += " WHERE " + where;
    if (!whereLite.empty()) s->lite += " WHERE " + whereLite;
  }

  // SQLite's spelling of a column in a comparison.
  static std::string liteColumn(int c) {
    const std::string name = kColumns[c].name;
    if (!kColumns[c].nullable) return name;
    const bool number = kColumns[c].kind == Kind::kInt || kColumns[c].kind == Kind::kNum;
    return "IFNULL(" + name + ", " + (number ? "-1e300" : "''") + ")";
  }

  // A bound: "?" (mostly) or a constant drawn now.
  std::string bound(Statement* s, int column, std::string* lite) {
    if (draw_.chance(70)) {
      s->slots.push_back(slotOf(column, true));
      const Kind kind = kColumns[column].kind;
      if ((kind == Kind::kInt || kind == Kind::kNum) && draw_.chance(15)) s->slots.back().kind = Kind::kFloat;
      *lite = "?";
      return "?";
    }
    const Value v = domains_.of(draw_, column, true);
    *lite = v.liteText();
    return v.engineText();
  }

  // The number and date columns (ranges), and C.
  int rangeColumn() {
    static const int kRange[] = {0, 0, 1, 1, 2, 4, 5, 3};
    return kRange[draw_.pick(8)];
  }

  void condition(Statement* s, std::string* sql, std::string* lite, int depth) {
    const int r = draw_.pick(100);
    if (depth < 2 && r < 35) {
      std::string a, al, b, bl;
      condition(s, &a, &al, depth + 1);
      condition(s, &b, &bl, depth + 1);
      const char* op = r < 25 ? " AND " : " OR ";
      *sql = "(" + a + op + b + ")";
      *lite = "(" + al + op + bl + ")";
      return;
    }
    if (depth == 0 && r < 40) {
      *sql = *lite = "";
      return;
    }
    predicate(s, sql, lite);
  }

  void predicate(Statement* s, std::string* sql, std::string* lite) {
    static const char* const kOps[] = {">", ">=", "<", "<=", "=", "<>"};
    const int r = draw_.pick(100);
    const std::string negation = draw_.chance(12) ? "NOT " : "";
    if (r < 40) {
      // One-sided bound, sometimes two on one column.
      const int c = rangeColumn();
      std::string bl;
      const std::string b = bound(s, c, &bl);
      const std::string op = draw_.any(kOps);
      *sql = negation + "(" + kColumns[c].name + " " + op + " " + b;
      *lite = negation + "(" + liteColumn(c) + " " + op + " " + bl;
      if (draw_.chance(30)) {
        const std::string op2 = draw_.any(kOps);
        const std::string b2 = bound(s, c, &bl);
        *sql += std::string(" AND ") + kColumns[c].name + " " + op2 + " " + b2;
        *lite += " AND " + liteColumn(c) + " " + op2 + " " + bl;
      }
      *sql += ")";
      *lite += ")";
      return;
    }
    if (r < 55) {
      const int c = rangeColumn();
      std::string ll, hl;
      const std::string low = bound(s, c, &ll);
      const std::string high = bound(s, c, &hl);
      *sql = std::string(kColumns[c].name) + " " + negation + "BETWEEN " + low + " AND " + high;
      *lite = liteColumn(c) + " " + negation + "BETWEEN " + ll + " AND " + hl;
      return;
    }
    if (r < 67) {
      // LIKE over the indexed text: a parameter, or a constant prefix.
      const std::string word = draw_.any(kWords);
      if (draw_.chance(55)) {
        Slot slot;
        slot.kind = Kind::kChar;
        for (const char* w : kWords) {
          slot.choices.push_back(std::string(w) + "%");
          slot.choices.push_back(w);
        }
        slot.choices.push_back("%B%");
        slot.choices.push_back("_A%");
        slot.choices.push_back("%");
        s->slots.push_back(slot);
        *sql = *lite = "C " + negation + "LIKE ?";
      } else {
        *sql = *lite = "C " + negation + "LIKE '" + word + "%'";
      }
      return;
    }
    if (r < 80) {
      // IN over an uncorrelated subquery of the unindexed S, or EXISTS over
      // it correlated by the tested value. INTEGER values of S met by INTEGER and NUMERIC columns alike. S is
      // named through an alias: a query joined to S would find its columns
      // in two scopes, which this engine refuses as ambiguous.
      static const int kTested[] = {0, 0, 0, 4, 1, 5};
      const int c = kTested[draw_.pick(6)];
      std::string inner = "SELECT SQ.K FROM S SQ";
      const int k = draw_.pick(3);
      if (k == 0) {
        inner += " WHERE SQ.V = ?";
        s->slots.push_back(slotOf(3, false));
      } else if (k == 1) {
        inner += " WHERE SQ.K < ?";
        s->slots.push_back(slotOf(0, false));
      }
      if (draw_.chance(30)) {
        // The same as EXISTS over the subquery correlated by the value.
        const std::string glue = k == 2 ? " WHERE " : " AND ";
        *sql = negation + "EXISTS (" + inner + glue + "SQ.K = " + kColumns[c].name + ")";
        *lite = negation + "EXISTS (" + inner + glue + "SQ.K = " + liteColumn(c) + ")";
        return;
      }
      *sql = std::string(kColumns[c].name) + " " + negation + "IN (" + inner + ")";
      *lite = liteColumn(c) + " " + negation + "IN (" + inner + ")";
      return;
    }
    if (r < 88) {
      const int c = rangeColumn();
      std::string list, listLite;
      const int n = 1 + draw_.pick(3);
      for (int i = 0; i < n; ++i) {
        std::string bl;
        list += (i > 0 ? ", " : "") + bound(s, c, &bl);
        listLite += (i > 0 ? ", " : "") + bl;
      }
      *sql = std::string(kColumns[c].name) + " " + negation + "IN (" + list + ")";
      *lite = liteColumn(c) + " " + negation + "IN (" + listLite + ")";
      return;
    }
    static const int kNullable[] = {0, 2, 4, 5};
    const int c = kNullable[draw_.pick(4)];
    *sql = *lite = std::string(kColumns[c].name) + (draw_.chance(50) ? " IS NULL" : " IS NOT NULL");
  }

  Draw& draw_;
  const Domains& domains_;
};

// ---- the two engines ----

class Lite {
 public:
  explicit Lite(const std::string& path) {
    for (sqlite3** db : {&own_, &other_}) {
      if (sqlite3_open(path.c_str(), db) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
      sqlite3_busy_timeout(*db, 2000);
      exec(*db, "PRAGMA synchronous=OFF");
      exec(*db, "PRAGMA cache_size=-65536");
    }
  }
  ~Lite() {
    sqlite3_close(own_);
    sqlite3_close(other_);
  }
  Lite(const Lite&) = delete;
  Lite& operator=(const Lite&) = delete;

  sqlite3* db(bool other) const { return other ? other_ : own_; }

  static void exec(sqlite3* db, const std::string& sql) { querytest::sqliteExec(db, sql); }
  // Rows, or one row "<SQLite: message>".
  static querytest::Rows query(sqlite3* db, const std::string& sql, int* changes) {
    std::string error;
    querytest::Rows rows = querytest::sqliteRows(db, sql, &error);
    if (!error.empty()) return {{"<SQLite: " + error + ">"}};
    if (changes != nullptr) *changes = sqlite3_changes(db);
    return rows;
  }

 private:
  sqlite3* own_ = nullptr;
  sqlite3* other_ = nullptr;
};


std::string shown(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += "\n   " + row;
  return out;
}

// One seed's run; the first disagreement ends it and is returned with the
// statements that led there.
std::string runSeed(jint driver, uint64_t seed, int steps) {
  Draw draw(seed);
  Domains domains;
  const bool large = draw.chance(40);
  domains.rows = large ? draw.between(150, 400) : draw.between(4, 24);
  domains.keySpan = domains.rows + draw.pick(domains.rows);
  domains.groups = draw.chance(50) ? 2 + draw.pick(4) : 1 + domains.rows / 2;
  domains.daySpan = domains.rows * 2;
  // Half the seeds search I, N, DT and C through descending tags.
  const bool descending = draw.chance(50);
  StatementMaker maker(draw, domains);

  testing::TempDir dir;
  Lite lite(dir.path() + "/reference.sqlite");
  {
    Connection setup(driver, dir.path());
    if (!setup.open()) return "cannot connect";
    const std::string create = "CREATE TABLE TB (I INTEGER INDEX, N NUMERIC(8,2) INDEX, DT DATE INDEX, C CHAR(6) INDEX, "
                               "G INTEGER, H NUMERIC(6,1))";
    if (std::string e = setup.run(create); !e.empty()) return "CREATE TABLE TB: " + e;
    if (std::string e = setup.run("CREATE TABLE S (K INTEGER, V CHAR(4))"); !e.empty()) return "CREATE TABLE S: " + e;
  }
  if (descending && !testing::turnedDescending(dir.file("tb.mdx"), {"I", "N", "DT", "C"})) return "cannot turn the tags of I, N, DT and C";
  Connection own(driver, dir.path());
  Connection other(driver, dir.path());
  if (!own.open() || !other.open()) return "cannot connect";
  std::vector<std::string> log;
  const auto fail = [&](const std::string& what) {
    std::ostringstream out;
    out << "seed " << seed << ", step " << log.size() << ": " << what << "\n-- the steps before";
    const size_t from = log.size() > 40 ? log.size() - 40 : 0;
    if (from > 0) out << " (the last 40 of " << log.size() << ")";
    for (size_t i = from; i < log.size(); ++i) out << "\n" << log[i];
    return out.str();
  };

  Lite::exec(lite.db(false), "CREATE TABLE TB (I INTEGER, N NUMERIC, DT TEXT, C TEXT, G INTEGER, H NUMERIC)");
  Lite::exec(lite.db(false), "CREATE TABLE S (K INTEGER, V TEXT)");
  // Loaded in one transaction of each.
  own.setAutoCommit(0);
  Lite::exec(lite.db(false), "BEGIN");
  for (int r = 0; r < domains.rows; ++r) {
    std::string values, valuesLite;
    for (int c = 0; c < kColumnCount; ++c) {
      Value v = domains.of(draw, c, false);
      if (kColumns[c].nullable && draw.chance(10)) v.null = true;
      values += (c > 0 ? ", " : "") + (v.null ? std::string("NULL") : v.engineText());
      valuesLite += (c > 0 ? ", " : "") + (v.null ? std::string("NULL") : v.liteText());
    }
    const std::string insert = "INSERT INTO TB (I, N, DT, C, G, H) VALUES (";
    if (std::string e = own.run(insert + values + ")"); !e.empty()) return insert + values + "): " + e;
    Lite::exec(lite.db(false), insert + valuesLite + ")");
  }
  for (int r = draw.pick(8); r > 0; --r) {
    const std::string insert = "INSERT INTO S (K, V) VALUES (" + domains.of(draw, 0, false).text + ", '" +
                               draw.any(kWords) + "')";
    if (std::string e = own.run(insert); !e.empty()) return insert + ": " + e;
    Lite::exec(lite.db(false), insert);
  }
  if (std::string e = own.commit(); !e.empty()) return "commit of the load: " + e;
  own.setAutoCommit(1);
  Lite::exec(lite.db(false), "COMMIT");
  if (descending) {
    // The rows went into the tags as such.
    DBFIndexfile index;
    uint8_t header[256] = {};
    const bool read = index.setName(dir.file("tb.mdx").c_str()) == 1 && index.open() == 1 &&
                      index.tagHeaderOf(index.findTagSlot("N"), header) == 1;
    index.close();
    if (!read || (header[8] & 0x08) == 0) return "the tag of N is no longer descending";
  }
  log.push_back("-- TB and S loaded with " + std::to_string(domains.rows) + " rows of TB" +
                (descending ? ", the tags of I, N, DT and C descending" : ""));

  std::vector<Statement> kept;  // the prepared queries, by slot
  bool inTransaction = false;
  for (int step = 0; step < steps; ++step) {
    const int r = draw.pick(100);
    if (r < 55) {
      // A kept query runs again (or a new one takes a slot).
      const size_t index = static_cast<size_t>(draw.pick(4));
      if (index >= kept.size()) kept.resize(index + 1);
      if (kept[index].sql.empty() || draw.chance(15)) kept[index] = maker.query();
      const Statement& q = kept[index];
      // The other connection only while this one holds no transaction: a
      // table this one changes stays locked to it until the end.
      const bool byOther = !inTransaction && draw.chance(30);
      Connection& c = byOther ? other : own;
      const std::vector<Value> values = maker.values(q);
      const std::string text = withValues(q.sql, values, false);
      log.push_back(std::string(byOther ? "other" : "own") + " query " + std::to_string(index) + ": " + text);
      if (settings().verbose) std::printf("%s\n", log.back().c_str());
      int ignored = 0;
      const querytest::Rows got = c.runPrepared(c.prepared(index, q.sql), values, true, &ignored);
      const querytest::Rows want = Lite::query(lite.db(false), withValues(q.lite, values, true), nullptr);
      const std::vector<std::string> mine = querytest::normalised(got, false);
      const std::vector<std::string> theirs = querytest::normalised(want, false);
      if (mine != theirs) {
        const std::string whole = "SELECT I, N, C, G, H FROM TB";
        log.push_back("-- the table now (" + whole + ")" + shown(querytest::normalised(c.runQuery(whole), false)));
        return fail("-- SQLite: " + withValues(q.lite, values, true) + "\n-- this engine gives " +
                    std::to_string(mine.size()) + " rows" + shown(mine) + "\n-- SQLite gives " +
                    std::to_string(theirs.size()) + " rows" + shown(theirs));
      }
      continue;
    }
    if (r < 62) {
      // This connection's transaction begins, commits or rolls back.
      if (!inTransaction) {
        own.setAutoCommit(0);
        Lite::exec(lite.db(false), "BEGIN");
        log.push_back("own: begin");
        inTransaction = true;
      } else if (draw.chance(50)) {
        log.push_back("own: commit");
        if (std::string e = own.commit(); !e.empty()) return fail("commit failed: " + e);
        own.setAutoCommit(1);
        Lite::exec(lite.db(false), "COMMIT");
        inTransaction = false;
      } else {
        log.push_back("own: rollback");
        own.rollback();
        own.setAutoCommit(1);
        Lite::exec(lite.db(false), "ROLLBACK");
        inTransaction = false;
      }
      continue;
    }
    // A change, by the other connection only while this one holds no
    // transaction (its locks would hold the other one up).
    const bool byOther = !inTransaction && draw.chance(35);
    Connection& c = byOther ? other : own;
    const Statement s = maker.change();
    const std::vector<Value> values = maker.values(s);
    log.push_back(std::string(byOther ? "other" : "own") + " change: " + withValues(s.sql, values, false));
    if (settings().verbose) std::printf("%s\n", log.back().c_str());
    int count = 0;
    querytest::Rows outcome;
    if (draw.chance(50)) {
      // Kept and run again like the queries (slot 10 and on).
      const size_t index = 10 + static_cast<size_t>(draw.pick(2));
      outcome = c.runPrepared(c.prepared(index, s.sql), values, false, &count);
    } else {
      const std::string e = c.run(withValues(s.sql, values, false), &count);
      if (!e.empty()) outcome = {{"<failed: " + e + ">"}};
    }
    int changes = 0;
    const querytest::Rows liteOutcome = Lite::query(lite.db(false), withValues(s.lite, values, true), &changes);
    if (outcome != liteOutcome || count != changes) {
      std::string mine = outcome.empty() ? "" : outcome[0][0];
      std::string theirs = liteOutcome.empty() ? "" : liteOutcome[0][0];
      return fail("the change gives " + mine + " " + std::to_string(count) + " rows; SQLite " + theirs + " " +
                  std::to_string(changes) + " rows\n-- SQLite: " + withValues(s.lite, values, true));
    }
    // Both tables after every change (a large TB by a summary, read in one
    // call): a wrong change shows where it happens, not at a later query.
    const char* wholeTB = domains.rows <= 40 ? "SELECT I, N, C, G, H FROM TB"
                                             : "SELECT COUNT(*), SUM(I), SUM(N), SUM(G), SUM(H), COUNT(DT), MIN(C), "
                                               "MAX(C), COUNT(DISTINCT C), MIN(I), MAX(N) FROM TB";
    for (const char* whole : {wholeTB, "SELECT K, V FROM S"}) {
      const querytest::Rows got = c.runQuery(whole);
      const querytest::Rows want = Lite::query(lite.db(false), whole, nullptr);
      if (querytest::normalised(got, false) != querytest::normalised(want, false)) {
        return fail(std::string("after the change, ") + whole + " gives" + shown(querytest::normalised(got, false)) +
                    "\n-- SQLite gives" + shown(querytest::normalised(want, false)));
      }
    }
  }
  if (inTransaction) {
    own.rollback();
    own.setAutoCommit(1);
    Lite::exec(lite.db(false), "ROLLBACK");
  }
  return "";
}

// Engine text with dates as SQLite writes them.
std::string liteDates(std::string text) {
  for (size_t at = text.find("{d '"); at != std::string::npos; at = text.find("{d '", at)) {
    text.erase(at, 3);
    const size_t close = text.find("'}", at + 1);
    if (close != std::string::npos) text.erase(close + 1, 1);
  }
  return text;
}

// Disagreements the random run found, cut down: TB holds the rows (as the
// VALUES of an INSERT), the query runs prepared twice with the values and
// must give SQLite's rows both times.
struct FoundCase {
  const char* what;
  std::vector<const char*> rows;
  const char* sql;
  const char* lite;  // SQLite's text (see the top for NULL)
  std::vector<Value> values;
};

Value I(const char* text) { return {Kind::kInt, false, true, text}; }
Value N(const char* text) { return {Kind::kNum, false, true, text}; }
Value Null(Kind kind) { return {kind, true, true, ""}; }

TEST(PreparedRandomDifferential, FoundCasesGiveSqlitesRows) {
  const jint driver = makeDriver();
  // Index keys of NUMERIC fields with decimals order zero above the positive
  // values below 0.1: a range ending at zero or among them stepped over rows.
  const std::vector<const char*> nearZero = {
      "5, 0.00, NULL, 'BA', 3, 4.9",  "2, -1.44, NULL, 'CC', 4, -7.6", "2, 4.25, NULL, 'CC', 4, -7.6",
      "1, 0.05, NULL, 'A', 1, 0.0",   "1, 0.10, NULL, 'A', 1, 0.0",    "1, -0.05, NULL, 'A', 1, 0.0",
      "7, 0.01, NULL, 'B', 1, 0.0"};
  const FoundCase cases[] = {
      {"a NUMERIC upper bound finer than the field, below a NULL one", nearZero,
       "SELECT N FROM TB WHERE N BETWEEN ? AND ?", "SELECT N FROM TB WHERE N BETWEEN ? AND ?",
       {Null(Kind::kNum), N("0.001")}},
      {"an upper bound between zero and 0.1", nearZero, "SELECT N FROM TB WHERE N <= ?",
       "SELECT N FROM TB WHERE N <= ?", {N("0.05")}},
      {"the same, written as NOT >", nearZero, "SELECT N FROM TB WHERE NOT (N > ?)",
       "SELECT N FROM TB WHERE NOT (N > ?)", {N("0.01")}},
      {"a lower bound of zero", nearZero, "SELECT N FROM TB WHERE N >= ?", "SELECT N FROM TB WHERE N >= ?",
       {N("0")}},
      {"a lower bound of an INTEGER zero", nearZero, "SELECT N FROM TB WHERE N > ?",
       "SELECT N FROM TB WHERE N > ?", {I("0")}},
      {"both bounds around zero", nearZero, "SELECT N FROM TB WHERE N BETWEEN ? AND ?",
       "SELECT N FROM TB WHERE N BETWEEN ? AND ?", {N("0.00"), N("0.05")}},
      {"a lower bound of zero and an upper one of 0.1", nearZero,
       "SELECT N FROM TB WHERE N >= ? AND N < ?", "SELECT N FROM TB WHERE N >= ? AND N < ?", {I("0"), N("0.1")}},
  };
  for (const FoundCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    Lite lite(dir.path() + "/reference.sqlite");
    Connection own(driver, dir.path());
    ASSERT_TRUE(own.open());
    ASSERT_EQ(own.run("CREATE TABLE TB (I INTEGER INDEX, N NUMERIC(8,2) INDEX, DT DATE INDEX, C CHAR(6) INDEX, "
                      "G INTEGER, H NUMERIC(6,1))"),
              "");
    Lite::exec(lite.db(false), "CREATE TABLE TB (I INTEGER, N NUMERIC, DT TEXT, C TEXT, G INTEGER, H NUMERIC)");
    own.setAutoCommit(0);
    for (const char* row : c.rows) {
      const std::string insert = std::string("INSERT INTO TB (I, N, DT, C, G, H) VALUES (") + row + ")";
      ASSERT_EQ(own.run(insert), "") << insert;
      Lite::exec(lite.db(false), liteDates(insert));
    }
    ASSERT_EQ(own.commit(), "");
    own.setAutoCommit(1);
    const std::vector<std::string> want =
        querytest::normalised(Lite::query(lite.db(false), withValues(c.lite, c.values, true), nullptr), false);
    for (int run = 0; run < 2; ++run) {
      int ignored = 0;
      EXPECT_EQ(querytest::normalised(own.runPrepared(own.prepared(0, c.sql), c.values, true, &ignored), false), want)
          << "run " << run << ": " << withValues(c.sql, c.values, false);
    }
    EXPECT_EQ(querytest::normalised(own.runQuery(withValues(c.sql, c.values, false)), false), want)
        << "as text: " << withValues(c.sql, c.values, false);
  }
  inFrame([&] { return JNIObject::release(driver), 0; });
}

// Seeds of the random run that found a disagreement, with the steps up to
// it: a kept query run again over a file object that a commit (of either
// connection) had closed and opened again since its last run missed rows.
TEST(PreparedRandomDifferential, FoundSeedsGiveSqlitesRows) {
  const jint driver = makeDriver();
  const struct {
    uint64_t seed;
    int steps;
  } found[] = {{5310305, 14}, {5310461, 16}};
  for (const auto& f : found) EXPECT_EQ(runSeed(driver, f.seed, f.steps), "") << "seed " << f.seed;
  inFrame([&] { return JNIObject::release(driver), 0; });
}

TEST(PreparedRandomDifferential, KeptStatementsGiveSqlitesRowsAcrossChanges) {
  const jint driver = makeDriver();
  const RunSettings& run = settings();
  int failed = 0;
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + run.seeds; ++seed) {
    const std::string found = runSeed(driver, seed, run.steps);
    if (!found.empty()) {
      ++failed;
      ADD_FAILURE() << found;
    }
  }
  std::printf("%llu seeds from %llu, %d steps each, %d disagreements\n", static_cast<unsigned long long>(run.seeds),
              static_cast<unsigned long long>(run.firstSeed), run.steps, failed);
  inFrame([&] { return JNIObject::release(driver), 0; });
}

}  // namespace
}  // namespace lomasql

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto& run = lomasql::settings();
  const bool read = lomasql::testing_jdbc::readRunArguments(
      argc, argv, {&run.firstSeed, &run.seeds, &run.steps, &run.verbose});
  return read ? RUN_ALL_TESTS() : 2;
}
