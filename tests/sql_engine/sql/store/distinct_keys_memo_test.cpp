// The kept outcomes of tag walks: found only under their very key, the
// least recently used given up first once the budget is spent, an outcome
// larger than the budget never kept.
#include "sql_engine/sql/store/distinct_keys_memo.h"

#include <gtest/gtest.h>

#include <memory>

namespace lomasql {
namespace {

DistinctKeysKey keyOf(uint64_t dataMark, uint64_t indexMark = 7) {
  DistinctKeysKey key;
  key.dataMark = dataMark;
  key.indexMark = indexMark;
  key.tag = "K";
  key.recordCount = 100;
  return key;
}

// An outcome of about bytes bytes, its one record telling it apart.
std::shared_ptr<const DistinctKeysOutcome> outcomeOf(uint32_t record, size_t bytes) {
  auto outcome = std::make_shared<DistinctKeysOutcome>();
  outcome->records = {record};
  outcome->images.bytes = std::make_shared<const std::vector<uint8_t>>(bytes, uint8_t{' '});
  return outcome;
}

uint32_t foundRecord(const DistinctKeysKey& key) {
  const auto found = distinct_keys_memo::find(key);
  return found ? found->records.at(0) : 0;
}

TEST(DistinctKeysMemo, FindsAnOutcomeOnlyUnderItsKey) {
  distinct_keys_memo::setEnabled(true);
  distinct_keys_memo::clear();
  distinct_keys_memo::keep(keyOf(1), outcomeOf(11, 100));
  EXPECT_EQ(foundRecord(keyOf(1)), 11u);
  EXPECT_EQ(foundRecord(keyOf(2)), 0u);
  EXPECT_EQ(foundRecord(keyOf(1, 8)), 0u);
  DistinctKeysKey pastCache = keyOf(1);
  pastCache.pastCache = true;
  EXPECT_EQ(foundRecord(pastCache), 0u);
  DistinctKeysKey otherTag = keyOf(1);
  otherTag.tag = "K2";
  EXPECT_EQ(foundRecord(otherTag), 0u);
  // Kept again under the same key: the newer one.
  distinct_keys_memo::keep(keyOf(1), outcomeOf(12, 100));
  EXPECT_EQ(foundRecord(keyOf(1)), 12u);
  distinct_keys_memo::clear();
  EXPECT_EQ(foundRecord(keyOf(1)), 0u);
  distinct_keys_memo::setEnabled(false);
}

TEST(DistinctKeysMemo, GivesUpTheLeastRecentlyUsedPastTheBudget) {
  distinct_keys_memo::setEnabled(true);
  distinct_keys_memo::clear();
  const size_t third = distinct_keys_memo::kBudgetBytes / 3;
  distinct_keys_memo::keep(keyOf(1), outcomeOf(1, third));
  distinct_keys_memo::keep(keyOf(2), outcomeOf(2, third));
  EXPECT_EQ(foundRecord(keyOf(1)), 1u);  // now used after 2
  distinct_keys_memo::keep(keyOf(3), outcomeOf(3, third));
  EXPECT_EQ(foundRecord(keyOf(2)), 0u);
  EXPECT_EQ(foundRecord(keyOf(1)), 1u);
  EXPECT_EQ(foundRecord(keyOf(3)), 3u);
  // Larger than the whole budget: not kept, and nothing given up for it.
  distinct_keys_memo::keep(keyOf(4), outcomeOf(4, distinct_keys_memo::kBudgetBytes + 1));
  EXPECT_EQ(foundRecord(keyOf(4)), 0u);
  EXPECT_EQ(foundRecord(keyOf(1)), 1u);
  distinct_keys_memo::clear();
  distinct_keys_memo::setEnabled(false);
}

}  // namespace
}  // namespace lomasql
