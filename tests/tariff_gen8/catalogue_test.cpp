// The generated accessor descriptors against the totals the tariff states
// for its accessors, keys and operators, and the shape of the shared tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "kernel_runtime/table_search.h"
#include "tariff_gen8/gen8_accessors.h"

namespace {

// Compares the descriptor arrays kRangeAccessors and kExactAccessors with fixed totals, without
// running a lookup. Each test walks an array, gathers counts or sets, and checks column arithmetic
// per entry. Adding or removing a descriptor means updating several totals together.
TEST(Gen8Catalogue, RangeAccessorTotals) {
  ASSERT_EQ(kRangeAccessorCount, 365);
  int keys = 0, reporting = 0;
  std::map<int, int> ops;
  std::map<int, int> key_counts;
  for (const range_descriptor& d : kRangeAccessors) {
    keys += d.key_count;
    key_counts[d.key_count]++;
    for (int i = 0; i < d.key_count; ++i) ops[d.ops[i]]++;
    if (d.miss_text != nullptr) ++reporting;
    EXPECT_EQ(d.cols, d.key_count + d.result_columns) << d.name;
    EXPECT_GE(d.rows, 1) << d.name;
  }
  // The totals confirm each other: 117 accessors with one key up to 5 with seven give 954 keys,
  // and the operator counts below also add up to 954.
  EXPECT_EQ(keys, 954);
  EXPECT_EQ(ops[OP_EQ], 639);
  EXPECT_EQ(ops[OP_GE], 140);
  EXPECT_EQ(ops[OP_LE], 129);
  EXPECT_EQ(ops[OP_GT], 28);
  EXPECT_EQ(ops[OP_LT], 18);
  EXPECT_EQ(ops[OP_NE], 0);
  EXPECT_EQ(reporting, 9);
  const std::map<int, int> expected_key_counts = {{1, 117}, {2, 70}, {3, 82}, {4, 58},
                                                  {5, 14},  {6, 19}, {7, 5}};
  EXPECT_EQ(key_counts, expected_key_counts);
}

TEST(Gen8Catalogue, NamesAndSharedTables) {
  std::set<std::string> names;
  std::set<const double*> tables;
  for (const range_descriptor& d : kRangeAccessors) {
    names.insert(d.name);
    tables.insert(d.table);
  }
  EXPECT_EQ(names.size(), 365u);
  EXPECT_EQ(tables.size(), 354u);   // 11 tables serve two accessors
  const std::set<int> named = {18, 19, 62, 81, 237, 319, 339, 357, 364};
  // Numbers 11 to 375 make 365 candidates; the nine in named must be absent, as those accessors
  // carry names of another form.
  for (int n = 11; n <= 375; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "range_lookup8_%04d", n);
    EXPECT_EQ(names.count(name), named.count(n) ? 0u : 1u) << name;
  }
  // Both accessors of a shared table read their own result column.
  EXPECT_EQ(kRangeAccessors[2].table, kRangeAccessors[3].table);
  EXPECT_STREQ(kRangeAccessors[3].name, "range_lookup8_0014");
  EXPECT_EQ(kRangeAccessors[3].result_column, 2);
}

TEST(Gen8Catalogue, ExactAccessors) {
  ASSERT_EQ(kExactAccessorCount, 12);   // 5 over the record-type 451 tables, 7 premium/translation
  int over_451 = 0;
  for (const exact_descriptor& d : kExactAccessors) {
    const std::string name = d.name;
    // rfind with position 0 matches only at the start, so a name like TKSatzart451_Prozentsatz
    // does not count.
    if (name.rfind("KHSatzart451", 0) == 0 || name.rfind("Satzart451_", 0) == 0) ++over_451;
    EXPECT_LT(d.value_index, d.width) << name;
    // value_index counts from 0 over the whole record, so it must lie behind the keys and inside
    // the width.
    EXPECT_GE(d.value_index, d.key_count) << name;
  }
  EXPECT_EQ(over_451, 5);
}

}  // namespace
