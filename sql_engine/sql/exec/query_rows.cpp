// A query as the operand of subquery conditions.
#include "sql_engine/sql/exec/query_rows.h"

#include <atomic>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/record_items.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/condition.h"

namespace lomasql {

namespace {
// Relaxed ordering is enough here: the value is a bare count, and no other data is published
// through it.
std::atomic<uint64_t> g_runsStarted{0};
}  // namespace

uint64_t SQLQueryRows::runsStarted() { return g_runsStarted.load(std::memory_order_relaxed); }

SQLQueryRows::SQLQueryRows(SQLQuery* query) : query_(query) {}

SQLQueryRows::~SQLQueryRows() {
  SQLTerm::release(query_);
  delete failure_;
}

// Both pointer members are handed over by address so they can be updated in place. A further heap
// pointer added to this class needs its own line here.
void SQLQueryRows::relocate() {
  SQLSubquery::relocate();
  Heap::hpRelocate(&query_);
  Heap::hpRelocate(&failure_);
}

// Looks for the cause in a fixed order and keeps the first hit: the query's own error, then one
// from its iterator chain, then one from a statement in FROM. Without a hit it records a general
// -1 error, so a failed call still leaves something in error().
void SQLQueryRows::noteFailure() {
  const SQLErr* found = query_->pendingError();
  if (found == nullptr) {
    if (SQLStatement* head = query_->iteratorChain()) {
      if (SQLIterator* it = head->asIterator()) found = it->chainError(1);
    }
  }
  SQLTerms* from = query_->fromList();
  for (uint32_t i = 0; found == nullptr && from != nullptr && i < from->count(); ++i) {
    SQLTerm* entry = from->at(i);
    SQLStatement* s = entry != nullptr ? entry->asStatement() : nullptr;
    if (s != nullptr) found = s->pendingError();
  }
  delete failure_;
  // A copy is kept because run() and hasResultRows() clear the query's own error before the next
  // attempt. The pointer error() returned earlier dies with the delete above.
  failure_ = new SQLErr(found != nullptr ? *found : SQLErr(-1, "subquery failed"));
}

// Returns 1 when the query is ready, the reverse of an error code. The prepared mark is tested
// first, so repeated calls for further outer rows skip prepare().
int SQLQueryRows::ensurePrepared() {
  if (query_->isPrepared() != 0 || query_->prepare() != 0) return 1;
  noteFailure();
  return 0;
}

int SQLQueryRows::run() {
  // Counted before preparation, so an attempt that fails to prepare is in the total too.
  g_runsStarted.fetch_add(1, std::memory_order_relaxed);
  if (ensurePrepared() == 0) return 0;
  // Clears what an earlier run left behind; otherwise noteFailure() could report an old error as
  // the cause of a new failure.
  query_->setError(nullptr);
  if (query_->execute() != 0) return 1;
  noteFailure();
  return 0;
}

int32_t SQLQueryRows::rowCount() {
  SQLResult* r = query_->result();
  return r != nullptr ? static_cast<int32_t>(r->rowCount()) : 0;
}

int32_t SQLQueryRows::columnCount() {
  SQLResult* r = query_->result();
  // Before there is a result the width comes from the select list, so callers can check operand
  // widths without running the query.
  return r != nullptr ? static_cast<int32_t>(r->visibleWidth()) : query_->selectCount();
}

SQLConst* SQLQueryRows::valueAt(int32_t row, int32_t column) {
  SQLResult* r = query_->result();
  // absolute() moves the result's current row, so this read disturbs the position of anyone else
  // stepping through the same result.
  if (r == nullptr || row < 0 || column < 0 || r->absolute(row) == 0) return nullptr;
  DBSQLItem* item = r->currentRow();
  if (item == nullptr || static_cast<uint32_t>(column) >= item->count()) return nullptr;
  SQLTerm* value = item->at(static_cast<uint32_t>(column));
  return value != nullptr ? static_cast<SQLConst*>(value->asExpr()->asConst()) : nullptr;
}

int SQLQueryRows::hasResultRows() {
  g_runsStarted.fetch_add(1, std::memory_order_relaxed);
  if (ensurePrepared() == 0) return -1;
  query_->setError(nullptr);
  const int rows = query_->hasResultRows();
  // A row found settles the question, and errors are not looked at. A 0 is ambiguous, since
  // SQLQuery::hasResultRows() gives it both for no rows and for a failed execution, so the errors
  // below have to tell the two apart.
  if (rows != 0) return 1;
  const SQLErr* chainErr = nullptr;
  if (SQLStatement* head = query_->iteratorChain()) {
    if (SQLIterator* it = head->asIterator()) chainErr = it->chainError(1);
  }
  bool fromFailed = false;
  SQLTerms* from = query_->fromList();
  for (uint32_t i = 0; from != nullptr && i < from->count(); ++i) {
    SQLStatement* s = from->at(i) != nullptr ? from->at(i)->asStatement() : nullptr;
    if (s != nullptr && s->pendingError() != nullptr) fromFailed = true;
  }
  // An error in any of the three places turns the 0 into -1. With none of them set, the query
  // really ran and 0 means no rows.
  if (query_->pendingError() != nullptr || chainErr != nullptr || fromFailed) {
    noteFailure();
    return -1;
  }
  return 0;
}

// Meaningful only after a call reported failure: a later successful run does not clear the stored
// error.
SQLErr* SQLQueryRows::error() { return failure_; }

int SQLQueryRows::isSimple() { return query_->isSimple(); }

SQLColumn* SQLQueryRows::whereIndexColumn() {
  SQLCondition* where = query_->where();
  return where != nullptr ? where->indexColumn() : nullptr;
}

int SQLQueryRows::selectsIndexedColumn() { return indexedBaseColumn(query_->selectItem(0)) != nullptr ? 1 : 0; }

int SQLQueryRows::isProvablyEmpty() {
  int32_t flag = 0;
  // Both the return value and the flag must be non-zero. The flag starts at 0, so an answer that
  // leaves it untouched counts as not provably empty.
  return query_->isProvablyEmpty(&flag) != 0 && flag != 0 ? 1 : 0;
}

// The reference to left is used up even when the rewrite is refused and null comes back. On
// success the new object takes over the reference to the restricted query.
SQLSubquery* SQLQueryRows::membershipQuery(SQLExpr* left, int32_t op) {
  SQLQuery* restricted = query_->membershipCondition(left, op);
  return restricted != nullptr ? new SQLQueryRows(restricted) : nullptr;
}

void SQLQueryRows::dropOrderAndDistinct() {
  query_->setDistinct(0);
  query_->setOrderBy(nullptr);
  // The sort keys are derived from ORDER BY, so they are rebuilt once it is gone.
  query_->buildSortKeys();
}

int SQLQueryRows::compareQuery(SQLSubquery* other) {
  auto* o = dynamic_cast<SQLQueryRows*>(other);
  // Another kind of subquery has no SQLQuery to compare with, so the base class decides the order.
  if (o == nullptr) return SQLSubquery::compareQuery(other);
  return query_->compareQuery(o->query_);
}

int SQLQueryRows::dependsOnlyOn(SQLTerms* tables, int mode) { return query_->dependsOnlyOn(tables, mode); }
int SQLQueryRows::readsOnlyOwnTables() { return query_->readsOnlyOwnTables(); }

int SQLQueryRows::equals(SQLTerm* other) {
  auto* o = dynamic_cast<SQLQueryRows*>(other);
  return o != nullptr && (o == this || query_->equals(o->query_) != 0) ? 1 : 0;
}

int SQLQueryRows::prepare() { return ensurePrepared(); }
int SQLQueryRows::refersTo(SQLTerm* term) { return query_->refersTo(term); }
int SQLQueryRows::totalCount() { return query_->totalCount(); }
void SQLQueryRows::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  query_->collectTables(tables, marks, flag);
}
void SQLQueryRows::reset() { query_->reset(); }
int SQLQueryRows::toSQL(String& out) { return query_->toSQL(out); }

}  // namespace lomasql
