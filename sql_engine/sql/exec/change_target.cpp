// Preparing and walking the table of a data-change statement.
#include "sql_engine/sql/exec/change_target.h"

#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/sql/exec/sql_iter_statement.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/condition_fault.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {

bool prepareChangeTarget(SQLStatement& statement, SQLTable* table, bool viewAllowed) {
  if (table == nullptr) return false;
  if (table->asView() != nullptr && !viewAllowed) {
    // The rows of a view are no records of one table: changing them through
    // the view is refused, never done to some other rows or silently skipped.
    statement.setError(new SQLErr(-192, "Cannot modify view", table->name()));
    return false;
  }
  table->setOption6(1);
  if (table->prepare() == 0) {
    SQLErr* err = table->takeError();
    statement.setError(err != nullptr ? err : new SQLErr(-141, "cannot open table", table->name()));
    return false;
  }
  if (SQLErr* refused = table->checkModifiable()) {
    statement.setError(refused);
    return false;
  }
  return true;
}

bool prepareChangeChain(SQLIterStatement& statement, SQLTable* table, SQLCondition*& where) {
  if (where != nullptr) {
    SQLCondition* normal = where->normalize(0);
    SQLTerm::release(where);
    where = normal;
    if (where != nullptr && where->prepare() == 0) return false;
  }
  SQLIterator* chain = table != nullptr ? table->asIterator() : nullptr;
  if (chain == nullptr) return true;
  if (where != nullptr) where->addRef();
  chain = chain->attachCondition(where);
  statement.setIteratorChain(chain);
  statement.applyProgress();
  // Through a view, the rows to change must be the records of one stored
  // table: a single-table view stands aside for its table's iterator, which
  // then carries the view's condition and the statement's.
  if (table->asView() != nullptr && (chain == nullptr || chain->isPlainTable() == 0 ||
                                     chain->nextIterator() != nullptr || chain->takeFile(0) == nullptr)) {
    statement.setError(new SQLErr(-192, "Cannot modify view", table->name()));
    return false;
  }
  return true;
}

SQLIterator* changedTable(SQLIterStatement& statement) {
  SQLStatement* head = statement.iteratorChain();
  return head != nullptr ? head->asIterator() : nullptr;
}

void beginChangeWalk() { clearConditionError(); }

bool endChangeWalk(SQLIterStatement& statement) {
  // A cancelled walk ends early without an error of its own: the rows it
  // left out make it a failure, never a success over part of the rows.
  if (statement.isCancelled() != 0) {
    clearConditionError();
    statement.setError(new SQLErr(820, "statement cancelled"));
    return false;
  }
  SQLIterator* chain = statement.iteratorChain() != nullptr ? statement.iteratorChain()->asIterator() : nullptr;
  SQLErr* err = chain != nullptr ? chain->chainError(1) : nullptr;
  if (err != nullptr) {
    statement.setError(new SQLErr(*err));
    clearConditionError();
    return false;
  }
  if (SQLErr* failed = takeConditionError()) {
    statement.setError(failed);
    return false;
  }
  return true;
}

}  // namespace lomasql
