// sorted_table_search and the run index against the forward scan of
// table_search, and that against the search as defined, on random sorted
// tables with repeated values and repeated key tuples, every ordered
// operator in every column, keys from every side of each stored value.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "kernel_runtime/sorted_table_index.h"
#include "kernel_runtime/sorted_table_search.h"
#include "tests/kernel_runtime/key_tuples.h"

namespace {

// rows x (keys + 2) doubles, sorted by the key tuple; few distinct values per
// column (so runs and equal tuples are common), among them -0.0 and 0.0.
std::vector<double> random_table(std::mt19937& random, int rows, int keys) {
  const double values[] = {-5, -1, -0.0, 0.0, 2, 2.5, 7, 1e300};
  std::vector<std::vector<double>> table(rows);
  for (auto& row : table) {
    // The inner draw gives a bound of 3 to 8, so the index stays within 0..7. A bound of 3 leaves
    // just -5, -1 and -0.0, which makes repeats frequent.
    for (int c = 0; c < keys; ++c) row.push_back(values[random() % (3 + random() % 6)]);
    row.push_back(static_cast<double>(random() % 1000));
    row.push_back(static_cast<double>(random() % 1000));
  }
  // Only key columns are compared. Since -0.0 and 0.0 are equal here, they fall into one run, and
  // the stable sort leaves equal tuples in the order they were drawn.
  std::stable_sort(table.begin(), table.end(), [keys](const auto& a, const auto& b) {
    for (int c = 0; c < keys; ++c) {
      if (a[c] < b[c]) return true;
      if (b[c] < a[c]) return false;
    }
    return false;
  });
  std::vector<double> flat;
  for (const auto& row : table) flat.insert(flat.end(), row.begin(), row.end());
  return flat;
}

TEST(SortedTableSearchTest, AnswersAsTheForwardScan) {
  std::mt19937 random(26);
  const int32_t ops[] = {OP_EQ, OP_LT, OP_LE, OP_GT, OP_GE};
  long long compared = 0;
  for (int round = 0; round < 300; ++round) {
    // Key counts cycle with period 4 and the larger tables with period 3, so over the rounds each
    // key count meets both table sizes.
    const int keys = 1 + round % 4;
    const int rows = 1 + static_cast<int>(random() % (round % 3 == 0 ? 300 : 40));
    const int cols = keys + 2;
    const std::vector<double> table = random_table(random, rows, keys);
    const sorted_table_index index(table.data(), rows, cols, keys - 1);
    std::vector<uint8_t> flags(rows);
    for (const auto& tuple : key_tuples::for_table(table.data(), rows, cols, keys, 400, round)) {
      table_key k[key_tuples::kMaxKeys];
      // Operators are drawn anew for each tuple and column, so one table is searched with many
      // mixed combinations.
      for (int c = 0; c < keys; ++c) k[c] = {tuple[c], ops[random() % 5]};
      const int result_column = 1 + static_cast<int>(random() % 2);
      // Stored results lie in 0..999, so a leftover -1 cannot pass for an answer.
      double fast = -1, scan = -1;
      const int a = sorted_table_search(table.data(), rows, cols, k, result_column, 2, &fast);
      const int b = table_search(table.data(), rows, cols, k, result_column, 2, &scan,
                                 flags.data(), nullptr);
      double indexed = -1;
      // The index takes an absolute zero-based column where the other searches take a one-based
      // result column. With 2 keys and result column 2 that is 2 + 2 - 1 = 3, the last of 4
      // columns.
      const int c = index.search([&](int i) { return k[i].value; }, [&](int i) { return k[i].op; },
                                 keys + result_column - 1, &indexed);
      const int row = key_tuples::written_search(table.data(), rows, cols, keys,
                                                 [&](int i) { return k[i].op; }, tuple);
      // The forward scan is checked against the definition first, because the fast search and the
      // index are then measured against the scan.
      ASSERT_EQ(b, row < 0 ? 1 : 0) << "as defined, round " << round;
      if (row >= 0) {
        const double defined = table[static_cast<std::size_t>(row) * cols + keys + result_column - 1];
        ASSERT_TRUE(key_tuples::same_bits(scan, defined)) << "as defined, round " << round;
      }
      ASSERT_EQ(a, b) << "round " << round;
      // Outputs are compared on misses too, so all searches must leave the same bits behind.
      ASSERT_TRUE(key_tuples::same_bits(fast, scan)) << "round " << round;
      ASSERT_EQ(c, b) << "index, round " << round;
      ASSERT_TRUE(key_tuples::same_bits(indexed, scan)) << "index, round " << round;
      ++compared;
    }
  }
  // Guards against a tuple generator that yields too little: the loops would then pass while
  // testing almost nothing.
  EXPECT_GT(compared, 50000);
}

TEST(SortedTableSearchTest, RefusesWhatTheForwardScanRefuses) {
  const std::vector<double> table = {1, 10, 2, 20};
  const table_key key[] = {{2, OP_EQ}};
  double out = -1;
  // This hit leaves 20 in out, so the 0.0 expected after the zero-row search proves that a miss
  // clears it.
  EXPECT_EQ(sorted_table_search(table.data(), 2, 2, key, 1, 1, &out), 0);
  EXPECT_EQ(out, 20);
  EXPECT_EQ(sorted_table_search(table.data(), 0, 2, key, 1, 1, &out), 1);
  EXPECT_EQ(out, 0.0);
  // Result column 2 lies outside the single result column declared.
  EXPECT_EQ(sorted_table_search(table.data(), 2, 2, key, 2, 1, &out), 1);
  const table_key not_equal[] = {{2, OP_NE}};
  EXPECT_EQ(sorted_table_search(table.data(), 2, 2, not_equal, 1, 1, &out), 1)
      << "OP_NE needs the forward scan";
  EXPECT_EQ(sorted_table_search(nullptr, 2, 2, key, 1, 1, &out), 1);
  EXPECT_EQ(sorted_table_search(table.data(), 2, 2, key, 1, 1, nullptr), 1);
}

TEST(SortedTableIndexTest, MissesOnAnEmptyTableAndOnOperatorsItCannotOrder) {
  const std::vector<double> table = {1, 5, 10, 1, 6, 11, 2, 5, 20};
  const sorted_table_index empty(table.data(), 0, 3, 1);
  const sorted_table_index index(table.data(), 3, 3, 1);
  const auto search = [](const sorted_table_index& i, double k0, int32_t op0, double k1,
                         int32_t op1, double* out) {
    const table_key k[] = {{k0, op0}, {k1, op1}};
    // Column 2 is the zero-based result column behind the two keys.
    return i.search([&](int c) { return k[c].value; }, [&](int c) { return k[c].op; }, 2, out);
  };
  double out = -1;
  EXPECT_EQ(search(empty, 1, OP_EQ, 5, OP_EQ, &out), 1);
  EXPECT_EQ(out, 0.0);
  // Key 1 keeps the first two rows, and within them the first second key not below 6 is in row 1,
  // which holds 11.
  EXPECT_EQ(search(index, 1, OP_EQ, 6, OP_GE, &out), 0);
  EXPECT_EQ(out, 11);
  // OP_NE is tried once in each key column, since both must refuse it.
  EXPECT_EQ(search(index, 1, OP_NE, 6, OP_GE, &out), 1) << "OP_NE needs the forward scan";
  EXPECT_EQ(search(index, 1, OP_EQ, 6, OP_NE, &out), 1);
}

TEST(SortedTableIndexTest, ThreadsBuildingAtOnceShareOneIndex) {
  const std::vector<double> table = {1, 5, 10, 1, 6, 11, 2, 5, 20};
  static lazy_table_index lazy;
  const sorted_table_index* seen[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes its own slot, so the array needs no lock; the joins make the writes visible
  // before the slots are compared.
  for (auto& s : seen) threads.emplace_back([&] { s = &lazy.get(table.data(), 3, 3, 1); });
  for (auto& t : threads) t.join();
  for (const auto* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(seen[0]->levels(), 1);
}

}  // namespace
