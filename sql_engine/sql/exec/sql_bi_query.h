// SQLBiQuery: UNION, UNION ALL, INTERSECT and MINUS of two queries. A set
// query is a query itself, so it stands wherever a query stands (statement,
// subquery, a view's defining query, operand of another set operation). It
// runs both operands, takes over the left operand's rows, sorts both row
// sets by all their columns and merges the right rows into the left ones.
//
// Contracts:
//  - It owns one reference to each operand; the operation never changes.
//  - UNION, INTERSECT and MINUS give each row once; UNION ALL keeps every
//    row of both operands, duplicates included.
//  - Operands of different widths are refused when the set query is
//    prepared, with an error naming both widths.
//  - An ORDER BY written after the last operand orders the combined rows
//    (takeOrderFromLastOperand); without one, INTERSECT and MINUS give the
//    left rows ascending and UNION the merge of both ascending row sets.
//  - A failing operand's error is copied to the set query, so the statement
//    that runs it always has an error to report.
//  - hasResultRows (EXISTS) answers for the combined rows: a UNION has a
//    row when an operand has one; INTERSECT and MINUS are run to find out.
#pragma once

#include <cstdint>

#include "sql_engine/sql/exec/sql_query.h"

namespace lomasql {

class SQLBiQuery : public SQLQuery {
 public:
  static constexpr int32_t kUnion = 0;
  static constexpr int32_t kIntersect = 1;
  static constexpr int32_t kMinus = 2;

  // Adopts both operand references; all (UNION only) keeps duplicates.
  SQLBiQuery(int32_t op, SQLQuery* left, int all, SQLQuery* right);
  ~SQLBiQuery() override;
  SQLBiQuery(const SQLBiQuery&) = delete;
  SQLBiQuery& operator=(const SQLBiQuery&) = delete;
  void relocate() override;

  SQLBiQuery* asBiQuery() override { return this; }
  // "UNION", "INTERSECT", "MINUS"; "???" for any other code.
  static const char* opName(int32_t op);
  int32_t op() const { return op_; }
  SQLQuery* left() const { return left_; }
  SQLQuery* right() const { return right_; }

  // Moves the ORDER BY of the right operand (a plain query whose items name
  // its select list) to the set query, which then sorts its combined rows
  // by it. 1 when there was one.
  int takeOrderFromLastOperand();

  // ---- statement ----
  int prepare() override;
  int execute() override;
  int closeFiles() override;
  int printPlan(String& out, int32_t level, int32_t options, int32_t* counter) override;
  int toSQL(String& out) override;
  int setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) override;
  int setCancelled(int on) override;
  SQLStatement* normalized() override;
  int equals(SQLTerm* other) override;
  int refersTo(SQLTerm* term) override;
  int totalCount() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;

  // ---- query services, answered from the operands ----
  int hasResultRows() override;
  int isProvablyEmpty(int32_t* flag) override;
  int isSimple() override { return 0; }
  SQLIterator* attachCondition(SQLCondition* condition) override;
  SQLQuery* membershipCondition(SQLExpr* value, int32_t op) override;
  SQLQuery* expandIterators(SQLTerms* variables, SQLTerms* tables, int mode) override;
  int dependsOnlyOn(SQLTerms* tables, int mode) override;
  int rebindTerms(SQLTerms* tables, SQLTable* replacement) override;
  int whereHasIndexColumn() override;
  int usesTable(SQLTable* table) override;
  int isModifiable() override { return 0; }
  SQLExpr* selectItem(int32_t position) override;
  int32_t selectCount() override;

  // The type a column has over all operands (0-based position; null when
  // no operand types it): the last operand's, unless that is an integer
  // type and an earlier operand gives decimals there (NUMERIC or FLOAT),
  // whose type then holds, so that none of its values reads as an integer.
  SQLType* columnType(int32_t position);

 protected:
  void resetOnce() override;

 private:
  // The set query's own columns: one per named item of the right operand,
  // reading the combined row at the item's position.
  void buildSelectList();
  // Copies the operand's pending error (if any) and answers 0.
  int failFrom(SQLQuery* operand);
  // Sorts the combined rows by the set query's ORDER BY; 0 with an error
  // when an item names no column.
  int applyOrder(SQLResult* rows);

  int32_t op_;
  SQLQuery* left_;   // one reference
  SQLQuery* right_;  // one reference
};

}  // namespace lomasql
