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
  SQLTerm::release(query_);
  query_ = query;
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

namespace {

bool isIntegerType(const SQLType* type) {
  const uint32_t code = type->code();
  return code == SQLType::kInteger || code == SQLType::kSmallInt || code == SQLType::kTinyInt;
}

// Of two types of one column, the one that keeps decimals: FLOAT over
// NUMERIC over the integer types, the NUMERIC with more decimals; b (the
// later operand) when neither keeps more.
SQLType* keepingDecimals(SQLType* a, SQLType* b) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  if (b->code() == SQLType::kFloat || a->code() == SQLType::kFloat) return b->code() == SQLType::kFloat ? b : a;
  if (a->code() == SQLType::kNumeric && (isIntegerType(b) || (b->code() == SQLType::kNumeric && a->scale() > b->scale()))) {
    return a;
  }
  return b;
}

// The type the operands of a set operation give a column, over all of them.
SQLType* operandsType(SQLQuery* query, int32_t position) {
  if (query == nullptr) return nullptr;
  if (SQLBiQuery* set = query->asBiQuery()) {
    return keepingDecimals(operandsType(set->left(), position), operandsType(set->right(), position));
  }
  SQLExpr* item = query->selectItem(position);
  return item != nullptr ? item->type() : nullptr;
}

}  // namespace

// A set operation's column has the type of its last operand's item, unless
// that is an integer type and an earlier operand gives decimals there: the
// column then answers the type that keeps them, so that getObject does not
// round 0.5 to 1.
SQLType* SQLResultSetMetaData::itemType(int32_t column) const {
  SQLExpr* found = item(column);
  SQLType* type = found != nullptr ? found->type() : nullptr;
  if (type == nullptr || !isIntegerType(type)) return type;
  SQLQuery* query = query_->asQuery();
  if (query == nullptr || query->asBiQuery() == nullptr) return type;
  SQLType* widest = operandsType(query, column - 1);
  return widest != nullptr && !isIntegerType(widest) && widest->isNumericClass() ? widest : type;
}

int32_t SQLResultSetMetaData::typeInfo(int32_t column, int32_t* precision, int32_t* scale) const {
  SQLType* type = itemType(column);
  return type != nullptr ? type->javaType(precision, scale) : 0;
}

}  // namespace lomasql
