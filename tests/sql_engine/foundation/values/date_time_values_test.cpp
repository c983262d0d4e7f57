// DATE, TIME and TIMESTAMP constants: literals and stored forms, the date
// and time functions, interval arithmetic and differences, comparison,
// conversion, SQL text and index keys, with the empty DATE and NULL rows.
#include <cstdio>
#include <functional>

#include "value_test_support.h"

namespace valuetest {
namespace {

using DateTimeValues = ValuesTest;

// The flag says that the text still carries its quotes, so with it an unquoted text is refused.
// These readers validate strictly and give no constant for a bad literal.
SQLConst* Dq(const char* literal) { return SQLDateConst::fromLiteral(literal, true); }
SQLConst* Tq(const char* literal) { return SQLTimeConst::parse(literal, true); }
SQLConst* TSq(const char* literal) { return SQLTimeStampConst::parse(literal, true); }
// A DATE constant without a day, which behaves as NULL in most functions but is still of type
// DATE.
SQLConst* emptyDate() { return SQLDateConst::alloc(); }

// Parts may have one digit, but separators are fixed: slashes in a date or a T before the time are
// refused, and a time needs all three parts. Within them a part may be empty and counts as 0, as
// ":30:" shows. '0-0-0' is the one literal that gives the empty DATE; impossible days such as 29
// February 2006 give nothing. The stored forms are packed digits, checked for range as well:
// minute 60 and hour 25 fail.
TEST_F(DateTimeValues, Literals) {
  struct {
    const char* name;
    std::function<SQLConst*()> make;
    const char* expected;
  } cases[] = {
      {"'2006-5-7'", [] { return Dq("'2006-5-7'"); }, "DATE 07.05.2006"},
      {"'2006-05-07'", [] { return Dq("'2006-05-07'"); }, "DATE 07.05.2006"},
      {"'1000-01-01'", [] { return Dq("'1000-01-01'"); }, "DATE 01.01.1000"},
      {"'0-0-0'", [] { return Dq("'0-0-0'"); }, "DATE "},
      {"unquoted with the flag", [] { return Dq("2006-05-07"); }, "<none>"},
      {"'2006-02-29'", [] { return Dq("'2006-02-29'"); }, "<none>"},
      {"'2006-13-01'", [] { return Dq("'2006-13-01'"); }, "<none>"},
      {"'999-01-01'", [] { return Dq("'999-01-01'"); }, "<none>"},
      {"'2006/05/07'", [] { return Dq("'2006/05/07'"); }, "<none>"},
      {"create with year 12000", [] { return D(7, 5, 12000); }, "DATE 07.05.9999"},
      {"'9:5:0'", [] { return Tq("'9:5:0'"); }, "TIME 09:05:00"},
      {"'23:59:59'", [] { return Tq("'23:59:59'"); }, "TIME 23:59:59"},
      {"'24:00:00'", [] { return Tq("'24:00:00'"); }, "<none>"},
      {"'9:5'", [] { return Tq("'9:5'"); }, "<none>"},
      {"':30:'", [] { return SQLTimeConst::parse(":30:", false); }, "TIME 00:30:00"},
      {"stored 235959", [] { return SQLTimeConst::fromStorage("235959"); }, "TIME 23:59:59"},
      {"stored 246000", [] { return SQLTimeConst::fromStorage("246000"); }, "<none>"},
      {"'2006-5-7 9:5:0'", [] { return TSq("'2006-5-7 9:5:0'"); }, "TIMESTAMP 2006-05-07 09:05:00"},
      {"'9999-12-31 23:59:59'", [] { return TSq("'9999-12-31 23:59:59'"); }, "TIMESTAMP 9999-12-31 23:59:59"},
      {"'2006-05-07'", [] { return TSq("'2006-05-07'"); }, "<none>"},
      {"'2006-02-30 10:00:00'", [] { return TSq("'2006-02-30 10:00:00'"); }, "<none>"},
      {"'2006-05-07T10:00:00'", [] { return TSq("'2006-05-07T10:00:00'"); }, "<none>"},
      {"stored timestamp", [] { return SQLTimeStampConst::fromStorage("20060507090500"); },
       "TIMESTAMP 2006-05-07 09:05:00"},
      {"stored 9999 timestamp", [] { return SQLTimeStampConst::fromStorage("99991231235959"); },
       "TIMESTAMP 9999-12-31 23:59:59"},
      {"stored bad hour", [] { return SQLTimeStampConst::fromStorage("20060507250000"); }, "<none>"},
      {"stored blank", [] { return SQLTimeStampConst::fromStorage("              "); }, "<none>"},
  };
  for (const auto& c : cases) {
    // Standard error is captured for every row so that warnings do not clutter the test output;
    // the text is checked for one row only.
    testing::internal::CaptureStderr();
    EXPECT_EQ(describe(c.make()), c.expected) << c.name;
    std::string err = testing::internal::GetCapturedStderr();
    // Picked by its name, so renaming that row in the table would silently drop the check of the
    // warning. The year is cut to 9999 while day and month stay.
    if (std::string(c.name) == "create with year 12000") {
      EXPECT_EQ(err, "SQLDateConst::create: year too large - adjusted\n");
    }
  }
}

// DAYOFWEEK counts from Sunday as 1, whereas Date::weekday() gives Sunday 7. WEEK is the same
// number as Date::weekOfYear(): 7 May 2006 is day 127 of a year starting on a Sunday, (127 + 6 -
// 1) / 7 = 18.
TEST_F(DateTimeValues, DateFunctions) {
  struct {
    // Adding months, quarters or years keeps the day number and lets it run on past a short month
    // instead of stopping at its end: 31 January 2006 plus a month is "31 February", so 3 March,
    // or 2 March in 2008. 29 February 2008 plus a year is 1 March 2009. As a result, adding a
    // month and taking it away again need not give the starting date.
    const char* name;
    // Hours move a DATE only by whole days: 23 hours change nothing and -48 go back two days. Past
    // the upper end the year is held at 9999, while a result below the year 1000 is the empty
    // DATE. A NULL amount or an empty receiver gives the empty DATE too.
    std::function<SQLConst*()> run;
    // Differences are receiver minus argument in complete units, rounded toward zero. 28 February
    // against 31 January is 0 months because day 28 has not reached 31; 16 January against 15
    // March is -1, the second month lacking a day; ten days back is -1 week. A DATE counts as
    // midnight, so 8 May against 10:00 on 7 May is 14 hours. An INTEGER argument gives 0, a NULL
    // one gives NULL.
    const char* expected;
  } cases[] = {
      {"DAYOFWEEK", [] { return D(7, 5, 2006)->dayofweek(); }, "INTEGER 1"},
      {"DAYNAME", [] { return D(7, 5, 2006)->dayname(); }, "CHAR SUNDAY"},
      {"MONTHNAME", [] { return D(7, 5, 2006)->monthname(); }, "CHAR MAY"},
      {"WEEK", [] { return D(7, 5, 2006)->week(); }, "INTEGER 18"},
      {"WEEK 31.12.2008", [] { return D(31, 12, 2008)->week(); }, "INTEGER 53"},
      {"QUARTER", [] { return D(7, 5, 2006)->quarter(); }, "INTEGER 2"},
      {"DAYOFYEAR", [] { return D(7, 5, 2006)->dayofyear(); }, "INTEGER 127"},
      {"DAYOFMONTH", [] { return D(7, 5, 2006)->dayofmonth(); }, "INTEGER 7"},
      {"YEAR", [] { return D(7, 5, 2006)->year(); }, "INTEGER 2006"},
      {"HOUR of a DATE", [] { return D(7, 5, 2006)->hour(); }, "INTEGER 0"},
      {"YEAR of empty", [] { return emptyDate()->year(); }, "NULL:NUMERIC(10) "},
      {"DAYNAME of empty", [] { return emptyDate()->dayname(); }, "CHAR "},
      {"31 Jan + 1 month", [] { return D(31, 1, 2006)->addMonth(I(1)); }, "DATE 03.03.2006"},
      {"31 Jan 2008 + 1 month", [] { return D(31, 1, 2008)->addMonth(I(1)); }, "DATE 02.03.2008"},
      {"31 Mar + 1 month", [] { return D(31, 3, 2006)->addMonth(I(1)); }, "DATE 01.05.2006"},
      {"31 Mar - 1 month", [] { return D(31, 3, 2006)->addMonth(I(-1)); }, "DATE 03.03.2006"},
      {"15 Jan - 1 month", [] { return D(15, 1, 2006)->addMonth(I(-1)); }, "DATE 15.12.2005"},
      {"15 Jan + 1 quarter", [] { return D(15, 1, 2006)->addQuarter(I(1)); }, "DATE 15.04.2006"},
      {"29 Feb + 1 year", [] { return D(29, 2, 2008)->addYear(I(1)); }, "DATE 01.03.2009"},
      {"+ 10 days", [] { return D(25, 12, 2006)->addDay(I(10)); }, "DATE 04.01.2007"},
      {"+ 2 weeks", [] { return D(25, 12, 2006)->addWeek(I(2)); }, "DATE 08.01.2007"},
      {"+ 23 hours", [] { return D(7, 5, 2006)->addHour(I(23)); }, "DATE 07.05.2006"},
      {"- 48 hours", [] { return D(7, 5, 2006)->addHour(I(-48)); }, "DATE 05.05.2006"},
      {"+ NULL days", [] { return D(7, 5, 2006)->addDay(NUL()); }, "DATE "},
      {"empty + 1 day", [] { return emptyDate()->addDay(I(1)); }, "DATE "},
      {"+ 8000 years capped", [] { return D(7, 5, 2006)->addYear(I(8000)); }, "DATE 07.05.9999"},
      {"- 3000 years", [] { return D(7, 5, 2006)->addYear(I(-3000)); }, "DATE "},
      {"diffMonth 28.02 vs 31.01", [] { return D(28, 2, 2006)->diffMonth(D(31, 1, 2006)); }, "INTEGER 0"},
      {"diffMonth 15.03 vs 15.01", [] { return D(15, 3, 2006)->diffMonth(D(15, 1, 2006)); }, "INTEGER 2"},
      {"diffMonth 16.01 vs 15.03", [] { return D(16, 1, 2006)->diffMonth(D(15, 3, 2006)); }, "INTEGER -1"},
      {"diffQuarter", [] { return D(15, 12, 2006)->diffQuarter(D(15, 1, 2006)); }, "INTEGER 3"},
      {"diffWeek", [] { return D(1, 5, 2006)->diffWeek(D(11, 5, 2006)); }, "INTEGER -1"},
      {"diffYear 28.02.09 vs 29.02.08", [] { return D(28, 2, 2009)->diffYear(D(29, 2, 2008)); }, "INTEGER 0"},
      {"diffDay", [] { return D(7, 5, 2006)->diffDay(D(1, 5, 2006)); }, "INTEGER 6"},
      {"diffHour vs TIMESTAMP", [] { return D(8, 5, 2006)->diffHour(TS("2006-05-07 10:00:00")); }, "INTEGER 14"},
      {"diffDay vs INTEGER", [] { return D(8, 5, 2006)->diffDay(I(3)); }, "INTEGER 0"},
      {"diffDay vs NULL", [] { return D(8, 5, 2006)->diffDay(NUL()); }, "NULL:NUMERIC(10) "},
      {"diffDay of empty", [] { return emptyDate()->diffDay(D(8, 5, 2006)); }, "NULL:NUMERIC(10) "},
  };
  for (const auto& c : cases) {
    // Captured only to keep warnings out of the output; the text is thrown away and the value
    // alone counts.
    testing::internal::CaptureStderr();
    EXPECT_EQ(describe(c.run()), c.expected) << c.name;
    testing::internal::GetCapturedStderr();
  }
}

// A TIME wraps around at midnight and has no day to carry into: 23:30 plus an hour is 00:30, and
// adding days leaves it unchanged. A TIMESTAMP carries over, so the same hour moves it to the next
// date.
TEST_F(DateTimeValues, TimeFunctions) {
  struct {
    // diffHour subtracts hour numbers without looking at the minutes: 11:00 against 10:59 is 1,
    // although only 60 seconds apart. For a TIMESTAMP, 00:10 against 23:50 the evening before is
    // likewise 1 hour, but 20 minutes and 1200 seconds. This differs from diffMonth, which counts
    // complete months.
    const char* name;
    // T and TS also give a constant for unreadable text such as "x"; asking it for a part then
    // answers NULL of its own type. A NULL amount gives a NULL too, not the unchanged value.
    std::function<SQLConst*()> run;
    const char* expected;
  } cases[] = {
      {"23:30 + 1 hour", [] { return T("23:30:00")->addHour(I(1)); }, "TIME 00:30:00"},
      {"00:30 - 1 hour", [] { return T("00:30:00")->addHour(I(-1)); }, "TIME 23:30:00"},
      {"+ 86400 seconds", [] { return T("10:11:12")->addSecond(I(86400)); }, "TIME 10:11:12"},
      {"- 1 second from midnight", [] { return T("00:00:00")->addSecond(I(-1)); }, "TIME 23:59:59"},
      {"+ 90 minutes", [] { return T("23:00:00")->addMinute(I(90)); }, "TIME 00:30:00"},
      {"+ days", [] { return T("10:00:00")->addDay(I(5)); }, "TIME 10:00:00"},
      {"+ NULL hours", [] { return T("10:00:00")->addHour(NUL()); }, "NULL:TIME "},
      {"diffMinute", [] { return T("11:30:00")->diffMinute(T("10:00:00")); }, "INTEGER 90"},
      {"diffHour no borrow", [] { return T("11:00:00")->diffHour(T("10:59:00")); }, "INTEGER 1"},
      {"diffSecond", [] { return T("11:00:00")->diffSecond(T("10:59:00")); }, "INTEGER 60"},
      {"diffDay", [] { return T("11:00:00")->diffDay(T("10:59:00")); }, "INTEGER 0"},
      {"diffHour vs NULL", [] { return T("11:00:00")->diffHour(NUL()); }, "NULL:NUMERIC(10) "},
      {"HOUR", [] { return T("09:05:07")->hour(); }, "INTEGER 9"},
      {"SECOND", [] { return T("09:05:07")->second(); }, "INTEGER 7"},
      {"HOUR of unreadable", [] { return T("x")->hour(); }, "NULL:TIME "},
      {"TS + 1 hour", [] { return TS("2006-05-07 23:30:00")->addHour(I(1)); }, "TIMESTAMP 2006-05-08 00:30:00"},
      {"TS - 1 hour", [] { return TS("2006-05-07 00:30:00")->addHour(I(-1)); }, "TIMESTAMP 2006-05-06 23:30:00"},
      {"TS + 1 month", [] { return TS("2006-01-31 10:00:00")->addMonth(I(1)); }, "TIMESTAMP 2006-03-03 10:00:00"},
      {"TS + 1 quarter", [] { return TS("2006-01-15 10:00:00")->addQuarter(I(1)); }, "TIMESTAMP 2006-04-15 10:00:00"},
      {"TS + 1 week", [] { return TS("2006-01-15 10:00:00")->addWeek(I(1)); }, "TIMESTAMP 2006-01-22 10:00:00"},
      {"TS + NULL", [] { return TS("2006-01-15 10:00:00")->addDay(NUL()); }, "NULL:TIMESTAMP "},
      {"TS diffMinute", [] { return TS("2006-05-08 00:10:00")->diffMinute(TS("2006-05-07 23:50:00")); }, "INTEGER 20"},
      {"TS diffHour", [] { return TS("2006-05-08 00:10:00")->diffHour(TS("2006-05-07 23:50:00")); }, "INTEGER 1"},
      {"TS diffSecond", [] { return TS("2006-05-08 00:10:00")->diffSecond(TS("2006-05-07 23:50:00")); }, "INTEGER 1200"},
      {"TS diffMonth", [] { return TS("2006-03-15 10:00:00")->diffMonth(D(15, 1, 2006)); }, "INTEGER 2"},
      {"TS HOUR", [] { return TS("2006-05-07 09:05:00")->hour(); }, "INTEGER 9"},
      {"TS HOUR unreadable", [] { return TS("2006-05-07")->hour(); }, "NULL:TIMESTAMP "},
      {"TS WEEK", [] { return TS("2006-05-07 09:05:00")->week(); }, "INTEGER 18"},
      {"TS DAYNAME", [] { return TS("2006-05-07 09:05:00")->dayname(); }, "CHAR SUNDAY"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.run()), c.expected) << c.name;
}

TEST_F(DateTimeValues, ComparisonsConversionsAndTexts) {
  {
    // The values are compared several times, so they are kept in Held instead of being made anew
    // for each line.
    Held d(D(7, 5, 2006)), ts(TS("2006-05-07 10:00:00")), d8(D(8, 5, 2006)), e(emptyDate());
    Held n(NUL()), i(I(1)), t10(T("10:00:00")), t959(T("09:59:59")), ch(C("x"));
    // The receiver decides what is compared: a DATE looks at the day only and finds the two equal,
    // while a TIMESTAMP takes the DATE as midnight and answers the difference in seconds, 10 *
    // 3600 = 36000. Swapping the operands therefore does not simply flip the sign.
    EXPECT_EQ(d->compare(ts.c), 0);
    EXPECT_EQ(ts->compare(d.c), 36000);
    // On different days the answer is just a sign, not a number of seconds.
    EXPECT_EQ(ts->compare(d8.c), -1);
    EXPECT_LT(e->compare(d.c), 0);
    // Against other types the result is a fixed order: NULL comes first, and DATE sorts before
    // INTEGER. Below, TIME sorts after DATE and before CHAR.
    EXPECT_EQ(d->compare(n.c), 1);
    EXPECT_EQ(d->compare(i.c), -1);
    EXPECT_GT(t10->compare(t959.c), 0);
    EXPECT_EQ(t10->compare(d.c), 1);
    EXPECT_EQ(t10->compare(ch.c), -1);
    SQLConst* ev = e->evaluate();
    // Evaluating an empty DATE yields the one shared null value, compared here by address; it is
    // released like any other result.
    EXPECT_EQ(ev, SQLDateConst::nullValue());
    SQLTerm::release(ev);
  }
  struct {
    const char* name;
    std::function<SQLConst*()> value;
    // Called when the row runs, so the table holds functions and no type objects.
    SQLType* (*target)();
    // A TIMESTAMP splits into its parts, and a DATE becomes midnight. An empty DATE turns into a
    // NULL INTEGER, where a filled one has no conversion. The last row shows that DATE to CHAR
    // does not reverse: the text is written as 07.05.2006, but a CHAR is read as year-month-day,
    // so the way back gives the empty DATE.
    const char* expected;
  } conversions[] = {
      {"TS to DATE", [] { return TS("2006-05-07 10:00:00"); }, SQLType::date, "DATE 07.05.2006"},
      {"TS to TIME", [] { return TS("2006-05-07 10:00:00"); }, SQLType::time, "TIME 10:00:00"},
      {"TS to CHAR", [] { return TS("2006-05-07 10:00:00"); }, SQLType::char255, "CHAR 2006-05-07 10:00:00"},
      {"DATE to TS", [] { return D(7, 5, 2006); }, SQLType::timestamp, "TIMESTAMP 2006-05-07 00:00:00"},
      {"DATE to CHAR", [] { return D(7, 5, 2006); }, SQLType::char255, "CHAR 07.05.2006"},
      {"DATE to INTEGER", [] { return D(7, 5, 2006); }, SQLType::integer10, "<none>"},
      {"empty DATE to INTEGER", emptyDate, SQLType::integer10, "NULL:NUMERIC(10) "},
      {"TIME to CHAR", [] { return T("09:05:00"); }, SQLType::char255, "CHAR 09:05:00"},
      {"TIME to DATE", [] { return T("09:05:00"); }, SQLType::date, "<none>"},
      {"CHAR of a DATE back to DATE", [] { return C("07.05.2006"); }, SQLType::date, "DATE "},
  };
  for (const auto& c : conversions) {
    EXPECT_EQ(describe(c.value()->convertTo(c.target())), c.expected) << c.name;
  }
  // The literal is written without leading zeros, a form the reader above accepts. An empty DATE
  // has no literal and is written as NULL.
  EXPECT_EQ(sql(D(7, 5, 2006)), "D'2006-5-7'");
  EXPECT_EQ(sql(emptyDate()), "NULL");
  EXPECT_EQ(sql(T("09:05:00")), "T'09:05:00'");
  EXPECT_EQ(sql(TS("2006-05-07 09:05:00")), "TS'2006-05-07 09:05:00'");
  EXPECT_EQ(take(emptyDate()), "");

  char key[20];
  // In and out: the space available going in, the key length coming out. It must be set again
  // before each call. The space has to be one byte more than the key, so a DATE of 8 bytes needs 9
  // and is refused with 8; TIME needs 7 for 6 bytes and TIMESTAMP 15 for 14.
  uint32_t room = 9;
  Held d(D(7, 5, 2006)), t(T("09:05:00")), ts(TS("2006-05-07 09:05:00")), bad(T("x"));
  EXPECT_EQ(d->keyBytes(key, room), 1);
  EXPECT_EQ(room, 8u);
  // The length is given explicitly, so the check does not depend on a terminator after the key.
  EXPECT_EQ(std::string(key, 8), "20060507");
  room = 8;
  EXPECT_EQ(d->keyBytes(key, room), 0);
  room = 7;
  EXPECT_EQ(t->keyBytes(key, room), 1);
  EXPECT_EQ(std::string(key, room), "090500");
  room = 7;
  bad->keyBytes(key, room);
  // An unreadable TIME gives a key of six blanks, which sorts before every digit key and keeps the
  // key width fixed.
  EXPECT_EQ(std::string(key, room), "      ");
  room = 15;
  EXPECT_EQ(ts->keyBytes(key, room), 1);
  EXPECT_EQ(std::string(key, room), "20060507090500");
  room = 14;
  EXPECT_EQ(ts->keyBytes(key, room), 0);
}

// The date part holds the years 1000 to 9999: 1600 as any other year, 999
// as no date.
TEST_F(DateTimeValues, TimestampBeforeTheYear1000HasANullDatePart) {
  // Goes through the strict literal reader, which accepts 1600 as an ordinary year.
  Held early(TSq("'1600-01-01 00:00:00'"));
  ASSERT_NE(early.c, nullptr);
  EXPECT_EQ(describe(early.ref()->year()), "INTEGER 1600");
  testing::internal::CaptureStderr();
  // fromText() gives a constant even for the year 999, where a literal reader would refuse it, so
  // the missing date shows only in the parts: YEAR is NULL and isEmpty() answers 1. Standard error
  // stays captured until both have been asked.
  Held ts(SQLTimeStampConst::fromText("0999-12-31 00:00:00"));
  ASSERT_NE(ts.c, nullptr);
  EXPECT_EQ(describe(ts.ref()->year()), "NULL:NUMERIC(10) ");
  EXPECT_EQ(ts->isEmpty(), 1);
  testing::internal::GetCapturedStderr();
}

// Every day a DATE holds, October 1582 among them, goes from its day number
// to a DATE and a TIMESTAMP and back to that number, with the parts the
// calendar gives it, and a day on is the next day number.
TEST_F(DateTimeValues, EveryDayRoundTripsThroughItsValues) {
  // Made once and used for over three million days; ref() is passed on each round so that it stays
  // usable.
  Held one(SQLIntConst::fromInt(1));
  for (uint32_t n = Date::toJulian(1, 1, 1000); n <= Date::toJulian(12, 31, 9999); ++n) {
    unsigned m, d, y;
    // The expected parts come from Date itself, which the calendar tests check against
    // std::chrono; this loop only checks that the constants carry them unchanged.
    Date(n).split(m, d, y);
    Held day(SQLDateConst::fromDayNumber(n));
    ASSERT_EQ(day->asDateConst()->dayNumber(), n) << day->text();
    unsigned vm, vd, vy;
    day->asDateConst()->split(vm, vd, vy);
    ASSERT_TRUE(vm == m && vd == d && vy == y) << n;
    // 3723 seconds is 01:02:03, a time other than midnight, so a time part leaking into the day
    // number would be noticed.
    Held stamp(SQLTimeStampConst::fromDateAndSeconds(n, 3723));
    ASSERT_EQ(stamp->asDateConst()->dayNumber(), n) << stamp->text();
    // The last day is left out because the day after it would fall in the year 10000, which no
    // DATE can hold.
    if (n < Date::toJulian(12, 31, 9999)) {
      Held next(day.ref()->addDay(one.ref()));
      ASSERT_EQ(next->asDateConst()->dayNumber(), n + 1) << day->text();
    }
  }
  // The days around the change of calendar of 1582 follow each other.
  EXPECT_EQ(Date(Date::toJulian(10, 4, 1582) + 1).toString(), std::string("05.10.1582"));
  // 5 to 14 October 1582 are the ten days skipped when the Gregorian calendar came in; here they
  // are ordinary days, so 14 October comes right before the 15th.
  EXPECT_EQ(Date(Date::toJulian(10, 15, 1582) - 1).toString(), std::string("14.10.1582"));
}

// A DATE is written and read back without the general formatter and
// parser where its text is the usual "DD.MM.YYYY": every day from the years
// 1000 to 9999 (sampled) keeps its text and day number, and the texts
// create() writes unvalidated read as Date::parse reads them, but for a
// year below 100, which reads as itself (parse takes it for 19xx).
TEST_F(DateTimeValues, DateTextsReadAsTheParserReadsThem) {
  // A step of 97 days gives about 33,900 samples, moving through different days and months in each
  // year.
  for (uint32_t n = Date::toJulian(1, 1, 1000); n <= Date::toJulian(12, 31, 9999); n += 97) {
    Held d(SQLDateConst::fromDayNumber(n));
    ASSERT_NE(d.c, nullptr);
    EXPECT_EQ(d->text(), std::string(Date::format(Date(n)))) << n;
    EXPECT_EQ(d->asDateConst()->dayNumber(), n) << d->text();
  }
  // Day, month, year, mostly with something wrong: days and months that do not exist, three-digit
  // parts that break the fixed layout, and years around the limits of 100 and 1000.
  const unsigned parts[][3] = {{31, 2, 2000}, {29, 2, 2000}, {29, 2, 1900}, {0, 1, 2000}, {1, 0, 2000},
                               {1, 13, 2000}, {32, 1, 2000}, {99, 99, 9999}, {1, 1, 999},  {1, 1, 99},
                               {100, 1, 2000}, {1, 100, 2000}, {31, 12, 9999}, {1, 1, 1000}, {1, 1, 50},
                               {29, 2, 4},   {31, 12, 1},  {29, 2, 1},    {1, 1, 100}};
  for (const auto& p : parts) {
    // The text is kept as given even for 31.02.2000; only when the day number is asked for does it
    // turn out whether there is such a day.
    Held d(D(p[0], p[1], p[2]));
    ASSERT_NE(d.c, nullptr);
    char expected[40];
    // %4u fills short years with blanks, so the year 99 is written "01.01.  99", while a day of
    // 100 makes the text one character longer than usual. 40 bytes are enough for three numbers of
    // any size.
    std::snprintf(expected, sizeof expected, "%02u.%02u.%4u", p[0], p[1], p[2]);
    EXPECT_STREQ(d->text(), expected);
    Date parsed;
    // set() has no two-digit rule, so the year 50 stays 50 where parse would make it 1950. parsed
    // starts out null, so for a day that set() refuses, such as 29 February of year 1, the null
    // day number is what the DATE has to give.
    if (p[2] < 100) parsed.set(p[0], p[1], p[2]);
    else Date::parse(parsed, expected, "dmy");
    EXPECT_EQ(d->asDateConst()->dayNumber(), parsed.dayNumber()) << expected;
  }
}

}  // namespace
}  // namespace valuetest
