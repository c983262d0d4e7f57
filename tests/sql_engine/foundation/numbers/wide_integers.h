// 128-bit integers for the reference arithmetic of the number tests: the
// compiler's __int128 where it has one, else (32-bit targets) two 64-bit
// words with the operations the references use. Arithmetic wraps modulo
// 2^128 as the built-in types do; i128 is two's complement, / and % truncate
// towards zero.
#pragma once

#include <cstdint>
#include <type_traits>

#if defined(__SIZEOF_INT128__)

using u128 = unsigned __int128;
using i128 = __int128;

#else

// The value is hi_ * 2^64 + lo_. Operations are constexpr because the tests also use these types
// in constants, such as the 2^64 limit.
class u128 {
 public:
  constexpr u128() = default;
  // Fills the high word with ones for a negative value, as sign extension does, so -1 becomes
  // 2^128 - 1. Unsigned values get a zero high word.
  template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  constexpr u128(T v)  // NOLINT: converts as the built-in type does
      : hi_(std::is_signed_v<T> && v < 0 ? ~uint64_t{0} : 0), lo_(static_cast<uint64_t>(v)) {}
  static constexpr u128 words(uint64_t hi, uint64_t lo) {
    u128 r;
    r.hi_ = hi;
    r.lo_ = lo;
    return r;
  }
  constexpr uint64_t high() const { return hi_; }
  constexpr uint64_t low() const { return lo_; }

  // Keeps the low bits, like a cast of the built-in type; being explicit, it cannot drop the high
  // word unnoticed in a mixed expression.
  template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  constexpr explicit operator T() const { return static_cast<T>(lo_); }
  // Needed beside the template, which would test lo_ alone for bool and read 2^64 as false. A loop
  // condition such as v >> 64 uses this conversion.
  constexpr explicit operator bool() const { return (hi_ | lo_) != 0; }

  friend constexpr u128 operator+(u128 a, u128 b) {
    // The low sum wrapped exactly when it is smaller than an addend: 2^64 - 1 plus 1 gives 0, and
    // the high word gets the carry.
    const uint64_t lo = a.lo_ + b.lo_;
    return words(a.hi_ + b.hi_ + (lo < a.lo_ ? 1 : 0), lo);
  }
  friend constexpr u128 operator-(u128 a, u128 b) {
    // When a's low word is the smaller one, the low difference wraps and one is borrowed from the
    // high word.
    return words(a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1 : 0), a.lo_ - b.lo_);
  }
  friend constexpr u128 operator*(u128 a, u128 b) {
    // The low words' full product from 32-bit halves, the rest modulo 2^64.
    const uint64_t a0 = a.lo_ & 0xFFFFFFFFu, a1 = a.lo_ >> 32;
    const uint64_t b0 = b.lo_ & 0xFFFFFFFFu, b1 = b.lo_ >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Three terms below 2^32 each, so the sum cannot overflow 64 bits; its upper half is the carry
    // that goes into hi.
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    const uint64_t lo = (middle << 32) | (p00 & 0xFFFFFFFFu);
    // The product of the two high words is left out because it weighs 2^128 and vanishes in the
    // wrap.
    const uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32) + a.hi_ * b.lo_ + a.lo_ * b.hi_;
    return words(hi, lo);
  }
  friend constexpr u128 operator<<(u128 a, int n) {
    // Zero has to return early, since the last line would shift a 64-bit word by 64, which is
    // undefined. Counts from 64 on would do the same there and move one word into the other
    // instead; n must lie in 0 to 127.
    if (n == 0) return a;
    if (n >= 64) return words(a.lo_ << (n - 64), 0);
    return words((a.hi_ << n) | (a.lo_ >> (64 - n)), a.lo_ << n);
  }
  friend constexpr u128 operator>>(u128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return words(0, a.hi_ >> (n - 64));
    return words(a.hi_ >> n, (a.lo_ >> n) | (a.hi_ << (64 - n)));
  }
  // Quotient and remainder bit by bit; d is not 0.
  static constexpr void divide(u128 n, u128 d, u128& quotient, u128& remainder) {
    quotient = 0;
    remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
      // Long division in binary: bring down the next bit, then subtract d where it fits. For 7 / 2
      // the remainder runs 1, 3 - 2 = 1, 3 - 2 = 1, setting quotient bits 1 and 0, so 3 remainder
      // 1.
      remainder = (remainder << 1) | ((n >> bit) & u128(1));
      if (remainder >= d) {
        remainder = remainder - d;
        quotient = quotient | (u128(1) << bit);
      }
    }
  }
  friend constexpr u128 operator/(u128 a, u128 b) {
    u128 q, r;
    divide(a, b, q, r);
    return q;
  }
  friend constexpr u128 operator%(u128 a, u128 b) {
    u128 q, r;
    divide(a, b, q, r);
    return r;
  }
  friend constexpr u128 operator|(u128 a, u128 b) { return words(a.hi_ | b.hi_, a.lo_ | b.lo_); }
  friend constexpr u128 operator&(u128 a, u128 b) { return words(a.hi_ & b.hi_, a.lo_ & b.lo_); }
  friend constexpr bool operator==(u128 a, u128 b) { return a.hi_ == b.hi_ && a.lo_ == b.lo_; }
  // The low words count only when the high words are equal; the other orderings are derived from
  // this one.
  friend constexpr bool operator<(u128 a, u128 b) { return a.hi_ != b.hi_ ? a.hi_ < b.hi_ : a.lo_ < b.lo_; }
  friend constexpr bool operator>(u128 a, u128 b) { return b < a; }
  friend constexpr bool operator<=(u128 a, u128 b) { return !(b < a); }
  friend constexpr bool operator>=(u128 a, u128 b) { return !(a < b); }
  constexpr u128& operator++() { return *this = *this + u128(1); }
  constexpr u128& operator*=(u128 b) { return *this = *this * b; }

 private:
  // The initialisers also allow the uninitialised-looking locals in the constexpr functions above,
  // which C++17 would otherwise reject.
  uint64_t hi_ = 0;
  uint64_t lo_ = 0;
};

// Holds the two's complement pattern in a u128. Sum, difference, product and left shift act on the
// same bits for both signs; division, remainder and ordering have to look at the sign.
class i128 {
 public:
  constexpr i128() = default;
  template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  constexpr i128(T v) : bits_(v) {}  // NOLINT: converts as the built-in type does
  // Reinterprets the bits, so a value from 2^127 on becomes negative.
  constexpr explicit i128(u128 bits) : bits_(bits) {}
  constexpr explicit operator u128() const { return bits_; }
  template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  constexpr explicit operator T() const { return static_cast<T>(bits_); }

  friend constexpr i128 operator-(i128 a) { return i128(u128(0) - a.bits_); }
  friend constexpr i128 operator+(i128 a, i128 b) { return i128(a.bits_ + b.bits_); }
  friend constexpr i128 operator-(i128 a, i128 b) { return i128(a.bits_ - b.bits_); }
  friend constexpr i128 operator*(i128 a, i128 b) { return i128(a.bits_ * b.bits_); }
  friend constexpr i128 operator/(i128 a, i128 b) {
    // Dividing magnitudes truncates towards zero: -7 / 2 gives -3. The remainder takes the
    // dividend's sign, -1, so that quotient * divisor + remainder gives -7 again.
    const u128 q = a.magnitude() / b.magnitude();
    return a.negative() != b.negative() ? -i128(q) : i128(q);
  }
  friend constexpr i128 operator%(i128 a, i128 b) {
    const u128 r = a.magnitude() % b.magnitude();
    return a.negative() ? -i128(r) : i128(r);
  }
  friend constexpr i128 operator<<(i128 a, int n) { return i128(a.bits_ << n); }
  friend constexpr bool operator==(i128 a, i128 b) { return a.bits_ == b.bits_; }
  friend constexpr bool operator<(i128 a, i128 b) {
    // With equal signs the unsigned order of the bits is right for negatives too: -1 is all ones
    // and lies above -2.
    return a.negative() != b.negative() ? a.negative() : a.bits_ < b.bits_;
  }
  friend constexpr bool operator>(i128 a, i128 b) { return b < a; }
  friend constexpr bool operator<=(i128 a, i128 b) { return !(b < a); }
  friend constexpr bool operator>=(i128 a, i128 b) { return !(a < b); }
  constexpr i128& operator++() { return *this = *this + i128(1); }
  constexpr i128& operator*=(i128 b) { return *this = *this * b; }

 private:
  constexpr bool negative() const { return (bits_.high() >> 63) != 0; }
  // Returned unsigned because the magnitude of the lowest value, 2^127, has no positive i128.
  constexpr u128 magnitude() const { return negative() ? u128(0) - bits_ : bits_; }

  u128 bits_;
};

#endif
