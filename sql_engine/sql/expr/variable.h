// SQLVariable: a common-subexpression cell of an iterator. It wraps an
// expression (a function call, an EXISTS, a system value) and computes it
// once: its value, or its truth when it wraps a condition, is kept until
// its iterator empties the cells' caches when it starts its walk anew.
// Structurally equal expressions share one cell of an iterator's list.
// In plan texts with the cell form switched on it prints as "$" and its
// number.
//
// Contracts: a cell owns its expression and its cached value; a cell whose
// expression gives no value is computed again at the next request.
#pragma once

#include <cstdint>

#include "sql_engine/sql/expr/condition.h"

namespace lomasql {

class SQLVariable : public SQLCondition {
 public:
  // Takes over the expression's reference.
  SQLVariable(SQLExpr* expression, int32_t outerJoin) : SQLCondition(outerJoin), expression_(expression) {}
  ~SQLVariable() override;
  void relocate() override;

  SQLExpr* expression() const { return expression_; }
  // Replaces the wrapped expression (taking over the reference); 1.
  int setExpression(SQLExpr* expression);
  // The cell's number, taken from counter (then raised) on first use.
  int32_t number(int32_t& counter);
  void clearCache();

  SQLVariable* asVariable() override { return this; }
  int refersTo(SQLTerm* term) override;
  int toSQL(String& out) override;
  int compare(SQLExpr* other) override;
  int containsAggregate() override;
  SQLConst* evaluate() override;
  // flag 1: a cell of variables unwraps to its expression; flag 0: an
  // equal cell of variables replaces this one.
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  int registerAggregates(SQLTerm* query) override;
  int dependsOnly(SQLTerms* tables, int mode) override;
  int setCancelled(int flag) override;
  int rebind(SQLTerms* tables, SQLTable* newTable) override;
  int usesTable(SQLTable* table) override;
  SQLCondition* andWith(SQLCondition* other) override;
  SQLCondition* orWith(SQLCondition* other) override;
  int test(int32_t mode) override;
  int indexesTable(SQLTerm* /*table*/) override { return 0; }
  SQLColumn* indexColumn() override;
  SQLCondition* normalize(int /*negate*/) override { return nullptr; }

 private:
  SQLExpr* expression_;         // owned, or null
  SQLConst* cached_ = nullptr;  // owned, or null
  int32_t number_ = -1;
};

// The cell of list for expression (consumed): the expression itself when
// it is a cell of the list; a cell whose expression equals it; with
// lookupOnly the expression when it is a cell, else null; otherwise a new
// cell appended to the list. A new reference, or null.
SQLExpr* internVariable(SQLTerms* list, SQLExpr* expression, bool lookupOnly);
// Forgets the cached value of every cell of list (null allowed); 1.
int clearVariableCache(SQLTerms* list);

}  // namespace lomasql
