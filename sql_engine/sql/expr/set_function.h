// SQLSetFunc: the node of the aggregate functions COUNT, SUM, AVG, MIN and
// MAX, with or without DISTINCT, and COUNT(*). This file gives the node as
// the parser builds, checks and prints it; the grouping machinery adds its
// phases and accumulation.
//
// Contracts: the node holds one reference to its argument (none for
// COUNT(*)); DISTINCT is dropped for MIN and MAX when the node is made.
#pragma once

#include <cstdint>

#include "sql_engine/sql/expr/function_node.h"

namespace lomasql {

class SQLSetFunc : public SQLFunc {
 public:
  static constexpr int32_t kCount = 75;
  static constexpr int32_t kSum = 76;
  static constexpr int32_t kAvg = 77;
  static constexpr int32_t kMin = 78;
  static constexpr int32_t kMax = 79;

  // Takes over the reference to argument (null: COUNT(*)).
  SQLSetFunc(int32_t kind, SQLExpr* argument, bool distinct);
  ~SQLSetFunc() override;
  void relocate() override;

  SQLSetFunc* asSetFunc() override { return this; }
  bool isDistinct() const { return distinct_; }
  bool isCountStar() const { return kind() == kCount && argument_ == nullptr; }

  SQLExpr* arg(int32_t i) override { return i == 0 ? argument_ : nullptr; }
  int32_t argCount() override { return 1; }
  int acceptsArgCount(int32_t n) override { return n == 1 ? 1 : 0; }
  // SUM and AVG take numeric arguments only (an untyped one is refused);
  // COUNT, MIN and MAX any.
  int checkArgTypes(int32_t i, SQLExpr* argument, int32_t count) override;
  // A new node of the same kind and DISTINCT over the single element.
  SQLExpr* build(SQLTerms* arguments) override;
  int containsAggregate() override { return 1; }
  // Aggregates are not bound to a table row: the node itself.
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  int compare(SQLExpr* other) override;
  // "sum(DISTINCT a)", "count(*)".
  int toSQL(String& out) override;

 private:
  SQLExpr* argument_;  // one reference, or null for COUNT(*)
  bool distinct_;
};

}  // namespace lomasql
