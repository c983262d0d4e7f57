// Row values: items, their values and binding (row_value.h).
#include "sql_engine/sql/expr/row_value.h"

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

SQLTuple::SQLTuple(SQLTerms* items) : SQLFunc(funckind::kRowValue, nullptr), items_(items) {}

SQLTuple::~SQLTuple() { SQLTerm::release(items_); }

void SQLTuple::relocate() {
  SQLFunc::relocate();
  Heap::hpRelocate(&items_);
}

// An index out of range gives null instead of reading past the list, and so does a tuple without a
// list.
SQLExpr* SQLTuple::arg(int32_t i) {
  if (items_ == nullptr || i < 0 || static_cast<uint32_t>(i) >= items_->count()) return nullptr;
  SQLTerm* t = items_->at(static_cast<uint32_t>(i));
  return t != nullptr ? t->asExpr() : nullptr;
}

int32_t SQLTuple::argCount() { return items_ != nullptr ? static_cast<int32_t>(items_->count()) : 0; }

SQLTerms* SQLTuple::evaluateItems() {
  if (items_ == nullptr) return nullptr;
  auto* values = new SQLTerms(deleteObjects, items_->count());
  for (int32_t i = 0; i < argCount(); ++i) {
    SQLExpr* item = arg(i);
    SQLConst* v = item != nullptr ? item->evaluate() : nullptr;
    // One missing value gives up the whole row: for (1, ?, 3) with the marker unbound the answer
    // is null, and the third item is not evaluated.
    if (v == nullptr) {
      SQLTerm::release(values);
      return nullptr;
    }
    // The reference that evaluate returned passes to the list, so it is not released here.
    values->append(v);
  }
  return values;
}

SQLExpr* SQLTuple::build(SQLTerms* arguments) {
  if (arguments == nullptr) return nullptr;
  return new SQLTuple(arguments);
}

SQLExpr* SQLTuple::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  if (items_ == nullptr) {
    addRef();
    return this;
  }
  // The bound items go into a new tuple and this one keeps its own list, so it can be bound again.
  return new SQLTuple(bindTermList(items_, variables, tables, flag));
}

}  // namespace lomasql
