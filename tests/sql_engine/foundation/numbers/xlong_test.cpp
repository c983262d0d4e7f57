// Xlong and its word primitives: digit dropping on overflow, exact division,
// text forms, and agreement with 128-bit integer arithmetic.
#include "sql_engine/foundation/numbers/xlong.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sql_engine/foundation/numbers/ulong_ovl.h"
#include "sql_engine/foundation/text/string.h"
#include "tests/sql_engine/foundation/numbers/wide_integers.h"

namespace {

using namespace lomasql;

constexpr uint64_t kMax = ~uint64_t{0};

Xlong X(uint64_t v) { return Xlong::fromU64(v); }

std::string text(const Xlong& x) {
  char buf[Xlong::kTextBytes];
  x.toText(buf);
  return buf;
}

// Reference for bringing an exact result below 2^64: passes of at most nine
// digits, each rounded half up, computed on 128-bit integers.
uint64_t scaleDownOracle(u128 v, uint32_t& dropped) {
  // Reset here, so one variable can serve several calls in a row.
  dropped = 0;
  while (v >> 64) {
    uint64_t c = static_cast<uint64_t>(v >> 64);
    uint32_t p = 1000000000u, k = 9;
    // Picks the smallest power of ten above the high word c, at least 10, which brings the
    // quotient down to about 2^64 in one pass. For kMax + kMax c is 1, so one digit goes:
    // 36893488147419103230 becomes 3689348814741910323.
    if (c < 100000000u) {
      for (p = 10, k = 1; p <= c; p *= 10, ++k) {
      }
    }
    u128 q = v / p, r = v % p;
    // Rounding up can reach 2^64 again, which the loop condition then catches with another pass.
    // For kMax squared the passes drop 9, 9 and 2 digits, 20 in all.
    v = q + (2 * r >= p ? 1 : 0);
    dropped += k;
  }
  return static_cast<uint64_t>(v);
}

// Each primitive changes the word in place and returns what did not fit: carry, borrow, high
// product word, shifted-out bits or remainder. 0x80000001 * 4 is 0x200000004, so 4 stays and 2 is
// returned.
TEST(UlongOvl, WordPrimitivesReportWhatLeavesTheWord) {
  uint32_t w = 0xFFFFFFFFu;
  EXPECT_EQ(UlongOvl::increment(w), 1u);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(UlongOvl::decrement(w), 1u);
  EXPECT_EQ(w, 0xFFFFFFFFu);
  w = 5;
  EXPECT_EQ(UlongOvl::subtract(w, 7), 1u);
  EXPECT_EQ(w, 0xFFFFFFFEu);
  w = 0x80000001u;
  EXPECT_EQ(UlongOvl::multiply(w, 4), 2u);
  EXPECT_EQ(w, 4u);
  w = 0xF000000Fu;
  EXPECT_EQ(UlongOvl::shiftLeft(w, 4), 0xFu);
  EXPECT_EQ(w, 0x000000F0u);
  // Bits leaving on the right come back at the top of the returned word, ready to be put into the
  // next lower word: 0xF0 becomes 0xF0000000.
  EXPECT_EQ(UlongOvl::shiftRight(w, 8), 0xF0000000u);
  EXPECT_EQ(w, 0u);
  w = 123;
  // A shift by zero must give back nothing; taking the lost bits by a shift of 32 - 0 would be
  // undefined for a 32-bit word.
  EXPECT_EQ(UlongOvl::shiftLeft(w, 0), 0u);
  EXPECT_EQ(w, 123u);
  EXPECT_EQ(UlongOvl::shiftLeft1(0x80000000u), 1u);
  w = 100;
  EXPECT_EQ(UlongOvl::divide(w, 7), 2u);
  EXPECT_EQ(w, 14u);
  w = 0;
  EXPECT_EQ(UlongOvl::divide64(1, w, 3), 1u);  // 2^32 / 3
  EXPECT_EQ(w, 1431655765u);
}

TEST(UlongOvl, StrToUlongReadsUpToMaxLengthDigits) {
  const char* end = nullptr;
  const char* t = "0012x";
  EXPECT_EQ(UlongOvl::strToUlong(t, &end, 10, 9), 12u);
  EXPECT_EQ(end, t + 4);
  // Leading zeros count towards the length: three characters of "0012x" are "001".
  EXPECT_EQ(UlongOvl::strToUlong(t, &end, 10, 3), 1u);
  EXPECT_EQ(end, t + 3);
  // A radix of 1 reads nothing and leaves the end at the start.
  EXPECT_EQ(UlongOvl::strToUlong(t, &end, 1, 9), 0u);
  EXPECT_EQ(end, t);
  EXPECT_EQ(UlongOvl::strToUlong(nullptr, &end, 10, 9), 0u);
}

// The exact result is roughly result * 10^dropped: 2^64 becomes 1844674407370955162 with one digit
// dropped, rounded up from ...161.6.
struct BinaryCase {
  const char* name;
  uint64_t a, b;
  uint64_t result;
  uint32_t dropped;
};

TEST(Xlong, AdditionDropsDigitsInsteadOfWrapping) {
  const BinaryCase cases[] = {
      {"fits", 5, 7, 12, 0},
      {"max plus one", kMax, 1, 1844674407370955162u, 1},
      {"max plus max", kMax, kMax, 3689348814741910323u, 1},
      {"carry into high word", 0xFFFFFFFFu, 1, 0x100000000u, 0},
  };
  for (const auto& c : cases) {
    Xlong x = X(c.a);
    x.add(X(c.b));
    EXPECT_EQ(x.toU64(), c.result) << c.name;
    EXPECT_EQ(x.droppedDigits(), c.dropped) << c.name;
    // Operands that fit 32 bits also go through addWord, which must give the same value and count.
    if (c.b <= 0xFFFFFFFFu) {
      Xlong y = X(c.a);
      y.addWord(static_cast<uint32_t>(c.b));
      EXPECT_EQ(y.toU64(), c.result) << c.name;
      EXPECT_EQ(y.droppedDigits(), c.dropped) << c.name;
    }
  }
  Xlong m = X(kMax);
  m.increment();
  EXPECT_EQ(m.toU64(), 1844674407370955162u);
  EXPECT_EQ(m.droppedDigits(), 1u);
}

TEST(Xlong, MultiplicationDropsDigitsInsteadOfWrapping) {
  const BinaryCase cases[] = {
      {"max times 10", kMax, 10, kMax, 1},
      {"max times 100", kMax, 100, kMax, 2},
      {"1e10 squared, both with a high word", 10000000000u, 10000000000u, 10000000000000000000u, 1},
      {"small", 123456789, 1000, 123456789000u, 0},
      {"zero", kMax, 0, 0, 0},
      {"max squared", kMax, kMax, 3402823669209384634u, 20},
  };
  for (const auto& c : cases) {
    Xlong x = X(c.a);
    x.multiply(X(c.b));
    EXPECT_EQ(x.toU64(), c.result) << c.name;
    EXPECT_EQ(x.droppedDigits(), c.dropped) << c.name;
  }
  Xlong w = X(kMax);
  w.multiplyWord(10);
  EXPECT_EQ(w.toU64(), kMax);
  EXPECT_EQ(w.droppedDigits(), 1u);
}

// 2^32 is one too many for the word, so it becomes 429496730 with one digit dropped, rounded from
// 429496729.6.
TEST(Xlong, ToUlongDropsDigitsAndLeavesTheValue) {
  struct {
    uint64_t v;
    uint32_t expected, dropped;
  } cases[] = {
      {10000000000u, 1000000000u, 1},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0},
      {0x100000000u, 429496730u, 1},
      {kMax, 1844674407u, 10},
  };
  for (const auto& c : cases) {
    Xlong x = X(c.v);
    // Starts at 99 to show that the count is written even when nothing is dropped.
    uint32_t dropped = 99;
    EXPECT_EQ(x.toUlong(&dropped), c.expected) << c.v;
    EXPECT_EQ(dropped, c.dropped) << c.v;
    EXPECT_EQ(x.toU64(), c.v);
  }
}

// Subtraction does not drop digits as addition does: 3 - 5 gives 2^64 - 2.
TEST(Xlong, SubtractionWrapsModulo2To64) {
  Xlong x = X(0x100000000u);
  x.subtractWord(1);
  EXPECT_EQ(x.toU64(), 0xFFFFFFFFu);
  x = X(3);
  x.subtract(X(5));
  EXPECT_EQ(x.toU64(), kMax - 1);
}

TEST(Xlong, DivisionIsExact) {
  // q goes in as the dividend and comes out as the quotient. The first case divides evenly because
  // 2^64 - 1 = (2^32 - 1) * (2^32 + 1).
  Xlong q = X(kMax), r;
  Xlong::divide(r, q, X(0x100000001u));
  EXPECT_EQ(q.toU64(), 0xFFFFFFFFu);
  EXPECT_EQ(r.toU64(), 0u);
  q = X(kMax);
  Xlong::divide(r, q, X(3));
  EXPECT_EQ(q.toU64(), kMax / 3);
  EXPECT_EQ(r.toU64(), 0u);
  q = X(7);
  Xlong::divide(r, q, X(0x100000000u));
  EXPECT_EQ(q.toU64(), 0u);
  EXPECT_EQ(r.toU64(), 7u);
  Xlong s = X(1000000000000000007u);
  // Returns the remainder and leaves the quotient in s.
  EXPECT_EQ(Xlong::divmodSmall(s, 1000000000u), 7u);
  EXPECT_EQ(s.toU64(), 1000000000u);
  Xlong m = X(kMax);
  m.modulo(X(1000000007u));
  EXPECT_EQ(m.toU64(), kMax % 1000000007u);
}

TEST(Xlong, TextFormsAndParsing) {
  EXPECT_EQ(text(X(1000000000000000000u)), "1000000000000000000");
  EXPECT_EQ(text(X(0x100000000u)), "4294967296");
  EXPECT_EQ(text(X(0)), "0");
  EXPECT_EQ(text(X(kMax)), "18446744073709551615");
  // Zeros inside the number must survive, even if its digits are produced in groups.
  EXPECT_EQ(text(X(1000000001000000001u)), "1000000001000000001");
  String s("old");
  EXPECT_STREQ(X(4294967296u).toString(s).text(), "4294967296");

  const char* end = nullptr;
  const char* t = "123abc";
  EXPECT_EQ(Xlong(t, &end, 10, UINT32_MAX).toU64(), 123u);
  EXPECT_EQ(end, t + 3);
  const char* empty = "";
  EXPECT_EQ(Xlong(empty, &end, 10, UINT32_MAX).toU64(), 0u);
  EXPECT_EQ(end, empty);
  const char* hex = "ffG";
  EXPECT_EQ(Xlong(hex, &end, 16, UINT32_MAX).toU64(), 255u);
  EXPECT_EQ(end, hex + 2);
  // 2^64 is one above the largest value, so reading it drops a digit and rounds, as an addition
  // would.
  Xlong big("18446744073709551616", &end, 10, UINT32_MAX);  // 2^64
  EXPECT_EQ(big.toU64(), 1844674407370955162u);
  EXPECT_EQ(big.droppedDigits(), 1u);
  EXPECT_EQ(Xlong("98765", &end, 10, 3).toU64(), 987u);
}

TEST(Xlong, FromAndToDouble) {
  EXPECT_EQ(Xlong::fromDouble(2.5).toU64(), 3u);
  EXPECT_EQ(Xlong::fromDouble(2.4).toU64(), 2u);
  // The sign is lost and the magnitude rounds half up, so -7.5 gives 8.
  EXPECT_EQ(Xlong::fromDouble(-7.5).toU64(), 8u);
  // Adding 0.5 to this largest double below one half gives 1.0 in double arithmetic, so rounding
  // by way of that sum would return 1.
  EXPECT_EQ(Xlong::fromDouble(0.49999999999999994).toU64(), 0u);
  EXPECT_EQ(Xlong::fromDouble(1e30).toU64(), kMax);
  // Fills both words, 3 in the high and 7 in the low, to show that neither is lost or swapped.
  EXPECT_EQ(Xlong::fromDouble(4294967296.0 * 3 + 7).toU64(), 0x300000007u);
  EXPECT_EQ(X(0x100000000u).toDouble(), 4294967296.0);
}

TEST(Xlong, CompareIsUnsigned) {
  EXPECT_EQ(Xlong::compare(X(0x100000000u), X(0xFFFFFFFFu)), 1);
  EXPECT_EQ(Xlong::compare(X(5), X(5)), 0);
  // As a signed number kMax would be -1 and lie below 5.
  EXPECT_EQ(Xlong::compare(X(5), X(kMax)), -1);
  EXPECT_TRUE(Xlong::notLess(X(5), X(5)));
  EXPECT_TRUE(Xlong::notEqual(X(5), X(6)));
}

TEST(Xlong, AgreesWith128BitArithmeticOnRandomOperands) {
  std::mt19937_64 rng(20240601);
  auto operand = [&] {
    // Mix magnitudes: small words, one-word, two-word and near-maximal values.
    switch (rng() % 4) {
      case 0: return rng() % 1000;
      case 1: return rng() & 0xFFFFFFFFu;
      case 2: return rng() >> (rng() % 64);
      default: return kMax - rng() % 1000;
    }
  };
  for (int i = 0; i < 200000; ++i) {
    uint64_t a = operand(), b = operand();
    uint32_t dropped;
    Xlong x = X(a);
    x.add(X(b));
    // Widening a before the addition keeps the carry that a 64-bit sum would lose.
    ASSERT_EQ(x.toU64(), scaleDownOracle(u128(a) + b, dropped)) << a << "+" << b;
    ASSERT_EQ(x.droppedDigits(), dropped) << a << "+" << b;

    Xlong m = X(a);
    m.multiply(X(b));
    ASSERT_EQ(m.toU64(), scaleDownOracle(u128(a) * b, dropped)) << a << "*" << b;
    ASSERT_EQ(m.droppedDigits(), dropped) << a << "*" << b;

    // Takes the low 32 bits of b, so the word product is also tested when b itself is wider.
    uint32_t w = static_cast<uint32_t>(b);
    Xlong mw = X(a);
    mw.multiplyWord(w);
    ASSERT_EQ(mw.toU64(), scaleDownOracle(u128(a) * w, dropped)) << a << "*w" << w;

    if (b != 0) {
      Xlong q = X(a), r;
      Xlong::divide(r, q, X(b));
      ASSERT_EQ(q.toU64(), a / b);
      ASSERT_EQ(r.toU64(), a % b);
    }
    Xlong s = X(a);
    s.subtract(X(b));
    // The built-in unsigned difference wraps the same way, so it serves as the reference even when
    // b is larger than a.
    ASSERT_EQ(s.toU64(), a - b);
    ASSERT_EQ(text(X(a)), std::to_string(a));
  }
}

}  // namespace
