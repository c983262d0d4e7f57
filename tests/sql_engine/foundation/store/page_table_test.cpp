// The page cache's page-number table against a standard map: random inserts
// and removals over a few key ranges (a run within one group, runs over
// several, one across the last group found by index and the first found
// through the map, scattered numbers), groups emptied and made again, and
// the listing of what is held.
#include "sql_engine/foundation/store/page_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace lomasql {
namespace {

TEST(PageTable, AgreesWithAMapThroughInsertsAndRemovals) {
  struct Keys {
    const char* what;
    uint64_t base;
    uint64_t spread;  // keys are base + [0, spread)
  };
  const Keys cases[] = {{"a dense run", 0, 40},
                        {"a wider run", 1000, 600},
                        {"across the addressable end", (1ull << 31) / 4096 - 300, 600},
                        {"scattered", 1ull << 40, 1ull << 36}};
  for (const Keys& k : cases) {
    SCOPED_TRACE(k.what);
    PageTable table;
    std::map<uint64_t, uint32_t> expected;
    std::mt19937_64 random(7);
    for (uint32_t step = 0; step < 20000; ++step) {
      const uint64_t page = k.base + random() % k.spread;
      const bool present = expected.count(page) != 0;
      ASSERT_EQ(table.find(page), present ? expected[page] : PageTable::kNone) << "page " << page;
      if (present && random() % 3 == 0) {
        table.erase(page);
        expected.erase(page);
      } else if (!present && expected.size() < 500) {
        table.insert(page, step);
        expected[page] = step;
      }
      ASSERT_EQ(table.size(), expected.size());
    }
    for (const auto& [page, frame] : expected) ASSERT_EQ(table.find(page), frame);
    std::map<uint64_t, uint32_t> listed;
    table.forEach([&listed](uint64_t page, uint32_t frame) { listed.emplace(page, frame); });
    EXPECT_EQ(listed, expected);
    for (const auto& [page, frame] : listed) table.erase(page);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(k.base), PageTable::kNone);
    table.erase(k.base);  // absent: nothing happens
    EXPECT_EQ(table.size(), 0u);
  }
}

}  // namespace
}  // namespace lomasql
