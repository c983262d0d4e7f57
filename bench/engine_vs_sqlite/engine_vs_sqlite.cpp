// The engine next to SQLite on the same data: one table of N rows (default
// 100,000) with the same two indexes in both, SQLite with synchronous=FULL,
// the rollback journal and as much page cache as the engine, every SQLite
// statement prepared once per run. Each case is a row of one table: time per
// operation in each engine and their ratio (engine / SQLite; below 1 the
// engine is faster).
//
// Usage: engine_vs_sqlite [rows] [work directory]
//
// The engine side is called as the JDBC natives call it, each call inside the
// native-call guard: a connection of the driver, a prepared INSERT and the
// connection's commit (recovery file and all); the reads go through the
// connection's table files and index searches under a shared table lock, as
// a SELECT will. A case the engine cannot run yet has no engine function: its row
// shows SQLite's time alone until the statement it needs exists; adding the
// engine side is filling in that function.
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
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/sql_init.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"

namespace lomasql {
namespace {

// ---- the data, the same for both engines ----
struct Row {
  int32_t id;        // unique, in a scrambled order as customer numbers arrive
  std::string name;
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

// A fixed sequence of keys for the lookups: the same in both engines.
std::vector<int32_t> probeKeys(uint32_t count, uint32_t rows, uint32_t span) {
  std::vector<int32_t> keys;
  uint64_t x = 12345;
  for (uint32_t i = 0; i < count; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    keys.push_back(static_cast<int32_t>((x >> 33) % (rows - span)));
  }
  return keys;
}

constexpr int32_t kFilterCents = 90000;  // the full scan keeps AMOUNT > 900

double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "engine_vs_sqlite: %s\n", what.c_str());
  std::exit(1);
}

// ---- SQLite ----
class Sqlite {
 public:
  explicit Sqlite(const std::string& path) {
    std::filesystem::remove(path);
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("cannot open " + path);
    exec("PRAGMA journal_mode=DELETE");
    exec("PRAGMA synchronous=FULL");
    // The same memory for pages as the engine's page cache.
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(page_cache::capacity() * page_cache::kPageSize / 1024);
    exec(cache.c_str());
    exec("CREATE TABLE t(id INTEGER, name VARCHAR(20), amount NUMERIC(12,2), grp INTEGER)");
    exec("CREATE INDEX t_id ON t(id)");
    exec("CREATE INDEX t_grp ON t(grp)");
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
  void insert(sqlite3_stmt* s, const Row& r) {
    sqlite3_bind_int(s, 1, r.id);
    sqlite3_bind_text(s, 2, r.name.c_str(), static_cast<int>(r.name.size()), SQLITE_STATIC);
    sqlite3_bind_double(s, 3, r.cents / 100.0);
    sqlite3_bind_int(s, 4, r.group);
    if (sqlite3_step(s) != SQLITE_DONE) fail(std::string("insert: ") + sqlite3_errmsg(db_));
    sqlite3_reset(s);
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// ---- the engine ----
SQLColumn* column(const char* name, uint32_t code, int32_t length, int32_t scale, int32_t flags) {
  return new SQLColumn(nullptr, name, flags, new SQLType(code, length, scale), -1);
}

// The texts of an error chain (which is deleted).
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

// Every engine call is made as Java makes it: inside the native-call guard,
// which may compact the heap when the call leaves.
template <class F>
auto nativeCall(F&& f) {
  JniFrame frame;
  return f();
}

class Engine {
 public:
  explicit Engine(const std::string& dir) : url_("JDBC:ODBC:LOMA:" + dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    nativeCall([&] {
      SQLFile* made = newDbfFile(0, (dir + "/kunden.dbf").c_str());
      auto* columns = new SQLTerms(deleteObjects, 4);
      columns->append(column("ID", SQLType::kInteger, 9, 0, SQLColumn::kIndexed));
      columns->append(column("NAME", SQLType::kChar, 20, 0, 0));
      columns->append(column("AMOUNT", SQLType::kNumeric, 12, 2, 0));
      columns->append(column("GRP", SQLType::kInteger, 4, 0, SQLColumn::kIndexed));
      if (made->createTable(columns, nullptr) != 1) fail("cannot create the engine's table in " + dir);
      SQLTerm::release(columns);
      SQLTerm::release(made);
      driver_ = new SQLDriver;
      SQLErr* refused = nullptr;
      connection_ = driver_->connect(url_.c_str(), &refused);
      if (connection_ == nullptr) fail("the engine refuses to connect to " + dir);
      insert_ = new SQLPreparedStatement(connection_, "INSERT INTO KUNDEN (ID, NAME, AMOUNT, GRP) VALUES (?, ?, ?, ?)");
      if (insert_->parameterCount() != 4) fail("the engine cannot prepare its INSERT: " + errorText(insert_->pendingErrors()));
      return 0;
    });
  }
  ~Engine() {
    nativeCall([&] {
      SQLTerm::release(file_);
      insert_->close();
      SQLTerm::release(insert_);
      connection_->close();
      SQLTerm::release(connection_);
      SQLTerm::release(driver_);
      return 0;
    });
  }
  SQLConnection* connection() { return connection_; }
  // The table with its ID tag ready for searches, as the connection sees it.
  SQLFile* file() {
    if (file_ == nullptr) {
      nativeCall([&] {
        int wrong = 0;
        file_ = connection_->tables()->openTable("KUNDEN", &wrong, 0);
        if (file_ == nullptr || file_->openIndexFor(file_->columns()->at(0)->asColumn()) != 1)
          fail("the engine's table or its ID index cannot be opened");
        return 0;
      });
    }
    return file_;
  }

  // Rows [from, to) through the prepared INSERT: with commit, one
  // transaction committed at the end; without, each row commits on its own.
  void insert(uint32_t from, uint32_t to, uint32_t rows, bool oneTransaction) {
    nativeCall([&] { return connection_->setAutoCommit(oneTransaction ? 0 : 1); });
    for (uint32_t i = from; i < to; ++i) {
      const Row r = rowAt(i, rows);
      const std::string amount = amountText(r.cents);
      const int32_t count = nativeCall([&] {
        insert_->setParameter(0, SQLIntConst::fromInt(r.id));
        insert_->setParameter(1, SQLCharConst::create(r.name.c_str(), r.name.size()));
        insert_->setParameter(2, SQLNumConst::fromText(amount.c_str(), static_cast<uint32_t>(amount.size())));
        insert_->setParameter(3, SQLIntConst::fromInt(r.group));
        return insert_->executeUpdate();
      });
      if (count != 1) fail("the engine's INSERT failed at row " + std::to_string(i) + ": " + errorText(insert_->pendingErrors()));
    }
    if (oneTransaction) {
      SQLErr* err = nativeCall([&] { return connection_->commit(); });
      if (err != nullptr) fail("the engine's commit failed: " + errorText(err));
    }
  }

 private:
  std::string url_;
  SQLDriver* driver_ = nullptr;                // one reference
  SQLConnection* connection_ = nullptr;        // one reference
  SQLPreparedStatement* insert_ = nullptr;     // one reference
  SQLFile* file_ = nullptr;                    // one reference, opened on first use
};

// A reading statement's table lock, as the engine takes it for every statement.
class SharedLock {
 public:
  explicit SharedLock(Engine* engine) : sync_(engine->file()->synchronizer()), owner_(engine->connection()) {
    if (SQLErr* err = sync_->lockShared(owner_)) {
      delete err;
      fail("shared lock refused");
    }
  }
  ~SharedLock() { sync_->unlockShared(owner_); }

 private:
  SQLSynchronizer* sync_;
  SQLTerm* owner_;  // the reading connection
};

// ---- the table of cases ----
struct Case {
  std::string name;                         // what one operation is
  uint64_t operations;                      // per run
  std::function<int64_t()> engine;          // one run; its checksum. Empty: not yet possible
  std::function<int64_t()> sqlite;          // one run; the same checksum
  int runs = 3;                             // the best counts
};

struct Result {
  double engine = -1;  // seconds per operation, -1: not run
  double sqlite = -1;
};

// The best of a few runs: the least disturbed by the rest of the machine.
double perOperation(const Case& c, const std::function<int64_t()>& run, int64_t* checksum) {
  double best = 1e30;
  for (int k = 0; k < c.runs; ++k) best = std::min(best, seconds([&] { *checksum = run(); }));
  return best / static_cast<double>(c.operations);
}

std::string timeText(double s) {
  char text[32];
  if (s < 0) return "-";
  if (s < 1e-3) std::snprintf(text, sizeof text, "%.2f us", s * 1e6);
  else if (s < 1) std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
  else std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

int run(uint32_t rows, const std::string& work) {
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) fail("the engine cannot start");
  std::printf("engine_vs_sqlite: %u rows, SQLite %s (synchronous=FULL, rollback journal), page cache %u KiB\n",
              rows, sqlite3_libversion(), page_cache::capacity() * page_cache::kPageSize / 1024);

  // Each engine loads its table in one transaction: the bulk-insert case.
  Sqlite* lite = nullptr;
  Engine* engine = nullptr;
  std::vector<Case> cases;
  cases.push_back({"bulk insert of all rows, one transaction (per row)", rows,
                   [&] {
                     delete engine;
                     engine = new Engine(work + "/engine");
                     engine->insert(0, rows, rows, true);
                     return int64_t{engine->file()->recordCount()};
                   },
                   [&] {
                     delete lite;
                     lite = new Sqlite(work + "/sqlite.db");
                     sqlite3_stmt* insert = lite->prepare("INSERT INTO t VALUES (?, ?, ?, ?)");
                     lite->exec("BEGIN");
                     for (uint32_t i = 0; i < rows; ++i) lite->insert(insert, rowAt(i, rows));
                     lite->exec("COMMIT");
                     return int64_t{rows};
                   },
                   1});

  // Index searches of span keys from each start: the sum of the rows' GRP.
  auto keySearches = [&](const char* name, uint32_t count, int32_t span, const char* sql) {
    const std::vector<int32_t> starts = probeKeys(count, rows, static_cast<uint32_t>(span));
    cases.push_back({name, starts.size(),
                     [&engine, starts, span] {
                       SQLFile* f = engine->file();
                       int64_t sum = 0;
                       for (int32_t low : starts) {
                         sum += nativeCall([&] {
                           SharedLock lock(engine);
                           int64_t part = 0;
                           f->indexSearch(0, SQLIntConst::fromInt(low), SQLIntConst::fromInt(low + span - 1), 0);
                           for (int ok = f->firstHit(); ok == 1; ok = f->nextHit()) {
                             SQLConst* v = f->getValue(3);
                             part += v->asInt();
                             SQLTerm::release(v);
                           }
                           return part;
                         });
                       }
                       return sum;
                     },
                     [&lite, starts, span, sql] {
                       sqlite3_stmt* s = lite->prepare(sql);
                       const bool range = sqlite3_bind_parameter_count(s) == 2;
                       int64_t sum = 0;
                       for (int32_t low : starts) {
                         sqlite3_bind_int(s, 1, low);
                         if (range) sqlite3_bind_int(s, 2, low + span - 1);
                         while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int(s, 0);
                         sqlite3_reset(s);
                       }
                       return sum;
                     }});
  };
  keySearches("point select on the indexed key", 20000, 1, "SELECT grp FROM t WHERE id = ?");
  keySearches("range scan of 1,000 keys (per range)", 200, 1000, "SELECT grp FROM t WHERE id BETWEEN ? AND ?");

  cases.push_back({"full scan with a filter on an unindexed column (per scan)", 3,
                   [&] {
                     SQLFile* f = engine->file();
                     int64_t count = 0;
                     for (int k = 0; k < 3; ++k) {
                       count += nativeCall([&] {
                         SharedLock lock(engine);
                         int64_t part = 0;
                         for (int ok = f->firstRecord(); ok == 1; ok = f->nextRecord()) {
                           SQLConst* v = f->getValue(2);
                           if (v->asDouble() > kFilterCents / 100.0) ++part;
                           SQLTerm::release(v);
                         }
                         return part;
                       });
                     }
                     return count;
                   },
                   [&] {
                     sqlite3_stmt* s = lite->prepare("SELECT id FROM t WHERE amount > ?");
                     int64_t count = 0;
                     for (int k = 0; k < 3; ++k) {
                       sqlite3_bind_double(s, 1, kFilterCents / 100.0);
                       while (sqlite3_step(s) == SQLITE_ROW) ++count;
                       sqlite3_reset(s);
                     }
                     return count;
                   }});

  constexpr uint32_t kSingles = 50;
  cases.push_back({"single-row insert, auto-commit", kSingles,
                   [&] {
                     engine->insert(rows, rows + kSingles, rows + kSingles, false);
                     return int64_t{kSingles};
                   },
                   [&] {
                     sqlite3_stmt* s = lite->prepare("INSERT INTO t VALUES (?, ?, ?, ?)");
                     for (uint32_t i = 0; i < kSingles; ++i) lite->insert(s, rowAt(rows + i, rows + kSingles));
                     return int64_t{kSingles};
                   }});

  // Statement-level cases: SQLite's side now, the engine's once SELECT runs.
  const char* const statementCases[][2] = {
      {"LIKE prefix", "SELECT count(*) FROM t WHERE name LIKE 'Customer 12%'"},
      {"GROUP BY", "SELECT grp, count(*), sum(amount) FROM t GROUP BY grp"},
      {"ORDER BY", "SELECT id FROM t WHERE grp = 7 ORDER BY name"},
      {"DISTINCT", "SELECT DISTINCT grp FROM t"},
      {"IN (SELECT)", "SELECT count(*) FROM t WHERE id IN (SELECT id FROM t WHERE grp = 3)"},
      {"two-table indexed join", "SELECT count(*) FROM t a JOIN t b ON b.id = a.id WHERE a.grp = 5"},
  };
  for (const auto& sc : statementCases) {
    const std::string sql = sc[1];
    cases.push_back({std::string(sc[0]) + " (per statement)", 1, nullptr, [&lite, sql] {
                       sqlite3_stmt* s = lite->prepare(sql.c_str());
                       int64_t n = 0;
                       while (sqlite3_step(s) == SQLITE_ROW) ++n;
                       return n;
                     },
                     1});
  }

  std::printf("\n%-62s %12s %12s %8s\n", "case", "engine", "SQLite", "ratio");
  for (const Case& c : cases) {
    Result r;
    int64_t engineSum = 0, liteSum = 0;
    r.sqlite = perOperation(c, c.sqlite, &liteSum);
    if (c.engine) r.engine = perOperation(c, c.engine, &engineSum);
    std::string ratio = "-";
    if (r.engine >= 0 && r.sqlite > 0) {
      char text[16];
      std::snprintf(text, sizeof text, "%.2f", r.engine / r.sqlite);
      ratio = text;
    }
    std::printf("%-62s %12s %12s %8s%s\n", c.name.c_str(), timeText(r.engine).c_str(), timeText(r.sqlite).c_str(),
                ratio.c_str(), c.engine && engineSum != liteSum ? "  (results differ!)" : "");
    std::fflush(stdout);
  }
  delete engine;
  delete lite;
  return 0;
}

}  // namespace
}  // namespace lomasql

int main(int argc, char** argv) {
  const uint32_t rows = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
  if (rows < 2000) {
    std::fprintf(stderr, "usage: engine_vs_sqlite [rows >= 2000] [work directory]\n");
    return 2;
  }
  std::string work;
  if (argc > 2) {
    work = argv[2];
  } else {
    char pattern[] = "/tmp/engine_vs_sqliteXXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) return 1;
    work = made;
  }
  std::filesystem::create_directories(work);
  const int rc = lomasql::run(rows, work);
  if (argc <= 2) std::filesystem::remove_all(work);
  return rc;
}
