// Statements over an iterator chain (sql_iter_statement.h).
#include "sql_engine/sql/exec/sql_iter_statement.h"

namespace lomasql {

void SQLIterStatement::relocate() {
  SQLStatement::relocate();
  // The pointer is borrowed, yet it must still follow its target when the heap moves; no reference
  // count changes here.
  Heap::hpRelocate(&iteratorChain_);
}

void SQLIterStatement::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  if (iteratorChain_ != nullptr) iteratorChain_->collectTables(tables, marks, flag);
}

int SQLIterStatement::printPlan(String& out, int32_t level, int32_t options, int32_t* counter) {
  // Without a chain nothing is appended and the answer is 1, so an empty plan counts as success.
  return iteratorChain_ != nullptr ? iteratorChain_->printPlan(out, level, options, counter) : 1;
}

int SQLIterStatement::isProvablyEmpty(int32_t* flag) {
  // No chain proves nothing: the answer is 0 and flag stays untouched.
  return iteratorChain_ != nullptr ? iteratorChain_->isProvablyEmpty(flag) : 0;
}

int SQLIterStatement::closeFiles() { return iteratorChain_ != nullptr ? iteratorChain_->closeFiles() : 0; }

int SQLIterStatement::setCancelled(int on) {
  SQLStatement::setCancelled(on);
  return iteratorChain_ != nullptr ? iteratorChain_->setCancelled(on) : 1;
}

int SQLIterStatement::setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) {
  SQLStatement::setProgress(callback, context, low, high);
  // Were the head this statement itself, the virtual call would come straight back here and
  // recurse without end. The head's answer is dropped.
  if (iteratorChain_ != nullptr && iteratorChain_ != this) iteratorChain_->setProgress(callback, context, low, high);
  return 1;
}

}  // namespace lomasql
