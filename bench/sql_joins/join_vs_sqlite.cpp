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
// (the sum of the first column); a difference stops the program.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/sql_init.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"

namespace lomasql {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "join_vs_sqlite: %s\n", what.c_str());
  std::exit(1);
}

template <class F>
auto nativeCall(F&& f) {
  JniFrame frame;
  return f();
}

// ---- the data ----
constexpr int32_t kProducts = 1000;

struct Order {
  int32_t id, cust, prod, amount, grp;
};
// Customers above N / 12 have no orders (the outer join's NULL rows).
Order orderAt(int32_t i, int32_t rows) {
  const auto s = static_cast<int32_t>((int64_t{i} * 7919) % rows);
  return {s, s / 12, (s * 31) % kProducts, (s * 37) % 1000, s % 100};
}
std::string customerName(int32_t c) { return "Customer " + std::to_string(c); }
int32_t regionOf(int32_t c) { return c % 50; }
std::string productName(int32_t p) { return "Product " + std::to_string(p); }

struct Query {
  const char* name;
  const char* engine;
  const char* sqlite;  // null: the same text
};

// clang-format off
const Query kQueries[] = {
  {"2-table join, indexed filter", "SELECT O.OID, C.NAME FROM ORDERS O, CUSTOMERS C WHERE O.CUST = C.CID AND O.GRP = 7", nullptr},
  {"2-table join, all orders", "SELECT O.OID, C.NAME FROM ORDERS O, CUSTOMERS C WHERE O.CUST = C.CID", nullptr},
  {"2-table join, key only in the small table", "SELECT O.OID, P.PNAME FROM ORDERS O, PRODUCTS P WHERE O.PROD = P.PID", nullptr},
  {"3-table join", "SELECT O.OID, C.NAME, P.PNAME FROM ORDERS O, CUSTOMERS C, PRODUCTS P WHERE O.CUST = C.CID AND O.PROD = P.PID", nullptr},
  {"3-table join, filtered customers", "SELECT O.OID, C.NAME, P.PNAME FROM ORDERS O, CUSTOMERS C, PRODUCTS P WHERE O.CUST = C.CID AND O.PROD = P.PID AND C.REGION = 3", nullptr},
  {"outer join", "SELECT C.CID, O.OID FROM CUSTOMERS C, ORDERS O WHERE C.CID = O.CUST(+)",
   "SELECT C.CID, O.OID FROM CUSTOMERS C LEFT JOIN ORDERS O ON C.CID = O.CUST"},
  {"IN (SELECT)", "SELECT O.OID FROM ORDERS O WHERE O.CUST IN (SELECT C.CID FROM CUSTOMERS C WHERE C.REGION = 3)", nullptr},
  {"IN (SELECT) over an indexed subquery filter", "SELECT O.OID FROM ORDERS O WHERE O.OID IN (SELECT W.OID FROM ORDERS W WHERE W.GRP = 3)", nullptr},
  {"IN (SELECT) on an unindexed column", "SELECT O.OID FROM ORDERS O WHERE O.PROD IN (SELECT P.PID FROM PRODUCTS P WHERE P.PID < 20)", nullptr},
  {"correlated EXISTS", "SELECT C.CID FROM CUSTOMERS C WHERE EXISTS (SELECT O.OID FROM ORDERS O WHERE O.CUST = C.CID AND O.AMOUNT > 900)", nullptr},
  {"correlated NOT EXISTS", "SELECT C.CID FROM CUSTOMERS C WHERE NOT EXISTS (SELECT O.OID FROM ORDERS O WHERE O.CUST = C.CID)", nullptr},
};
// clang-format on

struct Answer {
  int64_t rows = 0;
  int64_t sum = 0;  // of the first column
  bool operator==(const Answer& o) const { return rows == o.rows && sum == o.sum; }
};

// ---- SQLite ----
class Sqlite {
 public:
  explicit Sqlite(const std::string& path, int32_t rows) {
    std::filesystem::remove(path);
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("cannot open " + path);
    exec("PRAGMA cache_size=-32768");
    exec("CREATE TABLE ORDERS(OID INTEGER, CUST INTEGER, PROD INTEGER, AMOUNT INTEGER, GRP INTEGER)");
    exec("CREATE TABLE CUSTOMERS(CID INTEGER, NAME VARCHAR(20), REGION INTEGER)");
    exec("CREATE TABLE PRODUCTS(PID INTEGER, PNAME VARCHAR(20))");
    exec("BEGIN");
    sqlite3_stmt* o = prepare("INSERT INTO ORDERS VALUES (?, ?, ?, ?, ?)");
    for (int32_t i = 0; i < rows; ++i) {
      const Order r = orderAt(i, rows);
      const int32_t v[] = {r.id, r.cust, r.prod, r.amount, r.grp};
      for (int k = 0; k < 5; ++k) sqlite3_bind_int(o, k + 1, v[k]);
      step(o);
    }
    sqlite3_stmt* c = prepare("INSERT INTO CUSTOMERS VALUES (?, ?, ?)");
    for (int32_t i = 0; i < rows / 10; ++i) {
      const std::string name = customerName(i);
      sqlite3_bind_int(c, 1, i);
      sqlite3_bind_text(c, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(c, 3, regionOf(i));
      step(c);
    }
    sqlite3_stmt* p = prepare("INSERT INTO PRODUCTS VALUES (?, ?)");
    for (int32_t i = 0; i < kProducts; ++i) {
      const std::string name = productName(i);
      sqlite3_bind_int(p, 1, i);
      sqlite3_bind_text(p, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      step(p);
    }
    exec("COMMIT");
    exec("CREATE INDEX O_OID ON ORDERS(OID)");
    exec("CREATE INDEX O_CUST ON ORDERS(CUST)");
    exec("CREATE INDEX O_GRP ON ORDERS(GRP)");
    exec("CREATE INDEX C_CID ON CUSTOMERS(CID)");
    exec("CREATE INDEX P_PID ON PRODUCTS(PID)");
    exec("ANALYZE");
  }
  ~Sqlite() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string text = error != nullptr ? error : "?";
      sqlite3_free(error);
      fail(std::string(sql) + ": " + text);
    }
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) fail(std::string(sql) + ": " + sqlite3_errmsg(db_));
    statements_.push_back(s);
    return s;
  }
  void step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) fail(sqlite3_errmsg(db_));
    sqlite3_reset(s);
  }
  Answer run(sqlite3_stmt* s) {
    Answer a;
    while (sqlite3_step(s) == SQLITE_ROW) {
      ++a.rows;
      a.sum += sqlite3_column_int64(s, 0);
    }
    sqlite3_reset(s);
    return a;
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// ---- the engine ----
SQLColumn* column(const char* name, uint32_t code, int32_t length, int32_t flags) {
  return new SQLColumn(nullptr, name, flags, new SQLType(code, length, 0), -1);
}

// Creates a table file and appends its rows through the file (the load is
// not measured).
void createTable(const std::string& dir, const char* name, std::initializer_list<SQLColumn*> columns, int32_t rows,
                 const std::function<std::vector<SQLConst*>(int32_t)>& row) {
  nativeCall([&] {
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
    return 0;
  });
}

SQLConst* text(const std::string& s) { return SQLCharConst::create(s.data(), s.size()); }

std::string errorText(SQLErr* err) {
  std::string t;
  for (SQLErr* e = err; e != nullptr; e = e->next()) {
    t += (e->text() != nullptr ? e->text() : "?") + std::string(" ");
    if (e->detail() != nullptr) t += std::string(e->detail()) + " ";
  }
  delete err;
  return t;
}

class Engine {
 public:
  Engine(const std::string& dir, int32_t rows) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    createTable(dir, "ORDERS",
                {column("OID", SQLType::kInteger, 9, SQLColumn::kIndexed),
                 column("CUST", SQLType::kInteger, 9, SQLColumn::kIndexed), column("PROD", SQLType::kInteger, 9, 0),
                 column("AMOUNT", SQLType::kInteger, 9, 0), column("GRP", SQLType::kInteger, 4, SQLColumn::kIndexed)},
                rows, [rows](int32_t i) {
                  const Order r = orderAt(i, rows);
                  return std::vector<SQLConst*>{SQLIntConst::fromInt(r.id), SQLIntConst::fromInt(r.cust),
                                                SQLIntConst::fromInt(r.prod), SQLIntConst::fromInt(r.amount),
                                                SQLIntConst::fromInt(r.grp)};
                });
    createTable(dir, "CUSTOMERS",
                {column("CID", SQLType::kInteger, 9, SQLColumn::kIndexed), column("NAME", SQLType::kChar, 20, 0),
                 column("REGION", SQLType::kInteger, 4, 0)},
                rows / 10, [](int32_t i) {
                  return std::vector<SQLConst*>{SQLIntConst::fromInt(i), text(customerName(i)),
                                                SQLIntConst::fromInt(regionOf(i))};
                });
    createTable(dir, "PRODUCTS",
                {column("PID", SQLType::kInteger, 9, SQLColumn::kIndexed), column("PNAME", SQLType::kChar, 20, 0)},
                kProducts, [](int32_t i) {
                  return std::vector<SQLConst*>{SQLIntConst::fromInt(i), text(productName(i))};
                });
    nativeCall([&] {
      driver_ = new SQLDriver;
      SQLErr* refused = nullptr;
      const std::string url = "JDBC:ODBC:LOMA:" + dir;
      connection_ = driver_->connect(url.c_str(), &refused);
      if (connection_ == nullptr) fail("the engine refuses to connect to " + dir);
      return 0;
    });
  }
  ~Engine() {
    nativeCall([&] {
      for (SQLPreparedStatement* s : statements_) {
        s->close();
        SQLTerm::release(s);
      }
      connection_->close();
      SQLTerm::release(connection_);
      SQLTerm::release(driver_);
      return 0;
    });
  }
  SQLPreparedStatement* prepare(const char* sql) {
    return nativeCall([&] {
      auto* s = new SQLPreparedStatement(connection_, sql);
      if (s->hasPendingErrors() != 0) fail(std::string(sql) + ": " + errorText(s->pendingErrors()));
      s->setGeneratePlan(1);
      statements_.push_back(s);
      return s;
    });
  }
  Answer run(SQLPreparedStatement* s, std::string* plan) {
    auto* rs = nativeCall([&]() -> SQLResultSet* {
      if (s->executeQuery() == 0) fail("query failed: " + errorText(s->pendingErrors()));
      if (plan != nullptr && s->plan() != nullptr) *plan = s->plan();
      return dynamic_cast<SQLResultSet*>(s->resultSet());
    });
    if (rs == nullptr) fail("no result set");
    Answer a;
    for (;;) {
      const bool more = nativeCall([&] {
        if (rs->next() == 0) return false;
        SQLConst* v = rs->columnValue(1);
        a.sum += v != nullptr && rs->wasNull() == 0 ? v->asInt() : 0;
        return true;
      });
      if (!more) break;
      ++a.rows;
    }
    nativeCall([&] { return rs->close(); });
    return a;
  }

 private:
  SQLDriver* driver_ = nullptr;
  SQLConnection* connection_ = nullptr;
  std::vector<SQLPreparedStatement*> statements_;
};

double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string timeText(double s) {
  char t[32];
  if (s < 1e-3) std::snprintf(t, sizeof t, "%.1f us", s * 1e6);
  else if (s < 1) std::snprintf(t, sizeof t, "%.2f ms", s * 1e3);
  else std::snprintf(t, sizeof t, "%.2f s", s);
  return t;
}

int run(int32_t rows, const std::string& only, bool plans, int runs) {
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) fail("the engine cannot start");
  char pattern[] = "/tmp/joinbenchXXXXXX";
  const std::string work = ::mkdtemp(pattern);
  std::printf("join_vs_sqlite: ORDERS %d rows, CUSTOMERS %d, PRODUCTS %d; SQLite %s; best of %d\n", rows, rows / 10,
              kProducts, sqlite3_libversion(), runs);
  auto* engine = new Engine(work + "/engine", rows);
  auto* lite = new Sqlite(work + "/sqlite.db", rows);
  std::printf("%-44s %12s %12s %8s %10s\n", "case", "engine", "SQLite", "ratio", "rows");
  for (const Query& q : kQueries) {
    if (!only.empty() && std::string(q.name).find(only) == std::string::npos) continue;
    SQLPreparedStatement* s = engine->prepare(q.engine);
    sqlite3_stmt* l = lite->prepare(q.sqlite != nullptr ? q.sqlite : q.engine);
    std::string plan;
    Answer mine, theirs;
    double best = 1e30, bestLite = 1e30;
    for (int k = 0; k < runs; ++k) {
      best = std::min(best, seconds([&] { mine = engine->run(s, k == 0 ? &plan : nullptr); }));
      bestLite = std::min(bestLite, seconds([&] { theirs = lite->run(l); }));
    }
    if (!(mine == theirs)) {
      fail(std::string(q.name) + ": the engine gives " + std::to_string(mine.rows) + " rows (sum " +
           std::to_string(mine.sum) + "), SQLite " + std::to_string(theirs.rows) + " (sum " +
           std::to_string(theirs.sum) + ")");
    }
    std::printf("%-44s %12s %12s %8.2f %10lld\n", q.name, timeText(best).c_str(), timeText(bestLite).c_str(),
                best / bestLite, static_cast<long long>(mine.rows));
    if (plans) {
      for (char& c : plan) c = c == '\n' ? ';' : c;
      std::printf("    plan: %s\n", plan.c_str());
    }
    std::fflush(stdout);
  }
  delete lite;
  delete engine;
  std::filesystem::remove_all(work);
  return 0;
}

}  // namespace
}  // namespace lomasql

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
  return lomasql::run(rows, only, plans, runs);
}
