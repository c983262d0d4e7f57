// What subquery conditions, views, set queries and the iterator chain ask
// of a query: existence without materialising, emptiness, simplicity, the
// hand-over of join conditions, the membership rewrite, binding to outer
// tables, the outer tables it refers to, rebinding, modifiability, the
// structural comparisons, the copy and the walks over all clauses.
#include <algorithm>
#include <cmath>

#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/platform/hot_tls.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/sql/exec/sql_bi_query.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/exec/sql_view.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/row_value.h"
#include "sql_engine/sql/expr/sql_alias.h"
#include "sql_engine/sql/expr/sql_column.h"

namespace lomasql {

namespace {

// Adds a reference and hands the same term back, for passing a shared clause to a constructor that
// takes over what it receives. Null passes through, so absent clauses need no test at the call.
template <typename T>
T* ref(T* term) {
  if (term != nullptr) term->addRef();
  return term;
}

// Orders an absent condition before a present one: null against a condition gives 0 - 1 = -1, the
// reverse gives 1, and two nulls give 0.
int compareConditions(SQLCondition* a, SQLCondition* b) {
  if (a == nullptr || b == nullptr) return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
  return a->compare(b);
}

int bothEqual(SQLTerm* a, SQLTerm* b) {
  if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
  return a->equals(b);
}

}  // namespace

// Answers with as little work as it can. Without HAVING it only opens the FROM list and asks the
// chain for a first row, since grouping, DISTINCT and ordering cannot turn one input row into
// none. A failure also comes back as 0, so a caller that must tell it from an empty result has to
// look at the errors afterwards, as SQLQueryRows does.
int SQLQuery::hasResultRows() {
  if ((queryFlags_ & kAllAggregates) != 0) return 1;
  // HAVING can reject each group, so a first input row proves nothing; the query is executed in
  // full and its result rows are counted.
  if (having_ != nullptr) {
    if (execute() == 0 || result_ == nullptr) return 0;
    return result_->rowCount() > 0 ? 1 : 0;
  }
  if (executeFromList() == 0) return 0;
  SQLIterator* head = chain();
  return head != nullptr && head->first() != 0 ? 1 : 0;
}

// With an iterator chain the decision is the chain's. Without one, only a WHERE that is a constant
// with value 0 proves emptiness; otherwise the result is 0 and the flag is left as the caller set
// it, so callers initialise it.
int SQLQuery::isProvablyEmpty(int32_t* flag) {
  if (SQLIterator* head = chain()) return head->isProvablyEmpty(flag);
  SQLFalse* constant = where_ != nullptr ? where_->asFalse() : nullptr;
  if (constant != nullptr && constant->value() == 0) {
    if (flag != nullptr) *flag = 1;
    return 1;
  }
  return 0;
}

// Simple means that result rows correspond to rows of the chain: no grouping, HAVING, DISTINCT or
// aggregates, and no pending outer join over more than one FROM entry. attachCondition() relies on
// this to move a condition inside.
int SQLQuery::isSimple() {
  if (groupBy_ != nullptr || having_ != nullptr || isDistinct() != 0) return 0;
  if (isPendingOuter() != 0 && fromList_ != nullptr && fromList_->count() > 1) return 0;
  // The aggregate list is filled from the select list first; testing it before this call could
  // miss aggregates not registered yet.
  registerSelectAggregates();
  return aggregates_ == nullptr || aggregates_->count() == 0 ? 1 : 0;
}

// Takes over the condition. A simple query passes it down to its chain, where it can filter early.
// Otherwise it stays at this query's own level, because filtering the input of a grouping changes
// the groups: dropping rows before a COUNT gives a different count than testing the finished row.
SQLIterator* SQLQuery::attachCondition(SQLCondition* condition) {
  if (isSimple() == 0) return SQLIterator::attachCondition(condition);
  if (SQLIterator* head = chain()) return head->attachCondition(condition);
  // With no chain to take the condition, its reference is given back here and null tells the
  // caller it was not attached.
  SQLTerm::release(condition);
  return nullptr;
}

// Whether read holds a table outer-joined through entry: entry itself when
// it is outer-joined (outer: it stands inside an outer-joined view), a table
// of an outer-joined view's query (until the view is prepared its columns
// name the items of that query), or one outer-joined inside a view merged in
// entry's place.
bool SQLQuery::readsOuterJoined(SQLTerms* read, SQLTerm* entry, bool outer) {
  SQLTable* table = entry != nullptr ? entry->asTable() : nullptr;
  if (table == nullptr) return false;
  SQLIterator* it = table->asIterator();
  // Once set, the mark is passed down the recursion, so all tables nested below an outer-joined
  // view count as outer-joined themselves.
  outer = outer || (it != nullptr && it->isPendingOuter() != 0);
  if (outer && read->contains(entry) != 0) return true;
  SQLView* view = table->asView();
  SQLTerms* inner = view != nullptr && view->query() != nullptr ? view->query()->fromList() : nullptr;
  // A view that is neither outer-joined nor mergeable is not searched: the joins inside it stay
  // its own affair. Under an outer join the search goes on whether or not the view can be merged.
  if (inner == nullptr || (!outer && view->isMergeable() == 0)) return false;
  for (uint32_t i = 0; i < inner->count(); ++i) {
    if (readsOuterJoined(read, inner->at(i), outer)) return true;
  }
  return false;
}

bool SQLQuery::selectReadsOuterJoined() {
  // The list only borrows the tables it collects (keepObjects), so releasing it at the end leaves
  // them alone. Mode 0 of dependsOnly() adds the tables an item reads to the list.
  auto* read = new SQLTerms(keepObjects, 4);
  for (uint32_t i = 0; selectList_ != nullptr && i < selectList_->count(); ++i) {
    SQLExpr* item = exprAt(selectList_, i);
    if (item == nullptr) break;
    item->dependsOnly(read, 0);
  }
  bool found = false;
  for (uint32_t i = 0; !found && fromList_ != nullptr && i < fromList_->count(); ++i) {
    found = readsOuterJoined(read, fromList_->at(i), false);
  }
  SQLTerm::release(read);
  return found;
}

// Turns a membership test into an existence test by moving the comparison into WHERE: x IN (SELECT
// a FROM t WHERE c) becomes a query over t with c AND x = a. The reference to value is consumed on
// each path, including those that return null to say the rewrite does not apply. This query keeps
// its own select list and clauses; the new one shares them by reference.
SQLQuery* SQLQuery::membershipCondition(SQLExpr* value, int32_t op) {
  if (selectList_ == nullptr || value == nullptr || selectReadsOuterJoined()) {
    SQLTerm::release(value);
    return nullptr;
  }
  SQLCondition* condition = nullptr;
  if (selectList_->count() == 1) {
    condition = new SQLComparison(value, op, ref(exprAt(selectList_, 0)), 0);
  } else {
    SQLTuple* tuple = value->asTuple();
    SQLTerms* items = tuple != nullptr ? tuple->items() : nullptr;
    // A row of values can be compared only with a select list of the same width; (x, y) against
    // three items is refused, as is a single value against several items.
    if (items == nullptr || items->count() != selectList_->count()) {
      SQLTerm::release(value);
      return nullptr;
    }
    for (uint32_t i = 0; i < items->count(); ++i) {
      SQLCondition* part = new SQLComparison(ref(exprAt(items, i)), op, ref(exprAt(selectList_, i)), 0);
      if (condition == nullptr) {
        condition = part;
      } else if (op == cmpop::kEq) {
        // Rows are equal when all their parts are: (x, y) = (a, b) becomes x = a AND y = b. Other
        // operators are joined by OR below, so <> gives x <> a OR y <> b, true as soon as one part
        // differs.
        condition = new SQLConjunction(condition, part);
      } else {
        condition = new SQLDisjunction(condition, part);
      }
    }
    // Each comparison took its own reference to a tuple item, so the tuple itself can go.
    SQLTerm::release(value);
  }
  if (where_ != nullptr) condition = where_->andWith(condition);
  // The select list is null because only the existence of a row matters now.
  auto* query = new SQLQuery(isDistinct(), nullptr, ref(fromList_), condition, ref(groupBy_), ref(having_),
                             ref(orderBy_));
  // The FROM list is shared with this query, so the mark that its views are already merged must go
  // with it.
  query->queryFlags_ |= queryFlags_ & kViewsMerged;
  return query;
}

// Binds the chain and the select list against the given tables plus this query's own iterators,
// then returns a copy with the bound select list. The chain is bound before clone() runs, because
// the copy shares that chain. The caller owns the returned reference.
SQLQuery* SQLQuery::expandIterators(SQLTerms* variables, SQLTerms* tables, int mode) {
  auto* all = new SQLTerms(keepObjects, 10);
  for (uint32_t i = 0; tables != nullptr && i < tables->count(); ++i) all->append(tables->at(i));
  SQLIterator* head = chain();
  for (SQLIterator* it = head; it != nullptr; it = it->nextIterator()) all->append(it);
  if (head != nullptr) {
    if (mode != 0) {
      head->bindVariables(variables, all, mode);
    } else {
      head->distributeVariables(variables, all, nullptr, 0);
    }
  }
  SQLTerms* bound = bindTermList(selectList_, variables, all, mode);
  SQLTerm::release(all);
  auto* copy = static_cast<SQLQuery*>(clone());
  copy->setSelectList(bound);
  // clone() does not carry the aggregate list over, and the select list has just changed, so the
  // aggregates are registered anew.
  copy->registerSelectAggregates();
  return copy;
}

// Both paths return a reference the caller must release: this query itself when there is no WHERE
// to normalize, otherwise a copy with the normalized WHERE, leaving the original condition in
// place.
SQLStatement* SQLQuery::normalized() {
  if (where_ == nullptr) return static_cast<SQLQuery*>(addRef());
  auto* copy = static_cast<SQLQuery*>(clone());
  copy->setWhere(where_->normalize(0));
  copy->registerSelectAggregates();
  return copy;
}

// The defining query of a view or query in FROM, or null.
static SQLQuery* queryInFrom(SQLTerm* entry) {
  SQLTable* table = entry != nullptr ? entry->asTable() : nullptr;
  SQLView* view = table != nullptr ? table->asView() : nullptr;
  return view != nullptr ? view->query() : nullptr;
}

// dependsOnly of a WHERE or HAVING condition, or of every item of a list.
static int partDependsOnly(SQLTerm* part, SQLTerms* tables, int mode) {
  if (SQLExpr* e = part->asExpr()) return e->dependsOnly(tables, mode);
  SQLTerms* list = part->asTerms();
  for (uint32_t i = 0; list != nullptr && i < list->count(); ++i) {
    SQLExpr* item = list->at(i) != nullptr ? list->at(i)->asExpr() : nullptr;
    if (item != nullptr && item->dependsOnly(tables, mode) == 0) return 0;
  }
  return 1;
}

// partDependsOnly of the expressions of an item list (GROUP BY).
static int orderDependsOnly(SQLTerms* items, SQLTerms* tables, int mode) {
  for (uint32_t i = 0; items != nullptr && i < items->count(); ++i) {
    SQLOrder* item = items->at(i) != nullptr ? items->at(i)->asOrder() : nullptr;
    SQLExpr* e = item != nullptr ? item->expression() : nullptr;
    if (e != nullptr && e->dependsOnly(tables, mode) == 0) return 0;
  }
  return 1;
}

// The select list and HAVING count as much as WHERE: a subquery whose
// select item names an outer table (x IN (SELECT outer.y FROM ...)) is
// correlated, and taking it for a constant one would evaluate it before
// the outer row exists.
// A query in FROM counts too: one that names an outer table makes this
// query correlated, whether or not it is merged yet.
int SQLQuery::dependsOnlyOn(SQLTerms* tables, int mode) {
  // The mode picks one of two jobs. Non-zero tests the parts against the given tables and stops at
  // the first that fails. Zero collects: it adds to tables the outer tables this query reads, and
  // returns 0 when a part cannot tell.
  SQLTerm* parts[] = {where_, selectList_, having_};
  if (mode != 0) {
    for (SQLTerm* part : parts) {
      if (part != nullptr && partDependsOnly(part, tables, mode) == 0) return 0;
    }
    if (orderDependsOnly(groupBy_, tables, mode) == 0) return 0;
    for (uint32_t i = 0; fromList_ != nullptr && i < fromList_->count(); ++i) {
      SQLQuery* inner = queryInFrom(fromList_->at(i));
      if (inner != nullptr && inner->dependsOnlyOn(tables, mode) == 0) return 0;
    }
    return 1;
  }
  // Collected in a private list first, because this query's own tables are removed again below;
  // doing that in the caller's list could remove entries the caller had put there.
  auto* found = new SQLTerms(keepObjects, 4);
  for (SQLTerm* part : parts) {
    if (part != nullptr && partDependsOnly(part, found, 0) == 0) {
      SQLTerm::release(found);
      return 0;
    }
  }
  orderDependsOnly(groupBy_, found, 0);
  for (uint32_t i = 0; fromList_ != nullptr && i < fromList_->count(); ++i) {
    SQLQuery* inner = queryInFrom(fromList_->at(i));
    // The nested query drops its own tables before adding to the list, so only what it reads from
    // outside itself arrives here.
    if (inner != nullptr && inner->dependsOnlyOn(found, 0) == 0) {
      SQLTerm::release(found);
      return 0;
    }
  }
  // What the query supplies itself is not a dependency. For SELECT t.a FROM t WHERE t.b = o.c the
  // list holds t and o; t is removed here and o is left for the caller.
  for (uint32_t i = 0; fromList_ != nullptr && i < fromList_->count(); ++i) {
    SQLTerm* entry = fromList_->at(i);
    if (entry != nullptr && entry->asIterator() != nullptr) found->remove(entry);
  }
  // The chain is walked as well as FROM, since its iterators need not all be FROM entries.
  for (SQLIterator* it = chain(); it != nullptr; it = it->nextIterator()) found->remove(it);
  for (uint32_t i = 0; i < found->count(); ++i) {
    SQLTerm* table = found->at(i);
    if (tables == nullptr || tables->contains(table) != 0) continue;
    // A list that owns its entries (deleteObjects) releases them later, so it must be given a
    // reference of its own; a borrowing list gets the bare pointer. Tables already present are
    // skipped above, which keeps the list free of duplicates.
    tables->append(tables->mode() == deleteObjects ? table->addRef() : table);
  }
  SQLTerm::release(found);
  return 1;
}

int SQLQuery::readsOnlyOwnTables() {
  // A set query reads only its own tables when both of its sides do; a missing side counts as no.
  if (SQLBiQuery* set = asBiQuery()) {
    return set->left() != nullptr && set->right() != nullptr && set->left()->readsOnlyOwnTables() != 0 &&
                   set->right()->readsOnlyOwnTables() != 0
               ? 1
               : 0;
  }
  auto* found = new SQLTerms(keepObjects, 4);
  // Becomes false as soon as a part cannot name the tables it reads. The later steps are then
  // skipped and the answer is 0, so doubt counts as reading an outer table.
  bool known = where_ == nullptr || where_->dependsOnly(found, 0) != 0;
  for (uint32_t i = 0; known && selectList_ != nullptr && i < selectList_->count(); ++i) {
    SQLTerm* item = selectList_->at(i);
    SQLExpr* e = item != nullptr ? item->asExpr() : nullptr;
    known = e != nullptr && e->dependsOnly(found, 0) != 0;
  }
  // Grouping by, or a HAVING over, an outer column reads it as well.
  if (known) known = orderDependsOnly(groupBy_, found, 0) != 0;
  if (known && having_ != nullptr) known = having_->dependsOnly(found, 0) != 0;
  // A query in FROM that reads an outer table reads it for this query too.
  for (uint32_t i = 0; known && fromList_ != nullptr && i < fromList_->count(); ++i) {
    SQLQuery* inner = queryInFrom(fromList_->at(i));
    known = inner == nullptr || inner->dependsOnlyOn(found, 0) != 0;
  }
  for (uint32_t i = 0; fromList_ != nullptr && i < fromList_->count(); ++i) {
    SQLTerm* entry = fromList_->at(i);
    if (entry != nullptr && entry->asIterator() != nullptr) found->remove(entry);
  }
  for (SQLIterator* it = chain(); it != nullptr; it = it->nextIterator()) found->remove(it);
  // After the query's own tables are taken out, anything left in the list belongs to an outer
  // query.
  const int own = known && found->count() == 0 ? 1 : 0;
  SQLTerm::release(found);
  return own;
}

// Redirects the expressions of the clauses only; the FROM list and the iterator chain are not
// touched here.
int SQLQuery::rebindTerms(SQLTerms* tables, SQLTable* replacement) {
  if (where_ != nullptr) where_->rebind(tables, replacement);
  rebindTermList(selectList_, tables, replacement);
  rebindOrderList(orderBy_, tables, replacement);
  rebindOrderList(groupBy_, tables, replacement);
  if (having_ != nullptr) having_->rebind(tables, replacement);
  return 1;
}

int SQLQuery::whereHasIndexColumn() { return where_ != nullptr && where_->hasIndexColumn() != 0 ? 1 : 0; }

int SQLQuery::usesTable(SQLTable* table) {
  for (uint32_t i = 0; fromList_ != nullptr && i < fromList_->count(); ++i) {
    SQLTerm* entry = fromList_->at(i);
    SQLTable* t = entry != nullptr ? entry->asTable() : nullptr;
    if (t == nullptr) break;
    if (t->usesTable(table) != 0) return 1;
  }
  return where_ != nullptr && where_->usesTable(table) != 0 ? 1 : 0;
}

// Changes can go through the query only if a result row stands for one row of one table: no
// DISTINCT or grouping, plain columns in the select list, and a single FROM entry that is
// modifiable itself.
int SQLQuery::isModifiable() {
  if (isDistinct() != 0 || groupBy_ != nullptr || having_ != nullptr) return 0;
  for (uint32_t i = 0; selectList_ != nullptr && i < selectList_->count(); ++i) {
    SQLExpr* item = exprAt(selectList_, i);
    if (item == nullptr || item->asColumn() == nullptr) return 0;
    if (SQLAlias* alias = item->asAlias()) {
      // An alias is followed to its final target, so a name that stands for a computed expression
      // is refused even though the item presents itself as a column.
      SQLExpr* target = SQLAlias::finalTarget(alias, 1);
      if (target != nullptr && target->asColumn() == nullptr) return 0;
    }
  }
  if (fromList_ == nullptr || fromList_->count() != 1) return 0;
  SQLTable* table = fromList_->at(0) != nullptr ? fromList_->at(0)->asTable() : nullptr;
  if (table == nullptr || table->isModifiable() == 0) return 0;
  return where_ == nullptr || where_->usesTable(table) == 0 ? 1 : 0;
}

int SQLQuery::refersTo(SQLTerm* term) {
  if (SQLIterator* head = chain(); head != nullptr && head->refersTo(term) != 0) return 1;
  for (SQLTerm* part : {static_cast<SQLTerm*>(where_), static_cast<SQLTerm*>(selectList_),
                        static_cast<SQLTerm*>(orderBy_), static_cast<SQLTerm*>(groupBy_),
                        static_cast<SQLTerm*>(having_)}) {
    if (part != nullptr && part->refersTo(term) != 0) return 1;
  }
  return 0;
}

// Sums the counts of five clauses; the FROM list and the iterator chain are left out.
int SQLQuery::totalCount() {
  int total = 0;
  for (SQLTerm* part : {static_cast<SQLTerm*>(selectList_), static_cast<SQLTerm*>(where_),
                        static_cast<SQLTerm*>(orderBy_), static_cast<SQLTerm*>(groupBy_),
                        static_cast<SQLTerm*>(having_)}) {
    if (part != nullptr) total += part->totalCount();
  }
  return total;
}

void SQLQuery::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  SQLIterator::collectTables(tables, marks, flag);
  for (SQLTerm* part : {static_cast<SQLTerm*>(selectList_), static_cast<SQLTerm*>(fromList_),
                        static_cast<SQLTerm*>(where_), static_cast<SQLTerm*>(orderBy_),
                        static_cast<SQLTerm*>(groupBy_), static_cast<SQLTerm*>(having_),
                        static_cast<SQLTerm*>(hiddenItems_), static_cast<SQLTerm*>(aggregates_),
                        static_cast<SQLTerm*>(result_)}) {
    if (part != nullptr) part->collectTables(tables, marks, flag);
  }
}

namespace {
// The pass of the outermost reset running on this thread: a reset started
// inside another one belongs to its pass.
LOMASQL_HOT_TLS thread_local uint64_t t_resetPass = 0;
// Non-zero while a reset is running on this thread. Only a reset started at depth 0 opens a new
// pass.
LOMASQL_HOT_TLS thread_local uint32_t t_resetDepth = 0;
}  // namespace

// Resets a query at most once per pass, however many paths lead to it. If the outermost call opens
// pass 7 and a subquery is reached through both WHERE and the select list, the first visit stamps
// it with 7 and the second returns at once.
void SQLQuery::reset() {
  if (t_resetDepth == 0) ++t_resetPass;
  if (resetPass_ == t_resetPass) return;
  // Stamped before the walk starts, so a path that leads back to this query ends here instead of
  // recursing without end.
  resetPass_ = t_resetPass;
  ++t_resetDepth;
  resetOnce();
  --t_resetDepth;
}

void SQLQuery::resetOnce() {
  SQLIterator::reset();
  // Covers the derived lists (hidden items, aggregates) and the result besides the written
  // clauses.
  for (SQLTerm* part : {static_cast<SQLTerm*>(selectList_), static_cast<SQLTerm*>(fromList_),
                        static_cast<SQLTerm*>(where_), static_cast<SQLTerm*>(orderBy_),
                        static_cast<SQLTerm*>(groupBy_), static_cast<SQLTerm*>(having_),
                        static_cast<SQLTerm*>(hiddenItems_), static_cast<SQLTerm*>(aggregates_),
                        static_cast<SQLTerm*>(result_)}) {
    if (part != nullptr) part->reset();
  }
}

// A shallow copy: the clauses gain a reference and the iterator chain is shared, so changing a
// clause in place shows in both queries. Replace a clause through a setter, as normalized() does
// with WHERE.
SQLTerm* SQLQuery::clone() {
  auto* copy = new SQLQuery(isDistinct(), ref(selectList_), ref(fromList_), ref(where_), ref(groupBy_), ref(having_),
                            ref(orderBy_));
  copy->setIteratorChain(iteratorChain());
  // The copy has no result of its own yet, so the two flags that describe the original's result
  // and its reading are masked out.
  copy->queryFlags_ = queryFlags_ & ~(kResultInstalled | kRowsReadByCursor);
  copy->buildSortKeys();
  return copy;
}

int SQLQuery::equals(SQLTerm* other) {
  SQLStatement* statement = other != nullptr ? other->asStatement() : nullptr;
  SQLQuery* o = statement != nullptr ? statement->asQuery() : nullptr;
  // The flags must match as well. A clone of a query with kResultInstalled set lacks that flag and
  // so compares as different.
  if (o == nullptr || o->queryFlags_ != queryFlags_) return 0;
  return bothEqual(selectList_, o->selectList_) != 0 && bothEqual(fromList_, o->fromList_) != 0 &&
                 bothEqual(where_, o->where_) != 0 && bothEqual(orderBy_, o->orderBy_) != 0
             ? 1
             : 0;
}

// Gives an ordering, with the first differing clause deciding: WHERE, GROUP BY, HAVING, ORDER BY.
// A missing query sorts first. The select list and FROM take no part, so 0 means only that these
// four clauses agree.
int SQLQuery::compareQuery(SQLQuery* other) {
  if (other == nullptr) return 1;
  int c = compareConditions(where_, other->where_);
  if (c == 0) c = compareOrderLists(groupBy_, other->groupBy_);
  if (c == 0) c = compareConditions(having_, other->having_);
  if (c == 0) c = compareOrderLists(orderBy_, other->orderBy_);
  return c;
}

double SQLQuery::estimatedRows() {
  SQLIterator* head = chain();
  if (head == nullptr) return 0;
  const double rows = head->chainRowEstimate();
  // Takes the square root of the input as the number of groups: 10000 rows are estimated as 100
  // groups. The lower bound of 1 keeps a small estimate from falling to 0. Grouping is tested
  // before the aggregate flag because a grouped aggregate yields a row per group, while an
  // ungrouped one yields a single row.
  if (groupBy_ != nullptr && groupBy_->count() != 0) return std::max(1.0, std::sqrt(rows));
  if ((queryFlags_ & kHasAggregate) != 0) return 1;
  return rows;
}

}  // namespace lomasql
