// Outer-join columns (outer_join_column.h).
#include "sql_engine/sql/expr/outer_join_column.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {

SQLOJColumn::SQLOJColumn(SQLColumn* column, SQLTerm* joinedTable)
    : SQLAlias(column != nullptr ? column->name() : "", nullptr, column != nullptr ? column->table() : nullptr),
      joinedTable_(joinedTable) {
  // The column keeps its own printed form: only this node carries the mark.
  const bool qualified = column != nullptr && column->isQualified();
  setTarget(column);
  if (column != nullptr) column->setQualified(qualified ? 1 : 0);
  setFlags(flags() & ~kQualified);
  if (column != nullptr) setIndex(column->index());
  SQLTable* own = tableObject();
  SQLStatement* joined = joinedTable != nullptr ? joinedTable->asStatement() : nullptr;
  if (own != nullptr) own->setParent(1, joined != nullptr ? joined->asTable() : nullptr);
}

void SQLOJColumn::relocate() {
  SQLAlias::relocate();
  Heap::hpRelocate(&joinedTable_);
}

SQLColumn* SQLOJColumn::targetColumn() const { return target() != nullptr ? target()->asColumn() : nullptr; }

int SQLOJColumn::prepare() {
  SQLAlias::prepare();
  return 1;
}

int SQLOJColumn::compare(SQLExpr* other) {
  if (other == this) return 0;
  SQLColumn* column = targetColumn();
  if (column == nullptr) return -1;
  SQLOJColumn* o = other != nullptr ? other->asOJColumn() : nullptr;
  return column->compare(o != nullptr && o->targetColumn() != nullptr ? o->targetColumn() : other);
}

int SQLOJColumn::toSQL(String& out) {
  // In a text read back (a view's file) printed as its column prints
  // itself, with the table's name where that is qualified: "X(+)" alone is
  // ambiguous there when both joined tables have a column X.
  SQLColumn* column = targetColumn();
  if (column == nullptr || column->isQualified() == 0 || isStoredText() == 0) {
    out.append(name());
  } else {
    const int full = isFullText();
    setFullText(0);
    const int printed = column->toSQL(out);
    setFullText(full);
    if (printed == 0) return 0;
  }
  out.append("(+)");
  return 1;
}

}  // namespace lomasql
