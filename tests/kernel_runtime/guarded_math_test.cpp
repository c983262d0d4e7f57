// Rounding and guarded arithmetic: the rounding edge values, the guarded
// reports, the pending-error rule and the defined results for operands a
// 32-bit conversion cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel_runtime/guarded_math.h"

namespace {

// Runs the rounding and guarded functions over tables of operands and checks the result together
// with the code and message left in an error record. A record that already holds an error makes
// the functions return 0, so table cases each start with a fresh one. Rounding is also compared
// bit by bit with a plain floor formula, and the conversion to 32 bits is checked beyond its
// range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using rounding_fn = double (*)(int, double, error_record*);
struct rounding_case {
  const char* name;
  rounding_fn fn;
  int decimals;
  double x, expected;
};

// Half up moves ties toward plus infinity, while up and down work away from zero and toward it.
// The slack lifts values just short of a half: 0.49999999 misses it by 1e-8 and becomes 1,
// 0.4999999 misses it by 1e-7 and becomes 0. Decimal inputs need this, because 1.005 is stored
// slightly below its written value and would otherwise round to 1.00.
TEST(RoundingTest, EdgeValues) {
  const rounding_case cases[] = {
      {"half up 2.5", round_half_up, 0, 2.5, 3},
      {"half up -2.5 goes toward +inf", round_half_up, 0, -2.5, -2},
      {"half up -0.5", round_half_up, 0, -0.5, 0},
      {"half up -2.5000001", round_half_up, 0, -2.5000001, -3},
      {"half up within the slack", round_half_up, 0, 0.49999999, 1},
      {"half up beyond the slack", round_half_up, 0, 0.4999999, 0},
      {"half up 1.005", round_half_up, 2, 1.005, 1.01},
      {"half up -1.005", round_half_up, 2, -1.005, -1.0},
      {"half up 2.675", round_half_up, 2, 2.675, 2.68},
      {"half up 0.125", round_half_up, 2, 0.125, 0.13},
      {"half up 1.0005 to 3", round_half_up, 3, 1.0005, 1.001},
      {"half up 0.00005 to 4", round_half_up, 4, 0.00005, 0.0001},
      {"half up decimals below 0 act as 0", round_half_up, -4, 2.5, 3},
      {"half up decimals above 9 act as 9", round_half_up, 12, 0.1234567891, 0.123456789},
      {"up -2.5", round_up, 0, -2.5, -3},
      {"up 0.4999999", round_up, 0, 0.4999999, 1},
      {"up exact value stays", round_up, 2, 1.25, 1.25},
      {"down 2.5", round_down, 0, 2.5, 2},
      {"down -2.5", round_down, 0, -2.5, -2},
      {"down 0.49999999", round_down, 0, 0.49999999, 0},
      {"down within the slack", round_down, 0, 2.999999999, 3},
      {"truncate equals down", round_truncate, 0, -2.7, -2},
      {"down decimals above 9", round_down, 40, 1.5, 1.5},
  };
  for (const rounding_case& c : cases) {
    SCOPED_TRACE(c.name);
    error_record error;
    // This comparison allows a few units in the last place and treats both zeros as equal; exact
    // bits are the subject of the next test.
    EXPECT_DOUBLE_EQ(c.fn(c.decimals, c.x, &error), c.expected);
    EXPECT_EQ(error.code, 0);
  }
}

// round_half_up as written with std::floor (for 0, 2, 3 or 4 decimals): the
// rounding must keep every bit of it (signed zeros, halves, huge and
// non-finite values).
double reference_half_up(int decimals, double x) {
  const double scale = decimals == 0 ? 1.0 : decimals == 2 ? 100.0 : decimals == 3 ? 1000.0 : 10000.0;
  // Only the fraction is scaled, so a huge x is not multiplied. The floor also makes the fraction
  // non-negative for negative x.
  const double f = std::floor(x);
  const double s = (x - f) * scale;
  const double g = std::floor(s);
  // For -1.005 to 2 decimals, f is -2, s about 99.5 and g 99; the rest reaches a half, so the
  // result is 100 / 100 - 2 = -1. With NaN the comparison is false and the last return passes the
  // NaN on.
  if ((s - g) + kRoundingSlack >= 0.5) return (g + 1.0) / scale + f;
  return g / scale + f;
}

TEST(RoundingTest, HalfUpKeepsEveryBitOfTheFloorFormula) {
  // 4503599627370496 is 2^52, from where on doubles have no fraction; the value before it still
  // ends in a half. 9.2e18 fits in a signed 64-bit integer, -9.3e18 does not.
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.005, -1.005, 2.675, -2.675, 1e-300,
                                -1e-300, 4503599627370495.5, -4503599627370495.5,
                                4503599627370496.0, -4503599627370497.0, 9.2e18, -9.3e18,
                                1e300, -1e300, kInf, -kInf, kNaN};
  // The fixed seed makes a failing value come up again in the next run.
  std::mt19937_64 random(26);
  for (int i = 0; i < 20000; ++i) {
    const double magnitude = std::ldexp(1.0, static_cast<int>(random() % 120) - 60);
    // Gives -1000 to 1000 in steps of 0.001, scaled by a power of two from 2^-60 to 2^59. The
    // conversion to double comes before the subtraction, as the unsigned value would wrap below
    // zero.
    values.push_back((static_cast<double>(random() % 2000001) - 1000000.0) / 1000.0 * magnitude);
  }
  for (double x : values) {
    for (int decimals : {0, 2, 3, 4}) {
      const double got = round_half_up(decimals, x, nullptr);
      const double want = reference_half_up(decimals, x);
      uint64_t a, b;
      // Comparing with == would accept -0.0 for 0.0 and reject equal NaNs, so the bits are
      // compared.
      std::memcpy(&a, &got, sizeof a);
      std::memcpy(&b, &want, sizeof b);
      ASSERT_EQ(a, b) << x << " to " << decimals << " decimals";
    }
  }
}

TEST(RoundingTest, NonFiniteInputsGiveNoUndefinedBehaviour) {
  error_record error;
  EXPECT_TRUE(std::isnan(round_half_up(2, kNaN, &error)));
  // Infinity minus its own floor is NaN, so half up cannot keep an infinity, whereas round_up
  // does.
  EXPECT_TRUE(std::isnan(round_half_up(0, kInf, &error)));
  EXPECT_EQ(round_up(2, -kInf, &error), -kInf);
}

struct guarded_case {
  const char* name;
  double (*fn)(double, double, const char*, error_record*);
  double a, b;
  double expected;
  int32_t code;
  std::string message;
};

// Fits a function of one operand to the two-operand signature of the table; the second operand is
// ignored.
double call_sqrt(double x, double, const char* rule, error_record* e) { return safe_sqrt(x, rule, e); }
double call_ln(double x, double, const char* rule, error_record* e) { return safe_ln(x, rule, e); }

// Contains the rule name that the loop passes to each call, so the two must change together.
const std::string kDivision = "Division durch Null in Formel 'Beitraege_ermitteln'.";

// Divisors up to and including 2^-52 in size, about 2.2e-16, count as zero, so 1e-16 reports and
// 1e-15 divides. For powers, the exponent -2^31 has no positive counterpart in 32 bits, and
// results out of range end as infinity or 0 without a report.
TEST(GuardedArithmeticTest, ResultsAndReports) {
  // Modulo works on operands cut to 32 bits: 7.9 and 3.9 give 7 mod 3 = 1, and a divisor of 0.5 or
  // NaN becomes 0 and reports. 1e12 saturates at 2147483647, leaving 7 for divisor 10; -1e12
  // saturates at -2147483648, leaving -8. INT_MIN by -1 needs its own handling, since the plain
  // C++ operation is undefined.
  const guarded_case cases[] = {
      {"divide", safe_divide, 1, 4, 0.25, 0, ""},
      {"divide by 1e-16 reports", safe_divide, 1, 1e-16, 0, 2, kDivision},
      {"divide by -2^-52 reports", safe_divide, 1, -kZeroThreshold, 0, 2, kDivision},
      {"divide by 1e-15 divides", safe_divide, 1, 1e-15, 1e15, 0, ""},
      {"mod 10003 10", safe_int_mod, 10003, 10, 3, 0, ""},
      {"mod keeps the dividend's sign", safe_int_mod, -7, 3, -1, 0, ""},
      {"mod truncates operands", safe_int_mod, 7.9, 3.9, 1, 0, ""},
      {"mod divisor 0.5 reports", safe_int_mod, 7, 0.5, 0, 2, kDivision},
      {"mod INT_MIN by -1 is 0", safe_int_mod, -2147483648.0, -1, 0, 0, ""},
      {"mod saturates large dividends", safe_int_mod, 1e12, 10, 7, 0, ""},
      {"mod saturates negative dividends", safe_int_mod, -1e12, 10, -8, 0, ""},
      {"mod of NaN dividend", safe_int_mod, kNaN, 10, 0, 0, ""},
      {"mod by NaN reports", safe_int_mod, 7, kNaN, 0, 2, kDivision},
      {"mod by infinity", safe_int_mod, 7, kInf, 7, 0, ""},
      {"power 2^3", safe_power, 2, 3, 8, 0, ""},
      {"power 2^-2", safe_power, 2, -2, 0.25, 0, ""},
      {"power 0^-1", safe_power, 0, -1, 0, 0, ""},
      {"power 5^0", safe_power, 5, 0, 1, 0, ""},
      {"power (-2)^3", safe_power, -2, 3, -8, 0, ""},
      {"power 4^0.5", safe_power, 4, 0.5, 2, 0, ""},
      {"power (-8)^(1/3) reports", safe_power, -8, 1.0 / 3, 0, 7,
       "Potenzierung einer negativen Zahl in Formel 'Beitraege_ermitteln'."},
      {"power (-1)^(2^31-1)", safe_power, -1, 2147483647.0, -1, 0, ""},
      {"power 1^(-2^31)", safe_power, 1, -2147483648.0, 1, 0, ""},
      {"power overflows to infinity", safe_power, -10, 2147483647.0, -kInf, 0, ""},
      {"power underflows to zero", safe_power, 0.5, 2000000001.0, 0, 0, ""},
      {"sqrt 9", call_sqrt, 9, 0, 3, 0, ""},
      {"sqrt -1e-17 is 0", call_sqrt, -1e-17, 0, 0, 0, ""},
      {"sqrt -1e-15 reports", call_sqrt, -1e-15, 0, 0, 5,
       "Negativer Radikand in Formel 'Beitraege_ermitteln'."},
      {"sqrt NaN reports", call_sqrt, kNaN, 0, 0, 5,
       "Negativer Radikand in Formel 'Beitraege_ermitteln'."},
      {"ln e", call_ln, std::exp(1.0), 0, 1, 0, ""},
      {"ln 0 reports", call_ln, 0, 0, 0, 6,
       "Logarithmus einer nicht positiven Zahl in Formel 'Beitraege_ermitteln'."},
  };
  for (const guarded_case& c : cases) {
    SCOPED_TRACE(c.name);
    error_record error;
    EXPECT_DOUBLE_EQ(c.fn(c.a, c.b, "Beitraege_ermitteln", &error), c.expected);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(std::string(error.message), c.message);
  }
}

TEST(GuardedArithmeticTest, APendingErrorMakesEveryFunctionYieldZero) {
  error_record error;
  safe_divide(1, 0, "Kalenderjahr_ermitteln", &error);
  ASSERT_EQ(error.code, 2);
  // Copied now, so that a later call overwriting the record's text would be noticed.
  const std::string pending = error.message;
  EXPECT_EQ(pending, "Division durch Null in Formel 'Kalenderjahr_ermitteln'.");
  // Many operands would give a nonzero result or a different code without the pending error, such
  // as 5 for the root of -4. The array calls may read results[0], because a braced list is
  // evaluated from left to right.
  const double results[] = {
      round_half_up(0, 2.5, &error), round_up(0, 2.5, &error), round_down(0, 2.5, &error),
      round_truncate(0, 2.5, &error), safe_divide(1, 0, "other", &error),
      safe_int_mod(7, 0, "other", &error), safe_sqrt(-4, "other", &error),
      safe_ln(-1, "other", &error), safe_power(-8, 0.5, "other", &error),
      square(3, &error), absolute(-3, &error), sign_tol(-3, &error),
      array_min(1, results, &error), array_max(1, results, &error), random_unit(&error)};
  for (double r : results) EXPECT_EQ(r, 0.0);
  EXPECT_EQ(error.code, 2);
  EXPECT_EQ(std::string(error.message), pending);
}

TEST(GuardedArithmeticTest, LongRuleNamesAreCutToTwoHundredCharacters) {
  error_record error;
  const std::string rule(300, 'R');
  safe_divide(1, 0, rule.c_str(), &error);
  EXPECT_EQ(std::string(error.message),
            "Division durch Null in Formel '" + std::string(200, 'R') + "'.");
  // The text takes 31 + 200 + 2 = 233 characters, so bytes 233 to 400 must be zero, not just the
  // one that ends the string.
  for (int i = static_cast<int>(std::string(error.message).size()); i < 401; ++i) {
    ASSERT_EQ(error.message[i], 0);
  }
}

TEST(SmallFunctionsTest, ValuesAndTies) {
  // One record serves all calls, so the check of its code at the end covers each of them.
  error_record error;
  EXPECT_EQ(square(-3, &error), 9);
  EXPECT_EQ(absolute(-2.5, &error), 2.5);
  EXPECT_EQ(sign_tol(-0.1, &error), -1);
  EXPECT_EQ(sign_tol(0.0, &error), 0);
  EXPECT_EQ(sign_tol(kNaN, &error), 0);
  EXPECT_EQ(differs_tol(1, 1), 0);
  EXPECT_EQ(differs_tol(1, 1.0000001), 1);
  const double v[] = {3, -1, 7, -1, 7};
  EXPECT_EQ(array_min(5, v, &error), -1);
  EXPECT_EQ(array_max(5, v, &error), 7);
  EXPECT_EQ(array_min(0, v, &error), 3) << "n <= 0 gives the first element";
  EXPECT_EQ(array_max(-2, v, &error), 3);
  // A null array yields 0 and is not reported as an error.
  EXPECT_EQ(array_min(3, nullptr, &error), 0);
  const double r = random_unit(&error);
  EXPECT_GE(r, 0.0);
  EXPECT_LE(r, 1.0);
  EXPECT_EQ(error.code, 0);
}

TEST(TruncateToInt32Test, DefinedForEveryDouble) {
  // Values beyond the range stop at the nearest limit, where a plain cast would be undefined.
  // 2147483647.5 needs no clamping in principle, as cutting its fraction already gives INT32_MAX.
  const struct {
    double x;
    int32_t expected;
  } cases[] = {{2.9, 2},          {-2.9, -2},          {kNaN, 0},
               {kInf, INT32_MAX}, {-kInf, INT32_MIN},  {3e9, INT32_MAX},
               {-3e9, INT32_MIN}, {2147483647.5, INT32_MAX}, {-2147483648.7, INT32_MIN},
               {-0.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(truncate_to_int32(c.x), c.expected) << c.x;
}

}  // namespace
