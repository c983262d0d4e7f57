// SQLTimeStampConst: TIMESTAMP values, "YYYY-MM-DD HH:MM:SS" text. Inherits
// the date functions of SQLDateConst (on its date part) and adds the time
// functions, time-aware interval arithmetic and differences.
// Contracts:
// - The date part is the leading YYYY-M-D passed through the validating
//   Date constructor (a date outside the years 1000 to 9999 reads as null, with
//   its warning); the time part is the text after the first blank.
// - Interval arithmetic moves across midnight in both directions; the year
//   of a result is not capped.
#pragma once

#include "sql_engine/foundation/values/date_const.h"

namespace lomasql {

// YYYY-M-D H:M:S (quoted: between apostrophes) with a valid date and time.
int parseTimestamp(const char* text, unsigned& year, unsigned& month, unsigned& day,
                   unsigned& hour, unsigned& minute, unsigned& second, bool quoted);

class SQLTimeStampConst : public SQLDateConst {
 public:
  SQLTimeStampConst() = default;

  static SQLTimeStampConst* fromText(const char* text);
  static SQLTimeStampConst* fromParts(unsigned day, unsigned month, unsigned year, unsigned hour,
                                      unsigned minute, unsigned second);
  static SQLTimeStampConst* parse(const char* literal, bool quoted);
  // The 14 characters yyyymmddhhmmss of a table field; null when they do
  // not read as a timestamp.
  static SQLTimeStampConst* fromStorage(const char* field);
  static SQLTimeStampConst* currentTimestamp();
  static SQLTimeStampConst* fromDateAndSeconds(uint32_t dayNumber, int32_t seconds);
  SQLConst* replaceByDateAndSeconds(uint32_t dayNumber, int32_t seconds);
  static SQLConst* nullValue();  // the NULL TIMESTAMP, no reference added

  static int createShared();
  static void relocateShared();

  int splitTime(unsigned& hour, unsigned& minute, unsigned& second);

  Date& toDate(Date& out) override;
  int32_t secondsOfDay() override;

  SQLTimeStampConst* asTimeStampConst() override { return this; }
  SQLType* type() override;
  int toSQL(String& out) override;  // TS'...'
  int compare(SQLExpr* other) override;
  SQLConst* convertTo(SQLType* type) override;
  int keyBytes(char* buffer, uint32_t& room) override;

  SQLConst* addDay(SQLConst* count) override;
  SQLConst* addWeek(SQLConst* count) override;
  SQLConst* addHour(SQLConst* count) override;
  SQLConst* addMinute(SQLConst* count) override;
  SQLConst* addSecond(SQLConst* count) override;
  SQLConst* addMonth(SQLConst* count) override;
  SQLConst* addQuarter(SQLConst* count) override;
  SQLConst* addYear(SQLConst* count) override;

  SQLConst* diffHour(SQLConst* other) override;
  SQLConst* diffMinute(SQLConst* other) override;
  SQLConst* diffSecond(SQLConst* other) override;

  SQLConst* hour() override;
  SQLConst* minute() override;
  SQLConst* second() override;

 private:
  // The interval frame: k is the count's value; a NULL count, a null date
  // part or a result outside the calendar gives the NULL TIMESTAMP.
  SQLConst* shift(SQLConst* count, int64_t dayUnit, int64_t secondUnit, int64_t monthUnit);
  // Parts for the differences; false for a NULL other.
  bool diffParts(SQLConst* other, int64_t& days, int32_t mine[3], int32_t theirs[3]);
  SQLConst* timePart(int index);
};

}  // namespace lomasql
