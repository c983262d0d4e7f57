// The statement base: pending error, parameter cells, progress range, flags.
#include "sql_engine/sql/exec/sql_statement.h"

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/sql/expr/placeholder.h"

namespace lomasql {

SQLStatement::~SQLStatement() {
  // The pending error is owned and deleted here. The progress context is only forgotten, so
  // freeing it stays with whoever supplied it.
  delete error_;
  progressContext_ = nullptr;
  releaseParameters();
}

void SQLStatement::relocate() {
  Heap::hpRelocate(&error_);
  // The cells first, where the array stands now; then the array itself.
  for (uint32_t i = 0; i < parameterCount_; ++i) Heap::hpRelocate(&parameters_[i]);
  Heap::hpRelocate(&parameters_);
  Heap::hpRelocate(&progressContext_);
}

int SQLStatement::setCancelled(int on) {
  flags_ = on != 0 ? (flags_ | kCancelled) : (flags_ & ~kCancelled);
  return 1;
}

int SQLStatement::setPrepared(int on) {
  flags_ = on != 0 ? (flags_ | kPrepared) : (flags_ & ~kPrepared);
  return 1;
}

int SQLStatement::setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) {
  progress_ = callback;
  progressContext_ = context;
  // Both bounds share one integer: low in the bottom 8 bits, high above them. Low 20 and high 60
  // give 20 + 60 * 256 = 15380.
  progressRange_ = (low & 0xFF) + (high << 8);
  return 1;
}

int SQLStatement::setError(SQLErr* err) {
  // Setting the error already held must not delete it, or error_ would be left dangling.
  if (err != error_) delete error_;
  error_ = err;
  return 1;
}

SQLErr* SQLStatement::takeError() {
  // Ownership passes to the caller; clearing the field keeps the destructor and a later setError
  // from deleting the same error.
  SQLErr* err = error_;
  error_ = nullptr;
  return err;
}

void SQLStatement::releaseParameters() {
  if (parameters_ == nullptr) return;
  for (uint32_t i = 0; i < parameterCount_; ++i) SQLTerm::release(parameters_[i]);
  Heap::hpDelete(parameters_);
  parameters_ = nullptr;
  parameterCount_ = 0;
}

void SQLStatement::bindParameters(SQLTerms* list) {
  releaseParameters();
  const uint32_t count = list != nullptr ? list->count() : 0;
  if (count > 0) {
    parameters_ = static_cast<SQLPlaceHolder**>(Heap::hpNew(sizeof(SQLPlaceHolder*) * count));
    // Cells are nulled before the count is published, so that releaseParameters can walk a partly
    // filled array when an entry is rejected.
    for (uint32_t i = 0; i < count; ++i) parameters_[i] = nullptr;
    parameterCount_ = count;
    for (uint32_t i = 0; i < count; ++i) {
      SQLTerm* entry = list->at(i);
      SQLPlaceHolder* placeholder = entry != nullptr ? entry->asPlaceHolder() : nullptr;
      if (placeholder == nullptr) {
        // Binding is all or nothing: one entry that is no placeholder drops those already bound
        // and leaves zero parameters.
        releaseParameters();
        break;
      }
      // Each cell needs its own reference, because the list is released at the end on every path.
      placeholder->addRef();
      parameters_[i] = placeholder;
    }
  }
  SQLTerm::release(list);
}

SQLPlaceHolder* SQLStatement::parameter(uint32_t i) const {
  return i < parameterCount_ ? parameters_[i] : nullptr;
}

void SQLStatement::setParameterValues(uint32_t count, SQLConst* const* values) {
  // Surplus values are ignored, and parameters beyond count keep what they had.
  const uint32_t n = count < parameterCount_ ? count : parameterCount_;
  for (uint32_t i = 0; i < n; ++i) {
    if (parameters_[i] == nullptr || values == nullptr) continue;
    SQLConst* value = values[i];
    // The added reference goes with the value to the placeholder, leaving the caller's own
    // untouched. A null entry is passed on as null.
    if (value != nullptr) value->addRef();
    parameters_[i]->setValue(value);
  }
}

int SQLStatement::explain(String& out, int firstOption, int secondOption) {
  int32_t counter = 0;
  const int32_t options = (firstOption != 0 ? 0x2 : 0) | (secondOption != 0 ? 0x4 : 0);
  return printPlan(out, 0, options, &counter);
}

int SQLStatement::addAggregate(SQLExpr* aggregate, int /*noSearch*/) {
  // The base accepts no aggregates, yet still consumes the caller's reference before answering 0.
  SQLTerm::release(aggregate);
  return 0;
}

int SQLStatement::applyProgress() {
  return setProgress(progress_, progressContext_, progressRange_ & 0xFF, progressRange_ >> 8);
}

uint32_t SQLStatement::scalePercent(uint32_t percent) const {
  if (progressRange_ == 0) return percent;
  const uint32_t low = progressRange_ & 0xFF;
  const uint32_t high = progressRange_ >> 8;
  // With range 20 to 60, 50 percent gives 20 + 40 * 50 / 100 = 40; 150 percent would give 80 and
  // is capped at 60.
  const uint32_t scaled = low + (high - low) * percent / 100;
  return scaled < high ? scaled : high;
}

}  // namespace lomasql
