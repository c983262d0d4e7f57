// Text functions on NUL-terminated code-page-850 byte texts and 32-bit
// integers: null-safe comparisons (byte order, case-insensitive, German
// phone-book order), bounded equality and search, heap copies, integer text.
//
// Contracts: every comparison returns -1, 0 or 1 and puts a null text before
// every other text; the character tables are built by initCharTables() at
// library load (tests call it too) and are read-only afterwards.
#pragma once

#include <cstdint>

namespace lomasql {

class String;

// Fills the upper-case and base-letter tables. Idempotent.
void initCharTables();

unsigned char upperChar(unsigned char c);
// Base letter of c: the umlauts and sharp s without their marks.
unsigned char baseChar(unsigned char c);

int compareText(const char* left, const char* right);
int compareNoCase(const char* left, const char* right);
int compareNoCaseN(const char* left, const char* right, int32_t n);
// Phone-book order: ä = ae, ö = oe, ü = ue, ß = ss, case-insensitive.
int compareGerman(const char* left, const char* right);
// A hash that agrees with compareGerman: texts it calls equal hash equally.
uint32_t hashGerman(const char* text);
// The bytes compareGerman compares for the first length bytes of text (up
// to its NUL, which is not written): upper case, an umlaut as its base letter
// and E, sharp s as SS. out has room for 2 * length bytes; returns the count.
uint32_t germanCollationBytes(const char* text, uint32_t length, unsigned char* out);

// 1 when other equals the first length bytes of text (which must have that
// many bytes before its NUL); also with the roles swapped:
// equalTextN(text, 0, other, length).
int equalTextN(const char* text, uint32_t length, const char* other, uint32_t otherLength);
int startsWith(const char* text, const char* prefix);
int32_t findText(const char* text, const char* pattern);
uint32_t textLength(const char* text);
// Heap copy of n bytes of text plus a NUL (n = 0: the whole text); null for
// null. With n given the caller guarantees n readable bytes.
char* dupText(const char* text, uint32_t n = 0);
char* toLowerInPlace(char* text);
char* toUpperInPlace(char* text);
// Pointer to the last c in text, null when none (the NUL is never found).
const char* lastIndexOfChar(const char* text, char c);

// Writes value into buffer: magnitude digits from 10^(width-1) (or from the
// largest power not above the magnitude when width is 0), leading zeros as
// fill. Returns the number of characters before the NUL.
int formatInt(char* buffer, int32_t value, char fill, int width);
// a * 10 + digit, or -1 when that would exceed maxInt().
int32_t appendDigitChecked(int32_t accumulator, int32_t digit);

// Appends bytes [0, length) of text as the body of an SQL string literal
// opened and closed by quote: the quote character and the backslash are
// escaped with a backslash; tab, line feed and 0xFF become "\x09", "\x0a"
// and "\xFF", and a hexadecimal digit right behind such an escape gets a
// backslash, so that the tokenizer reads back exactly the same bytes. Does
// not write the quotes themselves.
void appendStringLiteralBody(String& out, const char* text, uint32_t length, char quote);

inline int32_t maxOf(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t minOf(int32_t a, int32_t b) { return a < b ? a : b; }
inline constexpr int32_t maxInt() { return 2147483647; }
inline constexpr int32_t minInt() { return -2147483647 - 1; }
inline constexpr double maxDouble() { return 1.7976931348623157e308; }
inline constexpr double minDouble() { return -1.7976931348623157e308; }

// Decimal integer text. Only radix 10 is supported; another radix writes the
// warning "Integer::itoa: radix != 10 not supported" (102) and still writes
// decimal. Buffers hold at least 12 bytes.
struct Integer {
  static char* itoa(int32_t value, char* buffer, int radix);
  static char* itoa(long value, char* buffer, int radix);
  static char* ultoa(unsigned long value, char* buffer, int radix);
};

}  // namespace lomasql
