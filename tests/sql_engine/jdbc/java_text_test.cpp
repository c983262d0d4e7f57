// Java text to code page 850: every character the code page holds comes back
// as itself through the Java direction (newJavaString's table); what it
// cannot hold is refused at the first such character, never replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/text/cp850.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/java_text.h"

namespace lomasql {
namespace {

// Checks the conversion between UTF-16 and code page 850 in both directions. Each text goes
// through convert, which gathers the success flag, the bytes written and the refused character, so
// a test can compare all three. The byte tables are also compared directly, without a String
// between them. The fixture initializes the foundation before each test body runs.
struct Converted {
  bool ok;
  std::string bytes;
  char32_t refused;
};

// The bytes are copied by length and on refusal too, so a test can see what was converted before
// the stop. Since refused starts at 0 and a refused U+0000 also gives 0, only ok tells the two
// apart.
Converted convert(const std::u16string& text) {
  std::vector<jchar> units(text.begin(), text.end());
  String out;
  char32_t refused = 0;
  bool ok = codePageFromUtf16(units.data(), units.size(), out, &refused);
  return {ok, std::string(out.data(), out.length()), refused};
}

class JavaTextTest : public ::testing::Test {
 protected:
  void SetUp() override { foundationInitialize(); }
};

TEST_F(JavaTextTest, EveryCodePageByteRoundTrips) {
  // An int counter can pass 0xFF and end the loop, where an unsigned char would wrap to 0. Byte 0
  // is left out because the text conversion refuses U+0000.
  for (int b = 0x01; b <= 0xFF; ++b) {
    char16_t c = cp850ToUnicode(static_cast<unsigned char>(b));
    Converted r = convert(std::u16string(1, c));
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
  // Some literals are split because a hex escape takes in every hex digit after it: "\xE1e" would
  // be read as one escape.
  const Case cases[] = {
      {"umlaut", u"M\u00fcller", "M\x81ller"},
      {"sharp s and euro-less currency", u"Stra\u00dfe \u00a3", "Stra\xE1" "e \x9C"},
      {"inverted exclamation, eth and dotless i at the code page's own bytes", u"\u00a1\u00f0\u0131", "\xAD\xD0\xD5"},
      {"no-break space is a character of the code page", u"a\u00a0b", "a\xFF" "b"},
      {"box drawing and florin", u"\u2500\u0192", "\xC4\x9F"},
      {"tab, line feed and carriage return pass", u"a\tb\nc\rd", "a\tb\nc\rd"},
      {"the other controls below U+0080 and DEL are the code page's bytes", u"a\u0001b\u0008c\u000bd\u000ce\u000ef\u001fg\u007fh",
       "a\x01" "b\x08" "c\x0B" "d\x0C" "e\x0E" "f\x1F" "g\x7F" "h"},
      {"empty", u"", ""},
  };
  for (const Case& c : cases) {
    Converted r = convert(c.text);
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
  // The s suffix keeps the text after \0, which a plain literal would lose. U+1F600 is stored as
  // D83D DE00, so its first unit is the one reported.
  const Case cases[] = {
      {"euro sign", u"price 5\u20ac", 0x20AC, "price 5"},
      {"capital OE", u"\u0152uvre", 0x0152, ""},
      {"first C1 control", u"a\u0080b", 0x0080, "a"},
      {"next line, a C1 control", u"a\u0085b", 0x0085, "a"},
      {"last C1 control", u"ab\u009f", 0x009F, "ab"},
      {"character beyond the BMP (a surrogate pair)", u"x\U0001F600", 0xD83D, "x"},
      {"a lone low surrogate", u"ab\xDC00" u"c", 0xDC00, "ab"},
      {"U+0000 would cut the engine text short", u"DELETE FROM T\0 WHERE 1=0"s, 0, "DELETE FROM T"},
  };
  for (const Case& c : cases) {
    Converted r = convert(c.text);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(c.refused, r.refused) << c.name;
    EXPECT_EQ(c.before, r.bytes) << c.name;
  }
  // Converted a stretch at a time: the text before a late refusal is whole.
  const std::u16string lead(600, u'\u00fc');
  Converted late = convert(lead + u"\u20ac");
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(std::string(600, '\x81'), late.bytes);
}

TEST_F(JavaTextTest, UnicodeToCodePageIsTheInverseOfTheJavaDirection) {
  for (int b = 0x00; b <= 0xFF; ++b) {
    EXPECT_EQ(b, unicodeToCp850(cp850ToUnicode(static_cast<unsigned char>(b))));
  }
  struct Byte {
    char32_t character;
    // An int holds -1, for no byte, apart from 0xFF, the byte of U+00A0.
    int byte;
  } bytes[] = {{0x00A1, 0xAD}, {0x00F0, 0xD0}, {0x0131, 0xD5}, {0x00FC, 0x81}, {0x00A0, 0xFF}, {0x007F, 0x7F},
               {0x0085, -1},   {0x20AC, -1},   {0x1F600, -1}};
  for (const Byte& k : bytes) EXPECT_EQ(k.byte, unicodeToCp850(k.character)) << std::hex << uint32_t{k.character};
}

}  // namespace
}  // namespace lomasql
