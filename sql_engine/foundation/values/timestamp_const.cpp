// TIMESTAMP values (see timestamp_const.h).
#include "sql_engine/foundation/values/timestamp_const.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"

namespace lomasql {

namespace {

// The shared NULL is kept in a static cell, so relocateShared passes the address of the cell, not
// the pointer in it.
SQLConst* g_null = nullptr;  // the NULL TIMESTAMP

// nullValue hands out its constant without adding a reference, so results that leave an operation
// go through SQLConst::shared.
SQLConst* stampNull() { return SQLConst::shared(SQLTimeStampConst::nullValue()); }
SQLConst* intNull() { return SQLConst::shared(SQLIntConst::nullValue()); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Stops before a digit that could push the part out of range. With limit 3 for hours, "2" still
// takes a second digit but "7" does not, so "7:" and "07:" both read as 7. The inclusive form with
// limit 999 lets a year grow from 999 to 9990..9999. No digits gives 0.
unsigned readWhile(const char*& p, unsigned limit, bool inclusive) {
  unsigned v = 0;
  while (isDigit(*p) && (inclusive ? v <= limit : v < limit)) v = v * 10 + (*p++ - '0');
  return v;
}

// One part of a stored field: two digits, the second only while the value is
// below the limit; a part that starts with no digit is 0 and takes nothing.
unsigned storedPart(const char*& p, unsigned limit) {
  if (!isDigit(*p)) return 0;
  unsigned v = static_cast<unsigned>(*p++ - '0');
  if (isDigit(*p) && v < limit) v = v * 10 + (*p++ - '0');
  return v;
}

// C++ division truncates toward zero, while a time before midnight must count as the previous day:
// -1800 / 86400 is 0, but floorDiv gives -1.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

// Each separator test returns at once on a mismatch, so a text that ends early stops at its
// terminator and is not read further. Outputs may already be partly set when 0 is returned.
// Without quotes, text after the seconds is ignored.
int parseTimestamp(const char* text, unsigned& year, unsigned& month, unsigned& day,
                   unsigned& hour, unsigned& minute, unsigned& second, bool quoted) {
  if (text == nullptr) return 0;
  const char* p = text;
  if (quoted && *p++ != '\'') return 0;
  // Up to four digits: the years 1000..9999, 9990..9999 included.
  year = readWhile(p, 999, true);
  if (year < 1000 || year > 9999 || *p++ != '-') return 0;
  month = readWhile(p, 2, false);
  if (*p++ != '-') return 0;
  day = readWhile(p, 4, false);
  if (!Date::isValid(day, month, year) || *p++ != ' ') return 0;
  hour = readWhile(p, 3, false);
  if (hour > 23 || *p++ != ':') return 0;
  minute = readWhile(p, 6, false);
  if (minute > 59 || *p++ != ':') return 0;
  second = readWhile(p, 6, false);
  if (second > 59) return 0;
  if (quoted && *p != '\'') return 0;
  return 1;
}

SQLTimeStampConst* SQLTimeStampConst::fromText(const char* text) {
  return makeText<SQLTimeStampConst>(text, text != nullptr ? std::strlen(text) : 0);
}

// Zero padding gives the fixed layout whatever the input looked like. Six unsigned values of up to
// 10 digits, five separators and the terminator need 66 bytes, so the 80-byte buffer cannot
// truncate and n is the true length.
SQLTimeStampConst* SQLTimeStampConst::fromParts(unsigned day, unsigned month, unsigned year,
                                                unsigned hour, unsigned minute, unsigned second) {
  char buf[80];
  int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour,
                        minute, second);
  return makeText<SQLTimeStampConst>(buf, static_cast<uint64_t>(n));
}

// The value is rebuilt from its parts, which normalises the text: "2024-3-5 7:8:9" becomes
// "2024-03-05 07:08:09". fromText, in contrast, does not check what it is given.
SQLTimeStampConst* SQLTimeStampConst::parse(const char* literal, bool quoted) {
  unsigned y, mo, d, h, mi, s;
  if (!parseTimestamp(literal, y, mo, d, h, mi, s, quoted)) return nullptr;
  return fromParts(d, mo, y, h, mi, s);
}

// The field has no separators, so each part starts where the previous one stopped. If blanks
// follow the date, the three time parts take nothing and read as 0: "20240305" followed by blanks
// is midnight of that day.
SQLTimeStampConst* SQLTimeStampConst::fromStorage(const char* field) {
  if (field == nullptr || !isDigit(field[0])) return nullptr;
  const char* p = field;
  unsigned year = 0;
  for (int i = 0; i < 4 && isDigit(*p) && year <= 999; ++i) year = year * 10 + (*p++ - '0');
  if (year < 1000 || year > 9999) return nullptr;
  unsigned month = storedPart(p, 2);
  unsigned day = storedPart(p, 4);
  if (!Date::isValid(day, month, year)) return nullptr;
  unsigned hour = storedPart(p, 3);
  unsigned minute = storedPart(p, 6);
  unsigned second = storedPart(p, 6);
  if (hour > 23 || minute > 59 || second > 59) return nullptr;
  return fromParts(day, month, year, hour, minute, second);
}

SQLTimeStampConst* SQLTimeStampConst::currentTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // struct tm counts months from 0 and years from 1900, hence the two offsets.
  return fromParts(static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_mon + 1),
                   static_cast<unsigned>(t.tm_year + 1900), static_cast<unsigned>(t.tm_hour),
                   static_cast<unsigned>(t.tm_min), static_cast<unsigned>(t.tm_sec));
}

// Expects s in 0..86399, since the parts are cast to unsigned. 3725 splits into 1 hour, 3725 / 60
// % 60 = 2 minutes and 5 seconds.
SQLTimeStampConst* SQLTimeStampConst::fromDateAndSeconds(uint32_t dayNumber, int32_t s) {
  unsigned m, d, y;
  Date(dayNumber).split(m, d, y);
  return fromParts(d, m, y, static_cast<unsigned>(s / 3600), static_cast<unsigned>(s / 60 % 60),
                   static_cast<unsigned>(s % 60));
}

SQLConst* SQLTimeStampConst::replaceByDateAndSeconds(uint32_t dayNumber, int32_t seconds) {
  return dropAndReturn(fromDateAndSeconds(dayNumber, seconds), this);
}

SQLConst* SQLTimeStampConst::nullValue() {
  if (g_null == nullptr) g_null = SQLNullConst::makeShared(SQLType::timestamp());
  return g_null;
}

int SQLTimeStampConst::createShared() { return nullValue() != nullptr ? 1 : 0; }

void SQLTimeStampConst::relocateShared() { Heap::hpRelocate(&g_null); }

// The outputs are zeroed when there is no blank, because diffParts uses them without looking at
// the result.
int SQLTimeStampConst::splitTime(unsigned& hour, unsigned& minute, unsigned& second) {
  const char* blank = std::strchr(text(), ' ');
  if (blank == nullptr) {
    hour = minute = second = 0;
    return 0;
  }
  return parseTime(blank + 1, hour, minute, second, false);
}

// Reads just the leading date and leaves the time to splitTime; a text that does not read gives
// the null Date, which keyBytes tests for.
Date& SQLTimeStampConst::toDate(Date& out) {
  unsigned d, m, y;
  out = parseLiteral(text(), d, m, y, false) ? Date(d, m, y) : Date();
  return out;
}

int32_t SQLTimeStampConst::secondsOfDay() {
  unsigned h, m, s;
  if (!splitTime(h, m, s)) return 0;
  return static_cast<int32_t>(3600 * h + 60 * m + s);
}

SQLType* SQLTimeStampConst::type() { return SQLType::timestamp(); }

int SQLTimeStampConst::toSQL(String& out) {
  out.append("TS'").append(text()).appendChar('\'');
  return 1;
}

// Days decide first and seconds only break a tie: 2024-03-02 00:00:00 against 2024-03-01 23:59:59
// gives 1, although its seconds are lower. The day number is widened before subtracting, so an
// earlier date gives a negative result instead of wrapping. Anything that is neither NULL nor a
// date or timestamp answers -1.
int SQLTimeStampConst::compare(SQLExpr* other) {
  SQLConst* c = other != nullptr ? other->asConst() : nullptr;
  if (c == nullptr) return -1;
  if (SQLNullConst* n = c->asNullConst()) return n->equalsEmpty(this) ? 0 : 1;
  SQLDateConst* d = c->asDateConst();
  if (d == nullptr) return -1;
  int64_t days = static_cast<int64_t>(dayNumber()) - d->dayNumber();
  if (days != 0) return static_cast<int>(days);
  return secondsOfDay() - d->secondsOfDay();
}

// The result is built from this value's text before dropAndReturn receives this, so the text is
// still there to be read. A conversion to TIMESTAMP hands back the same object.
SQLConst* SQLTimeStampConst::convertTo(SQLType* type) {
  if (type == nullptr) return drop(this);
  switch (type->code()) {
    case SQLType::kChar: return dropAndReturn(SQLCharConst::create(text(), std::strlen(text())), this);
    case SQLType::kDate: return dropAndReturn(SQLDateConst::fromDayNumber(dayNumber()), this);
    case SQLType::kTimeStamp: return this;
    case SQLType::kTime: {
      unsigned h, m, s;
      // An unreadable time part gives the NULL TIME.
      if (!splitTime(h, m, s)) return dropAndReturn(shared(SQLTimeConst::nullValue()), this);
      return dropAndReturn(SQLTimeConst::fromParts(h, m, s), this);
    }
    default: return drop(this);
  }
}

// The key is fixed-width, so byte order is time order: 2024-03-05 07:08:09 becomes 20240305070809.
// The caller must offer 15 bytes, though room comes back as 14, without the terminator. A value
// whose date or time does not read keeps the blanks, which sort before digits.
int SQLTimeStampConst::keyBytes(char* buffer, uint32_t& room) {
  if (room < 15) return 0;
  std::memcpy(buffer, "              ", 15);
  room = 14;
  Date date;
  unsigned h, mi, s;
  if (!toDate(date).isNull() && splitTime(h, mi, s)) {
    unsigned m, d, y;
    date.split(m, d, y);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4u%02u%02u%02u%02u%02u", y, m, d, h, mi, s);
    // Copies only the 14 digits, leaving the terminator written above in place.
    std::memcpy(buffer, buf, 14);
  }
  return 1;
}

// Seconds are added first, then whole days are carried out of them. 00:30:00 less one hour gives t
// = 1800 - 3600 = -1800, a day shift of -1 and t = 84600, which is 23:30:00 of the day before.
// Month units go through addMonths instead and keep the time of day, as their callers pass no
// second unit.
SQLConst* SQLTimeStampConst::shift(SQLConst* count, int64_t dayUnit, int64_t secondUnit,
                                   int64_t monthUnit) {
  if (isNullConst(count)) return dropAndReturn(stampNull(), this, count);
  int64_t k = shiftCount(count);
  // The count is released once its value is in k, so the later exits give up only this.
  SQLTerm::release(count);
  uint32_t n = dayNumber();
  if (n == 0) return dropAndReturn(stampNull(), this);
  int64_t t = secondsOfDay() + secondUnit * k;
  int64_t dayShift = dayUnit * k + floorDiv(t, 86400);
  t -= 86400 * floorDiv(t, 86400);
  uint32_t moved = monthUnit != 0 ? addMonths(n, monthUnit * k) : addDays(n, dayShift);
  if (moved == 0) return dropAndReturn(stampNull(), this);
  return replaceByDateAndSeconds(moved, static_cast<int32_t>(t));
}

// The arguments after count are the day, second and month units; exactly one is nonzero in each of
// these calls. A quarter is 3 months and a year 12.
SQLConst* SQLTimeStampConst::addDay(SQLConst* count) { return shift(count, 1, 0, 0); }
SQLConst* SQLTimeStampConst::addWeek(SQLConst* count) { return shift(count, 7, 0, 0); }
SQLConst* SQLTimeStampConst::addHour(SQLConst* count) { return shift(count, 0, 3600, 0); }
SQLConst* SQLTimeStampConst::addMinute(SQLConst* count) { return shift(count, 0, 60, 0); }
SQLConst* SQLTimeStampConst::addSecond(SQLConst* count) { return shift(count, 0, 1, 0); }
SQLConst* SQLTimeStampConst::addMonth(SQLConst* count) { return shift(count, 0, 0, 1); }
SQLConst* SQLTimeStampConst::addQuarter(SQLConst* count) { return shift(count, 0, 0, 3); }
SQLConst* SQLTimeStampConst::addYear(SQLConst* count) { return shift(count, 0, 0, 12); }

// A false return leaves the outputs unset and both operands still held, so the callers release
// them. An operand that is a plain date keeps zero time parts and so counts as midnight.
bool SQLTimeStampConst::diffParts(SQLConst* other, int64_t& days, int32_t mine[3],
                                  int32_t theirs[3]) {
  if (isNullConst(other)) return false;
  SQLDateConst* d = other->asDateConst();
  days = d != nullptr ? static_cast<int64_t>(dayNumber()) - d->dayNumber() : 0;
  unsigned h = 0, m = 0, s = 0;
  splitTime(h, m, s);
  mine[0] = static_cast<int32_t>(h);
  mine[1] = static_cast<int32_t>(m);
  mine[2] = static_cast<int32_t>(s);
  h = m = s = 0;
  if (other->asTimeStampConst() != nullptr) other->asTimeStampConst()->splitTime(h, m, s);
  theirs[0] = static_cast<int32_t>(h);
  theirs[1] = static_cast<int32_t>(m);
  theirs[2] = static_cast<int32_t>(s);
  return true;
}

// Counts hour boundaries crossed, not elapsed hours, because minutes are ignored. From 2024-03-01
// 23:59 to 2024-03-02 01:00 it gives 1 + 24 - 23 = 2. diffMinute ignores the seconds in the same
// way.
SQLConst* SQLTimeStampConst::diffHour(SQLConst* other) {
  int64_t days;
  int32_t a[3], b[3];
  if (!diffParts(other, days, a, b)) return dropAndReturn(intNull(), this, other);
  // The other operand can go here because diffParts has copied all that is needed from it.
  SQLTerm::release(other);
  return dropAndReturn(SQLIntConst::fromWhole(a[0] + 24 * days - b[0]), this);
}

SQLConst* SQLTimeStampConst::diffMinute(SQLConst* other) {
  int64_t days;
  int32_t a[3], b[3];
  if (!diffParts(other, days, a, b)) return dropAndReturn(intNull(), this, other);
  SQLTerm::release(other);
  return dropAndReturn(SQLIntConst::fromWhole((60 * a[0] + a[1]) + 1440 * days - (60 * b[0] + b[1])), this);
}

SQLConst* SQLTimeStampConst::diffSecond(SQLConst* other) {
  int64_t days;
  int32_t a[3], b[3];
  if (!diffParts(other, days, a, b)) return dropAndReturn(intNull(), this, other);
  SQLTerm::release(other);
  int64_t mine = 3600 * a[0] + 60 * a[1] + a[2];
  int64_t theirs = 3600 * b[0] + 60 * b[1] + b[2];
  return dropAndReturn(SQLIntConst::fromWhole(mine + 86400 * days - theirs), this);
}

// index is 0 for the hour, 1 for the minute and 2 for the second.
SQLConst* SQLTimeStampConst::timePart(int index) {
  unsigned p[3];
  if (!splitTime(p[0], p[1], p[2])) return dropAndReturn(stampNull(), this);
  return toIntConst(static_cast<int32_t>(p[index]));
}

SQLConst* SQLTimeStampConst::hour() { return timePart(0); }
SQLConst* SQLTimeStampConst::minute() { return timePart(1); }
SQLConst* SQLTimeStampConst::second() { return timePart(2); }

}  // namespace lomasql
