// SQLUpdate: UPDATE table SET assignments [WHERE condition]. The table's
// iterator walks the rows for which the condition holds; for each row one
// record image of the assigned columns' new values goes to the table's
// change buffer of the running transaction, and commit writes them to the
// table file. The images wait in the buffer until the statement ends, so a
// row never sees its own new values while the walk goes on. The update
// count is the number of rows changed by the last execution.
//
// Contracts:
//  - The statement holds one reference to its table, its assignments and
//    its condition; the assignments report their errors to it.
//  - Through a view the records changed are those of its one stored table
//    that the view shows; any other view is refused (-192).
//  - A failed execution may leave images in the change buffer; the
//    statement runner rolls the transaction back.
#pragma once

#include <cstdint>

#include "sql_engine/sql/exec/sql_iter_statement.h"

namespace lomasql {

class SQLCondition;
class SQLIterator;
class SQLTable;
class SQLTerms;

class SQLUpdate : public SQLIterStatement {
 public:
  // Takes over the three references (the condition may be null) and makes
  // itself the owner of every assignment.
  SQLUpdate(SQLTable* table, SQLTerms* assignments, SQLCondition* where);
  ~SQLUpdate() override;
  SQLUpdate(const SQLUpdate&) = delete;
  SQLUpdate& operator=(const SQLUpdate&) = delete;
  void relocate() override;

  SQLUpdate* asUpdate() override { return this; }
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
  SQLTerms* assignments() const { return assignments_; }
  SQLCondition* condition() const { return condition_; }

 private:
  // Builds and buffers the image of the chain's current record.
  int updateRow(SQLIterator* chain, uint32_t valueCount);

  SQLTerms* assignments_;    // one reference, or null
  SQLCondition* condition_;  // one reference, or null
  SQLTable* targetTable_;    // one reference, or null
};

}  // namespace lomasql
