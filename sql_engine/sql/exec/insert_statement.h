// SQLInsert: INSERT INTO table (columns) VALUES (...) | query. Each row
// becomes one record image of the listed columns' values, in column-list
// order, handed to the table's change buffer of the running transaction;
// commit writes it to the table file. The update count is the number of
// records handed over by the last execution.
//
// Contracts:
//  - The parser has checked the statement: a column list, one value per
//    column, each value's type unified with its column's. INSERT applies no
//    defaults and no conversions of its own: the other columns of a new
//    record are left empty, and the table converts a value when it stores it.
//  - A failed execution may leave rows in the change buffer; the statement
//    runner rolls the transaction back.
//  - The statement holds one reference to its table, its assignments and
//    its source query.
//  - Through a view over one stored table the rows go into that table
//    (the view's columns stand for the table's); other views are refused.
#pragma once

#include <cstdint>

#include "sql_engine/sql/exec/sql_iter_statement.h"
#include "sql_engine/sql/store/table_directory.h"

namespace lomasql {

class SQLIterator;
class SQLTable;
class SQLTerms;

class SQLInsert : public SQLIterStatement {
 public:
  // Takes over every reference; builds one assignment per column (from the
  // values, or reading position i of the query's current row) and releases
  // the column and value lists.
  SQLInsert(SQLTable* table, SQLTerms* columns, SQLTerms* values, SQLStatement* query);
  // Takes over a ready assignment list.
  SQLInsert(SQLTable* table, SQLTerms* assignments, SQLStatement* query, int);
  ~SQLInsert() override;
  SQLInsert(const SQLInsert&) = delete;
  SQLInsert& operator=(const SQLInsert&) = delete;
  void relocate() override;

  SQLInsert* asInsert() override { return this; }
  int equals(SQLTerm* other) override;
  int prepare() override;
  int totalCount() override;
  int execute() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int toSQL(String& out) override;
  SQLStatement* normalized() override;
  int setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) override;

  // Runs again for rows of VALUES into a stored table (no view, no query),
  // no error or warning pending, while the table keeps its definition.
  int mayRunAgain() override;
  int readyToRunAgain() override;

  SQLTable* targetTable() const { return targetTable_; }
  SQLTerms* assignments() const { return assignments_; }

 private:
  void buildAssignments(SQLTerms* columns, SQLTerms* values);
  // Builds and buffers one record from the assignments' current values.
  int insertRow();
  // The query's pending or chain error becomes the statement's; true then.
  bool queryFailed(SQLIterator* rows);
  // The progress of the query's run (first half of the range) and of
  // reading its rows while inserting (second half); insert is the INSERT.
  static int32_t queryPhaseProgress(void* insert, int32_t percent);
  static int32_t insertPhaseProgress(void* insert, int32_t percent);

  SQLTerms* assignments_;      // one reference
  SQLTable* targetTable_;      // one reference, or null
  SQLStatement* sourceQuery_;  // one reference, or null for VALUES; also the chain
  SQLTable* view_;             // one reference: the view inserted through, or null
  TableNote tableNote_;        // how readyToRunAgain found the target table last
};

}  // namespace lomasql
