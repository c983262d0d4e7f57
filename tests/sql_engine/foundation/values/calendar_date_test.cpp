// The calendar date: day numbers against std::chrono, week numbers, the
// validating constructor, the text reader and the dBASE form.
#include "sql_engine/foundation/values/calendar_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

namespace {

using namespace lomasql;

using namespace std::chrono;

// std::chrono counts days from 1970-01-01, which is Julian Day 2440588.
constexpr int64_t kUnixEpochJulian = 2440588;

// Local time, since tm_year counts from 1900 and the texts without a year are expected to take the
// current one.
unsigned currentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<unsigned>(local.tm_year + 1900);
}

// A null date formats as empty text, which is why "" stands for "no date" in the tables below.
std::string dmy(const Date& d) { return Date::format(d); }

// The Gregorian calendar also before 1582, as chrono's: the days a DATE
// holds, from the year 1000 on.
TEST(CalendarDate, AgreesWithChronoForEveryDayFrom1000To9999) {
  const sys_days first = year{1000} / January / 1;
  const sys_days last = year{9999} / December / 31;
  for (sys_days day = first; day <= last; day += days{1}) {
    const year_month_day ymd{day};
    const unsigned y = static_cast<unsigned>(static_cast<int>(ymd.year()));
    const unsigned m = static_cast<unsigned>(ymd.month());
    const unsigned d = static_cast<unsigned>(ymd.day());
    // The chrono count is negative before 1970, so the offset is added in 64 bits before the cast
    // to unsigned: 1 January 1000 is -354285 + 2440588 = 2086303.
    const uint32_t expected =
        static_cast<uint32_t>(day.time_since_epoch().count() + kUnixEpochJulian);
    // Argument order differs between calls: toJulian and split go month, day, year, while the Date
    // constructor and set go day, month, year. Swapped arguments compile without complaint.
    const uint32_t jdn = Date::toJulian(m, d, y);
    ASSERT_EQ(jdn, expected) << y << '-' << m << '-' << d;
    Date date(jdn);
    unsigned sm, sd, sy;
    date.split(sm, sd, sy);
    ASSERT_TRUE(sm == m && sd == d && sy == y) << y << '-' << m << '-' << d;
    // Weekdays run from 1 for Monday to 7 for Sunday, the ISO numbering.
    ASSERT_EQ(date.weekday(), weekday{day}.iso_encoding()) << y << '-' << m << '-' << d;
    // Week of the year: Monday weeks, week 1 holds 1 January when that is a
    // Monday to Thursday.
    const sys_days newYear = ymd.year() / January / 1;
    // w is the weekday of 1 January with Monday as 0, t the day of the year from 1. In 2006 w is
    // 6: 1 January gives (1 + 6 - 1) / 7 = 0 and 2 January gives 7 / 7 = 1. In 2008 w is 1, so 31
    // December gives 366 / 7 + 1 = 53. Unlike ISO weeks, no day is moved into a week of the
    // neighbouring year.
    const unsigned w = weekday{newYear}.iso_encoding() - 1;
    const unsigned t = static_cast<unsigned>((day - newYear).count()) + 1;
    ASSERT_EQ(date.weekOfYear(), (t + w - 1) / 7 + (w < 4 ? 1 : 0)) << y << '-' << m << '-' << d;
    ASSERT_EQ(Date(d, m, y).dayNumber(), jdn);
  }
}

TEST(CalendarDate, SplitInvertsToJulianDownToYearZero) {
  // Day by day from 1 March of year 0, so each leap-year pattern before 1760 is crossed, including
  // the 400-year rule; the two functions must undo each other on every one.
  for (uint32_t n = Date::toJulian(3, 1, 0); n < Date::toJulian(3, 1, 1760); ++n) {
    Date date(n);
    unsigned m, d, y;
    date.split(m, d, y);
    ASSERT_EQ(Date::toJulian(m, d, y), n);
    ASSERT_TRUE(Date::dayFitsMonth(m, d, y)) << n;
  }
  EXPECT_EQ(Date::toJulian(3, 1, 0), Date::kFirstDay + 1);
}

TEST(CalendarDate, WorkedDays) {
  EXPECT_EQ(Date::toJulian(1, 1, 2000), 2451545u);
  // Britain dropped 3 to 13 September 1752 when it changed calendars; here these days exist and
  // follow each other without a gap.
  EXPECT_EQ(Date::toJulian(9, 14, 1752), Date::toJulian(9, 13, 1752) + 1);
  EXPECT_EQ(Date(Date::toJulian(1, 1, 2000)).weekday(), 6u);
  EXPECT_EQ(Date(Date::toJulian(5, 7, 2006)).weekday(), 7u);
  // Days beyond the month run on.
  EXPECT_EQ(Date::toJulian(2, 31, 2006), Date::toJulian(3, 3, 2006));
  // February 2008 has 29 days, so day 31 lands two days later, on 2 March; in 2006 it is three
  // days, 3 March.
  EXPECT_EQ(Date::toJulian(2, 31, 2008), Date::toJulian(3, 2, 2008));
  // Day 0 is the last day of the month before, and month 0 is December of the year before.
  EXPECT_EQ(Date::toJulian(1, 0, 2006), Date::toJulian(12, 31, 2005));
  EXPECT_EQ(Date::toJulian(0, 15, 2006), Date::toJulian(12, 15, 2005));
  EXPECT_EQ(Date(Date::toJulian(1, 1, 2000)).toDouble(), 2451545.0);
}

TEST(CalendarDate, WeekOfYear) {
  struct {
    unsigned d, m, y, week;
  } cases[] = {{1, 1, 2006, 0},   {2, 1, 2006, 1},   {29, 12, 2008, 53}, {31, 12, 2008, 53},
               {1, 1, 2009, 1},   {3, 1, 2010, 0},   {4, 1, 2010, 1},    {31, 12, 2012, 53}};
  // The rows sit on the year's edges: 3 January 2010 is a Sunday before the first Monday week and
  // counts as week 0, the next day as week 1. Late December stays in week 53.
  for (const auto& c : cases) {
    EXPECT_EQ(Date(c.d, c.m, c.y).weekOfYear(), c.week) << c.d << '.' << c.m << '.' << c.y;
  }
  EXPECT_EQ(Date().weekOfYear(), 0u);
}

TEST(CalendarDate, ValidatingConstructorAndSet) {
  struct {
    unsigned d, m, y;
    const char* text;  // "" = the null date
  } cases[] = {
      {29, 2, 1900, ""},  {29, 2, 2000, "29.02.2000"}, {13, 9, 1752, "13.09.1752"},
      {1, 1, 1000, "01.01.1000"}, {31, 12, 999, ""}, {1, 1, 10000, ""},
      {14, 9, 1752, "14.09.1752"}, {1, 1, 5, "01.01.1905"}, {1, 0, 2006, ""},
      {1, 13, 2006, ""},  {0, 5, 2006, ""}, {31, 4, 2006, ""},
  };
  // The constructor takes years 1000 to 9999 and reads a small year such as 5 as 1905. A refused
  // date becomes null and prints one warning, so an empty text and a warning must come together.
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    Date date(c.d, c.m, c.y);
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dmy(date), c.text) << c.d << '.' << c.m << '.' << c.y;
    EXPECT_EQ(warning, *c.text ? "" : "Date::_ctor_: Invalid date specified\n");
  }
  Date date(7, 5, 2006);
  // A refused set() leaves the old date standing, unlike the constructor, which ends up null.
  EXPECT_EQ(date.set(31, 4, 2006), 0);
  EXPECT_EQ(dmy(date), "07.05.2006");
  EXPECT_EQ(date.set(7, 5, 1000), 1);  // no lower bound and no two-digit rule
  EXPECT_EQ(date.year(), 1000u);
  // All zeros is the way to set a null date and counts as success.
  EXPECT_EQ(date.set(0, 0, 0), 1);
  EXPECT_TRUE(date.isNull());
  EXPECT_EQ(Date::isValid(29, 2, 0), 0);  // year 0 counts as 1900 here
  // Zero day and month pass this check, so it is weaker than isValid and no proof of a real
  // calendar day.
  EXPECT_EQ(Date::isValidDmy(0, 0, 2006), 1);
  EXPECT_EQ(Date::isLeapYear(2000) + Date::isLeapYear(1900) + Date::isLeapYear(2008), 2);
}

TEST(CalendarDate, ReadsDateTexts) {
  // Texts with a missing year or with 00 are expected to read as the current year, so the
  // expectation is built at run time.
  const unsigned thisYear = currentYear();
  const std::string mayThisYear = "07.05." + std::to_string(thisYear);
  // The pattern, not the look of the text, decides the order: "2006-05-07" read as "dmy" gives
  // 20.05.1907. Two-digit years mean 19xx, so 06 is 1906. Month names are German, in any case and
  // short or long (Mai, Mrz, Dezember); "Dec" and the incomplete "Ma" fail. Without a day in the
  // pattern, the first of the month is taken. A leading blank or an unknown pattern letter makes
  // the read fail.
  struct {
    const char* text;
    const char* pattern;
    std::string expected;
  } cases[] = {
      {"07.05.2006", "dmy", "07.05.2006"},  {"7.5.2006", "dmy", "07.05.2006"},
      {"7-5-2006", "dmy", "07.05.2006"},    {"7/5/2006", "dmy", "07.05.2006"},
      {"07052006", "dmy", "07.05.2006"},    {"7.MAI.2006", "dmy", "07.05.2006"},
      {"7 mai 2006", "dmy", "07.05.2006"},  {"7. Mai .2006", "dmy", "07.05.2006"},
      {"7.Mrz.2006", "dmy", "07.03.2006"},  {"7.Dezember.2006", "dmy", "07.12.2006"},
      {"7.5.06", "dmy", "07.05.1906"},      {"070506", "dmy", "07.05.1906"},
      {"7.5.", "dmy", mayThisYear},         {"7.5.00", "dmy", mayThisYear},
      {"7.5.1000", "dmy", "07.05.1000"},    {"2006-05-07", "dmy", "20.05.1907"},
      {"05.2006", "my", "01.05.2006"},      {"052006", "my", "01.05.2006"},
      {"2006/5/7", "ymd", "07.05.2006"},    {"31.04.2006", "dmy", ""},
      {"7.Dec.2006", "dmy", ""},            {"", "dmy", ""},
      {"   ", "dmy", ""},                   {" 7.5.2006", "dmy", ""},
      {"7.5.2006", "dmyx", ""},             {"7.5.2006", "dxy", ""},
      {"7.Ma.2006", "dmy", ""},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    Date date(c.text, c.pattern);
    // Unlike the numeric constructor, the text constructor must fail silently.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(dmy(date), c.expected) << '"' << c.text << "\" " << c.pattern;
    Date again;
    EXPECT_EQ(Date::parse(again, c.text, c.pattern), c.expected.empty() ? 0 : 1) << c.text;
  }
  EXPECT_TRUE(Date(nullptr, "dmy").isNull());
}

TEST(CalendarDate, DbaseForm) {
  struct {
    const char* field;
    const char* expected;
  } reads[] = {
      {"20060507", "07.05.2006"}, {"        ", ""},           {"17520913", "13.09.1752"},
      {"10000101", "01.01.1000"}, {"09991231", ""},           {" 9991231", ""},
      {"17520914", "14.09.1752"}, {"20060231", "03.03.2006"}, {"20060100", "31.12.2005"},
      {"20061301", ""},
  };
  // Each row starts from a real date, so a blank or refused field has to clear it. The call
  // returns 1 even then; only a null pointer gives 0. Days run on here, "20060231" becoming
  // 03.03.2006 and "20060100" 31.12.2005, but month 13 and years below 1000 give the null date.
  for (const auto& r : reads) {
    Date date(7, 5, 2006);
    EXPECT_EQ(date.fromDbf(r.field), 1);
    EXPECT_EQ(dmy(date), r.expected) << '"' << r.field << '"';
  }
  Date date(7, 5, 2006);
  EXPECT_EQ(date.fromDbf(nullptr), 0);
  EXPECT_TRUE(date.isNull());

  // Eight characters plus the terminator; the initializer already sets the ninth byte, so reading
  // the buffer as a string works whether or not toDbf writes one.
  char out[9] = "xxxxxxxx";
  EXPECT_EQ(Date(7, 5, 2006).toDbf(out), out);
  EXPECT_EQ(std::string(out), "20060507");
  Date().toDbf(out);
  EXPECT_EQ(std::string(out), "        ");
  // Years with no place in the form, 10000 and 999 alike, are written as eight blanks, the same as
  // a null date. Reading such a field back gives null.
  Date(Date::toJulian(1, 1, 10000)).toDbf(out);
  EXPECT_EQ(std::string(out), "        ");
  Date(Date::toJulian(12, 31, 999)).toDbf(out);
  EXPECT_EQ(std::string(out), "        ");
  Date(Date::toJulian(1, 1, 1000)).toDbf(out);
  EXPECT_EQ(std::string(out), "10000101");
  EXPECT_EQ(Date().toDbf(nullptr), nullptr);
  EXPECT_STREQ(Date(7, 5, 2006).toString(), "07.05.2006");
  EXPECT_STREQ(Date().toString(), "");
}

}  // namespace
