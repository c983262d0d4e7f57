// Word primitives with carry, borrow and overflow (see ulong_ovl.h).
#include "sql_engine/foundation/numbers/ulong_ovl.h"

#include "sql_engine/foundation/numbers/number_warnings.h"

namespace lomasql {

namespace UlongOvl {

uint32_t add(uint32_t& w, uint32_t a) {
  uint32_t old = w;
  w = old + a;
  // A wrapped sum is below the old word, while a sum that fits never is.
  return w < old ? 1u : 0u;
}

uint32_t increment(uint32_t& w) { return add(w, 1u); }

uint32_t subtract(uint32_t& w, uint32_t a) {
  // The borrow must be taken before w changes.
  uint32_t borrow = a > w ? 1u : 0u;
  w -= a;
  return borrow;
}

uint32_t decrement(uint32_t& w) { return subtract(w, 1u); }

uint32_t multiply(uint32_t& w, uint32_t a) {
  uint64_t p = static_cast<uint64_t>(w) * a;
  w = static_cast<uint32_t>(p);
  return static_cast<uint32_t>(p >> 32);
}

uint32_t shiftLeft(uint32_t& w, unsigned n) {
  // Returns early because shifting a 32-bit word by 32 - 0 = 32 bits is undefined.
  if (n == 0) return 0;
  uint32_t out = w >> (32 - n);
  w <<= n;
  return out;
}

uint32_t shiftRight(uint32_t& w, unsigned n) {
  // The same guard as in shiftLeft; the bits returned stand at the top of the word.
  if (n == 0) return 0;
  uint32_t out = w << (32 - n);
  w >>= n;
  return out;
}

uint32_t shiftLeft1(uint32_t w) { return w >> 31; }

uint32_t divide(uint32_t& w, uint32_t d) {
  // The remainder is taken first, since the next line overwrites w.
  uint32_t r = w % d;
  w /= d;
  return r;
}

uint32_t divide64(uint32_t h, uint32_t& w, uint32_t d) {
  uint64_t v = (static_cast<uint64_t>(h) << 32) | w;
  w = static_cast<uint32_t>(v / d);  // fits: h < d
  return static_cast<uint32_t>(v % d);
}

uint32_t strToUlong(const char* text, const char** end, int base, uint32_t maxLength) {
  // Set before the argument checks, so a null text or a refused base still gives the caller a
  // defined position.
  if (end) *end = text;
  if (text == nullptr || base < 2 || base > 16) return 0;
  if (base != 10) numberWarning("UlongOvl::strToUlong: only base 10 supported");
  uint32_t value = 0;
  const char* p = text;
  // Stops at the first non-digit, so the terminating NUL ends the loop even with a large
  // maxLength.
  for (uint32_t n = 0; n < maxLength && *p >= '0' && *p <= '9'; ++n, ++p)
    value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (end) *end = p;
  return value;
}

}  // namespace UlongOvl

}  // namespace lomasql
