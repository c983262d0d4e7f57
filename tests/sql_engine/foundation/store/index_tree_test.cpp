// B+ tree: a random run against std::multimap with the invariants checked
// after every step, the split points, bulk build against one-by-one
// insertion, range bounds and corrupt pages.
#include "sql_engine/foundation/store/index_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "tests/sql_engine/foundation/store/memory_pages.h"

namespace lomasql {
namespace {

using store::getU32;
using testing::MemoryPages;
using testing::emptyTag;

std::vector<uint8_t> intEntry(uint32_t recno, int32_t key) {
  std::vector<uint8_t> e(8);
  char text[16];
  std::snprintf(text, sizeof text, "%d", key);
  makeIntKey(e.data(), 8, 16, 0, recno, text);
  return e;
}

std::vector<uint8_t> charEntry(uint32_t recno, const char* text, uint32_t keyLength = 8) {
  std::vector<uint8_t> e(itemSizeFor(keyLength));
  makeCharKey(e.data(), static_cast<uint32_t>(e.size()), 64, 0, recno, text);
  return e;
}

// Entries in order as (key, recno) pairs, with the structure checked.
std::vector<std::pair<int32_t, uint32_t>> contents(IndexTree& tree) {
  std::vector<std::vector<uint8_t>> entries;
  std::string problem;
  EXPECT_EQ(tree.collectAll(&entries, &problem), 1) << problem;
  std::vector<std::pair<int32_t, uint32_t>> out;
  for (auto& e : entries) out.emplace_back(static_cast<int32_t>(getU32(e.data() + 4)), getU32(e.data()));
  return out;
}

TEST(IndexTree, RandomRunMatchesMultimap) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 4);
  IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
  std::multimap<int32_t, uint32_t> model;
  std::mt19937 rng(7);
  uint32_t nextRecno = 1;
  for (int step = 0; step < 4000; ++step) {
    const int op = static_cast<int>(rng() % 10);
    if (op < 6 || model.empty()) {
      int32_t key = static_cast<int32_t>(rng() % 300) - 150;  // many equal keys
      uint32_t recno = nextRecno++;
      ASSERT_EQ(tree.insertKey(intEntry(recno, key).data()), 1) << tree.error();
      ASSERT_EQ(tree.currentRecno(), recno);
      model.emplace(key, recno);
    } else if (op < 9) {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      ASSERT_EQ(tree.deleteKey(intEntry(it->second, it->first).data()), 1) << "step " << step;
      model.erase(it);
    } else {
      int32_t lo = static_cast<int32_t>(rng() % 300) - 150, hi = lo + static_cast<int32_t>(rng() % 40);
      std::set<uint32_t> found, expected;
      auto l = intEntry(0, lo), h = intEntry(0, hi);
      ASSERT_EQ(tree.rangeSearch(l.data(), h.data(), [&](uint32_t r) { found.insert(r); return true; }), 1);
      for (auto it = model.lower_bound(lo); it != model.end() && it->first <= hi; ++it) expected.insert(it->second);
      ASSERT_EQ(found, expected);
    }
    auto got = contents(tree);
    ASSERT_EQ(got.size(), model.size()) << "step " << step;
    auto it = model.begin();
    for (size_t i = 0; i < got.size(); ++i, ++it) ASSERT_EQ(got[i].first, it->first);
    std::multiset<std::pair<int32_t, uint32_t>> a(got.begin(), got.end()), b(model.begin(), model.end());
    ASSERT_EQ(a, b) << "step " << step;
  }
  // A walk with goFirst/next visits every entry once.
  ASSERT_EQ(tree.goFirst(), 1);
  size_t visited = 0;
  if (tree.currentRecno() != 0) {
    do ++visited; while (tree.next() == 1);
  }
  EXPECT_EQ(visited, model.size());
}

// Integer keys across their whole range, the ends included, with runs of
// equal keys over page bounds: a search from, up to and at each key and its
// neighbours finds what the model holds.
TEST(IndexTree, IntegerSearchesReachBothEndsOfTheRange) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 4);
  IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
  std::multimap<int32_t, uint32_t> model;
  std::mt19937 rng(21);
  std::vector<int32_t> keys = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
  for (int i = 0; i < 400; ++i) keys.push_back(static_cast<int32_t>(rng()));
  uint32_t recno = 1;
  for (int32_t key : keys) {
    const uint32_t copies = 1 + rng() % (key == 0 || key == INT32_MAX ? 200 : 3);  // runs longer than a page
    for (uint32_t c = 0; c < copies; ++c, ++recno) {
      ASSERT_EQ(tree.insertKey(intEntry(recno, key).data()), 1) << tree.error();
      model.emplace(key, recno);
    }
  }
  auto search = [&](const int32_t* lo, const int32_t* hi) {
    std::set<uint32_t> found;
    std::vector<uint8_t> l = intEntry(0, lo != nullptr ? *lo : 0), h = intEntry(0, hi != nullptr ? *hi : 0);
    EXPECT_EQ(tree.rangeSearch(lo != nullptr ? l.data() : nullptr, hi != nullptr ? h.data() : nullptr,
                               [&](uint32_t r) { found.insert(r); return true; }),
              1);
    return found;
  };
  std::set<int32_t> probes;
  for (int32_t key : keys) {
    probes.insert(key);
    if (key != INT32_MIN) probes.insert(key - 1);
    if (key != INT32_MAX) probes.insert(key + 1);
  }
  for (int32_t v : probes) {
    std::set<uint32_t> at, from, upTo;
    for (const auto& [key, r] : model) {
      if (key == v) at.insert(r);
      if (key >= v) from.insert(r);
      if (key <= v) upTo.insert(r);
    }
    ASSERT_EQ(search(&v, &v), at) << v;
    ASSERT_EQ(search(&v, nullptr), from) << v;
    ASSERT_EQ(search(nullptr, &v), upTo) << v;
  }
}

TEST(IndexTree, RandomRunWithNinePerPageGrowsDeepTrees) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 100);  // item 104: 9 entries a page
  IndexTree tree(&pages, header.data(), comparatorFor('C', 100, false));
  ASSERT_EQ(tree.maxEntries(), 9u);
  std::multimap<std::string, uint32_t> model;
  std::mt19937 rng(11);
  uint32_t nextRecno = 1;
  auto keyText = [](uint32_t k) {
    char t[16];
    std::snprintf(t, sizeof t, "%05u", k);
    return std::string(t);
  };
  for (int step = 0; step < 1500; ++step) {
    const int op = static_cast<int>(rng() % 10);
    if (op < 7 || model.empty()) {
      std::string key = keyText(rng() % 120);
      uint32_t recno = nextRecno++;
      ASSERT_EQ(tree.insertKey(charEntry(recno, key.c_str(), 100).data()), 1) << tree.error();
      model.emplace(key, recno);
    } else {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      ASSERT_EQ(tree.deleteKey(charEntry(it->second, it->first.c_str(), 100).data()), 1) << "step " << step;
      model.erase(it);
    }
    std::vector<std::vector<uint8_t>> entries;
    std::string problem;
    ASSERT_EQ(tree.collectAll(&entries, &problem), 1) << problem << " at step " << step;
    ASSERT_EQ(entries.size(), model.size());
    std::multiset<std::pair<std::string, uint32_t>> a, b(model.begin(), model.end());
    for (auto& e : entries) a.emplace(std::string(reinterpret_cast<char*>(e.data() + 4), 5), getU32(e.data()));
    ASSERT_EQ(a, b) << "step " << step;
  }
  EXPECT_GT(model.size(), 500u);
}

// Range searches keep the upper interior pages while the storage's mark
// stays: a repeated search reads fewer pages, and searches between changes
// (which move the mark) still find exactly what the model holds.
TEST(IndexTree, KeptUpperPagesServeSearchesUntilTheMarkMoves) {
  MemoryPages pages(8);
  pages.marking = true;
  auto header = emptyTag(pages, 100);  // 9 entries a page: a deep tree
  IndexTree tree(&pages, header.data(), comparatorFor('C', 100, false));
  std::multimap<std::string, uint32_t> model;
  std::mt19937 rng(5);
  uint32_t nextRecno = 1;
  auto keyText = [](uint32_t k) {
    char t[16];
    std::snprintf(t, sizeof t, "%05u", k);
    return std::string(t);
  };
  auto search = [&](const std::string& key) {
    std::set<uint32_t> found;
    auto e = charEntry(0, key.c_str(), 100);
    EXPECT_EQ(tree.rangeSearch(e.data(), e.data(), [&](uint32_t r) { found.insert(r); return true; }), 1)
        << tree.error();
    return found;
  };
  auto expected = [&](const std::string& key) {
    std::set<uint32_t> want;
    for (auto [it, end] = model.equal_range(key); it != end; ++it) want.insert(it->second);
    return want;
  };
  for (int i = 0; i < 600; ++i) {
    std::string key = keyText(rng() % 400);
    ASSERT_EQ(tree.insertKey(charEntry(nextRecno, key.c_str(), 100).data()), 1) << tree.error();
    model.emplace(key, nextRecno++);
  }
  const std::string probe = model.begin()->first;
  ASSERT_EQ(search(probe), expected(probe));
  const int firstReads = pages.reads;
  ASSERT_EQ(search(probe), expected(probe));
  const int repeatReads = pages.reads - firstReads;
  EXPECT_GE(firstReads - repeatReads, 3) << "the root and two levels below it are kept";
  EXPECT_EQ(repeatReads, 0) << "and so is the leaf the search before ended in";
  // Keys searched in rising order (as a join's inner table is searched) end
  // mostly in the leaf the search before read.
  std::set<std::string> keys;
  for (const auto& [key, r] : model) keys.insert(key);
  const int beforeRising = pages.reads;
  for (const std::string& key : keys) ASSERT_EQ(search(key), expected(key)) << key;
  EXPECT_LT(pages.reads - beforeRising, static_cast<int>(keys.size()) / 2) << keys.size() << " keys";

  for (int step = 0; step < 1500; ++step) {
    const int op = static_cast<int>(rng() % 10);
    if (op < 3) {
      std::string key = keyText(rng() % 400);
      ASSERT_EQ(tree.insertKey(charEntry(nextRecno, key.c_str(), 100).data()), 1) << tree.error();
      model.emplace(key, nextRecno++);
    } else if (op < 5 && !model.empty()) {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      ASSERT_EQ(tree.deleteKey(charEntry(it->second, it->first.c_str(), 100).data()), 1) << "step " << step;
      model.erase(it);
    } else {
      const std::string key = keyText(rng() % 400);
      ASSERT_EQ(search(key), expected(key)) << "step " << step;
    }
  }
}

// A search for one key finds its whole run of equal keys, a run inside one
// leaf as well as one that goes on over several leaves (nine entries a
// page), keys absent below, between and above included; a collector that
// stops early gets that many of the run and no more.
TEST(IndexTree, SearchesForOneKeyFindTheirWholeRun) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 100);  // 9 entries a page
  IndexTree tree(&pages, header.data(), comparatorFor('C', 100, false));
  auto keyText = [](uint32_t k) {
    char t[16];
    std::snprintf(t, sizeof t, "%05u", k);
    return std::string(t);
  };
  std::multimap<std::string, uint32_t> model;
  std::vector<std::pair<std::string, uint32_t>> entries;
  uint32_t recno = 1;
  for (uint32_t k = 1; k <= 40; ++k) {
    if (k % 7 == 0) continue;  // a key absent between others
    for (uint32_t n = 0; n < (k * 13) % 31 + 1; ++n) entries.emplace_back(keyText(k * 2), recno++);
  }
  std::shuffle(entries.begin(), entries.end(), std::mt19937(3));
  for (const auto& [key, r] : entries) {
    ASSERT_EQ(tree.insertKey(charEntry(r, key.c_str(), 100).data()), 1) << tree.error();
    model.emplace(key, r);
  }
  for (uint32_t k = 0; k <= 83; ++k) {
    const std::string key = keyText(k);
    std::set<uint32_t> want;
    for (auto [it, end] = model.equal_range(key); it != end; ++it) want.insert(it->second);
    auto e = charEntry(0, key.c_str(), 100);
    for (size_t limit : {size_t{0}, size_t{3}}) {
      std::set<uint32_t> found;
      ASSERT_EQ(tree.rangeSearch(e.data(), e.data(),
                                 [&](uint32_t r) {
                                   found.insert(r);
                                   return limit == 0 || found.size() < limit;
                                 }),
                1)
          << tree.error();
      if (limit == 0) {
        EXPECT_EQ(found, want) << key;
      } else {
        EXPECT_EQ(found.size(), std::min(limit, want.size())) << key;
        EXPECT_TRUE(std::includes(want.begin(), want.end(), found.begin(), found.end())) << key;
      }
    }
  }
}

TEST(IndexTree, LeafSplitKeepsRunOfEqualKeysTogether) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 8);  // item 12, 84 entries a page
  IndexTree tree(&pages, header.data(), comparatorFor('C', 8, false));
  ASSERT_EQ(tree.maxEntries(), 84u);
  for (uint32_t r = 1; r <= 70; ++r) ASSERT_EQ(tree.insertKey(charEntry(r, "K1").data()), 1);
  for (uint32_t r = 71; r <= 84; ++r) ASSERT_EQ(tree.insertKey(charEntry(r, "K2").data()), 1);
  ASSERT_EQ(tree.insertKey(charEntry(85, "K3").data()), 1);
  // root now interior with one separator: the left leaf keeps the 70 K1 keys
  std::vector<uint8_t> root(1024);
  ASSERT_EQ(pages.readPage(getU32(pages.tagHeader.data()), root.data()), 1);
  ASSERT_EQ(getU32(root.data()), 1u);
  std::vector<uint8_t> left(1024), right(1024);
  pages.readPage(getU32(root.data() + 8), left.data());
  pages.readPage(getU32(root.data() + 8 + 12), right.data());
  EXPECT_EQ(getU32(left.data()), 70u);
  EXPECT_EQ(getU32(right.data()), 15u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(root.data() + 12), 2), "K1");
}

TEST(IndexTree, FullLeafOfEqualKeysSplitsAroundTheNewKey) {
  for (const char* newKey : {"A", "K", "Z"}) {
    MemoryPages pages(8);
    auto header = emptyTag(pages, 8);
    IndexTree tree(&pages, header.data(), comparatorFor('C', 8, false));
    for (uint32_t r = 1; r <= 84; ++r) ASSERT_EQ(tree.insertKey(charEntry(r, "K").data()), 1);
    ASSERT_EQ(tree.insertKey(charEntry(85, newKey).data()), 1);
    std::vector<uint8_t> root(1024), left(1024), right(1024);
    pages.readPage(getU32(pages.tagHeader.data()), root.data());
    pages.readPage(getU32(root.data() + 8), left.data());
    pages.readPage(getU32(root.data() + 20), right.data());
    const uint32_t expectLeft = std::string(newKey) == "A" ? 1u : 84u;
    EXPECT_EQ(getU32(left.data()), expectLeft) << newKey;
    EXPECT_EQ(getU32(right.data()), 85u - expectLeft) << newKey;
    EXPECT_EQ(root[12], std::string(newKey) == "A" ? 'A' : 'K') << newKey;
    EXPECT_EQ(tree.currentRecno(), 85u);
    EXPECT_EQ(tree.findEntry(charEntry(40, "K").data()), 1);
    EXPECT_EQ(contents(tree).size(), 85u);
  }
}

TEST(IndexTree, BulkBuildEqualsOneByOneInsertion) {
  for (uint32_t count : {0u, 1u, 126u, 127u, 5000u, 16129u}) {
    std::mt19937 rng(count);
    std::vector<std::vector<uint8_t>> entries;
    for (uint32_t r = 1; r <= count; ++r) entries.push_back(intEntry(r, static_cast<int32_t>(rng() % 1000)));
    MemoryPages one(8);
    auto h1 = emptyTag(one, 4);
    IndexTree inserted(&one, h1.data(), comparatorFor('I', 4, false));
    for (auto& e : entries) ASSERT_EQ(inserted.insertKey(e.data()), 1);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return compareIntKeys(4, a.data() + 4, b.data() + 4) < 0;
    });
    std::vector<const uint8_t*> sorted;
    for (auto& e : entries) sorted.push_back(e.data());
    MemoryPages bulk(6);
    auto h2 = emptyTag(bulk, 4);
    IndexTree built(&bulk, h2.data(), comparatorFor('I', 4, false));
    ASSERT_EQ(built.build(sorted, 4), 1);
    auto a = contents(inserted), b = contents(built);
    ASSERT_EQ(a.size(), b.size());
    std::multiset<std::pair<int32_t, uint32_t>> sa(a.begin(), a.end()), sb(b.begin(), b.end());
    EXPECT_EQ(sa, sb) << count;
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].first, b[i].first);
    // the built tree takes further insertions and deletions
    ASSERT_EQ(built.insertKey(intEntry(999999, 500).data()), 1);
    if (count > 0) {
      ASSERT_EQ(built.deleteKey(entries[0].data()), 1);
    }
  }
}

// The number of distinct keys, estimated from a few leaves and the pages
// above them, is within a factor of two for keys found once, a few times
// and thousands of times each (the join order counts rows by it), after
// one-by-one insertion as after a bulk build.
TEST(IndexTree, DistinctKeysAreEstimatedFromAFewPages) {
  constexpr uint32_t kEntries = 20000;
  for (const uint32_t perKey : {1u, 4u, 15u, 120u, 600u, 5000u, kEntries}) {
    for (const bool bulk : {false, true}) {
      SCOPED_TRACE(::testing::Message() << perKey << " entries a key, " << (bulk ? "built" : "inserted"));
      std::vector<std::vector<uint8_t>> entries;
      for (uint32_t r = 1; r <= kEntries; ++r) {
        entries.push_back(intEntry(r, static_cast<int32_t>((r - 1) / perKey)));
      }
      MemoryPages pages(8);
      auto header = emptyTag(pages, 4);
      IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
      if (bulk) {
        std::vector<const uint8_t*> sorted;
        for (auto& e : entries) sorted.push_back(e.data());
        ASSERT_EQ(tree.build(sorted, 4), 1);
      } else {
        std::mt19937 rng(perKey);
        std::shuffle(entries.begin(), entries.end(), rng);
        for (auto& e : entries) ASSERT_EQ(tree.insertKey(e.data()), 1);
      }
      const double distinct = static_cast<double>((kEntries + perKey - 1) / perKey);
      const double estimate = tree.estimateDistinctKeys(kEntries, 8);
      EXPECT_GE(estimate, distinct / 2);
      EXPECT_LE(estimate, distinct * 2);
      EXPECT_EQ(tree.error(), "");
    }
  }
  MemoryPages pages(8);
  auto header = emptyTag(pages, 4);
  IndexTree empty(&pages, header.data(), comparatorFor('I', 4, false));
  EXPECT_EQ(empty.estimateDistinctKeys(0, 8), 0);
}

// The share of entries between two keys, from one descent a bound, is
// within a few hundredths of the true share for closed and open ranges, for
// keys of one or a few entries inserted one by one or built, and keys of
// hundreds of entries built (inserts under such keys fill pages unevenly,
// which the estimate is not held to); the share of
// neighbouring entries whose records lie together tells records stored in
// key order from records scattered over the table.
TEST(IndexTree, RangeSharesAndNearRecordsAreEstimatedFromAFewPages) {
  constexpr uint32_t kEntries = 20000;
  struct Range {
    bool openLow, openHigh;
    int32_t low, high;
  };
  const Range ranges[] = {{false, false, 0, 19999}, {false, false, 3000, 5999}, {false, false, 7000, 7000},
                          {false, false, 12345, 19000}, {true, false, 0, 2999}, {false, true, 15000, 0},
                          {true, true, 0, 0}, {false, false, 30000, 40000}, {false, false, -50, -1}};
  for (const uint32_t perKey : {1u, 15u, 600u}) {
    for (const bool scattered : {false, true}) {
      for (const bool bulk : {false, true}) {
        if (perKey > 100 && !bulk) continue;
        SCOPED_TRACE(::testing::Message() << perKey << " entries a key, " << (scattered ? "scattered" : "in order")
                                          << ", " << (bulk ? "built" : "inserted"));
        // Keys 0..kEntries-1 in steps of perKey; record r holds key k(r).
        std::vector<int32_t> keys(kEntries);
        for (uint32_t r = 0; r < kEntries; ++r) keys[r] = static_cast<int32_t>(r / perKey * perKey);
        if (scattered) std::shuffle(keys.begin(), keys.end(), std::mt19937(perKey));
        std::vector<std::vector<uint8_t>> entries;
        for (uint32_t r = 1; r <= kEntries; ++r) entries.push_back(intEntry(r, keys[r - 1]));
        MemoryPages pages(8);
        auto header = emptyTag(pages, 4);
        IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
        if (bulk) {
          std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return compareIntKeys(4, a.data() + 4, b.data() + 4) < 0;
          });
          std::vector<const uint8_t*> sorted;
          for (auto& e : entries) sorted.push_back(e.data());
          ASSERT_EQ(tree.build(sorted, 4), 1);
        } else {
          std::shuffle(entries.begin(), entries.end(), std::mt19937(perKey + 1));
          for (auto& e : entries) ASSERT_EQ(tree.insertKey(e.data()), 1);
        }
        for (const Range& range : ranges) {
          SCOPED_TRACE(::testing::Message() << range.openLow << range.openHigh << " " << range.low << ".." << range.high);
          const auto low = intEntry(0, range.low), high = intEntry(0, range.high);
          const double exact =
              static_cast<double>(std::count_if(keys.begin(), keys.end(), [&](int32_t k) {
                return (range.openLow || k >= range.low) && (range.openHigh || k <= range.high);
              })) / kEntries;
          const double estimate = tree.estimateShare(range.openLow ? nullptr : low.data(), range.openHigh ? nullptr : high.data());
          EXPECT_NEAR(estimate, exact, 0.03);
        }
        double near = -1;
        tree.estimateDistinctKeys(kEntries, 8, &near);
        if (scattered) EXPECT_LT(near, 0.3);
        else EXPECT_GT(near, 0.9);
        EXPECT_EQ(tree.error(), "");
      }
    }
  }
}

TEST(IndexTree, BulkBuildOfOneMoreThanAPage) {
  MemoryPages pages(6);
  auto header = emptyTag(pages, 8);
  IndexTree tree(&pages, header.data(), comparatorFor('C', 8, false));
  std::vector<std::vector<uint8_t>> entries;
  for (uint32_t r = 1; r <= 85; ++r) {
    char text[16];
    std::snprintf(text, sizeof text, "%05u", r);
    entries.push_back(charEntry(r, text));
  }
  std::vector<const uint8_t*> sorted;
  for (auto& e : entries) sorted.push_back(e.data());
  ASSERT_EQ(tree.build(sorted, 4), 1);
  // pages at 6 (full leaf), 8 (one entry), 10 (root)
  EXPECT_EQ(getU32(tree.tagHeader()), 10u);
  EXPECT_EQ(pages.nextUnusedBlock(), 12u);
  std::vector<uint8_t> root(1024);
  pages.readPage(10, root.data());
  EXPECT_EQ(getU32(root.data()), 1u);
  EXPECT_EQ(getU32(root.data() + 8), 6u);
  EXPECT_EQ(getU32(root.data() + 20), 8u);
}

TEST(IndexTree, RangeBoundsAndPrefixSearch) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 8);
  IndexTree tree(&pages, header.data(), comparatorFor('C', 8, false));
  const char* names[] = {"MEIER   ", "MEYER   ", "MUELLER ", "MEIERHOF", "SCHMIDT "};
  for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(tree.insertKey(charEntry(i + 1, names[i]).data()), 1);
  auto find = [&](const char* lo, const char* hi) {
    std::set<uint32_t> out;
    auto l = charEntry(0, lo), h = charEntry(0, hi);
    tree.rangeSearch(l.data(), h.data(), [&](uint32_t r) { out.insert(r); return true; });
    return out;
  };
  EXPECT_EQ(find("MEIER   ", "MEYER   "), (std::set<uint32_t>{1, 2, 4}));
  EXPECT_EQ(find("SCHMIDT ", "MEIER   "), std::set<uint32_t>{});  // low above high
  tree.setOrder(KeyOrder{compareTextPrefix, false});
  EXPECT_EQ(find("MEIER", "MEIER"), (std::set<uint32_t>{1}));
  EXPECT_EQ(find("M", "M"), std::set<uint32_t>{});
}

// Entries given to insertKeys in one call end as one insertKey each leaves
// them in that order, the same entries in the same places, in a deep tree
// of nine entries a page grown before and during the call; keys in order
// find the pages above their leaves on the path the one before kept.
TEST(IndexTree, InsertKeysInOneCallEqualsOneByOne) {
  const auto keyText = [](uint32_t k) {
    char t[16];
    std::snprintf(t, sizeof t, "%05u", k);
    return std::string(t);
  };
  enum Order { kAscending, kDescending, kShuffled };
  struct Case {
    uint32_t before;  // entries inserted one by one first
    uint32_t batch;
    uint32_t keys;  // distinct keys the entries draw from
    Order order;
  };
  for (const Case c : {Case{0, 400, 1000, kAscending}, Case{0, 400, 7, kAscending}, Case{300, 500, 60, kAscending},
                       Case{300, 500, 60, kDescending}, Case{200, 300, 40, kShuffled}, Case{50, 1, 10, kAscending}}) {
    SCOPED_TRACE(::testing::Message() << c.before << " before, " << c.batch << " in the call, " << c.keys
                                      << " keys, order " << c.order);
    std::mt19937 rng(c.before + c.batch + c.keys);
    MemoryPages onePages(8), callPages(8);
    auto h1 = emptyTag(onePages, 100), h2 = emptyTag(callPages, 100);
    IndexTree one(&onePages, h1.data(), comparatorFor('C', 100, false));
    IndexTree call(&callPages, h2.data(), comparatorFor('C', 100, false));
    uint32_t recno = 1;
    for (uint32_t i = 0; i < c.before; ++i, ++recno) {
      const auto e = charEntry(recno, keyText(rng() % c.keys).c_str(), 100);
      ASSERT_EQ(one.insertKey(e.data()), 1);
      ASSERT_EQ(call.insertKey(e.data()), 1);
    }
    std::vector<std::pair<uint32_t, uint32_t>> drawn;  // key, record
    for (uint32_t i = 0; i < c.batch; ++i, ++recno) drawn.emplace_back(rng() % c.keys, recno);
    if (c.order != kShuffled) {
      std::stable_sort(drawn.begin(), drawn.end(), [&](const auto& a, const auto& b) {
        return c.order == kAscending ? a.first < b.first : a.first > b.first;
      });
    }
    std::vector<uint8_t> entries;
    for (const auto& [key, r] : drawn) {
      const auto e = charEntry(r, keyText(key).c_str(), 100);
      entries.insert(entries.end(), e.begin(), e.end());
    }
    for (size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(one.insertKey(entries.data() + i * 104), 1) << one.error();
    ASSERT_EQ(call.insertKeys(entries.data(), drawn.size()), 1) << call.error();
    EXPECT_EQ(contents(call), contents(one));
  }
  // Ascending keys into a tree of a hundred thousand entries, dozens to a
  // leaf: a few pages read for each leaf, where one by one each key reads
  // the pages of its path.
  MemoryPages pages(8);
  pages.marking = true;  // as the page cache marks its changes
  auto header = emptyTag(pages, 4);
  IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
  std::vector<uint8_t> entries;
  for (uint32_t r = 1; r <= 100000; ++r) {
    const auto e = intEntry(r, static_cast<int32_t>(r % 50000) * 2);
    entries.insert(entries.end(), e.begin(), e.end());
  }
  ASSERT_EQ(tree.insertKeys(entries.data(), 50000), 1);
  std::vector<uint8_t> next;
  for (uint32_t r = 100001; r <= 110000; ++r) {
    const auto e = intEntry(r, static_cast<int32_t>(r - 100001) * 2 + 1);  // between the keys there
    next.insert(next.end(), e.begin(), e.end());
  }
  ASSERT_EQ(tree.insertKeys(entries.data() + 50000 * 8, 50000), 1);
  const int reads = pages.reads;
  ASSERT_EQ(tree.insertKeys(next.data(), 10000), 1);
  EXPECT_LT(pages.reads - reads, 10000 / 4);
  EXPECT_EQ(contents(tree).size(), 110000u);
}

// A unique tag refuses an equal key met inside one call: the entries before
// it stay, it and those after it do not go in.
TEST(IndexTree, InsertKeysStopsAtTheFirstRefusedEntry) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 4, true);
  IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
  std::vector<uint8_t> entries;
  for (const auto& [r, key] : std::vector<std::pair<uint32_t, int32_t>>{{1, 1}, {2, 2}, {3, 2}, {4, 3}}) {
    const auto e = intEntry(r, key);
    entries.insert(entries.end(), e.begin(), e.end());
  }
  EXPECT_EQ(tree.insertKeys(entries.data(), 4), 0);
  EXPECT_EQ(tree.error(), "duplicate key in unique index");
  EXPECT_EQ(contents(tree), (std::vector<std::pair<int32_t, uint32_t>>{{1, 1}, {2, 2}}));
}

TEST(IndexTree, UniqueTagRefusesEqualKey) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 4, true);
  IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
  ASSERT_EQ(tree.insertKey(intEntry(1, 5).data()), 1);
  EXPECT_EQ(tree.insertKey(intEntry(2, 5).data()), 0);
  EXPECT_FALSE(tree.error().empty());
  EXPECT_EQ(contents(tree).size(), 1u);
}

TEST(IndexTree, DeletingEveryEntryFreesPagesAndLeavesEmptyRoot) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 4);
  IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
  for (uint32_t r = 1; r <= 1000; ++r) ASSERT_EQ(tree.insertKey(intEntry(r, static_cast<int32_t>(r)).data()), 1);
  for (uint32_t r = 1; r <= 1000; ++r) ASSERT_EQ(tree.deleteKey(intEntry(r, static_cast<int32_t>(r)).data()), 1) << r;
  EXPECT_TRUE(contents(tree).empty());
  EXPECT_EQ(getU32(tree.tagHeader() + 4), 4u);  // header page + root leaf
  ASSERT_EQ(tree.goFirst(), 1);
  EXPECT_TRUE(tree.atLast());
  EXPECT_EQ(tree.currentRecno(), 0u);
  EXPECT_EQ(tree.next(), 0);
}

TEST(IndexTree, CorruptPagesEndWalksWithCorruptFile) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 4);
  IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
  for (uint32_t r = 1; r <= 300; ++r) ASSERT_EQ(tree.insertKey(intEntry(r, static_cast<int32_t>(r)).data()), 1);
  std::vector<uint8_t> root(1024);
  uint32_t rootBlock = getU32(tree.tagHeader());
  pages.readPage(rootBlock, root.data());
  auto bad = root;
  store::putU32(bad.data(), 5000);  // entry count beyond the page
  pages.writePage(rootBlock, bad.data());
  EXPECT_EQ(tree.goFirst(), 0);
  EXPECT_EQ(tree.error(), "corrupt file");
  bad = root;
  store::putU32(bad.data() + 8, rootBlock);  // child pointing at itself: a cycle
  store::putU32(bad.data() + 8 + 8 * getU32(root.data()), 999999);
  pages.writePage(rootBlock, bad.data());
  EXPECT_EQ(tree.insertKey(intEntry(301, 301).data()), 0);
  EXPECT_EQ(tree.error(), "corrupt file");
}

TEST(IndexTree, WalksOfManyPagesSeeAPageMetTwice) {
  // Past a few dozen pages a walk keeps the pages it met another way: two
  // walks in a row each meet every leaf once, and a root whose last child is
  // its first again (a shared child of a damaged file) ends the walk.
  MemoryPages pages(8);
  auto header = emptyTag(pages, 4);
  IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
  for (uint32_t r = 1; r <= 5000; ++r) ASSERT_EQ(tree.insertKey(intEntry(r, static_cast<int32_t>(r)).data()), 1);
  for (int walk = 0; walk < 2; ++walk) {
    uint32_t leaves = 0;
    uint32_t entries = 0;
    ASSERT_EQ(tree.walkLeaves([&](const uint8_t*, uint32_t count) {
      ++leaves;
      entries += count;
      return true;
    }),
              1)
        << tree.error();
    EXPECT_EQ(entries, 5000u);
    EXPECT_GT(leaves, 40u);
  }
  std::vector<uint8_t> root(1024);
  const uint32_t rootBlock = getU32(tree.tagHeader());
  pages.readPage(rootBlock, root.data());
  const uint32_t children = getU32(root.data());
  ASSERT_GT(children, 40u);
  store::putU32(root.data() + 8 + 8 * children, getU32(root.data() + 8));
  pages.writePage(rootBlock, root.data());
  EXPECT_EQ(tree.walkLeaves([](const uint8_t*, uint32_t) { return true; }), 0);
  EXPECT_EQ(tree.error(), "corrupt file");
}

// Moves of many keys at once (as a commit makes them) leave each tag
// holding what the same moves one by one leave: the same entries, in key
// order, with keys moving past each other, onto
// keys other records hold or move to, back and forth over several rounds,
// some left where they were; a deep tree (nine entries a page) whose runs
// of equal keys cross leaves and whose pages empty and split on the way.
TEST(IndexTree, ManyKeysMovedAtOnceEndAsMovedOneByOne) {
  auto keyText = [](uint32_t k) {
    char t[16];
    std::snprintf(t, sizeof t, "%05u", k);
    return std::string(t);
  };
  for (const bool marking : {false, true}) {
    MemoryPages onePages(8), manyPages(8);
    onePages.marking = manyPages.marking = marking;
    auto oneHeader = emptyTag(onePages, 100), manyHeader = emptyTag(manyPages, 100);
    IndexTree one(&onePages, oneHeader.data(), comparatorFor('C', 100, false));
    IndexTree many(&manyPages, manyHeader.data(), comparatorFor('C', 100, false));
    std::mt19937 rng(marking ? 3 : 4);
    std::vector<uint32_t> keys(400);
    for (uint32_t r = 1; r <= keys.size(); ++r) {
      keys[r - 1] = rng() % 60;  // some seven records a key
      const auto e = charEntry(r, keyText(keys[r - 1]).c_str(), 100);
      ASSERT_EQ(one.insertKey(e.data()), 1);
      ASSERT_EQ(many.insertKey(e.data()), 1);
    }
    const uint32_t item = many.itemLength();
    for (int round = 0; round < 6; ++round) {
      std::vector<uint8_t> olds, news;
      for (uint32_t r = 1; r <= keys.size(); ++r) {
        if (rng() % 3 == 0) continue;  // not in this commit
        const uint32_t to = round % 2 == 0 ? (keys[r - 1] + 7) % 60    // past the keys of others
                                           : rng() % 4 == 0 ? keys[r - 1]  // left where it was
                                                            : rng() % 60;  // onto the keys of others
        const auto o = charEntry(r, keyText(keys[r - 1]).c_str(), 100);
        const auto n = charEntry(r, keyText(to).c_str(), 100);
        ASSERT_EQ(one.replaceKey(o.data(), n.data()), 1) << one.error();
        olds.insert(olds.end(), o.begin(), o.end());
        news.insert(news.end(), n.begin(), n.end());
        keys[r - 1] = to;
      }
      ASSERT_EQ(many.replaceKeys(olds.data(), news.data(), static_cast<uint32_t>(olds.size() / item)), 1)
          << many.error();
      std::vector<std::vector<uint8_t>> oneEntries, manyEntries;
      std::string problem;
      ASSERT_EQ(one.collectAll(&oneEntries, &problem), 1) << problem;
      ASSERT_EQ(many.collectAll(&manyEntries, &problem), 1) << problem << " round " << round;
      // Keys in order; the records of one key in any order.
      const auto sorted = [](std::vector<std::vector<uint8_t>> entries) {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const auto& e : entries) out.emplace_back(std::string(reinterpret_cast<const char*>(e.data() + 4), 5), getU32(e.data()));
        EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));
        std::sort(out.begin(), out.end());
        return out;
      };
      ASSERT_EQ(sorted(manyEntries), sorted(oneEntries)) << "round " << round << (marking ? " marking" : "");
    }
  }
}

// A unique tag moves its keys one by one in the order given: a key another
// record gives up later in the same moves is still taken when it is asked for.
TEST(IndexTree, UniqueKeysMovedAtOnceMoveInTheOrderGiven) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 4, true);
  IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
  ASSERT_EQ(tree.insertKey(intEntry(1, 5).data()), 1);
  ASSERT_EQ(tree.insertKey(intEntry(2, 6).data()), 1);
  std::vector<uint8_t> olds, news;
  auto add = [&](uint32_t recno, int32_t from, int32_t to) {
    const auto o = intEntry(recno, from), n = intEntry(recno, to);
    olds.insert(olds.end(), o.begin(), o.end());
    news.insert(news.end(), n.begin(), n.end());
  };
  add(2, 6, 7);
  add(1, 5, 6);
  ASSERT_EQ(tree.replaceKeys(olds.data(), news.data(), 2), 1) << tree.error();
  EXPECT_EQ(contents(tree), (std::vector<std::pair<int32_t, uint32_t>>{{6, 1}, {7, 2}}));
  olds.clear();
  news.clear();
  add(1, 6, 8);
  add(2, 7, 8);
  EXPECT_EQ(tree.replaceKeys(olds.data(), news.data(), 2), 0);
  EXPECT_EQ(tree.error(), "duplicate key in unique index");
}

// A leaf whose writing waited and then fails is a failed move, also when
// it is the last one, written as the moves end.
TEST(IndexTree, AWaitingLeafThatCannotBeWrittenFailsTheMoves) {
  struct FailingPages : MemoryPages {
    using MemoryPages::MemoryPages;
    bool failing = false;
    int32_t writePage(uint32_t block, const uint8_t* page) override {
      return failing ? 0 : MemoryPages::writePage(block, page);
    }
  };
  for (const bool marking : {true, false}) {
    FailingPages pages(8);
    pages.marking = marking;
    auto header = emptyTag(pages, 4);
    IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
    for (uint32_t r = 1; r <= 10; ++r) ASSERT_EQ(tree.insertKey(intEntry(r, static_cast<int32_t>(r)).data()), 1);
    std::vector<uint8_t> olds, news;
    for (uint32_t r = 1; r <= 10; ++r) {
      const auto o = intEntry(r, static_cast<int32_t>(r)), n = intEntry(r, static_cast<int32_t>(20 - r));
      olds.insert(olds.end(), o.begin(), o.end());
      news.insert(news.end(), n.begin(), n.end());
    }
    pages.failing = true;
    EXPECT_EQ(tree.replaceKeys(olds.data(), news.data(), 10), 0) << (marking ? "marking" : "");
    EXPECT_EQ(tree.error(), "error writing");
  }
}

// A record moved twice among the pairs ends at its last key, not at both.
TEST(IndexTree, ARecordMovedTwiceAtOnceEndsAtItsLastKey) {
  MemoryPages pages(8);
  auto header = emptyTag(pages, 4);
  IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
  ASSERT_EQ(tree.insertKey(intEntry(1, 5).data()), 1);
  ASSERT_EQ(tree.insertKey(intEntry(2, 6).data()), 1);
  std::vector<uint8_t> olds, news;
  for (const auto& [recno, from, to] : {std::tuple{1u, 5, 9}, std::tuple{2u, 6, 3}, std::tuple{1u, 9, 4}}) {
    const auto o = intEntry(recno, from), n = intEntry(recno, to);
    olds.insert(olds.end(), o.begin(), o.end());
    news.insert(news.end(), n.begin(), n.end());
  }
  ASSERT_EQ(tree.replaceKeys(olds.data(), news.data(), 3), 1) << tree.error();
  EXPECT_EQ(contents(tree), (std::vector<std::pair<int32_t, uint32_t>>{{3, 2}, {4, 1}}));
}

// A move takes the pages of the path the move before left only while the
// storage's mark stays where that move left it: a change by another tree
// over the same pages in between is seen, not written over.
TEST(IndexTree, MovesSeeChangesMadeByAnotherTreeBetweenThem) {
  MemoryPages pages(8);
  pages.marking = true;
  auto header = emptyTag(pages, 4);
  IndexTree tree(&pages, header.data(), comparatorFor('I', 4, false));
  for (uint32_t r = 1; r <= 20; ++r) ASSERT_EQ(tree.insertKey(intEntry(r, static_cast<int32_t>(r)).data()), 1);
  // The other tree reads the same (one-leaf) tag; neither splits the root.
  IndexTree other(&pages, header.data(), comparatorFor('I', 4, false));
  ASSERT_EQ(tree.replaceKey(intEntry(1, 1).data(), intEntry(1, 30).data()), 1);
  ASSERT_EQ(other.deleteKey(intEntry(5, 5).data()), 1);
  ASSERT_EQ(other.insertKey(intEntry(21, 2).data()), 1);
  ASSERT_EQ(tree.replaceKey(intEntry(2, 2).data(), intEntry(2, 31).data()), 1);
  std::vector<std::pair<int32_t, uint32_t>> want{{2, 21}};
  for (uint32_t r = 3; r <= 20; ++r) {
    if (r != 5) want.emplace_back(static_cast<int32_t>(r), r);
  }
  want.emplace_back(30, 1);
  want.emplace_back(31, 2);
  EXPECT_EQ(contents(tree), want);
  EXPECT_EQ(contents(other), want);
}

}  // namespace
}  // namespace lomasql
