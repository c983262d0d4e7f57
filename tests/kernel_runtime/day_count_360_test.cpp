// 30/360 day arithmetic on YYYYMMDD dates.
#include <gtest/gtest.h>

#include "kernel_runtime/day_count_360.h"

namespace {

// Pins down day differences and date shifts on a calendar of twelve 30-day months, along with
// their behaviour on extreme input and pending errors. Day 31 is not cut to 30 when counting:
// January 31 to February 1 is 30 + 1 - 31 = 0 days. The tables also hold each alias to the same
// results.
TEST(Days360Test, CountsMonthsAsThirtyDays) {
  const struct {
    int32_t from, to, days;
  } cases[] = {
      {20200131, 20200201, 0},   {20200101, 20201231, 360}, {20200115, 20200315, 60},
      {20200228, 20200301, 3},   {20201231, 20200101, -360},
      {INT32_MIN, INT32_MAX, 154620815},   // extreme inputs do not overflow
  };
  for (const auto& c : cases) {
    error_record error;
    EXPECT_EQ(days_360(c.from, c.to, &error), c.days) << c.from << " -> " << c.to;
    EXPECT_EQ(days_360_alias(c.from, c.to, &error), c.days);
  }
}

// A result past the end of February falls back to its real last day, leap years included, yet
// adding 0 leaves even February 30 unchanged.
TEST(AddDays360Test, MovesDatesOnTheThirtyDayCalendar) {
  const struct {
    int32_t date, n, expected;
  } cases[] = {
      {20200115, 20, 20200205},  {20200115, 15, 20200130},  {20201220, 15, 20210105},
      {20201120, 15, 20201205},  {20200105, -10, 20191225}, {20200130, -30, 20191230},
      {20200315, -45, 20200130}, {20200101, -1, 20191230},  {20201231, -31, 20201130},
      {20200131, 1, 20200202},   {20200115, 360, 20210115}, {20200115, -360, 20190115},
      {20200130, 30, 20200229},  {20210130, 30, 20210228},  {21000130, 30, 21000228},
      {20000130, 30, 20000229},  {20200230, 0, 20200230},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh record, since a pending error would turn the result into 0.
    error_record error;
    EXPECT_EQ(add_days_360(c.date, c.n, &error), c.expected) << c.date << " + " << c.n;
    EXPECT_EQ(add_days_360_alias(c.date, c.n, &error), c.expected);
  }
}

TEST(AddDays360Test, ExtremeDayCountsSaturateInsteadOfOverflowing) {
  error_record error;
  EXPECT_EQ(add_days_360(20200115, INT32_MAX, &error), INT32_MAX);
  EXPECT_EQ(add_days_360(20200115, INT32_MIN, &error), INT32_MIN);
}

TEST(Days360Test, APendingErrorGivesZero) {
  error_record error;
  error.code = 2;
  EXPECT_EQ(days_360(20200101, 20201231, &error), 0);
  EXPECT_EQ(add_days_360(20200115, 20, &error), 0);
}

}  // namespace
