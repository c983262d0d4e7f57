// Date: the engine's calendar date, one Julian Day Number (0 = no date), on
// the Gregorian calendar for every year, also before its introduction in
// 1582. A small value kept on the stack or as a member; never a heap object.
// Dates hold the years 1000 to 9999: those a DATE literal takes and a dBASE
// date field (YYYYMMDD) stores.
// Contracts:
// - Calendar arithmetic is unsigned 32-bit and meant for day numbers above
//   1721119 (1 March of year 0); toJulian does not validate, so day 0 or
//   31 February run on into the neighbouring month.
// - format() and toString() return text in a buffer of the calling thread,
//   valid until that thread's next call.
#pragma once

#include <cstdint>

namespace lomasql {

class Date {
 public:
  static constexpr uint32_t kFirstDay = 1721119;  // day number before 1 March of year 0
  static constexpr unsigned kFirstYear = 1000;     // the years a date holds
  static constexpr unsigned kLastYear = 9999;

  Date() = default;
  explicit Date(uint32_t dayNumber) : day_(dayNumber) {}
  // Validated: years up to 99 gain 1900; an invalid date (or one outside
  // the years 1000 to 9999) gives the null date and a warning.
  Date(unsigned day, unsigned month, unsigned year);
  // The date parse() reads; the null date when text is null or parse fails.
  Date(const char* text, const char* pattern);
  virtual ~Date() = default;

  Date(const Date&) = default;
  Date& operator=(const Date&) = default;

  uint32_t dayNumber() const { return day_; }
  bool isNull() const { return day_ == 0; }

  // 1 and the date set; all three 0 give the null date; an invalid date
  // gives 0 and leaves the date unchanged. The year is used as given.
  int set(unsigned day, unsigned month, unsigned year);
  // Today's local date.
  void today();
  int split(unsigned& month, unsigned& day, unsigned& year) const;
  unsigned day() const;
  unsigned month() const;
  unsigned year() const;
  unsigned weekday() const;     // 1 = Monday ... 7 = Sunday
  unsigned weekOfYear() const;  // 0..53, weeks begin on Monday; 0 for the null date
  double toDouble() const { return static_cast<double>(day_); }

  // Reads the 8 characters YYYYMMDD of a dBASE date field; a field that is
  // not a date of the years 1000 to 9999 (blanks included) gives the null
  // date. Returns 0 only when field is null.
  int fromDbf(const char* field);
  // Writes exactly 8 characters (no NUL): YYYYMMDD, or blanks for the null
  // date and years outside 1000 to 9999, which no field reads back. Returns
  // out, or nullptr when out is null.
  char* toDbf(char* out) const;

  // "DD.MM.YYYY", empty for the null date.
  static const char* format(const Date& date);
  virtual const char* toString() const { return format(*this); }

  static int isLeapYear(unsigned year);
  // Month 1..12 and day within it; a year below 100 counts as 1900 + year.
  static int isValid(unsigned day, unsigned month, unsigned year);
  // A year from 1000 to 9999, day <= 31, month <= 12 (0 passes).
  static int isValidDmy(unsigned day, unsigned month, unsigned year);
  static int dayFitsMonth(unsigned month, unsigned day, unsigned year);
  static uint32_t toJulian(unsigned month, unsigned day, unsigned year);
  // Reads a date text whose parts stand in pattern order ("dmy", "my", ...):
  // separated by any of ".-/ \t", or at fixed widths without separators;
  // months may be German names (first three letters, any case). Returns 1
  // and sets date, or 0 and the null date.
  static int parse(Date& date, const char* text, const char* pattern);
  // Stores one token for pattern letter d (first 2 characters), m (first 3;
  // a name becomes its month number, an unknown name 13) or y (all); 0 for
  // another letter. The texts have room for 21 bytes.
  static int parseComponent(const char* token, char letter, char* dayText, char* monthText,
                            char* yearText);

 private:
  uint32_t day_ = 0;  // Julian Day Number, 0 = no date
};

}  // namespace lomasql
