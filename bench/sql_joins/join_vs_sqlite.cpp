// Joins and subqueries, the engine next to SQLite on the same three tables:
// ORDERS (N rows), CUSTOMERS (N / 10) and PRODUCTS (1,000), each with an
// index on its key, ORDERS also on CUST and GRP but not on PROD (a foreign
// key left unindexed: only the smaller table can be searched on it). Each
// case is a query run as the JDBC natives run it (a prepared statement of
// the connection, executeQuery, every row read through the result-set
// peer, every call inside the native-call guard) and as a prepared SQLite
// statement; the table gives the best time of a few runs in each, their
// ratio (engine / SQLite) and the engine's plan.
//
// Usage: join_vs_sqlite [rows] [--only <substring>] [--plans]
// Both engines must return the same number of rows and the same checksum
// (of the first column, rows as a multiset); a difference stops the program.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/engine_vs_sqlite/bench_data.h"
#include "bench/engine_vs_sqlite/bench_timing.h"
#include "bench/engine_vs_sqlite/engine_client.h"
#include "bench/engine_vs_sqlite/sqlite_client.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/sql_init.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"

namespace lomasql::bench {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "join_vs_sqlite: %s\n", what.c_str());
  std::exit(1);
}

// ---- the data ----
constexpr int32_t kProducts = 1000;

struct OrderRow {
  int32_t id, cust, prod, amount, grp;
};
// Customers above N / 12 have no orders (the outer join's NULL rows).
OrderRow orderRowAt(int32_t i, int32_t rows) {
  const auto s = static_cast<int32_t>((int64_t{i} * 7919) % rows);
  return {s, s / 12, (s * 31) % kProducts, (s * 37) % 1000, s % 100};
}
int32_t customerRegion(int32_t c) { return c % 50; }
std::string productName(int32_t p) { return "Product " + std::to_string(p); }

struct Query {
  const char* name;
  const char* engine;
  const char* sqlite;  // null: the same text
};

// P0.PID IN (SELECT P1.PID FROM PRODUCTS P1 WHERE P1.PID IN (... WHERE
// Pn.PID < 5)): the rows of P0.PID < 5 through a nesting of subqueries.
std::string nestedIn(int depth) {
  std::string sql = "SELECT P0.PID FROM PRODUCTS P0";
  std::string tail;
  for (int d = 1; d <= depth; ++d) {
    const std::string p = "P" + std::to_string(d);
    sql += " WHERE P" + std::to_string(d - 1) + ".PID IN (SELECT " + p + ".PID FROM PRODUCTS " + p;
    tail += ")";
  }
  return sql + " WHERE P" + std::to_string(depth) + ".PID < 5" + tail;
}
const std::string kNestedIn = nestedIn(20);

// clang-format off
const Query kQueries[] = {
  {"2-table join, indexed filter", "SELECT O.OID, C.NAME FROM ORDERS O, CUSTOMERS C WHERE O.CUST = C.CID AND O.GRP = 7", nullptr},
  {"2-table join, all orders", "SELECT O.OID, C.NAME FROM ORDERS O, CUSTOMERS C WHERE O.CUST = C.CID", nullptr},
  {"2-table join, key only in the small table", "SELECT O.OID, P.PNAME FROM ORDERS O, PRODUCTS P WHERE O.PROD = P.PID", nullptr},
  {"3-table join", "SELECT O.OID, C.NAME, P.PNAME FROM ORDERS O, CUSTOMERS C, PRODUCTS P WHERE O.CUST = C.CID AND O.PROD = P.PID", nullptr},
  {"3-table join, filtered customers", "SELECT O.OID, C.NAME, P.PNAME FROM ORDERS O, CUSTOMERS C, PRODUCTS P WHERE O.CUST = C.CID AND O.PROD = P.PID AND C.REGION = 3", nullptr},
  {"join by key beside a wide range of the inner table", "SELECT C.CID, O.OID FROM CUSTOMERS C, ORDERS O WHERE C.CID < 200 AND O.CUST = C.CID AND O.GRP > 40", nullptr},
  {"outer join", "SELECT C.CID, O.OID FROM CUSTOMERS C, ORDERS O WHERE C.CID = O.CUST(+)",
   "SELECT C.CID, O.OID FROM CUSTOMERS C LEFT JOIN ORDERS O ON C.CID = O.CUST"},
  {"IN (SELECT)", "SELECT O.OID FROM ORDERS O WHERE O.CUST IN (SELECT C.CID FROM CUSTOMERS C WHERE C.REGION = 3)", nullptr},
  {"IN (SELECT) over an indexed subquery filter", "SELECT O.OID FROM ORDERS O WHERE O.OID IN (SELECT W.OID FROM ORDERS W WHERE W.GRP = 3)", nullptr},
  {"IN (SELECT) on an unindexed column", "SELECT O.OID FROM ORDERS O WHERE O.PROD IN (SELECT P.PID FROM PRODUCTS P WHERE P.PID < 20)", nullptr},
  {"correlated EXISTS", "SELECT C.CID FROM CUSTOMERS C WHERE EXISTS (SELECT O.OID FROM ORDERS O WHERE O.CUST = C.CID AND O.AMOUNT > 900)", nullptr},
  {"correlated NOT EXISTS", "SELECT C.CID FROM CUSTOMERS C WHERE NOT EXISTS (SELECT O.OID FROM ORDERS O WHERE O.CUST = C.CID)", nullptr},
  {"IN (SELECT ... GROUP BY ... HAVING SUM)", "SELECT O.OID FROM ORDERS O WHERE O.GRP IN (SELECT W.GRP FROM ORDERS W GROUP BY W.GRP HAVING SUM(W.AMOUNT) > 500 * COUNT(*))", nullptr},
  {"uncorrelated EXISTS beside a row test", "SELECT O.OID FROM ORDERS O WHERE O.AMOUNT > 990 OR EXISTS (SELECT P.PID FROM PRODUCTS P WHERE P.PNAME = 'none')", nullptr},
  {"correlated EXISTS, outer values repeating", "SELECT O.OID FROM ORDERS O WHERE EXISTS (SELECT C.CID FROM CUSTOMERS C WHERE C.CID = O.CUST AND C.REGION = 3)", nullptr},
  // SQLite's parser takes no such nesting: it runs the flat query of the same rows.
  {"nested IN (SELECT), 20 levels (SQLite flat)", kNestedIn.c_str(), "SELECT P0.PID FROM PRODUCTS P0 WHERE P0.PID < 5"},
};
// clang-format on

// ---- SQLite: the same rows through its client ----
void loadSqlite(SqliteClient& lite, int32_t rows) {
  lite.execute("CREATE TABLE ORDERS(OID INTEGER, CUST INTEGER, PROD INTEGER, AMOUNT INTEGER, GRP INTEGER)");
  lite.execute("CREATE TABLE CUSTOMERS(CID INTEGER, NAME VARCHAR(20), REGION INTEGER)");
  lite.execute("CREATE TABLE PRODUCTS(PID INTEGER, PNAME VARCHAR(20))");
  lite.execute("BEGIN");
  sqlite3_stmt* o = lite.prepare("INSERT INTO ORDERS VALUES (?, ?, ?, ?, ?)");
  for (int32_t i = 0; i < rows; ++i) {
    const OrderRow r = orderRowAt(i, rows);
    lite.update(o, {Param::integer(r.id), Param::integer(r.cust), Param::integer(r.prod), Param::integer(r.amount),
                    Param::integer(r.grp)});
  }
  sqlite3_stmt* c = lite.prepare("INSERT INTO CUSTOMERS VALUES (?, ?, ?)");
  for (int32_t i = 0; i < rows / 10; ++i)
    lite.update(c, {Param::integer(i), Param::string(customerName(i)), Param::integer(customerRegion(i))});
  sqlite3_stmt* p = lite.prepare("INSERT INTO PRODUCTS VALUES (?, ?)");
  for (int32_t i = 0; i < kProducts; ++i) lite.update(p, {Param::integer(i), Param::string(productName(i))});
  lite.execute("COMMIT");
  lite.execute("CREATE INDEX O_OID ON ORDERS(OID)");
  lite.execute("CREATE INDEX O_CUST ON ORDERS(CUST)");
  lite.execute("CREATE INDEX O_GRP ON ORDERS(GRP)");
  lite.execute("CREATE INDEX C_CID ON CUSTOMERS(CID)");
  lite.execute("CREATE INDEX P_PID ON PRODUCTS(PID)");
  lite.execute("ANALYZE");
}

// ---- the engine ----
SQLColumn* column(const char* name, uint32_t code, int32_t length, int32_t flags) {
  return new SQLColumn(nullptr, name, flags, new SQLType(code, length, 0), -1);
}

// Creates a table file and appends its rows through the file (the load is
// not measured).
void createTable(const std::string& dir, const char* name, std::initializer_list<SQLColumn*> columns, int32_t rows,
                 const std::function<std::vector<SQLConst*>(int32_t)>& row) {
  {
    JniFrame frame;
    auto* tables = new SQLTables(dir.c_str(), 300, nullptr);
    auto* list = new SQLTerms(deleteObjects, 8);
    for (SQLColumn* c : columns) list->append(c);
    auto* create = new SQLTable(name, list, static_cast<SQLTables*>(tables->addRef()), 0, 0);
    create->setOption0(1);
    if (create->prepare() == 0 || create->execute() == 0) fail(std::string("cannot create ") + name);
    SQLDBFFile* f = create->takeFile(0)->asDbfFile();
    if (f == nullptr || f->open(nullptr, 0) != 1) fail(std::string("cannot open ") + name);
    for (int32_t i = 0; i < rows; ++i) {
      f->blankRecord();
      const std::vector<SQLConst*> values = row(i);
      for (size_t k = 0; k < values.size(); ++k) {
        f->setField(f->columns()->at(static_cast<uint32_t>(k))->asColumn()->index(), values[k], 1);
        SQLTerm::release(values[k]);
      }
      f->appendRecord(i + 1 == rows ? 1 : 0, 0, 0);
    }
    f->flush();
    f->close();
    SQLTerm::release(create);
    SQLTerm::release(tables);
  }
}

SQLConst* text(const std::string& s) { return SQLCharConst::create(s.data(), s.size()); }

void loadEngine(const std::string& dir, int32_t rows) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  createTable(dir, "ORDERS",
              {column("OID", SQLType::kInteger, 9, SQLColumn::kIndexed),
               column("CUST", SQLType::kInteger, 9, SQLColumn::kIndexed), column("PROD", SQLType::kInteger, 9, 0),
               column("AMOUNT", SQLType::kInteger, 9, 0), column("GRP", SQLType::kInteger, 4, SQLColumn::kIndexed)},
              rows, [rows](int32_t i) {
                const OrderRow r = orderRowAt(i, rows);
                return std::vector<SQLConst*>{SQLIntConst::fromInt(r.id), SQLIntConst::fromInt(r.cust),
                                              SQLIntConst::fromInt(r.prod), SQLIntConst::fromInt(r.amount),
                                              SQLIntConst::fromInt(r.grp)};
              });
  createTable(dir, "CUSTOMERS",
              {column("CID", SQLType::kInteger, 9, SQLColumn::kIndexed), column("NAME", SQLType::kChar, 20, 0),
               column("REGION", SQLType::kInteger, 4, 0)},
              rows / 10, [](int32_t i) {
                return std::vector<SQLConst*>{SQLIntConst::fromInt(i), text(customerName(i)),
                                              SQLIntConst::fromInt(customerRegion(i))};
              });
  createTable(dir, "PRODUCTS",
              {column("PID", SQLType::kInteger, 9, SQLColumn::kIndexed), column("PNAME", SQLType::kChar, 20, 0)},
              kProducts, [](int32_t i) {
                return std::vector<SQLConst*>{SQLIntConst::fromInt(i), text(productName(i))};
              });
}

int run(int32_t rows, const std::string& only, bool plans, int runs) {
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) fail("the engine cannot start");
  char pattern[] = "/tmp/joinbenchXXXXXX";
  const std::string work = ::mkdtemp(pattern);
  std::printf("join_vs_sqlite: ORDERS %d rows, CUSTOMERS %d, PRODUCTS %d; SQLite %s; best of %d\n", rows, rows / 10,
              kProducts, sqlite3_libversion(), runs);
  loadEngine(work + "/engine", rows);
  auto engine = std::make_unique<EngineClient>(work + "/engine", /*keep=*/true);
  auto lite = std::make_unique<SqliteClient>(work + "/sqlite.db", 32768);
  loadSqlite(*lite, rows);
  std::printf("%-44s %12s %12s %8s %10s\n", "case", "engine", "SQLite", "ratio", "rows");
  for (const Query& q : kQueries) {
    if (!only.empty() && std::string(q.name).find(only) == std::string::npos) continue;
    const jint s = engine->prepare(q.engine);
    engine->setPlanned(s, true);
    sqlite3_stmt* l = lite->prepare(q.sqlite != nullptr ? q.sqlite : q.engine);
    std::string plan;
    Checksum mine(false), theirs(false);
    double best = 1e30, bestLite = 1e30;
    for (int k = 0; k < runs; ++k) {
      mine = Checksum(false);
      theirs = Checksum(false);
      best = std::min(best, seconds([&] { engine->query(s, {}, "i", mine); }));
      if (k == 0) plan = engine->plan(s);
      bestLite = std::min(bestLite, seconds([&] { lite->query(l, {}, "i", theirs); }));
    }
    if (mine.value() != theirs.value()) {
      fail(std::string(q.name) + ": the engine gives " + std::to_string(mine.rows()) + " rows (checksum " +
           std::to_string(mine.value()) + "), SQLite " + std::to_string(theirs.rows()) + " (checksum " +
           std::to_string(theirs.value()) + ")");
    }
    std::printf("%-44s %12s %12s %8.2f %10lld\n", q.name, timeText(best).c_str(), timeText(bestLite).c_str(),
                best / bestLite, static_cast<long long>(mine.rows()));
    if (plans) {
      for (char& c : plan) c = c == '\n' ? ';' : c;
      std::printf("    plan: %s\n", plan.c_str());
    }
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
  int32_t rows = 100000;
  std::string only;
  bool plans = false;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--plans") plans = true;
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else rows = std::max(1000, std::atoi(a.c_str()));
  }
  return lomasql::bench::run(rows, only, plans, runs);
}
