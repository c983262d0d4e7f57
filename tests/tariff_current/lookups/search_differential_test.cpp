// Every range lookup of the current tariff answers through the logarithmic
// search exactly as through the forward scan (result bits, error code and
// message) and as the search is defined, on key tuples probing each table
// from every side (NaN, infinities and -0.0 among them); every exact
// lookup finds a record exactly when one with equal keys exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_runtime/field.h"
#include "tariff_current/lookups/lookup_directory.h"
#include "tests/kernel_runtime/key_tuples.h"

namespace {

constexpr std::size_t kTuplesPerTable = 900;
// Fewer for the exact lookups: their reference walks the whole table.
constexpr std::size_t kTuplesPerExactTable = 150;

struct key_vars_frame {
  double value[kTableKeyVarCount] = {};
  const double* pointer[kTableKeyVarCount];
  key_vars_frame() {
    for (int k = 0; k < kTableKeyVarCount; ++k) pointer[k] = &value[k];
  }
};

TEST(SearchDifferentialTest, EveryRangeLookupAnswersAsTheForwardScan) {
  key_vars_frame vars;
  std::vector<uint8_t> flags(kRowFlagsBytes);
  int sorted = 0;
  long long probes = 0;
  for (int i = 0; i < kRangeLookupCount; ++i) {
    const range_lookup_def& def = kRangeLookupDefs[i];
    sorted += def.sorted ? 1 : 0;
    range_lookup_def scan = def;
    scan.sorted = false;
    for (const auto& t : key_tuples::for_table(def.table, def.rows, def.cols, def.key_count,
                                               kTuplesPerTable, 1000u + i)) {
      for (int k = 0; k < def.key_count; ++k) vars.value[def.key_var[k]] = t[k];
      error_record fast, reference, named;
      const double a = run_range_lookup(def, vars.pointer, flags.data(), &fast);
      const double b = run_range_lookup(scan, vars.pointer, flags.data(), &reference);
      // The lookup by name: its operators fixed at compile time.
      const double c = kTariffLookups[i].fn(vars.pointer, flags.data(), &named);
      // The search as defined, with the lookup's answer on a miss.
      const int row = key_tuples::written_search(def.table, def.rows, def.cols, def.key_count,
                                                 [&](int k) { return def.op[k]; }, t);
      const double written =
          row < 0 ? (def.error_argument != nullptr ? 0.0 : def.default_value)
                  : def.table[static_cast<std::size_t>(row) * def.cols + def.key_count + def.result_column - 1];
      ++probes;
      if (!key_tuples::same_bits(written, b) ||
          (reference.code != 0) != (row < 0 && def.error_argument != nullptr) ||
          !key_tuples::same_bits(a, b) || fast.code != reference.code ||
          std::memcmp(fast.message, reference.message, sizeof fast.message) != 0 ||
          !key_tuples::same_bits(c, b) || named.code != reference.code ||
          std::memcmp(named.message, reference.message, sizeof named.message) != 0) {
        std::string keys;
        for (int k = 0; k < def.key_count; ++k) keys += std::to_string(t[k]) + " ";
        FAIL() << kTariffLookups[i].name << " keys " << keys << ": " << a << " and " << c << " vs "
               << b << ", as defined " << written;
      }
    }
  }
  // No lookup of this tariff needs the forward scan.
  EXPECT_EQ(sorted, kRangeLookupCount);
  EXPECT_GT(probes, 100000);
}

TEST(SearchDifferentialTest, EveryExactLookupFindsARecordExactlyWhenOneMatches) {
  key_vars_frame vars;
  for (int i = 0; i < kExactLookupCount; ++i) {
    const exact_lookup_def& def = kExactLookupDefs[i];
    for (const auto& t : key_tuples::for_table(def.table, def.records, def.record_doubles,
                                               def.key_count, kTuplesPerExactTable, 2000u + i)) {
      for (int k = 0; k < def.key_count; ++k) vars.value[def.key_var[k]] = t[k];
      error_record error, named;
      const double found = run_exact_lookup(def, vars.pointer, &error);
      // The lookup by name compares its keys inline: the same probes, the same answer.
      const double by_name =
          kTariffLookups[kRangeLookupCount + i].fn(vars.pointer, nullptr, &named);
      ASSERT_TRUE(key_tuples::same_bits(by_name, found) && named.code == error.code &&
                  std::memcmp(named.message, error.message, sizeof named.message) == 0)
          << kTariffLookups[kRangeLookupCount + i].name;
      // The forward reference: the values of every record whose keys compare equal.
      std::vector<double> matching;
      for (int r = 0; r < def.records; ++r) {
        const double* record = def.table + static_cast<std::size_t>(r) * def.record_doubles;
        bool equal = true;
        for (int k = 0; k < def.key_count; ++k) equal = equal && cmp_double(t[k], record[k]) == 0;
        if (equal) matching.push_back(record[def.column]);
      }
      // A NaN key compares equal to every value, which leaves the records
      // without an order under that key: the search may then miss.
      bool nan_key = false;
      for (int k = 0; k < def.key_count; ++k) nan_key = nan_key || std::isnan(t[k]);
      if (error.code != 0 && nan_key) continue;
      if (matching.empty()) {
        ASSERT_EQ(error.code, RC_TABLE_ACCESS) << kTariffLookups[kRangeLookupCount + i].name;
        ASSERT_EQ(found, 0.0);
      } else {
        ASSERT_EQ(error.code, 0) << kTariffLookups[kRangeLookupCount + i].name;
        ASSERT_NE(std::find(matching.begin(), matching.end(), found), matching.end())
            << kTariffLookups[kRangeLookupCount + i].name;
      }
    }
  }
}

}  // namespace
