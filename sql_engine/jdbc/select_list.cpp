// Select-list access over the query kinds a result set may read.
#include "sql_engine/jdbc/select_list.h"

#include "sql_engine/jdbc/catalog_table.h"
#include "sql_engine/sql/exec/sql_query.h"

namespace lomasql {
namespace {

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

}  // namespace lomasql
