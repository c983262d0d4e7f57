// Scan-shaped SELECTs through the statement API next to SQLite on the same
// data: a plain scan, a full scan filtered on an unindexed NUMERIC column
// and LIKE prefixes on an unindexed and an indexed text column. Each engine
// run is what the JDBC natives do for a prepared query: executeQuery, then
// every row read through the result-set peer (next and a column value),
// every call inside the native-call guard. SQLite runs the same prepared
// statements through its C API. Prints time per statement and the ratio
// engine / SQLite (best of several runs), with a checksum of the rows read
// that must agree between the two.
//
// Usage: scan_vs_sqlite [rows] [--only <substring>] [--runs <n>]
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

#include "sql_engine/foundation/store/index_keys.h"
#include "sql_engine/foundation/store/page_cache.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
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

namespace lomasql {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "scan_vs_sqlite: %s\n", what.c_str());
  std::exit(1);
}

// ---- the data, the same for both engines ----
struct Row {
  int32_t id;        // unique, scrambled
  std::string name;  // "Customer <id>", also in the indexed column LABEL
  int32_t cents;     // AMOUNT * 100
  int32_t group;     // 0..99
};

Row rowAt(uint32_t i, uint32_t rows) {
  const int32_t id = static_cast<int32_t>((uint64_t{i} * 7919u) % rows);  // 7919 is prime: a permutation
  return {id, "Customer " + std::to_string(id), (id % 1000) * 100 + 50, id % 100};
}

std::string amountText(int32_t cents) {
  return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
}

// ---- SQLite ----
class Sqlite {
 public:
  Sqlite(const std::string& path, uint32_t rows) {
    std::filesystem::remove(path);
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("cannot open " + path);
    exec("PRAGMA journal_mode=DELETE");
    exec("PRAGMA synchronous=FULL");
    const std::string cache =
        "PRAGMA cache_size=-" + std::to_string(page_cache::capacity() * page_cache::kPageSize / 1024);
    exec(cache.c_str());
    exec("CREATE TABLE t(id INTEGER, name VARCHAR(20), label VARCHAR(20), amount NUMERIC(12,2), grp INTEGER)");
    exec("CREATE INDEX t_id ON t(id)");
    exec("CREATE INDEX t_label ON t(label)");
    exec("CREATE INDEX t_grp ON t(grp)");
    sqlite3_stmt* s = prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?)");
    exec("BEGIN");
    for (uint32_t i = 0; i < rows; ++i) {
      const Row r = rowAt(i, rows);
      sqlite3_bind_int(s, 1, r.id);
      sqlite3_bind_text(s, 2, r.name.c_str(), static_cast<int>(r.name.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 3, r.name.c_str(), static_cast<int>(r.name.size()), SQLITE_STATIC);
      sqlite3_bind_double(s, 4, r.cents / 100.0);
      sqlite3_bind_int(s, 5, r.group);
      if (sqlite3_step(s) != SQLITE_DONE) fail(std::string("insert: ") + sqlite3_errmsg(db_));
      sqlite3_reset(s);
    }
    exec("COMMIT");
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

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// ---- the engine ----
template <class F>
auto nativeCall(F&& f) {
  JniFrame frame;
  return f();
}

std::string errorText(SQLErr* err) {
  std::string text;
  for (SQLErr* e = err; e != nullptr; e = e->next()) {
    text += text.empty() ? "" : "; ";
    text += e->text() != nullptr ? e->text() : "?";
    if (e->detail() != nullptr) text += std::string(" ") + e->detail();
  }
  delete err;
  return text.empty() ? "no reason given" : text;
}

SQLColumn* column(const char* name, uint32_t code, int32_t length, int32_t scale, int32_t flags) {
  return new SQLColumn(nullptr, name, flags, new SQLType(code, length, scale), -1);
}

void setField(SQLDBFFile* file, int32_t index, SQLConst* value) {
  if (file->setField(index, value, 1) == 0) fail("cannot set a field while loading");
  SQLTerm::release(value);
}

class Engine {
 public:
  Engine(const std::string& dir, uint32_t rows) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Index keys of text keep 8 characters unless told otherwise: every
    // LABEL starts "Customer", so the tag keeps the whole column to be
    // of use to a prefix search.
    setMaxSignificantChars(20);
    // The table is loaded through the store (the load is not measured).
    nativeCall([&] {
      SQLFile* made = newDbfFile(0, (dir + "/kunden.dbf").c_str());
      auto* columns = new SQLTerms(deleteObjects, 5);
      columns->append(column("ID", SQLType::kInteger, 9, 0, SQLColumn::kIndexed));
      columns->append(column("NAME", SQLType::kChar, 20, 0, 0));
      columns->append(column("LABEL", SQLType::kChar, 20, 0, SQLColumn::kIndexed));
      columns->append(column("AMOUNT", SQLType::kNumeric, 12, 2, 0));
      columns->append(column("GRP", SQLType::kInteger, 4, 0, SQLColumn::kIndexed));
      if (made->createTable(columns, nullptr) != 1) fail("cannot create the engine's table in " + dir);
      SQLTerm::release(columns);
      SQLDBFFile* file = made->asDbfFile();
      if (file == nullptr) fail("the table is no dBASE file");
      file->close();
      if (file->open(nullptr, 0) != 1) fail("cannot open the table");
      for (uint32_t i = 0; i < rows; ++i) {
        const Row r = rowAt(i, rows);
        const std::string amount = amountText(r.cents);
        file->blankRecord();
        setField(file, 0, SQLIntConst::fromInt(r.id));
        setField(file, 1, SQLCharConst::create(r.name.c_str(), r.name.size()));
        setField(file, 2, SQLCharConst::create(r.name.c_str(), r.name.size()));
        setField(file, 3, SQLNumConst::fromText(amount.c_str(), static_cast<uint32_t>(amount.size())));
        setField(file, 4, SQLIntConst::fromInt(r.group));
        if (file->appendRecord(i + 1 == rows ? 1 : 0, 0, 0) == 0) fail("cannot append a record while loading");
      }
      file->flush();
      file->close();
      SQLTerm::release(made);
      return 0;
    });
    nativeCall([&] {
      driver_ = new SQLDriver;
      SQLErr* refused = nullptr;
      const std::string url = "JDBC:ODBC:LOMA:" + dir;
      connection_ = driver_->connect(url.c_str(), &refused);
      if (connection_ == nullptr) fail("the engine refuses to connect to " + dir + ": " + errorText(refused));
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
      if (SQLErr* err = s->pendingErrors()) fail(std::string(sql) + ": " + errorText(err));
      statements_.push_back(s);
      return s;
    });
  }
  // One run as Java makes it: executeQuery, then next / getInt(1) per row.
  // Kept out of line so that a profiler can single out the measured part.
  [[gnu::noinline]] static int64_t query(SQLPreparedStatement* s) {
    auto* rs = nativeCall([&]() -> SQLResultSet* {
      if (s->executeQuery() == 0) fail("query failed: " + errorText(s->pendingErrors()));
      auto* r = static_cast<SQLResultSet*>(s->resultSet());
      return r;
    });
    int64_t sum = 0;
    while (nativeCall([&] { return rs->next(); }) != 0) {
      sum += nativeCall([&] {
        SQLConst* v = rs->columnValue(1);
        return v != nullptr ? v->asInt() : 0;
      });
      ++sum;  // the row itself
    }
    nativeCall([&] { return rs->close(); });
    return sum;
  }

 private:
  SQLDriver* driver_ = nullptr;           // one reference
  SQLConnection* connection_ = nullptr;   // one reference
  std::vector<SQLPreparedStatement*> statements_;  // one reference each
};

int64_t sqliteQuery(sqlite3_stmt* s) {
  int64_t sum = 0;
  while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int(s, 0) + 1;
  sqlite3_reset(s);
  return sum;
}

double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string timeText(double s) {
  char text[32];
  if (s < 1e-3) std::snprintf(text, sizeof text, "%.1f us", s * 1e6);
  else if (s < 1) std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
  else std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

struct Case {
  const char* name;
  const char* engineSql;  // "?" bound to the NUMERIC 900.00 when present
  const char* sqliteSql;
};

int run(uint32_t rows, const std::string& work, const std::string& only, int runs) {
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) fail("the engine cannot start");
  std::printf("scan_vs_sqlite: %u rows, SQLite %s, load average %s\n", rows, sqlite3_libversion(), [] {
    static char text[64] = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (std::fgets(text, sizeof text, f) == nullptr) text[0] = 0;
      std::fclose(f);
      if (char* cut = std::strchr(text, ' ')) if ((cut = std::strchr(cut + 1, ' '))) if ((cut = std::strchr(cut + 1, ' '))) *cut = 0;
    }
    return text;
  }());
  Sqlite lite(work + "/sqlite.db", rows);
  Engine engine(work + "/engine", rows);

  const Case cases[] = {
      {"plain scan", "SELECT id FROM kunden", "SELECT id FROM t"},
      {"full scan, filter on unindexed NUMERIC", "SELECT id FROM kunden WHERE amount > ?",
       "SELECT id FROM t WHERE amount > ?"},
      {"LIKE prefix, unindexed", "SELECT id FROM kunden WHERE name LIKE 'Customer 12%'",
       "SELECT id FROM t WHERE name LIKE 'Customer 12%'"},
      {"LIKE prefix, indexed", "SELECT id FROM kunden WHERE label LIKE 'Customer 12%'",
       "SELECT id FROM t WHERE label >= 'Customer 12' AND label < 'Customer 13'"},
  };
  std::printf("\n%-42s %12s %12s %8s\n", "case", "engine", "SQLite", "ratio");
  for (const Case& c : cases) {
    if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
    SQLPreparedStatement* s = engine.prepare(c.engineSql);
    sqlite3_stmt* l = lite.prepare(c.sqliteSql);
    if (s->parameterCount() == 1) {
      nativeCall([&] { return s->setParameter(0, SQLNumConst::fromText("900.00", 6)); });
      sqlite3_bind_double(l, 1, 900.0);
    }
    int64_t engineSum = 0, liteSum = 0;
    double engineBest = 1e30, liteBest = 1e30;
    for (int k = 0; k < runs; ++k) {
      engineBest = std::min(engineBest, seconds([&] { engineSum = Engine::query(s); }));
      liteBest = std::min(liteBest, seconds([&] { liteSum = sqliteQuery(l); }));
    }
    std::printf("%-42s %12s %12s %8.2f%s\n", c.name, timeText(engineBest).c_str(), timeText(liteBest).c_str(),
                engineBest / liteBest, engineSum != liteSum ? "  (results differ!)" : "");
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace lomasql

int main(int argc, char** argv) {
  uint32_t rows = 100000;
  std::string only;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else rows = static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 10));
  }
  if (rows < 1000) {
    std::fprintf(stderr, "usage: scan_vs_sqlite [rows >= 1000] [--only <substring>] [--runs <n>]\n");
    return 2;
  }
  char pattern[] = "/tmp/scan_vs_sqliteXXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::string work = made;
  const int rc = lomasql::run(rows, work, only, runs);
  if (std::getenv("KEEP") == nullptr) std::filesystem::remove_all(work);
  else std::fprintf(stderr, "kept %s\n", work.c_str());
  return rc;
}
