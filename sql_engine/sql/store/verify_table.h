// SQLVerifyTable: VERIFY TABLE name [INDEX]. Checks the table's index (every
// indexed column's whole key range must find every record) and, without
// INDEX, the checksum of every live record; damage fails the statement with
// 806 "corrupt table NAME:" and what was found. Changes nothing; the table
// is locked shared.
#pragma once

#include "sql_engine/sql/exec/sql_statement.h"

namespace lomasql {

class SQLTable;

class SQLVerifyTable : public SQLStatement {
 public:
  // Takes over the table reference.
  SQLVerifyTable(SQLTable* table, int indexOnly);
  ~SQLVerifyTable() override;
  void relocate() override;
  SQLVerifyTable* asVerifyTable() override { return this; }

  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  int prepare() override;
  int execute() override;
  void reset() override;
  int setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) override;
  int toSQL(String& out) override;

  int indexOnly() const { return indexOnly_; }
  SQLTable* table() const { return table_; }

 private:
  int32_t indexOnly_;
  SQLTable* table_;  // one reference, or null
};

}  // namespace lomasql
