// CAST nodes (see cast_node.h).
#include "sql_engine/sql/expr/cast_node.h"

#include <cstring>

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"

namespace lomasql {

// Converts a value to a target type, either once while the tree is built or on each evaluation. A
// prototype holds just the type; build() takes the single operand from the list and passes it to
// create(), which folds a constant or makes a node sharing that type.
SQLCast::SQLCast(SQLExpr* argument, SQLType* target) : SQLFunc1(funckind::kCast, argument, target) {}

SQLExpr* SQLCast::create(SQLExpr* expression) {
  SQLConst* value = foldableValue(expression);
  if (value != nullptr) {
    SQLTerm::release(expression);
    return value->convertTo(type_);
  }
  // The constructor takes over a reference, so the new node needs its own beside the prototype's.
  if (type_ != nullptr) type_->addRef();
  return new SQLCast(expression, type_);
}

SQLType* SQLCast::argType(int32_t i) { return i == 0 ? type_ : nullptr; }

int SQLCast::checkArgTypes(int32_t i, SQLExpr* argument, int32_t) {
  // An operand with no type yet passes.
  if (argument == nullptr || argument->type() == nullptr) return 1;
  if (type_ == nullptr || i != 0) return 0;
  return argument->type()->isAssignableFrom(type_);
}

SQLExpr* SQLCast::build(SQLTerms* arguments) {
  SQLExpr* args[1];
  if (!takeArguments(arguments, args)) return nullptr;
  return create(args[0]);
}

SQLConst* SQLCast::evaluate() {
  if (args_[0] == nullptr) return nullptr;
  SQLConst* value = args_[0]->evaluate();
  return value != nullptr ? value->convertTo(type_) : nullptr;
}

// Types are told apart by their SQL text: the text is what a view stores,
// so a cast read back from it compares equal to the cast it was printed from.
int SQLCast::compare(SQLExpr* other) {
  // Must come first: asFunc() below is dereferenced unchecked, relying on this tie.
  int c = SQLFunc::compare(other);
  if (c != 0) return c;
  SQLCast* o = other->asFunc()->asCast();
  SQLType* theirs = o != nullptr ? o->type_ : nullptr;
  // A missing type sorts first: 0 - 1 gives -1.
  if (type_ == nullptr || theirs == nullptr) return (type_ != nullptr) - (theirs != nullptr);
  String a, b;
  type_->toSQL(a);
  theirs->toSQL(b);
  // Text order, not length order: CHAR(10) precedes CHAR(9).
  return std::strcmp(a.data(), b.data());
}

int SQLCast::toSQL(String& out) {
  out.append("CAST( ");
  if (args_[0] != nullptr && !args_[0]->toSQL(out)) return 0;
  out.append(" AS ");
  // On failure, out keeps the text already appended.
  if (type_ == nullptr || !type_->toSQL(out)) return 0;
  out.appendChar(')');
  return 1;
}

SQLExpr* SQLCast::makeLike(SQLExpr* const* args, FunctionEvaluator) {
  // Unlike create(), this never folds a constant operand.
  if (type_ != nullptr) type_->addRef();
  return new SQLCast(args[0], type_);
}

}  // namespace lomasql
