// SQLDelete: DELETE [FROM] table [WHERE condition]. The table's iterator
// walks the rows for which the condition holds, and every row's record
// number goes to the table's change buffer of the running transaction;
// commit removes the records from the table file. The deletions wait in the
// buffer until the statement ends, so they never disturb the walk. The
// update count is the number of records handed over by the last execution.
//
// Contracts:
//  - The statement holds one reference to its table, its condition and its
//    second source term; the iterator chain is the table's own iterator
//    (no reference of its own).
//  - Through a view the records deleted are those of its one stored table
//    that the view shows and the condition selects; a view over several
//    tables or a grouped query is refused (-192), since its rows are no
//    records a record number could name.
//  - A failed execution may leave numbers in the change buffer; the
//    statement runner rolls the transaction back.
#pragma once

#include <cstdint>

#include "sql_engine/sql/exec/sql_iter_statement.h"

namespace lomasql {

class SQLCondition;
class SQLTable;

class SQLDelete : public SQLIterStatement {
 public:
  // Takes over the three references (any may be null).
  SQLDelete(SQLTable* table, SQLTerm* fromTerm, SQLCondition* where);
  ~SQLDelete() override;
  SQLDelete(const SQLDelete&) = delete;
  SQLDelete& operator=(const SQLDelete&) = delete;
  void relocate() override;

  SQLDelete* asDelete() override { return this; }
  int equals(SQLTerm* other) override;
  int refersTo(SQLTerm* term) override;
  int prepare() override;
  int totalCount() override;
  int execute() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int toSQL(String& out) override;
  SQLStatement* normalized() override;

  SQLTable* targetTable() const { return targetTable_; }
  SQLCondition* whereCondition() const { return whereCondition_; }

 private:
  SQLCondition* whereCondition_;  // one reference, or null
  SQLTerm* fromTerm_;             // one reference, or null
  SQLTable* targetTable_;         // one reference, or null
};

}  // namespace lomasql
