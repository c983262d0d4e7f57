// SQLPlaceHolder: the "?" of a prepared statement. The parser numbers them
// in the order it meets them; the statement's parameter cells hold them and
// the prepared-statement peer sets their values before each execution.
//
// Contracts:
//  - A placeholder is never a constant for folding or merging: bind()
//    answers the placeholder itself, so a bound tree reads the value current
//    at execution; compare() orders it only against other placeholders (by
//    number) and apart from every constant.
//  - Its type is set by the grammar from the context (or stays null).
#pragma once

#include <cstdint>

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

class SQLPlaceHolder : public SQLConst {
 public:
  explicit SQLPlaceHolder(int32_t index) : index_(index) {}
  ~SQLPlaceHolder() override;
  void relocate() override;

  SQLPlaceHolder* asPlaceHolder() override { return this; }
  int32_t index() const { return index_; }
  // Drops the bound value and keeps the given reference (null: unbound).
  void setValue(SQLConst* value);
  SQLConst* value() const { return value_; }

  // The bound value (new reference), null when unbound.
  SQLConst* evaluate() override;
  // The placeholder itself with a new reference.
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  // Another placeholder: the difference of the numbers; anything else: 1.
  int compare(SQLExpr* other) override;
  int compareValue(SQLConst* other) override;
  uint32_t hash() override { return static_cast<uint32_t>(index_) * 2654435761u; }
  // The bound value's SQL text, or "?" when unbound.
  int toSQL(String& out) override;
  int32_t displaySize() override;

 private:
  int32_t index_;            // placeholders met before this one in the statement
  SQLConst* value_ = nullptr;  // owned reference to the bound value
};

// The constant a literal or a parameter holds now, borrowed (it stays while
// the statement runs), for tests that run on every row and would otherwise
// take and drop a reference each time; null for an unbound parameter and
// for any other expression.
inline SQLConst* valueInPlace(SQLExpr* e) {
  SQLConst* c = e != nullptr ? e->asConst() : nullptr;
  if (c == nullptr) return nullptr;
  if (SQLPlaceHolder* p = c->asPlaceHolder()) return p->value();
  return c;
}

}  // namespace lomasql
