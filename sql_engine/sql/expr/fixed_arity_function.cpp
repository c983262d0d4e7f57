// Fixed-arity function nodes: building with constant folding, evaluation,
// binding and the timestamp functions (see fixed_arity_function.h).
#include "sql_engine/sql/expr/fixed_arity_function.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/expr/system_value.h"
#include "sql_engine/sql/expr/variable.h"

namespace lomasql {

namespace {

// A node takes over the reference to its type, so a shared or borrowed type needs one more before
// it goes to a constructor.
SQLType* withRef(SQLType* type) {
  if (type != nullptr) type->addRef();
  return type;
}

}  // namespace

// Takes over the references in args. Without an explicit evaluator the one for this arity and kind
// is looked up, and it may be null, which the code below allows for.
template <int N>
FixedArityFunc<N>::FixedArityFunc(int32_t kind, SQLExpr* const* args, SQLType* type,
                                  FunctionEvaluator evaluator)
    : SQLFunc(kind, type), evaluator_(evaluator != nullptr ? evaluator : evaluatorForKind(N, kind)) {
  for (int i = 0; i < N; ++i) args_[i] = args[i];
}

template <int N>
FixedArityFunc<N>::~FixedArityFunc() {
  for (SQLExpr* a : args_) SQLTerm::release(a);
}

template <int N>
void FixedArityFunc<N>::relocate() {
  SQLFunc::relocate();
  // Iterates by reference on purpose: the address passed must be that of the member, not of a loop
  // copy.
  for (SQLExpr*& a : args_) Heap::hpRelocate(&a);
}

// Computes the value if all arguments are constant. folded separates two null results: false means
// some argument is not constant, true means that the call was settled but has no value. The
// arguments themselves stay with the caller.
template <int N>
SQLConst* FixedArityFunc<N>::foldConstants(SQLExpr* const* args, bool& folded) {
  folded = false;
  SQLConst* values[N];
  for (int i = 0; i < N; ++i) {
    values[i] = foldableValue(args[i]);
    if (values[i] == nullptr) {
      // Only positions below i hold a value, so only those are released.
      for (int j = 0; j < i; ++j) SQLTerm::release(values[j]);
      return nullptr;
    }
  }
  folded = true;
  if (evaluator_ == nullptr) {
    for (SQLConst* v : values) SQLTerm::release(v);
    return nullptr;
  }
  // The evaluator consumes the values, so nothing is released after the call.
  return evaluator_(values);
}

// Consumes the list whether or not it fits. On success the caller owns one reference per non-null
// expression; with a wrong count args is left unset and must not be read or released.
template <int N>
bool FixedArityFunc<N>::takeArguments(SQLTerms* arguments, SQLExpr** args) {
  if (arguments == nullptr) return false;
  bool fits = arguments->count() == static_cast<uint32_t>(N);
  for (int i = 0; fits && i < N; ++i) {
    SQLTerm* t = arguments->at(static_cast<uint32_t>(i));
    args[i] = t != nullptr ? t->asExpr() : nullptr;
    if (args[i] != nullptr) args[i]->addRef();
  }
  // Comes after the references are taken, because the list may hold the last one to an expression.
  SQLTerm::release(arguments);
  return fits;
}

template <int N>
SQLExpr* FixedArityFunc<N>::build(SQLTerms* arguments) {
  SQLExpr* args[N];
  if (!takeArguments(arguments, args)) return nullptr;
  bool folded = false;
  SQLConst* value = foldConstants(args, folded);
  // A folded call is replaced by its value, which may be null, and the arguments are dropped.
  // Otherwise the new node takes them over.
  if (folded) {
    for (SQLExpr* a : args) SQLTerm::release(a);
    return value;
  }
  return makeLike(args, evaluator_);
}

template <int N>
SQLConst* FixedArityFunc<N>::evaluate() {
  if (evaluator_ == nullptr) return nullptr;
  // Checks all arguments before evaluating any, so a node with a gap does no work and has no
  // values to release.
  for (SQLExpr* a : args_) {
    if (a == nullptr) return nullptr;
  }
  SQLConst* values[N];
  for (int i = 0; i < N; ++i) {
    values[i] = args_[i]->evaluate();
    if (values[i] == nullptr) {
      for (int j = 0; j < i; ++j) SQLTerm::release(values[j]);
      return nullptr;
    }
  }
  return evaluator_(values);
}

// A node whose arguments use none of the given tables (the iterator's own)
// gives the same value for every row of that iterator: in mode 0 it becomes
// the iterator's variable cell, shared with every equal subexpression, so it
// is computed once per start. A node over an aggregate changes with the
// group and is never cached; a CAST stays a node of its own.
template <int N>
SQLExpr* FixedArityFunc<N>::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  SQLExpr* bound[N];
  // Caching is considered only in mode 0 with both lists given; one argument that is null or fails
  // the dependency test rules it out for the whole node.
  bool independent = flag == 0 && variables != nullptr && tables != nullptr;
  for (int i = 0; i < N; ++i) {
    bound[i] = args_[i] != nullptr ? args_[i]->bind(variables, tables, flag) : nullptr;
    if (bound[i] == nullptr || bound[i]->dependsOnly(tables, 1) == 0) independent = false;
  }
  // Built before the decision, since the aggregate and CAST checks and the variable lookup all
  // work on the finished node. The evaluator is passed along so that the bound node computes
  // exactly as this one.
  SQLExpr* node = makeLike(bound, evaluator_);
  if (!independent || node == nullptr || node->containsAggregate() != 0) return node;
  SQLFunc* function = node->asFunc();
  if (function != nullptr && function->asCast() != nullptr) return node;
  return internVariable(variables, node, false);
}

// The template bodies are visible only in this source file, so each arity in use must be
// instantiated here; a new one needs its own line or it will not link.
template class FixedArityFunc<1>;
template class FixedArityFunc<2>;
template class FixedArityFunc<3>;
template class FixedArityFunc<4>;

// ---- SQLFunc1 ----

SQLFunc1::SQLFunc1(int32_t kind, SQLExpr* argument, SQLType* type, FunctionEvaluator evaluator)
    : FixedArityFunc<1>(kind, &argument, type, evaluator) {}

// Builds a node of the same kind, type and evaluator over other arguments, whose references it
// takes over.
SQLExpr* SQLFunc1::makeLike(SQLExpr* const* args, FunctionEvaluator evaluator) {
  return new SQLFunc1(kind(), args[0], withRef(type_), evaluator);
}

// Only LOWER and UPPER let the column beneath show through, also when nested: UPPER(LOWER(c))
// leads to c. Other functions answer null.
SQLExpr* SQLFunc1::baseColumn() {
  if (kind() != funckind::kLower && kind() != funckind::kUpper) return nullptr;
  return args_[0] != nullptr ? args_[0]->baseColumn() : nullptr;
}

// ---- SQLFunc2 ----

SQLFunc2::SQLFunc2(int32_t kind, SQLExpr* first, SQLExpr* second, SQLType* type,
                   FunctionEvaluator evaluator)
    : FixedArityFunc<2>(kind, std::initializer_list<SQLExpr*>{first, second}.begin(), type, evaluator) {}

// The evaluator matters here: for the timestamp functions it is the only place where the interval
// unit is kept, and a lookup by kind would lose it.
SQLExpr* SQLFunc2::makeLike(SQLExpr* const* args, FunctionEvaluator evaluator) {
  return new SQLFunc2(kind(), args[0], args[1], withRef(type_), evaluator);
}

// Turns the three written arguments into a node of two, with the unit absorbed into the evaluator.
// Consumes all three references on every path and returns a constant when both remaining arguments
// are constant.
SQLExpr* SQLFunc2::makeTimestampFunc(int32_t kind, SQLExpr* interval, SQLExpr* second, SQLExpr* third) {
  SQLSysConst* unit = interval != nullptr ? interval->asSysConst() : nullptr;
  bool add = kind == funckind::kTimestampAdd;
  if (unit == nullptr || !unit->isIntervalUnit() || (!add && kind != funckind::kTimestampDiff)) {
    SQLTerm::release(interval);
    SQLTerm::release(second);
    SQLTerm::release(third);
    return nullptr;
  }
  // The unit's number is its distance from kSecond, which itself gives 0, so the unit constants
  // must stay in the order timestampEvaluator() expects.
  FunctionEvaluator evaluator = timestampEvaluator(add, unit->kind() - SQLSysConst::kSecond);
  // unit points into interval and must not be used after this.
  SQLTerm::release(interval);
  SQLConst* values[2] = {foldableValue(second), foldableValue(third)};
  if (values[0] != nullptr && values[1] != nullptr) {
    SQLTerm::release(second);
    SQLTerm::release(third);
    return evaluator(values);
  }
  // With only one constant the original expressions are kept, so the value obtained for it is
  // given back.
  SQLTerm::release(values[0]);
  SQLTerm::release(values[1]);
  // A TIME or a TIMESTAMP moved stays one, and so does its NULL: typed as a
  // DATE the node would have IS NULL look for the null DATE instead.
  SQLType* type = SQLType::integer10();
  if (add) {
    SQLType* moved = third != nullptr ? third->type() : nullptr;
    const bool keeps = moved != nullptr && (moved->code() == SQLType::kTime || moved->code() == SQLType::kTimeStamp);
    type = keeps ? moved : SQLType::date();
  }
  // The type is borrowed in every case, from SQLType or from the third argument, so the node needs
  // its own reference.
  return new SQLFunc2(kind, second, third, withRef(type), evaluator);
}

// Turns the operand into a constant the caller owns. A number read from a column is fetched again
// through that column, so the caller gets the column's own constant; a computed number is wrapped.
// Clearing the fields afterwards prevents a second release.
SQLConst* SQLFunc2::Operand::take() {
  SQLConst* c = value;
  if (c == nullptr) c = source != nullptr ? source->evaluate() : SQLNumConst::fromFixedPoint(number, 0);
  value = nullptr;
  source = nullptr;
  return c;
}

// Only value is owned. source is borrowed from the expression tree and is merely forgotten.
void SQLFunc2::Operand::release() {
  SQLTerm::release(value);
  value = nullptr;
  source = nullptr;
}

// An operand without a constant holds a bare number, so it is numeric by construction. A NULL
// constant is excluded and goes to the evaluator.
bool SQLFunc2::Operand::isNumeric() const {
  return value == nullptr || (value->asNumConst() != nullptr && value->asNullConst() == nullptr);
}

bool SQLFunc2::Operand::isInteger() const {
  return value != nullptr && value->asIntConst() != nullptr && value->asNullConst() == nullptr;
}

// Call only when isNumeric() holds, as the constant is not checked again. False means an
// overflowed number, which sends the operation down the path over constants.
bool SQLFunc2::Operand::numeric(FixedPoint& out) const {
  if (value == nullptr) {
    out = number;
    return true;
  }
  out = value->asNumConst()->toFixedPoint();
  return !out.overflowed();
}

// Relies on the four arithmetic kinds being contiguous from kPlus to kDivide. A node with an
// evaluator of its own is excluded, because the in-place arithmetic would bypass it.
bool SQLFunc2::isArithmetic() const {
  return kind() >= funckind::kPlus && kind() <= funckind::kDivide && evaluator_ != nullptr &&
         evaluator_ == evaluatorForKind(2, kind());
}

namespace {

// The number of a NUMERIC field with decimals of the current record, read
// in place where its value is a plain decimal text: what the field's
// constant would read as, without the constant. False where the column's
// value is to be asked for (no stored field, no plain text, NULL, a value
// beyond NUMERIC arithmetic).
bool storedNumber(SQLColumn* column, int decimals, FixedPoint& out) {
  std::string_view text;
  uint8_t type = 0;
  uint32_t scale = 0;
  if (column->asAlias() != nullptr || !column->storedField(&text, &type, &scale)) return false;
  char digits[32];
  if (type != 'N' || scale == 0 || text.empty()) return false;
  // Most fields hold a short literal: read in place, in one pass.
  if (FixedPoint::parseShortLiteral(text.data(), text.size(), decimals, out)) return out.decimals() == decimals;
  // One byte is needed for the terminator: 31 characters still fit, 32 do not.
  if (text.size() >= sizeof digits) return false;
  // The parser gets a zero-terminated string, so an embedded zero byte would cut the number short
  // without notice.
  if (text.find('\0') != std::string_view::npos || !SQLNumConst::isNumLiteral(text.data(), text.size())) return false;
  std::memcpy(digits, text.data(), text.size());
  digits[text.size()] = '\0';
  out = FixedPoint::parse(digits, decimals);
  return !out.overflowed() && out.decimals() == decimals;
}

}  // namespace

// Evaluates a tree of arithmetic nodes recursively and passes intermediate results as bare
// numbers, so (a + b) * c needs no constant for a + b in the usual case. When it returns false,
// out holds nothing to release.
bool SQLFunc2::evaluateOperand(SQLExpr* e, Operand& out) {
  SQLFunc* f = e->asFunc();
  SQLFunc2* node = f != nullptr ? f->asFunc2() : nullptr;
  // Everything that is not complete arithmetic is a leaf: a stored number is read in place,
  // anything else is evaluated to a constant.
  if (node == nullptr || !node->isArithmetic() || node->args_[0] == nullptr || node->args_[1] == nullptr) {
    SQLColumn* column = e->asColumn();
    if (column != nullptr && storedNumber(column, FixedPoint::defaultDecimals(), out.number)) {
      // The column is remembered next to the number, so that take() can still ask it for its
      // constant.
      out.source = e;
      return true;
    }
    out.value = e->evaluate();
    return out.value != nullptr;
  }
  Operand left, right;
  if (!evaluateOperand(node->args_[0], left)) return false;
  if (!evaluateOperand(node->args_[1], right)) {
    left.release();
    return false;
  }
  // NUMERIC with NUMERIC or with INTEGER, as the constants compute them:
  // the NUMERIC operand reads at the default decimals, an INTEGER becomes
  // a number at those decimals, and INTEGER + NUMERIC and INTEGER * NUMERIC
  // are the NUMERIC's own operation with the INTEGER as its operand.
  const int d = FixedPoint::defaultDecimals();
  const int32_t kind = node->kind();
  FixedPoint x, y;
  bool computed = false;
  if (left.isNumeric() && (right.isNumeric() || right.isInteger())) {
    // The INTEGER is raised to the default decimals first, so both numbers have the same scale.
    if (left.numeric(x) && (right.isInteger() ? (y = FixedPoint::fromInt(right.value->asInt(), d), true) : right.numeric(y))) {
      computed = true;
    }
  } else if (left.isInteger() && right.isNumeric()) {
    const int32_t a = left.value->asInt();
    if (right.numeric(y)) {
      computed = true;
      // For + and * the order does not matter and the NUMERIC goes first. Minus and divide must
      // keep it: 10 - 2.5 is 7.5, not -7.5.
      if (kind == funckind::kPlus || kind == funckind::kTimes) {
        x = y;
        y = FixedPoint::fromInt(a, d);
      } else {
        x = FixedPoint::fromInt(a, d);
      }
    }
  }
  // Division by zero is left to the evaluator below, which decides what it gives.
  if (computed && !(kind == funckind::kDivide && y.isZero())) {
    switch (kind) {
      case funckind::kPlus: x.add(y); break;
      case funckind::kMinus: x.subtract(y); break;
      case funckind::kTimes: x.multiply(y); break;
      default: x.divide(y); break;
    }
    // The operands are released only once the result is good. x and y are copies, so after an
    // overflow or a fault left and right are still intact for the path below.
    if (!x.overflowed() && x.faults() == 0) {
      left.release();
      right.release();
      // A bare number is taken to have the default decimals; a result with any other scale travels
      // as a constant.
      if (x.decimals() == d) {
        out.value = nullptr;
        out.number = x;
        return true;
      }
      out.value = SQLNumConst::fromFixedPoint(x, 0);
      return out.value != nullptr;
    }
  }
  // Every other case, and the faults, as the constants give them.
  SQLConst* values[2] = {left.take(), nullptr};
  if (values[0] == nullptr) {
    right.release();
    return false;
  }
  values[1] = right.take();
  if (values[1] == nullptr) {
    SQLTerm::release(values[0]);
    return false;
  }
  out.value = node->evaluator_(values);
  return out.value != nullptr;
}

SQLConst* SQLFunc2::evaluate() {
  if (!isArithmetic()) return FixedArityFunc<2>::evaluate();
  // This check also guards the recursion: with a null argument evaluateOperand() would treat the
  // node as a leaf and call evaluate() on it again without end.
  if (args_[0] == nullptr || args_[1] == nullptr) return nullptr;
  Operand result;
  if (!evaluateOperand(this, result)) return nullptr;
  return result.take();
}

// Two timestamp calls with equal arguments but different units must not count as equal, and the
// unit shows only in the evaluator. A base result of 0 is what permits using other as a function
// here.
int SQLFunc2::compare(SQLExpr* other) {
  int c = SQLFunc::compare(other);
  if (c != 0) return c;
  SQLFunc2* f = other->asFunc()->asFunc2();
  return f != nullptr ? timestampUnitOf(evaluator_) - timestampUnitOf(f->evaluator_) : 0;
}

// A negative unit marks an ordinary function, which the base writes. For the timestamp functions
// the unit is recovered from the evaluator and written first, since it is no longer among the
// arguments.
int SQLFunc2::toSQL(String& out) {
  int32_t unit = timestampUnitOf(evaluator_);
  if (unit < 0) return SQLFunc::toSQL(out);
  bool add = evaluator_ == timestampEvaluator(true, unit);
  out.append(add ? "timestampadd( SQL_TSI_" : "timestampdiff( SQL_TSI_").append(timestampUnitName(unit));
  out.appendChar(',');
  if (!argumentsToSQL(out)) return 0;
  out.appendChar(')');
  return 1;
}

// ---- SQLFunc3 ----

SQLFunc3::SQLFunc3(int32_t kind, SQLExpr* first, SQLExpr* second, SQLExpr* third, SQLType* type,
                   FunctionEvaluator evaluator)
    : FixedArityFunc<3>(kind, std::initializer_list<SQLExpr*>{first, second, third}.begin(), type,
                        evaluator) {}

SQLExpr* SQLFunc3::makeLike(SQLExpr* const* args, FunctionEvaluator evaluator) {
  return new SQLFunc3(kind(), args[0], args[1], args[2], withRef(type_), evaluator);
}

// TIMESTAMPADD and TIMESTAMPDIFF are written with three arguments but built as a node of two, so
// this class serves only as their entry point. All other kinds take the usual path.
SQLExpr* SQLFunc3::build(SQLTerms* arguments) {
  if (kind() != funckind::kTimestampAdd && kind() != funckind::kTimestampDiff) {
    return FixedArityFunc<3>::build(arguments);
  }
  SQLExpr* args[3];
  if (!takeArguments(arguments, args)) return nullptr;
  return SQLFunc2::makeTimestampFunc(kind(), args[0], args[1], args[2]);
}

// ---- SQLFunc4 ----

SQLFunc4::SQLFunc4(int32_t kind, SQLExpr* first, SQLExpr* second, SQLExpr* third, SQLExpr* fourth,
                   SQLType* type, FunctionEvaluator evaluator)
    : FixedArityFunc<4>(kind, std::initializer_list<SQLExpr*>{first, second, third, fourth}.begin(), type,
                        evaluator) {}

SQLExpr* SQLFunc4::makeLike(SQLExpr* const* args, FunctionEvaluator evaluator) {
  return new SQLFunc4(kind(), args[0], args[1], args[2], args[3], withRef(type_), evaluator);
}

}  // namespace lomasql
