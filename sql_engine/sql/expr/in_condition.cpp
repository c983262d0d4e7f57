// IN conditions: membership over a list or a subquery's rows, the normal
// form, merging by OR, and the union of point ranges on an index.
#include "sql_engine/sql/expr/in_condition.h"

#include <unordered_map>

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/condition_fault.h"
#include "sql_engine/sql/expr/row_membership.h"
#include "sql_engine/sql/expr/row_value.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/expr/subquery.h"
#include "sql_engine/sql/expr/subquery_conditions.h"

namespace lomasql {

namespace {
SQLExpr* ref(SQLExpr* e) { return e != nullptr ? static_cast<SQLExpr*>(e->addRef()) : nullptr; }
SQLExpr* itemAt(SQLTerms* list, uint32_t i) {
  SQLTerm* t = list->at(i);
  return t != nullptr ? t->asExpr() : nullptr;
}
}  // namespace

bool leftValues(SQLExpr* left, std::vector<SQLConst*>& values) {
  values.clear();
  if (left == nullptr) return false;
  SQLTuple* row = left->asTuple();
  const int32_t n = row != nullptr ? row->argCount() : 1;
  for (int32_t i = 0; i < n; ++i) {
    SQLExpr* item = row != nullptr ? row->arg(i) : left;
    SQLConst* v = item != nullptr ? item->evaluate() : nullptr;
    if (v == nullptr) {
      releaseValues(values);
      return false;
    }
    values.push_back(v);
  }
  return true;
}

void releaseValues(std::vector<SQLConst*>& values) {
  for (SQLConst* v : values) SQLTerm::release(v);
  values.clear();
}

// The hashed items all share one family of values; items without a hash
// (NULL, the empty text, dates and times) are compared one by one.
struct SQLIn::ListIndex {
  std::unordered_multimap<uint32_t, uint32_t> items;  // hash -> item position
  std::vector<uint32_t> unhashed;                      // item positions
  int family = 0;
};

SQLIn::SQLIn(SQLExpr* left, SQLTerms* list, int32_t outerJoin)
    : SQLCondition(outerJoin), list_(list), left_(left), subquery_(nullptr) {}
SQLIn::SQLIn(SQLExpr* left, SQLExists* subquery, int32_t outerJoin)
    : SQLCondition(outerJoin), list_(nullptr), left_(left), subquery_(subquery) {}

SQLIn::~SQLIn() {
  SQLTerm::release(list_);
  SQLTerm::release(left_);
  SQLTerm::release(subquery_);
}

void SQLIn::relocate() {
  SQLCondition::relocate();
  Heap::hpRelocate(&list_);
  Heap::hpRelocate(&left_);
  Heap::hpRelocate(&subquery_);
}

int SQLIn::equals(SQLTerm* other) {
  SQLCondition* c = conditionOf(other);
  SQLIn* o = c != nullptr ? c->asIn() : nullptr;
  if (o == nullptr || o->negated() != negated()) return 0;  // NOT IN keeps its mark, as NOT LIKE does
  return SQLTerm::same(left_, o->left_) && SQLTerm::same(list_, o->list_) && SQLTerm::same(subquery_, o->subquery_) ? 1 : 0;
}

int SQLIn::compare(SQLExpr* other) {
  SQLCondition* o = other != nullptr ? other->asCondition() : nullptr;
  if (o != nullptr && o->asIn() != nullptr) {
    SQLIn* in = o->asIn();
    int r = list_ != nullptr ? 1 : -1;
    if (subquery_ != nullptr && in->subquery_ != nullptr) {
      r = subquery_->compare(in->subquery_);
    } else if (list_ != nullptr && in->list_ != nullptr) {
      // Lists of different expressions order by the tested expression first.
      r = left_ != nullptr && in->left_ != nullptr ? left_->compare(in->left_) : 0;
      if (r == 0) r = compareTermLists(list_, in->list_);
    }
    return r != 0 ? r : negated() - in->negated();
  }
  if (o != nullptr && o->asDisjunction() != nullptr && subquery_ != nullptr) return -o->compare(this);
  return SQLCondition::compare(other);
}

int SQLIn::toSQL(String& out) {
  if (left_ != nullptr && left_->toSQL(out) == 0) return 0;
  if (negated() != 0) out.append(" NOT");
  // The subquery's text brings its own parentheses. In a text read back (a
  // view's file) another pair around it would be read as a value list
  // holding a query, which no statement accepts: the view could neither be
  // used nor dropped.
  if (list_ == nullptr && subquery_ != nullptr && isStoredText() != 0) {
    out.append(" IN ");
    return subquery_->toSQL(out);
  }
  out.append(" IN (");
  if (list_ != nullptr && list_->toSQL(out) == 0) return 0;
  if (subquery_ != nullptr && subquery_->toSQL(out) == 0) return 0;
  out.appendChar(')');
  return 1;
}

SQLExpr* SQLIn::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  if (list_ == nullptr && subquery_ == nullptr) {
    addRef();
    return this;
  }
  SQLExpr* l = left_ != nullptr ? left_->bind(variables, tables, flag) : nullptr;
  SQLIn* c = nullptr;
  if (list_ != nullptr) {
    c = new SQLIn(l, bindTermList(list_, variables, tables, flag), outerJoin());
  } else {
    SQLExpr* bound = subquery_->bind(variables, tables, flag);
    SQLExists* exists = bound != nullptr ? bound->asExists() : nullptr;
    if (exists == nullptr) SQLTerm::release(bound);
    c = new SQLIn(l, exists, outerJoin());
  }
  c->setNegated(negated());
  return c;
}

int SQLIn::prepare() {
  if (left_ != nullptr && left_->prepare() == 0) return 0;
  if (list_ != nullptr && list_->prepare() == 0) return 0;
  return subquery_ == nullptr || subquery_->prepare() != 0 ? 1 : 0;
}

int SQLIn::refersTo(SQLTerm* term) {
  return (left_ != nullptr && left_->refersTo(term) != 0) || (subquery_ != nullptr && subquery_->refersTo(term) != 0) ||
                 (list_ != nullptr && list_->refersTo(term) != 0)
             ? 1
             : 0;
}

int SQLIn::totalCount() {
  return (left_ != nullptr ? left_->totalCount() : 0) + (list_ != nullptr ? list_->totalCount() : 0) +
         (subquery_ != nullptr ? subquery_->totalCount() : 0);
}

void SQLIn::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  if (left_ != nullptr) left_->collectTables(tables, marks, flag);
  if (list_ != nullptr) list_->collectTables(tables, marks, flag);
  if (subquery_ != nullptr) subquery_->collectTables(tables, marks, flag);
}

void SQLIn::reset() {
  if (list_ != nullptr) list_->reset();
  if (left_ != nullptr) left_->reset();
  if (subquery_ != nullptr) subquery_->reset();
}

int SQLIn::containsAggregate() {
  return anyTermHasAggregate(list_) != 0 || (left_ != nullptr && left_->containsAggregate() != 0) ||
                 (subquery_ != nullptr && subquery_->containsAggregate() != 0)
             ? 1
             : 0;
}

// HAVING COUNT(*) IN (1, 2) reads its aggregate from the group's row only
// when the aggregate is registered with the query, as a comparison's is.
// Aggregates inside a subquery belong to that subquery.
int SQLIn::registerAggregates(SQLTerm* query) {
  if (left_ != nullptr && left_->registerAggregates(query) == 0) return 0;
  for (uint32_t i = 0; list_ != nullptr && i < list_->count(); ++i) {
    SQLExpr* item = list_->at(i) != nullptr ? list_->at(i)->asExpr() : nullptr;
    if (item != nullptr && item->registerAggregates(query) == 0) return 0;
  }
  return 1;
}

int SQLIn::dependsOnly(SQLTerms* tables, int mode) {
  if (list_ != nullptr && allTermsDependOnly(list_, tables, mode) == 0) return 0;
  if (left_ != nullptr && left_->dependsOnly(tables, mode) == 0) return 0;
  return subquery_ == nullptr || subquery_->dependsOnly(tables, mode) != 0 ? 1 : 0;
}

int SQLIn::usesTable(SQLTable* table) {
  return (left_ != nullptr && left_->usesTable(table) != 0) ||
                 (subquery_ != nullptr && subquery_->usesTable(table) != 0) || anyTermUsesTable(list_, table) != 0
             ? 1
             : 0;
}

int SQLIn::test(int32_t mode) {
  if (skippedByMode(mode)) return 1;
  bool ran = false;
  if (subquery_ != nullptr) {
    // An INTEGER field of the current record is looked up among INTEGER
    // rows by its stored text, without a constant made for every row.
    SQLColumn* column = left_ != nullptr ? left_->asColumn() : nullptr;
    int32_t whole = 0;
    if (column != nullptr && column->storedInteger(&whole)) {
      if (subquery_->runQueryOnce() == 0) return 0;  // a failed subquery fails the statement (error pending)
      ran = true;
      const int found = subquery_->rowsContainInteger(whole);
      if (found >= 0) return found ^ negated();
    }
  }
  std::vector<SQLConst*> values;
  if (!leftValues(left_, values)) return 0;
  int found = 0;
  if (list_ != nullptr) {
    found = values.size() == 1 && listContains(values[0]) ? 1 : 0;
  } else if (subquery_ == nullptr || (!ran && subquery_->runQueryOnce() == 0)) {
    releaseValues(values);
    return 0;  // a failed subquery fails the statement (error pending)
  } else {
    found = subquery_->rowsContain(values.data(), static_cast<int32_t>(values.size())) ? 1 : 0;
  }
  releaseValues(values);
  return found ^ negated();
}

bool SQLIn::listContains(SQLConst* value) {
  const uint32_t n = list_->count();
  // Every item a constant that no execution changes (no parameter), and
  // enough of them for a hash to pay.
  if (!listIndexTried_ && n > static_cast<uint32_t>(RowMembership::kScanLimit)) {
    listIndexTried_ = true;
    auto index = std::make_unique<ListIndex>();
    bool usable = true;
    for (uint32_t i = 0; i < n && usable; ++i) {
      SQLExpr* item = itemAt(list_, i);
      SQLConst* c = item != nullptr ? item->asConst() : nullptr;
      if (c == nullptr || c->asPlaceHolder() != nullptr) {
        usable = false;
        break;
      }
      uint32_t hash = 0;
      int family = 0;
      if (!RowMembership::valueHash(c, hash, family)) {
        index->unhashed.push_back(i);
        continue;
      }
      if (index->family == 0) index->family = family;
      usable = index->family == family;
      index->items.emplace(hash, i);
    }
    if (usable) listIndex_ = std::move(index);
  }
  const auto matches = [&](uint32_t i) {
    SQLExpr* item = itemAt(list_, i);
    SQLConst* v = item != nullptr ? item->evaluate() : nullptr;
    const bool equal = v != nullptr && value->compare(v) == 0;
    SQLTerm::release(v);
    return equal;
  };
  uint32_t hash = 0;
  int family = 0;
  // A value of another family (an INTEGER against texts) may still equal an
  // item by conversion: only a value of the items' family is looked up.
  if (listIndex_ != nullptr && RowMembership::valueHash(value, hash, family) && family == listIndex_->family) {
    const auto range = listIndex_->items.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
      if (matches(it->second)) return true;
    }
    for (const uint32_t i : listIndex_->unhashed) {
      if (matches(i)) return true;
    }
    return false;
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (itemAt(list_, i) == nullptr) break;
    if (matches(i)) return true;
  }
  return false;
}

bool SQLIn::keepsSubqueryForLeft() {
  // An indexed column tested against a subquery that reads nothing of the
  // enclosing query: the subquery runs once and its values are searched in
  // that index, instead of the subquery being searched for every row.
  SQLSubquery* query = subquery_ != nullptr ? subquery_->query() : nullptr;
  return left_ != nullptr && query != nullptr && indexedBaseColumn(left_) != nullptr && subquery_->readsOnlyOwn();
}

SQLColumn* SQLIn::indexColumn() {
  if (negated() != 0 || left_ == nullptr) return nullptr;
  SQLColumn* column = indexedBaseColumn(left_);
  if (column == nullptr) return nullptr;
  if (list_ != nullptr) {
    for (uint32_t i = 0; i < list_->count(); ++i) {
      if (independentOf(itemAt(list_, i), column->table()) == 0) return nullptr;
    }
    return column;
  }
  if (subquery_ != nullptr && (subquery_->indexColumn() != nullptr || keepsSubqueryForLeft()) &&
      independentOf(subquery_, column->table()) != 0) {
    return column;
  }
  return nullptr;
}

int SQLIn::indexesTable(SQLTerm* table) { return conditionIndexesTable(this, table); }
int SQLIn::offerToTable(SQLRangeTarget* target) { return conditionOfferToTable(this, target); }

SQLCondition* SQLIn::normalize(int negate) {
  const int e = negated() ^ negate;
  if (subquery_ != nullptr) {
    if (subquery_->indexColumn() != nullptr || keepsSubqueryForLeft()) {
      if (negate == 0) {
        addRef();
        return this;
      }
      auto* copy = new SQLIn(ref(left_), static_cast<SQLExists*>(subquery_->addRef()), outerJoin());
      copy->setNegated(e);
      return copy;
    }
    auto* quantified =
        new SQLQuantified(ref(left_), cmpop::kEq, 0, static_cast<SQLExists*>(subquery_->addRef()), outerJoin());
    SQLCondition* result = quantified->normalize(e);
    SQLTerm::release(quantified);
    return result;
  }
  if (list_ == nullptr) return nullptr;
  if (list_->count() == 1) {
    auto* c = new SQLComparison(ref(left_), cmpop::kEq, ref(itemAt(list_, 0)), outerJoin());
    SQLCondition* result = c->normalize(e);
    SQLTerm::release(c);
    return result;
  }
  sortTermList(list_);
  // The index names items by position: the sort moved them.
  listIndex_.reset();
  listIndexTried_ = false;
  if (negate == 0) {
    addRef();
    return this;
  }
  list_->addRef();
  auto* copy = new SQLIn(ref(left_), list_, outerJoin());
  copy->setNegated(e);
  return copy;
}

SQLCondition* SQLIn::orWith(SQLCondition* other) {
  if (left_ == nullptr || list_ == nullptr || other == nullptr || negated() != 0 || other->negated() != 0 ||
      !sameJoinPart(this, other)) {
    return SQLCondition::orWith(other);
  }
  SQLTerms* items = nullptr;
  SQLComparison* c = other->asComparison();
  SQLIn* in = other->asIn();
  if (c != nullptr && other->asLike() == nullptr && other->asQuantified() == nullptr && c->left() != nullptr &&
      c->op() == cmpop::kEq && foldableConst(c->right()) != nullptr && c->left()->equals(left_) != 0) {
    items = new SQLTerms(deleteObjects, list_->count() + 1);
    for (uint32_t i = 0; i < list_->count(); ++i) items->append(list_->at(i)->addRef());
    items->append(c->right()->addRef());
  } else if (in != nullptr && in->list_ != nullptr && in->left_ != nullptr && in->left_->equals(left_) != 0) {
    items = new SQLTerms(deleteObjects, list_->count() + in->list_->count());
    for (uint32_t i = 0; i < list_->count(); ++i) items->append(list_->at(i)->addRef());
    for (uint32_t i = 0; i < in->list_->count(); ++i) items->append(in->list_->at(i)->addRef());
  }
  if (items == nullptr) return SQLCondition::orWith(other);
  SQLCondition* result = new SQLIn(ref(left_), items, outerJoin());
  SQLTerm::release(other);
  return result;
}

int SQLIn::addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) {
  if (skippedByMode(ojMode) || (list_ == nullptr && subquery_ == nullptr) || left_ == nullptr) return 0;
  SQLExpr* base = left_->baseColumn();
  SQLColumn* column = base != nullptr ? base->asColumn() : nullptr;
  if (column == nullptr) return 0;
  int32_t mode = rangeMode == rangemode::kIntersect ? rangemode::kPush : rangeMode;
  // v: one reference, handed over; the range takes two.
  auto point = [&](SQLConst* v) {
    v->addRef();
    const int r = target->addRange(column, v, v, mode);
    mode = rangemode::kUnite;
    return r;
  };
  if (list_ != nullptr) {
    for (uint32_t i = 0; i < list_->count(); ++i) {
      SQLExpr* item = itemAt(list_, i);
      if (item == nullptr) break;
      SQLConst* v = item->evaluate();
      if (v == nullptr) return 0;
      const int r = point(v);
      if (r == 0) return 0;
    }
  } else {
    if (subquery_->runQueryOnce() == 0) return 0;
    SQLSubquery* rows = subquery_->query();
    if (rows->rowCount() == 0) {
      // No value: a union gains nothing from it; any other use is empty.
      if (rangeMode == rangemode::kUnite) return 1;
      target->combineRanges(rangemode::kEmpty);
      mode = rangemode::kUnite;
    }
    for (int32_t r = 0; r < rows->rowCount(); ++r) {
      SQLConst* v = rows->valueAt(r, 0);
      if (v == nullptr || point(static_cast<SQLConst*>(v->addRef())) == 0) return 0;
    }
  }
  if (rangeMode == rangemode::kIntersect) target->combineRanges(rangemode::kIntersect);
  return 1;
}

}  // namespace lomasql
