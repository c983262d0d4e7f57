// The statements that change a stored table as a whole or the connection's
// passphrases: ALTER TABLE (ADD, DROP, ALTER/MODIFY a column, ENCODED,
// DECODED, REINDEX, RESTORE, PACK), DROP TABLE / DROP VIEW, and PASSPHRASE.
//
// Contracts:
//  - ALTER and DROP are DDL (the connection commits before and after them)
//    and lock their table exclusively. ALTER refuses a table that another
//    statement or connection holds open ("file is in use"), checks its
//    column change in prepare without touching the table, and leaves the
//    rebuild to the table file, which swaps in complete files only.
//  - No text form ever contains a passphrase: PASSPHRASE prints a mask, the
//    ENCODED clause is masked by the encoder.
//  - PASSPHRASE registers its passphrase in prepare; it stays registered
//    even when the statement then fails.
#pragma once

#include <cstdint>

#include "sql_engine/sql/exec/sql_statement.h"

namespace lomasql {

class SQLColumn;
class SQLEncoder;
class SQLExpr;
class SQLTable;
class SQLTables;

class SQLAlterTable : public SQLStatement {
 public:
  enum Action : int32_t { kAdd = 0, kDrop = 1, kAlter = 2, kEncoded = 3, kDecoded = 4, kReindex = 5,
                          kRestore = 6, kPack = 7 };

  // Takes over the references given (any may be null).
  SQLAlterTable(SQLTable* table, int32_t action, SQLColumn* column, SQLExpr* source, SQLEncoder* encoder);
  ~SQLAlterTable() override;
  void relocate() override;

  int prepare() override;
  int execute() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int toSQL(String& out) override;
  int isDDL() override { return 1; }
  int refusesTablesInUse() override { return 1; }
  int setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) override;

 private:
  int fail(int32_t code, const char* text, const char* detail);

  SQLColumn* column_;    // one reference, or null
  SQLEncoder* encoder_;  // one reference, or null
  SQLExpr* source_;      // one reference, or null
  int32_t action_;
  SQLTable* table_;      // one reference, or null
};

class SQLDropTable : public SQLStatement {
 public:
  // Takes over the table (or view) reference; viewNamed: the statement
  // said DROP VIEW, which never drops a table.
  explicit SQLDropTable(SQLTable* table, bool viewNamed = false);
  ~SQLDropTable() override;
  void relocate() override;

  int prepare() override;
  int execute() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int toSQL(String& out) override;
  int isDDL() override { return 1; }

 private:
  SQLTable* table_;  // one reference, or null
  int32_t viewNamed_;
};

class SQLPassword : public SQLStatement {
 public:
  // Copies the passphrase; takes over the table and directory references.
  SQLPassword(const char* passphrase, SQLTable* table, SQLTables* tables);
  ~SQLPassword() override;  // wipes the passphrase
  void relocate() override;

  int prepare() override;
  int execute() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int toSQL(String& out) override;

 private:
  char* passphrase_;   // owned heap copy, wiped on destruction
  SQLTable* table_;    // one reference, or null
  SQLTables* tables_;  // one reference, or null
};

}  // namespace lomasql
