// The aggregate function node as the parser builds it.
#include "sql_engine/sql/expr/set_function.h"

#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_type.h"

namespace lomasql {

namespace {

SQLType* resultType(int32_t kind, SQLExpr* argument) {
  SQLType* type = nullptr;
  if (kind == SQLSetFunc::kCount) {
    type = SQLType::integer10();
  } else if (kind == SQLSetFunc::kAvg) {
    type = SQLType::floatType();
  } else if (argument != nullptr) {
    type = argument->type();
  }
  if (type != nullptr) type->addRef();
  return type;
}

}  // namespace

SQLSetFunc::SQLSetFunc(int32_t kind, SQLExpr* argument, bool distinct)
    : SQLFunc(kind, resultType(kind, argument)),
      argument_(argument),
      distinct_(distinct && kind != kMin && kind != kMax) {}

SQLSetFunc::~SQLSetFunc() { SQLTerm::release(argument_); }

void SQLSetFunc::relocate() {
  SQLFunc::relocate();
  Heap::hpRelocate(&argument_);
}

int SQLSetFunc::checkArgTypes(int32_t i, SQLExpr* argument, int32_t /*count*/) {
  if (i != 0) return 0;
  if (argument == nullptr) return 1;
  if (kind() != kSum && kind() != kAvg) return 1;
  return SQLType::numeric15_4()->hasClass(argument->type());
}

SQLExpr* SQLSetFunc::build(SQLTerms* arguments) {
  SQLExpr* node = nullptr;
  if (arguments != nullptr && arguments->count() == 1) {
    SQLExpr* argument = arguments->at(0) != nullptr ? arguments->at(0)->asExpr() : nullptr;
    if (argument != nullptr) argument->addRef();
    node = new SQLSetFunc(kind(), argument, distinct_);
  }
  SQLTerm::release(arguments);
  return node;
}

SQLExpr* SQLSetFunc::bind(SQLTerms* /*variables*/, SQLTerms* /*tables*/, int /*flag*/) {
  addRef();
  return this;
}

int SQLSetFunc::compare(SQLExpr* other) {
  SQLSetFunc* s = other != nullptr ? other->asSetFunc() : nullptr;
  if (s == nullptr) return SQLFunc::compare(other);
  if (kind() != s->kind()) return kind() - s->kind();
  if (distinct_ != s->distinct_) return distinct_ ? 1 : -1;
  if (argument_ == nullptr || s->argument_ == nullptr) {
    return (argument_ == nullptr ? 0 : 1) - (s->argument_ == nullptr ? 0 : 1);
  }
  return argument_->compare(s->argument_);
}

int SQLSetFunc::toSQL(String& out) {
  static const char* const kNames[] = {"count", "sum", "avg", "min", "max"};
  const int32_t k = kind() - kCount;
  out.append(k >= 0 && k < 5 ? kNames[k] : "???");
  out.appendChar('(');
  if (distinct_) out.append("DISTINCT ");
  if (argument_ == nullptr) {
    out.appendChar('*');
  } else if (argument_->toSQL(out) == 0) {
    return 0;
  }
  out.appendChar(')');
  return 1;
}

}  // namespace lomasql
