// The function-node root: kind names, the niladic prototype and the tree
// walks shared by every function node (see function_node.h).
#include "sql_engine/sql/expr/function_node.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/function_evaluators.h"
#include "sql_engine/sql/expr/system_value.h"

namespace lomasql {

namespace {
#include "function_kinds_table.inc"
}  // namespace

// Supplies what function nodes share whatever their number of arguments: type checks for calls,
// building of calls without arguments, ordering, printing and the walks over the argument tree.
// The shared methods reach the arguments through the virtual argCount() and arg(), skip missing
// ones and recurse by calling the same operation on each argument. Names, arities and evaluators
// come from generated tables indexed by kind, so a kind is range-checked before it is used as an
// index. foldableValue tests for a placeholder before evaluating, because a placeholder is a
// constant node too.
SQLConst* foldableValue(SQLExpr* argument) {
  SQLConst* c = argument != nullptr ? argument->asConst() : nullptr;
  if (c == nullptr || c->asPlaceHolder() != nullptr) return nullptr;
  return c->evaluate();
}

// type_ belongs to the base class, so it is assigned in the body and cannot stand in the
// initializer list.
SQLFunc::SQLFunc(int32_t kind, SQLType* type) : kind_(kind) { type_ = type; }

const char* SQLFunc::kindName(int32_t kind) {
  if (kind < 0 || kind >= kFunctionKindCount) return "???";
  return kFunctionKindNames[kind];
}

// A lower level binds tighter, and 0 marks a kind that prints as a call and so never needs
// parentheses as an operand.
int SQLFunc::operatorLevel(int32_t kind) {
  switch (kind) {
    case 8:
      return 1;
    case 2:
    case 3:
    case 4:
    case 6:
      return 2;
    case 0:
    case 1:
    case 5:
    case 7:
    case 9:
      return 3;
    default:
      return 0;
  }
}

FunctionEvaluator evaluatorForKind(int32_t arity, int32_t kind) {
  // The range tests must come before the arity lookup, which would otherwise read outside the
  // table.
  if (kind < 0 || kind >= kFunctionKindCount || kFunctionKindArity[kind] != arity) return nullptr;
  return kFunctionKindEvaluators[kind];
}

// The prototype's own argument at position i serves as the sample: its type decides which family
// is accepted. The call's argument count is not needed here, hence the unnamed parameter.
int SQLFunc::checkArgTypes(int32_t i, SQLExpr* argument, int32_t) {
  if (i < 0 || i >= argCount()) return 0;
  if (argument == nullptr) return 1;
  SQLExpr* sample = arg(i);
  SQLType* expected = sample != nullptr ? sample->type() : nullptr;
  if (expected == nullptr) return 1;
  return expected->hasClass(argument->type());
}

SQLExpr* SQLFunc::build(SQLTerms* arguments) {
  if (arguments == nullptr) return nullptr;
  // The count is read before the release, since the list may be gone afterwards. The list is
  // released on the failing path as well.
  uint32_t n = arguments->count();
  SQLTerm::release(arguments);
  if (n != 0) return nullptr;
  SQLExpr* shared = nullptr;
  switch (kind_) {
    case funckind::kCurdate:
      shared = SQLSysConst::curdate();
      break;
    case funckind::kCurtime:
      shared = SQLSysConst::curtime();
      break;
    case funckind::kNow:
      shared = SQLSysConst::now();
      break;
    case funckind::kRand:
      shared = SQLSysConst::rand();
      break;
    case funckind::kPi:
      shared = SQLFloatConst::pi();
      break;
    default:
      shared = this;
      break;
  }
  // The caller owns the result, so a shared node or the prototype itself needs one more reference
  // before it is handed out.
  if (shared != nullptr) shared->addRef();
  return shared;
}

SQLType* SQLFunc::argType(int32_t i) {
  SQLExpr* a = arg(i);
  return a != nullptr ? a->type() : nullptr;
}

int SQLFunc::compare(SQLExpr* other) {
  SQLFunc* f = other != nullptr ? other->asFunc() : nullptr;
  if (f == nullptr) return 1;
  int32_t n = argCount();
  // Only the sign matters to the order: three arguments against one gives 2, which sorts this node
  // later.
  if (n != f->argCount()) return n - f->argCount();
  if (kind_ != f->kind_) return kind_ < f->kind_ ? -1 : 1;
  for (int32_t i = 0; i < n; ++i) {
    SQLExpr* a = arg(i);
    SQLExpr* b = f->arg(i);
    if (a == nullptr) return b != nullptr ? -1 : 0;
    if (b == nullptr) return 1;
    int c = a->compare(b);
    if (c != 0) return c;
  }
  return 0;
}

int SQLFunc::argumentsToSQL(String& out) {
  int32_t n = argCount();
  for (int32_t i = 0; i < n; ++i) {
    // The comma is written even around a missing argument, so the others keep their positions: a
    // missing first of two prints as ",b".
    if (i > 0) out.appendChar(',');
    SQLExpr* a = arg(i);
    if (a != nullptr && !a->toSQL(out)) return 0;
  }
  return 1;
}

int SQLFunc::operatorToSQL(String& out) {
  SQLExpr* left = arg(0);
  if (kind_ == funckind::kBitNot) {
    out.append(kindName(kind_));
    return left == nullptr || left->toSQL(out);
  }
  const int level = operatorLevel(kind_);
  SQLFunc* lf = left != nullptr ? left->asFunc() : nullptr;
  // On the left, a looser operator needs parentheses, and so does a different one of the same
  // level. A chain of one operator does not, as it groups to the left anyway: (a - b) - c prints
  // "a - b - c", while (a + b) - c prints "(a + b) - c".
  bool wrapLeft = lf != nullptr && (operatorLevel(lf->kind_) > level ||
                                    (operatorLevel(lf->kind_) == level && lf->kind_ != kind_));
  if (wrapLeft) out.appendChar('(');
  if (left != nullptr && !left->toSQL(out)) return 0;
  if (wrapLeft) out.appendChar(')');
  out.appendChar(' ').append(kindName(kind_)).appendChar(' ');
  SQLExpr* right = arg(1);
  SQLFunc* rf = right != nullptr ? right->asFunc() : nullptr;
  // On the right, an equal level is wrapped too, even for the same operator: a - (b - c) would
  // change its value if printed as "a - b - c".
  bool wrapRight = rf != nullptr && operatorLevel(rf->kind_) >= level;
  if (wrapRight) out.appendChar('(');
  if (right != nullptr && !right->toSQL(out)) return 0;
  if (wrapRight) out.appendChar(')');
  return 1;
}

int SQLFunc::toSQL(String& out) {
  // The operator kinds are the codes 0 to 9, with kConcat the last; a new operator code outside
  // that range would print as a call.
  if (kind_ >= 0 && kind_ <= funckind::kConcat) return operatorToSQL(out);
  out.append(kindName(kind_)).appendChar('(');
  if (!argumentsToSQL(out)) return 0;
  out.appendChar(')');
  return 1;
}

int SQLFunc::prepare() {
  for (int32_t i = 0, n = argCount(); i < n; ++i) {
    SQLExpr* a = arg(i);
    if (a != nullptr && !a->prepare()) return 0;
  }
  return 1;
}

// True as soon as one argument refers to the term; without arguments it is false.
int SQLFunc::refersTo(SQLTerm* term) {
  for (int32_t i = 0, n = argCount(); i < n; ++i) {
    SQLExpr* a = arg(i);
    if (a != nullptr && a->refersTo(term)) return 1;
  }
  return 0;
}

void SQLFunc::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  for (int32_t i = 0, n = argCount(); i < n; ++i) {
    SQLExpr* a = arg(i);
    if (a != nullptr) a->collectTables(tables, marks, flag);
  }
}

void SQLFunc::reset() {
  for (int32_t i = 0, n = argCount(); i < n; ++i) {
    SQLExpr* a = arg(i);
    if (a != nullptr) a->reset();
  }
}

// Looks at the arguments only, so a node that is itself an aggregate is not detected by this
// version.
int SQLFunc::containsAggregate() {
  for (int32_t i = 0, n = argCount(); i < n; ++i) {
    SQLExpr* a = arg(i);
    if (a != nullptr && a->containsAggregate()) return 1;
  }
  return 0;
}

int SQLFunc::registerAggregates(SQLTerm* query) {
  for (int32_t i = 0, n = argCount(); i < n; ++i) {
    SQLExpr* a = arg(i);
    if (a != nullptr && !a->registerAggregates(query)) return 0;
  }
  return 1;
}

// Every argument present must pass, so one failure settles the answer and a node without arguments
// passes.
int SQLFunc::dependsOnly(SQLTerms* tables, int mode) {
  for (int32_t i = 0, n = argCount(); i < n; ++i) {
    SQLExpr* a = arg(i);
    if (a != nullptr && !a->dependsOnly(tables, mode)) return 0;
  }
  return 1;
}

int SQLFunc::rebind(SQLTerms* tables, SQLTable* newTable) {
  for (int32_t i = 0, n = argCount(); i < n; ++i) {
    SQLExpr* a = arg(i);
    if (a != nullptr) a->rebind(tables, newTable);
  }
  return 1;
}

int SQLFunc::usesTable(SQLTable* table) {
  for (int32_t i = 0, n = argCount(); i < n; ++i) {
    SQLExpr* a = arg(i);
    if (a != nullptr && a->usesTable(table)) return 1;
  }
  return 0;
}

}  // namespace lomasql
