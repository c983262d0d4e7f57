// The "?" parameter marker of prepared statements.
#include "sql_engine/sql/expr/placeholder.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/sql/expr/data_epoch.h"

namespace lomasql {

SQLPlaceHolder::~SQLPlaceHolder() { SQLTerm::release(value_); }

void SQLPlaceHolder::relocate() {
  SQLConst::relocate();
  Heap::hpRelocate(&value_);
}

void SQLPlaceHolder::setValue(SQLConst* value) {
  data_epoch::advanceRun();
  SQLConst* old = value_;
  // The new value is stored before the old one is released, so value_ never names a constant
  // already given up. Passing the same constant again also works, because the caller's reference
  // replaces the one dropped.
  value_ = value;
  SQLTerm::release(old);
}

SQLConst* SQLPlaceHolder::evaluate() {
  if (value_ == nullptr) return nullptr;
  // The caller's own reference keeps the constant alive even if setValue replaces it later.
  value_->addRef();
  return value_;
}

SQLExpr* SQLPlaceHolder::bind(SQLTerms* /*variables*/, SQLTerms* /*tables*/, int /*flag*/) {
  addRef();
  return this;
}

int SQLPlaceHolder::compare(SQLExpr* other) {
  SQLPlaceHolder* p = other != nullptr ? other->asPlaceHolder() : nullptr;
  if (p == nullptr) return 1;
  return index_ - p->index_;
}

// Goes by placeholder number and ignores the bound value: a marker holding 7 compared with the
// constant 7 gives 1.
int SQLPlaceHolder::compareValue(SQLConst* other) { return compare(other); }

int SQLPlaceHolder::toSQL(String& out) {
  if (value_ == nullptr) {
    out.appendChar('?');
    return 1;
  }
  return value_->toSQL(out);
}

int32_t SQLPlaceHolder::displaySize() {
  if (value_ != nullptr) return value_->displaySize();
  return SQLExpr::displaySize();
}

}  // namespace lomasql
