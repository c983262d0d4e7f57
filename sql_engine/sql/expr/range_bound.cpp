// Bounds of index ranges fitted to the column's keys.
#include "sql_engine/sql/expr/range_bound.h"

#include <cmath>
#include <cstdio>

#include "sql_engine/foundation/numbers/c_number_text.h"
#include "sql_engine/foundation/numbers/decimal_key.h"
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

// The key format of exact numbers keeps zero between the positive values
// below 0.1 (negative exponents) and those from 0.1 on, and stored index
// files are ordered so. A closed range ending at zero or among those small
// values would step over qualifying keys: a low end at zero moves down to
// -0.1, a high end above zero and below 0.1 up to 0.1. Either way the range
// stays a superset; the row test applies the real bound.
RangeBound aroundZero(SQLConst* value, bool low) {
  bool negative, zero, small;
  if (SQLNumConst* n = value->asNumConst()) {
    // Judged on the key itself: a text of twenty digits may round as a double.
    DecimalKey key;
    key.parse(n->text());
    const uint8_t* bytes = key.bytes();
    negative = (bytes[1] & 0x80) != 0;
    zero = true;
    for (int i = 2; i < DecimalKey::kBytes; ++i) zero = zero && bytes[i] == 0;
    small = ((bytes[0] | (bytes[1] << 8)) & 0x3FF) < 308;
  } else {
    const double d = value->asDouble();
    negative = d < 0;
    zero = d == 0;
    small = d < 0.1;
  }
  if (negative || (low ? !zero : zero || !small)) return {value, true};
  SQLTerm::release(value);
  return {SQLNumConst::fromString(low ? "-0.1" : "0.1", 0), true};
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
    if (columnType->code() == SQLType::kFloat) return {value, true};
    if (valueType->code() != SQLType::kFloat) return aroundZero(value, low);
    // An exact key reads the digits of the text and stops at a point or an
    // exponent: a whole number beyond the value keeps the range wide enough.
    const double d = value->asDouble();
    SQLTerm::release(value);
    if (std::isnan(d)) return {nullptr, false};
    if (std::fabs(d) >= kLargestWhole) return {nullptr, true};
    char text[32];
    c_number_text::formatFixed(text, sizeof text, low ? std::floor(d) : std::ceil(d), 0);
    return aroundZero(SQLNumConst::fromString(text, 0), low);
  }
  if (columnType->isDateTimeClass() || columnType->isBinaryClass()) {
    return valueType->code() == columnType->code() ? RangeBound{value, true} : unusable(value);
  }
  if (columnType->isCharacterClass() && valueType->isCharacterClass()) return {value, true};
  return unusable(value);
}

}  // namespace lomasql
