// UPDATE.
#include "sql_engine/sql/exec/update_statement.h"

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/sql/exec/assignment.h"
#include "sql_engine/sql/exec/change_target.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/txn/sql_record.h"

namespace lomasql {

namespace {

// Carries out UPDATE as one walk over the target table's iterator chain. Preparation readies the
// target, then the assignments, then the chain with the condition; execution runs the table,
// announces the assigned columns to the chain and turns each row it yields into a record of new
// values. Record slots follow the assignments in written order, so the column list and the values
// must agree in number. Failures end the walk and return 0, with errors gathered on the statement.
SQLAssign* assignmentAt(SQLTerms* list, uint32_t i) {
  SQLTerm* t = list != nullptr && i < list->count() ? list->at(i) : nullptr;
  return t != nullptr ? t->asAssign() : nullptr;
}

// Null for a term that is no constant, which makes updateRow reject the row.
SQLConst* constantOf(SQLTerm* term) {
  SQLExpr* e = term != nullptr ? term->asExpr() : nullptr;
  return e != nullptr ? e->asConst() : nullptr;
}

}  // namespace

SQLUpdate::SQLUpdate(SQLTable* table, SQLTerms* assignments, SQLCondition* where)
    : assignments_(assignments), condition_(where), targetTable_(table) {
  for (uint32_t i = 0; assignments_ != nullptr && i < assignments_->count(); ++i) {
    if (SQLAssign* a = assignmentAt(assignments_, i)) a->setOwner(this);
  }
}

SQLUpdate::~SQLUpdate() {
  SQLTerm::release(targetTable_);
  SQLTerm::release(assignments_);
  SQLTerm::release(condition_);
}

void SQLUpdate::relocate() {
  SQLIterStatement::relocate();
  Heap::hpRelocate(&assignments_);
  Heap::hpRelocate(&condition_);
  Heap::hpRelocate(&targetTable_);
}

int SQLUpdate::equals(SQLTerm* other) {
  SQLStatement* s = other != nullptr ? other->asStatement() : nullptr;
  SQLUpdate* o = s != nullptr ? s->asUpdate() : nullptr;
  return o != nullptr && SQLTerm::same(targetTable_, o->targetTable_) && SQLTerm::same(assignments_, o->assignments_) &&
                 SQLTerm::same(condition_, o->condition_)
             ? 1
             : 0;
}

int SQLUpdate::refersTo(SQLTerm* term) {
  if (iteratorChain() != nullptr && iteratorChain()->refersTo(term) != 0) return 1;
  if (condition_ != nullptr && condition_->refersTo(term) != 0) return 1;
  return assignments_ != nullptr ? assignments_->refersTo(term) : 0;
}

int SQLUpdate::prepare() {
  if (!prepareChangeTarget(*this, targetTable_, true)) return 0;
  if (assignments_ != nullptr && assignments_->prepare() == 0) return 0;
  return prepareChangeChain(*this, targetTable_, condition_) ? 1 : 0;
}

int SQLUpdate::totalCount() {
  return (assignments_ != nullptr ? assignments_->totalCount() : 0) +
         (condition_ != nullptr ? condition_->totalCount() : 0);
}

// Computes every assignment against the chain's current row and fills the slots from left to
// right: a two-column assignment followed by a single one uses slots 0 and 1, then 2.
int SQLUpdate::updateRow(SQLIterator* chain, uint32_t valueCount) {
  auto* record = new SQLRecord(chain->fileRecord(), valueCount);
  uint32_t slot = 0;
  for (uint32_t i = 0; i < assignments_->count(); ++i) {
    SQLAssign* a = assignmentAt(assignments_, i);
    SQLTerm* v = a != nullptr ? a->computeValue() : nullptr;
    SQLTerms* list = v != nullptr ? v->asTerms() : nullptr;
    const uint32_t n = list != nullptr ? list->count() : (v != nullptr ? 1 : 0);
    // A lone value counts as 1, a list as its length. A missing assignment or value gives n = 0,
    // which stops the test before a is dereferenced.
    bool filled = n != 0 && n == a->targetCount();
    for (uint32_t j = 0; filled && j < n; ++j) {
      SQLConst* c = constantOf(list != nullptr ? list->at(j) : v);
      if (c == nullptr) {
        filled = false;
      } else {
        // The record needs its own reference, because v and any list around it are released below.
        c->addRef();
        record->setValue(slot++, c);
      }
    }
    SQLTerm::release(v);
    if (!filled) {
      delete record;
      // An error raised while computing the value says more than the general one, so it is kept.
      if (pendingError() == nullptr) setError(noValueError(a));
      return 0;
    }
  }
  // The record is handed over here; a refusal does not delete it again.
  if (SQLErr* refused = chain->addRecord(record)) {
    setError(refused);
    return 0;
  }
  setUpdateCount(updateCount() + 1);
  return 1;
}

int SQLUpdate::execute() {
  if (targetTable_ == nullptr || targetTable_->execute() == 0) {
    // The table's error moves to the statement, where the caller of execute looks for it.
    if (targetTable_ != nullptr && targetTable_->pendingError() != nullptr) setError(targetTable_->takeError());
    return 0;
  }
  setUpdateCount(0);
  SQLIterator* chain = changedTable(*this);
  if (chain == nullptr || assignments_ == nullptr) return 0;
  beginChangeWalk();
  int ok = 1;
  // With no matching row the update is neither begun nor ended, and the statement succeeds with a
  // count of 0.
  if (assignments_->count() > 0 && chain->first() != 0) {
    SQLTerms* targets = collectAssignTargets(assignments_);
    const uint32_t valueCount = targets->count();
    // A record image has at most 65535 value slots.
    if (valueCount == 0 || valueCount > 0xFFFF) {
      SQLTerm::release(targets);
      setError(new SQLErr(-131, "invalid column list", nullptr));
      return 0;
    }
    if (chain->beginUpdate(targets) == 0) {
      if (pendingError() == nullptr) setError(new SQLErr(900, "cannot update table", targetTable_->name()));
      ok = 0;
    }
    // first() already stands on a row, so the body runs before next(): three rows mean three
    // updateRow calls, with next() giving 0 after the third.
    for (int more = 1; ok != 0 && more != 0; more = chain->next()) ok = updateRow(chain, valueCount);
    // Reached only when every row was buffered; a failed row skips it.
    if (ok != 0 && chain->endUpdate() == 0) {
      setError(new SQLErr(900, "cannot update table", targetTable_->name()));
      ok = 0;
    }
  }
  if (!endChangeWalk(*this)) return 0;
  return ok;
}

void SQLUpdate::collectTables(SQLTerms* tables, Vector* marks, int) {
  if (iteratorChain() != nullptr) iteratorChain()->collectTables(tables, marks, 0);
  if (condition_ != nullptr) condition_->collectTables(tables, marks, 1);
  if (assignments_ != nullptr) assignments_->collectTables(tables, marks, 1);
  if (targetTable_ != nullptr) targetTable_->collectTables(tables, marks, 0);
}

void SQLUpdate::reset() {
  SQLIterStatement::reset();
  if (assignments_ != nullptr) assignments_->reset();
  if (condition_ != nullptr) condition_->reset();
  if (targetTable_ != nullptr) targetTable_->reset();
}

int SQLUpdate::toSQL(String& out) {
  const int full = isFullText();
  // Full text is switched off while the parts are written and put back below, on failure too.
  setFullText(0);
  out.append("UPDATE ");
  int ok = targetTable_ != nullptr ? targetTable_->toSQL(out) : 0;
  if (ok != 0) {
    out.append(" SET ");
    const uint32_t n = assignments_ != nullptr ? assignments_->count() : 0;
    for (uint32_t i = 0; ok != 0 && i < n; ++i) {
      if (i > 0) out.append(", ");
      SQLAssign* a = assignmentAt(assignments_, i);
      ok = a != nullptr ? a->toSQL(out) : 0;
    }
  }
  if (ok != 0 && condition_ != nullptr) {
    out.append(" WHERE ");
    ok = condition_->toSQL(out);
  }
  setFullText(full);
  return ok;
}

SQLStatement* SQLUpdate::normalized() {
  if (condition_ == nullptr) {
    // Either way the caller gets a reference of its own to release.
    addRef();
    return this;
  }
  if (targetTable_ != nullptr) targetTable_->addRef();
  if (assignments_ != nullptr) assignments_->addRef();
  // The new statement shares the table and assignments, hence the added references; its
  // constructor also makes it the owner of those shared assignments.
  return new SQLUpdate(targetTable_, assignments_, condition_->normalize(0));
}

}  // namespace lomasql
