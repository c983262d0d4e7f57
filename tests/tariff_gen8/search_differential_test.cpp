// Every range accessor of the tarvo8 model answers through the logarithmic
// search exactly as through the forward scan (result bits, error code and
// message) and as the search is defined, on key tuples probing each table
// from every side (NaN, infinities and -0.0 among them); every exact
// accessor finds a record exactly when one with equal keys exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_runtime/field.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/model_run.h"
#include "tests/kernel_runtime/key_tuples.h"

namespace {

constexpr std::size_t kTuplesPerTable = 900;
// Fewer for the exact accessors: their reference walks the whole table.
constexpr std::size_t kTuplesPerExactTable = 150;

struct key_vars_frame {
  double value[KEY_SLOT_COUNT] = {};
  const double* pointer[KEY_SLOT_COUNT];
  key_vars_frame() {
    for (int k = 0; k < KEY_SLOT_COUNT; ++k) pointer[k] = &value[k];
  }
};

TEST(SearchDifferentialTest, EveryRangeAccessorAnswersAsTheForwardScan) {
  key_vars_frame vars;
  std::vector<uint8_t> flags(kRowFlagsBytes);
  int sorted = 0;
  long long probes = 0;
  for (const range_descriptor& d : kRangeAccessors) {
    sorted += d.sorted ? 1 : 0;
    range_descriptor scan = d;
    scan.sorted = false;
    for (const auto& t : key_tuples::for_table(d.table, d.rows, d.cols, d.key_count,
                                               kTuplesPerTable, 3000u + sorted)) {
      for (int k = 0; k < d.key_count; ++k) vars.value[d.slots[k]] = t[k];
      error_record fast, reference, named;
      const double a = run_range_lookup(d, vars.pointer, flags.data(), &fast);
      const double b = run_range_lookup(scan, vars.pointer, flags.data(), &reference);
      // The accessor by name: its operators fixed at compile time.
      const double c = kRangeAccessorFunctions[&d - kRangeAccessors](vars.pointer, flags.data(),
                                                                     &named);
      // The search as defined, with the accessor's answer on a miss.
      const int row = key_tuples::written_search(d.table, d.rows, d.cols, d.key_count,
                                                 [&](int k) { return d.ops[k]; }, t);
      const double written =
          row < 0 ? d.miss_value
                  : d.table[static_cast<std::size_t>(row) * d.cols + d.key_count + d.result_column - 1];
      ++probes;
      if (!key_tuples::same_bits(written, b) || (reference.code != 0) != (row < 0 && d.miss_text != nullptr) ||
          !key_tuples::same_bits(a, b) || fast.code != reference.code ||
          std::memcmp(fast.message, reference.message, sizeof fast.message) != 0 ||
          !key_tuples::same_bits(c, b) || named.code != reference.code ||
          std::memcmp(named.message, reference.message, sizeof named.message) != 0) {
        std::string keys;
        for (int k = 0; k < d.key_count; ++k) keys += std::to_string(t[k]) + " ";
        FAIL() << d.name << " keys " << keys << ": " << a << " and " << c << " vs " << b << ", as defined "
               << written;
      }
    }
  }
  // No accessor of this tariff needs the forward scan.
  EXPECT_EQ(sorted, kRangeAccessorCount);
  EXPECT_GT(probes, 50000);
}

TEST(SearchDifferentialTest, EveryExactAccessorFindsARecordExactlyWhenOneMatches) {
  key_vars_frame vars;
  unsigned seed = 4000;
  for (const exact_descriptor& d : kExactAccessors) {
    for (const auto& t : key_tuples::for_table(d.table, d.records, d.width, d.key_count,
                                               kTuplesPerExactTable, ++seed)) {
      for (int k = 0; k < d.key_count; ++k) vars.value[d.slots[k]] = t[k];
      error_record error;
      const double found = run_exact_lookup(d, vars.pointer, &error);
      std::vector<double> matching;   // the value of every record with equal keys
      for (int r = 0; r < d.records; ++r) {
        const double* record = d.table + static_cast<std::size_t>(r) * d.width;
        if (compare_keys(d.key_count, t.data(), record) == 0) matching.push_back(record[d.value_index]);
      }
      // A NaN key compares equal to every value, which leaves the records
      // without an order under that key: the probe may then miss.
      bool nan_key = false;
      for (int k = 0; k < d.key_count; ++k) nan_key = nan_key || std::isnan(t[k]);
      if (error.code != 0 && nan_key) continue;
      if (matching.empty()) {
        ASSERT_EQ(error.code, RC_TABLE_ACCESS) << d.name;
        ASSERT_EQ(found, 0.0);
      } else {
        ASSERT_EQ(error.code, 0) << d.name;
        ASSERT_NE(std::find(matching.begin(), matching.end(), found), matching.end()) << d.name;
      }
    }
  }
}

}  // namespace
