// SQLTuple: the row value (a, b, ...) of two or more expressions, a
// function node of kind 80 with the empty name. It has no single value of
// its own: IN and the quantified comparisons take the values of its items
// and compare them, position by position, with the columns of a subquery's
// rows; comparisons of two row values are split item by item.
// Contract: the tuple owns its item list (one reference).
#pragma once

#include "sql_engine/sql/expr/function_node.h"

namespace lomasql {

class SQLTuple : public SQLFunc {
 public:
  // Takes over the list's reference.
  explicit SQLTuple(SQLTerms* items);
  ~SQLTuple() override;
  void relocate() override;

  SQLTerms* items() const { return items_; }
  // A new list of the value of every item in order, or null when an item
  // gives no value.
  SQLTerms* evaluateItems();

  SQLTuple* asTuple() override { return this; }
  SQLFunc* asOtherFunc() override { return nullptr; }
  SQLExpr* arg(int32_t i) override;
  int32_t argCount() override;
  SQLExpr* build(SQLTerms* arguments) override;
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;

 private:
  SQLTerms* items_;  // owned
};

}  // namespace lomasql
