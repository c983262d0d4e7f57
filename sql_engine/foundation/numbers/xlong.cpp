// Xlong arithmetic: exact results formed in 32-bit words, then brought below
// 2^64 by dropping decimal digits (see xlong.h).
#include "sql_engine/foundation/numbers/xlong.h"

#include <cmath>

#include "sql_engine/foundation/numbers/number_warnings.h"
#include "sql_engine/foundation/numbers/ulong_ovl.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {

namespace {

// Divisor and digit count of one dropping pass for an overflow part c:
// 10^9 from c >= 10^8 on, else the smallest power of ten above c.
void chooseDivisor(uint64_t c, uint32_t& p, uint32_t& k) {
  // From 10^8 on one pass may not be enough; the caller loops until the overflow part is 0.
  if (c >= 100000000u) {
    p = 1000000000u;
    k = 9;
    return;
  }
  p = 10;
  k = 1;
  // p ends above c, so dividing by it empties the overflow words: c = 10 gives p = 100 and k = 2.
  while (p <= c) {
    p *= 10;
    ++k;
  }
}

}  // namespace

// Divides the n-word number by powers of ten until only the low keep words are in use, and returns
// how many decimal digits went. 2^64 has c = 1, so it is divided by 10: 1844674407370955161
// remainder 6, rounded to ...162 with 1 digit dropped.
uint32_t Xlong::scaleDownWords(uint32_t* words, int n, int keep) {
  uint32_t dropped = 0;
  for (;;) {
    uint64_t c = 0;
    for (int i = n - 1; i >= keep; --i) c = (c << 32) | words[i];
    // More than two overflow words never occur (n - keep <= 2).
    if (c == 0) return dropped;
    uint32_t p, k;
    chooseDivisor(c, p, k);
    uint64_t rem = 0;
    for (int i = n - 1; i >= 0; --i) {
      uint64_t v = (rem << 32) | words[i];
      words[i] = static_cast<uint32_t>(v / p);
      rem = v % p;
    }
    // Rounds each pass half up. The carry may reach the overflow words again, which the next turn
    // of the loop then removes.
    if (rem >= p - rem) {
      for (int i = 0; i < n && ++words[i] == 0; ++i) {
      }
    }
    dropped += k;
  }
}

Xlong& Xlong::scaleDown(uint32_t overflow) {
  uint32_t w[3] = {low_, high_, overflow};
  // Replaces the count, so dropped_ describes only the latest operation; a caller that chains
  // operations must add the counts up itself.
  dropped_ = scaleDownWords(w, 3, 2);
  low_ = w[0];
  high_ = w[1];
  return *this;
}

Xlong& Xlong::scaleDownWide(uint32_t overflowLow, uint32_t overflowHigh) {
  uint32_t w[4] = {low_, high_, overflowLow, overflowHigh};
  dropped_ = scaleDownWords(w, 4, 2);
  low_ = w[0];
  high_ = w[1];
  return *this;
}

Xlong::Xlong(const char* text, const char** end, int base, uint32_t maxLength) {
  if (end) *end = text;
  if (text == nullptr || base < 2 || base > 16) return;
  if (base != 10) numberWarning("Xlong::Xlong: only base 10 supported");
  // Kept in a local, because multiplyWord and addWord both reset dropped_.
  uint32_t dropped = 0;
  const char* p = text;
  uint32_t n = 0;
  if (base == 10) {
    // Up to 19 decimal digits stay below 2^64: no digit can be dropped, so
    // they are gathered in one machine word; longer texts go on below.
    uint64_t v = 0;
    // maxLength still limits the fast loop, and n carries on into the general loop, so the two
    // together never read more than maxLength digits.
    const uint32_t fast = maxLength < 19 ? maxLength : 19;
    for (; n < fast && *p >= '0' && *p <= '9'; ++n, ++p) v = v * 10 + static_cast<uint32_t>(*p - '0');
    high_ = static_cast<uint32_t>(v >> 32);
    low_ = static_cast<uint32_t>(v);
  }
  for (; n < maxLength; ++n, ++p) {
    char ch = *p;
    int digit;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    else if (ch >= 'a' && ch <= 'z') digit = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'Z') digit = ch - 'A' + 10;
    else break;
    // Letters are accepted as digits above 9 and then checked against the base, so 'a' ends a
    // decimal number but counts as 10 in base 16.
    if (digit >= base) break;
    multiplyWord(static_cast<uint32_t>(base));
    dropped += dropped_;
    addWord(static_cast<uint32_t>(digit));
    dropped += dropped_;
  }
  dropped_ = dropped;
  if (end) *end = p;
}

Xlong Xlong::fromDouble(double x) {
  if (std::isnan(x)) return Xlong();
  double a = std::fabs(x);
  double t = std::floor(a);
  // Tests the fraction itself; adding 0.5 before the floor could round up a value just below one
  // half.
  if (a - t >= 0.5) t += 1.0;
  // Saturates, since converting a double of 2^64 or more to the words would be undefined.
  if (t >= 18446744073709551616.0) return Xlong(0xFFFFFFFFu, 0xFFFFFFFFu);
  double h = std::floor(t / 4294967296.0);
  return Xlong(static_cast<uint32_t>(h), static_cast<uint32_t>(t - h * 4294967296.0));
}

Xlong& Xlong::set(uint32_t high, uint32_t low) {
  high_ = high;
  low_ = low;
  dropped_ = 0;
  return *this;
}

uint32_t Xlong::toUlong(uint32_t* dropped) const {
  uint32_t w[2] = {low_, high_};
  // Keeps one word, so a larger value loses decimal digits: 5000000000 becomes 500000000 with
  // *dropped = 1.
  uint32_t k = scaleDownWords(w, 2, 1);
  if (dropped) *dropped = k;
  return w[0];
}

double Xlong::toDouble() const {
  return static_cast<double>(high_) * 4294967296.0 + static_cast<double>(low_);
}

int Xlong::toText(char* out) const {
  char digits[Xlong::kTextBytes];
  int n = 0;
  uint64_t v = toU64();
  // Runs at least once, so 0 gives "0". The digits come out last first and are reversed below.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
  return n;
}

String& Xlong::toString(String& out) const {
  char buf[kTextBytes];
  toText(buf);
  return out.assignText(buf);
}

int Xlong::compare(const Xlong& a, const Xlong& b) {
  if (a.high_ != b.high_) return a.high_ < b.high_ ? -1 : 1;
  if (a.low_ != b.low_) return a.low_ < b.low_ ? -1 : 1;
  return 0;
}

Xlong& Xlong::addWord(uint32_t w) {
  dropped_ = 0;
  uint32_t carry = UlongOvl::add(low_, w);
  carry = UlongOvl::add(high_, carry);
  return carry ? scaleDown(carry) : *this;
}

Xlong& Xlong::add(const Xlong& x) {
  dropped_ = 0;
  uint32_t carryLow = UlongOvl::add(low_, x.low_);
  uint32_t carryHigh = UlongOvl::add(high_, carryLow);
  // The two carries are never both 1: if adding carryLow wrapped high_, it is now 0 and the second
  // addition cannot carry.
  carryHigh += UlongOvl::add(high_, x.high_);
  return carryHigh ? scaleDown(carryHigh) : *this;
}

// Requires w not above the value; otherwise the result wraps modulo 2^64 unreported. dropped_ is
// left as it was.
Xlong& Xlong::subtractWord(uint32_t w) {
  uint32_t borrow = UlongOvl::subtract(low_, w);
  high_ -= borrow;
  return *this;
}

Xlong& Xlong::subtract(const Xlong& x) {
  uint32_t borrow = UlongOvl::subtract(low_, x.low_);
  // Has the same precondition as subtractWord: x must not exceed this value, so callers compare
  // first.
  high_ -= x.high_ + borrow;
  return *this;
}

Xlong& Xlong::multiplyWord(uint32_t w) {
  dropped_ = 0;
  uint64_t lo = static_cast<uint64_t>(low_) * w;
  // Product plus carry stays below 2^64, so the upper half of hi is the complete third word.
  uint64_t hi = static_cast<uint64_t>(high_) * w + (lo >> 32);
  low_ = static_cast<uint32_t>(lo);
  high_ = static_cast<uint32_t>(hi);
  uint32_t overflow = static_cast<uint32_t>(hi >> 32);
  return overflow ? scaleDown(overflow) : *this;
}

Xlong& Xlong::multiply(const Xlong& x) {
  dropped_ = 0;
  // Schoolbook product of two two-word numbers into four words.
  const uint32_t a[2] = {low_, high_};
  // Both operands are copied before low_ and high_ are written, so x may be this object.
  const uint32_t b[2] = {x.low_, x.high_};
  uint32_t r[4] = {0, 0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < 2; ++j) {
      uint64_t t = static_cast<uint64_t>(a[i]) * b[j] + r[i + j] + carry;
      r[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    r[i + 2] = static_cast<uint32_t>(carry);
  }
  low_ = r[0];
  high_ = r[1];
  // The fourth word decides which scaling is needed; when it is 0 the three-word form gives the
  // full result.
  if (r[3]) return scaleDownWide(r[2], r[3]);
  if (r[2]) return scaleDown(r[2]);
  return *this;
}

Xlong& Xlong::modulo(const Xlong& x) {
  Xlong remainder;
  // divide leaves the quotient in this object, which the remainder then replaces. x must not be 0.
  divide(remainder, *this, x);
  high_ = remainder.high_;
  low_ = remainder.low_;
  return *this;
}

uint32_t Xlong::divmodSmall(Xlong& x, uint32_t d) {
  // Long division by words: the first remainder is below d, which is just what divide64 requires
  // of its high word in the second step. d must not be 0.
  uint32_t r = UlongOvl::divide64(0, x.high_, d);
  return UlongOvl::divide64(r, x.low_, d);
}

void Xlong::divide(Xlong& remainder, Xlong& dividend, const Xlong& divisor) {
  // Both operands are read before anything is written, so the outputs may overlap the divisor. The
  // divisor must not be 0.
  uint64_t n = dividend.toU64();
  uint64_t d = divisor.toU64();
  uint64_t q = n / d;
  uint64_t r = n % d;
  dividend.high_ = static_cast<uint32_t>(q >> 32);
  dividend.low_ = static_cast<uint32_t>(q);
  remainder.high_ = static_cast<uint32_t>(r >> 32);
  remainder.low_ = static_cast<uint32_t>(r);
}

}  // namespace lomasql
