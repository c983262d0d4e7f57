// DecimalKey: the 12-byte packed-decimal key under which the index file keeps
// numeric fields with decimals or longer than 11 characters. Part of the
// index file format: byte-exact, and stored files are ordered by
// compareDecimalKey.
// Layout: bytes 0-1 little-endian header (bits 0-9 exponent + 308, bits
// 10-14 digits stored 1..20, bit 15 negative); bytes 2-11 the digits, two a
// byte, first digit in the high nibble; value = +-0.d1d2... * 10^exponent.
// Contract: parse returns 0 on a bad text and leaves the zero, largest or
// smallest key in place; the index uses the key whatever the result.
#pragma once

#include <cstdint>

namespace lomasql {

class DecimalKey {
 public:
  static constexpr int kBytes = 12;

  DecimalKey() { setZero(); }

  // Builds the key of a NUL-terminated text into target (this key when
  // target is null). 1 on success; a null text returns 0 and writes nothing.
  int parse(const char* text, DecimalKey* target = nullptr);
  int setZero(DecimalKey* target);
  DecimalKey& setZero();
  DecimalKey& setMax();  // the key of "0.9999999999999999999e308"
  DecimalKey& setMin();  // the key of "-0.9999999999999999999e308"

  const uint8_t* bytes() const { return bytes_; }
  uint8_t* bytes() { return bytes_; }

 private:
  uint8_t bytes_[kBytes];
};

// -1, 0 or 1 by value; the digit count (bits 10-14) takes no part, so 12.5
// and 12.50 are equal. Works on stored keys of kBytes bytes.
int compareDecimalKey(const uint8_t* a, const uint8_t* b);
inline int compareDecimalKey(const DecimalKey& a, const DecimalKey& b) {
  return compareDecimalKey(a.bytes(), b.bytes());
}

}  // namespace lomasql
