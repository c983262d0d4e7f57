// Xlong: the engine's unsigned 64-bit integer of two 32-bit words.
// Contracts:
// - Addition and multiplication never wrap: a result of 2^64 or more is
//   brought back below 2^64 by dropping low decimal digits (rounding half up
//   at every pass) and droppedDigits() tells how many the last such operation
//   dropped (0 = exact). The count travels with the value, so computations on
//   different threads never see each other's counts.
// - Subtraction wraps modulo 2^64; callers compare first. Division by zero is
//   a precondition the callers exclude.
#pragma once

#include <cstdint>

namespace lomasql {

class String;

class Xlong {
 public:
  // Longest decimal text: 20 digits and the NUL.
  static constexpr int kTextBytes = 21;

  constexpr Xlong() = default;
  constexpr Xlong(uint32_t high, uint32_t low) : high_(high), low_(low) {}
  // Reads digits of the given base (2..16; letters count as digits 10..35 and
  // end the number when not below the base) for at most maxLength
  // characters; multiplies and adds with digit dropping. *end (when given) is
  // set to the first character not consumed.
  Xlong(const char* text, const char** end, int base, uint32_t maxLength);

  static Xlong fromUlong(uint32_t w) { return Xlong(0, w); }
  static Xlong fromU64(uint64_t v) {
    return Xlong(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v));
  }
  // |x| rounded half up; 2^64 and above (and infinities) give 2^64 - 1, NaN 0.
  static Xlong fromDouble(double x);

  Xlong& set(uint32_t high, uint32_t low);
  Xlong& clear() { return set(0, 0); }

  uint32_t high() const { return high_; }
  uint32_t low() const { return low_; }
  uint64_t toU64() const { return (static_cast<uint64_t>(high_) << 32) | low_; }
  bool isZero() const { return (high_ | low_) == 0; }

  // The value brought below 2^32 by dropping decimal digits (rounding half up
  // at every pass); the digits dropped go to *dropped when given.
  uint32_t toUlong(uint32_t* dropped = nullptr) const;
  double toDouble() const;
  // Writes the decimal text (no sign, no leading zeros) into out, which has
  // room for kTextBytes; returns the text length.
  int toText(char* out) const;
  // Replaces the content of out by the decimal text.
  String& toString(String& out) const;

  static int compare(const Xlong& a, const Xlong& b);
  static bool less(const Xlong& a, const Xlong& b) { return compare(a, b) < 0; }
  static bool equal(const Xlong& a, const Xlong& b) { return compare(a, b) == 0; }
  static bool greater(const Xlong& a, const Xlong& b) { return compare(a, b) > 0; }
  static bool notLess(const Xlong& a, const Xlong& b) { return compare(a, b) >= 0; }
  static bool notEqual(const Xlong& a, const Xlong& b) { return compare(a, b) != 0; }

  Xlong& increment() { return addWord(1); }
  Xlong& addWord(uint32_t w);
  Xlong& add(const Xlong& x);
  Xlong& subtractWord(uint32_t w);
  Xlong& subtract(const Xlong& x);
  Xlong& multiplyWord(uint32_t w);
  Xlong& multiply(const Xlong& x);
  // value <- value mod x; x must not be 0.
  Xlong& modulo(const Xlong& x);

  // x <- x / d for d != 0; returns x mod d.
  static uint32_t divmodSmall(Xlong& x, uint32_t d);
  // dividend <- dividend / divisor, remainder <- dividend mod divisor;
  // divisor must not be 0.
  static void divide(Xlong& remainder, Xlong& dividend, const Xlong& divisor);

  static Xlong& multiplyCopy(Xlong& out, const Xlong& a, const Xlong& b) {
    out = a;
    return out.multiply(b);
  }
  static Xlong& subtractCopy(Xlong& out, const Xlong& a, const Xlong& b) {
    out = a;
    return out.subtract(b);
  }
  static Xlong& moduloCopy(Xlong& out, const Xlong& a, const Xlong& b) {
    out = a;
    return out.modulo(b);
  }

  // Decimal digits the last addition or multiplication on this value dropped.
  uint32_t droppedDigits() const { return dropped_; }

 private:
  // Brings words[0..n) (least significant first, n <= 4) below 2^(32*keep)
  // by dropping decimal digits; returns the count dropped.
  static uint32_t scaleDownWords(uint32_t* words, int n, int keep);
  Xlong& scaleDown(uint32_t overflow);
  Xlong& scaleDownWide(uint32_t overflowLow, uint32_t overflowHigh);

  uint32_t high_ = 0;
  uint32_t low_ = 0;
  uint32_t dropped_ = 0;  // digits dropped by the last add/multiply
};

}  // namespace lomasql
