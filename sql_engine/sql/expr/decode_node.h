// SQLDecode: the choosing node, in two forms of kind 13.
//  - DECODE(x, search1, result1, ..., default): the result after the first
//    search value equal to x (NULL equals NULL), else the default. Position
//    0 is x; an odd position below n - 1 a search value; n - 1 the default.
//  - IFNULL(x, substitute) (also NVL): x, unless its value is empty (NULL,
//    an empty text or binary, an empty date), then the substitute.
// Results not chosen and search values after the match are never
// evaluated. Nothing is folded, even when every argument is a constant.
// Contracts:
// - As a catalogue prototype the node holds, between the first
//   checkArgTypes of one call and releaseArgs(), the call's first argument
//   and first result as scratch references against which later arguments
//   are checked; the parser calls releaseArgs() at the end of every call.
// - The node's type is computed on first use: IFNULL the type of x; DECODE
//   the type of the first typed result (or of the default), a character
//   type widened to the display size of the node.
#pragma once

#include <cstdint>

#include "sql_engine/sql/expr/function_node.h"

namespace lomasql {

class SQLDecode : public SQLFunc {
 public:
  static constexpr int32_t kDecodeForm = 0;
  static constexpr int32_t kIfNullForm = 1;

  // Takes over the reference to arguments (null: a prototype).
  SQLDecode(int32_t mode, SQLTerms* arguments);
  ~SQLDecode() override;
  void relocate() override;

  int32_t mode() const { return mode_; }

  SQLDecode* asDecode() override { return this; }
  SQLFunc* asOtherFunc() override { return nullptr; }
  SQLExpr* arg(int32_t i) override;
  int32_t argCount() override;
  int acceptsArgCount(int32_t n) override;
  int isDecode() override { return mode_ == kDecodeForm ? 1 : 0; }
  int checkArgTypes(int32_t i, SQLExpr* argument, int32_t count) override;
  // A new node over the list's expressions (constants as their values);
  // consumes the list; null when an element is no expression.
  SQLExpr* build(SQLTerms* arguments) override;
  void releaseArgs() override;

  SQLType* type() override;
  int32_t displaySize() override;
  SQLConst* evaluate() override;
  // A new node over the bound arguments; null when one cannot be bound (a
  // shorter list would shift the search values against their results).
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  int toSQL(String& out) override;  // "decode(x,1,'a','b')", "ifnull(x,y)"

 private:
  int32_t mode_;
  SQLTerms* arguments_;  // owned, or null
};

}  // namespace lomasql
