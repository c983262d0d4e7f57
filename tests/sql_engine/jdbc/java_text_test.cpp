// Java text to code page 850: every character the code page holds comes back
// as itself through the Java direction (newJavaString's table); what it
// cannot hold is refused at the first such character, never replaced.
#include <gtest/gtest.h>

#include <string>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/text/cp850.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/java_text.h"

namespace lomasql {
namespace {

// Modified UTF-8 of one UTF-16 unit, as GetStringUTFChars gives it.
std::string modifiedUtf8(char16_t c) {
  std::string out;
  if (c != 0 && c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

struct Converted {
  bool ok;
  std::string bytes;
  char32_t refused;
};

Converted convert(const std::string& utf) {
  String out;
  char32_t refused = 0;
  bool ok = codePageFromModifiedUtf8(utf.data(), utf.size(), out, &refused);
  return {ok, std::string(out.data(), out.length()), refused};
}

class JavaTextTest : public ::testing::Test {
 protected:
  void SetUp() override { foundationInitialize(); }
};

// 0xD0 reads as the eth, which the engine stores as 0xAD.
constexpr int kReadOnlyByte = 0xD0;

TEST_F(JavaTextTest, EveryPrintableCodePageCharacterRoundTrips) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F || b == kReadOnlyByte) continue;
    char16_t c = cp850ToUnicode(static_cast<unsigned char>(b));
    Converted r = convert(modifiedUtf8(c));
    ASSERT_TRUE(r.ok) << "byte " << b;
    ASSERT_EQ(std::string(1, static_cast<char>(b)), r.bytes) << "byte " << b;
  }
}

TEST_F(JavaTextTest, KnownTexts) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"umlaut", u"M\u00fcller", "M\x81ller"},
      {"sharp s and euro-less currency", u"Stra\u00dfe \u00a3", "Stra\xE1" "e \x9C"},
      {"inverted exclamation and eth keep the bytes the engine's tables hold them at", u"\u00a1\u00f0", "\xD5\xAD"},
      {"no-break space is a character of the code page", u"a\u00a0b", "a\xFF" "b"},
      {"box drawing and florin", u"\u2500\u0192", "\xC4\x9F"},
      {"tab, line feed and carriage return pass", u"a\tb\nc\rd", "a\tb\nc\rd"},
      {"other controls become blanks", u"a\u0001b\u001fc\u007fd\u0085e", "a b c d e"},
      {"empty", u"", ""},
  };
  for (const Case& c : cases) {
    std::string utf;
    for (char16_t u : c.text) utf += modifiedUtf8(u);
    Converted r = convert(utf);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(c.bytes, r.bytes) << c.name;
  }
}

TEST_F(JavaTextTest, CharactersTheCodePageCannotHoldAreRefused) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::u16string text;
    char32_t refused;
    std::string before;
  };
  const Case cases[] = {
      {"euro sign", u"price 5\u20ac", 0x20AC, "price 5"},
      {"capital OE (two-byte sequence)", u"\u0152uvre", 0x0152, ""},
      {"character beyond the BMP (a surrogate pair)", u"x\U0001F600", 0xD83D, "x"},
      {"U+0000 would cut the engine text short", u"DELETE FROM T\0 WHERE 1=0"s, 0, "DELETE FROM T"},
  };
  for (const Case& c : cases) {
    std::string utf;
    for (char16_t u : c.text) utf += modifiedUtf8(u);
    Converted r = convert(utf);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(c.refused, r.refused) << c.name;
    EXPECT_EQ(c.before, r.bytes) << c.name;
  }
}

TEST_F(JavaTextTest, MalformedSequencesAreRefused) {
  for (std::string utf : {std::string("\xC3"), std::string("a\xE2\x82"), std::string("\x80"), std::string("\xF0\x9F\x98\x80")}) {
    Converted r = convert(utf);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(char32_t{0xFFFD}, r.refused);
  }
}

TEST_F(JavaTextTest, UnicodeToCodePageIsTheInverseOfTheJavaDirection) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (b == kReadOnlyByte) continue;
    EXPECT_EQ(b, unicodeToCp850(cp850ToUnicode(static_cast<unsigned char>(b))));
  }
  // The bytes the engine's tables hold these characters at.
  struct Kept {
    char32_t character;
    int byte;
  } kept[] = {{0x00A1, 0xD5}, {0x00F0, 0xAD}, {0x0131, -1}, {0x00FC, 0x81}};
  for (const Kept& k : kept) EXPECT_EQ(k.byte, unicodeToCp850(k.character)) << std::hex << uint32_t{k.character};
  EXPECT_EQ(0xAD, unicodeToCp850(cp850ToUnicode(kReadOnlyByte)));
  EXPECT_EQ(-1, unicodeToCp850(0x20AC));
  EXPECT_EQ(-1, unicodeToCp850(0x1F600));
}

}  // namespace
}  // namespace lomasql
