// Select-list access over the query kinds a result set may read.
#include "sql_engine/jdbc/select_list.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/sql_expr.h"
#include "sql_engine/jdbc/catalog_table.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/expr/sql_alias.h"
#include "sql_engine/sql/expr/sql_column.h"

namespace lomasql {
namespace {

// The cast gives null for a null query and for every other statement kind, so callers test the
// result before using it.
SQLSysTable* asCatalog(SQLStatement* query) { return dynamic_cast<SQLSysTable*>(query); }

}  // namespace

// A set operation answers for its right-hand query.
int32_t selectCountOf(SQLStatement* query) {
  if (query == nullptr) return 0;
  if (SQLQuery* select = query->asQuery()) return select->selectCount();
  if (SQLSysTable* catalog = asCatalog(query)) return catalog->selectCount();
  return 0;
}

SQLExpr* selectItemOf(SQLStatement* query, int32_t position) {
  if (query == nullptr || position < 0) return nullptr;
  if (SQLQuery* select = query->asQuery()) return select->selectItem(position);
  if (SQLSysTable* catalog = asCatalog(query)) return catalog->selectItem(position);
  return nullptr;
}

int32_t columnIndexOf(SQLStatement* query, const char* name) {
  if (query == nullptr || name == nullptr) return -1;
  if (SQLQuery* select = query->asQuery()) return select->columnIndex(name);
  if (SQLSysTable* catalog = asCatalog(query)) return catalog->columnIndex(name);
  return -1;
}

SQLColumn* storedColumnOf(SQLExpr* item) {
  SQLExpr* e = item;
  // Follows alias to target, at most 64 steps, so that a chain leading back to itself still ends.
  for (int depth = 0; e != nullptr && e->asAlias() != nullptr && depth < 64; ++depth) e = e->asAlias()->target();
  // An item that is still an alias here ran out of steps and counts as having no stored column.
  SQLColumn* column = e != nullptr && e->asAlias() == nullptr ? e->asColumn() : nullptr;
  // A column with an empty name is refused too, which sends appendLabelOf on to the item's SQL
  // text.
  return column != nullptr && column->name()[0] != '\0' ? column : nullptr;
}

void appendLabelOf(SQLExpr* item, String& out) {
  if (item == nullptr) return;
  SQLAlias* alias = item->asAlias();
  // An alias with an empty name falls through to the stored column behind it.
  if (alias != nullptr && alias->name()[0] != '\0') {
    out.append(alias->name());
  } else if (SQLColumn* column = storedColumnOf(item)) {
    out.append(column->name());
  } else {
    item->toSQL(out);
  }
}

int32_t labelIndexOf(SQLStatement* query, const char* label) {
  // A null item leaves its text empty, so an empty label could otherwise match it.
  if (label == nullptr || label[0] == '\0') return -1;
  const int32_t count = selectCountOf(query);
  for (int32_t i = 0; i < count; ++i) {
    // Made anew for each item, because appendLabelOf adds to what the string already holds.
    String text;
    appendLabelOf(selectItemOf(query, i), text);
    // With labels A, b, B, looking for "B" returns 1, which findColumn reports as column 2.
    if (compareNoCase(text.data(), label) == 0) return i;
  }
  return -1;
}

}  // namespace lomasql
