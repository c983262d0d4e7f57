// SQLInterval: low <= expression <= high with each bound inclusive or
// exclusive and either bound possibly missing. It has no syntax of its own:
// the AND merge of two comparisons with constant bounds on one expression
// makes it (BETWEEN, a > 1 AND a < 3). On an indexed column with constant
// bounds it is an index condition searched as one range.
//
// Contracts: the constructor adopts the three references; the node never
// changes afterwards except for its marks. A bound without a value counts
// as satisfied; an expression without a value makes the interval false.
#pragma once

#include <cstdint>

#include "sql_engine/sql/expr/condition.h"

namespace lomasql {

class SQLInterval : public SQLCondition {
 public:
  SQLInterval(SQLExpr* expr, SQLExpr* low, SQLExpr* high, int lowInclusive, int highInclusive, int32_t outerJoin);
  ~SQLInterval() override;
  void relocate() override;

  SQLExpr* expr() const { return expr_; }
  SQLExpr* low() const { return low_; }
  SQLExpr* high() const { return high_; }
  bool lowInclusive() const { return (flags_ & 1) != 0; }
  bool highInclusive() const { return (flags_ & 2) != 0; }

  SQLInterval* asInterval() override { return this; }
  int toSQL(String& out) override;
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  int prepare() override;
  int refersTo(SQLTerm* term) override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int containsAggregate() override;
  int registerAggregates(SQLTerm* query) override;
  int dependsOnly(SQLTerms* tables, int mode) override;
  int rebind(SQLTerms* tables, SQLTable* newTable) override;
  int usesTable(SQLTable* table) override;

  int test(int32_t mode) override;
  int indexesTable(SQLTerm* table) override;
  SQLColumn* indexColumn() override;
  SQLCondition* normalize(int negate) override;
  int addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) override;
  int offerToTable(SQLRangeTarget* target) override;

 private:
  // test() for an INTEGER value: 1 or 0 (before NOT), -1 when a bound is
  // no INTEGER.
  int integerWithin(int32_t value);

  int32_t flags_;    // 1 low bound inclusive, 2 high bound inclusive
  SQLExpr* high_;    // owned, or null
  SQLExpr* low_;     // owned, or null
  SQLExpr* expr_;    // owned
};

}  // namespace lomasql
