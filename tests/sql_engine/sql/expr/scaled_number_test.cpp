// NUMERIC texts and constants as whole numbers at the NUMERIC decimals: the
// forms read and refused, and for every pair the same order as the two
// values parsed to FixedPoint, which the comparison of a stored field
// against a constant falls back to.
#include <string>

#include "condition_test_support.h"
#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/sql/expr/scaled_number.h"

namespace condtest {
namespace {

TEST(ScaledNumber, TextsAreReadExactlyOrRefused) {
  struct Row {
    const char* text;
    int decimals;
    bool read;
    int64_t value;
  };
  const Row rows[] = {
      {"900.50", 3, true, 900500},
      {"-0.01", 3, true, -10},
      {"-0.00", 3, true, 0},
      {"+7", 2, true, 700},
      {"12345678.99", 3, true, 12345678990},
      {"999999999999999.9", 3, true, 999999999999999900},  // 18 digits at 3 decimals
      {"1000000000000000", 3, false, 0},                   // 19 digits: beyond the word
      {"1.2345", 3, false, 0},                             // FixedPoint rounds it
      {"1.234", 3, true, 1234},
      {"12.", 3, false, 0},
      {".5", 3, false, 0},
      {"", 3, false, 0},
      {"-", 3, false, 0},
      {"1e3", 3, false, 0},
      {"1:5", 3, false, 0},   // the bytes next to the digits are no digits
      {"1.2/", 3, false, 0},
      {"+-1", 3, false, 0},
      {"-.5", 3, false, 0},
      {" 1", 3, false, 0},
      {"1", 0, false, 0},
  };
  for (const Row& r : rows) {
    int64_t value = 0;
    EXPECT_EQ(scaledNumericText(r.text, r.decimals, &value), r.read) << "'" << r.text << "'";
    if (r.read) { EXPECT_EQ(value, r.value) << "'" << r.text << "'"; }
  }
}

using ScaledConstantTest = ConditionTest;

// Every pair of a read text and a read constant orders as FixedPoint orders
// their values at the same decimals; a constant with non-zero digits beyond
// those decimals is refused (rounding them away would make 0.0004 equal to
// 0, which an index, keeping every digit, does not), as are constants of
// other kinds.
TEST_F(ScaledConstantTest, OrdersAsFixedPointAndRefusesOtherKinds) {
  constexpr int kDecimals = 3;
  const char* texts[] = {"900.50", "900.00", "-0.01", "0", "12345678.99", "-3", "1.235", "1.234"};
  const char* numbers[] = {"900.5", "900", "-0.010", "0.0004", "0.0005", "1.2345", "-12345678.99", "99999999999"};
  ScaledConstant kept;
  auto sign = [](int64_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); };
  for (const char* number : numbers) {
    SQLConst* c = N(number);
    const bool finer = std::string(number) == "0.0004" || std::string(number) == "0.0005" ||
                       std::string(number) == "1.2345";
    if (finer) {
      int64_t theirs = 0;
      EXPECT_FALSE(kept.valueOf(c, kDecimals, &theirs)) << number;
      SQLTerm::release(c);
      continue;
    }
    for (const char* text : texts) {
      int64_t mine = 0, theirs = 0;
      ASSERT_TRUE(scaledNumericText(text, kDecimals, &mine)) << text;
      ASSERT_TRUE(kept.valueOf(c, kDecimals, &theirs)) << number;
      EXPECT_EQ(sign(mine - theirs),
                FixedPoint::compare(FixedPoint::parse(text, kDecimals), FixedPoint::parse(number, kDecimals)))
          << text << " against " << number;
    }
    SQLTerm::release(c);
  }
  for (int32_t i : {0, -7, 2147483647}) {
    SQLConst* c = I(i);
    int64_t value = 0;
    ASSERT_TRUE(kept.valueOf(c, kDecimals, &value));
    EXPECT_EQ(value, int64_t{i} * 1000);
    SQLTerm::release(c);
  }
  for (SQLConst* other : {F("1.5"), C("1"), static_cast<SQLConst*>(SQLNumConst::nullValue()->addRef())}) {
    int64_t value = 0;
    EXPECT_FALSE(kept.valueOf(other, kDecimals, &value));
    SQLTerm::release(other);
  }
  kept.clear();
}

}  // namespace
}  // namespace condtest
