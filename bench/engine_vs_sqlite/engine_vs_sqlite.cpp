// The engine next to SQLite on the same data: ORDERS of N rows (default
// 100,000), CUSTOMERS and REGIONS, the same indexes in both, every
// statement prepared once per case with "?" parameters. The engine runs as
// a Java program drives it through the JDBC natives (engine_client.h);
// SQLite through its C API with synchronous=FULL, the rollback journal and
// as much page cache as the engine (sqlite_client.h). Each case is one row
// of the table: time per operation in each engine, their ratio (engine /
// SQLite; below 1 the engine is faster), the result rows per operation, and
// a mark when the two engines' results differ (checksums of the rows as a
// multiset, or as a sequence under ORDER BY).
//
// The queries mean the same in both engines: the data keep NUMERIC amounts
// exact in SQLite's REAL, CHAR padding out of every comparison and NULL out
// of the stored values (bench_data.h); the outer join is written "(+)" for
// the engine and LEFT JOIN for SQLite. SQLite's texts compare without
// regard to case (COLLATE NOCASE) as the engine's CHAR values do, and its
// LIKE folds ASCII case as the engine's does, so a LIKE prefix may use the
// NAME index in both.
//
// Usage: engine_vs_sqlite [--only TEXT]... [--limit SECONDS] [--heap-mb MB] [--tsv] [rows] [work directory]
//   --only TEXT      runs only the cases whose name contains TEXT
//                    (repeatable); the bulk load always runs, since every
//                    case reads its data.
//   --limit SECONDS  cancels an engine query that runs longer (default 60,
//                    0: never), as Statement.cancel would; its case shows
//                    "cancelled" and the bench goes on.
//   --plan           prints the engine's plan of each query case after its
//                    row (the runs that record it are not timed).
//   --heap-mb MB     the engine heap's limit (512 unless set, below 4096):
//                    room for the change buffer of a load of millions of
//                    rows in one transaction.
//   --tsv            one line a case, tab-separated: name, engine seconds
//                    ("cancelled") and SQLite seconds per operation, rows
//                    per operation, "differ" or "same"
//                    (bench/run_engine_bench.sh merges row counts).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/engine_vs_sqlite/bench_data.h"
#include "bench/engine_vs_sqlite/bench_timing.h"
#include "bench/engine_vs_sqlite/engine_client.h"
#include "bench/engine_vs_sqlite/sqlite_client.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/store/page_cache.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql::bench {
namespace {

// ---- the schema and the rows, for both engines ----
const char* const kEngineTables[] = {
    "CREATE TABLE REGIONS (RID INTEGER INDEX, RNAME CHAR(20))",
    "CREATE TABLE CUSTOMERS (CID INTEGER INDEX, CNAME CHAR(20), RID INTEGER INDEX)",
    "CREATE TABLE ORDERS (ID INTEGER INDEX, NAME CHAR(20) INDEX, AMOUNT NUMERIC(12,2), GRP INTEGER INDEX, "
    "CID INTEGER INDEX)",
};
const char* const kSqliteTables[] = {
    "CREATE TABLE REGIONS (RID INTEGER, RNAME CHAR(20) COLLATE NOCASE)",
    "CREATE INDEX REGIONS_RID ON REGIONS(RID)",
    "CREATE TABLE CUSTOMERS (CID INTEGER, CNAME CHAR(20) COLLATE NOCASE, RID INTEGER)",
    "CREATE INDEX CUSTOMERS_CID ON CUSTOMERS(CID)",
    "CREATE INDEX CUSTOMERS_RID ON CUSTOMERS(RID)",
    "CREATE TABLE ORDERS (ID INTEGER, NAME CHAR(20) COLLATE NOCASE, AMOUNT NUMERIC(12,2), GRP INTEGER, CID INTEGER)",
    "CREATE INDEX ORDERS_ID ON ORDERS(ID)",
    "CREATE INDEX ORDERS_NAME ON ORDERS(NAME)",
    "CREATE INDEX ORDERS_GRP ON ORDERS(GRP)",
    "CREATE INDEX ORDERS_CID ON ORDERS(CID)",
};
const char* const kInsertRegion = "INSERT INTO REGIONS (RID, RNAME) VALUES (?, ?)";
const char* const kInsertCustomer = "INSERT INTO CUSTOMERS (CID, CNAME, RID) VALUES (?, ?, ?)";
const char* const kInsertOrder = "INSERT INTO ORDERS (ID, NAME, AMOUNT, GRP, CID) VALUES (?, ?, ?, ?, ?)";
const char* const kDeleteOrdersFrom = "DELETE FROM ORDERS WHERE ID >= ?";

std::vector<Param> orderParams(const Order& o) {
  return {Param::integer(o.id), Param::string(o.name), Param::decimal(amountText(o.cents)), Param::integer(o.grp),
          Param::integer(o.cid)};
}

// The order with id (not one of the first N): for the rows the change cases add.
Order extraOrder(int32_t id) { return {id, "Order " + std::to_string(id), 50, id % 100, 0}; }

// The two databases of a run; each is made anew by the bulk-insert case.
struct Engines {
  std::unique_ptr<EngineClient> engine;
  std::unique_ptr<SqliteClient> sqlite;
};

// ---- the table of cases ----
struct Outcome {
  uint64_t checksum = 0;  // wraps: compared, never read as a number
  uint64_t rows = 0;      // result rows (or changed rows) of one run
  bool cancelled = false; // the time limit stopped the run
};

// One engine's side of a case: an untimed setup before every run (may be
// empty), then the timed run.
struct Side {
  std::function<void()> setup;
  std::function<Outcome()> run;
};

struct Case {
  std::string name;     // what one operation is
  uint64_t operations;  // per run
  Side engine;
  Side sqlite;
  int runs = 3;         // the best counts
  bool always = false;  // runs whatever --only says (the data load)
  std::function<std::string()> plan = nullptr;  // the engine's plan of a query case, after one more run
};

// A query run once per parameter list; the checksums of all runs summed.
struct QueryCase {
  const char* name;
  const char* engineSql;
  const char* sqliteSql;  // null: the engine's text
  ColumnKinds kinds;
  bool ordered;
  std::vector<std::vector<Param>> executions;
};

template <class Client, class Statement>
Outcome runQueries(Client& client, Statement statement, const QueryCase& q) {
  Outcome out;
  for (const auto& params : q.executions) {
    Checksum sum(q.ordered);
    if (!client.query(statement, params, q.kinds, sum)) {
      out.cancelled = true;
      break;
    }
    out.checksum += sum.value();
    out.rows += sum.rows();
  }
  return out;
}

std::vector<QueryCase> queryCases(const Sizes& s) {
  auto ints = [](std::initializer_list<int64_t> values) {
    std::vector<Param> params;
    for (int64_t v : values) params.push_back(Param::integer(v));
    return params;
  };
  auto each = [&](uint32_t count, const std::function<std::vector<Param>(uint32_t)>& make) {
    std::vector<std::vector<Param>> runs;
    for (uint32_t i = 0; i < count; ++i) runs.push_back(make(i));
    return runs;
  };
  const std::vector<int32_t> points = probeValues(20000, s.orders);
  const std::vector<int32_t> ranges = probeValues(50, s.orders - 1000);
  std::vector<QueryCase> cases;
  cases.push_back({"point select on the indexed key", "SELECT GRP, AMOUNT FROM ORDERS WHERE ID = ?", nullptr, "in",
                   false, each(20000, [&](uint32_t i) { return ints({points[i]}); })});
  cases.push_back({"range scan of 1,000 keys (per range)", "SELECT ID, GRP FROM ORDERS WHERE ID BETWEEN ? AND ?",
                   nullptr, "ii", false,
                   each(50, [&](uint32_t i) { return ints({ranges[i], ranges[i] + 999}); })});
  cases.push_back({"full scan, filter on an unindexed column (per scan)", "SELECT ID FROM ORDERS WHERE AMOUNT > ?",
                   nullptr, "i", false, each(3, [](uint32_t) { return std::vector<Param>{Param::decimal("900.00")}; })});
  // Every row read column by column, as a Java program reads a whole table.
  cases.push_back({"full scan of every row and column (per scan)", "SELECT ID, GRP, CID, NAME FROM ORDERS", nullptr,
                   "iiis", false, each(3, [](uint32_t) { return std::vector<Param>{}; })});
  const char* const prefixes[] = {"Order 12%", "Order 345%", "Order 9%", "Order 6789%", "Order 50%"};
  cases.push_back({"LIKE prefix (per statement)", "SELECT ID FROM ORDERS WHERE NAME LIKE ?", nullptr, "i", false,
                   each(5, [&](uint32_t i) { return std::vector<Param>{Param::string(prefixes[i])}; })});
  cases.push_back({"two-table indexed join, 1% of orders (per statement)",
                   "SELECT O.ID, C.CNAME FROM ORDERS O, CUSTOMERS C WHERE O.GRP = ? AND C.CID = O.CID", nullptr,
                   "is", false, each(10, [&](uint32_t i) { return ints({i * 7}); })});
  cases.push_back({"three-table indexed join, 1% of orders (per statement)",
                   "SELECT O.ID, C.CID, R.RNAME FROM ORDERS O, CUSTOMERS C, REGIONS R "
                   "WHERE O.GRP = ? AND C.CID = O.CID AND R.RID = C.RID",
                   nullptr, "iis", false, each(10, [&](uint32_t i) { return ints({i * 7 + 3}); })});
  cases.push_back({"outer join, customers of a region (per statement)",
                   "SELECT C.CID, O.ID FROM CUSTOMERS C, ORDERS O WHERE C.RID = ? AND C.CID = O.CID(+)",
                   "SELECT C.CID, O.ID FROM CUSTOMERS C LEFT JOIN ORDERS O ON C.CID = O.CID WHERE C.RID = ?", "ii",
                   false, each(5, [&](uint32_t i) { return ints({i * 3}); })});
  cases.push_back({"GROUP BY, 100 groups (per statement)",
                   "SELECT GRP, COUNT(*), SUM(AMOUNT) FROM ORDERS GROUP BY GRP", nullptr, "iin", false,
                   each(3, [](uint32_t) { return std::vector<Param>{}; })});
  // Every row read into a few aggregates and no group: the per-row cost of
  // reading a record and of the exact sum.
  cases.push_back({"full-table aggregates, COUNT, SUM, MIN, MAX (per statement)",
                   "SELECT COUNT(*), COUNT(AMOUNT), SUM(AMOUNT), MIN(ID), MAX(GRP), MAX(AMOUNT) FROM ORDERS", nullptr,
                   "iiniin", false, each(3, [](uint32_t) { return std::vector<Param>{}; })});
  cases.push_back({"full-table aggregates of a text and a key (per statement)",
                   "SELECT COUNT(NAME), MIN(NAME), MAX(NAME), SUM(GRP), MIN(CID) FROM ORDERS", nullptr, "issii", false,
                   each(3, [](uint32_t) { return std::vector<Param>{}; })});
  cases.push_back({"ORDER BY, 10% of orders by name (per statement)",
                   "SELECT ID, NAME FROM ORDERS WHERE GRP < ? ORDER BY NAME DESC", nullptr, "is", true,
                   each(3, [&](uint32_t) { return ints({10}); })});
  cases.push_back({"DISTINCT (per statement)", "SELECT DISTINCT CID FROM ORDERS", nullptr, "i", false,
                   each(3, [](uint32_t) { return std::vector<Param>{}; })});
  cases.push_back({"UNION (per statement)",
                   "SELECT CID FROM ORDERS WHERE GRP = ? UNION SELECT CID FROM CUSTOMERS WHERE RID = ?", nullptr, "i",
                   false, each(10, [&](uint32_t i) { return ints({i * 9, i % s.regions}); })});
  cases.push_back({"IN (SELECT) (per statement)",
                   "SELECT O.ID FROM ORDERS O WHERE O.CID IN (SELECT C.CID FROM CUSTOMERS C WHERE C.RID = ?)", nullptr, "i", false,
                   each(1, [&](uint32_t i) { return ints({i * 4 + 1}); })});
  cases.push_back({"correlated EXISTS (per statement)",
                   "SELECT C.CID FROM CUSTOMERS C WHERE C.RID = ? AND "
                   "EXISTS (SELECT O.ID FROM ORDERS O WHERE O.CID = C.CID AND O.AMOUNT > 900)",
                   nullptr, "i", false, each(5, [&](uint32_t i) { return ints({i * 4 + 2}); })});
  return cases;
}

// ---- measuring ----
// Past this much time in one case a side runs no more repeats: at a million
// rows a slow case would otherwise hold the bench for many minutes.
constexpr double kRepeatBudgetSeconds = 5;

// The best of a few runs, per operation: the least disturbed by the rest of
// the machine. -1 when the time limit cancelled a run.
double perOperation(const Case& c, const Side& side, Outcome* outcome) {
  double best = 1e30;
  double spent = 0;
  for (int k = 0; k < c.runs && spent < kRepeatBudgetSeconds; ++k) {
    if (side.setup) side.setup();
    const double once = seconds([&] { *outcome = side.run(); });
    if (outcome->cancelled) return -1;
    best = std::min(best, once);
    spent += once;
  }
  return best / static_cast<double>(c.operations);
}

bool selected(const Case& c, const std::vector<std::string>& only) {
  if (only.empty()) return true;
  for (const std::string& part : only)
    if (c.name.find(part) != std::string::npos) return true;
  return false;
}

struct Options {
  std::vector<std::string> only;  // substrings of the case names to run; empty: all
  bool tsv = false;
  bool plans = false;             // print the engine's plan of each query case
  double limitSeconds = 60;       // an engine query running longer is cancelled; 0: never
};

int run(uint32_t rows, const std::string& work, const Options& options) {
  const std::vector<std::string>& only = options.only;
  const bool tsv = options.tsv;
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) {
    std::fprintf(stderr, "engine_vs_sqlite: the engine cannot start\n");
    return 1;
  }
  const uint32_t cacheKiB = page_cache::capacity() * page_cache::kPageSize / 1024;
  std::printf("%sengine_vs_sqlite: %u rows, SQLite %s (synchronous=FULL, rollback journal), page cache %u KiB\n",
              tsv ? "# " : "", rows, sqlite3_libversion(), cacheKiB);
  const Sizes sizes(rows);
  Engines db;

  std::vector<Case> cases;
  // An empty database with REGIONS and CUSTOMERS loaded in one transaction;
  // then ORDERS in one transaction is the bulk-insert case.
  auto reference = [&](auto& client, const char* const* tables, size_t count, const char* begin, auto commit) {
    for (size_t i = 0; i < count; ++i) client.execute(tables[i]);
    if (begin != nullptr) client.execute(begin);
    for (uint32_t r = 0; r < sizes.regions; ++r)
      client.update(client.prepare(kInsertRegion), {Param::integer(r), Param::string(regionName(static_cast<int32_t>(r)))});
    for (uint32_t c = 0; c < sizes.customers; ++c) {
      const int32_t cid = static_cast<int32_t>(c);
      client.update(client.prepare(kInsertCustomer),
                    {Param::integer(cid), Param::string(customerName(cid)), Param::integer(regionOf(cid, sizes))});
    }
    commit();
  };
  Side engineLoad{[&] {
                    db.engine.reset();
                    db.engine = std::make_unique<EngineClient>(work + "/engine");
                    db.engine->setTimeLimit(options.limitSeconds);
                    db.engine->setAutoCommit(false);
                    reference(*db.engine, kEngineTables, std::size(kEngineTables), nullptr, [&] { db.engine->commit(); });
                  },
                  [&] {
                    const jint insert = db.engine->prepare(kInsertOrder);
                    for (uint32_t i = 0; i < rows; ++i) db.engine->update(insert, orderParams(orderAt(i, sizes)));
                    db.engine->commit();
                    return Outcome{rows, rows};
                  }};
  Side sqliteLoad{[&] {
                    db.sqlite.reset();
                    db.sqlite = std::make_unique<SqliteClient>(work + "/sqlite.db", cacheKiB);
                    reference(*db.sqlite, kSqliteTables, std::size(kSqliteTables), "BEGIN",
                              [&] { db.sqlite->execute("COMMIT"); });
                  },
                  [&] {
                    sqlite3_stmt* insert = db.sqlite->prepare(kInsertOrder);
                    db.sqlite->execute("BEGIN");
                    for (uint32_t i = 0; i < rows; ++i) db.sqlite->update(insert, orderParams(orderAt(i, sizes)));
                    db.sqlite->execute("COMMIT");
                    return Outcome{rows, rows};
                  }};
  cases.push_back({"bulk insert of all orders, one transaction (per row)", rows, engineLoad, sqliteLoad, 1, true});

  for (QueryCase& q : queryCases(sizes)) {
    auto shared = std::make_shared<QueryCase>(std::move(q));
    const char* sqliteSql = shared->sqliteSql != nullptr ? shared->sqliteSql : shared->engineSql;
    cases.push_back({shared->name, shared->executions.size(),
                     {nullptr, [&db, shared] { return runQueries(*db.engine, db.engine->prepare(shared->engineSql), *shared); }},
                     {nullptr, [&db, shared, sqliteSql] { return runQueries(*db.sqlite, db.sqlite->prepare(sqliteSql), *shared); }},
                     3, false, [&db, shared] {
                       const jint statement = db.engine->prepare(shared->engineSql);
                       db.engine->setPlanned(statement, true);
                       Checksum ignored(false);
                       const bool ran = db.engine->query(statement, shared->executions.front(), shared->kinds, ignored);
                       db.engine->setPlanned(statement, false);
                       return ran ? db.engine->plan(statement) : std::string("(cancelled)");
                     }});
  }

  // The changes come last and leave ORDERS as they found it (bar the
  // deleted records the engine's table keeps until it is packed). Every
  // change is committed: the engine's connection runs without auto-commit,
  // SQLite in explicit transactions.
  const int32_t firstExtra = static_cast<int32_t>(rows);
  constexpr uint32_t kSingles = 50;
  constexpr int32_t kDeleted = 1000;
  auto engineExtras = [&](int32_t count) {
    const int32_t removed = db.engine->update(db.engine->prepare(kDeleteOrdersFrom), {Param::integer(firstExtra)});
    for (int32_t id = firstExtra; id < firstExtra + count; ++id)
      db.engine->update(db.engine->prepare(kInsertOrder), orderParams(extraOrder(id)));
    db.engine->commit();
    return removed;
  };
  auto sqliteExtras = [&](int32_t count) {
    db.sqlite->execute("BEGIN");
    const int32_t removed = db.sqlite->update(db.sqlite->prepare(kDeleteOrdersFrom), {Param::integer(firstExtra)});
    for (int32_t id = firstExtra; id < firstExtra + count; ++id)
      db.sqlite->update(db.sqlite->prepare(kInsertOrder), orderParams(extraOrder(id)));
    db.sqlite->execute("COMMIT");
    return removed;
  };
  cases.push_back({"single-row insert with commit (per row)", kSingles,
                   {[&] { engineExtras(0); },
                    [&] {
                      const jint insert = db.engine->prepare(kInsertOrder);
                      for (uint32_t i = 0; i < kSingles; ++i) {
                        db.engine->update(insert, orderParams(extraOrder(firstExtra + static_cast<int32_t>(i))));
                        db.engine->commit();
                      }
                      return Outcome{kSingles, kSingles};
                    }},
                   {[&] { sqliteExtras(0); },
                    [&] {
                      sqlite3_stmt* insert = db.sqlite->prepare(kInsertOrder);
                      for (uint32_t i = 0; i < kSingles; ++i) {
                        db.sqlite->execute("BEGIN");
                        db.sqlite->update(insert, orderParams(extraOrder(firstExtra + static_cast<int32_t>(i))));
                        db.sqlite->execute("COMMIT");
                      }
                      return Outcome{kSingles, kSingles};
                    }}});
  cases.push_back({"DELETE with a WHERE of 1,000 rows, committed (per statement)", 1,
                   {[&] { engineExtras(kDeleted); },
                    [&] {
                      const int32_t n = db.engine->update(db.engine->prepare(kDeleteOrdersFrom), {Param::integer(firstExtra)});
                      db.engine->commit();
                      return Outcome{static_cast<uint64_t>(n), static_cast<uint64_t>(n)};
                    }},
                   {[&] { sqliteExtras(kDeleted); },
                    [&] {
                      db.sqlite->execute("BEGIN");
                      const int32_t n = db.sqlite->update(db.sqlite->prepare(kDeleteOrdersFrom), {Param::integer(firstExtra)});
                      db.sqlite->execute("COMMIT");
                      return Outcome{static_cast<uint64_t>(n), static_cast<uint64_t>(n)};
                    }}});

  if (!tsv) std::printf("\n%-62s %12s %12s %7s %9s\n", "case", "engine", "SQLite", "ratio", "rows/op");
  for (const Case& c : cases) {
    if (!c.always && !selected(c, only)) continue;
    Outcome mine, theirs;
    const double sqliteTime = perOperation(c, c.sqlite, &theirs);
    const double engineTime = perOperation(c, c.engine, &mine);
    if (!selected(c, only)) continue;
    const bool cancelled = engineTime < 0;
    const bool differ = !cancelled && (mine.checksum != theirs.checksum || mine.rows != theirs.rows);
    const double rowsPerOperation = static_cast<double>(theirs.rows) / static_cast<double>(c.operations);
    if (tsv) {
      char engineText[32] = "cancelled";
      if (!cancelled) std::snprintf(engineText, sizeof engineText, "%.9g", engineTime);
      std::printf("%s\t%s\t%.9g\t%.1f\t%s\n", c.name.c_str(), engineText, sqliteTime, rowsPerOperation,
                  differ ? "differ" : "same");
      std::fflush(stdout);
      continue;
    }
    char ratio[16] = "-";
    if (!cancelled) std::snprintf(ratio, sizeof ratio, "%.2f", engineTime / sqliteTime);
    std::printf("%-62s %12s %12s %7s %9.1f%s\n", c.name.c_str(), cancelled ? "cancelled" : timeText(engineTime).c_str(),
                timeText(sqliteTime).c_str(), ratio, rowsPerOperation, differ ? "  (results differ!)" : "");
    if (options.plans && c.plan) std::printf("%s\n", c.plan().c_str());
    std::fflush(stdout);
  }
  db.engine.reset();
  db.sqlite.reset();
  return 0;
}

}  // namespace
}  // namespace lomasql::bench

int main(int argc, char** argv) {
  lomasql::bench::Options options;
  std::vector<std::string> positional;
  unsigned long heapMiB = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) options.only.emplace_back(argv[++i]);
    else if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) options.limitSeconds = std::strtod(argv[++i], nullptr);
    else if (std::strcmp(argv[i], "--heap-mb") == 0 && i + 1 < argc) heapMiB = std::strtoul(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], "--tsv") == 0) options.tsv = true;
    else if (std::strcmp(argv[i], "--plan") == 0) options.plans = true;
    else positional.emplace_back(argv[i]);
  }
  const uint32_t rows = !positional.empty() ? static_cast<uint32_t>(std::strtoul(positional[0].c_str(), nullptr, 10))
                                            : 100000;
  if (rows < 2000 || rows % 7919 == 0 || positional.size() > 2 || heapMiB >= 4096) {
    std::fprintf(stderr, "usage: engine_vs_sqlite [--only TEXT]... [--limit SECONDS] [--heap-mb MB] [--plan] [--tsv] [rows >= 2000, no multiple of 7919] [work directory]\n");
    return 2;
  }
  if (heapMiB != 0) lomasql::Heap::hpSetLimit(static_cast<uint32_t>(heapMiB << 20));
  std::string work;
  if (positional.size() > 1) {
    work = positional[1];
  } else {
    char pattern[] = "/tmp/engine_vs_sqliteXXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) return 1;
    work = made;
  }
  std::filesystem::create_directories(work);
  const int rc = lomasql::bench::run(rows, work, options);
  if (positional.size() <= 1) std::filesystem::remove_all(work);
  return rc;
}
