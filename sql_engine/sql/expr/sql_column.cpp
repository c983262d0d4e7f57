// Columns of tables and table-like statements.
#include "sql_engine/sql/expr/sql_column.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/sql_type.h"

namespace lomasql {

namespace {
// A stronger key implies the weaker ones: auto-increment and record-number
// keys are primary keys, a primary key is unique, a unique key indexed.
int32_t normalizedFlags(int32_t flags) {
  if ((flags & SQLColumn::kReadOnlyKey) != 0) flags |= SQLColumn::kPrimaryKey;
  if ((flags & SQLColumn::kRecordNumber) != 0) flags |= SQLColumn::kPrimaryKey;
  if ((flags & SQLColumn::kPrimaryKey) != 0) flags |= SQLColumn::kUnique;
  if ((flags & SQLColumn::kUnique) != 0) flags |= SQLColumn::kIndexed;
  return flags;
}
}  // namespace

SQLColumn::SQLColumn(SQLTerm* table, const char* name, int32_t flags, SQLType* type, int32_t index)
    : table_(table), name_(Heap::hpStrDup(name)), flags_(normalizedFlags(flags)), index_(index) {
  type_ = type;
}

SQLColumn::SQLColumn(const SQLColumn& other)
    : SQLExpr(), table_(other.table_), name_(Heap::hpStrDup(other.name_)), flags_(other.flags_),
      index_(other.index_) {
  type_ = other.type_ != nullptr ? static_cast<SQLType*>(other.type_->addRef()) : nullptr;
}

SQLColumn::~SQLColumn() { Heap::hpDelete(name_); }

void SQLColumn::relocate() {
  SQLExpr::relocate();
  Heap::hpRelocate(&table_);
  Heap::hpRelocate(&name_);
}

int SQLColumn::compare(SQLExpr* other) {
  SQLColumn* column = other != nullptr ? other->asColumn() : nullptr;
  if (column == nullptr) return other == this ? 0 : -1;
  const int byName = compareNoCase(name(), column->name());
  if (byName != 0) return byName;
  return index_ < column->index_ ? -1 : (index_ > column->index_ ? 1 : 0);
}

int SQLColumn::dependsOnly(SQLTerms* tables, int mode) {
  if (table_ == nullptr || tables == nullptr) return 1;
  if (mode != 0) return tables->contains(table_) != 0 ? 0 : 1;
  if (tables->contains(table_) == 0) tables->append(tables->mode() == deleteObjects ? table_->addRef() : table_);
  return 1;
}

int SQLColumn::toSQL(String& out) {
  out.append(name());
  if (isFullText() != 0 && type_ != nullptr) {
    out.appendChar(' ');
    type_->toSQL(out);
  }
  return 1;
}

}  // namespace lomasql
