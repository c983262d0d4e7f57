// The fleet power function: every power through the logarithm, error 7 for
// bases that rule it out, and an existing error left alone.
#include "tariff_fleet/fleet_power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr double t = 2.220446049250313e-16;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

struct power_case {
  double base, exponent;
  double expected;  // NaN: expect NaN
  bool error;
};

TEST(FleetPower, Cases) {
  const power_case cases[] = {
      {5, t, 1, false},      {5, -t, 1, false},    {0, 0, 1, false},
      {-3, 0, 1, false},     {nan, 0, 1, false},   {t, 2, 0, false},
      {0, 2, 0, false},      {-t, 2, 0, false},    {t, -1, 0, true},
      {0, -1, 0, true},      {-t, -1, 0, true},    {0, -0.5, 0, true},
      {-2, 2, 0, true},      {-2, 3, 0, true},     {10, 2, 100.00000000000004, false},
      {3, nan, nan, false},  {-1, nan, 0, true},   {0, nan, 0, true},
      {inf, 2, inf, false},  {inf, -2, 0, false},  {1, inf, nan, false},
      {10, 400, inf, false}, {10, -400, 0, false}, {nan, 2, 0, true},
  };
  for (const power_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.base << " ^ " << c.exponent);
    error_record error{};
    const double r = fleet_safe_power(c.base, c.exponent, "Formel", &error);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(r));
    } else {
      EXPECT_EQ(r, c.expected);
    }
    EXPECT_EQ(error.code, c.error ? 7 : 0);
    if (c.error) {
      EXPECT_STREQ(error.message, "Potenzierung einer negativen Zahl in Formel 'Formel'.");
    }
  }
}

TEST(FleetPower, ExistingErrorStands) {
  error_record error{};
  error.code = 2;
  std::strcpy(error.message, "Division durch Null in Formel 'A'.");
  EXPECT_EQ(fleet_safe_power(-2, 2, "B", &error), 0.0);
  EXPECT_EQ(fleet_safe_power(10, 2, "B", &error), 0.0);
  EXPECT_EQ(error.code, 2);
  EXPECT_STREQ(error.message, "Division durch Null in Formel 'A'.");
}

TEST(FleetPower, LongRuleNameIsCut) {
  error_record error{};
  std::memset(error.message, 'x', sizeof error.message);
  const std::string rule(250, 'R');
  fleet_safe_power(-1, 2, rule.c_str(), &error);
  const std::string expected =
      "Potenzierung einer negativen Zahl in Formel '" + std::string(200, 'R') + "'.";
  EXPECT_EQ(std::string(error.message), expected);
  for (std::size_t i = expected.size(); i < sizeof error.message; ++i)
    ASSERT_EQ(error.message[i], '\0');
}

}  // namespace
