// SQLSubquery: what the subquery predicates (EXISTS, IN over a query, the
// quantified comparisons) need of a query: run it and read its materialised
// rows, ask whether it yields a row, and the rewrites that push a tested
// value into its WHERE. The query layer implements it over its queries.
//
// Contracts:
//  - run() executes the query afresh and keeps its rows until the next
//    run; 0 when it fails, with the failure in error() (borrowed, owned by
//    the query). A failed run is never "no rows": the caller makes its
//    statement fail with that error (condition_fault.h).
//  - hasResultRows() answers whether the query yields a row, with its
//    grouping and HAVING applied; -1 when it fails (error() as above).
//  - valueAt() is borrowed and valid until the next run; null when the row
//    or column does not exist.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {

class SQLColumn;
class SQLConst;
class SQLExpr;

class SQLSubquery : public SQLTerm {
 public:
  virtual int run() = 0;
  virtual int32_t rowCount() = 0;
  virtual int32_t columnCount() = 0;
  virtual SQLConst* valueAt(int32_t row, int32_t column) = 0;
  virtual int hasResultRows() = 0;
  virtual SQLErr* error() = 0;

  // Without GROUP BY, HAVING, DISTINCT and aggregates.
  virtual int isSimple() { return 0; }
  // The index column of the query's own WHERE condition, or null.
  virtual SQLColumn* whereIndexColumn() { return nullptr; }
  // 1 when the first select item is a stored column with an index, where a
  // value compared with it can be searched.
  virtual int selectsIndexedColumn() { return 0; }
  virtual int isProvablyEmpty() { return 0; }
  // A new query with "left op <select item>" added to its WHERE (one such
  // comparison per item of a row value), selecting all columns; consumes
  // left; null when the query refuses.
  virtual SQLSubquery* membershipQuery(SQLExpr* /*left*/, int32_t /*op*/) { return nullptr; }
  // For EXISTS: order and duplicates no longer matter.
  virtual void dropOrderAndDistinct() {}
  virtual int compareQuery(SQLSubquery* other) { return other == this ? 0 : (serial() < other->serial() ? -1 : 1); }
  virtual int dependsOnlyOn(SQLTerms* /*tables*/, int /*mode*/) { return 1; }
  // 1 when dependsOnlyOn names every table and column of an enclosing
  // query the rows depend on, so that answers may be kept by their values.
  virtual int namesWhatItReads() { return 0; }
  // 1 when the rows depend on nothing but the data (no column of an
  // enclosing query is read): a run's rows then hold until data_epoch moves.
  virtual int readsOnlyOwnTables() { return 0; }
};

}  // namespace lomasql
