// SQLite as a reference engine for the differential query test: the same
// tables in an in-memory database, and the rows a query gives there as
// texts (NULL as "NULL").
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::querytest {

// Runs a statement that gives no rows; a failure fails the running test.
inline void sqliteExec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (message != nullptr ? message : "?");
  }
  sqlite3_free(message);
}

// The rows SQLite gives for a query as texts (NULL as "NULL"); error
// receives SQLite's message when it refuses or fails the query.
inline Rows sqliteRows(sqlite3* db, const std::string& sql, std::string* error) {
  Rows rows;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return rows;
  }
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const unsigned char* text = sqlite3_column_text(statement, i);
      row.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(row);
  }
  if (step != SQLITE_DONE) *error = sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  return rows;
}

class SqliteReference {
 public:
  explicit SqliteReference(const std::vector<TableSpec>& specs) {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) return;
    for (const TableSpec& spec : specs) {
      for (const std::string& statement : tableStatements(spec, false)) exec(statement);
    }
  }
  ~SqliteReference() { sqlite3_close(db_); }
  SqliteReference(const SqliteReference&) = delete;
  SqliteReference& operator=(const SqliteReference&) = delete;

  // The rows of a query; error receives SQLite's message when it fails.
  Rows query(const std::string& sql, std::string* error) { return sqliteRows(db_, sql, error); }
  // A statement without rows (a view made after the tables).
  void exec(const std::string& sql) { sqliteExec(db_, sql); }

 private:

  sqlite3* db_ = nullptr;
};

}  // namespace lomasql::querytest
