// SQLite through its C API, step for step as the engine's client.
#include "bench/engine_vs_sqlite/sqlite_client.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace lomasql::bench {

SqliteClient::SqliteClient(const std::string& path, uint32_t cacheKiB, Journal journal, bool keep) {
  if (!keep) {
    // The side files go too, because SQLite could take a leftover journal for the new database's
    // own. Removing a missing file is no error.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  }
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("cannot open " + path);
  execute(journal == Journal::kWal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
  execute("PRAGMA synchronous=FULL");
  // A negative cache_size counts KiB, a positive one pages: 2048 becomes -2048, which is 2 MiB.
  execute("PRAGMA cache_size=-" + std::to_string(cacheKiB));
}

SqliteClient::~SqliteClient() {
  // Statements go first: sqlite3_close refuses to close a connection that still has some.
  for (const auto& p : prepared_) sqlite3_finalize(p.second);
  sqlite3_close(db_);
}

void SqliteClient::fail(const std::string& what) {
  std::fprintf(stderr, "SQLite: %s: %s\n", what.c_str(), sqlite3_errmsg(db_));
  std::exit(1);
}

void SqliteClient::execute(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error != nullptr ? error : "?";
    sqlite3_free(error);
    fail(sql + ": " + text);
  }
}

sqlite3_stmt* SqliteClient::prepare(const std::string& sql) {
  for (const auto& p : prepared_)
    if (p.first == sql) return p.second;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) fail("cannot prepare " + sql);
  prepared_.emplace_back(sql, s);
  return s;
}

void SqliteClient::bind(sqlite3_stmt* s, const std::vector<Param>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int at = static_cast<int>(i + 1);
    const Param& p = params[i];
    int rc = SQLITE_OK;
    // A reset keeps old bindings, so params must cover every placeholder. SQLITE_TRANSIENT makes
    // SQLite copy the text.
    if (p.kind == Param::kInt) rc = sqlite3_bind_int64(s, at, p.number);
    else if (p.kind == Param::kDecimal) rc = sqlite3_bind_double(s, at, std::strtod(p.text.c_str(), nullptr));
    else rc = sqlite3_bind_text(s, at, p.text.c_str(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail("binding a parameter");
  }
}

bool SqliteClient::query(sqlite3_stmt* s, const std::vector<Param>& params, ColumnKinds kinds, Checksum& sum) {
  bind(s, params);
  const int columns = static_cast<int>(std::char_traits<char>::length(kinds));
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    RowHash row;
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(s, c) == SQLITE_NULL) {
        row.add(kNullMark);
      } else if (kinds[c] == 'i') {
        row.add(sqlite3_column_int(s, c));
      } else if (kinds[c] == 'n') {
        const double amount = sqlite3_column_double(s, c) * 100.0;
        // The cast truncates toward zero, so half is added away from zero first: -12.34 gives
        // -1234.5, then -1234.
        row.add(static_cast<int64_t>(amount < 0 ? amount - 0.5 : amount + 0.5));
      } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        row.addText(text, static_cast<size_t>(sqlite3_column_bytes(s, c)));
      }
    }
    sum.addRow(row);
  }
  if (rc != SQLITE_DONE) fail("a query failed");
  sqlite3_reset(s);
  return true;
}

int32_t SqliteClient::update(sqlite3_stmt* s, const std::vector<Param>& params) {
  bind(s, params);
  if (sqlite3_step(s) != SQLITE_DONE) fail("a change failed");
  sqlite3_reset(s);
  return sqlite3_changes(db_);
}

}  // namespace lomasql::bench
