// SQLCast: CAST( expression AS type ), the conversion of a value to a type
// named in the SQL text. The node's declared type is the target type; the
// parser makes a prototype (a cast without argument) for each CAST it reads,
// checks the operand against it and lets it create() the result.
// Contracts:
// - create() consumes the expression: a constant with a value is converted
//   at once (null when it cannot be: the parser's "Illegal cast"); any
//   other operand, a placeholder included, gets a new cast node.
// - evaluate() gives null when the operand gives no value or the value
//   cannot be converted to the target type.
#pragma once

#include "sql_engine/sql/expr/fixed_arity_function.h"

namespace lomasql {

class SQLCast : public SQLFunc1 {
 public:
  // Takes over the references to argument (null: a prototype) and target.
  SQLCast(SQLExpr* argument, SQLType* target);

  SQLExpr* create(SQLExpr* expression);

  SQLCast* asCast() override { return this; }
  // Position 0: the target type.
  SQLType* argType(int32_t i) override;
  // Whether the operand's type may be converted to the target type.
  int checkArgTypes(int32_t i, SQLExpr* argument, int32_t count) override;
  // create() over the single element of the list; null for another count.
  SQLExpr* build(SQLTerms* arguments) override;
  SQLConst* evaluate() override;
  // Casts to different types differ.
  int compare(SQLExpr* other) override;
  int toSQL(String& out) override;  // "CAST( a AS CHAR(10))"

 protected:
  SQLExpr* makeLike(SQLExpr* const* args, FunctionEvaluator evaluator) override;
};

}  // namespace lomasql
