// Calendar arithmetic on Julian Day Numbers, the date text reader and the
// dBASE date form (see calendar_date.h).
#include "sql_engine/foundation/values/calendar_date.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "sql_engine/foundation/numbers/number_warnings.h"

namespace lomasql {

namespace {

// Converts between calendar dates and a single day number, and reads and writes dates as text and
// as dBASE fields. toJulian and split are inverses and carry the rest: whatever builds a date from
// its parts ends in toJulian, and whatever shows or takes apart a date starts with split. parse
// cuts a text into tokens, parseComponent sorts them by pattern letter into three buffers, and set
// checks the numbers read from those. The day number 0 means no date and has no parts to split.
constexpr unsigned kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Only the first three letters of a row take part in the comparison.
constexpr const char* kMonthNames[12] = {"JANUAR", "FEBRUAR", "MRZ",     "APRIL",
                                         "MAI",    "JUN",     "JULI",    "AUGUST",
                                         "SEPTEMBER", "OKTOBER", "NOVEMBER", "DEZEMBER"};

constexpr int kTokenChars = 20;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isLetter(c) || isDigit(c); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The month indexes the table unchecked, so it must be 1 to 12; both callers test that first.
unsigned monthLength(unsigned month, unsigned year) {
  return month == 2 && Date::isLeapYear(year) ? 29 : kMonthDays[month - 1];
}

// The leading decimal number of at most n characters of text (leading blanks
// and a sign allowed); 0 when there is none or it is negative, saturated at
// the largest unsigned value.
unsigned readNumber(const char* text, size_t n) {
  size_t i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t v = 0;
  for (; i < n && isDigit(text[i]); ++i) {
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    // Holding v at 32 bits keeps the next v * 10 + 9 within 64 bits, however many digits follow.
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  }
  return negative ? 0 : static_cast<unsigned>(v);
}

unsigned readNumber(const char* text) { return readNumber(text, std::strlen(text)); }

std::tm localNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Always ends the copy with a NUL, so out needs room for n + 1 bytes.
void copyPrefix(char* out, const char* token, size_t n) {
  size_t len = std::strlen(token);
  if (len > n) len = n;
  std::memcpy(out, token, len);
  out[len] = '\0';
}

}  // namespace

Date::Date(unsigned day, unsigned month, unsigned year) {
  if (year <= 99) year += 1900;
  // dayFitsMonth settles day and month, and isValidDmy adds the range of years. On failure day_
  // keeps its initial 0.
  if (month >= 1 && month <= 12 && dayFitsMonth(month, day, year) && isValidDmy(day, month, year)) {
    day_ = toJulian(month, day, year);
  } else {
    numberWarning("Date::_ctor_: Invalid date specified");
  }
}

Date::Date(const char* text, const char* pattern) {
  if (text) parse(*this, text, pattern);
}

int Date::isLeapYear(unsigned year) {
  return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 1 : 0;
}

int Date::isValid(unsigned day, unsigned month, unsigned year) {
  if (month < 1 || month > 12) return 0;
  return day >= 1 && day <= monthLength(month, year < 100 ? 1900 + year : year) ? 1 : 0;
}

int Date::isValidDmy(unsigned day, unsigned month, unsigned year) {
  return year >= kFirstYear && year <= kLastYear && day <= 31 && month <= 12 ? 1 : 0;
}

int Date::dayFitsMonth(unsigned month, unsigned day, unsigned year) {
  if (month < 1 || month > 12) return 0;
  return day >= 1 && day <= monthLength(month, year) ? 1 : 0;
}

// Counts years from March, so that the leap day comes last and month lengths follow (153 * m + 2)
// / 5. January and February therefore belong to the year before. For 1 January 2000, m = 10, y =
// 1999, c = 19 and a = 99, giving 693960 + 36159 + 306 + 1 + 1721119 = 2451545.
uint32_t Date::toJulian(unsigned month, unsigned day, unsigned year) {
  uint32_t m, y;
  if (month > 2) {
    m = month - 3;
    y = year;
  } else {
    m = month + 9;
    y = year - 1;
  }
  uint32_t c = y / 100, a = y - 100 * c;
  return (146097u * c) / 4 + (1461u * a) / 4 + (153u * m + 2) / 5 + day + kFirstDay;
}

// Undoes toJulian step by step: century, year in the century, month from March, day. day_ must lie
// above kFirstDay, because the unsigned subtraction would wrap. Day 2451545 leaves j = 730426,
// then century 19, year 99, m = 10 and day 1, which the last branch turns into January 2000.
int Date::split(unsigned& month, unsigned& day, unsigned& year) const {
  uint32_t j = day_ - kFirstDay;
  uint32_t y = (4 * j - 1) / 146097;
  uint32_t d = (4 * j - 1 - 146097 * y) / 4;
  // From here j is the year within the century; the next line needs this new j together with the
  // old d, so the order matters.
  j = (4 * d + 3) / 1461;
  d = (4 * d + 3 - 1461 * j + 4) / 4;
  uint32_t m = (5 * d - 3) / 153;
  day = (5 * d - 3 - 153 * m + 5) / 5;
  year = 100 * y + j;
  if (m < 10) {
    month = m + 3;
  } else {
    month = m - 9;
    ++year;
  }
  return 1;
}

unsigned Date::day() const {
  unsigned m, d, y;
  split(m, d, y);
  return d;
}

unsigned Date::month() const {
  unsigned m, d, y;
  split(m, d, y);
  return m;
}

unsigned Date::year() const {
  unsigned m, d, y;
  split(m, d, y);
  return y;
}

// Day 2451545 (1 January 2000) gives remainder 6 in the inner step and 6, a Saturday, in the end.
unsigned Date::weekday() const { return ((day_ + 1) % 7 + 6) % 7 + 1; }

unsigned Date::weekOfYear() const {
  if (day_ == 0) return 0;
  unsigned m, d, y;
  split(m, d, y);
  // Weekday of 1 January, 0 = Monday, from the proleptic count where
  // 1 January of year 1 is day 1, a Monday.
  int64_t p = static_cast<int64_t>(y) - 1;
  int64_t firstDay = 365 * p + p / 4 - p / 100 + p / 400 + 1;
  int64_t w = ((firstDay - 1) % 7 + 7) % 7;
  int64_t t = static_cast<int64_t>(day_) - toJulian(1, 1, y) + 1;
  // The week holding 1 January is week 1 only if that day is a Monday to Thursday (w < 4),
  // otherwise week 0. In 2000 w is 5, so 1 January gives 0 and 3 January gives 1. Late December is
  // not moved into the next year: 31 December 2018 gives 53.
  return static_cast<unsigned>((t + w - 1) / 7 + (w < 4 ? 1 : 0));
}

int Date::set(unsigned day, unsigned month, unsigned year) {
  if (day == 0 && month == 0 && year == 0) {
    day_ = 0;
    return 1;
  }
  if (!isValid(day, month, year)) return 0;
  day_ = toJulian(month, day, year);
  return 1;
}

void Date::today() {
  std::tm now = localNow();
  day_ = toJulian(static_cast<unsigned>(now.tm_mon + 1), static_cast<unsigned>(now.tm_mday),
                  static_cast<unsigned>(now.tm_year + 1900));
}

int Date::fromDbf(const char* field) {
  day_ = 0;
  if (field == nullptr) return 0;
  unsigned year = readNumber(field, 4);
  unsigned month = readNumber(field + 4, 2);
  unsigned day = readNumber(field + 6, 2);
  if (isValidDmy(day, month, year)) day_ = toJulian(month, day, year);
  return 1;
}

char* Date::toDbf(char* out) const {
  if (out == nullptr) return nullptr;
  // Blanks go in first, so each early return below leaves a complete field.
  std::memset(out, ' ', 8);
  if (day_ == 0) return out;
  unsigned m, d, y;
  split(m, d, y);
  // Four-digit years make the text exactly the 8 characters copied below, without its NUL.
  if (y < kFirstYear || y > kLastYear) return out;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%4u%02u%02u", y, m, d);
  std::memcpy(out, buf, 8);
  return out;
}

const char* Date::format(const Date& date) {
  thread_local char buf[40];
  buf[0] = '\0';
  if (date.day_ != 0) {
    unsigned m, d, y;
    date.split(m, d, y);
    std::snprintf(buf, sizeof buf, "%02u.%02u.%4u", d, m, y);
  }
  return buf;
}

int Date::parseComponent(const char* token, char letter, char* dayText, char* monthText,
                         char* yearText) {
  switch (letter) {
    case 'd':
      copyPrefix(dayText, token, 2);
      return 1;
    case 'm':
      copyPrefix(monthText, token, 3);
      if (isLetter(token[0])) {
        // 13 stands for an unknown name and makes the later check in set fail. All three letters
        // must match: "dez" becomes "12", while "ju" stays at 13.
        int month = 13;
        for (int row = 0; row < 12; ++row) {
          const char* name = kMonthNames[row];
          int i = 0;
          while (i < 3 && monthText[i] != '\0' && upper(monthText[i]) == name[i]) ++i;
          if (i == 3) {
            month = row + 1;
            break;
          }
        }
        std::snprintf(monthText, 4, "%d", month);
      }
      return 1;
    case 'y':
      copyPrefix(yearText, token, kTokenChars);
      return 1;
    default:
      return 0;
  }
}

int Date::parse(Date& date, const char* text, const char* pattern) {
  date.day_ = 0;
  if (text == nullptr || pattern == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  if (*p == '\0') return 0;
  size_t patternLength = std::strlen(pattern);
  if (patternLength != 2 && patternLength != 3) return 0;

  char dayText[kTokenChars + 1] = "";
  char monthText[kTokenChars + 1] = "";
  char yearText[kTokenChars + 1] = "";
  // A pattern of two letters such as "my" names no day, so the first of the month is preset.
  if (patternLength == 2) std::strcpy(dayText, "1");

  char token[kTokenChars + 1];
  const char* pos = text;
  if (std::strpbrk(text, ".-/ \t") != nullptr) {
    for (size_t i = 0; i < patternLength && *pos != '\0'; ++i) {
      int n = 0;
      while (n < kTokenChars && isAlnum(pos[n])) {
        token[n] = pos[n];
        ++n;
      }
      token[n] = '\0';
      pos += n;
      while (*pos != '\0' && !isAlnum(*pos)) ++pos;
      if (!parseComponent(token, pattern[i], dayText, monthText, yearText)) return 0;
    }
  } else {
    size_t length = std::strlen(text);
    // Without separators only the total length tells a four-digit year from a two-digit one: with
    // "dmy", "24121999" is cut into 24, 12, 1999 and "241299" into 24, 12, 99.
    bool longYear = (patternLength == 3 && length == 8) || (patternLength == 2 && length == 6);
    for (size_t i = 0; i < patternLength && *pos != '\0'; ++i) {
      int width = pattern[i] == 'y' && longYear ? 4 : 2;
      int n = 0;
      while (n < width && pos[n] != '\0') {
        token[n] = pos[n];
        ++n;
      }
      token[n] = '\0';
      pos += n;
      if (!parseComponent(token, pattern[i], dayText, monthText, yearText)) return 0;
    }
  }

  unsigned day = readNumber(dayText), month = readNumber(monthText), year = readNumber(yearText);
  if (year >= 1 && year <= 99) {
    // Two-digit years belong to the 1900s. A year left out, as in "24.12." with "dmy", reads as 0
    // and becomes the current one below.
    year += 1900;
  } else if (year == 0 && patternLength == 3) {
    year = static_cast<unsigned>(localNow().tm_year + 1900);
  }
  if (!date.set(day, month, year)) {
    date.day_ = 0;
    return 0;
  }
  // set accepts three zeros as the null date, which must still count as a failed parse.
  return date.day_ != 0 ? 1 : 0;
}

}  // namespace lomasql
