// Texts of doubles as the C library writes and reads them in the "C"
// locale, compared with the C library itself under that locale, while the
// process runs under the locale its environment names. ctest runs these
// once more with LC_ALL naming a locale whose decimal mark is a comma
// (LOMASQL_COMMA_LOCALE=required), the way a JVM started by a German user
// sets it.
#include "sql_engine/foundation/numbers/c_number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace lomasql;

class CNumberText : public ::testing::Test {
 protected:
  // The references are taken under the "C" locale, the code under test runs
  // under the environment's.
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  static void enterEnvironmentLocale() {
    const char* name = std::setlocale(LC_ALL, "");
    const char* required = std::getenv("LOMASQL_COMMA_LOCALE");
    if (required == nullptr || std::strcmp(required, "required") != 0) return;
    ASSERT_NE(name, nullptr) << "the locale LC_ALL names is missing (LOCPATH?)";
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the C library should write a comma under " << name;
  }
};

TEST_F(CNumberText, FormatsAsPrintfOfTheCLocale) {
  const double values[] = {0.0, -0.0, 1.5, 2.25, 0.5, 2.5, -0.5, 1.0 / 3, 123456.7890125, 1e300,
                           -1.7976931348623157e308, 5e-324, 0.125, 1e-7, HUGE_VAL, -HUGE_VAL, std::nan("")};
  const int decimals[] = {0, 1, 3, 6, 17};
  std::vector<std::string> expected;
  for (double x : values) {
    for (int d : decimals) {
      std::vector<char> text(400);
      std::snprintf(text.data(), text.size(), "%.*f", d, x);
      expected.emplace_back(text.data());
    }
  }
  enterEnvironmentLocale();
  size_t k = 0;
  for (double x : values) {
    for (int d : decimals) {
      char text[400];
      const int n = c_number_text::formatFixed(text, sizeof text, x, d);
      EXPECT_EQ(expected[k], text) << x << " with " << d << " decimals";
      EXPECT_EQ(static_cast<int>(expected[k].size()), n);
      ++k;
    }
  }
}

TEST_F(CNumberText, FormatCutsToItsCapacityAndCountsTheWholeText) {
  enterEnvironmentLocale();
  char text[8] = "xxxxxxx";
  EXPECT_EQ(c_number_text::formatFixed(text, 4, -1234.5, 1), 7);
  EXPECT_STREQ(text, "-12");
  EXPECT_EQ(c_number_text::formatFixed(text, 0, 99.0, 0), 2);
  EXPECT_STREQ(text, "-12") << "nothing is written without room";
}

TEST_F(CNumberText, ReadsAsStrtodOfTheCLocale) {
  const char* texts[] = {"1.5", "  -2.25e3xyz", "+.5", "-.5e", "1e+", "7.", "abc", "", " \t\n", "--1", "+-1",
                         "-+1", ".", "1,5", "1e400", "-1e400", "1e-400", "-0.0001e-330", "0.00001e312",
                         "123456789012345678901234567890", "4.9e-324", "1e-310", "inf", "-Infinity", "nan",
                         "000000000000000000000000000000000000001e5"};
  struct Read {
    double value;
    long used;
  };
  std::vector<Read> expected;
  for (const char* t : texts) {
    char* end = nullptr;
    const double v = std::strtod(t, &end);
    expected.push_back({v, static_cast<long>(end - t)});
  }
  enterEnvironmentLocale();
  for (size_t k = 0; k < std::size(texts); ++k) {
    const char* end = nullptr;
    const double v = c_number_text::parse(texts[k], &end);
    EXPECT_EQ(expected[k].used, end - texts[k]) << '"' << texts[k] << '"';
    if (std::isnan(expected[k].value)) {
      EXPECT_TRUE(std::isnan(v)) << texts[k];
    } else {
      EXPECT_EQ(expected[k].value, v) << texts[k];
      EXPECT_EQ(std::signbit(expected[k].value), std::signbit(v)) << texts[k];
    }
  }
}

TEST_F(CNumberText, HexadecimalTextsReadAsTheirLeadingZero) {
  enterEnvironmentLocale();
  const char text[] = "0x10";
  const char* end = nullptr;
  EXPECT_EQ(c_number_text::parse(text, &end), 0.0);
  EXPECT_EQ(end, text + 1);
  EXPECT_EQ(c_number_text::parse("2.25"), 2.25) << "no end asked for";
}

}  // namespace
