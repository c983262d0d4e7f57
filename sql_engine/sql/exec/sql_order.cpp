// GROUP BY and ORDER BY items: comparison, text form and the walks over
// item lists.
#include "sql_engine/sql/exec/sql_order.h"

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_expr.h"

namespace lomasql {

// Holds a sort or group item as an owned expression or a select-list position, and compares,
// prints and rebinds it. The constructor shifts the position down by one, so 3 is stored as 2 and
// 0 becomes -1; toSQL adds the one back. Comparison ignores positions, so two items without
// expressions and with the same direction count as equal. The list functions at the end apply
// compare and rebind item by item.
SQLOrder::SQLOrder(SQLExpr* expression, int32_t position, int32_t ascending)
    : ascending_(ascending != 0 ? 1 : 0), expression_(expression), position_(position - 1) {}

SQLOrder::~SQLOrder() { SQLTerm::release(expression_); }

void SQLOrder::relocate() {
  SQLTerm::relocate();
  // The heap can move the expression, so this pointer must follow it or go stale.
  Heap::hpRelocate(&expression_);
}

int SQLOrder::equals(SQLTerm* other) {
  SQLOrder* o = other != nullptr ? other->asOrder() : nullptr;
  if (o == nullptr || o->ascending_ != ascending_) return 0;
  // Two nulls match and give 1; a null beside an expression gives 0.
  if (expression_ == nullptr || o->expression_ == nullptr) return expression_ == o->expression_ ? 1 : 0;
  return expression_->equals(o->expression_);
}

int SQLOrder::prepare() { return expression_ != nullptr ? expression_->prepare() : 1; }

int SQLOrder::toSQL(String& out) {
  if (expression_ != nullptr) {
    if (expression_->toSQL(out) == 0) return 0;
  } else {
    out.appendInt(position_ + 1);
  }
  if (ascending_ == 0) out.append(" DESC");
  return 1;
}

int SQLOrder::compare(SQLOrder* other) {
  if (other == nullptr) return 1;
  // Direction decides before the expressions are looked at.
  if (ascending_ != other->ascending_) return ascending_ != 0 ? -1 : 1;
  if (expression_ != nullptr && other->expression_ != nullptr) return expression_->compare(other->expression_);
  if (expression_ == nullptr && other->expression_ == nullptr) return 0;
  return expression_ == nullptr ? -1 : 1;
}

int SQLOrder::rebind(SQLTerms* tables, SQLTable* replacement) {
  if (expression_ != nullptr) expression_->rebind(tables, replacement);
  return 1;
}

int compareOrderLists(SQLTerms* a, SQLTerms* b) {
  // Null counts as 0 and a list as 1: null against a list gives -1, two nulls give 0.
  if (a == nullptr || b == nullptr) return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
  // Counts of 2 and 5 give -3, so only the sign has meaning. Past this line one index fits both
  // lists.
  if (a->count() != b->count()) return static_cast<int>(a->count()) - static_cast<int>(b->count());
  for (uint32_t i = 0; i < a->count(); ++i) {
    SQLOrder* x = a->at(i) != nullptr ? a->at(i)->asOrder() : nullptr;
    SQLOrder* y = b->at(i) != nullptr ? b->at(i)->asOrder() : nullptr;
    if (x == nullptr || y == nullptr) {
      // Two entries that are both no SQLOrder tie, and the walk goes on.
      if (x != y) return x == nullptr ? -1 : 1;
      continue;
    }
    const int c = x->compare(y);
    if (c != 0) return c;
  }
  return 0;
}

int rebindOrderList(SQLTerms* list, SQLTerms* tables, SQLTable* replacement) {
  for (uint32_t i = 0; list != nullptr && i < list->count(); ++i) {
    SQLOrder* item = list->at(i) != nullptr ? list->at(i)->asOrder() : nullptr;
    // Items before this entry stay rebound, and the result is still 1.
    if (item == nullptr) break;
    item->rebind(tables, replacement);
  }
  return 1;
}

}  // namespace lomasql
