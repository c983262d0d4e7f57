// FixedPoint: the engine's exact decimal number, an Xlong magnitude, a number
// of decimals (1..9 for computed values) and a sign. scale() gives the
// decimals negated for a negative value; the sign is kept on its own so that
// a whole number built with 0 decimals keeps its sign through arithmetic.
// Contracts:
// - Every result keeps the left operand's decimals; the right operand is
//   aligned first, rounding half away from zero; products and quotients are
//   formed exactly in 128 bits and rounded once, half away from zero, in the
//   last kept decimal.
// - A magnitude that does not fit in 64 bits is never wrapped: the value
//   becomes 0 and the fault kOverflow is set ("Numeric Overflow"). Faults are
//   sticky and travel into results computed from the value, so a caller
//   checks faults() once after a computation and reports it as an error.
// - No operation allocates, none uses floating point except the conversions
//   to and from double.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sql_engine/foundation/numbers/xlong.h"

namespace lomasql {

class FixedPoint {
 public:
  enum Fault : uint8_t { kNoFault = 0, kOverflow = 1, kDivisionByZero = 2 };
  // Longest text: sign, 20 digits, point, 9 decimals and the NUL.
  static constexpr int kTextBytes = 32;

  constexpr FixedPoint() = default;
  // Raw value: magnitude high * 2^32 + low with the given scale (|scale| is
  // clamped to 9).
  FixedPoint(uint32_t low, uint32_t high, int32_t scale);

  // value * 10^d with d = clampDecimals(decimals); sets kOverflow when a
  // 64-bit value does not fit (a 32-bit value always fits).
  static FixedPoint fromInt(int64_t value, int decimals);
  // |x * 10^d| in double, rounded half up; kOverflow for 2^64 and beyond,
  // infinities and NaN (value 0).
  static FixedPoint fromDouble(double x, int decimals);
  // Parses text (see scan); the end position is not reported.
  static FixedPoint parse(const char* text, int decimals);
  // The parser. decimals 0 keeps the text's own decimals (at least 1). A text
  // that is no number gives 0 with scale 0 and *end = text; a number whose
  // magnitude does not fit in 64 bits does the same and sets kOverflow.
  // Text after the number is not examined ("12abc" reads as 12).
  static FixedPoint scan(const char* text, const char** end, int decimals);
  // The common short literal of n bytes (no terminator needed): an optional
  // sign, 1..18 whole digits and, after a point, no more digits than
  // clampDecimals(decimals), read at decimals >= 1. True with out set to
  // what parse gives for that text; false (out unchanged) for every other
  // text and for decimals 0, which parse decides.
  static bool parseShortLiteral(const char* text, size_t n, int decimals, FixedPoint& out);

  static int clampDecimals(int decimals);
  // The process-wide number of decimals of NUMERIC arithmetic: 3 from load.
  static void setDefaultDecimals(int decimals);
  static int defaultDecimals();

  int decimals() const { return decimals_; }
  int32_t scale() const { return negative_ ? -decimals_ : decimals_; }
  int sign() const { return negative_ ? -1 : 1; }
  bool isNegative() const { return negative_; }
  bool isZero() const { return magnitude_.isZero(); }
  const Xlong& magnitude() const { return magnitude_; }
  uint8_t faults() const { return faults_; }
  bool overflowed() const { return (faults_ & kOverflow) != 0; }
  void clearFaults() { faults_ = kNoFault; }

  static int compare(const FixedPoint& a, const FixedPoint& b);
  static int compareMagnitude(const FixedPoint& a, const FixedPoint& b);

  // magnitude mod 10^decimals.
  uint32_t fractionDigits() const;
  // |value| rounded half up to a whole number.
  Xlong roundedInteger() const;
  // The value rounded half away from zero, saturated to the 32-bit range.
  int32_t toInt() const;
  // The value rounded half away from zero; false when it exceeds 64 bits
  // signed (out unchanged then).
  bool toInt64(int64_t& out) const;
  double toDouble() const;
  // Writes the text form into out (room for kTextBytes); returns its length.
  // A non-zero fraction shows all decimals: 2.5 with six decimals is
  // "2.500000"; a zero fraction shows one: "3.0", "0.0".
  int toText(char* out) const;
  // Replaces the content of out by the text form.
  String& toString(String& out) const;

  FixedPoint& add(const FixedPoint& x);
  FixedPoint& subtract(const FixedPoint& x);
  FixedPoint& multiply(const FixedPoint& x);
  // A zero divisor warns "Division by zero", sets kDivisionByZero and gives
  // 0 with this value's decimals (callers test the divisor first).
  FixedPoint& divide(const FixedPoint& x);
  FixedPoint& increment();
  FixedPoint& postIncrement() { return increment(); }
  // Rescales to clampDecimals(n) decimals, rounding half up when round is set
  // (else truncating); more decimals may overflow.
  FixedPoint& setDecimals(int n, bool round);
  FixedPoint& setNegative();
  FixedPoint& setPositive();
  FixedPoint& fixZeroSign();

  static FixedPoint plus(const FixedPoint& a, const FixedPoint& b) { return FixedPoint(a).add(b); }
  static FixedPoint minus(const FixedPoint& a, const FixedPoint& b) {
    return FixedPoint(a).subtract(b);
  }
  static FixedPoint times(const FixedPoint& a, const FixedPoint& b) {
    return FixedPoint(a).multiply(b);
  }
  static FixedPoint dividedBy(const FixedPoint& a, const FixedPoint& b) {
    return FixedPoint(a).divide(b);
  }
  static FixedPoint negated(const FixedPoint& x);
  static FixedPoint abs(const FixedPoint& x);
  static FixedPoint truncated(const FixedPoint& x);
  static FixedPoint ceiling(const FixedPoint& x);
  // x^n by squaring; n = 0 gives 1 with the default decimals.
  static FixedPoint power(const FixedPoint& x, uint32_t n);

 private:
  static bool scanShort(const char* p, const char** end, int d, bool ownDecimals, bool negative, FixedPoint& out);
  // The right operand's magnitude at d decimals; false when it overflows.
  static bool aligned(const FixedPoint& x, int d, Xlong& out);
  FixedPoint& addSigned(const FixedPoint& x, bool xNegative);
  FixedPoint& reportOverflow();

  Xlong magnitude_;            // |value| * 10^decimals_
  uint8_t decimals_ = 0;       // 0..9
  bool negative_ = false;      // never set on a zero magnitude
  uint8_t faults_ = kNoFault;  // Fault bits, sticky
};

}  // namespace lomasql
