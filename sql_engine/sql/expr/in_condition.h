// SQLIn: a value IN a list of values, or a value or row value IN the rows
// of a subquery; NOT IN is the same node with its NOT mark. In normal form
// an IN over one value becomes an equality, a list is sorted, and an IN
// over a subquery that offers no index becomes "= ANY", unless its left
// side is an indexed column and the subquery reads nothing of the
// enclosing query (it then runs once and its values are searched in that
// index). On an indexed
// column it is an index condition: the union of one point range per value.
//
// Contracts: the node owns its left expression and exactly one of the list
// and the subquery (an SQLExists in membership form). Membership uses the
// value order (NULL IN (NULL) holds) and gives the same answer whatever
// the number of values; a row value is tested as a whole row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql_engine/sql/expr/condition.h"

namespace lomasql {

class SQLExists;

class SQLIn : public SQLCondition {
 public:
  // Each constructor adopts the references it is given.
  SQLIn(SQLExpr* left, SQLTerms* list, int32_t outerJoin);
  SQLIn(SQLExpr* left, SQLExists* subquery, int32_t outerJoin);
  ~SQLIn() override;
  void relocate() override;

  SQLExpr* left() const { return left_; }
  SQLTerms* list() const { return list_; }
  SQLExists* subquery() const { return subquery_; }

  SQLIn* asIn() override { return this; }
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
  int usesTable(SQLTable* table) override;

  int test(int32_t mode) override;
  int indexesTable(SQLTerm* table) override;
  SQLColumn* indexColumn() override;
  SQLCondition* normalize(int negate) override;
  SQLCondition* orWith(SQLCondition* other) override;
  int addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) override;
  int offerToTable(SQLRangeTarget* target) override;

 private:
  // Whether the IN keeps its subquery because its left side is an indexed
  // column and the subquery reads nothing of the enclosing query.
  bool keepsSubqueryForLeft();
  // Whether the one value is in the list, compared with every item as the
  // list is read in order; a long list of constants is looked up by hash.
  bool listContains(SQLConst* value);
  struct ListIndex;
  // The list's constants by a hash that agrees with the value order (item
  // positions, so that compaction leaves it alone), made at the first test
  // of a long list of constants; plain allocation, null until then or when
  // the list is scanned.
  std::unique_ptr<ListIndex> listIndex_;
  bool listIndexTried_ = false;
  SQLTerms* list_;       // owned, or null in the subquery form
  SQLExpr* left_;        // owned
  SQLExists* subquery_;  // owned, or null in the list form
};

// The values of a left operand: one value, or the items of a row value.
// Fills values (new references, which releaseValues drops); false when a
// value is missing (then values is left empty).
bool leftValues(SQLExpr* left, std::vector<SQLConst*>& values);
void releaseValues(std::vector<SQLConst*>& values);

}  // namespace lomasql
