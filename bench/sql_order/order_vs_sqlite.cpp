// Results that hold every row of a table, the engine next to SQLite: ORDER
// BY over all rows and GROUP BY with up to a million groups, on one table
// SCALE of N rows (ID an indexed integer key, GRP a group column of up to
// 1,000,000 values, NAME a short text, NOTE a memo). The engine materialises such
// a result before its first row is read, so the case measures both the
// time and the memory a result row costs.
//
// For each case: the best time of a few runs in each engine, the ratio
// (engine / SQLite), and the growth of the process's peak resident memory
// during each engine's first run (VmHWM reset through /proc/self/clear_refs
// before the run, less the resident memory before it). Both engines must
// return the same rows (ORDER BY as a sequence, GROUP BY as a multiset); a
// difference stops the program.
//
// Usage: order_vs_sqlite [rows] [--only <substring>] [--runs N]
// [--engine-only] [--heap-kb N] (the engine heap's limit, as
// com.loma.sql.SQL.setHeapLimitKB sets it; a statement that needs more
// stops the program with the engine's 824).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/engine_vs_sqlite/bench_data.h"
#include "bench/engine_vs_sqlite/bench_timing.h"
#include "bench/engine_vs_sqlite/engine_client.h"
#include "bench/engine_vs_sqlite/engine_tables.h"
#include "bench/engine_vs_sqlite/sqlite_client.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/jdbc/jni_natives.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql::bench {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "order_vs_sqlite: %s\n", what.c_str());
  std::exit(1);
}

// ---- the data ----
constexpr int32_t kMaxGroups = 1000000;

struct Row {
  int32_t key;  // unique, scrambled
  int32_t group;
  std::string text;
  std::string memo;
};

Row rowAt(int32_t i, int32_t rows) {
  // 7919 is prime and no factor of the row counts used: a permutation.
  const int32_t key = static_cast<int32_t>((int64_t{i} * 7919) % rows);
  const int32_t groups = std::min(rows, kMaxGroups);
  const uint32_t h = static_cast<uint32_t>(key) * 2654435761u;
  return {key, key % groups, "S" + std::to_string(h % 100000), "memo " + std::to_string(key % 997)};
}

struct Query {
  const char* name;
  const char* sql;
  const char* kinds;
  bool ordered;
};

const Query kQueries[] = {
    // The rows as stored: what the sorts add to reading and holding them.
    {"all rows, no order", "SELECT ID, GRP, NAME, NOTE FROM SCALE", "iiss", false},
    {"all rows but the memo, no order", "SELECT ID, GRP, NAME FROM SCALE", "iis", false},
    {"ORDER BY the text, all rows", "SELECT ID, GRP, NAME, NOTE FROM SCALE ORDER BY NAME, ID", "iiss", true},
    {"ORDER BY the group DESC, all rows", "SELECT ID, GRP, NAME FROM SCALE ORDER BY GRP DESC, ID", "iis", true},
    {"GROUP BY up to 1 M groups", "SELECT GRP, COUNT(*), SUM(ID), MAX(NAME) FROM SCALE GROUP BY GRP", "iiis", false},
};

void loadSqlite(SqliteClient& lite, int32_t rows) {
  lite.execute("PRAGMA journal_mode=WAL");
  lite.execute("CREATE TABLE SCALE(ID INTEGER, GRP INTEGER, NAME VARCHAR(12), NOTE TEXT)");
  lite.execute("BEGIN");
  sqlite3_stmt* s = lite.prepare("INSERT INTO SCALE VALUES (?, ?, ?, ?)");
  for (int32_t i = 0; i < rows; ++i) {
    const Row r = rowAt(i, rows);
    lite.update(s, {Param::integer(r.key), Param::integer(r.group), Param::string(r.text), Param::string(r.memo)});
  }
  lite.execute("COMMIT");
  lite.execute("CREATE INDEX SCALE_ID ON SCALE(ID)");
}

SQLConst* text(const std::string& s) { return SQLCharConst::create(s.data(), s.size()); }

void loadEngine(const std::string& dir, int32_t rows) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  createTable(dir, "SCALE",
              {column("ID", SQLType::kInteger, 9, SQLColumn::kIndexed), column("GRP", SQLType::kInteger, 9, 0),
               column("NAME", SQLType::kChar, 12, 0), column("NOTE", SQLType::kText, 10, 0)},
              rows, [rows](int32_t i) {
                const Row r = rowAt(i, rows);
                return std::vector<SQLConst*>{SQLIntConst::fromInt(r.key), SQLIntConst::fromInt(r.group), text(r.text),
                                              text(r.memo)};
              });
}

// ---- memory ----
// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long statusKB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return 0;
}

// Seconds of one run of work and the growth of the peak resident memory
// it caused, in MiB.
std::pair<double, double> measured(const std::function<void()>& work) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long before = statusKB("VmRSS");
  const double s = seconds(work);
  return {s, static_cast<double>(statusKB("VmHWM") - before) / 1024.0};
}

int run(int32_t rows, const std::string& only, int runs, bool engineOnly, int32_t heapKB) {
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) fail("the engine cannot start");
  if (heapKB > 0) jni::SQL_setHeapLimitKB(nullptr, nullptr, heapKB);
  char pattern[] = "/tmp/orderbenchXXXXXX";
  const std::string work = ::mkdtemp(pattern);
  std::printf("order_vs_sqlite: SCALE %d rows; SQLite %s; best of %d; memory: growth of the peak RSS in the first run\n",
              rows, sqlite3_libversion(), runs);
  loadEngine(work + "/engine", rows);
  auto engine = std::make_unique<EngineClient>(work + "/engine", /*keep=*/true);
  std::unique_ptr<SqliteClient> lite;
  if (!engineOnly) {
    lite = std::make_unique<SqliteClient>(work + "/sqlite.db", 65536);
    loadSqlite(*lite, rows);
  }
  std::printf("%-36s %10s %10s %7s %11s %11s %10s\n", "case", "engine", "SQLite", "ratio", "engine MiB", "SQLite MiB",
              "rows");
  for (const Query& q : kQueries) {
    if (!only.empty() && std::string(q.name).find(only) == std::string::npos) continue;
    const jint s = engine->prepare(q.sql);
    sqlite3_stmt* l = lite ? lite->prepare(q.sql) : nullptr;
    Checksum mine(q.ordered), theirs(q.ordered);
    double best = 1e30, bestLite = 1e30, memory = 0, memoryLite = 0;
    for (int k = 0; k < runs; ++k) {
      mine = Checksum(q.ordered);
      theirs = Checksum(q.ordered);
      const auto [t, m] = measured([&] { engine->query(s, {}, q.kinds, mine); });
      best = std::min(best, t);
      if (k == 0) memory = m;
      if (lite) {
        const auto [tl, ml] = measured([&] { lite->query(l, {}, q.kinds, theirs); });
        bestLite = std::min(bestLite, tl);
        if (k == 0) memoryLite = ml;
      }
    }
    if (lite && mine.value() != theirs.value()) {
      fail(differentRows(q.name, mine, theirs));
    }
    std::printf("%-36s %10s %10s %7.2f %11.1f %11.1f %10lld\n", q.name, timeText(best).c_str(),
                lite ? timeText(bestLite).c_str() : "-", lite ? best / bestLite : 0.0, memory, memoryLite,
                static_cast<long long>(mine.rows()));
    std::fflush(stdout);
  }
  lite.reset();
  engine.reset();
  std::filesystem::remove_all(work);
  return 0;
}

}  // namespace
}  // namespace lomasql::bench

int main(int argc, char** argv) {
  int32_t rows = 1000000;
  std::string only;
  bool engineOnly = false;
  int runs = 3;
  int32_t heapKB = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--engine-only") engineOnly = true;
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--heap-kb" && i + 1 < argc) heapKB = std::atoi(argv[++i]);
    else rows = std::max(1000, std::atoi(a.c_str()));
  }
  return lomasql::bench::run(rows, only, runs, engineOnly, heapKB);
}
