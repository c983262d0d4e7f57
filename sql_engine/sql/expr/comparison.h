// SQLComparison: left operator right for =, <, <=, >, >=, <> (and the base
// of LIKE and the quantified comparisons). It carries most condition
// rewriting: NOT folded into the operator, a lone column turned to the left,
// two constants folded to TRUE or FALSE, row values split item by item; two
// bounds on one expression merged by AND into one comparison, an interval or
// FALSE; equalities of one expression joined by OR into an IN. An equality
// of an indexed column with an expression not reading the column's table is
// an index condition of one point range; a one-sided bound of an indexed
// numeric or date column by a constant or a parameter is one of a range
// open at one end, searched only while it holds a small share of the table.
//
// Contracts: the constructor adopts both operand references; after
// construction only the marks and orientToTable (which may swap the
// operands) change the node. A placeholder never takes part in folding or
// merging (its value changes between executions).
#pragma once

#include <cstdint>

#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/scaled_number.h"

namespace lomasql {

namespace cmpop {
inline constexpr int32_t kEq = 0;
inline constexpr int32_t kLt = 1;
inline constexpr int32_t kLe = 2;
inline constexpr int32_t kGt = 3;
inline constexpr int32_t kGe = 4;
inline constexpr int32_t kNe = 5;
inline constexpr int32_t kLike = 6;
}  // namespace cmpop

// The operator's text ("??" for an unknown code).
const char* comparisonOpName(int32_t op);

class SQLComparison : public SQLCondition {
 public:
  SQLComparison(SQLExpr* left, int32_t op, SQLExpr* right, int32_t outerJoin)
      : SQLCondition(outerJoin), left_(left), op_(op), right_(right) {}
  ~SQLComparison() override;
  void relocate() override;

  SQLExpr* left() const { return left_; }
  SQLExpr* right() const { return right_; }
  int32_t op() const { return op_; }
  const char* opName() const { return comparisonOpName(op_); }
  // The operator with its operands exchanged / under NOT; -1 when none.
  static int32_t mirroredOp(int32_t op);
  static int32_t negatedOp(int32_t op);
  // Whether r = compare(left value, right value) satisfies op.
  static bool holds(int32_t op, int r);

  SQLComparison* asComparison() override { return this; }
  int equals(SQLTerm* other) override;
  int compare(SQLExpr* other) override;
  int toSQL(String& out) override;
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  int prepare() override;
  int refersTo(SQLTerm* term) override;
  int totalCount() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int containsAggregate() override;
  int registerAggregates(SQLTerm* query) override;
  int dependsOnly(SQLTerms* tables, int mode) override;
  int rebind(SQLTerms* tables, SQLTable* newTable) override;
  int usesTable(SQLTable* table) override;

  SQLCondition* andWith(SQLCondition* other) override;
  SQLCondition* orWith(SQLCondition* other) override;
  int test(int32_t mode) override;
  int selectivity(SQLCondition* other) override;
  int indexesTable(SQLTerm* table) override;
  SQLColumn* indexColumn() override;
  SQLCondition* normalize(int negate) override;
  int addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) override;
  int orientToTable(SQLTerm* table) override;
  int offerToTable(SQLRangeTarget* target) override;

  // The AND merge with another comparison of the same expression against a
  // constant or a parameter (looked for inside a conjunction too): a new
  // reference, or null when nothing merges. other is not consumed.
  SQLCondition* andMerge(SQLCondition* other);
  // Both compare one expression with constants: the 6x6 merge table.
  // Consumes other.
  SQLCondition* andSameColumn(SQLComparison* other);
  // As andSameColumn when a bound is a parameter: the interval of a low and
  // a high bound (a new reference), else null. other is not consumed.
  SQLCondition* parameterRange(SQLComparison* other);
  // The indexed column a one-sided bound (<, <=, >, >= a constant or a
  // parameter) searches as a range open at one end, or null. Character
  // columns are left out: their keys do not order as the collation
  // compares (umlauts), so a range could miss qualifying records.
  SQLColumn* rangeColumn();

 protected:
  // Sets the operands of the comparison to new references of the given ones.
  static SQLExpr* ref(SQLExpr* e) { return e != nullptr ? static_cast<SQLExpr*>(e->addRef()) : nullptr; }
  void swapOperands(int32_t newOp);

 private:
  SQLExpr* left_;   // owned, or null
  int32_t op_;
  SQLExpr* right_;  // owned, or null
  ScaledConstant scaledRight_;  // the right value of the last NUMERIC field test
};

// Shared bodies of the index questions of comparisons, intervals and IN.
int conditionIndexesTable(SQLCondition* c, SQLTerm* table);
int conditionOfferToTable(SQLCondition* c, SQLRangeTarget* target);
// A constant that may take part in folding and merging (no placeholder).
SQLConst* foldableConst(SQLExpr* e);
// Whether e reads nothing of table.
int independentOf(SQLExpr* e, SQLTerm* table);
// The indexed base column of e (borrowed) that belongs to a table, or null.
SQLColumn* indexedBaseColumn(SQLExpr* e);

}  // namespace lomasql
