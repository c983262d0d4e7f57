// FixedPoint: worked cases of each operation, overflow as a visible fault,
// and agreement with exact rational arithmetic on random operands.
#include "sql_engine/foundation/numbers/fixed_point.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "sql_engine/foundation/text/string.h"
#include "tests/sql_engine/foundation/numbers/wide_integers.h"
#include <string>

namespace {

using namespace lomasql;


// The text keeps its own decimals ("1.500000" has six).
FixedPoint F(const char* text) {
  // A fault is reported without stopping the test, and the value is returned all the same; the
  // literal in the message tells which operand was bad.
  FixedPoint v = FixedPoint::parse(text, 0);
  EXPECT_EQ(v.faults(), FixedPoint::kNoFault) << text;
  return v;
}

// The text does not show how many decimals a value has when its fraction is zero: 3 with six
// decimals also gives "3.0". Tests that care about the decimals therefore check decimals() too.
std::string text(const FixedPoint& v) {
  char buf[FixedPoint::kTextBytes];
  v.toText(buf);
  return buf;
}

// An overflowing case expects the text "0.0" along with the flag, as the result's value is then
// zero.
struct OpCase {
  const char* a;
  char op;
  const char* b;
  const char* result;
  bool overflow;
};

// Any operator character other than '+', '-' and '*' divides.
FixedPoint apply(const FixedPoint& a, char op, const FixedPoint& b) {
  switch (op) {
    case '+': return FixedPoint::plus(a, b);
    case '-': return FixedPoint::minus(a, b);
    case '*': return FixedPoint::times(a, b);
    default: return FixedPoint::dividedBy(a, b);
  }
}

// Limits in the table follow from a 64-bit magnitude counted in units of the left operand's last
// decimal. 10000000000000.000000 is 10^19 such units, so adding it to itself gives 2 * 10^19,
// above 2^64 - 1 = 18446744073709551615. In 1.5 - 2.25 the right side becomes 2.3 first, giving
// -0.8 and not the -0.75 rounded afterwards.
TEST(FixedPoint, ArithmeticKeepsTheLeftOperandsDecimals) {
  const OpCase cases[] = {
      {"1.500000", '+', "2.25", "3.750000", false},
      {"1.5", '+', "0.25", "1.8", false},  // right operand rounded to 0.3 first
      {"-1.000000", '+', "1.000000", "0.0", false},
      {"1.000000", '-', "1.000000", "0.0", false},
      {"1.5", '-', "2.25", "-0.8", false},
      {"-1.5", '-', "-2.25", "0.8", false},
      {"-2.5", '+', "1.0", "-1.5", false},
      {"0.000005", '*', "0.500000", "0.000003", false},
      {"-0.000005", '*', "0.500000", "-0.000003", false},
      {"-2.0", '*', "0.0", "0.0", false},
      {"1.000000", '/', "3.000000", "0.333333", false},
      {"2.000000", '/', "3.000000", "0.666667", false},
      {"-2.000000", '/', "3.000000", "-0.666667", false},
      {"12345678901234.567891", '/', "1.000000", "12345678901234.567891", false},
      {"18446744073709.551615", '/', "1.000000", "18446744073709.551615", false},
      {"10000000000000.000000", '*', "10000000000000.000000", "0.0", true},
      {"10000000000000.000000", '+', "10000000000000.000000", "0.0", true},
      {"18446744073709.551615", '/', "0.500000", "0.0", true},
      {"1844674407370955161.4", '+', "0.05", "1844674407370955161.5", false},
      {"1844674407370955161.5", '+', "0.1", "0.0", true},
  };
  for (const auto& c : cases) {
    FixedPoint r = apply(F(c.a), c.op, F(c.b));
    EXPECT_EQ(text(r), c.result) << c.a << ' ' << c.op << ' ' << c.b;
    EXPECT_EQ(r.overflowed(), c.overflow) << c.a << ' ' << c.op << ' ' << c.b;
    // No operation may leave a zero with a minus sign, for instance -1 + 1 or -2 * 0.
    EXPECT_FALSE(r.isNegative() && r.isZero());
  }
  // Aligning a whole number of 0 decimals to the left operand's one decimal.
  FixedPoint wholeMax(0xFFFFFFFFu, 0xFFFFFFFFu, 0);
  // Bringing 2^64 - 1 to one decimal multiplies it by ten, which no longer fits, so the fault
  // arises before anything is added.
  EXPECT_TRUE(FixedPoint::plus(F("1.0"), wholeMax).overflowed());
  // Whole numbers of 0 decimals keep their sign through arithmetic.
  FixedPoint five(5, 0, 0), seven(7, 0, 0);
  // The constructor takes the sign from its third argument, and 0 cannot carry one. A negative
  // result without decimals thus shows scale() 0 and must keep its sign apart from it.
  EXPECT_EQ(text(FixedPoint::minus(five, seven)), "-2.0");
  EXPECT_EQ(FixedPoint::minus(five, seven).scale(), 0);
}

// A fault in an operand passes into the result, so a chain of operations can be checked once at
// its end, until clearFaults resets it.
TEST(FixedPoint, FaultsAreStickyAndDivisionByZeroIsReported) {
  FixedPoint big = FixedPoint::times(F("10000000000000.000000"), F("10000000000000.000000"));
  ASSERT_TRUE(big.overflowed());
  FixedPoint later = FixedPoint::plus(F("1.0"), big);
  EXPECT_TRUE(later.overflowed());
  later.clearFaults();
  EXPECT_EQ(later.faults(), FixedPoint::kNoFault);

  // The division writes its message to stderr, so capturing has to begin before the call; fetching
  // the text ends the capture.
  testing::internal::CaptureStderr();
  FixedPoint q = FixedPoint::dividedBy(F("5.00"), F("0.0"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Division by zero\n");
  // Compares the whole fault set, so an additional overflow flag would fail here.
  EXPECT_EQ(q.faults(), FixedPoint::kDivisionByZero);
  EXPECT_EQ(text(q), "0.0");
}

// Here decimals 0 means keeping the text's own, up to nine: "-3.5" stays as it is, and the ten
// decimals of 0.9999999996 round to 1. The result 0.000001 for 0.0000004999999996 is what two
// roundings give: nine decimals make it 0.000000500, and six then round that half up. One rounding
// straight to six would give 0.
TEST(FixedPoint, ParsesTexts) {
  struct {
    const char* text;
    int decimals;
    const char* result;  // nullptr: the parse fails
    int consumed;
    bool overflow;
  } cases[] = {
      {"1.2345675", 6, "1.234568", 9, false},
      {"0.0000004999999996", 6, "0.000001", 18, false},
      {"0.9999999996", 0, "1.0", 12, false},
      {"-0", 6, "0.0", 2, false},
      {"12.", 4, "12.0", 3, false},
      {"  +7.25xyz", 1, "7.3", 7, false},
      {"12abc", 2, "12.0", 2, false},
      {"-3.5", 0, "-3.5", 4, false},
      {"2", 0, "2.0", 1, false},
      {".5", 3, "0.500", 2, false},
      {".", 6, nullptr, 0, false},
      {"", 6, nullptr, 0, false},
      {"  -", 6, nullptr, 0, false},
      {"18446744073709.551616", 6, nullptr, 0, true},  // magnitude 2^64
      {"18446744073709.551615", 6, "18446744073709.551615", 21, false},
      {"99999999999999999999999", 1, nullptr, 0, true},
  };
  for (const auto& c : cases) {
    const char* end = nullptr;
    FixedPoint v = FixedPoint::scan(c.text, &end, c.decimals);
    if (c.result) {
      EXPECT_EQ(text(v), c.result) << c.text;
    } else {
      // A text that cannot be read gives zero with scale 0 whatever decimals were asked for, and
      // the end pointer goes back to the start of the text, even past blanks and a sign as in "
      // -".
      EXPECT_EQ(text(v), "0.0") << c.text;
      EXPECT_EQ(v.scale(), 0) << c.text;
    }
    EXPECT_EQ(end - c.text, c.consumed) << c.text;
    EXPECT_EQ(v.overflowed(), c.overflow) << c.text;
  }
  // Decimals asked for win over those of the text; with 0 the text decides, but a text without a
  // fraction still gets one decimal.
  EXPECT_EQ(FixedPoint::parse("12.", 4).decimals(), 4);
  EXPECT_EQ(FixedPoint::parse("1.25", 0).decimals(), 2);
  EXPECT_EQ(FixedPoint::parse("1", 0).decimals(), 1);
  EXPECT_EQ(FixedPoint::parse(nullptr, 3).scale(), 0);
}

// Nineteen leading zeros send a text past the one-word reader of short
// numbers to the general one: both must read every text alike.
TEST(FixedPoint, ShortTextsReadAsTheGeneralReaderReadsThem) {
  const std::string zeros(19, '0');
  std::mt19937 rng(2512);
  auto digits = [&](int n) {
    // The fixed seed makes each run draw the same texts, so a failure can be repeated.
    std::string d;
    for (int i = 0; i < n; ++i) d.push_back(static_cast<char>('0' + rng() % 10));
    return d;
  };
  // The empty tail is listed three times so that more texts end right after the number; the others
  // test where reading stops or, with "5", lengthen the number.
  const char* tails[] = {"", "", "", "x", " ", ".", "5", "e3"};
  for (int i = 0; i < 20000; ++i) {
    const std::string sign = i % 5 == 0 ? "-" : (i % 11 == 0 ? "+" : "");
    std::string body = digits(1 + static_cast<int>(rng() % 20));
    // Up to eleven decimals are drawn, more than the nine a value can hold, and sometimes none
    // after the point.
    if (rng() % 3 != 0) body += "." + digits(static_cast<int>(rng() % 12));
    body += tails[rng() % 8];
    const int decimals = static_cast<int>(rng() % 10);
    const std::string shortText = sign + body, longText = sign + zeros + body;
    const char* shortEnd = nullptr;
    const char* longEnd = nullptr;
    const FixedPoint a = FixedPoint::scan(shortText.c_str(), &shortEnd, decimals);
    const FixedPoint b = FixedPoint::scan(longText.c_str(), &longEnd, decimals);
    ASSERT_EQ(text(a), text(b)) << shortText << " at " << decimals;
    ASSERT_EQ(a.decimals(), b.decimals()) << shortText << " at " << decimals;
    ASSERT_EQ(a.faults(), b.faults()) << shortText << " at " << decimals;
    ASSERT_EQ(a.isNegative(), b.isNegative()) << shortText << " at " << decimals;
    // The long text consumes 19 characters more, its extra zeros. With a fault both readers
    // consume nothing, so the difference is 0. Since the body begins with a digit, no text fails
    // for want of a number.
    ASSERT_EQ(shortEnd - shortText.c_str(), longEnd - longText.c_str() - (a.faults() == 0 ? 19 : 0))
        << shortText << " at " << decimals;
  }
}

// The in-place reader of a field's literal, bounded by its length (the
// next field's digits follow it in the record), reads what parse reads of
// the same text alone, or leaves the text to parse.
TEST(FixedPoint, ShortLiteralsReadInPlaceAsParseReadsThem) {
  std::mt19937 rng(5619);
  // Random joins of these pieces give well-formed numbers as well as texts such as "-.x", and the
  // nine-digit pieces make long ones.
  const char* pieces[] = {"0", "7", "12", "999999999", "000000000", ".", "-", "+", " ", "x", "5", "25"};
  int taken = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string literal;
    for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) literal += pieces[rng() % 12];
    const int decimals = static_cast<int>(rng() % 11);
    // A reader that ignored the length would run on into these digits: "12" would become
    // 12123456789.
    const std::string record = literal + "123456789";  // what follows in the record
    // A recognisable value, -1 with two decimals, shows that a refusal leaves the output alone.
    // Decimals are checked separately because compare goes by value and would take -1.0 and -1.00
    // as equal.
    FixedPoint in = FixedPoint::fromInt(-1, 2);
    if (!FixedPoint::parseShortLiteral(record.data(), literal.size(), decimals, in)) {
      ASSERT_EQ(FixedPoint::compare(in, FixedPoint::fromInt(-1, 2)), 0) << literal;  // untouched
      ASSERT_EQ(in.decimals(), 2) << literal;
      continue;
    }
    ++taken;
    const FixedPoint whole = FixedPoint::parse(literal.c_str(), decimals);
    ASSERT_EQ(text(in), text(whole)) << literal << " at " << decimals;
    ASSERT_EQ(in.decimals(), whole.decimals()) << literal << " at " << decimals;
    ASSERT_EQ(in.faults(), whole.faults()) << literal << " at " << decimals;
    ASSERT_EQ(in.isNegative(), whole.isNegative()) << literal << " at " << decimals;
  }
  // Without this minimum a reader that refused each text would pass, as refusals are skipped
  // above.
  EXPECT_GT(taken, 2000);
  FixedPoint out;
  // Refusal is no verdict on the text: ".5" is a number that parse reads. "1.2345" has more
  // decimals than the three asked for and would need rounding.
  for (const char* refused : {"", "-", ".5", "1.2345", "1e3", " 1", "1 ", "1234567890123456789", "--1", "1..2"})
    EXPECT_FALSE(FixedPoint::parseShortLiteral(refused, std::strlen(refused), 3, out)) << refused;
  EXPECT_FALSE(FixedPoint::parseShortLiteral("1.5", 3, 0, out));  // parse keeps the text's decimals then
  // The minus of a zero is dropped here just as parse drops it.
  ASSERT_TRUE(FixedPoint::parseShortLiteral("-0.00", 5, 3, out));
  EXPECT_EQ(text(out), "0.0");
  EXPECT_FALSE(out.isNegative());
}

TEST(FixedPoint, TextForm) {
  EXPECT_EQ(text(FixedPoint::fromInt(3, 6)), "3.0");
  EXPECT_EQ(text(F("0.050000")), "0.050000");
  EXPECT_EQ(text(F("-0.050000")), "-0.050000");
  EXPECT_EQ(text(F("2.500000")), "2.500000");
  // Both words full make 2^64 - 1, and the negative third argument means nine decimals and a minus
  // sign.
  EXPECT_EQ(text(FixedPoint(0xFFFFFFFFu, 0xFFFFFFFFu, -9)), "-18446744073.709551615");
  EXPECT_EQ(text(FixedPoint(42, 0, 0)), "42.0");
  // Starts with other content to show that toString replaces it instead of appending.
  String s("old");
  EXPECT_STREQ(F("-0.050000").toString(s).text(), "-0.050000");
}

// Three roundings that differ on negatives: truncated goes towards zero, ceiling goes up, toInt
// rounds half away from zero. So -2.5 gives -2, -2 and -3, while 2.5 gives 2, 3 and 3.
TEST(FixedPoint, WholeNumberConversions) {
  struct {
    const char* v;
    const char* truncated;
    const char* ceiling;
    int32_t toInt;
  } cases[] = {
      {"2.5", "2.0", "3.0", 3},     {"-2.5", "-2.0", "-2.0", -3}, {"-3.0", "-3.0", "-3.0", -3},
      {"2.4999", "2.0", "3.0", 2},  {"-0.5", "0.0", "0.0", -1},   {"0.0", "0.0", "0.0", 0},
  };
  for (const auto& c : cases) {
    FixedPoint v = F(c.v);
    EXPECT_EQ(text(FixedPoint::truncated(v)), c.truncated) << c.v;
    EXPECT_EQ(text(FixedPoint::ceiling(v)), c.ceiling) << c.v;
    EXPECT_EQ(FixedPoint::ceiling(v).decimals(), v.decimals()) << c.v;
    EXPECT_EQ(v.toInt(), c.toInt) << c.v;
  }
  // Values outside the int32 range stop at its ends instead of wrapping.
  EXPECT_EQ(F("3000000000.0").toInt(), INT32_MAX);
  EXPECT_EQ(F("-3000000000.0").toInt(), INT32_MIN);
  EXPECT_EQ(F("-2147483648.4").toInt(), INT32_MIN);
  int64_t big = 0;
  // A magnitude of 2^63 fits int64 only with a minus sign, since INT64_MAX is 2^63 - 1; the same
  // magnitude without the sign is refused below.
  EXPECT_TRUE(FixedPoint(0, 0x80000000u, 0).setNegative().toInt64(big));
  EXPECT_EQ(big, INT64_MIN);
  EXPECT_FALSE(FixedPoint(0, 0x80000000u, 0).toInt64(big));
  // The fraction comes back as a whole number in units of the last decimal. roundedInteger gives a
  // magnitude, so -2.5 yields 3 without its sign.
  EXPECT_EQ(F("1.25").fractionDigits(), 25u);
  EXPECT_EQ(F("-2.5").roundedInteger().toU64(), 3u);
}

TEST(FixedPoint, IncrementPowerAndRescaling) {
  // The step from -0.25 to 0.75 crosses zero: the magnitude has to be taken from one and the sign
  // to change, where -2.5 just loses one.
  struct {
    const char* v;
    const char* next;
  } steps[] = {{"-1.0", "0.0"}, {"-0.25", "0.75"}, {"-2.5", "-1.5"}, {"1.5", "2.5"}};
  for (const auto& s : steps) {
    FixedPoint v = F(s.v);
    EXPECT_EQ(text(v.increment()), s.next) << s.v;
  }
  FixedPoint p = FixedPoint::power(F("2.000000"), 10);
  EXPECT_EQ(text(p), "1024.0");
  EXPECT_EQ(p.decimals(), 6);
  // Every product rounds: 1.5 * (1.5 * 1.5 = 2.3) = 3.5, not 3.4 (3.375).
  EXPECT_EQ(text(FixedPoint::power(F("1.5"), 3)), "3.5");
  // The zeroth power takes the process default for its decimals and not the two of 123.45.
  FixedPoint one = FixedPoint::power(F("123.45"), 0);
  EXPECT_EQ(one.decimals(), FixedPoint::defaultDecimals());
  EXPECT_EQ(text(one), "1.0");

  // The second argument chooses rounding (true) or cutting off (false). A cut that leaves zero
  // must drop the sign too, as for -0.004.
  FixedPoint r = F("2.345");
  EXPECT_EQ(text(r.setDecimals(2, true)), "2.35");
  r = F("-2.345");
  EXPECT_EQ(text(r.setDecimals(2, false)), "-2.34");
  r = F("-0.004");
  EXPECT_EQ(text(r.setDecimals(2, false)), "0.0");
  EXPECT_FALSE(r.isNegative());
  // This is 2^64 - 1 thousandths, so a fourth decimal would need ten times that magnitude.
  r = F("18446744073709551.615");
  EXPECT_TRUE(r.setDecimals(4, true).overflowed());
  EXPECT_EQ(FixedPoint::clampDecimals(0), 1);
  EXPECT_EQ(FixedPoint::clampDecimals(-4), 1);
  EXPECT_EQ(FixedPoint::clampDecimals(12), 9);
}

TEST(FixedPoint, DefaultDecimalsIsAProcessSetting) {
  // The setting is shared by the whole process, so the old value is put back for tests that run
  // later.
  int saved = FixedPoint::defaultDecimals();
  FixedPoint::setDefaultDecimals(6);
  EXPECT_EQ(FixedPoint::power(F("7.0"), 0).decimals(), 6);
  FixedPoint::setDefaultDecimals(saved);
}

TEST(FixedPoint, ComparesExactlyAcrossDecimals) {
  struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"0.50", "0.5", 0}, {"0.51", "0.5", 1},   {"0.5", "0.51", -1}, {"-0.51", "-0.5", -1},
      {"-1.0", "0.0", -1}, {"0.0", "-0.000001", 1}, {"3.0", "2.999999999", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixedPoint::compare(F(c.a), F(c.b)), c.expected) << c.a << " vs " << c.b;
    // Swapping the operands must flip the sign. In 3.0 against 2.999999999, rounding the right
    // side to one decimal as the sum does would wrongly make them equal.
    EXPECT_EQ(FixedPoint::compare(F(c.b), F(c.a)), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(FixedPoint, FromIntAndDouble) {
  EXPECT_EQ(text(FixedPoint::fromInt(-7, 2)), "-7.0");
  EXPECT_EQ(FixedPoint::fromInt(-7, 2).decimals(), 2);
  // The magnitude of INT32_MIN does not fit int32, and with nine decimals it is about 2.1 * 10^18,
  // still below 2^64. INT64_MAX with six decimals is not.
  EXPECT_EQ(text(FixedPoint::fromInt(INT32_MIN, 9)), "-2147483648.0");
  EXPECT_TRUE(FixedPoint::fromInt(INT64_MAX, 6).overflowed());
  EXPECT_EQ(text(FixedPoint::fromDouble(1.0 / 3.0, 6)), "0.333333");
  EXPECT_EQ(text(FixedPoint::fromDouble(-2.5, 0)), "-2.5");
  EXPECT_EQ(text(FixedPoint::fromDouble(-0.0001, 3)), "0.0");
  EXPECT_FALSE(FixedPoint::fromDouble(-0.0001, 3).isNegative());
  EXPECT_TRUE(FixedPoint::fromDouble(1e300, 2).overflowed());
  EXPECT_DOUBLE_EQ(F("-1.25").toDouble(), -1.25);
}

// ---- agreement with exact rational arithmetic ----

struct Exact {
  i128 scaled;  // value * 10^decimals, signed
  int decimals;
};

// For the exponents used here, 0 to 9; zero or less gives 1.
i128 pow10(int n) {
  i128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// n / d rounded half away from zero, for d > 0.
i128 roundDiv(i128 n, i128 d) {
  // Divides magnitudes and puts the sign back, so halves go away from zero on both sides: -25 / 10
  // gives 2 remainder 5, then 3, then -3.
  i128 m = n < 0 ? -n : n;
  i128 q = m / d, r = m % d;
  if (2 * r >= d) ++q;
  return n < 0 ? -q : q;
}

// The first magnitude that no longer fits the 64 bits of a FixedPoint.
constexpr i128 kLimit = (i128(1) << 64);

Exact exact(const FixedPoint& v) {
  i128 m = static_cast<i128>(v.magnitude().toU64());
  return {v.isNegative() ? -m : m, v.decimals()};
}

// Expected text of an exact result, or "overflow".
std::string expectedText(u128 magnitude, bool negative, int decimals) {
  // Must be tested before the split into two words, which would drop the higher bits unnoticed.
  if (magnitude >= static_cast<u128>(kLimit)) return "overflow";
  FixedPoint v(static_cast<uint32_t>(magnitude), static_cast<uint32_t>(magnitude >> 32),
               negative ? -decimals : decimals);
  return text(v);
}

std::string expectedText(i128 scaled, int decimals) {
  return expectedText(static_cast<u128>(scaled < 0 ? -scaled : scaled), scaled < 0, decimals);
}

// Maps the overflow flag to the same word that expectedText uses, so one text comparison covers
// both the value and the fault.
std::string actualText(const FixedPoint& v) { return v.overflowed() ? "overflow" : text(v); }

TEST(FixedPoint, AgreesWithExactRationalArithmeticOnRandomOperands) {
  std::mt19937_64 rng(777);
  // Mixes small, one-word, any-length and full-width magnitudes, since evenly drawn 64-bit values
  // would hardly ever be small. Zero is never given a minus sign.
  auto operand = [&] {
    uint64_t m;
    switch (rng() % 4) {
      case 0: m = rng() % 100000; break;
      case 1: m = rng() & 0xFFFFFFFFu; break;
      case 2: m = rng() >> (rng() % 64); break;
      default: m = rng(); break;
    }
    int d = 1 + static_cast<int>(rng() % 9);
    bool negative = rng() % 2 && m != 0;
    return FixedPoint(static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32), negative ? -d : d);
  };
  for (int i = 0; i < 100000; ++i) {
    FixedPoint a = operand(), b = operand();
    Exact x = exact(a), y = exact(b);
    const int d = x.decimals, e = y.decimals;
    const std::string what = text(a) + " , " + text(b);

    // Sum: the right operand rounded half away from zero to d decimals.
    i128 aligned = e >= d ? roundDiv(y.scaled, pow10(e - d)) : y.scaled * pow10(d - e);
    // An overflow while aligning counts even if adding the left operand would bring the sum back
    // into range.
    bool alignOverflow = aligned >= kLimit || aligned <= -kLimit;
    std::string sum = alignOverflow ? "overflow" : expectedText(x.scaled + aligned, d);
    std::string difference = alignOverflow ? "overflow" : expectedText(x.scaled - aligned, d);
    ASSERT_EQ(actualText(FixedPoint::plus(a, b)), sum) << what;
    ASSERT_EQ(actualText(FixedPoint::minus(a, b)), difference) << what;

    // Product and quotient: exact, rounded once to d decimals.
    const bool negative = a.isNegative() != b.isNegative();
    // Widened before multiplying: two magnitudes below 2^64 give a product below 2^128, which just
    // fits the unsigned type but could exceed the signed one.
    const u128 ma = a.magnitude().toU64(), mb = b.magnitude().toU64();
    const u128 scale = static_cast<u128>(pow10(e));
    u128 product = ma * mb, q = product / scale;
    if (2 * (product % scale) >= scale) ++q;
    ASSERT_EQ(actualText(FixedPoint::times(a, b)), expectedText(q, negative, d)) << what;
    if (mb != 0) {
      // The dividend is scaled by the right operand's decimals so that the quotient comes out in
      // units of the left one's. It stays below 2^64 * 10^9, well within 128 bits.
      u128 num = ma * scale, quotient = num / mb;
      if (2 * (num % mb) >= mb) ++quotient;
      ASSERT_EQ(actualText(FixedPoint::dividedBy(a, b)), expectedText(quotient, negative, d))
          << what;
    }

    // Comparison by value.
    i128 l = x.scaled * pow10(9 - d), r = y.scaled * pow10(9 - e);
    ASSERT_EQ(FixedPoint::compare(a, b), l < r ? -1 : (l > r ? 1 : 0)) << what;

    // The text form reads back as the same value.
    const char* end = nullptr;
    std::string t = text(a);
    // The decimals must be passed in, because a text such as "3.0" no longer tells how many the
    // value had.
    FixedPoint back = FixedPoint::scan(t.c_str(), &end, d);
    ASSERT_EQ(text(back), t);
    ASSERT_EQ(back.decimals(), d);
    ASSERT_EQ(end, t.c_str() + t.size());
  }
}

}  // namespace
