// Outer-join columns (outer_join_column.h).
#include "sql_engine/sql/expr/outer_join_column.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"

namespace lomasql {

namespace {
SQLType* typeOf(SQLColumn* column) {
  SQLType* t = column != nullptr ? column->type() : nullptr;
  if (t != nullptr) t->addRef();
  return t;
}
}  // namespace

SQLOJColumn::SQLOJColumn(SQLColumn* column, SQLTerm* joinedTable)
    : SQLColumn(column != nullptr ? column->table() : nullptr, column != nullptr ? column->name() : "",
                column != nullptr ? column->flags() & ~kQualified : 0, typeOf(column),
                column != nullptr ? column->index() : -1),
      target_(column),
      joinedTable_(joinedTable) {}

SQLOJColumn::~SQLOJColumn() { SQLTerm::release(target_); }

void SQLOJColumn::relocate() {
  SQLColumn::relocate();
  Heap::hpRelocate(&target_);
  Heap::hpRelocate(&joinedTable_);
}

SQLTerm* SQLOJColumn::clone() {
  if (target_ != nullptr) target_->addRef();
  return new SQLOJColumn(target_, joinedTable_);
}

int SQLOJColumn::compare(SQLExpr* other) {
  if (other == this) return 0;
  if (target_ == nullptr) return -1;
  SQLOJColumn* o = other != nullptr ? other->asOJColumn() : nullptr;
  return target_->compare(o != nullptr && o->target_ != nullptr ? o->target_ : other);
}

SQLConst* SQLOJColumn::evaluate() { return target_ != nullptr ? target_->evaluate() : nullptr; }

SQLExpr* SQLOJColumn::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  if (target_ == nullptr) return nullptr;
  return target_->bind(variables, tables, flag);
}

int SQLOJColumn::toSQL(String& out) {
  out.append(name());
  out.append("(+)");
  return 1;
}

}  // namespace lomasql
