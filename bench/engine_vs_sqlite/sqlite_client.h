// SQLite through its C API, shaped as the engine's client so that every
// case runs the same steps in both: statements prepared once and reset
// after each run, parameters bound by kind, the rows read column by column.
// The database runs with synchronous=FULL (a commit is durable when it
// returns, as the engine's), the rollback journal or the write-ahead log,
// and as much page cache as the engine's page cache holds.
//
// Contracts: any failure ends the program with SQLite's message. Handles
// returned by prepare() stay valid until the client is destroyed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/engine_vs_sqlite/bench_data.h"

namespace lomasql::bench {

class SqliteClient {
 public:
  enum class Journal { kRollback, kWal };

  // A database file at path: a new, empty one (any file there is removed
  // first), or with keep the one already there; cacheKiB of page cache.
  SqliteClient(const std::string& path, uint32_t cacheKiB, Journal journal = Journal::kRollback, bool keep = false);
  ~SqliteClient();
  SqliteClient(const SqliteClient&) = delete;
  SqliteClient& operator=(const SqliteClient&) = delete;

  void execute(const std::string& sql);
  sqlite3_stmt* prepare(const std::string& sql);  // made once per text
  // Always true: SQLite's runs have no time limit here.
  bool query(sqlite3_stmt* statement, const std::vector<Param>& params, ColumnKinds kinds, Checksum& sum);
  int32_t update(sqlite3_stmt* statement, const std::vector<Param>& params);

 private:
  void bind(sqlite3_stmt* statement, const std::vector<Param>& params);
  [[noreturn]] void fail(const std::string& what);

  sqlite3* db_ = nullptr;
  std::vector<std::pair<std::string, sqlite3_stmt*>> prepared_;  // owned
};

}  // namespace lomasql::bench
