// 30/360 day arithmetic on YYYYMMDD dates. Parts are taken apart with
// truncating division; intermediate sums run in 64 bits so no input
// overflows, and a result beyond 32 bits saturates.
#include "day_count_360.h"

#include <cstdint>

namespace {
// A null record counts as no pending error, so callers may pass none.
bool pending(const error_record* error) { return error != nullptr && error->code != 0; }

int32_t saturate(int64_t x) {
  if (x > INT32_MAX) return INT32_MAX;
  if (x < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(x);
}

bool is_leap_year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
}  // namespace

// From 20200115 to 20210320 gives 360 + 2 * 30 + 5 = 425. The result is negative when `to` is
// earlier. Day 31 is not reduced to 30, so 20200131 to 20200201 gives 30 - 30 = 0.
int32_t days_360(int32_t from, int32_t to, error_record* error) {
  if (pending(error)) return 0;
  const int64_t years = static_cast<int64_t>(to / 10000) - from / 10000;
  const int64_t months = static_cast<int64_t>((to / 100) % 100) - (from / 100) % 100;
  const int64_t days = static_cast<int64_t>(to % 100) - from % 100;
  return saturate(years * 360 + months * 30 + days);
}

int32_t add_days_360(int32_t date, int32_t n, error_record* error) {
  if (pending(error)) return 0;
  // Returns the date untouched, even with day 31; other shifts always end on day 30 or lower.
  if (n == 0) return date;
  const int64_t day = date % 100;
  const int64_t month = (date / 100) % 100;
  const int64_t year = date / 10000;

  const int64_t s = day + n;
  int64_t d = s % 30;
  int64_t carry;
  if (d > 0) {
    carry = s / 30;
  } else {
    // Moves the remainder into 1 to 30 and lowers the carry to match. Day 20 minus 25 gives s =
    // -5, so d becomes 25 and carry -1; day 15 plus 15 gives s = 30, so d is 30 and carry 0.
    d += 30;
    carry = n >= 0 ? (s - 1) / 30 : s / 30 - 1;
  }

  const int64_t t = month + carry;
  int64_t m = t % 12;
  int64_t y;
  if (m > 0) {
    y = year + t / 12;
  } else {
    // The same shift for months, into 1 to 12: month 11 plus 1 gives t = 12, which stays December
    // of the same year.
    m += 12;
    y = n >= 0 ? year + (t - 1) / 12 : year + t / 12 - 1;
  }

  // Runs last because it needs the final year and month. 20210215 plus 15 reaches day 30 and is
  // cut to 20210228, so days_360 between the two dates gives 13, not 15.
  if (m == 2 && d > 28) d = is_leap_year(y) ? 29 : 28;
  return saturate(y * 10000 + m * 100 + d);
}

int32_t days_360_alias(int32_t from, int32_t to, error_record* error) {
  return days_360(from, to, error);
}

int32_t add_days_360_alias(int32_t date, int32_t n, error_record* error) {
  return add_days_360(date, n, error);
}
