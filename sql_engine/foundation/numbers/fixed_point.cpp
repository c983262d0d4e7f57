// FixedPoint arithmetic on Xlong magnitudes (see fixed_point.h).
#include "sql_engine/foundation/numbers/fixed_point.h"

#include <atomic>
#include <climits>
#include <cmath>

#include "sql_engine/foundation/numbers/number_warnings.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {

namespace {

// Indexed by a count of decimals, which every value here keeps within 0..9; 10^9 is the largest
// power of ten that fits a 32-bit word.
constexpr uint32_t kPow10[10] = {1u,      10u,      100u,      1000u,      10000u,
                                 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};

// Written once by the first driver object, read by every NUMERIC operation.
std::atomic<int> g_defaultDecimals{3};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// x <- x / 10^n rounded half up (n in 0..9); never overflows.
void divideRounded(Xlong& x, int n) {
  if (n == 0) return;
  uint32_t p = kPow10[n];
  // divmodSmall leaves the quotient in x and returns the remainder. A remainder of at least half
  // the divisor rounds up: 1250 with n = 2 gives 12 remainder 50, and 50 >= 100 - 50 makes it 13.
  uint32_t r = Xlong::divmodSmall(x, p);
  if (r >= p - r) x.increment();
}

// An unsigned 128-bit intermediate in four words, least significant first:
// exact products and quotients before they are brought back to 64 bits.
struct Wide {
  uint32_t w[4] = {0, 0, 0, 0};

  static Wide product(const Xlong& a, const Xlong& b) {
    const uint32_t x[2] = {a.low(), a.high()};
    const uint32_t y[2] = {b.low(), b.high()};
    Wide r;
    for (int i = 0; i < 2; ++i) {
      uint64_t carry = 0;
      for (int j = 0; j < 2; ++j) {
        // The sum cannot overflow: (2^32 - 1)^2 plus two words of at most 2^32 - 1 is exactly 2^64
        // - 1.
        uint64_t t = static_cast<uint64_t>(x[i]) * y[j] + r.w[i + j] + carry;
        r.w[i + j] = static_cast<uint32_t>(t);
        carry = t >> 32;
      }
      // A plain store is enough, because no earlier pass has written word i + 2.
      r.w[i + 2] = static_cast<uint32_t>(carry);
    }
    return r;
  }
  // this <- this / d for 0 < d < 2^32; returns the remainder.
  uint32_t divideSmall(uint32_t d) {
    uint64_t rem = 0;
    for (int i = 3; i >= 0; --i) {
      // rem is below d, so v / d fits in one word and the cast loses nothing.
      uint64_t v = (rem << 32) | w[i];
      w[i] = static_cast<uint32_t>(v / d);
      rem = v % d;
    }
    return static_cast<uint32_t>(rem);
  }
  // this <- this / d for d != 0 by binary long division; returns the remainder.
  Xlong divide(const Xlong& divisor) {
    // A one-word divisor takes the word-wise division; the bit loop below serves only divisors of
    // 2^32 and more.
    if (divisor.high() == 0) return Xlong::fromUlong(divideSmall(divisor.low()));
    uint64_t d = divisor.toU64();
    uint64_t rem = 0;
    Wide q;
    int top = 127;
    while (top > 0 && ((w[top / 32] >> (top % 32)) & 1u) == 0) --top;
    for (int bit = top; bit >= 0; --bit) {
      // The shift may push a bit out of rem. That bit means the true remainder is at least 2^64
      // and so above d; the subtraction then wraps modulo 2^64 to the right value, and rem is
      // below d again after each step.
      uint64_t top = rem >> 63;
      rem = (rem << 1) | ((w[bit / 32] >> (bit % 32)) & 1u);
      if (top || rem >= d) {
        rem -= d;
        q.w[bit / 32] |= 1u << (bit % 32);
      }
    }
    *this = q;
    return Xlong::fromU64(rem);
  }
  void increment() {
    // The carry goes on to the next word only while the word just raised has wrapped to 0.
    for (int i = 0; i < 4 && ++w[i] == 0; ++i) {
    }
  }
  bool fits64() const { return (w[2] | w[3]) == 0; }
  Xlong low64() const { return Xlong(w[1], w[0]); }
};

}  // namespace

// Zero and negative counts become 1, so a value with 0 decimals comes only from default
// construction or from the raw constructor with scale 0. The result is always a valid index into
// kPow10.
int FixedPoint::clampDecimals(int decimals) {
  if (decimals <= 0) return 1;
  return decimals > 9 ? 9 : decimals;
}

void FixedPoint::setDefaultDecimals(int decimals) {
  g_defaultDecimals.store(clampDecimals(decimals), std::memory_order_relaxed);
}

int FixedPoint::defaultDecimals() { return g_defaultDecimals.load(std::memory_order_relaxed); }

// The sign is read from scale, so scale 0 cannot express a negative value. Clamping the decimals
// to 9 does not rescale the magnitude.
FixedPoint::FixedPoint(uint32_t low, uint32_t high, int32_t scale) : magnitude_(high, low) {
  int32_t d = scale < 0 ? -scale : scale;
  decimals_ = static_cast<uint8_t>(d > 9 ? 9 : d);
  negative_ = scale < 0 && !magnitude_.isZero();
}

// Clears the value but keeps decimals_ and adds to the faults already set, so the object stays
// usable as an operand and the fault reaches later results.
FixedPoint& FixedPoint::reportOverflow() {
  magnitude_.clear();
  negative_ = false;
  faults_ |= kOverflow;
  return *this;
}

FixedPoint FixedPoint::fromInt(int64_t value, int decimals) {
  FixedPoint r;
  r.decimals_ = static_cast<uint8_t>(clampDecimals(decimals));
  // Negating in unsigned arithmetic gives INT64_MIN its magnitude 2^63, where negating the signed
  // value would overflow.
  uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  r.magnitude_ = Xlong::fromU64(m);
  r.magnitude_.multiplyWord(kPow10[r.decimals_]);
  // A 64-bit product that overflows is scaled down by Xlong, which counts the digits it drops; any
  // count above 0 means the value is no longer exact. Xlong's adding and multiplying calls reset
  // the count, so it must be read before the next one.
  if (r.magnitude_.droppedDigits()) return r.reportOverflow();
  r.negative_ = value < 0;
  return r;
}

FixedPoint FixedPoint::fromDouble(double x, int decimals) {
  FixedPoint r;
  r.decimals_ = static_cast<uint8_t>(clampDecimals(decimals));
  double y = x * static_cast<double>(kPow10[r.decimals_]);
  // The range test comes before Xlong::fromDouble, which saturates large input and turns NaN into
  // 0 without leaving a fault.
  if (!std::isfinite(y) || std::fabs(y) >= 18446744073709551616.0) return r.reportOverflow();
  r.magnitude_ = Xlong::fromDouble(y);
  r.negative_ = y < 0 && !r.magnitude_.isZero();
  return r;
}

FixedPoint FixedPoint::parse(const char* text, int decimals) {
  return scan(text, nullptr, decimals);
}

// The common short form read in one machine word: 1..18 whole digits and,
// after a point, no more decimals than the result keeps (so nothing is
// rounded), the magnitude below 10^19. True with out set when the text has
// that form; otherwise false and the general reader below decides. p stands
// after the sign.
bool FixedPoint::scanShort(const char* p, const char** end, int d, bool ownDecimals, bool negative, FixedPoint& out) {
  uint64_t whole = 0;
  int w = 0;
  for (; w < 19 && isDigit(*p); ++w, ++p) whole = whole * 10u + static_cast<uint32_t>(*p - '0');
  // 19 digits are read only to recognise a whole part that is too long; scan then starts again
  // from the same p.
  if (w == 0 || w == 19) return false;
  int n = d;       // decimals of the result
  uint64_t f = 0;  // the fraction's digits
  int k = 0;       // how many
  // A point that ends the text is consumed without a fraction. A point followed by anything else
  // enters this branch, possibly with no digits, and k stays 0.
  if (*p == '.' && p[1] != '\0') {
    ++p;
    for (; k < 10 && isDigit(*p); ++k, ++p) f = f * 10u + static_cast<uint32_t>(*p - '0');
    if (k > 9 || isDigit(*p)) return false;
    // With the text's own decimals "12.50" keeps 2, and "12" keeps 1, since d is then
    // clampDecimals(0) = 1.
    if (ownDecimals) n = k > 1 ? k : 1;
    else if (k > d) return false;
  } else if (*p == '.') {
    ++p;
  }
  // whole * 10^n + fraction is below 10^(w + n), so at most 10^19, which fits in 64 bits. "12.5"
  // with n = 3 gives 12 * 1000 + 5 * 100 = 12500.
  if (w + n > 19) return false;
  const uint64_t magnitude = whole * kPow10[n] + f * kPow10[n - k];
  out = FixedPoint();
  out.decimals_ = static_cast<uint8_t>(n);
  out.magnitude_ = Xlong::fromU64(magnitude);
  out.negative_ = negative && magnitude != 0;
  if (end) *end = p;
  return true;
}

bool FixedPoint::parseShortLiteral(const char* text, size_t n, int decimals, FixedPoint& out) {
  // parse keeps the text's own decimals at 0; a sign, 18 digits, the point
  // and 9 decimals are the longest text of the short form.
  if (decimals <= 0 || n == 0 || n > 29) return false;
  const char* p = text;
  const char* const end = text + n;
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  // Unsigned digit values: a byte below '0' wraps above 9. The sum wraps
  // only for more digits than the form allows, which is refused.
  auto digit = [](char c) { return static_cast<uint32_t>(static_cast<unsigned char>(c)) - uint32_t{'0'}; };
  uint64_t whole = 0;
  const char* const digits = p;
  for (uint32_t v; p < end && (v = digit(*p)) <= 9; ++p) whole = whole * 10u + v;
  const auto w = static_cast<int>(p - digits);
  const int d = decimals > 9 ? 9 : decimals;
  // The digit count is checked after the loop, so a wrapped whole is discarded here. The limit on
  // w + d keeps the magnitude below 10^19, as in scanShort.
  if (w == 0 || w + d > 19 || w > 18) return false;
  uint64_t f = 0;  // the fraction's digits
  int k = 0;       // how many
  if (p < end && *p == '.') {
    for (uint32_t v; ++p < end && (v = digit(*p)) <= 9; ++k) f = f * 10u + v;
    // More decimals than are kept would need rounding, which is left to parse. The same test
    // discards an f that wrapped on a long fraction.
    if (k > d) return false;
  }
  // All n bytes must belong to the number; a trailing blank or letter refuses the form, while scan
  // would stop there and accept.
  if (p != end) return false;
  const uint64_t magnitude = whole * kPow10[d] + f * kPow10[d - k];
  out = FixedPoint();
  out.decimals_ = static_cast<uint8_t>(d);
  out.magnitude_ = Xlong::fromU64(magnitude);
  out.negative_ = negative && magnitude != 0;
  return true;
}

FixedPoint FixedPoint::scan(const char* text, const char** end, int decimals) {
  FixedPoint failed;
  // Set before any return, so the failing paths below leave *end at the start of the text, before
  // blanks and sign.
  if (end) *end = text;
  if (text == nullptr) return failed;
  const int d = clampDecimals(decimals);
  const char* p = text;
  while (isBlank(*p)) ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  FixedPoint quick;
  // The short reader gets decimals == 0 separately, because d has already been clamped to 1 and no
  // longer shows that the text's own decimals are wanted.
  if (scanShort(p, end, d, decimals == 0, negative, quick)) return quick;
  const char* digits = p;
  // Takes every digit, however many, and moves p past them; a whole part beyond 64 bits shows up
  // as dropped digits.
  Xlong whole(p, &p, 10, UINT32_MAX);
  if (p == digits && (*p == '\0' || (*p == '.' && p[1] == '\0'))) return failed;
  bool overflow = whole.droppedDigits() != 0;

  int n = d;       // decimals of the result
  uint32_t f = 0;  // fraction at n decimals
  if (*p != '.' || p[1] == '\0') {
    // A final point belongs to the number, so *end will stand after it.
    if (*p == '.') ++p;
  } else {
    ++p;
    int k = 0;
    while (k < 9 && isDigit(*p)) {
      f = f * 10u + static_cast<uint32_t>(*p - '0');
      ++k;
      ++p;
    }
    if (k == 9 && isDigit(*p)) {
      if (*p >= '5') ++f;  // may reach 10^9: carries into the whole part below
      while (isDigit(*p)) ++p;
    }
    if (decimals == 0) {
      n = k > 1 ? k : 1;
    } else if (k > d) {
      // Rounds the fraction to d decimals. "1.996" at 2 has f = 996, giving 99 remainder 6 of 10,
      // so f becomes 100; addWord below carries it into the whole part: 100 + 100 = 200, which is
      // 2.00.
      uint32_t div = kPow10[k - d];
      uint32_t q = f / div, r = f % div;
      f = r >= div - r ? q + 1 : q;
    } else {
      f *= kPow10[d - k];
    }
  }
  FixedPoint v;
  v.decimals_ = static_cast<uint8_t>(n);
  v.magnitude_ = whole;
  v.magnitude_.multiplyWord(kPow10[n]);
  // Overflow is collected after each step, since the next Xlong call resets the count of dropped
  // digits.
  overflow = overflow || v.magnitude_.droppedDigits() != 0;
  v.magnitude_.addWord(f);
  overflow = overflow || v.magnitude_.droppedDigits() != 0;
  if (overflow) {
    failed.faults_ = kOverflow;
    return failed;
  }
  v.negative_ = negative && !v.magnitude_.isZero();
  if (end) *end = p;
  return v;
}

// Scales the operand with more decimals down, so nothing can overflow, and lets the remainder
// break a tie. 2.51 against 2.5: 251 / 10 is 25 remainder 1, equal to 25 but with a rest, so the
// result is 1.
int FixedPoint::compareMagnitude(const FixedPoint& a, const FixedPoint& b) {
  int da = a.decimals_, db = b.decimals_;
  if (da == db) return Xlong::compare(a.magnitude_, b.magnitude_);
  if (da > db) {
    Xlong q = a.magnitude_;
    uint32_t r = Xlong::divmodSmall(q, kPow10[da - db]);
    int c = Xlong::compare(q, b.magnitude_);
    return c != 0 ? c : (r != 0 ? 1 : 0);
  }
  Xlong q = b.magnitude_;
  uint32_t r = Xlong::divmodSmall(q, kPow10[db - da]);
  int c = Xlong::compare(a.magnitude_, q);
  return c != 0 ? c : (r != 0 ? -1 : 0);
}

int FixedPoint::compare(const FixedPoint& a, const FixedPoint& b) {
  // Differing signs decide at once. This relies on zero never being negative; otherwise -0 would
  // sort below 0.
  if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
  int c = compareMagnitude(a, b);
  return a.negative_ ? -c : c;
}

uint32_t FixedPoint::fractionDigits() const {
  Xlong q = magnitude_;
  return Xlong::divmodSmall(q, kPow10[decimals_]);
}

Xlong FixedPoint::roundedInteger() const {
  Xlong q = magnitude_;
  divideRounded(q, decimals_);
  return q;
}

int32_t FixedPoint::toInt() const {
  uint64_t m = roundedInteger().toU64();
  // A magnitude of 2^31 is INT32_MIN itself and larger ones saturate to it, so the cast and
  // negation only see values that fit.
  if (negative_) return m >= 0x80000000u ? INT32_MIN : -static_cast<int32_t>(m);
  return m > 0x7FFFFFFFu ? INT32_MAX : static_cast<int32_t>(m);
}

bool FixedPoint::toInt64(int64_t& out) const {
  uint64_t m = roundedInteger().toU64();
  if (negative_) {
    if (m > 0x8000000000000000u) return false;
    // 2^63 has no positive int64_t counterpart, so it is returned directly and not by negation.
    out = m == 0x8000000000000000u ? INT64_MIN : -static_cast<int64_t>(m);
    return true;
  }
  if (m > 0x7FFFFFFFFFFFFFFFu) return false;
  out = static_cast<int64_t>(m);
  return true;
}

double FixedPoint::toDouble() const {
  double v = magnitude_.toDouble() / static_cast<double>(kPow10[decimals_]);
  return negative_ ? -v : v;
}

int FixedPoint::toText(char* out) const {
  int n = 0;
  if (negative_) out[n++] = '-';
  Xlong whole = magnitude_;
  uint32_t frac = Xlong::divmodSmall(whole, kPow10[decimals_]);
  n += whole.toText(out + n);
  out[n++] = '.';
  if (frac == 0) {
    out[n++] = '0';
  } else {
    // Filled from the right at the full width, so leading zeros stay: 2.05 with 2 decimals has
    // frac 5 and is written as "05".
    for (int i = decimals_ - 1; i >= 0; --i) {
      out[n + i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    n += decimals_;
  }
  out[n] = '\0';
  return n;
}

String& FixedPoint::toString(String& out) const {
  char buf[kTextBytes];
  toText(buf);
  return out.assignText(buf);
}

// Fewer decimals round half up on the magnitude, which is half away from zero for the signed
// value; more decimals multiply and can overflow.
bool FixedPoint::aligned(const FixedPoint& x, int d, Xlong& out) {
  int e = x.decimals_;
  out = x.magnitude_;
  if (e > d) {
    divideRounded(out, e - d);
  } else if (e < d) {
    out.multiplyWord(kPow10[d - e]);
    if (out.droppedDigits()) return false;
  }
  return true;
}

// Shared by add and subtract. The sign of x is passed in, so subtract flips it without copying x;
// faults are merged first and so survive an overflow.
FixedPoint& FixedPoint::addSigned(const FixedPoint& x, bool xNegative) {
  faults_ |= x.faults_;
  if (x.decimals_ == decimals_) {
    // Equal decimals, the common case of sums: the magnitudes as they are.
    const uint64_t a = magnitude_.toU64(), b = x.magnitude_.toU64();
    if (negative_ == xNegative) {
      const uint64_t sum = a + b;
      // An unsigned sum that wrapped is smaller than either operand.
      if (sum < a) return reportOverflow();
      // Magnitudes are subtracted smaller from larger, and the sign flips when x outweighs this
      // value. 1.5 plus -2.0 has a = 15 and b = 20, giving 5 with the sign turned: -0.5.
      magnitude_ = Xlong::fromU64(sum);
    } else if (negative_ ? a > b : a >= b) {
      magnitude_ = Xlong::fromU64(a - b);
    } else {
      magnitude_ = Xlong::fromU64(b - a);
      negative_ = !negative_;
    }
    return fixZeroSign();
  }
  Xlong r;
  if (!aligned(x, decimals_, r)) return reportOverflow();
  if (negative_ == xNegative) {
    magnitude_.add(r);
    if (magnitude_.droppedDigits()) return reportOverflow();
    return fixZeroSign();
  }
  // Signs differ: the exact comparison first, so no subtraction goes below 0.
  int c = compareMagnitude(*this, x);
  // If this value is at least x, it is also at least x rounded to these decimals, and the same
  // holds the other way round. 1.0 plus -1.04 compares as smaller, the aligned r is 10, and 10 -
  // 10 gives 0, whose sign fixZeroSign clears.
  if (negative_ ? c > 0 : c >= 0) {
    magnitude_.subtract(r);
  } else {
    r.subtract(magnitude_);
    magnitude_ = r;
    negative_ = !negative_;
  }
  return fixZeroSign();
}

FixedPoint& FixedPoint::add(const FixedPoint& x) { return addSigned(x, x.negative_); }

FixedPoint& FixedPoint::subtract(const FixedPoint& x) { return addSigned(x, !x.negative_); }

FixedPoint& FixedPoint::multiply(const FixedPoint& x) {
  faults_ |= x.faults_;
  // The exact product has decimals_ + e decimals; it is divided by 10^e in
  // 128 bits and rounded once, so no digit is rounded twice.
  Wide p = Wide::product(magnitude_, x.magnitude_);
  // 1.25 * 0.5 is 125 * 5 = 625, divided by 10: 62 remainder 5, rounded up to 63, which is 0.63.
  uint32_t divisor = kPow10[x.decimals_];
  uint32_t r = p.divideSmall(divisor);
  if (r >= divisor - r) p.increment();
  if (!p.fits64()) return reportOverflow();
  magnitude_ = p.low64();
  negative_ = negative_ != x.negative_;
  return fixZeroSign();
}

FixedPoint& FixedPoint::divide(const FixedPoint& x) {
  faults_ |= x.faults_;
  // Tested first, because the division below requires a non-zero divisor.
  if (x.isZero()) {
    numberWarning("Division by zero");
    faults_ |= kDivisionByZero;
    magnitude_.clear();
    negative_ = false;
    return *this;
  }
  // magnitude * 10^e (below 2^94) divided exactly by the divisor's magnitude.
  Wide n = Wide::product(magnitude_, Xlong::fromUlong(kPow10[x.decimals_]));
  Xlong r = n.divide(x.magnitude_);
  // Comparing r with divisor - r avoids doubling r, which could exceed 64 bits. 2.00 / 3 is 200 /
  // 3 = 66 remainder 2; rest is 1, so the quotient becomes 67, or 0.67.
  Xlong rest = x.magnitude_;
  rest.subtract(r);
  if (Xlong::notLess(r, rest)) n.increment();
  if (!n.fits64()) return reportOverflow();
  magnitude_ = n.low64();
  negative_ = negative_ != x.negative_;
  return fixZeroSign();
}

// Adds a whole 1, not one unit of the last decimal.
FixedPoint& FixedPoint::increment() {
  Xlong one = Xlong::fromUlong(kPow10[decimals_]);
  if (!negative_) {
    magnitude_.add(one);
    if (magnitude_.droppedDigits()) return reportOverflow();
  } else if (Xlong::greater(magnitude_, one)) {
    magnitude_.subtract(one);
  } else {
    // From -1 up to below 0 the result is 1 - magnitude and no longer negative: -0.25 becomes 100
    // - 25 = 75, or 0.75.
    one.subtract(magnitude_);
    magnitude_ = one;
    negative_ = false;
  }
  return fixZeroSign();
}

FixedPoint& FixedPoint::setDecimals(int n, bool round) {
  int target = clampDecimals(n);
  if (target < decimals_) {
    if (round) {
      // Works on the magnitude, so -1.25 to one decimal becomes -1.3, while truncating gives -1.2.
      divideRounded(magnitude_, decimals_ - target);
    } else {
      Xlong::divmodSmall(magnitude_, kPow10[decimals_ - target]);
    }
  } else if (target > decimals_) {
    magnitude_.multiplyWord(kPow10[target - decimals_]);
    // No early return: the zeroed value still takes the requested decimals below.
    if (magnitude_.droppedDigits()) reportOverflow();
  }
  decimals_ = static_cast<uint8_t>(target);
  return fixZeroSign();
}

FixedPoint& FixedPoint::setNegative() {
  negative_ = !magnitude_.isZero();
  return *this;
}

FixedPoint& FixedPoint::setPositive() {
  negative_ = false;
  return *this;
}

// Restores the rule that zero has no sign; compare and toText depend on it.
FixedPoint& FixedPoint::fixZeroSign() {
  if (magnitude_.isZero()) negative_ = false;
  return *this;
}

FixedPoint FixedPoint::negated(const FixedPoint& x) {
  FixedPoint r = x;
  if (!r.isZero()) r.negative_ = !r.negative_;
  return r;
}

FixedPoint FixedPoint::abs(const FixedPoint& x) {
  FixedPoint r = x;
  r.negative_ = false;
  return r;
}

FixedPoint FixedPoint::truncated(const FixedPoint& x) {
  FixedPoint r = x;
  // The fraction is part of the magnitude, so the subtraction cannot go below 0. The value moves
  // towards zero: -2.5 becomes -2.0 and -0.75 becomes 0.
  r.magnitude_.subtractWord(x.fractionDigits());
  return r.fixZeroSign();
}

FixedPoint FixedPoint::ceiling(const FixedPoint& x) {
  if (x.fractionDigits() == 0) return x;
  FixedPoint r = truncated(x);
  // For a negative value truncation already moved up, so only positive ones need the step: 2.5
  // gives 3.0, -2.5 gives -2.0. The step can overflow.
  if (!x.negative_) r.increment();
  return r;
}

FixedPoint FixedPoint::power(const FixedPoint& x, uint32_t n) {
  if (n == 0) {
    FixedPoint one = fromInt(1, defaultDecimals());
    // x is not multiplied in here, so its faults are carried over by hand.
    one.faults_ = x.faults_;
    return one;
  }
  if (n == 1) return x;
  // Halves n at each level, so the recursion is at most 32 deep. For n = 5, h is x^2 and the
  // result is h * (h * x). Each product is rounded to x's decimals, so the grouping can affect the
  // last digit.
  FixedPoint h = power(x, n / 2);
  if (n % 2 == 0) return times(h, h);
  return times(h, times(h, x));
}

}  // namespace lomasql
