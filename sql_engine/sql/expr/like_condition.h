// SQLLike: value LIKE pattern (and NOT LIKE), a comparison with operator 6.
// Only character values match: a number, a date or a NULL is never LIKE
// anything (NOT LIKE is then true). Every pattern matches byte by byte,
// folding only a-z, whether written, bound or without wildcards; a pattern
// with a literal prefix on an indexed column searches one key range (a
// superset: every record found is tested); so does a "?" pattern, with the
// prefix of the value bound for the run.
#pragma once

#include "sql_engine/sql/expr/comparison.h"

namespace lomasql {

class SQLLike : public SQLComparison {
 public:
  // Takes over both references.
  SQLLike(SQLExpr* left, SQLExpr* pattern, int32_t outerJoin) : SQLComparison(left, cmpop::kLike, pattern, outerJoin) {}

  SQLLike* asLike() override { return this; }
  int toSQL(String& out) override;
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  int test(int32_t mode) override;
  int selectivity(SQLCondition* other) override;
  SQLColumn* indexColumn() override;
  SQLCondition* normalize(int negate) override;
  int addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) override;

 private:
  // The key range of pattern's literal prefix on column's index.
  static int addPatternRange(SQLRangeTarget* target, SQLColumn* column, const char* pattern, int32_t rangeMode);
};

}  // namespace lomasql
