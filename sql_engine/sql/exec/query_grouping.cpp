// The second stage of a query, after all rows are materialised: resolving
// GROUP BY and ORDER BY items against the select list, registering the
// aggregates and the columns they read, building the key lists, sorting,
// and collapsing runs of rows into groups or distinct rows with HAVING.
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/record_items.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/set_function.h"
#include "sql_engine/sql/expr/sql_alias.h"

namespace lomasql {

namespace {

// The aggregate a select item stands for: the item itself, or the target of
// an alias that names an aggregate expression.
SQLSetFunc* selectAggregate(SQLExpr* item) {
  if (item == nullptr) return nullptr;
  if (SQLSetFunc* f = item->asSetFunc()) return f;
  // An alias of a plain column gives null here, so only aliases of expressions are followed to
  // their target.
  SQLAlias* alias = item->asAlias();
  if (alias == nullptr || !alias->isExpressionAlias()) return nullptr;
  SQLExpr* target = SQLAlias::finalTarget(alias, 0);
  return target != nullptr ? target->asSetFunc() : nullptr;
}

// Whether a select item written as an alias of a column of a query in FROM
// (Q.c AS d) stands for the sought column (Q.c, itself an alias of Q's
// select item). Two aliases compare by their own names, so without this the
// item would be found only by its alias and GROUP BY Q.c would be refused.
bool aliasNamesColumn(SQLExpr* entry, SQLExpr* sought) {
  SQLAlias* alias = entry->asAlias();
  if (alias == nullptr || sought->asAlias() == nullptr) return false;
  SQLExpr* target = SQLAlias::finalTarget(alias, 0);
  return target != nullptr && target != entry && target->compare(sought) == 0;
}

// The result's sort and row comparison take the keys as a flat run of int32_t, so SortKey must
// keep its three fields in this order, each an int32_t.
const int32_t* keyArray(const SortKey* keys) { return reinterpret_cast<const int32_t*>(keys); }

}  // namespace

// An item with an expression is looked up in the select list and its position is written back into
// the item; one without an expression already carries its position. Null means no select item
// matches, and makeKeySpec then skips the item.
SQLExpr* SQLQuery::resolveSelection(SQLOrder* item) {
  if (selectList_ == nullptr || item == nullptr) return nullptr;
  if (item->expression() != nullptr) {
    const int32_t position = findSelectItem(selectList_, item->expression(), 0);
    if (position < 0) return nullptr;
    item->setPosition(position);
    return item->expression();
  }
  return selectItem(item->position());
}

// Returns the index in the list, or -1. With aggregateMode set, an aggregate is sought by its
// argument: the same aggregate or a plain item equal to the argument ends the search, while
// another aggregate over that argument is only remembered. In "SUM(b), MAX(b)", SUM(b) gives 0 and
// AVG(b) gives 1, the last one remembered.
int32_t SQLQuery::findSelectItem(SQLTerms* list, SQLExpr* expression, int aggregateMode) {
  if (list == nullptr || expression == nullptr) return -1;
  SQLSetFunc* a = expression->asSetFunc();
  SQLExpr* sought = aggregateMode != 0 && a != nullptr ? a->arg(0) : expression;
  int32_t remembered = -1;
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLExpr* entry = exprAt(list, i);
    if (entry == nullptr) break;
    SQLSetFunc* entryAggregate = aggregateMode != 0 ? entry->asSetFunc() : nullptr;
    if (entryAggregate != nullptr) {
      if (a != nullptr && entryAggregate->compare(a) == 0) return static_cast<int32_t>(i);
      SQLExpr* entryArg = entryAggregate->arg(0);
      // Two missing arguments also match, so aggregates without an argument find each other.
      if ((entryArg == nullptr && sought == nullptr) ||
          (entryArg != nullptr && sought != nullptr && entryArg->compare(sought) == 0)) {
        remembered = static_cast<int32_t>(i);
      }
    } else if (sought != nullptr && (entry->compare(sought) == 0 || aliasNamesColumn(entry, sought))) {
      return static_cast<int32_t>(i);
    }
  }
  return remembered;
}

// Takes over the caller's reference: it is released on refusal and otherwise belongs to
// aggregates_. A caller whose node is also held elsewhere must add a reference first.
int SQLQuery::addAggregate(SQLExpr* aggregate, int noSearch) {
  SQLSetFunc* f = aggregate != nullptr ? aggregate->asSetFunc() : nullptr;
  if (selectList_ == nullptr || f == nullptr) {
    SQLTerm::release(aggregate);
    return 0;
  }
  if (aggregates_ == nullptr) aggregates_ = new SQLTerms(deleteObjects, 10);
  aggregates_->append(aggregate);
  // With noSearch the caller sets the group context itself, as registerSelectAggregates does.
  if (noSearch != 0) return 1;
  int32_t position = findSelectItem(selectList_, f, 1);
  if (position < 0) {
    position = findSelectItem(hiddenItems_, f, 1);
    // Hidden items are numbered after the select items: with 3 select items, hidden item 1 has
    // position 4.
    if (position >= 0) position += static_cast<int32_t>(selectList_->count());
  }
  if (position < 0 && f->arg(0) != nullptr) {
    if (hiddenItems_ == nullptr) hiddenItems_ = new SQLTerms(deleteObjects, 4);
    position = static_cast<int32_t>(selectList_->count() + hiddenItems_->count());
    // The argument is hidden, not the aggregate, so that the rows have a slot for the value to be
    // accumulated. An aggregate without an argument gets no slot and may keep position -1.
    hiddenItems_->append(f->arg(0)->addRef());
  }
  f->setGroupContext(this, position);
  return 1;
}

int SQLQuery::registerSelectAggregates() {
  // An existing list counts as done. addAggregate creates the same list, so this must run before
  // other callers add to it, or the select list's aggregates stay unregistered.
  if (aggregates_ != nullptr) return 1;
  aggregates_ = new SQLTerms(deleteObjects, 10);
  bool mixed = false;
  for (uint32_t i = 0; selectList_ != nullptr && i < selectList_->count(); ++i) {
    SQLExpr* item = exprAt(selectList_, i);
    if (item == nullptr) break;
    SQLSetFunc* f = selectAggregate(item);
    if (f == nullptr) {
      mixed = true;
      continue;
    }
    // The select list keeps its own reference; this one goes to aggregates_.
    f->addRef();
    addAggregate(f, 1);
    f->setGroupContext(this, static_cast<int32_t>(i));
    queryFlags_ |= kHasAggregate;
  }
  setFuncPhase(aggregates_, SQLSetFunc::kStoreResults);
  // "COUNT(*), MAX(a)" sets the flag and "a, MAX(a)" does not. collapseGroups relies on it to
  // reduce the result to a single row.
  if ((queryFlags_ & kHasAggregate) != 0 && !mixed) queryFlags_ |= kAllAggregates;
  if (having_ != nullptr) having_->registerAggregates(this);
  return 1;
}

int SQLQuery::evaluateAggregates() {
  for (uint32_t i = 0; aggregates_ != nullptr && i < aggregates_->count(); ++i) {
    SQLExpr* f = exprAt(aggregates_, i);
    if (f == nullptr) break;
    // The call is made for its effect, which depends on the phase set before by setFuncPhase; the
    // returned value is not needed.
    SQLTerm::release(f->evaluate());
  }
  return 1;
}

// Builds a key array ended by column -1, which the caller must delete[]. With includeAll, select
// items not yet named follow the given ones: "a, b, c" ordered by b gives columns 1, 0, 2, -1.
SortKey* SQLQuery::makeKeySpec(SQLTerms* items, int includeAll) {
  if (selectList_ == nullptr) return nullptr;
  const uint32_t itemCount = items != nullptr ? items->count() : 0;
  if (includeAll == 0 && itemCount == 0) return nullptr;
  const uint32_t selected = selectList_->count();
  auto* keys = new SortKey[itemCount + (includeAll != 0 ? selected : 0) + 1];
  bool* used = new bool[selected + 1]();
  uint32_t n = 0;
  for (uint32_t i = 0; i < itemCount; ++i) {
    SQLOrder* item = items->at(i) != nullptr ? items->at(i)->asOrder() : nullptr;
    SQLExpr* resolved = resolveSelection(item);
    if (resolved == nullptr) continue;
    // Read only after resolveSelection, which may just have set it.
    const int32_t position = item->position();
    keys[n++] = SortKey{position, item->ascending(), selectAggregate(resolved) != nullptr ? 1 : 0};
    if (position >= 0 && static_cast<uint32_t>(position) < selected) used[position] = true;
  }
  for (uint32_t i = 0; includeAll != 0 && i < selected; ++i) {
    if (used[i]) continue;
    keys[n++] = SortKey{static_cast<int32_t>(i), 1, selectAggregate(exprAt(selectList_, i)) != nullptr ? 1 : 0};
  }
  keys[n] = SortKey{-1, 0, 0};
  delete[] used;
  return keys;
}

void SQLQuery::buildSortKeys() {
  delete[] sortKeys_;
  delete[] orderKeys_;
  // GROUP BY decides the first sort. Otherwise ORDER BY does, and DISTINCT adds the remaining
  // columns so that equal rows become neighbours.
  sortKeys_ = groupBy_ != nullptr ? makeKeySpec(groupBy_, 0) : makeKeySpec(orderBy_, isDistinct());
  orderKeys_ = groupBy_ != nullptr && orderBy_ != nullptr ? makeKeySpec(orderBy_, 0) : nullptr;
}

int SQLQuery::addDefaultOrder() {
  if (orderBy_ != nullptr && orderBy_->count() != 0) return 0;
  if (orderBy_ == nullptr) orderBy_ = new SQLTerms(deleteObjects, 1);
  orderBy_->append(new SQLOrder(nullptr, 1, 1));
  return 1;
}

int SQLQuery::finishRows() {
  if (result_ == nullptr) return 0;
  const uint32_t visible = result_->visibleWidth();
  // Sorting must come first, because collapseGroups compares a row only with the one before it.
  if (sortKeys_ != nullptr) result_->sort(keyArray(sortKeys_), 0, visible);
  if (groupBy_ != nullptr || isDistinct() != 0) {
    collapseGroups(sortKeys_);
  } else if (aggregates_ != nullptr && aggregates_->count() != 0) {
    // Without keys no rows are compared, so the whole result is accumulated as one group.
    collapseGroups(nullptr);
  }
  if (groupBy_ != nullptr && orderBy_ != nullptr && orderKeys_ != nullptr) {
    // A grouped query is ordered after collapsing, when the rows carry the aggregate values an
    // ORDER BY may name.
    result_->sort(keyArray(orderKeys_), 0, visible);
  }
  return 1;
}

// Of every run of rows that belong together the last one stays; in a
// grouped query it then carries the group's aggregate values.
int SQLQuery::collapseGroups(const SortKey* keys) {
  if (result_ == nullptr) return 0;
  const uint32_t visible = result_->visibleWidth();
  const bool grouped = groupBy_ != nullptr;
  setFuncPhase(aggregates_, SQLSetFunc::kStartGroup);
  DBSQLItem* previous = nullptr;
  for (DBSQLItem* row = result_->firstRow(); row != nullptr && !result_->atEnd();) {
    if (previous != nullptr) {
      // For group values 1, 1, 2, the second row removes the first, and the third closes the group
      // on the second.
      if (keys != nullptr && compareRows(row, previous, keyArray(keys), 1, visible) == 0) {
        result_->previousRow();
        result_->removeCurrent();  // the cursor comes back to row
      } else if (grouped) {
        setFuncPhase(aggregates_, SQLSetFunc::kFinish);
        // The cursor steps back to the closed group's last row, so HAVING and the results apply to
        // that row. Both branches below bring it forward to row again.
        result_->previousRow();
        if (having_ != nullptr && having_->test(ojmode::kAll) == 0) {
          result_->removeCurrent();
        } else {
          if ((queryFlags_ & kHasAggregate) != 0) evaluateAggregates();
          result_->nextRow();
        }
        // The next group must start before row is accumulated below, or row would count towards
        // the group just closed.
        setFuncPhase(aggregates_, SQLSetFunc::kStartGroup);
      }
    }
    evaluateAggregates();
    previous = row;
    row = result_->nextRow();
  }
  // No later row closes the last group, so it is finished here.
  setFuncPhase(aggregates_, SQLSetFunc::kFinish);
  result_->lastRow();
  if (having_ != nullptr && having_->test(ojmode::kAll) == 0) {
    if (result_->currentRow() != nullptr) result_->removeCurrent();
    // Without GROUP BY the whole result is one group, and a failed HAVING empties it.
    if (!grouped) {
      while (result_->firstRow() != nullptr) result_->removeCurrent();
    }
    return 1;
  }
  if (!grouped) {
    if ((queryFlags_ & kHasAggregate) == 0) return 1;
    if ((queryFlags_ & kAllAggregates) == 0) {
      // Plain columns beside aggregates without GROUP BY keep their rows, and each row receives
      // the same totals: "a, SUM(b)" over 3 rows gives 3 rows.
      for (DBSQLItem* row = result_->firstRow(); row != nullptr && !result_->atEnd(); row = result_->nextRow()) {
        evaluateAggregates();
      }
      return 1;
    }
    while (result_->firstRow() != nullptr) result_->removeCurrent();
    // The new row is made even if there were no input rows, so COUNT(*) over an empty table still
    // returns a row.
    result_->newRow();
  }
  evaluateAggregates();
  return 1;
}

}  // namespace lomasql
