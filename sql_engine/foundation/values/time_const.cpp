// TIME values (see time_const.h).
#include "sql_engine/foundation/values/time_const.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/timestamp_const.h"

namespace lomasql {

namespace {

// Implements TIME constants, whose value is held as hh:mm:ss text. Literals, stored fields, the
// clock and second counts are all turned into that text by fromParts, and split parses it back
// whenever a calculation, key or comparison needs numbers. Arithmetic consumes its operands: each
// method takes what it needs from the other constant, releases it, and returns either this node or
// a replacement for it. A NULL operand gives a NULL result, of type TIME for additions and of type
// INTEGER for differences.
SQLConst* g_null = nullptr;  // the NULL TIME

SQLConst* timeNull() { return SQLConst::shared(SQLTimeConst::nullValue()); }
SQLConst* intNull() { return SQLConst::shared(SQLIntConst::nullValue()); }

unsigned readBelow(const char*& p, unsigned limit) {
  unsigned v = 0;
  while (*p >= '0' && *p <= '9' && v < limit) v = v * 10 + (*p++ - '0');
  return v;
}

// One part of a stored hhmmss field: two digits, the second only while the
// value is below the limit; a part that starts with no digit is 0.
unsigned storedPart(const char* field, unsigned limit) {
  if (field[0] < '0' || field[0] > '9') return 0;
  unsigned v = static_cast<unsigned>(field[0] - '0');
  if (field[1] >= '0' && field[1] <= '9' && v < limit) v = v * 10 + (field[1] - '0');
  return v;
}

}  // namespace

int parseTime(const char* text, unsigned& hour, unsigned& minute, unsigned& second, bool quoted) {
  hour = minute = second = 0;
  if (text == nullptr) return 0;
  const char* p = text;
  if (quoted && *p++ != '\'') return 0;
  hour = readBelow(p, 3);
  // The value test stays necessary after readBelow: "24" passes the digit limit because 2 is below
  // 3. The pointer moves past the colon in the same step.
  if (hour > 23 || *p++ != ':') return 0;
  minute = readBelow(p, 6);
  if (minute > 59 || *p++ != ':') return 0;
  second = readBelow(p, 6);
  if (second > 59) return 0;
  // Only the quoted form checks what follows the seconds; unquoted text may continue after them.
  if (quoted && *p != '\'') return 0;
  return 1;
}

SQLTimeConst* SQLTimeConst::fromText(const char* text) {
  return makeText<SQLTimeConst>(text, text != nullptr ? std::strlen(text) : 0);
}

SQLTimeConst* SQLTimeConst::fromParts(unsigned hour, unsigned minute, unsigned second) {
  char buf[40];
  // Three unsigned values of up to ten digits, two colons and the terminator take at most 33
  // bytes, so the buffer holds even parts that are out of range.
  int n = std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", hour, minute, second);
  return makeText<SQLTimeConst>(buf, static_cast<uint64_t>(n));
}

SQLTimeConst* SQLTimeConst::parse(const char* literal, bool quoted) {
  unsigned h, m, s;
  return parseTime(literal, h, m, s, quoted) ? fromParts(h, m, s) : nullptr;
}

SQLTimeConst* SQLTimeConst::fromStorage(const char* field) {
  if (field == nullptr) return nullptr;
  // The field has no separators, so the parts sit at offsets 0, 2 and 4: "010205" gives 01:02:05.
  // A field of blanks gives 00:00:00, as a part without digits counts as 0.
  unsigned h = storedPart(field, 3), m = storedPart(field + 2, 6), s = storedPart(field + 4, 6);
  if (h > 23 || m > 59 || s > 59) return nullptr;
  return fromParts(h, m, s);
}

SQLTimeConst* SQLTimeConst::currentTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return fromParts(static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                   static_cast<unsigned>(local.tm_sec));
}

SQLTimeConst* SQLTimeConst::fromSeconds(int32_t s) {
  // Expects 0 to 86399, the range addSeconds reduces to. 3725 gives 3725 / 3600 = 1, 125 / 60 = 2
  // and 5, so 01:02:05.
  return fromParts(static_cast<unsigned>(s / 3600), static_cast<unsigned>(s % 3600 / 60),
                   static_cast<unsigned>(s % 60));
}

SQLConst* SQLTimeConst::replaceBySeconds(int32_t seconds) {
  return dropAndReturn(fromSeconds(seconds), this);
}

SQLConst* SQLTimeConst::nullValue() {
  // Made on first use, so the order in which value classes are set up does not matter to callers;
  // later calls return the same instance.
  if (g_null == nullptr) g_null = SQLNullConst::makeShared(SQLType::time());
  return g_null;
}

int SQLTimeConst::createShared() { return nullValue() != nullptr ? 1 : 0; }

void SQLTimeConst::relocateShared() { Heap::hpRelocate(&g_null); }

int SQLTimeConst::split(unsigned& hour, unsigned& minute, unsigned& second) {
  return parseTime(text(), hour, minute, second, false);
}

int32_t SQLTimeConst::secondsOfDay() {
  unsigned h, m, s;
  // Text that does not parse counts as midnight here.
  if (!split(h, m, s)) return 0;
  return static_cast<int32_t>(3600 * h + 60 * m + s);
}

SQLType* SQLTimeConst::type() { return SQLType::time(); }

int SQLTimeConst::toSQL(String& out) {
  // After the T comes the quoted form that parse reads when quoted is true.
  out.append("T'").append(text()).appendChar('\'');
  return 1;
}

int SQLTimeConst::compare(SQLExpr* other) {
  SQLConst* c = other != nullptr ? other->asConst() : nullptr;
  if (c == nullptr) return -1;
  // Orders a TIME after NULL and DATE constants and before the remaining kinds. Two times differ
  // by their seconds, so 10:00:00 against 09:59:00 gives 60; the result stays within 86399 either
  // way and cannot overflow.
  if (c->asNullConst() != nullptr) return 1;
  if (c->asTimeConst() != nullptr) return secondsOfDay() - c->asTimeConst()->secondsOfDay();
  if (c->asDateConst() != nullptr) return 1;
  return -1;
}

SQLConst* SQLTimeConst::convertTo(SQLType* type) {
  if (type == nullptr) return drop(this);
  if (type->code() == SQLType::kTime) return this;
  if (type->code() == SQLType::kChar) {
    // The text is read for the new constant while this node is still held; it may be given up only
    // after that.
    return dropAndReturn(SQLCharConst::create(text(), std::strlen(text())), this);
  }
  return drop(this);
}

int SQLTimeConst::keyBytes(char* buffer, uint32_t& room) {
  if (room < 7) return 0;
  // Copies six blanks and the terminator, which is why 7 bytes are required although room reports
  // 6. The digits then replace the blanks, so 01:02:05 becomes "010205" and keys sort bytewise in
  // time order. Text that does not parse leaves the blanks.
  std::memcpy(buffer, "      ", 7);
  room = 6;
  unsigned h, m, s;
  if (split(h, m, s)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u%02u%02u", h, m, s);
    std::memcpy(buffer, buf, 6);
  }
  return 1;
}

SQLConst* SQLTimeConst::addDateUnit(SQLConst* count) {
  if (isNullConst(count)) return dropAndReturn(timeNull(), this, count);
  // Adding a date unit cannot change a time of day, so the node itself is the result and only the
  // count is released.
  SQLTerm::release(count);
  return this;
}

SQLConst* SQLTimeConst::addSeconds(SQLConst* count, int64_t unit) {
  if (isNullConst(count)) return dropAndReturn(timeNull(), this, count);
  // The whole count in 64 bits: only its remainder of a day counts, and
  // that is exact however large the count.
  int64_t k = 0;
  count->asWhole(k);
  SQLTerm::release(count);
  // Whole days in the count add multiples of 86400 and can be dropped first, which keeps the
  // product small. 23:59:30 plus 45 seconds is 86370 + 45 = 86415, which wraps to 15, or 00:00:15.
  int64_t t = secondsOfDay() + unit * (k % 86400);
  t %= 86400;
  // The remainder keeps the sign of the dividend: 00:30:00 minus one hour is 1800 - 3600 = -1800,
  // and adding a day gives 84600, or 23:30:00.
  if (t < 0) t += 86400;
  return replaceBySeconds(static_cast<int32_t>(t));
}

SQLConst* SQLTimeConst::diffDateUnit(SQLConst* other) {
  if (isNullConst(other)) return dropAndReturn(intNull(), this, other);
  SQLTerm::release(other);
  return toIntConst(0);
}

bool SQLTimeConst::partsOf(SQLConst* other, int32_t mine[3], int32_t theirs[3]) {
  // Both arrays stay unset here, so callers must return before reading them.
  if (isNullConst(other)) return false;
  unsigned h = 0, m = 0, s = 0;
  split(h, m, s);
  mine[0] = static_cast<int32_t>(h);
  mine[1] = static_cast<int32_t>(m);
  mine[2] = static_cast<int32_t>(s);
  // Cleared so that a constant which is neither TIME nor TIMESTAMP counts as 00:00:00 instead of
  // repeating this node's parts.
  h = m = s = 0;
  if (other->asTimeConst() != nullptr) {
    other->asTimeConst()->split(h, m, s);
  } else if (other->asTimeStampConst() != nullptr) {
    other->asTimeStampConst()->splitTime(h, m, s);
  }
  theirs[0] = static_cast<int32_t>(h);
  theirs[1] = static_cast<int32_t>(m);
  theirs[2] = static_cast<int32_t>(s);
  return true;
}

SQLConst* SQLTimeConst::diffHour(SQLConst* other) {
  int32_t a[3], b[3];
  if (!partsOf(other, a, b)) return dropAndReturn(intNull(), this, other);
  SQLTerm::release(other);
  return toIntConst(a[0] - b[0]);
}

SQLConst* SQLTimeConst::diffMinute(SQLConst* other) {
  int32_t a[3], b[3];
  if (!partsOf(other, a, b)) return dropAndReturn(intNull(), this, other);
  SQLTerm::release(other);
  // Seconds are ignored, so this counts minute boundaries, not full minutes: 10:01:00 against
  // 09:59:59 gives 60 * 1 + (1 - 59) = 2.
  return toIntConst(60 * (a[0] - b[0]) + (a[1] - b[1]));
}

SQLConst* SQLTimeConst::diffSecond(SQLConst* other) {
  int32_t a[3], b[3];
  if (!partsOf(other, a, b)) return dropAndReturn(intNull(), this, other);
  SQLTerm::release(other);
  return toIntConst((3600 * a[0] + 60 * a[1] + a[2]) - (3600 * b[0] + 60 * b[1] + b[2]));
}

SQLConst* SQLTimeConst::timePart(int index) {
  unsigned p[3];
  if (!split(p[0], p[1], p[2])) return dropAndReturn(timeNull(), this);
  // The index follows the order split fills in: 0 hour, 1 minute, 2 second; no other value is
  // valid.
  return toIntConst(static_cast<int32_t>(p[index]));
}

SQLConst* SQLTimeConst::hour() { return timePart(0); }
SQLConst* SQLTimeConst::minute() { return timePart(1); }
SQLConst* SQLTimeConst::second() { return timePart(2); }

}  // namespace lomasql
