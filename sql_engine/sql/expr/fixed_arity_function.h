// SQLFunc1 .. SQLFunc4: function and operator nodes of a fixed number of
// arguments, each with the evaluator that applies its kind's value
// operation. As prototypes (arguments = sample constants) they build the
// nodes of calls, folding calls whose arguments are all constants with a
// value: ABS(-3) becomes the constant 3 while the statement is parsed, while
// ABS(?) stays a node over the placeholder, bound or not.
// Contracts:
// - The constructors take over the references to the arguments and the
//   type; an argument may be null (missing). A null evaluator is replaced
//   by the kind's own (none for a kind no node of that arity evaluates).
// - evaluate() gives null without evaluator, with a missing argument or when
//   an argument gives no value; a NULL value is a value, and the value
//   operation decides what it gives.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/sql/expr/function_evaluators.h"
#include "sql_engine/sql/expr/function_node.h"

namespace lomasql {

// The shared body of the four arities.
template <int N>
class FixedArityFunc : public SQLFunc {
 public:
  ~FixedArityFunc() override;
  void relocate() override;

  FunctionEvaluator evaluator() const { return evaluator_; }

  SQLFunc* asOtherFunc() override { return nullptr; }
  SQLExpr* arg(int32_t i) override { return i >= 0 && i < N ? args_[i] : nullptr; }
  int32_t argCount() override { return N; }
  int acceptsArgCount(int32_t n) override { return n == N ? 1 : 0; }
  // Consumes the list; null when it is missing or does not hold N terms.
  // Folds when every argument is a constant with a value.
  SQLExpr* build(SQLTerms* arguments) override;
  SQLConst* evaluate() override;
  // A new node over the bound arguments (a missing one stays missing).
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;

 protected:
  FixedArityFunc(int32_t kind, SQLExpr* const* args, SQLType* type, FunctionEvaluator evaluator);
  // A new node of the same class, kind and type (a reference added) with
  // the given evaluator over args (references handed over).
  virtual SQLExpr* makeLike(SQLExpr* const* args, FunctionEvaluator evaluator) = 0;
  // Takes each term of the list as an expression with a reference of its
  // own (a non-expression is a missing argument) and releases the list;
  // false, holding nothing, when the list is missing or not N long.
  static bool takeArguments(SQLTerms* arguments, SQLExpr** args);
  // Applies the evaluator to the values of constant arguments when every
  // argument is one; else null with nothing consumed (folded = false).
  SQLConst* foldConstants(SQLExpr* const* args, bool& folded);

  SQLExpr* args_[N];  // one reference each, or null
  FunctionEvaluator evaluator_;
};

class SQLFunc1 : public FixedArityFunc<1> {
 public:
  SQLFunc1(int32_t kind, SQLExpr* argument, SQLType* type, FunctionEvaluator evaluator = nullptr);
  SQLFunc1* asFunc1() override { return this; }
  // LOWER(col) and UPPER(col) stand for the column in index searches.
  SQLExpr* baseColumn() override;

 protected:
  SQLExpr* makeLike(SQLExpr* const* args, FunctionEvaluator evaluator) override;
};

class SQLFunc2 : public FixedArityFunc<2> {
 public:
  SQLFunc2(int32_t kind, SQLExpr* first, SQLExpr* second, SQLType* type,
           FunctionEvaluator evaluator = nullptr);
  SQLFunc2* asFunc2() override { return this; }
  // The four arithmetic operators over NUMERIC values compute the numbers
  // of their operator operands without making a constant of each: only the
  // outermost result becomes one. The value, its type and text, and any
  // fault are what the constants' own operations give step by step, which
  // every other case (NULL, FLOAT, INTEGER with INTEGER, an operand or
  // result beyond NUMERIC arithmetic, a zero divisor) still takes.
  SQLConst* evaluate() override;

  // TIMESTAMPADD (kind 46) or TIMESTAMPDIFF (47) of an interval unit node
  // and two operands, all three references handed over. The unit picks the
  // evaluator and is released; constant operands with values fold. Null
  // when interval is not one of the eight unit nodes.
  static SQLExpr* makeTimestampFunc(int32_t kind, SQLExpr* interval, SQLExpr* second, SQLExpr* third);

  // Timestamp nodes of different units differ.
  int compare(SQLExpr* other) override;
  // A timestamp node prints "timestampadd( SQL_TSI_<unit>,a,b)".
  int toSQL(String& out) override;

  // A value as an arithmetic node or a sum may use it: a constant (one
  // reference) or, with value null, a NUMERIC number no constant was made
  // for. Such a number is at the default decimals and within NUMERIC
  // arithmetic, so it is what the constant of it would read back as. A
  // number read in place from a stored field has its column as source: its
  // constant is the column's own value (the field's text), not one made
  // from the number. An operand read from a field stands for the current
  // record only.
  struct Operand {
    SQLConst* value = nullptr;
    FixedPoint number;
    SQLExpr* source = nullptr;

    // The constant the step by step evaluation would hold here.
    SQLConst* take();
    void release();
    bool isNumber() const { return value == nullptr; }
    bool isNumeric() const;
    bool isInteger() const;
    // The NUMERIC value as the constants' arithmetic reads it; false when
    // it is beyond that arithmetic.
    bool numeric(FixedPoint& out) const;
  };
  // The value of e into out: a number for an arithmetic node over NUMERIC
  // values and for a stored NUMERIC field with decimals, else a constant;
  // false (nothing held) when e gives no value. out.take() is then what
  // e->evaluate() gives.
  static bool evaluateOperand(SQLExpr* e, Operand& out);

 protected:
  SQLExpr* makeLike(SQLExpr* const* args, FunctionEvaluator evaluator) override;

 private:
  // One of + - * / with its kind's own evaluator.
  bool isArithmetic() const;
};

class SQLFunc3 : public FixedArityFunc<3> {
 public:
  SQLFunc3(int32_t kind, SQLExpr* first, SQLExpr* second, SQLExpr* third, SQLType* type,
           FunctionEvaluator evaluator = nullptr);
  SQLFunc3* asFunc3() override { return this; }
  // The timestamp kinds become two-argument nodes (makeTimestampFunc).
  SQLExpr* build(SQLTerms* arguments) override;

 protected:
  SQLExpr* makeLike(SQLExpr* const* args, FunctionEvaluator evaluator) override;
};

class SQLFunc4 : public FixedArityFunc<4> {
 public:
  SQLFunc4(int32_t kind, SQLExpr* first, SQLExpr* second, SQLExpr* third, SQLExpr* fourth,
           SQLType* type, FunctionEvaluator evaluator = nullptr);
  SQLFunc4* asFunc4() override { return this; }

 protected:
  SQLExpr* makeLike(SQLExpr* const* args, FunctionEvaluator evaluator) override;
};

extern template class FixedArityFunc<1>;
extern template class FixedArityFunc<2>;
extern template class FixedArityFunc<3>;
extern template class FixedArityFunc<4>;

}  // namespace lomasql
