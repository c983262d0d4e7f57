// DELETE.
#include "sql_engine/sql/exec/delete_statement.h"

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/sql/exec/change_target.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {

// Deletes the records of one table that meet an optional condition. prepare() opens the target and
// makes its iterator, with the condition attached, the statement's chain; execute() then walks
// that chain and deletes record by record, so it fails when no chain has been set. The statement
// owns the table, the FROM term and the condition passed in and releases them at its end. Errors
// of the table, the walk or the condition end up as the statement's pending error.
SQLDelete::SQLDelete(SQLTable* table, SQLTerm* fromTerm, SQLCondition* where)
    : whereCondition_(where), fromTerm_(fromTerm), targetTable_(table) {}

SQLDelete::~SQLDelete() {
  SQLTerm::release(targetTable_);
  SQLTerm::release(fromTerm_);
  SQLTerm::release(whereCondition_);
}

void SQLDelete::relocate() {
  SQLIterStatement::relocate();
  Heap::hpRelocate(&whereCondition_);
  Heap::hpRelocate(&fromTerm_);
  Heap::hpRelocate(&targetTable_);
}

int SQLDelete::equals(SQLTerm* other) {
  SQLStatement* s = other != nullptr ? other->asStatement() : nullptr;
  SQLDelete* o = s != nullptr ? s->asDelete() : nullptr;
  return o != nullptr && SQLTerm::same(targetTable_, o->targetTable_) && SQLTerm::same(fromTerm_, o->fromTerm_) &&
                 SQLTerm::same(whereCondition_, o->whereCondition_)
             ? 1
             : 0;
}

int SQLDelete::refersTo(SQLTerm* term) {
  if (iteratorChain() != nullptr && iteratorChain()->refersTo(term) != 0) return 1;
  return whereCondition_ != nullptr ? whereCondition_->refersTo(term) : 0;
}

// Views are let through the first check because prepareChangeChain() decides whether they lead to
// one stored table. That call also replaces whereCondition_ by its normal form, which toSQL() and
// equals() see from then on.
int SQLDelete::prepare() {
  if (!prepareChangeTarget(*this, targetTable_, true)) return 0;
  if (fromTerm_ != nullptr && fromTerm_->prepare() == 0) return 0;
  return prepareChangeChain(*this, targetTable_, whereCondition_) ? 1 : 0;
}

int SQLDelete::totalCount() { return whereCondition_ != nullptr ? whereCondition_->totalCount() : 0; }

int SQLDelete::execute() {
  if (targetTable_ == nullptr || targetTable_->execute() == 0) {
    if (targetTable_ != nullptr && targetTable_->pendingError() != nullptr) setError(targetTable_->takeError());
    return 0;
  }
  if (fromTerm_ != nullptr && fromTerm_->execute() == 0) return 0;
  setUpdateCount(0);
  SQLIterator* chain = changedTable(*this);
  if (chain == nullptr) return 0;
  beginChangeWalk();
  int ok = 1;
  // With no matching record the delete is never begun: the count stays 0 and ok stays 1.
  if (chain->first() != 0) {
    ok = chain->beginDelete();
    for (int more = 1; ok != 0 && more != 0; more = chain->next()) {
      setUpdateCount(updateCount() + 1);
      ok = chain->deleteRecord(chain->fileRecord());
    }
    // endDelete() can fail too, and then the statement fails although each record was deleted
    // without complaint.
    if (ok != 0 && chain->endDelete() == 0) ok = 0;
    // An error already on the statement is kept; otherwise the table's own is taken, and 900
    // stands in when it has none.
    if (ok == 0 && pendingError() == nullptr) {
      setError(targetTable_->pendingError() != nullptr ? targetTable_->takeError()
                                                       : new SQLErr(900, "cannot delete from table", targetTable_->name()));
    }
  }
  // Checked even after an empty walk, since a failing condition or a cancel can also look like no
  // rows.
  if (!endChangeWalk(*this)) return 0;
  return ok;
}

void SQLDelete::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  if (iteratorChain() != nullptr) iteratorChain()->collectTables(tables, marks, flag);
  if (whereCondition_ != nullptr) whereCondition_->collectTables(tables, marks, 1);
  if (fromTerm_ != nullptr) fromTerm_->collectTables(tables, marks, 0);
  if (targetTable_ != nullptr) targetTable_->collectTables(tables, marks, 0);
}

void SQLDelete::reset() {
  SQLIterStatement::reset();
  if (whereCondition_ != nullptr) whereCondition_->reset();
  if (fromTerm_ != nullptr) fromTerm_->reset();
  if (targetTable_ != nullptr) targetTable_->reset();
}

// The flags belong to the statement and are changed only for this text, so failures are carried in
// ok to reach the line that restores them, not returned early.
int SQLDelete::toSQL(String& out) {
  const int full = isFullText();
  setFullText(0);
  out.append("DELETE ");
  // The table in the form of a FROM list (with its alias).
  const int fromForm = textFlag3();
  setTextFlag3(1);
  int ok = targetTable_ != nullptr ? targetTable_->toSQL(out) : 0;
  setTextFlag3(fromForm);
  if (ok != 0 && fromTerm_ != nullptr) {
    out.append(" FROM ");
    ok = fromTerm_->toSQL(out);
  }
  if (ok != 0 && whereCondition_ != nullptr) {
    out.append(" WHERE ");
    ok = whereCondition_->toSQL(out);
  }
  setFullText(full);
  return ok;
}

// The caller gets a reference in both cases: to this same statement without a condition, else to a
// new one that shares the table and FROM term. The added references are the ones the new
// statement's destructor releases.
SQLStatement* SQLDelete::normalized() {
  if (whereCondition_ == nullptr) {
    addRef();
    return this;
  }
  if (targetTable_ != nullptr) targetTable_->addRef();
  if (fromTerm_ != nullptr) fromTerm_->addRef();
  return new SQLDelete(targetTable_, fromTerm_, whereCondition_->normalize(0));
}

}  // namespace lomasql
