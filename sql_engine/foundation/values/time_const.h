// SQLTimeConst: TIME values, a time of day held as the text "HH:MM:SS".
// Contracts:
// - The text is read again on every use; an unreadable time counts as
//   midnight in comparisons and arithmetic and gives NULL in HOUR, MINUTE and
//   SECOND.
// - Interval arithmetic wraps modulo 86400 seconds; date intervals leave a
//   time unchanged and measure 0.
#pragma once

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

// Reads H:M:S (quoted: between apostrophes), hour <= 23, minute and second
// <= 59; a part without digits reads as 0. The parts read so far are set
// also on failure.
int parseTime(const char* text, unsigned& hour, unsigned& minute, unsigned& second, bool quoted);

class SQLTimeConst : public SQLConst {
 public:
  SQLTimeConst() = default;

  static SQLTimeConst* fromText(const char* text);
  static SQLTimeConst* fromParts(unsigned hour, unsigned minute, unsigned second);
  static SQLTimeConst* parse(const char* literal, bool quoted);
  // The 6 characters hhmmss of a table field; null for a part out of range.
  static SQLTimeConst* fromStorage(const char* field);
  static SQLTimeConst* currentTime();
  static SQLTimeConst* fromSeconds(int32_t seconds);  // 0..86399
  SQLConst* replaceBySeconds(int32_t seconds);
  static SQLConst* nullValue();  // the NULL TIME, no reference added

  static int createShared();
  static void relocateShared();

  int split(unsigned& hour, unsigned& minute, unsigned& second);
  int32_t secondsOfDay();

  SQLTimeConst* asTimeConst() override { return this; }
  SQLType* type() override;
  int toSQL(String& out) override;  // T'HH:MM:SS'
  int compare(SQLExpr* other) override;
  SQLConst* convertTo(SQLType* type) override;
  int keyBytes(char* buffer, uint32_t& room) override;

  SQLConst* addDay(SQLConst* count) override { return addDateUnit(count); }
  SQLConst* addMonth(SQLConst* count) override { return addDateUnit(count); }
  SQLConst* addQuarter(SQLConst* count) override { return addDateUnit(count); }
  SQLConst* addWeek(SQLConst* count) override { return addDateUnit(count); }
  SQLConst* addYear(SQLConst* count) override { return addDateUnit(count); }
  SQLConst* addHour(SQLConst* count) override { return addSeconds(count, 3600); }
  SQLConst* addMinute(SQLConst* count) override { return addSeconds(count, 60); }
  SQLConst* addSecond(SQLConst* count) override { return addSeconds(count, 1); }

  SQLConst* diffDay(SQLConst* other) override { return diffDateUnit(other); }
  SQLConst* diffMonth(SQLConst* other) override { return diffDateUnit(other); }
  SQLConst* diffQuarter(SQLConst* other) override { return diffDateUnit(other); }
  SQLConst* diffWeek(SQLConst* other) override { return diffDateUnit(other); }
  SQLConst* diffYear(SQLConst* other) override { return diffDateUnit(other); }
  SQLConst* diffHour(SQLConst* other) override;
  SQLConst* diffMinute(SQLConst* other) override;
  SQLConst* diffSecond(SQLConst* other) override;

  SQLConst* hour() override;
  SQLConst* minute() override;
  SQLConst* second() override;

 private:
  SQLConst* addDateUnit(SQLConst* count);
  SQLConst* addSeconds(SQLConst* count, int64_t unit);
  SQLConst* diffDateUnit(SQLConst* other);
  // Parts of this and of other (0 where they do not read); false for a NULL other.
  bool partsOf(SQLConst* other, int32_t mine[3], int32_t theirs[3]);
  SQLConst* timePart(int index);
};

}  // namespace lomasql
