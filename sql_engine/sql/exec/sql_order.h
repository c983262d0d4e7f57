// SQLOrder: one item of GROUP BY or ORDER BY. The item is written either as
// an expression or as a 1-based select-list position; the query resolves it
// against its select list, so a prepared item always names a result column.
//
// Contracts:
//  - The item holds one reference to its expression (null for an item
//    written as a position).
//  - position() is 0-based; -1 while an expression item is not resolved.
//  - The key lists that drive sorting and merging are plain arrays of
//    SortKey triples ended by an entry whose column is -1 (the layout
//    SQLResult::sort and compareRows read).
#pragma once

#include <cstdint>

#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {

class SQLExpr;

struct SortKey {
  int32_t column;     // 0-based result column; -1 ends the list
  int32_t ascending;  // 1 ascending, 0 descending
  int32_t aggregate;  // 1 when the select item of the column is an aggregate
};
static_assert(sizeof(SortKey) == 3 * sizeof(int32_t), "key lists are read as int32_t triples");

class SQLOrder : public SQLTerm {
 public:
  // Takes over the expression reference; position counts from 1 (0 for an
  // item written as an expression).
  SQLOrder(SQLExpr* expression, int32_t position, int32_t ascending);
  ~SQLOrder() override;
  SQLOrder(const SQLOrder&) = delete;
  SQLOrder& operator=(const SQLOrder&) = delete;
  void relocate() override;

  SQLOrder* asOrder() override { return this; }
  // Same direction and equal expressions (or both without); positions are
  // not compared.
  int equals(SQLTerm* other) override;
  int prepare() override;
  // The expression's text or position + 1, then " DESC" when descending.
  int toSQL(String& out) override;

  // Descending after ascending; expressions by their order; an item without
  // expression before one with.
  int compare(SQLOrder* other);
  int rebind(SQLTerms* tables, SQLTable* replacement);

  SQLExpr* expression() const { return expression_; }
  int32_t position() const { return position_; }
  void setPosition(int32_t position) { position_ = position; }
  int32_t ascending() const { return ascending_; }
  int setAscending(int32_t on) {
    ascending_ = on != 0 ? 1 : 0;
    return 1;
  }

 private:
  int32_t ascending_;    // 1 ascending, 0 descending
  SQLExpr* expression_;  // one reference, or null
  int32_t position_;     // 0-based select position; -1 unresolved
};

// The order of two item lists: an absent list first, then the shorter, then
// the first pair of items that differs.
int compareOrderLists(SQLTerms* a, SQLTerms* b);
// rebind on every item; stops at the first entry that is no SQLOrder. 1.
int rebindOrderList(SQLTerms* list, SQLTerms* tables, SQLTable* replacement);

}  // namespace lomasql
