// SQLDateConst: DATE values, a calendar date held as the text "DD.MM.YYYY"
// (empty: no date). Base class of SQLTimeStampConst, which inherits the date
// functions and applies them to its date part.
// Contracts:
// - The text is read again (pattern "dmy") on every use, create()'s text of
//   a year below 100 as that year; a text that is not a valid date reads as
//   day number 0, an empty DATE, which stands for NULL in every date
//   function.
// - The year of a made DATE is capped at 9999 with a warning.
#pragma once

#include "sql_engine/foundation/values/calendar_date.h"
#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

class SQLDateConst : public SQLConst {
 public:
  SQLDateConst() = default;

  static SQLDateConst* alloc();  // a new empty DATE
  // The text "%02u.%02u.%4u" of the parts, not validated; a year above 9999
  // warns "SQLDateConst::create: year too large - adjusted" and becomes 9999.
  static SQLDateConst* create(unsigned day, unsigned month, unsigned year);
  static SQLDateConst* fromDate(const Date& date);
  static SQLDateConst* fromDayNumber(uint32_t dayNumber);
  SQLConst* replaceByDayNumber(uint32_t dayNumber);
  // YYYY-M-D with a year of 1000..9999 (quoted: between apostrophes) that
  // Date::isValid accepts.
  static int parseLiteral(const char* text, unsigned& day, unsigned& month, unsigned& year,
                          bool quoted);
  // "0-0-0" gives an empty DATE; a literal parseLiteral accepts its DATE;
  // anything else null.
  static SQLDateConst* fromLiteral(const char* text, bool quoted);
  // fromLiteral (unquoted), or an empty DATE; never null but for memory.
  static SQLDateConst* fromText(const char* text);
  static SQLDateConst* nullValue();  // the shared empty DATE, no reference added

  static int createShared();
  static void relocateShared();

  uint32_t dayNumber();
  int split(unsigned& month, unsigned& day, unsigned& year);

  // The count of a TIMESTAMPADD as a whole number in 64 bits, held to
  // +-10^14: even in seconds a count that large leaves the calendar, and
  // the unit's product stays in range.
  static int64_t shiftCount(SQLConst* count);

  // The Date of the value (the null date when it does not read).
  virtual Date& toDate(Date& out);
  // Seconds since midnight: 0 for a DATE.
  virtual int32_t secondsOfDay() { return 0; }

  SQLDateConst* asDateConst() override { return this; }
  SQLType* type() override;
  int toSQL(String& out) override;  // D'2006-5-7', or NULL
  int compare(SQLExpr* other) override;
  SQLConst* evaluate() override;
  SQLConst* convertTo(SQLType* type) override;
  int isEmpty() override;
  int keyBytes(char* buffer, uint32_t& room) override;
  int appendText(String& out) override;

  SQLConst* addDay(SQLConst* count) override;
  SQLConst* addHour(SQLConst* count) override;
  SQLConst* addMinute(SQLConst* count) override;
  SQLConst* addSecond(SQLConst* count) override;
  SQLConst* addWeek(SQLConst* count) override;
  SQLConst* addMonth(SQLConst* count) override;
  SQLConst* addQuarter(SQLConst* count) override;
  SQLConst* addYear(SQLConst* count) override;

  SQLConst* dayname() override;
  SQLConst* dayofmonth() override;
  SQLConst* dayofweek() override;
  SQLConst* dayofyear() override;
  SQLConst* month() override;
  SQLConst* monthname() override;
  SQLConst* quarter() override;
  SQLConst* week() override;
  SQLConst* year() override;
  SQLConst* hour() override;
  SQLConst* minute() override;
  SQLConst* second() override;

  SQLConst* diffDay(SQLConst* other) override;
  SQLConst* diffWeek(SQLConst* other) override;
  SQLConst* diffHour(SQLConst* other) override;
  SQLConst* diffMinute(SQLConst* other) override;
  SQLConst* diffSecond(SQLConst* other) override;
  SQLConst* diffMonth(SQLConst* other) override;
  SQLConst* diffQuarter(SQLConst* other) override;
  SQLConst* diffYear(SQLConst* other) override;

 protected:
  // Day number after moving by months (day kept, run on past the month's
  // end); 0 when the result leaves the calendar.
  static uint32_t addMonths(uint32_t dayNumber, int64_t months);
  // Day number + days; 0 when the result leaves the calendar.
  static uint32_t addDays(uint32_t dayNumber, int64_t days);

 private:
  // A date part query: the INTEGER of part(date), or the INTEGER NULL.
  SQLConst* datePart(int32_t (*part)(const Date&));
  // Whole months of this minus other (0 when other is no DATE).
  int32_t monthsSince(SQLConst* other);
};

}  // namespace lomasql
