// Every fleet table accessor answers through the logarithmic search exactly
// as through the forward scan and as the search is defined, on key tuples
// probing each table from every side (every stored key, its neighbours, NaN,
// +-inf, +-0, outside the rows).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tariff_fleet/fleet_accessors.h"
#include "tests/kernel_runtime/key_tuples.h"

namespace {

constexpr std::size_t kTuplesPerTable = 1500;

TEST(SearchDifferentialTest, EveryAccessorAnswersAsTheForwardScan) {
  double values[kFleetKeySlots] = {};
  fleet_key_list keys;
  for (int s = 0; s < kFleetKeySlots; ++s) keys.slot[s] = &values[s];
  std::vector<uint8_t> flags(fleet_tables::kLargestTableRows);
  int sorted = 0;
  long long probes = 0;
  for (const fleet_accessor* accessor : fleet_accessors::kAll) {
    sorted += accessor->sorted ? 1 : 0;
    fleet_accessor scan = *accessor;
    scan.sorted = false;
    for (const auto& t : key_tuples::for_table(accessor->table, accessor->rows, accessor->cols,
                                               accessor->key_count, kTuplesPerTable,
                                               5000u + sorted)) {
      for (int k = 0; k < accessor->key_count; ++k) values[accessor->key_slot[k]] = t[k];
      error_record error;
      const double a = fleet_lookup(*accessor, keys, flags.data(), &error);
      const double b = fleet_lookup(scan, keys, flags.data(), &error);
      // The search as defined, with the accessor's value on a miss.
      const int row = key_tuples::written_search(accessor->table, accessor->rows, accessor->cols,
                                                 accessor->key_count,
                                                 [&](int k) { return accessor->op[k]; }, t);
      const double written =
          row < 0 ? accessor->miss
                  : accessor->table[static_cast<std::size_t>(row) * accessor->cols + accessor->key_count +
                                    accessor->result_column - 1];
      ++probes;
      if (!key_tuples::same_bits(a, b) || !key_tuples::same_bits(written, b)) {
        std::string text;
        for (int k = 0; k < accessor->key_count; ++k) text += std::to_string(t[k]) + " ";
        FAIL() << accessor->name << " keys " << text << ": " << a << " vs " << b << ", as defined " << written;
      }
      ASSERT_EQ(error.code, 0) << "a fleet lookup never reports";
    }
  }
  EXPECT_EQ(sorted, static_cast<int>(std::size(fleet_accessors::kAll)));
  EXPECT_GT(probes, 10000);
}

}  // namespace
