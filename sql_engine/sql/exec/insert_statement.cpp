// INSERT.
#include "sql_engine/sql/exec/insert_statement.h"

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_expr.h"
#include "sql_engine/sql/exec/assignment.h"
#include "sql_engine/sql/exec/change_target.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/exec/sql_view.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/txn/sql_record.h"

namespace lomasql {

// Starts the statement from parsed lists. The query serves both as the held source and as the
// iterator chain. sourceQuery_ has to be set before buildAssignments runs, because that method
// reads it to choose between query positions and VALUES.
SQLInsert::SQLInsert(SQLTable* table, SQLTerms* columns, SQLTerms* values, SQLStatement* query)
    : assignments_(nullptr), targetTable_(table), sourceQuery_(query), view_(nullptr) {
  setIteratorChain(query);
  buildAssignments(columns, values);
  // The lists can go now: each column and value that was kept received its own reference in
  // buildAssignments.
  SQLTerm::release(columns);
  SQLTerm::release(values);
}

// The unnamed int only tells this overload apart. normalized() uses it with a list that the
// earlier statement still shares, so setOwner makes the new statement the owner of those shared
// items.
SQLInsert::SQLInsert(SQLTable* table, SQLTerms* assignments, SQLStatement* query, int)
    : assignments_(assignments), targetTable_(table), sourceQuery_(query), view_(nullptr) {
  setIteratorChain(query);
  for (uint32_t i = 0; assignments_ != nullptr && i < assignments_->count(); ++i) {
    SQLAssign* a = assignments_->at(i) != nullptr ? assignments_->at(i)->asAssign() : nullptr;
    if (a != nullptr) a->setOwner(this);
  }
}

// The query is released once although it is also the iterator chain, since the chain holds no
// reference of its own.
SQLInsert::~SQLInsert() {
  SQLTerm::release(targetTable_);
  SQLTerm::release(view_);
  SQLTerm::release(assignments_);
  SQLTerm::release(sourceQuery_);
}

// Each heap pointer the statement keeps is passed on here; a pointer member added to the class
// needs its own line.
void SQLInsert::relocate() {
  SQLIterStatement::relocate();
  Heap::hpRelocate(&assignments_);
  Heap::hpRelocate(&targetTable_);
  Heap::hpRelocate(&view_);
  Heap::hpRelocate(&sourceQuery_);
  tableNote_.relocate();
}

// Pairs column i with value i, or with position i of the query's row. The list exists even when
// nothing can be paired, and execute() refuses an empty one.
void SQLInsert::buildAssignments(SQLTerms* columns, SQLTerms* values) {
  assignments_ = new SQLTerms(deleteObjects, columns != nullptr ? columns->count() : 0);
  if (columns == nullptr) return;
  const uint32_t n = columns->count();
  // A count mismatch leaves the list empty: three columns with two values end in "invalid column
  // list" at execution. With a query, the width is not compared here.
  if (sourceQuery_ == nullptr && (values == nullptr || values->count() != n)) return;
  for (uint32_t i = 0; i < n; ++i) {
    SQLColumn* target = columns->at(i) != nullptr ? columns->at(i)->asColumn() : nullptr;
    // A skipped entry does not shift the others: if entry 1 of three is no column, the last column
    // still reads position 2.
    if (target == nullptr) continue;
    SQLExpr* value = nullptr;
    if (sourceQuery_ != nullptr) {
      // Position i of the query's current row.
      value = new SQLColumn(sourceQuery_, "???", 0, nullptr, static_cast<int32_t>(i));
    } else {
      SQLTerm* v = values->at(i);
      value = v != nullptr ? v->asExpr() : nullptr;
      if (value != nullptr) value->addRef();
    }
    target->addRef();
    auto* item = new SQLAssign(target, value);
    item->setOwner(this);
    assignments_->append(item);
  }
}

// Compares target, assignments and query; view_ takes no part, so after prepare() it is the stored
// table that counts for an insert through a view.
int SQLInsert::equals(SQLTerm* other) {
  SQLStatement* s = other != nullptr ? other->asStatement() : nullptr;
  SQLInsert* o = s != nullptr ? s->asInsert() : nullptr;
  if (o == nullptr) return 0;
  return SQLTerm::same(targetTable_, o->targetTable_) && SQLTerm::same(assignments_, o->assignments_) &&
                 SQLTerm::same(sourceQuery_, o->sourceQuery_)
             ? 1
             : 0;
}

int SQLInsert::prepare() {
  if (targetTable_ == nullptr) return 0;
  if (!prepareChangeTarget(*this, targetTable_, true)) return 0;
  if (SQLView* view = targetTable_->asView()) {
    // A view over one stored table takes the new rows into that table; the
    // view stays held, as its columns name the table's.
    SQLIterator* source = view->effectiveSource();
    // effectiveSource() may give nothing or the view itself; neither is a stored table with a file
    // that could take the rows.
    if (source == nullptr || source == view || source->isPlainTable() == 0 || source->takeFile(0) == nullptr) {
      setError(new SQLErr(-192, "Cannot modify view", view->name()));
      return 0;
    }
    // The table gains a reference for targetTable_, while the view's existing reference moves to
    // view_. The destructor then releases one of each.
    source->addRef();
    view_ = targetTable_;
    targetTable_ = source;
  }
  if (assignments_ != nullptr && assignments_->prepare() == 0) return 0;
  return sourceQuery_ != nullptr ? sourceQuery_->prepare() : 1;
}

int SQLInsert::mayRunAgain() {
  return sourceQuery_ == nullptr && view_ == nullptr && targetTable_ != nullptr && assignments_ != nullptr &&
                 pendingError() == nullptr
             ? 1
             : 0;
}

// The check comes first because it also guarantees a non-null target table.
int SQLInsert::readyToRunAgain() { return mayRunAgain() != 0 ? targetTable_->reopenAsRead(&tableNote_) : 0; }

int SQLInsert::totalCount() { return assignments_ != nullptr ? assignments_->totalCount() : 0; }

// Slot i of the record belongs to assignment i, the same order in which execute() announces the
// target columns to beginInsert().
int SQLInsert::insertRow() {
  const uint32_t n = assignments_->count();
  auto* record = new SQLRecord(0, n);
  for (uint32_t i = 0; i < n; ++i) {
    SQLAssign* a = assignments_->at(i) != nullptr ? assignments_->at(i)->asAssign() : nullptr;
    SQLTerm* v = a != nullptr ? a->computeValue() : nullptr;
    SQLExpr* e = v != nullptr ? v->asExpr() : nullptr;
    SQLConst* c = e != nullptr ? e->asConst() : nullptr;
    // Only a constant can be stored. The value at hand is not yet in the record, so it is released
    // separately; an error already raised by the computation is kept in preference to the general
    // one.
    if (c == nullptr) {
      SQLTerm::release(v);
      delete record;
      if (pendingError() == nullptr) setError(noValueError(a));
      return 0;
    }
    record->setValue(i, c);
  }
  // After this call the record is not touched here again, whether it was accepted or refused.
  if (SQLErr* refused = targetTable_->addRecord(record)) {
    setError(refused);
    return 0;
  }
  setUpdateCount(updateCount() + 1);
  return 1;
}

// Halves the query's own percentage: 80 is reported as 40, and 100 as 50.
int32_t SQLInsert::queryPhaseProgress(void* insert, int32_t percent) {
  auto* self = static_cast<SQLInsert*>(insert);
  ProgressCallback callback = self->progressCallback();
  return callback != nullptr ? callback(self->progressContext(), percent >> 1) : 0;
}

// Continues from the middle: 0 is reported as 50, 80 as 90, and 100 as 100.
int32_t SQLInsert::insertPhaseProgress(void* insert, int32_t percent) {
  auto* self = static_cast<SQLInsert*>(insert);
  ProgressCallback callback = self->progressCallback();
  return callback != nullptr ? callback(self->progressContext(), (percent >> 1) + 50) : 0;
}

int SQLInsert::setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) {
  SQLStatement::setProgress(callback, context, low, high);
  // The query's own run covers the first half of the statement's range.
  if (sourceQuery_ != nullptr) {
    // The query receives the INSERT as context, so the caller's callback is looked up at each
    // report. A null callback clears the query's as well.
    sourceQuery_->setProgress(callback != nullptr ? &queryPhaseProgress : nullptr,
                              callback != nullptr ? this : nullptr, low, high);
  }
  return 1;
}

// Opens the target, runs the query if there is one, then buffers one record per row. VALUES has no
// iterator and goes through the loop once.
int SQLInsert::execute() {
  if (targetTable_ == nullptr || assignments_ == nullptr) return 0;
  if (targetTable_->execute() == 0) {
    setError(targetTable_->takeError());
    return 0;
  }
  SQLIterator* rows = sourceQuery_ != nullptr ? sourceQuery_->asIterator() : nullptr;
  if (sourceQuery_ != nullptr) {
    if (rows == nullptr || sourceQuery_->execute() == 0) {
      SQLErr* err = sourceQuery_->pendingError();
      // The query's error is copied because the query keeps its own, unlike the table's error
      // above, which is taken over.
      setError(err != nullptr ? new SQLErr(*err) : new SQLErr(-131, "cannot run the query of", "INSERT"));
      return 0;
    }
    // Reading the query's rows covers the second half; only the query
    // itself reports it, not its chain.
    if (progressCallback() != nullptr) {
      // The qualified call bypasses overrides in the query's class. The range is packed with low
      // in the bottom byte and high above it: 0 to 100 is 25600, which gives back 0 and 100.
      sourceQuery_->SQLStatement::setProgress(&insertPhaseProgress, this, progressRange() & 0xFF,
                                              progressRange() >> 8);
    }
  }
  setUpdateCount(0);
  // A record image has at most 65535 value slots.
  if (assignments_->count() == 0 || assignments_->count() > 0xFFFF) {
    setError(new SQLErr(-131, "invalid column list", nullptr));
    return 0;
  }
  // No first row means either an empty result, which succeeds with an update count of 0, or a
  // failed read. Returning before beginInsert() leaves nothing to end.
  if (rows != nullptr && rows->first() == 0) return queryFailed(rows) ? 0 : 1;
  const int begun = targetTable_->beginInsert(collectAssignTargets(assignments_));
  int ok = 1;
  // first() already stands on a row, so that row is inserted before next() moves on.
  do {
    ok = insertRow();
  } while (ok != 0 && rows != nullptr && rows->next() != 0);
  if (ok != 0 && begun == 0) {
    setError(new SQLErr(900, "cannot insert into table", targetTable_->name()));
    ok = 0;
  }
  // endInsert() must stay ahead of the ok test: a begun insert is ended even after a row failed,
  // and its failure is reported only if no row failed before.
  if (begun != 0 && targetTable_->endInsert() == 0 && ok != 0) {
    setError(new SQLErr(900, "cannot insert into table", targetTable_->name()));
    ok = 0;
  }
  // next() returns 0 both at the end and on an error, so the query is asked which it was.
  if (rows != nullptr && queryFailed(rows)) return 0;
  if (ok != 0 && isCancelled() != 0) {
    setError(new SQLErr(820, "statement cancelled"));
    return 0;
  }
  return ok;
}

// The iterator chain's error takes precedence over the query's own.
bool SQLInsert::queryFailed(SQLIterator* rows) {
  SQLErr* err = rows->chainError(1);
  if (err == nullptr) err = sourceQuery_->pendingError();
  if (err == nullptr) return false;
  setError(new SQLErr(*err));
  return true;
}

void SQLInsert::collectTables(SQLTerms* tables, Vector* marks, int) {
  if (sourceQuery_ != nullptr) sourceQuery_->collectTables(tables, marks, 1);
  if (assignments_ != nullptr) assignments_->collectTables(tables, marks, 0);
  if (targetTable_ != nullptr) targetTable_->collectTables(tables, marks, 0);
}

void SQLInsert::reset() {
  SQLIterStatement::reset();
  // The query's tables let go of their files as well.
  if (sourceQuery_ != nullptr) sourceQuery_->reset();
  if (assignments_ != nullptr) assignments_->reset();
  if (targetTable_ != nullptr) targetTable_->reset();
}

// Writes text such as INSERT t (a,b) VALUES (1,2). Failures are gathered in ok instead of
// returning early, so the full-text setting is restored on every path; out may then hold partial
// text.
int SQLInsert::toSQL(String& out) {
  const int full = isFullText();
  setFullText(0);
  int ok = 1;
  out.append("INSERT ");
  if (targetTable_ == nullptr || targetTable_->toSQL(out) == 0) ok = 0;
  out.append(" (");
  const uint32_t n = assignments_ != nullptr ? assignments_->count() : 0;
  for (uint32_t i = 0; ok != 0 && i < n; ++i) {
    SQLAssign* a = assignments_->at(i)->asAssign();
    if (i > 0) out.appendChar(',');
    SQLTerm* target = a != nullptr && a->targetCount() > 0 ? a->targets()->at(0) : nullptr;
    if (target == nullptr || target->toSQL(out) == 0) ok = 0;
  }
  out.append(") ");
  if (ok != 0 && sourceQuery_ != nullptr) {
    ok = sourceQuery_->toSQL(out);
  } else if (ok != 0) {
    out.append("VALUES (");
    for (uint32_t i = 0; ok != 0 && i < n; ++i) {
      SQLAssign* a = assignments_->at(i)->asAssign();
      if (i > 0) out.appendChar(',');
      if (a == nullptr || a->value() == nullptr || a->value()->toSQL(out) == 0) ok = 0;
    }
    out.appendChar(')');
  }
  setFullText(full);
  return ok;
}

// The caller receives a reference in either case: this statement itself for VALUES or a query
// without a normal form, otherwise a new INSERT around the normalized query. Null means the normal
// form is no query.
SQLStatement* SQLInsert::normalized() {
  SQLStatement* query = sourceQuery_ != nullptr && sourceQuery_->asQuery() != nullptr ? sourceQuery_ : nullptr;
  SQLStatement* normal = query != nullptr ? query->normalized() : nullptr;
  if (normal == nullptr) {
    addRef();
    return this;
  }
  if (normal->asQuery() == nullptr) {
    SQLTerm::release(normal);
    return nullptr;
  }
  // The constructor takes over what it is given, so the shared table and list need an extra
  // reference each; normal passes on the one it came with.
  targetTable_->addRef();
  assignments_->addRef();
  return new SQLInsert(targetTable_, assignments_, normal, 0);
}

}  // namespace lomasql
