// Bounds of index ranges fitted to the column's keys.
#include "sql_engine/sql/expr/range_bound.h"

#include <cmath>
#include <cstdio>

#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/sql_column.h"

namespace lomasql {

namespace {

// Whole numbers up to this size print without an exponent and fit every
// exact numeric key.
constexpr double kLargestWhole = 1e18;

RangeBound unusable(SQLConst* value) {
  SQLTerm::release(value);
  return {nullptr, false};
}

}  // namespace

RangeBound rangeBound(SQLConst* value, SQLColumn* column, bool low) {
  if (value == nullptr) return {nullptr, false};
  if (isNullConst(value)) {
    SQLTerm::release(value);
    return {nullptr, true};
  }
  SQLType* columnType = column != nullptr ? column->type() : nullptr;
  SQLType* valueType = value->type();
  // Without a type to judge by, the bound is taken as it is.
  if (columnType == nullptr || valueType == nullptr) return {value, true};
  if (columnType->isNumericClass()) {
    if (!valueType->isNumericClass()) return unusable(value);
    if (SQLNumConst* n = value->asNumConst(); n != nullptr && columnType->code() != SQLType::kFloat &&
                                              !SQLNumConst::fitsNumeric(n->text())) {
      // Longer than an exact key holds: the side stays open, as for a
      // FLOAT beyond every whole key below.
      SQLTerm::release(value);
      return {nullptr, true};
    }
    if (columnType->code() == SQLType::kFloat || valueType->code() != SQLType::kFloat) return {value, true};
    // An exact key reads the digits of the text and stops at a point or an
    // exponent: a whole number beyond the value keeps the range wide enough.
    const double d = value->asDouble();
    SQLTerm::release(value);
    if (std::isnan(d)) return {nullptr, false};
    if (std::fabs(d) >= kLargestWhole) return {nullptr, true};
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", low ? std::floor(d) : std::ceil(d));
    return {SQLNumConst::fromString(text, 0), true};
  }
  if (columnType->isDateTimeClass() || columnType->isBinaryClass()) {
    return valueType->code() == columnType->code() ? RangeBound{value, true} : unusable(value);
  }
  if (columnType->isCharacterClass() && valueType->isCharacterClass()) return {value, true};
  return unusable(value);
}

}  // namespace lomasql
