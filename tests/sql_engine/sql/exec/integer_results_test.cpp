// Results that a 32-bit reading of a value would cut, over stored values and
// literals: integer functions and casts beyond 32 bits (exact, or 813 past
// 64 bits), counts and exponents beyond 32 bits, dates that arithmetic takes
// below the year 100, and AVG over values whose exact sum passes the
// NUMERIC bound.
#include <string>
#include <vector>

#include "sql_engine/foundation/numbers/fixed_point.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

struct Case {
  const char* sql;
  Lines rows;  // or the one line of its error
};

class IntegerResults : public ::testing::Test {
 protected:
  // At the six decimals of a process with a JDBC driver, where NUMERIC
  // arithmetic holds up to about 1.8 * 10^13.
  void SetUp() override {
    saved_ = FixedPoint::defaultDecimals();
    FixedPoint::setDefaultDecimals(6);
    ASSERT_EQ(db.run("CREATE TABLE W (K INTEGER, I INTEGER, F FLOAT, N NUMERIC(14,2), DA DATE)"), testing::Outcome{});
    ASSERT_EQ(db.run("INSERT INTO W (K, I, F, N, DA) VALUES (1, 3000000000, 3.0E9, 3000000000.4, {d '2000-01-01'})").count, 1);
  }
  void TearDown() override { FixedPoint::setDefaultDecimals(saved_); }
  testing::SqlSession db;
  int saved_ = 3;
};

TEST_F(IntegerResults, BeyondThirtyTwoBitsAreExactOrAnOverflow) {
  const Case cases[] = {
      {"SELECT TIMESTAMPDIFF(SQL_TSI_SECOND, {ts '1950-01-01 00:00:00'}, {ts '2024-01-01 00:00:00'}) FROM W", {"2335219200"}},
      {"SELECT TIMESTAMPDIFF(SQL_TSI_SECOND, {d '1950-01-01'}, {d '2024-01-01'}) FROM W", {"2335219200"}},
      {"SELECT TIMESTAMPDIFF(SQL_TSI_SECOND, {ts '2024-01-01 00:00:00'}, {ts '1950-01-01 00:00:00'}) FROM W", {"-2335219200"}},
      {"SELECT TIMESTAMPDIFF(SQL_TSI_MINUTE, {ts '1000-01-01 00:00:00'}, {ts '9999-12-31 00:00:00'}) FROM W", {"4733540640"}},
      {"SELECT TIMESTAMPDIFF(SQL_TSI_MINUTE, {d '1000-01-01'}, {d '9999-12-31'}) FROM W", {"4733540640"}},
      {"SELECT TIMESTAMPADD(SQL_TSI_SECOND, 3000000000, {ts '1950-01-01 00:00:00'}) FROM W", {"2045-01-24 05:20:00"}},
      {"SELECT TIMESTAMPADD(SQL_TSI_SECOND, 0 - 3000000000, {ts '2045-01-24 05:20:00'}) FROM W", {"1950-01-01 00:00:00"}},
      {"SELECT TIMESTAMPADD(SQL_TSI_SECOND, I, {ts '1950-01-01 00:00:00'}) FROM W", {"2045-01-24 05:20:00"}},
      {"SELECT TIMESTAMPADD(SQL_TSI_DAY, 4294967297, DA), "
       "TIMESTAMPADD(SQL_TSI_SECOND, 1.0E30, {ts '1950-01-01 00:00:00'}) FROM W",
       {"NULL|NULL"}},
      // Only a day's remainder of the count moves a time: exact however large.
      {"SELECT TIMESTAMPADD(SQL_TSI_SECOND, 4294967296, {t '00:00:00'}) FROM W", {"06:28:16"}},
      {"SELECT CAST(F AS INTEGER), CAST(I AS INTEGER), CAST(N AS INTEGER), CAST('3000000000' AS INTEGER) FROM W",
       {"3000000000|3000000000|3000000000|3000000000"}},
      {"SELECT CAST(0 - F AS INTEGER), CAST(0 - N AS INTEGER), CAST('-3000000000' AS INTEGER), CAST('+007' AS INTEGER) FROM W",
       {"-3000000000|-3000000000|-3000000000|+007"}},
      {"SELECT K FROM W WHERE CAST(I AS INTEGER) = I AND CAST(F AS INTEGER) = I", {"1"}},
      {"SELECT CAST(1.0E30 AS INTEGER) FROM W", {"Numeric Overflow [813] at line 1 col 13"}},
      {"SELECT CAST(F * 1.0E20 AS INTEGER), K FROM W", {"Numeric Overflow [813]"}},
      {"SELECT CAST('99999999999999999999' AS INTEGER) FROM W", {"Numeric Overflow [813] at line 1 col 13"}},
      {"SELECT MOD(F, 7), MOD(5000000000, 4000000000), MOD(I, 4000000000), MOD(0 - I, 7), MOD(I, 0 - 1) FROM W",
       {"4|1000000000|3000000000|-4|0"}},
      {"SELECT MOD(I * 1000, 7000000000000), MOD(7, I), MOD(I, 0) FROM W", {"3000000000000|7|NULL"}},
      {"SELECT MOD(1.0E30, 7) FROM W", {"Numeric Overflow [813] at line 1 col 12"}},
      {"SELECT MOD(F * 1.0E20, 7) FROM W", {"Numeric Overflow [813]"}},
      {"SELECT BITAND(3000000000, 1), BITAND(I, 4000000000) FROM W", {"0|2722105344"}},
      // Counts and exponents beyond 32 bits: a FLOAT count is no negative
      // one, and an exponent keeps its parity.
      {"SELECT LEFT('abc', 3.0E9), SUBSTRING('abcdef', 2, 3.0E9), RIGHT('abc', 3000000000) FROM W", {"abc|bcdef|abc"}},
      {"SELECT SPACE(3.0E9) FROM W", {"Result too large [814] at line 1 col 14"}},
      {"SELECT CHAR(3000000065), ASCII(CHAR(I + 66)) FROM W", {"A|66"}},
      {"SELECT POWER(-1, 4294967296), POWER(-1, 4294967297), POWER(1, 5000000000), POWER(2, 0 - 4294967296) FROM W",
       {"1|-1|1|0"}},
      {"SELECT POWER(-1.0, 4294967296), POWER(-1.0E0, 4294967297), POWER(0.5E0, 4294967296) FROM W", {"1.0|-1.0|0.0"}},
      {"SELECT POWER(2.0E0, I) FROM W", {"Numeric Overflow [813]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(db.rowsOrError(c.sql), c.rows) << c.sql;
}

TEST_F(IntegerResults, DatesBelowTheYearOneHundredReadAsThemselvesAndAreStoredAsNull) {
  const Case cases[] = {
      {"SELECT YEAR(TIMESTAMPADD(SQL_TSI_YEAR, 0 - 1950, DA)), YEAR(TIMESTAMPADD(SQL_TSI_YEAR, 0 - 1999, DA)) FROM W", {"50|1"}},
      {"SELECT YEAR(TIMESTAMPADD(SQL_TSI_YEAR, 0 - 1500, DA)), "
       "MONTH(TIMESTAMPADD(SQL_TSI_DAY, 0 - 1, TIMESTAMPADD(SQL_TSI_YEAR, 0 - 1950, DA))) FROM W",
       {"500|12"}},
      {"SELECT TIMESTAMPADD(SQL_TSI_YEAR, 0 - 1950, DA), DAYNAME(TIMESTAMPADD(SQL_TSI_YEAR, 0 - 1950, DA)) FROM W",
       {"01.01.  50|SATURDAY"}},
      {"SELECT TIMESTAMPDIFF(SQL_TSI_DAY, TIMESTAMPADD(SQL_TSI_YEAR, 0 - 1950, DA), DA) FROM W", {"712222"}},
      {"SELECT K FROM W WHERE TIMESTAMPADD(SQL_TSI_YEAR, 0 - 1950, DA) < {d '1000-01-01'}", {"1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(db.rowsOrError(c.sql), c.rows) << c.sql;
  for (const char* years : {"1950", "1999", "1500"}) {
    ASSERT_EQ(db.run("UPDATE W SET DA = {d '2000-01-01'}").count, 1);
    ASSERT_EQ(db.run(std::string("UPDATE W SET DA = TIMESTAMPADD(SQL_TSI_YEAR, 0 - ") + years + ", DA)").count, 1);
    EXPECT_EQ(db.rowsOrError("SELECT K, DA FROM W"), Lines{"1|NULL"}) << years;
  }
}

// 2,000 values an INTEGER column holds, whose exact sum (2 * 10^13) passes
// what NUMERIC arithmetic holds at six decimals: SUM is the overflow, AVG
// their average, also per group and through the grouping that runs while
// rows arrive.
TEST_F(IntegerResults, AverageOfValuesInRangeWhoseSumPassesTheNumericBound) {
  ASSERT_EQ(db.run("CREATE TABLE A (K INTEGER, G INTEGER, I INTEGER, N NUMERIC(15,2), S INTEGER)"), testing::Outcome{});
  ASSERT_EQ(db.run("BEGIN TRANSACTION").error, "");
  for (int k = 1; k <= 2000; ++k) {
    // N alternates 9999999999999.99 and 0.01 (their mean 5 * 10^12);
    // S holds small values whose exact sum stays in range.
    const std::string n = k % 2 == 0 ? "9999999999999.99" : "0.01";
    ASSERT_EQ(db.run("INSERT INTO A (K, G, I, N, S) VALUES (" + std::to_string(k) + ", " + std::to_string(k % 2) +
                     ", 9999999999, " + n + ", " + std::to_string(k) + ")")
                  .count,
              1);
  }
  ASSERT_EQ(db.run("COMMIT").error, "");
  const Case cases[] = {
      {"SELECT AVG(I) FROM A", {"9999999999.0"}},
      {"SELECT SUM(I) FROM A", {"Numeric Overflow [813]"}},
      {"SELECT AVG(N), AVG(S), AVG(DISTINCT I) FROM A", {"5000000000000.0|1000.5|9999999999.0"}},
      {"SELECT G, AVG(I), AVG(S) FROM A GROUP BY G ORDER BY G", {"0|9999999999.0|1001.0", "1|9999999999.0|1000.0"}},
      {"SELECT G, COUNT(*) FROM A GROUP BY G HAVING AVG(I) > 9999999998 ORDER BY G", {"0|1000", "1|1000"}},
  };
  for (const Case& c : cases) EXPECT_EQ(db.rowsOrError(c.sql), c.rows) << c.sql;
}

}  // namespace
}  // namespace lomasql::querytest
