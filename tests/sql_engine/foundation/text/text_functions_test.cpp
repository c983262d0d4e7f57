// Text functions: the German phone-book order, case-insensitive orders,
// bounded equality and search, integer text, digit accumulation, cp850.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/text/cp850.h"
#include "sql_engine/foundation/text/text_functions.h"

namespace lomasql {
namespace {

class TextFunctions : public testing::Test {
 protected:
  // Runs once before the first test of the group; the case mappings and orders below read these
  // tables.
  static void SetUpTestSuite() { initCharTables(); }
};

struct OrderCase {
  const char* left;
  const char* right;
  int expected;
};

// Code page 850: \x81 ü, \x84 ä, \x94 ö, \x8E Ä, \x99 Ö, \x9A Ü, \xE1 ß.
TEST_F(TextFunctions, GermanPhoneBookOrder) {
  // An umlaut counts as two letters, Ä as AE and ß as SS. "Abt" therefore comes before "Ähre",
  // since B precedes E, and "Masse" comes after "Maß", being one letter longer than MASS. Null
  // sorts before the empty text. "\x9A" "ber" is split because b is a hex digit and would
  // otherwise join the escape.
  const OrderCase cases[] = {
      {"M\x81" "ller", "MUELLER", 0}, {"M\x81" "ller", "mueller", 0}, {"Ma\xE1", "MASS", 0},
      {"Abt", "\x8E" "hre", -1},       {"\x8E" "hre", "AEHRE", 0},      {"\x84" "hre", "\x8E" "HRE", 0},
      {"G\x94" "the", "GOETHE", 0},     {"\x9A" "ber", "ueber", 0},     {"a", "ab", -1},
      {"ab", "a", 1},                  {nullptr, "", -1},              {"", nullptr, 1},
      {nullptr, nullptr, 0},           {"Mueller", "M\x81" "llerin", -1}, {"Masse", "Ma\xE1", 1},
      {"\x90", "\x90", 0},             {"z", "\x84", 1},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(std::string(c.left ? c.left : "(null)") + " vs " + (c.right ? c.right : "(null)"));
    EXPECT_EQ(compareGerman(c.left, c.right), c.expected);
  }
}

// As a signed byte 0x8E is -114 and sorts before 'A' (65); as an unsigned one it is 142 and sorts
// after it. compareNoCase does the first, compareNoCaseN the second, so they can disagree on
// umlauts. compareText is unsigned too but tells case apart.
TEST_F(TextFunctions, CaseInsensitiveOrdersDifferInSignedness) {
  EXPECT_EQ(compareNoCase("abc", "ABC"), 0);
  EXPECT_EQ(compareText("abc", "ABC"), 1);
  EXPECT_EQ(compareNoCase("\x8E", "A"), -1);  // signed bytes: 0x8E sorts first
  EXPECT_EQ(compareNoCaseN("A", "\x8E", 1), -1);
  EXPECT_EQ(compareNoCase("\x84", "\x8E"), 0);  // ä upper-cases to Ä
  EXPECT_EQ(compareNoCaseN("abcX", "ABCY", 3), 0);
  EXPECT_EQ(compareNoCaseN("abc", "xyz", 0), 0);
  EXPECT_EQ(compareNoCase(nullptr, "a"), -1);
  EXPECT_EQ(compareText("\xE1", "z"), 1);  // unsigned bytes
}

TEST_F(TextFunctions, BoundedEqualitySearchAndPrefix) {
  // Separate arrays guarantee different addresses. Equal literals might share one, and the
  // same-pointer shortcut would then hide the comparison.
  char abcd[] = "abcd", abcd2[] = "abcd", abc[] = "abc", ab[] = "ab", ab2[] = "ab";
  // A length of 0 means the whole text, so the first 3 characters of "abcd" are compared with all
  // of "abc".
  EXPECT_EQ(equalTextN(abcd, 3, abc, 0), 1);
  EXPECT_EQ(equalTextN(ab, 3, ab2, 0), 0);  // the text is shorter than the length
  EXPECT_EQ(equalTextN(abc, 0, abcd, 3), 1);
  EXPECT_EQ(equalTextN(abcd, 3, abcd2, 0), 0);
  // Equal although 3 is more than the text holds: the pointer test comes before the length test
  // that failed above.
  EXPECT_EQ(equalTextN(ab, 3, ab, 0), 1);  // the same pointer
  EXPECT_EQ(equalTextN(nullptr, 3, "abc", 0), 0);
  EXPECT_EQ(findText("abcabc", "ca"), 2);
  EXPECT_EQ(findText("abc", ""), -1);
  EXPECT_EQ(findText("ab", "abc"), -1);
  EXPECT_EQ(findText("", "a"), -1);
  // An empty prefix matches, whereas findText reports an empty pattern as not found.
  EXPECT_EQ(startsWith("abc", ""), 1);
  EXPECT_EQ(startsWith("ab", "abc"), 0);
  EXPECT_EQ(startsWith(nullptr, "a"), 0);
  EXPECT_EQ(textLength(nullptr), 0u);
}

TEST_F(TextFunctions, CaseMappingKnowsTheThreeUmlautsOnly) {
  // Arrays are used because the function writes into its argument. \x90 is É and stays unchanged,
  // while the plain Z beside it is lowered.
  char lower[] = "\x8E\x99\x9A\xE1\x90Z";
  EXPECT_STREQ(toLowerInPlace(lower), "\x84\x94\x81\xE1\x90z");
  char upper[] = "\x84\x94\x81\xE1q";
  EXPECT_STREQ(toUpperInPlace(upper), "\x8E\x99\x9A\xE1Q");
  EXPECT_EQ(toLowerInPlace(nullptr), nullptr);
}

struct FormatCase {
  int32_t value;
  char fill;
  int width;
  const char* text;
};

// The width counts digits and not the sign: -42 at width 5 takes six characters, as "-00042" or
// with blanks before the minus. Zero with blank fill prints no digit at all, only the blanks.
TEST_F(TextFunctions, FormatIntFillAndSign) {
  const FormatCase cases[] = {
      {0, '0', 0, "0"},          {-42, '0', 0, "-42"},   {42, ' ', 5, "   42"},  {-42, ' ', 5, "   -42"},
      {-42, '0', 5, "-00042"},   {7, '0', 0, "7"},       {1000, '0', 0, "1000"}, {0, ' ', 3, "   "},
      {-2147483647 - 1, '0', 0, "-2147483648"},          {2147483647, '0', 0, "2147483647"},
  };
  for (const FormatCase& c : cases) {
    char buf[24];
    int n = formatInt(buf, c.value, c.fill, c.width);
    EXPECT_STREQ(buf, c.text) << c.value;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
  }
}

// The limit has to be tested before multiplying, as signed overflow is undefined. 214748364 * 10 +
// 7 is exactly the largest int, one more gives -1, and 214748365 is already too large for any
// digit.
TEST_F(TextFunctions, AppendDigitCheckedStopsAtMaxInt) {
  EXPECT_EQ(appendDigitChecked(214748364, 7), 2147483647);
  EXPECT_EQ(appendDigitChecked(214748364, 8), -1);
  EXPECT_EQ(appendDigitChecked(214748365, 0), -1);
  EXPECT_EQ(appendDigitChecked(12, 3), 123);
}

TEST_F(TextFunctions, ItoaWarnsForOtherRadixButWritesDecimal) {
  char buf[24];
  testing::internal::CaptureStderr();
  EXPECT_STREQ(Integer::itoa(int32_t{255}, buf, 16), "255");
  EXPECT_STREQ(Integer::ultoa(4294967295ul, buf, 10), "4294967295");
  EXPECT_STREQ(Integer::ultoa(1ul, buf, 8), "1");
  // Two lines for three calls: the one with radix 10 must stay silent.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Integer::itoa: radix != 10 not supported\nInteger::ultoa: radix != 10 not supported\n");
}

TEST_F(TextFunctions, DupTextCopiesExactlyN) {
  char* a = dupText("abc\0def", 0);
  EXPECT_STREQ(a, "abc");
  // Five bytes are copied and a NUL is added behind them, hence the comparison over 6 bytes with
  // memcmp; a text comparison would stop after "ab".
  char* b = dupText("ab\0cd", 5);  // n given: the NUL is copied as a byte
  EXPECT_EQ(std::memcmp(b, "ab\0cd\0", 6), 0);
  Heap::hpDelete(a);
  Heap::hpDelete(b);
  EXPECT_EQ(dupText(nullptr, 3), nullptr);
}

TEST_F(TextFunctions, LimitsAndCp850) {
  EXPECT_EQ(maxOf(-1, 3), 3);
  EXPECT_EQ(minOf(-1, 3), -1);
  // The most negative double, not the smallest positive one that DBL_MIN stands for.
  EXPECT_EQ(minDouble(), -maxDouble());
  EXPECT_EQ(cp850ToUnicode('A'), u'A');
  EXPECT_EQ(cp850ToUnicode(0x81), u'\u00FC');
  EXPECT_EQ(cp850ToUnicode(0xE1), u'\u00DF');
  EXPECT_EQ(cp850ToUnicode(0x8E), u'\u00C4');
  // Three letters at the code page's own bytes, near each other in it.
  EXPECT_EQ(cp850ToUnicode(0xAD), u'\u00A1');
  EXPECT_EQ(cp850ToUnicode(0xD0), u'\u00F0');
  EXPECT_EQ(cp850ToUnicode(0xD5), u'\u0131');
  EXPECT_EQ(cp850ToUnicode(0xFF), u'\u00A0');
}

}  // namespace
}  // namespace lomasql
