// Joins of views that do not merge into the query (an outer-joined view,
// a grouped view, a view over an outer join), the engine next to SQLite on
// the same tables, views and queries (LEFT JOIN there for "(+)").
//
// Three tables T1, T2, T3 of n rows each, K INTEGER with an index, G, V and
// H INTEGER without one; record i (0 <= i < n) of table t holds
//   K = i, G = i / 10 (about n / 10 values, ten rows each),
//   H = i % (n / 8) (eight rows a value; the values from about n / 10 up,
//       a fifth of them, have no partner in G: the outer joins' NULL rows),
//   V = (37 i + 13 t) % 100 (small, so that sums stay far inside 32 bits).
// The views, made by CREATE VIEW in both engines:
//   VJ (K, G, V): T1 joined to T2 by K, n rows, G of T1
//   VK (K, H, V): T2 joined to T3 by K, n rows, H of T3
//   VG (G, S, C): T1 grouped by G, n / 10 rows
//   VH (H, S, C): T2 grouped by H, n / 8 rows
//   VF (E, F):    T1 outer-joined to T3 by T1.G <= T3.G, about n * n / 2 rows
// Each case returns one row of counts and sums, so its time is the join's.
// The outer joins to VJ join about 8 n rows (n / 5 of them NULL rows), the
// one to VG n rows, the grouped views' join n / 10; the three-way query
// over VF joins about 5 n^3, so it runs at sizes of its own (60 and 120
// rows a table unless told; SQLite takes seconds at 240) in databases of
// their own.
//
// Usage: view_join_vs_sqlite [rows]... [--rows N]... (the table size of
// the first four cases, repeatable; 1,000 and 10,000 unless given)
// [--three-way-rows N]... (the three-way query's sizes) [--only TEXT]
// [--plans] [--runs N] (best of, 3 unless set) [--limit seconds] (an
// engine run past it is cancelled and shows "timeout", 60 unless set, 0
// none; the case's larger sizes are then not run) [--no-hash] (an inner table
// without an index on its join column is read for every row before it).
// Both engines must return the same rows; a difference stops the program.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/engine_vs_sqlite/engine_tables.h"
#include "bench/sql_joins/join_case.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql::bench {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "view_join_vs_sqlite: %s\n", what.c_str());
  std::exit(1);
}

constexpr int32_t kFewestRows = 20;  // G and H each with at least two values
// Counts and sums stay within 32 bits (both engines' rows are read as int).
constexpr int32_t kMostRows = 1000000;
constexpr int32_t kMostThreeWayRows = 600;

struct Row {
  int32_t k, g, v, h;
};
Row rowAt(int32_t table, int32_t i, int32_t rows) {
  return {i, i / 10, (37 * i + 13 * table) % 100, i % (rows / 8)};
}

// clang-format off
const char* const kEngineViews[] = {
  "CREATE VIEW VJ (K, G, V) AS SELECT T1.K, T1.G, T2.V FROM T1, T2 WHERE T1.K = T2.K",
  "CREATE VIEW VK (K, H, V) AS SELECT T2.K, T3.H, T3.V FROM T2, T3 WHERE T2.K = T3.K",
  "CREATE VIEW VG (G, S, C) AS SELECT G, SUM(V), COUNT(*) FROM T1 GROUP BY G",
  "CREATE VIEW VH (H, S, C) AS SELECT H, SUM(V), COUNT(*) FROM T2 GROUP BY H",
  "CREATE VIEW VF (E, F) AS SELECT T3.G, T1.K FROM T1, T3 WHERE T1.G <= T3.G(+)",
};
const char* const kSqliteViews[] = {
  kEngineViews[0], kEngineViews[1], kEngineViews[2], kEngineViews[3],
  "CREATE VIEW VF (E, F) AS SELECT T3.G, T1.K FROM T1 LEFT JOIN T3 ON T1.G <= T3.G",
};

struct Case {
  JoinQuery query;
  bool threeWay;  // at the three-way query's sizes
};

const Case kCases[] = {
  {{"a view outer-joined to a table",
    "SELECT COUNT(*), COUNT(VJ.V) FROM T3, VJ WHERE T3.H = VJ.G(+)",
    "SELECT COUNT(*), COUNT(VJ.V) FROM T3 LEFT JOIN VJ ON T3.H = VJ.G", "ii"}, false},
  {{"two views outer-joined",
    "SELECT COUNT(*), COUNT(VB.V) FROM VK VA, VJ VB WHERE VA.H = VB.G(+)",
    "SELECT COUNT(*), COUNT(VB.V) FROM VK VA LEFT JOIN VJ VB ON VA.H = VB.G", "ii"}, false},
  {{"a grouped view outer-joined to a table",
    "SELECT COUNT(*), SUM(VG.S) FROM T2, VG WHERE T2.H = VG.G(+)",
    "SELECT COUNT(*), SUM(VG.S) FROM T2 LEFT JOIN VG ON T2.H = VG.G", "ii"}, false},
  {{"two grouped views joined",
    "SELECT COUNT(*), SUM(VG.S), SUM(VH.C) FROM VG, VH WHERE VG.G = VH.H", nullptr, "iii"}, false},
  {{"three-way over a view of an outer join",
    "SELECT COUNT(*), COUNT(VB.F) FROM VF VA, T2 C, VF VB WHERE VA.E = C.G AND VA.E = VB.F(+)",
    "SELECT COUNT(*), COUNT(VB.F) FROM VF VA JOIN T2 C ON VA.E = C.G LEFT JOIN VF VB ON VA.E = VB.F", "ii"}, true},
};
// clang-format on

// Both engines' databases of one table size.
struct Databases {
  std::unique_ptr<EngineClient> engine;
  std::unique_ptr<SqliteClient> lite;
};

void loadEngine(const std::string& dir, int32_t rows) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (int32_t t = 1; t <= 3; ++t) {
    const std::string name = "T" + std::to_string(t);
    createTable(dir, name.c_str(),
                {column("K", SQLType::kInteger, 9, SQLColumn::kIndexed), column("G", SQLType::kInteger, 9, 0),
                 column("V", SQLType::kInteger, 9, 0), column("H", SQLType::kInteger, 9, 0)},
                rows, [t, rows](int32_t i) {
                  const Row r = rowAt(t, i, rows);
                  return std::vector<SQLConst*>{SQLIntConst::fromInt(r.k), SQLIntConst::fromInt(r.g),
                                                SQLIntConst::fromInt(r.v), SQLIntConst::fromInt(r.h)};
                });
  }
}

void loadSqlite(SqliteClient& lite, int32_t rows) {
  lite.execute("BEGIN");
  for (int32_t t = 1; t <= 3; ++t) {
    const std::string name = "T" + std::to_string(t);
    lite.execute("CREATE TABLE " + name + "(K INTEGER, G INTEGER, V INTEGER, H INTEGER)");
    sqlite3_stmt* insert = lite.prepare("INSERT INTO " + name + " VALUES (?, ?, ?, ?)");
    for (int32_t i = 0; i < rows; ++i) {
      const Row r = rowAt(t, i, rows);
      lite.update(insert, {Param::integer(r.k), Param::integer(r.g), Param::integer(r.v), Param::integer(r.h)});
    }
    lite.execute("CREATE INDEX " + name + "_K ON " + name + "(K)");
  }
  lite.execute("COMMIT");
  lite.execute("ANALYZE");
}

Databases load(const std::string& work, int32_t rows) {
  const std::string dir = work + "/" + std::to_string(rows);
  loadEngine(dir, rows);
  Databases d{std::make_unique<EngineClient>(dir, /*keep=*/true),
              std::make_unique<SqliteClient>(work + "/" + std::to_string(rows) + ".db", 32768)};
  loadSqlite(*d.lite, rows);
  for (const char* view : kEngineViews) d.engine->execute(view);
  for (const char* view : kSqliteViews) d.lite->execute(view);
  return d;
}

struct Options {
  std::vector<int32_t> rows, threeWayRows;
  std::string only;
  bool plans = false;
  MeasureOptions measure{3, 60, false};
};

int run(const Options& o) {
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) fail("the engine cannot start");
  char pattern[] = "/tmp/viewjoinbenchXXXXXX";
  const std::string work = ::mkdtemp(pattern);
  const auto selected = [&o](const Case& c) {
    return o.only.empty() || std::string(c.query.name).find(o.only) != std::string::npos;
  };
  std::map<int32_t, Databases> databases;
  for (const Case& c : kCases) {
    if (!selected(c)) continue;
    for (const int32_t rows : c.threeWay ? o.threeWayRows : o.rows)
      if (databases.count(rows) == 0) databases.emplace(rows, load(work, rows));
  }
  char limit[32] = "none";
  if (o.measure.limit > 0) std::snprintf(limit, sizeof limit, "%g s", o.measure.limit);
  std::printf("view_join_vs_sqlite: T1, T2, T3 of n rows each; SQLite %s; best of %d; engine limit %s\n",
              sqlite3_libversion(), o.measure.runs, limit);
  std::printf("%-40s %8s %12s %12s %8s %6s\n", "case", "n", "engine", "SQLite", "ratio", "rows");
  for (const Case& c : kCases) {
    if (!selected(c)) continue;
    int32_t timedOut = 0;  // the size at which the engine's run was cancelled
    for (const int32_t rows : c.threeWay ? o.threeWayRows : o.rows) {
      if (timedOut != 0) {
        std::printf("%-40s %8d %12s (timeout at %d rows)\n", c.query.name, rows, "not run", timedOut);
        continue;
      }
      Databases& d = databases.at(rows);
      const Measured m = measureCase(c.query, *d.engine, *d.lite, o.measure);
      if (m.finished) {
        std::printf("%-40s %8d %12s %12s %8.2f %6lld\n", c.query.name, rows, timeText(m.engine).c_str(),
                    timeText(m.sqlite).c_str(), m.engine / m.sqlite, static_cast<long long>(m.rows));
      } else {
        timedOut = rows;
        std::printf("%-40s %8d %12s %12s %8s %6lld\n", c.query.name, rows, "timeout", timeText(m.sqlite).c_str(), "-",
                    static_cast<long long>(m.rows));
      }
      if (o.plans) printPlan(m.plan);
      std::fflush(stdout);
    }
  }
  databases.clear();
  std::filesystem::remove_all(work);
  return 0;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: view_join_vs_sqlite [rows]... [--rows N]... [--three-way-rows N]... [--only TEXT] [--plans] "
               "[--runs N] [--limit seconds] [--no-hash] (rows: %d to %d, three-way rows to %d)\n",
               kFewestRows, kMostRows, kMostThreeWayRows);
  std::exit(2);
}

int32_t tableRows(const char* text, int32_t most) {
  char* end = nullptr;
  const long rows = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || rows < kFewestRows || rows > most) usage();
  return static_cast<int32_t>(rows);
}

// Smallest first, each once: a size past the time limit ends the case.
void sortSizes(std::vector<int32_t>& sizes) {
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
}

}  // namespace
}  // namespace lomasql::bench

int main(int argc, char** argv) {
  using namespace lomasql::bench;
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--only" && more) o.only = argv[++i];
    else if (a == "--plans") o.plans = true;
    else if (a == "--no-hash") lomasql::SQLIterator::setJoinHashing(false);
    else if (a == "--runs" && more) o.measure.runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--limit" && more) o.measure.limit = std::atof(argv[++i]);
    else if (a == "--rows" && more) o.rows.push_back(tableRows(argv[++i], kMostRows));
    else if (a == "--three-way-rows" && more) o.threeWayRows.push_back(tableRows(argv[++i], kMostThreeWayRows));
    else if (!a.empty() && a[0] != '-') o.rows.push_back(tableRows(argv[i], kMostRows));
    else usage();
  }
  if (o.rows.empty()) o.rows = {1000, 10000};
  if (o.threeWayRows.empty()) o.threeWayRows = {60, 120};
  sortSizes(o.rows);
  sortSizes(o.threeWayRows);
  return run(o);
}
