// Building and comparing the packed-decimal index key (see decimal_key.h).
#include "sql_engine/foundation/numbers/decimal_key.h"

#include <cstring>

namespace lomasql {

namespace {

// Turns decimal text into a fixed-size byte key and compares two such keys. Parsing gathers
// significant digits and a power of ten, then packs them behind a two-byte header; the zero and
// extreme keys go through the same packing. Comparison reads the packed bytes directly, so both
// sides must agree on the layout.
constexpr int kMaxDigits = 20;
constexpr int kExponentBias = 308;

// Header bits 0-9 hold the biased exponent, 10-14 the count and 15 the sign, low byte first;
// digits follow two to a byte, high nibble first. For -12.5 (digits 1 2 5, exponent 2) the header
// is 0x8D36 and the bytes are 36 8D 12 50, then zeros.
void writeKey(uint8_t* key, bool negative, int exponent, const uint8_t* digits, int count) {
  uint32_t header = (static_cast<uint32_t>(count) << 10) +
                    static_cast<uint32_t>(exponent + kExponentBias) + (negative ? 0x8000u : 0u);
  key[0] = static_cast<uint8_t>(header & 0xFF);
  key[1] = static_cast<uint8_t>(header >> 8);
  std::memset(key + 2, 0, DecimalKey::kBytes - 2);
  for (int i = 0; i < count; ++i) {
    uint8_t nibble = digits[i];
    key[2 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? nibble << 4 : nibble);
  }
}

int signedExponent(const uint8_t* key) { return ((key[0] | (key[1] << 8)) & 0x3FF) - kExponentBias; }

void writeExtreme(uint8_t* key, bool negative) {
  static const uint8_t nines[19] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  writeKey(key, negative, kExponentBias, nines, 19);
}

}  // namespace

int DecimalKey::setZero(DecimalKey* target) {
  const uint8_t zero = 0;
  writeKey((target ? target : this)->bytes_, false, 0, &zero, 1);
  return 1;
}

DecimalKey& DecimalKey::setZero() {
  setZero(this);
  return *this;
}

DecimalKey& DecimalKey::setMax() {
  writeExtreme(bytes_, false);
  return *this;
}

DecimalKey& DecimalKey::setMin() {
  writeExtreme(bytes_, true);
  return *this;
}

int DecimalKey::parse(const char* text, DecimalKey* target) {
  if (text == nullptr) return 0;
  DecimalKey& key = target ? *target : *this;
  // Returns for malformed text further down leave this zero in the key.
  key.setZero();

  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  } else if (!(*p >= '0' && *p <= '9') && *p != '.') {
    key.setMin();
    return 0;
  }

  uint8_t digits[kMaxDigits];
  int count = 0;
  int places = 0;  // exponent from the mantissa's own digits and zeros
  bool point = false, exponentMark = false, exponentNegative = false;
  int exponentValue = 0, exponentDigits = 0;
  for (; *p != '\0' && count < kMaxDigits; ++p) {
    char c = *p;
    if (c == '.') {
      if (point || exponentMark) return 0;
      point = true;
    } else if (c == 'E' || c == 'e') {
      if (exponentMark) return 0;
      exponentMark = true;
      if (p[1] == '-' || p[1] == '+') exponentNegative = *++p == '-';
    } else if (c >= '0' && c <= '9') {
      int digit = c - '0';
      if (exponentMark) {
        if (digit == 0 && exponentDigits == 0) continue;  // leading exponent zeros
        // At most three digits keep the value within 999, so it cannot overflow.
        if (++exponentDigits > 3) return 0;
        exponentValue = exponentValue * 10 + digit;
      } else if (digit == 0 && count == 0) {
        // The mantissa is read as 0.ddd: 0.05 gives digit 5 and places -1, 12.5 gives places 2.
        if (point) --places;
      } else {
        digits[count++] = static_cast<uint8_t>(digit);
        if (!point) ++places;
      }
    } else {
      return 0;
    }
  }
  if (count == kMaxDigits && !point) return 0;
  // No significant digit was read, so the key stays zero and -0.00 carries no sign.
  if (count == 0) return 1;

  int exponent = places + (exponentNegative ? -exponentValue : exponentValue);
  if (exponent > kExponentBias || exponent < -kExponentBias) {
    writeExtreme(key.bytes_, negative);
    return 0;
  }
  writeKey(key.bytes_, negative, exponent, digits, count);
  return 1;
}

int compareDecimalKey(const uint8_t* a, const uint8_t* b) {
  bool aNegative = (a[1] & 0x80) != 0, bNegative = (b[1] & 0x80) != 0;
  if (aNegative != bNegative) return aNegative ? -1 : 1;
  // The digit count is masked out and unused nibbles are zero, so 1.5 and 1.50 compare equal.
  int ea = signedExponent(a), eb = signedExponent(b);
  if (ea != eb) {
    int c = ea > eb ? 1 : -1;
    // Between two negative keys the larger magnitude sorts first.
    return aNegative ? -c : c;
  }
  for (int i = 2; i < DecimalKey::kBytes; ++i) {
    if (a[i] != b[i]) {
      int c = a[i] > b[i] ? 1 : -1;
      return aNegative ? -c : c;
    }
  }
  return 0;
}

}  // namespace lomasql
