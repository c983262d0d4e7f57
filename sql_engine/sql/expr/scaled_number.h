// Exact NUMERIC values as scaled 64-bit integers, for conditions that test a
// stored NUMERIC field against a constant on every record of a scan: the
// field's text and the constant become whole numbers at the engine's NUMERIC
// decimals (FixedPoint::defaultDecimals), so that a comparison is one integer
// comparison instead of two parsed FixedPoint values.
//
// Contracts:
//  - Both readers answer false whenever the value is not exactly what
//    FixedPoint::parse at those decimals would give (more fraction digits
//    than decimals, more than 18 digits, an odd form, another kind of
//    constant): the caller then compares the general way. Equal decimals make
//    the integer order the FixedPoint order.
//  - A DATE field tested against a DATE constant compares day numbers, the
//    order the DATE constants' comparison gives.
//  - ScaledConstant keeps one reference to the last NUMERIC constant it read
//    (constants never change), so a parameter's value is parsed once a run;
//    its owner releases it (clear) and re-points it when the heap compacts
//    (relocate).
#pragma once

#include <cstdint>
#include <string_view>

namespace lomasql {

class SQLConst;

// The value of text ([+-]digits[.digits], no blanks) times 10^decimals.
bool scaledNumericText(std::string_view text, int decimals, int64_t* out);

class ScaledConstant {
 public:
  // The value of an INTEGER or NUMERIC constant times 10^decimals.
  bool valueOf(SQLConst* c, int decimals, int64_t* out);
  // The day number of a DATE constant (0 for one without a date), as its
  // comparison reads it; false for any other constant and the NULLs.
  bool dayNumberOf(SQLConst* c, int64_t* out);
  void clear();
  void relocate();

 private:
  SQLConst* kept_ = nullptr;  // one reference, or null
  int64_t value_ = 0;         // kept_'s value at decimals_, or its day number
  int32_t decimals_ = -1;     // kDayNumber for a day number
  static constexpr int32_t kDayNumber = 100;
};

}  // namespace lomasql
