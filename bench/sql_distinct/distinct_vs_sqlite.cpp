// Sets of seen values, the engine next to SQLite on one table: ITEMS (N rows)
// with an integer key ID (indexed), a group column G of 1,000 values, a
// short text S that holds each of N/2 values twice, and a memo M. The cases
// keep a set of the values met so far (COUNT(DISTINCT), DISTINCT, UNION,
// INTERSECT, MINUS, IN over a subquery's rows and over a long list), so
// that a set whose cost grows faster than its values shows at 1,000,000
// rows. Each case is a query run as the JDBC natives run it and as a
// prepared SQLite statement; the table gives the best time of a few runs
// in each and their ratio (engine / SQLite).
//
// Usage: distinct_vs_sqlite [rows] [--only <substring>] [--runs N]
// [--limit S] (an engine query past S seconds is cancelled and shown as
// such, 60 by default) [--engine-only] (the engine's side alone, for
// profiles). Both engines
// must return the same rows (checksum of every column, in order where the
// query orders them); a difference stops the program.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql::bench {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "distinct_vs_sqlite: %s\n", what.c_str());
  std::exit(1);
}

struct Row {
  int32_t id;
  int32_t group;
  std::string text;
  std::string memo;
};

Row rowAt(int32_t i, int32_t rows) {
  // 7919 is prime and no factor of the row counts used: a permutation.
  const auto id = static_cast<int32_t>((int64_t{i} * 7919) % rows);
  const int32_t half = rows / 2 > 0 ? rows / 2 : 1;
  return {id, id % 1000, "Name " + std::to_string(id % half), "Note " + std::to_string(id % 97)};
}

struct Query {
  const char* name;
  std::string sql;  // the same text in both engines, but for
  const char* kinds;
  bool ordered;
  std::string sqliteSql = {};  // SQLite's text where it differs
};

std::vector<Query> queries(int32_t rows) {
  const std::string quarter = std::to_string(rows / 4);
  std::string list;
  for (int32_t v = 0; v < 1000; v += 2) list += (list.empty() ? "" : ", ") + std::to_string(v);
  return {
      {"COUNT(DISTINCT S)", "SELECT COUNT(DISTINCT S) FROM ITEMS", "i", false},
      {"COUNT(DISTINCT G)", "SELECT COUNT(DISTINCT G) FROM ITEMS", "i", false},
      // The same rows read without a set: what the set adds to the scan.
      {"COUNT(G), no set", "SELECT COUNT(G) FROM ITEMS", "i", false},
      {"SELECT DISTINCT G ORDER BY 1", "SELECT DISTINCT G FROM ITEMS ORDER BY 1", "i", true},
      // A condition keeps every row but makes the query read them all.
      {"DISTINCT G, WHERE on all rows", "SELECT DISTINCT G FROM ITEMS WHERE ID >= 0 ORDER BY 1", "i", true},
      {"SELECT DISTINCT S", "SELECT DISTINCT S FROM ITEMS", "s", false},
      {"GROUP BY G, COUNT(DISTINCT S)", "SELECT G, COUNT(DISTINCT S) FROM ITEMS GROUP BY G", "ii", false},
      {"UNION", "SELECT S FROM ITEMS WHERE ID < " + quarter + " UNION SELECT S FROM ITEMS WHERE G < 500", "s", false},
      {"INTERSECT", "SELECT S FROM ITEMS WHERE ID < " + quarter + " INTERSECT SELECT S FROM ITEMS WHERE G < 500", "s",
       false},
      {"MINUS", "SELECT S FROM ITEMS WHERE ID < " + quarter + " MINUS SELECT S FROM ITEMS WHERE G < 500", "s", false,
       "SELECT S FROM ITEMS WHERE ID < " + quarter + " EXCEPT SELECT S FROM ITEMS WHERE G < 500"},
      {"IN (SELECT) of N/4 texts",
       "SELECT COUNT(*) FROM ITEMS I1 WHERE I1.S IN (SELECT I2.S FROM ITEMS I2 WHERE I2.G < 500)", "i", false},
      {"IN list of 500 values", "SELECT COUNT(*) FROM ITEMS WHERE G IN (" + list + ")", "i", false},
  };
}

void loadSqlite(SqliteClient& lite, int32_t rows) {
  lite.execute("CREATE TABLE ITEMS(ID INTEGER, G INTEGER, S CHAR(16), M TEXT)");
  lite.execute("BEGIN");
  sqlite3_stmt* s = lite.prepare("INSERT INTO ITEMS VALUES (?, ?, ?, ?)");
  for (int32_t i = 0; i < rows; ++i) {
    const Row r = rowAt(i, rows);
    lite.update(s, {Param::integer(r.id), Param::integer(r.group), Param::string(r.text), Param::string(r.memo)});
  }
  lite.execute("COMMIT");
  lite.execute("CREATE INDEX ITEMS_ID ON ITEMS(ID)");
  lite.execute("ANALYZE");
}

SQLConst* text(const std::string& s) { return SQLCharConst::create(s.data(), s.size()); }

void loadEngine(const std::string& dir, int32_t rows) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  createTable(dir, "ITEMS",
              {column("ID", SQLType::kInteger, 9, SQLColumn::kIndexed), column("G", SQLType::kInteger, 9, 0),
               column("S", SQLType::kChar, 16, 0), column("M", SQLType::kText, 10, 0)},
              rows, [rows](int32_t i) {
                const Row r = rowAt(i, rows);
                return std::vector<SQLConst*>{SQLIntConst::fromInt(r.id), SQLIntConst::fromInt(r.group), text(r.text),
                                              text(r.memo)};
              });
}

int run(int32_t rows, const std::string& only, int runs, double limit, bool engineOnly) {
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) fail("the engine cannot start");
  char pattern[] = "/tmp/distinctbenchXXXXXX";
  const std::string work = ::mkdtemp(pattern);
  std::printf("distinct_vs_sqlite: ITEMS %d rows; SQLite %s; best of %d\n", rows, sqlite3_libversion(), runs);
  loadEngine(work + "/engine", rows);
  auto engine = std::make_unique<EngineClient>(work + "/engine", /*keep=*/true);
  engine->setTimeLimit(limit);
  std::unique_ptr<SqliteClient> lite;
  if (!engineOnly) {
    lite = std::make_unique<SqliteClient>(work + "/sqlite.db", 65536);
    loadSqlite(*lite, rows);
  }
  std::printf("%-32s %12s %12s %8s %10s\n", "case", "engine", "SQLite", "ratio", "rows");
  for (const Query& q : queries(rows)) {
    if (!only.empty() && std::string(q.name).find(only) == std::string::npos) continue;
    const jint s = engine->prepare(q.sql);
    sqlite3_stmt* l = lite ? lite->prepare(q.sqliteSql.empty() ? q.sql : q.sqliteSql) : nullptr;
    Checksum mine(q.ordered), theirs(q.ordered);
    double best = 1e30, bestLite = 1e30;
    bool cancelled = false;
    for (int k = 0; k < runs && !cancelled; ++k) {
      mine = Checksum(q.ordered);
      theirs = Checksum(q.ordered);
      best = std::min(best, seconds([&] { cancelled = !engine->query(s, {}, q.kinds, mine); }));
      if (lite) bestLite = std::min(bestLite, seconds([&] { lite->query(l, {}, q.kinds, theirs); }));
    }
    if (cancelled) {
      std::printf("%-32s %12s %12s %8s %10s\n", q.name, ("> " + timeText(limit)).c_str(),
                  lite ? timeText(bestLite).c_str() : "-", "-", "cancelled");
      std::fflush(stdout);
      continue;
    }
    if (lite && mine.value() != theirs.value()) {
      fail(differentRows(q.name, mine, theirs));
    }
    std::printf("%-32s %12s %12s %8.2f %10lld\n", q.name, timeText(best).c_str(),
                lite ? timeText(bestLite).c_str() : "-", lite ? best / bestLite : 0.0,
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
  double limit = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--engine-only") engineOnly = true;
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--limit" && i + 1 < argc) limit = std::atof(argv[++i]);
    else rows = std::max(1000, std::atoi(a.c_str()));
  }
  return lomasql::bench::run(rows, only, runs, limit, engineOnly);
}
