// DATE values (see date_const.h).
#include "sql_engine/foundation/values/date_const.h"

#include <cstdio>
#include <cstring>

#include "sql_engine/foundation/numbers/number_warnings.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/timestamp_const.h"

namespace lomasql {

namespace {

SQLDateConst* g_null = nullptr;  // the shared empty DATE

// Indexed by Date::weekday() - 1, so weekday 1 must be Monday and 7 Sunday; dayofweek() converts
// from the same numbering.
constexpr const char* kDayNames[7] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY",
                                      "FRIDAY", "SATURDAY", "SUNDAY"};
constexpr const char* kMonthNames[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",
                                         "MAY",     "JUNE",     "JULY",      "AUGUST",
                                         "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// Day numbers the calendar arithmetic handles (1 March of year 0 up to far
// beyond year 9999, where 4 * j still fits 32 bits).
constexpr int64_t kLastDay = Date::kFirstDay + 1000000000;

// The reference added here belongs to the caller, who can release the result like a newly made
// constant without taking away the one the shared value lives on.
SQLConst* intNull() { return SQLConst::shared(SQLIntConst::nullValue()); }
SQLConst* dateNull() { return SQLConst::shared(SQLDateConst::nullValue()); }

// Reads digits while the value so far is at most (or below) the limit.
unsigned readDigits(const char*& p, unsigned limit, bool inclusive) {
  // The limit is tested before a digit is taken, so it bounds the value read so far. With limit 2,
  // exclusive, "12" goes 0, 1, 12 and stops, while "3" stops after one digit. Leading zeros leave
  // v at 0 and do not use up the limit.
  unsigned v = 0;
  while (*p >= '0' && *p <= '9' && (inclusive ? v <= limit : v < limit)) v = v * 10 + (*p++ - '0');
  return v;
}

}  // namespace

// Eleven bytes hold the ten characters of "DD.MM.YYYY" and the NUL, the same minimum that create()
// asks for.
SQLDateConst* SQLDateConst::alloc() { return make<SQLDateConst>(11); }

SQLDateConst* SQLDateConst::create(unsigned day, unsigned month, unsigned year) {
  if (year > 9999) {
    numberWarning("SQLDateConst::create: year too large - adjusted");
    year = 9999;
  }
  char buf[40];
  int n;
  if (day < 100 && month < 100 && year >= 1000) {
    // The common case without the formatter, which a row read pays per
    // value: the same text "%02u.%02u.%4u" gives.
    buf[0] = static_cast<char>('0' + day / 10);
    buf[1] = static_cast<char>('0' + day % 10);
    buf[2] = '.';
    buf[3] = static_cast<char>('0' + month / 10);
    buf[4] = static_cast<char>('0' + month % 10);
    buf[5] = '.';
    // The year's digits are written from the last place to the first, which uses up the parameter:
    // 2006 puts 6 at index 9 and 2 at index 6.
    for (int i = 9; i >= 6; --i, year /= 10) buf[i] = static_cast<char>('0' + year % 10);
    buf[10] = '\0';
    n = 10;
  } else {
    n = std::snprintf(buf, sizeof buf, "%02u.%02u.%4u", day, month, year);
  }
  // The parts are not validated, so a day or month of three and more digits makes the text longer
  // than usual: day 100 gives n = 11 and needs 12 bytes.
  SQLDateConst* c = make<SQLDateConst>(n < 11 ? 11 : static_cast<uint64_t>(n) + 1);
  if (c != nullptr) c->setText(buf, static_cast<uint64_t>(n));
  return c;
}

SQLDateConst* SQLDateConst::fromDate(const Date& date) {
  if (date.isNull()) return alloc();
  // Date::split gives month, day, year, but create() takes day, month, year. All of them are
  // unsigned, so the compiler would not notice a swap.
  unsigned m, d, y;
  date.split(m, d, y);
  return create(d, m, y);
}

SQLDateConst* SQLDateConst::fromDayNumber(uint32_t dayNumber) { return fromDate(Date(dayNumber)); }

SQLConst* SQLDateConst::replaceByDayNumber(uint32_t dayNumber) {
  // Consumes the caller's reference to this; the result is a separate constant, so other holders
  // of this value see no change.
  return dropAndReturn(fromDayNumber(dayNumber), this);
}

int SQLDateConst::parseLiteral(const char* text, unsigned& day, unsigned& month, unsigned& year,
                               bool quoted) {
  if (text == nullptr) return 0;
  const char* p = text;
  if (quoted && *p++ != '\'') return 0;
  // The limits bound the parts roughly: the year stops at four significant digits, the month stays
  // below 20 and the day below 40. Month 13 or 31 February gets through to Date::isValid, which
  // decides.
  year = readDigits(p, 999, true);
  if (year < 1000 || year > 9999 || *p++ != '-') return 0;
  month = readDigits(p, 2, false);
  if (*p++ != '-') return 0;
  day = readDigits(p, 4, false);
  if (quoted && *p != '\'') return 0;
  return Date::isValid(day, month, year);
}

SQLDateConst* SQLDateConst::fromLiteral(const char* text, bool quoted) {
  if (text == nullptr) return nullptr;
  // This spelling has to be caught before parseLiteral, which refuses a year below 1000 and would
  // make the empty DATE look like a text that is no literal.
  if (std::strcmp(text, quoted ? "'0-0-0'" : "0-0-0") == 0) return alloc();
  unsigned d, m, y;
  if (!parseLiteral(text, d, m, y, quoted)) return nullptr;
  return create(d, m, y);
}

SQLDateConst* SQLDateConst::fromText(const char* text) {
  SQLDateConst* c = fromLiteral(text, false);
  return c != nullptr ? c : alloc();
}

SQLDateConst* SQLDateConst::nullValue() {
  // Made on first use and then kept. If the allocation fails, g_null stays null and the next call
  // tries again; createShared() reports that failure at startup.
  if (g_null == nullptr) g_null = alloc();
  return g_null;
}

int SQLDateConst::createShared() { return nullValue() != nullptr ? 1 : 0; }

void SQLDateConst::relocateShared() { Heap::hpRelocate(&g_null); }

namespace {

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

// The text create() writes, "DD.MM.YYYY" with the year right-aligned in its
// four places ("01.01. 500", "01.01.  50" below the year 1000): read as
// Date::parse reads it (pattern "dmy"), without its token copies, and with
// a year below 100 kept as such (parse reads a two-digit year as 19xx).
// The year's first place, or 0 when the text has another form.
int createdYearStart(const char* t) {
  // The tests run from left to right and stop at the first mismatch, so a short or empty text is
  // not read past its NUL.
  if (!(isDigitChar(t[0]) && isDigitChar(t[1]) && t[2] == '.' && isDigitChar(t[3]) && isDigitChar(t[4]) &&
        t[5] == '.')) {
    return 0;
  }
  int first = 6;
  while (first < 9 && t[first] == ' ') ++first;
  // For "01.01.  50" the spaces at 6 and 7 are skipped and first is 8. A year such as "0050" is
  // refused here and left to Date::parse.
  if (t[first] < '1' || t[first] > '9') return 0;  // no leading zero, and no year 0
  for (int i = first + 1; i < 10; ++i) {
    if (!isDigitChar(t[i])) return 0;
  }
  // A match gives an index from 6 to 9, which is why 0 is free to mean another form. Requiring the
  // NUL at 10 keeps longer texts out of this path.
  return t[10] == '\0' ? first : 0;
}

unsigned digitsAt(const char* t, int from, int count) {
  // Does not test the characters; createdYearStart() must have accepted the text first. With a
  // year start of 7, the caller asks for 10 - 7 = 3 digits.
  unsigned v = 0;
  for (int i = from; i < from + count; ++i) v = v * 10 + static_cast<unsigned>(t[i] - '0');
  return v;
}

}  // namespace

Date& SQLDateConst::toDate(Date& out) {
  // Callers may pass a Date already in use; the reset keeps its old value from surviving when the
  // text does not read.
  out = Date();
  const char* t = text();
  if (const int yearStart = createdYearStart(t); yearStart != 0) {
    // An invalid day or month leaves the null date, as parse does.
    out.set(digitsAt(t, 0, 2), digitsAt(t, 3, 2), digitsAt(t, yearStart, 10 - yearStart));
    return out;
  }
  Date::parse(out, t, "dmy");
  return out;
}

uint32_t SQLDateConst::dayNumber() {
  Date d;
  return toDate(d).dayNumber();
}

int SQLDateConst::split(unsigned& month, unsigned& day, unsigned& year) {
  Date d;
  return toDate(d).split(month, day, year);
}

SQLType* SQLDateConst::type() { return SQLType::date(); }

// The first test spares an empty text the parse. A text that has characters but is no valid date
// counts as empty too.
int SQLDateConst::isEmpty() { return text()[0] == '\0' || dayNumber() == 0 ? 1 : 0; }

int SQLDateConst::toSQL(String& out) {
  Date d;
  if (toDate(d).isNull()) {
    // A text read back (a view's file) keeps it a DATE: a bare NULL has
    // no type there.
    out.append(isStoredText() != 0 ? "CAST(NULL AS DATE)" : "NULL");
    return 1;
  }
  unsigned m, day, y;
  d.split(m, day, y);
  char buf[48];
  std::snprintf(buf, sizeof buf, "D'%u-%u-%u'", y, m, day);
  out.append(buf);
  return 1;
}

int SQLDateConst::compare(SQLExpr* other) {
  SQLConst* c = other != nullptr ? other->asConst() : nullptr;
  if (c == nullptr) return -1;
  if (SQLNullConst* n = c->asNullConst()) return n->equalsEmpty(this) ? 0 : 1;
  SQLDateConst* d = c->asDateConst();
  if (d == nullptr) return -1;
  // Widened to 64 bits because the day numbers are unsigned: an earlier date minus a later one
  // would wrap around instead of turning negative. An empty DATE counts as day 0 and so sorts
  // before the valid ones, and two unreadable texts compare equal.
  return static_cast<int>(static_cast<int64_t>(dayNumber()) - d->dayNumber());
}

SQLConst* SQLDateConst::evaluate() {
  // An unreadable text is replaced by the shared empty DATE. Both paths hand the caller a
  // reference of its own, hence the addRef() on the other one.
  if (dayNumber() == 0) return dateNull();
  addRef();
  return this;
}

SQLConst* SQLDateConst::convertTo(SQLType* type) {
  if (type == nullptr) return drop(this);
  uint32_t n = dayNumber();
  // Tested before the switch, so an empty DATE becomes the NULL of the requested type, even when
  // that type is DATE itself.
  if (n == 0) return dropAndReturn(SQLNullConst::nullOf(type), this);
  switch (type->code()) {
    case SQLType::kChar: return dropAndReturn(SQLCharConst::create(text(), std::strlen(text())), this);
    case SQLType::kDate: return this;
    case SQLType::kTimeStamp: return dropAndReturn(SQLTimeStampConst::fromDateAndSeconds(n, 0), this);
    default: return drop(this);
  }
}

int SQLDateConst::keyBytes(char* buffer, uint32_t& room) {
  // On entry room is the size of the buffer, on success the length of the key without its NUL.
  // Eight characters and the NUL need 9 bytes; an empty DATE gives a key of length 0.
  if (room < 9) return 0;
  Date d;
  if (toDate(d).isNull()) {
    buffer[0] = '\0';
    room = 0;
    return 1;
  }
  d.toDbf(buffer);
  buffer[8] = '\0';
  room = 8;
  return 1;
}

int SQLDateConst::appendText(String& out) {
  if (dayNumber() != 0) out.append(text());
  return 1;
}

uint32_t SQLDateConst::addDays(uint32_t dayNumber, int64_t days) {
  // The sum is formed in 64 bits, so a large or negative count cannot wrap into a valid day
  // number. Both bounds are exclusive, and 0 makes shiftDate() answer NULL.
  int64_t n = static_cast<int64_t>(dayNumber) + days;
  return n > Date::kFirstDay && n < kLastDay ? static_cast<uint32_t>(n) : 0;
}

uint32_t SQLDateConst::addMonths(uint32_t dayNumber, int64_t months) {
  unsigned m, d, y;
  Date(dayNumber).split(m, d, y);
  // Division and remainder both truncate toward zero, so the remainder has the sign of months and
  // one correction by 12 is enough. January 2006 less 14 months: year 2006 - 1, month 1 - 2 = -1,
  // corrected to month 11 of 2004.
  int64_t year = static_cast<int64_t>(y) + months / 12;
  int64_t month = static_cast<int64_t>(m) + months % 12;
  if (month > 12) {
    month -= 12;
    ++year;
  } else if (month < 1) {
    month += 12;
    --year;
  }
  // Year 2000000 is about 730 million days, still inside the range addDays() accepts. A result
  // between 10000 and this limit is not NULL: create() later caps its year at 9999 with a warning.
  if (year < 1 || year > 2000000) return 0;
  return Date::toJulian(static_cast<unsigned>(month), d, static_cast<unsigned>(year));
}

int64_t SQLDateConst::shiftCount(SQLConst* count) {
  // Capping does not turn an impossible shift into a possible one: 10^14 seconds are 1157407407
  // days, more than the 10^9 days the calendar spans.
  constexpr int64_t kFarBeyond = 100000000000000;  // 10^14
  int64_t k = 0;
  count->asWhole(k);  // saturated beyond 64 bits, which is far beyond as well
  return k > kFarBeyond ? kFarBeyond : (k < -kFarBeyond ? -kFarBeyond : k);
}

namespace {

// The interval frame of a DATE: NULL for an empty DATE or a NULL count.
template <class Step>
SQLConst* shiftDate(SQLDateConst* self, SQLConst* count, Step step) {
  // Takes over the references to self and count, and each way out must give up both exactly once.
  // The count is released as soon as k is read, so the later returns deal with self alone.
  uint32_t n = self->dayNumber();
  if (n == 0 || isNullConst(count)) return SQLConst::dropAndReturn(dateNull(), self, count);
  int64_t k = SQLDateConst::shiftCount(count);
  SQLTerm::release(count);
  uint32_t moved = step(n, k);
  if (moved == 0) return SQLConst::dropAndReturn(dateNull(), self);
  return self->replaceByDayNumber(moved);
}

}  // namespace

SQLConst* SQLDateConst::addDay(SQLConst* count) {
  // addDays() is protected, so the free template shiftDate() cannot call it; the lambda, written
  // inside a member, can. The other units follow the same scheme.
  return shiftDate(this, count, [](uint32_t n, int64_t k) { return addDays(n, k); });
}
SQLConst* SQLDateConst::addWeek(SQLConst* count) {
  return shiftDate(this, count, [](uint32_t n, int64_t k) { return addDays(n, 7 * k); });
}
SQLConst* SQLDateConst::addHour(SQLConst* count) {
  // A DATE has no time to carry a remainder, so the count is cut to whole days toward zero: 23
  // hours leave the date as it is, and -25 hours move it back one day.
  return shiftDate(this, count, [](uint32_t n, int64_t k) { return addDays(n, k / 24); });
}
SQLConst* SQLDateConst::addMinute(SQLConst* count) {
  return shiftDate(this, count, [](uint32_t n, int64_t k) { return addDays(n, k / 1440); });
}
SQLConst* SQLDateConst::addSecond(SQLConst* count) {
  return shiftDate(this, count, [](uint32_t n, int64_t k) { return addDays(n, k / 86400); });
}
SQLConst* SQLDateConst::addMonth(SQLConst* count) {
  return shiftDate(this, count, [](uint32_t n, int64_t k) { return addMonths(n, k); });
}
SQLConst* SQLDateConst::addQuarter(SQLConst* count) {
  return shiftDate(this, count, [](uint32_t n, int64_t k) { return addMonths(n, 3 * k); });
}
SQLConst* SQLDateConst::addYear(SQLConst* count) {
  return shiftDate(this, count, [](uint32_t n, int64_t k) { return addMonths(n, 12 * k); });
}

SQLConst* SQLDateConst::datePart(int32_t (*part)(const Date&)) {
  // Since part is a plain function pointer, the lambdas passed in must not capture anything; what
  // they need comes from the Date. toDate() is virtual, so a derived class supplies its own date.
  Date d;
  if (toDate(d).isNull()) return dropAndReturn(intNull(), this);
  return toIntConst(part(d));
}

SQLConst* SQLDateConst::dayofmonth() {
  return datePart([](const Date& d) { return static_cast<int32_t>(d.day()); });
}
SQLConst* SQLDateConst::dayofweek() {
  // Turns Monday = 1 into Sunday = 1: Sunday is 7 % 7 + 1 = 1, Monday 2 and Saturday 6 % 7 + 1 =
  // 7.
  return datePart([](const Date& d) { return static_cast<int32_t>(d.weekday() % 7 + 1); });
}
SQLConst* SQLDateConst::dayofyear() {
  return datePart([](const Date& d) {
    // The added 1 makes 1 January day 1 rather than 0; 1 February is 31 days later and gives 32.
    return static_cast<int32_t>(d.dayNumber() - Date::toJulian(1, 1, d.year()) + 1);
  });
}
SQLConst* SQLDateConst::month() {
  return datePart([](const Date& d) { return static_cast<int32_t>(d.month()); });
}
SQLConst* SQLDateConst::quarter() {
  // Integer division groups the months by three: March gives 5 / 3 = 1, April 6 / 3 = 2, December
  // 14 / 3 = 4.
  return datePart([](const Date& d) { return static_cast<int32_t>((d.month() + 2) / 3); });
}
SQLConst* SQLDateConst::week() {
  return datePart([](const Date& d) { return static_cast<int32_t>(d.weekOfYear()); });
}
SQLConst* SQLDateConst::year() {
  return datePart([](const Date& d) { return static_cast<int32_t>(d.year()); });
}
SQLConst* SQLDateConst::hour() {
  // Goes through datePart() although the answer is constant, so that an empty DATE still gives
  // NULL and not 0.
  return datePart([](const Date&) { return 0; });
}
SQLConst* SQLDateConst::minute() {
  return datePart([](const Date&) { return 0; });
}
SQLConst* SQLDateConst::second() {
  return datePart([](const Date&) { return 0; });
}

SQLConst* SQLDateConst::dayname() {
  Date d;
  // The empty case must leave first: a null date has no weekday to index kDayNames with. The
  // result is the shared empty CHAR, not an INTEGER NULL.
  if (toDate(d).isNull()) return dropAndReturn(shared(SQLCharConst::empty()), this);
  const char* name = kDayNames[d.weekday() - 1];
  return dropAndReturn(SQLCharConst::create(name, std::strlen(name)), this);
}

SQLConst* SQLDateConst::monthname() {
  Date d;
  if (toDate(d).isNull()) return dropAndReturn(shared(SQLCharConst::empty()), this);
  const char* name = kMonthNames[d.month() - 1];
  return dropAndReturn(SQLCharConst::create(name, std::strlen(name)), this);
}

namespace {

// The difference frame: NULL when either side is empty.
template <class Measure>
SQLConst* difference(SQLDateConst* self, SQLConst* other, Measure measure) {
  if (self->isEmpty() || other->isEmpty()) return SQLConst::dropAndReturn(intNull(), self, other);
  // The measure reads both operands, so neither may be released before it has run. It receives
  // null when other is not a DATE and must handle that itself.
  int64_t v = measure(other->asDateConst());
  SQLTerm::release(other);
  return SQLConst::dropAndReturn(SQLIntConst::fromWhole(v), self);
}

// Hour, minute and second of a TIMESTAMP other (0 for anything else).
int32_t otherSeconds(SQLDateConst* other, int32_t unit) {
  if (other == nullptr || other->asTimeStampConst() == nullptr) return 0;
  unsigned h = 0, m = 0, s = 0;
  other->asTimeStampConst()->splitTime(h, m, s);
  // The result is the time of day in whole units, with smaller ones cut off: 10:30:15 gives 10 for
  // unit 3600, 630 for unit 60 and 37815 for unit 1.
  if (unit == 3600) return static_cast<int32_t>(h);
  if (unit == 60) return static_cast<int32_t>(60 * h + m);
  return static_cast<int32_t>(3600 * h + 60 * m + s);
}

}  // namespace

SQLConst* SQLDateConst::diffDay(SQLConst* other) {
  return difference(this, other, [this](SQLDateConst* o) -> int64_t {
    return o != nullptr ? static_cast<int64_t>(dayNumber()) - o->dayNumber() : 0;
  });
}

SQLConst* SQLDateConst::diffWeek(SQLConst* other) {
  return difference(this, other, [this](SQLDateConst* o) -> int64_t {
    // Counts full weeks, truncated toward zero: 13 days give 1 and -13 days give -1.
    return o != nullptr ? (static_cast<int64_t>(dayNumber()) - o->dayNumber()) / 7 : 0;
  });
}

SQLConst* SQLDateConst::diffHour(SQLConst* other) {
  return difference(this, other, [this](SQLDateConst* o) -> int64_t {
    int64_t days = o != nullptr ? static_cast<int64_t>(dayNumber()) - o->dayNumber() : 0;
    // The receiver counts as midnight, and the other side loses its minutes before the
    // subtraction. 8 May less 7 May 22:30 gives 24 - 22 = 2 hours, while diffMinute() gives 1440 -
    // 1350 = 90.
    return 24 * days - otherSeconds(o, 3600);
  });
}

SQLConst* SQLDateConst::diffMinute(SQLConst* other) {
  return difference(this, other, [this](SQLDateConst* o) -> int64_t {
    int64_t days = o != nullptr ? static_cast<int64_t>(dayNumber()) - o->dayNumber() : 0;
    return 1440 * days - otherSeconds(o, 60);
  });
}

SQLConst* SQLDateConst::diffSecond(SQLConst* other) {
  return difference(this, other, [this](SQLDateConst* o) -> int64_t {
    int64_t days = o != nullptr ? static_cast<int64_t>(dayNumber()) - o->dayNumber() : 0;
    return 86400 * days - otherSeconds(o, 1);
  });
}

int32_t SQLDateConst::monthsSince(SQLConst* other) {
  SQLDateConst* o = other->asDateConst();
  if (o == nullptr) return 0;
  unsigned m1, d1, y1, m2, d2, y2;
  split(m1, d1, y1);
  o->split(m2, d2, y2);
  int64_t n = 12 * (static_cast<int64_t>(y1) - y2) + (static_cast<int64_t>(m1) - m2);
  // A month that is not complete does not count: 15 March less 20 January starts at 2 and becomes
  // 1, and the reverse goes from -2 to -1. A difference of 0 is left alone, so the correction
  // cannot change the sign.
  if (n > 0 && d1 < d2) --n;
  if (n < 0 && d1 > d2) ++n;
  return static_cast<int32_t>(n);
}

SQLConst* SQLDateConst::diffMonth(SQLConst* other) {
  return difference(this, other, [this, other](SQLDateConst*) -> int64_t { return monthsSince(other); });
}

SQLConst* SQLDateConst::diffQuarter(SQLConst* other) {
  return difference(this, other,
                    [this, other](SQLDateConst*) -> int64_t { return monthsSince(other) / 3; });
}

SQLConst* SQLDateConst::diffYear(SQLConst* other) {
  return difference(this, other, [this](SQLDateConst* o) -> int64_t {
    if (o == nullptr) return 0;
    unsigned m1, d1, y1, m2, d2, y2;
    split(m1, d1, y1);
    o->split(m2, d2, y2);
    int64_t n = static_cast<int64_t>(y1) - y2;
    // The same rule as in monthsSince(), with month and day compared together: 7 May 2006 less 8
    // May 2004 starts at 2, and the missing day makes it 1.
    if (n > 0 && (m1 < m2 || (m1 == m2 && d1 < d2))) --n;
    if (n < 0 && (m1 > m2 || (m1 == m2 && d1 > d2))) ++n;
    return n;
  });
}

}  // namespace lomasql
