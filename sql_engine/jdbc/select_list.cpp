// Select-list access over the query kinds a result set may read.
#include "sql_engine/jdbc/select_list.h"

#include "sql_engine/jdbc/catalog_table.h"

namespace lomasql {
namespace {

SQLSysTable* asCatalog(SQLStatement* query) { return dynamic_cast<SQLSysTable*>(query); }

}  // namespace

int32_t selectCountOf(SQLStatement* query) {
  if (SQLSysTable* catalog = asCatalog(query)) return catalog->selectCount();
  return 0;
}

SQLExpr* selectItemOf(SQLStatement* query, int32_t position) {
  if (SQLSysTable* catalog = asCatalog(query)) return catalog->selectItem(position);
  return nullptr;
}

int32_t columnIndexOf(SQLStatement* query, const char* name) {
  if (SQLSysTable* catalog = asCatalog(query)) return catalog->columnIndex(name);
  return -1;
}

}  // namespace lomasql
