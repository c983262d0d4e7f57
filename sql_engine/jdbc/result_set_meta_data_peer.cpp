// The ResultSetMetaData peer: the select list of its result set's query.
#include "sql_engine/jdbc/result_set_meta_data_peer.h"

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/values/sql_expr.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/jdbc/select_list.h"
#include "sql_engine/sql/exec/sql_bi_query.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/expr/sql_column.h"

namespace lomasql {

SQLResultSetMetaData::SQLResultSetMetaData() : query_(nullptr) {}

SQLResultSetMetaData::~SQLResultSetMetaData() {
  dropHandle();
  SQLTerm::release(query_);
}

void SQLResultSetMetaData::relocate() {
  JNIObject::relocate();
  Heap::hpRelocate(&query_);
}

int SQLResultSetMetaData::setQuery(SQLStatement* query) {
  SQLStatement* old;
  {
    FastMutexLock call(callLock_);
    old = query_;
    query_ = query;
  }
  SQLTerm::release(old);
  return 1;
}

int32_t SQLResultSetMetaData::columnCount() const { return query_ != nullptr ? selectCountOf(query_) : 0; }

SQLExpr* SQLResultSetMetaData::item(int32_t column) const {
  if (column <= 0 || query_ == nullptr) return nullptr;
  return selectItemOf(query_, column - 1);
}

SQLColumn* SQLResultSetMetaData::columnItem(int32_t column) const {
  SQLExpr* found = item(column);
  return found != nullptr ? found->asColumn() : nullptr;
}

// A set operation's column has the type of its last operand's item, unless
// that is an integer type and an earlier operand gives decimals there: the
// column then answers the type that keeps them, so that getObject does not
// round 0.5 to 1.
SQLType* SQLResultSetMetaData::itemType(int32_t column) const {
  SQLExpr* found = item(column);
  SQLType* type = found != nullptr ? found->type() : nullptr;
  SQLQuery* query = type != nullptr ? query_->asQuery() : nullptr;
  SQLBiQuery* set = query != nullptr ? query->asBiQuery() : nullptr;
  return set != nullptr ? set->columnType(column - 1) : type;
}

int32_t SQLResultSetMetaData::typeInfo(int32_t column, int32_t* precision, int32_t* scale) const {
  SQLType* type = itemType(column);
  return type != nullptr ? type->javaType(precision, scale) : 0;
}

}  // namespace lomasql
