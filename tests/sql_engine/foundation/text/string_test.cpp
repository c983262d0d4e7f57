// String: growth by half again, assignment, splicing, case and queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"

namespace lomasql {
namespace {

// A text that grows gives its old blocks back wiped: built character by
// character (as the tokenizer builds a passphrase), it leaves no copy of
// itself in freed memory. Each block given back is the next one of its
// size that the heap hands out.
TEST(StringGrowth, GivesBackItsOldBlocksWiped) {
  const std::string secret = "Zq4geheimWort77-und-noch-mehr";
  String s;
  int moves = 0;
  for (char c : secret) {
    // Address, length and capacity are read before the append, because after a move they describe
    // the block that was given back.
    char* before = s.text();
    const uint32_t used = s.length();
    const uint32_t capacity = s.capacity();
    s.appendChar(c);
    if (s.text() == before) continue;
    ++moves;
    // Asking for the old capacity gets the freed block itself, which the assertion confirms before
    // its bytes are looked at.
    auto* again = static_cast<char*>(Heap::hpNew(capacity));
    ASSERT_EQ(again, before);
    // The first 8 bytes held the free-list link meanwhile.
    for (uint32_t i = 8; i < used; ++i) EXPECT_NE(again[i], secret[i]) << "byte " << i << " after " << used;
    Heap::hpDelete(again);
  }
  // The 29 characters need 30 bytes, which takes the capacity through 8, 12, 18, 27 and 40.
  EXPECT_GE(moves, 3);
  EXPECT_EQ(std::string(s.text()), secret);
}

// Capacity includes the closing NUL and grows by half, rounded down, until the text fits: 27
// becomes 40, and 100 characters need 101 bytes, so 90 is not enough and 135 is. A block of one
// byte goes to 4, because half of 1 would add nothing.
TEST(StringGrowth, CapacitySequence) {
  String s;
  EXPECT_EQ(s.capacity(), 8u);
  s.append("1234567");
  EXPECT_EQ(s.capacity(), 8u);
  s.appendChar('8');  // 8 characters need 9 bytes: 8 -> 12
  EXPECT_EQ(s.capacity(), 12u);
  s.append("abcd");  // 12 -> 18
  EXPECT_EQ(s.capacity(), 18u);
  EXPECT_STREQ(s.text(), "12345678abcd");

  // A String made from null has no block: text() gives null while data() gives an empty text. The
  // first append then starts at 8.
  String none(nullptr);
  EXPECT_EQ(none.text(), nullptr);
  EXPECT_STREQ(none.data(), "");
  none.append("ab");
  EXPECT_EQ(none.capacity(), 8u);
  EXPECT_EQ(none.length(), 2u);

  String one("xyz", 0);
  EXPECT_EQ(one.capacity(), 1u);
  one.appendChar('q');
  EXPECT_EQ(one.capacity(), 4u);
  one.appendChar('\0');
  EXPECT_STREQ(one.text(), "q");

  String big;
  big.append(std::string(100, 'x').c_str());  // several steps in one append
  EXPECT_EQ(big.length(), 100u);
  EXPECT_EQ(big.capacity(), 135u);  // 8, 12, 18, 27, 40, 60, 90, 135
}

// The source pointer goes bad once the old block is freed, so the characters must be copied before
// that. A count of 0 means the whole text up to its NUL.
TEST(StringGrowth, AppendsOfItsOwnText) {
  String s("abcdefg");
  s.appendN(s.text(), 0);  // source lies in the block that is replaced
  EXPECT_STREQ(s.text(), "abcdefgabcdefg");
  s.appendN(s.text() + 1, 2);
  EXPECT_STREQ(s.text(), "abcdefgabcdefgbc");
}

// The capacity follows the requested count and not the text: 5 gives 6 bytes although only two
// characters exist, and a copy takes over that capacity.
TEST(StringText, ConstructionCopiesAtMostN) {
  String a("abcdef", 3);
  EXPECT_STREQ(a.text(), "abc");
  EXPECT_EQ(a.capacity(), 4u);
  String b("ab", 5);
  EXPECT_EQ(b.length(), 2u);
  EXPECT_EQ(b.capacity(), 6u);
  String c(b);
  EXPECT_EQ(c.capacity(), 6u);
  EXPECT_STREQ(c.text(), "ab");
  String d;
  // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot be
  // written as one literal.
  d.appendInt(-2147483647 - 1).appendChar(' ').appendInt(0);
  EXPECT_STREQ(d.text(), "-2147483648 0");
}

// assignText reuses the block when the text fits. A last argument of 1 refits the block instead:
// "abc" gets 4 bytes and an empty text none at all. Assigning a null String leaves the content
// alone.
TEST(StringText, AssignKeepsOrReplacesTheBlock) {
  String s("hello world");
  uint32_t cap = s.capacity();
  s.assignText("hi");
  EXPECT_EQ(s.capacity(), cap);
  EXPECT_STREQ(s.text(), "hi");
  s.assign("abc", 0, 1);
  EXPECT_EQ(s.capacity(), 4u);
  s.assign("", 0, 1);
  EXPECT_EQ(s.text(), nullptr);
  EXPECT_EQ(s.capacity(), 0u);
  s.append("x");
  EXPECT_EQ(s.capacity(), 8u);
  s.assign(nullptr, 0, 0);
  EXPECT_STREQ(s.text(), "");
  String t("abc");
  s.assignString(&t);
  EXPECT_STREQ(s.text(), "abc");
  s.assignString(nullptr);
  EXPECT_STREQ(s.text(), "abc");
}

// n limits how much of text is inserted, with 0 meaning all of it.
struct ReplaceCase {
  const char* start;
  uint32_t pos, count;
  const char* text;
  uint32_t n;
  const char* result;
};

// A count beyond the end is cut to what is there, so "abcd" from 1 with 10 leaves "a"; a position
// beyond the end appends. With n = 1 only "X" replaces "bc", giving "aXd".
TEST(StringText, ReplaceSplices) {
  const ReplaceCase cases[] = {
      {"abcd", 2, 1, "XYZ", 0, "abXYZd"}, {"abcd", 1, 10, nullptr, 0, "a"},   {"abcd", 9, 0, "ef", 0, "abcdef"},
      {"abcd", 0, 4, "", 0, ""},          {"abcd", 1, 2, "XYZ", 1, "aXd"},   {"abcdefgh", 0, 0, "-", 0, "-abcdefgh"},
      {"ab", 1, 0, "0123456789", 0, "a0123456789b"},
  };
  for (const ReplaceCase& c : cases) {
    String s(c.start);
    uint32_t len = s.replace(c.pos, c.count, c.text, c.n);
    EXPECT_STREQ(s.text(), c.result) << c.start << " " << c.pos;
    EXPECT_EQ(len, std::strlen(c.result));
    EXPECT_EQ(s.length(), len);
  }
  String self("abcdef");
  // Takes "de" from offset 3 and puts it in place of "a". The source has to be saved before the
  // tail is shifted over it.
  self.replace(0, 1, self.text() + 3, 2);  // inserted text from its own block
  EXPECT_STREQ(self.text(), "debcdef");
  String empty(nullptr);
  EXPECT_EQ(empty.erase(0, 3), 0u);
  EXPECT_EQ(empty.replace(0, 0, "ab", 0), 2u);
  EXPECT_STREQ(empty.text(), "ab");
}

TEST(StringText, TruncateSyncAndQueries) {
  String s("abcd");
  EXPECT_EQ(s.truncate(10), 4u);
  EXPECT_EQ(s.truncate(2), 2u);
  EXPECT_STREQ(s.text(), "ab");
  // Three characters and the NUL fit the block made for "abcd". The stored length knows nothing of
  // this write until syncLength counts again.
  std::strcpy(s.text(), "xyz");  // written directly
  EXPECT_EQ(s.syncLength(), 3u);
  EXPECT_EQ(s.lastChar(), 'z');
  EXPECT_EQ(s.find(""), -1);
  EXPECT_EQ(s.find("yz"), 1);
  EXPECT_EQ(s.indexOf('z', 3), -1);
  // The second argument is where the search starts: from 1 the z is found at 2, from 3 nothing is
  // left to search.
  EXPECT_EQ(s.indexOf('z', 1), 2);
  EXPECT_EQ(s.indexOf('\0', 0), -1);
  EXPECT_EQ(s.lastIndexOf('x'), 0);
  EXPECT_TRUE(s.equals("xyz"));
  EXPECT_FALSE(s.equals(nullptr));
  // A null argument equals only a String that has no text itself.
  EXPECT_TRUE(String(nullptr).equals(nullptr));
  EXPECT_TRUE(s.startsWith("xy"));
  String path("a.b.c");
  EXPECT_EQ(path.replaceChar('.', '/'), 2u);
  EXPECT_STREQ(path.text(), "a/b/c");
}

// The case tables must be filled first. Code page 850 has no capital sharp s, so \xE1 stays as it
// is in both directions.
TEST(StringText, UpperCaseKeepsSharpS) {
  initCharTables();
  String s("\x84\x94\x81\xE1");
  s.toUpper();
  EXPECT_STREQ(s.text(), "\x8E\x99\x9A\xE1");
  s.toLower();
  EXPECT_STREQ(s.text(), "\x84\x94\x81\xE1");
}

}  // namespace
}  // namespace lomasql
