// SQLQueryRows: a query seen as the operand of a subquery condition (EXISTS,
// IN over a query, the quantified comparisons). It prepares the query on
// first use, runs it for every outer row that asks, and reads its
// materialised rows by position.
//
// Contracts:
//  - Holds one reference to its query; the query is prepared lazily (its
//    prepared mark keeps that to once).
//  - A failure is never "no rows": run() answers 0 and hasResultRows() -1,
//    with the failure in error(), borrowed from the query or its tables.
//  - valueAt() is borrowed and valid until the next run.
#pragma once

#include <cstdint>

#include "sql_engine/sql/expr/subquery.h"

namespace lomasql {

class SQLQuery;

class SQLQueryRows : public SQLSubquery {
 public:
  // Takes over the reference to query (not null).
  explicit SQLQueryRows(SQLQuery* query);
  ~SQLQueryRows() override;
  SQLQueryRows(const SQLQueryRows&) = delete;
  SQLQueryRows& operator=(const SQLQueryRows&) = delete;
  void relocate() override;

  SQLQuery* query() const { return query_; }

  int run() override;
  // How many runs (run, hasResultRows) of subqueries the process started:
  // what tests count to see how often a statement runs its subqueries.
  static uint64_t runsStarted();
  int32_t rowCount() override;
  int32_t columnCount() override;
  SQLConst* valueAt(int32_t row, int32_t column) override;
  int hasResultRows() override;
  SQLErr* error() override;

  int isSimple() override;
  SQLColumn* whereIndexColumn() override;
  int selectsIndexedColumn() override;
  int isProvablyEmpty() override;
  SQLSubquery* membershipQuery(SQLExpr* left, int32_t op) override;
  void dropOrderAndDistinct() override;
  int compareQuery(SQLSubquery* other) override;
  int dependsOnlyOn(SQLTerms* tables, int mode) override;
  int readsOnlyOwnTables() override;
  int namesWhatItReads() override { return 1; }

  int equals(SQLTerm* other) override;
  int prepare() override;
  int refersTo(SQLTerm* term) override;
  int totalCount() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int toSQL(String& out) override;

 private:
  // Prepares the query unless done; 0 with the failure noted.
  int ensurePrepared();
  // Notes the first error the failed query left (own, chain or table).
  void noteFailure();

  SQLQuery* query_;       // one reference
  SQLErr* failure_ = nullptr;  // owned copy of the last failure, or null
};

}  // namespace lomasql
