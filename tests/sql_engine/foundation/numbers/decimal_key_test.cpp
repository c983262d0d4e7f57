// The packed-decimal index key: byte-exact keys of the stored format, the
// failure keys, and the order the index files are sorted by.
#include "sql_engine/foundation/numbers/decimal_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace lomasql;

// Bytes are written in memory order, high nibble first, so a packed digit pair reads as its
// decimal digits: byte 0x12 gives "12".
std::string hex(const DecimalKey& k) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < DecimalKey::kBytes; ++i) {
    if (i) s += ' ';
    s += digits[k.bytes()[i] >> 4];
    s += digits[k.bytes()[i] & 15];
  }
  return s;
}

// On failure the returned key still holds what parse stored for that failure, which is why the
// tables check the result and the bytes side by side.
DecimalKey key(const char* text, int* result = nullptr) {
  DecimalKey k;
  int r = k.parse(text);
  if (result) *result = r;
  return k;
}

// The first two bytes form a little-endian word: the low ten bits hold the exponent plus 308, the
// next five the digit count, the top bit the sign. For zero 0x0534 gives exponent 0 and one digit.
// For the largest key 0x4E68 gives 616 - 308 = 308 and 19 digits, and the smallest adds the sign
// bit 0x8000. For 123.45, which is 0.12345e3, 0x1537 gives 311 and five digits.
const char* kZero = "34 05 00 00 00 00 00 00 00 00 00 00";
const char* kMaxKey = "68 4E 99 99 99 99 99 99 99 99 99 90";
const char* kMinKey = "68 CE 99 99 99 99 99 99 99 99 99 90";

TEST(DecimalKey, BuildsTheStoredBytes) {
  struct {
    const char* text;
    int result;
    const char* bytes;
  } cases[] = {
      {"1", 1, "35 05 10 00 00 00 00 00 00 00 00 00"},
      {"123.45", 1, "37 15 12 34 50 00 00 00 00 00 00 00"},
      {"-0.05", 1, "33 85 50 00 00 00 00 00 00 00 00 00"},
      {"-12.50", 1, "36 91 12 50 00 00 00 00 00 00 00 00"},
      {"1.5E3", 1, "38 09 15 00 00 00 00 00 00 00 00 00"},
      {"   42", 1, "36 09 42 00 00 00 00 00 00 00 00 00"},
      {"0.9999999999999999999e308", 1, kMaxKey},
      {"-0.9999999999999999999e308", 1, kMinKey},
      {"-0.000", 1, kZero},
      {"-", 1, kZero},
      {"", 0, kMinKey},
      {"    ", 0, kMinKey},
      {"abc", 0, kMinKey},
      {"12x", 0, kZero},
      {"12 ", 0, kZero},
      {"1.2.3", 0, kZero},
      {"1E2E3", 0, kZero},
      {"1E308", 0, kMaxKey},
      {"-1E308", 0, kMinKey},
      {"1E1000", 0, kZero},
      {"12345678901234567890", 0, kZero},
      {"12345678901234567890.5", 0, kZero},
  };
  for (const auto& c : cases) {
    // Starts at -1, which is neither outcome of parse, so a result that was never stored cannot
    // pass.
    int r = -1;
    DecimalKey k = key(c.text, &r);
    EXPECT_EQ(r, c.result) << '"' << c.text << '"';
    EXPECT_EQ(hex(k), c.bytes) << '"' << c.text << '"';
  }
  // 1E-309 is 0.1e-308: the lowest exponent still stored.
  int r = -1;
  DecimalKey tiny = key("1E-309", &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(hex(tiny), "00 04 10 00 00 00 00 00 00 00 00 00");
  // Beyond it a positive number takes the largest key, however small it is.
  EXPECT_EQ(hex(key("1E-310", &r)), kMaxKey);
  EXPECT_EQ(r, 0);

  DecimalKey big = key("1E307", &r);
  EXPECT_EQ(r, 1);
  // 1E307 is 0.1e308, the highest exponent that is still stored: 308 + 308 = 616.
  EXPECT_EQ((big.bytes()[0] | (big.bytes()[1] << 8)) & 0x3FF, 616);
  EXPECT_EQ(hex(key("1E0005")), hex(key("1E5")));
  // The ten digit bytes hold twenty digits, so the twenty-first is dropped while the parse goes
  // on: 0x5134 carries a count of 20.
  EXPECT_EQ(hex(key("0.123456789012345678901")), "34 51 12 34 56 78 90 12 34 56 78 90");
}

TEST(DecimalKey, SpecialKeysAndTargets) {
  DecimalKey k, target;
  EXPECT_EQ(hex(k.setMax()), kMaxKey);
  EXPECT_EQ(hex(k.setMin()), kMinKey);
  EXPECT_EQ(hex(k.setZero()), kZero);
  // With a target given, the parsed key goes there and k keeps the zero set above. A null text
  // returns 0 and leaves the old key in place, hence setMax before that call.
  EXPECT_EQ(k.parse("7", &target), 1);
  EXPECT_EQ(hex(k), kZero);
  EXPECT_EQ(hex(target), "35 05 70 00 00 00 00 00 00 00 00 00");
  k.setMax();
  EXPECT_EQ(k.parse(nullptr), 0);
  EXPECT_EQ(hex(k), kMaxKey);
}

TEST(DecimalKey, ComparesByValue) {
  // The two keys differ in their stored digit counts, 3 and 4, yet must compare equal, so
  // comparing the raw bytes would not do.
  EXPECT_EQ(compareDecimalKey(key("12.5"), key("12.50")), 0);
  EXPECT_EQ(compareDecimalKey(key("12.5"), key("+12.500")), 0);
  // Ascending by value; the zero key has exponent 0, so it sits between
  // positive values below 0.1 and those from 0.1 on.
  std::vector<const char*> ascending = {
      "-0.9999999999999999999e308", "-1E20", "-10", "-9", "-2", "-1", "-0.5", "-0.05",
      "0.05", "0", "0.5", "1", "1.5", "9", "10", "12.5", "1E20", "0.9999999999999999999e308"};
  // Runs through each pair in both orders and each key against itself, so the sign of the result
  // is checked as well as the order.
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(compareDecimalKey(key(ascending[i]), key(ascending[j])), expected)
          << ascending[i] << " vs " << ascending[j];
    }
  }
}

}  // namespace
