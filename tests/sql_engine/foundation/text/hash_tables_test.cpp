// Hash tables: the prime list, standard CRC-32 values, HashTab lookups and
// iteration order, HashAdrTab growth points, StringTable ownership.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sql_engine/foundation/text/crc32.h"
#include "sql_engine/foundation/text/hash_adr_tab.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/string_table.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/text/vector.h"

namespace lomasql {
namespace {

// The function picks from a sparse list of primes, not from all of them: 18 gives 7, since the
// next entry is 19. Below 7 it still gives 7, and from 4999 up it stays at 4999.
TEST(PrimeAtMost, BucketCounts) {
  struct Case {
    uint32_t n, buckets;
  };
  // Only the first entry names Case; that fixes the element type for the bare pairs after it.
  for (Case c : {Case{0, 7}, {6, 7}, {7, 7}, {18, 7}, {19, 19}, {20, 19}, {300, 293}, {997, 997}, {998, 997},
                 {2000, 1999}, {4998, 4889}, {4999, 4999}, {5000, 4999}, {0xFFFFFFFF, 4999}}) {
    EXPECT_EQ(primeAtMost(c.n), c.buckets) << c.n;
  }
}

// The bucket counts of a growing table, past the list: 4294967291 is the
// largest 32-bit prime.
TEST(PrimeAtMost, LargestPrimeAtMost) {
  // Unlike primeAtMost this finds the true nearest prime, so 25 gives 23; the lowest answer is 2,
  // even for 0.
  struct Case {
    uint32_t n, prime;
  };
  for (Case c : {Case{0, 2}, {2, 2}, {3, 3}, {4, 3}, {9, 7}, {25, 23}, {4999, 4999}, {9999, 9973}, {10007, 10007},
                 {1000000, 999983}, {0xFFFFFFFF, 4294967291u}}) {
    EXPECT_EQ(largestPrimeAtMost(c.n), c.prime) << c.n;
  }
}

TEST(Crc32, StandardValues) {
  EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);  // the check value of the standard
  EXPECT_EQ(crc32("", 0), 0u);
  // A null text gives 0 whatever length is passed.
  EXPECT_EQ(crc32(nullptr, 5), 0u);
  EXPECT_EQ(crc32("a\0b", 3), 0x15E87871u);
  EXPECT_EQ(crc32String("", 10), 0u);
  EXPECT_EQ(crc32String(nullptr, 10), 0u);
  // crc32String stops at the given length or at the NUL, whichever comes first: 2 takes "ab", 100
  // takes just the three characters. crc32 counts a NUL as an ordinary byte.
  EXPECT_EQ(crc32String("abc", 2), crc32("ab", 2));
  EXPECT_EQ(crc32String("abc", 100), crc32("abc", 3));
  EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

// Texts of every length and start around the eight-byte steps agree with the
// byte-at-a-time definition.
TEST(Crc32, EveryLengthAndStartAgreesWithTheBytewiseForm) {
  // The reference form works bit by bit: it starts with all ones, shifts right, applies the
  // reflected polynomial whenever a 1 falls out, and inverts the result at the end.
  const auto bytewise = [](const unsigned char* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  unsigned char bytes[64];
  // 37 is odd, so the 64 values are all different modulo 256 and a byte read from the wrong place
  // changes the checksum.
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  for (size_t start = 0; start < 8; ++start) {
    // Starts at length 0 and ends exactly at the end of the array, so no read goes past it.
    for (size_t n = 0; start + n <= sizeof bytes; ++n) {
      EXPECT_EQ(crc32(bytes + start, n), bytewise(bytes + start, n)) << start << " " << n;
    }
  }
  // 17 characters are two steps of eight and one byte left over; "YZ" must not be counted.
  EXPECT_EQ(crc32String("0123456789abcdefXYZ", 17), crc32("0123456789abcdefX", 17));
}

// A text-keyed table whose values are plain numbers.
class NumberTab : public HashTab {
 public:
  explicit NumberTab(uint32_t size) : HashTab(size, 0) { setRelocMode(1); }
  // The table is emptied here because a call from the base destructor would no longer reach this
  // class's freeValue.
  ~NumberTab() override { clear(); }
  // The values are numbers and not heap blocks, so there is nothing to free; counting shows when
  // the table gives a value up.
  int freeValue(void**) override { ++freed; return 1; }
  int freed = 0;
};

// The result is only stored and compared, never followed. Numbers start at 1, since 0 would look
// like the null that stands for "not found".
void* num(uintptr_t n) { return reinterpret_cast<void*>(n); }

// The freed counter shows who owns a value: it is 1 after the first remove, so the refused inserts
// before it did not hand their values to freeValue. Clearing gives up the remaining entry, and
// clearing an empty table does nothing more.
TEST(HashTab, InsertFindRemoveRules) {
  NumberTab t(300);
  EXPECT_EQ(t.bucketCount(), 293u);
  EXPECT_EQ(t.insert("alpha", num(1)), num(1));
  EXPECT_EQ(t.insert("alpha", num(2)), nullptr);  // present: refused
  EXPECT_EQ(t.find("alpha"), num(1));
  EXPECT_EQ(t.find("alpha", 9), nullptr);  // longer than the key text
  EXPECT_EQ(t.find("alphabet", 5), num(1));
  EXPECT_EQ(t.insert(nullptr, num(3)), nullptr);
  EXPECT_EQ(t.insert("", num(3)), nullptr);
  EXPECT_EQ(t.insert("beta", 2, num(4)), num(4));  // stores "be"
  EXPECT_EQ(t.find("be"), num(4));
  EXPECT_EQ(t.count(), 2u);
  EXPECT_EQ(t.remove("gamma"), 0);
  EXPECT_EQ(t.remove(String("alpha")), 1);
  EXPECT_EQ(t.freed, 1);
  EXPECT_EQ(t.count(), 1u);
  t.clear();
  EXPECT_EQ(t.freed, 2);
  t.clear();
  EXPECT_EQ(t.first(), nullptr);
  EXPECT_TRUE(t.atEnd());
}

// Keys that share a bucket form a chain with the newest in front, so values 1 to 4 come back as 4,
// 3, 2, 1. The keys are picked by CRC modulo 7, the way the table is expected to choose its
// bucket.
TEST(HashTab, OneBucketIteratesInReverseInsertOrder) {
  NumberTab t(1);  // 7 buckets: find keys that share one
  std::vector<std::string> keys;
  uint32_t bucket = crc32String("k0", 2) % 7;
  for (int i = 0; keys.size() < 4; ++i) {
    std::string k = "k" + std::to_string(i);
    if (crc32String(k.c_str(), 100) % 7 == bucket) keys.push_back(k);
  }
  for (size_t i = 0; i < keys.size(); ++i) t.insert(keys[i].c_str(), num(i + 1));
  std::vector<uintptr_t> order;
  // atEnd ends the loop rather than a null value, and it must be asked before v is used.
  for (void* v = t.first(); !t.atEnd(); v = t.next()) order.push_back(reinterpret_cast<uintptr_t>(v));
  EXPECT_EQ(order, (std::vector<uintptr_t>{4, 3, 2, 1}));
  Vector* v = t.toVector();
  EXPECT_EQ(v->count(), 4u);
  EXPECT_EQ(v->relocateItems(), 0);
  delete v;
}

// The steps fit one rule: an insert enlarges the table when it already holds more than half as
// many entries as buckets. With 7 buckets 3 entries let the fourth in unchanged, while 4 entries
// make the fifth grow it to 29. At 4999 buckets growth ends, and further entries only lengthen the
// chains.
TEST(HashAdrTab, GrowsAtTheStatedInserts) {
  HashAdrTab t(10);
  struct Step {
    uint32_t insertNo, buckets;
  };
  const Step steps[] = {{4, 7}, {5, 29}, {15, 29}, {16, 139}, {70, 139}, {71, 691}, {346, 691},
                        {347, 3391}, {1696, 3391}, {1697, 4999}, {6000, 4999}};
  uint32_t inserted = 0;
  for (Step s : steps) {
    while (inserted < s.insertNo) {
      ++inserted;
      // Keys are multiples of 13 starting at 13, as key 0 is refused. This also makes 7 a key that
      // is surely absent, and 26 the key of value 2.
      ASSERT_EQ(t.insert(inserted * 13, num(inserted)), num(inserted));
    }
    EXPECT_EQ(t.bucketCount(), s.buckets) << "after insert " << s.insertNo;
  }
  // Looks up all 6000 entries, so one lost in any of the moves to a larger table would be noticed.
  for (uint32_t i = 1; i <= inserted; ++i) ASSERT_EQ(t.find(i * 13), num(i));
  EXPECT_EQ(t.insert(13, num(99)), nullptr);
  EXPECT_EQ(t.insert(0, num(1)), nullptr);
  EXPECT_EQ(t.remove(0), nullptr);
  EXPECT_EQ(t.remove(7), nullptr);
  EXPECT_EQ(t.count(), inserted);
  EXPECT_EQ(t.remove(26), num(2));
  EXPECT_EQ(t.find(26), nullptr);
}

TEST(StringTable, PutKeepsTheFirstValueAndOwnsCopies) {
  initCharTables();
  StringTable t(20);
  char value[] = "one";
  const char* stored = t.put("k", value);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, value);
  // Changes the caller's buffer after the put; the table must still answer "one" from its own
  // copy.
  value[0] = 'X';
  EXPECT_STREQ(t.get("k"), "one");
  uint32_t used = Heap::hpBytesUsed();
  EXPECT_EQ(t.put("k", "two"), nullptr);
  EXPECT_EQ(Heap::hpBytesUsed(), used);  // no copy of "two" left behind
  EXPECT_STREQ(t.get("k"), "one");
  EXPECT_EQ(t.get("K"), nullptr);  // exact keys
  t.put("m", "three");
  int keys = 0;
  for (const char* k = t.firstKey(); k != nullptr; k = t.nextKey()) ++keys;
  EXPECT_EQ(keys, 2);
  EXPECT_EQ(t.remove("k"), 1);
  EXPECT_EQ(t.get("k"), nullptr);
}

}  // namespace
}  // namespace lomasql
