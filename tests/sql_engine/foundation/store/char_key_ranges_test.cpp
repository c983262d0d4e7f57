// The key ranges of a collation range on a character tag: every text the
// German collation puts between two bounds has its key in one of them, for
// short and long keys, open sides and bounds in any spelling; and a bound
// without umlaut, sharp s or their spellings adds no range of its own.
#include "sql_engine/foundation/store/char_key_ranges.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/index_keys.h"
#include "sql_engine/foundation/text/text_functions.h"

namespace lomasql {
namespace {

constexpr uint32_t kFieldLength = 6;

// Code page 850: ä 0x84, Ä 0x8E, ü 0x81, ß 0xE1.
const char kAlphabet[] = {'A', 'a', 'E', 'S', 's', '\x84', '\x8E', '\x81', 'U', '\xE1', 'Z'};

std::vector<std::string> allTexts(size_t maxLength) {
  std::vector<std::string> out{""};
  for (size_t from = 0, length = 1; length <= maxLength; ++length) {
    const size_t to = out.size();
    for (size_t i = from; i < to; ++i)
      for (char c : kAlphabet) out.push_back(out[i] + c);
    from = to;
  }
  return out;
}

// The entry of a text as the tag stores or searches it.
std::vector<uint8_t> entryOf(const std::string& text, uint32_t keyLength) {
  std::vector<uint8_t> e(itemSizeFor(keyLength), 0);
  makeCharKey(e.data(), static_cast<uint32_t>(e.size()), static_cast<uint32_t>(text.size()), 0, 0, text.c_str());
  return e;
}

bool covered(const std::vector<CharKeyRange>& ranges, const std::string& text, uint32_t keyLength) {
  std::string field = text;
  field.resize(kFieldLength, ' ');
  const std::vector<uint8_t> stored = entryOf(field, keyLength);
  for (const CharKeyRange& r : ranges) {
    if (!r.openLow && compareTextPrefix(keyLength, stored.data() + 4, entryOf(r.low, keyLength).data() + 4) < 0)
      continue;
    if (!r.openHigh && compareTextPrefix(keyLength, stored.data() + 4, entryOf(r.high, keyLength).data() + 4) > 0)
      continue;
    return true;
  }
  return false;
}

TEST(CharKeyRanges, EveryTextTheCollationPutsInRangeIsCovered) {
  initCharTables();
  const std::vector<std::string> texts = allTexts(3);
  const std::vector<std::string> bounds = allTexts(2);
  std::mt19937 random(20261216);
  for (uint32_t keyLength : {2u, 6u}) {
    for (int round = 0; round < 300; ++round) {
      const std::string& a = bounds[random() % bounds.size()];
      const std::string& b = round % 5 == 0 ? a : bounds[random() % bounds.size()];
      const int sides = round % 7;  // 0: open low, 1: open high, else closed
      const char* low = sides == 0 ? nullptr : a.c_str();
      const char* high = sides == 1 ? nullptr : b.c_str();
      const std::vector<CharKeyRange> ranges = collationKeyRanges(
          low, static_cast<uint32_t>(a.size()), high, static_cast<uint32_t>(b.size()), keyLength);
      for (const std::string& t : texts) {
        const bool inRange =
            (low == nullptr || compareGerman(t.c_str(), low) >= 0) && (high == nullptr || compareGerman(t.c_str(), high) <= 0);
        if (inRange) {
          ASSERT_TRUE(covered(ranges, t, keyLength))
              << "text " << t << " low " << (low ? low : "(open)") << " high " << (high ? high : "(open)")
              << " key length " << keyLength;
        }
      }
    }
  }
}

TEST(CharKeyRanges, OnlyUmlautSpellingsAddRanges) {
  initCharTables();
  struct Case {
    const char* value;
    size_t ranges;
  };
  const Case cases[] = {
      {"Zebra", 1}, {"", 1},      {"Abt", 1},          {"M\x81ller", 2}, {"MUELLER", 2},
      {"Ma\xE1", 2}, {"MASSE", 2}, {"aeoeuess", 5}, {"STRASSE", 2}, {"SSS", 3},
  };
  for (const Case& c : cases) {
    const uint32_t n = static_cast<uint32_t>(std::string(c.value).size());
    EXPECT_EQ(collationKeyRanges(c.value, n, c.value, n, 8).size(), c.ranges) << c.value;
  }
  // A range's high bound: every umlaut spelling below it at each place.
  EXPECT_EQ(collationKeyRanges("A", 1, "B", 1, 8).size(), 2u);   // Ä...
  EXPECT_EQ(collationKeyRanges("A", 1, "Z", 1, 8).size(), 5u);   // Ä Ö Ü ß
  EXPECT_EQ(collationKeyRanges(nullptr, 0, "AZ", 2, 8).size(), 6u);  // Ä, then AÄ AÖ AÜ Aß
}

}  // namespace
}  // namespace lomasql
