// The pattern behind every generated exact-match lookup of the current
// tariff: binary search of a sorted record table for the key tuple taken
// from the model's key variables; a miss reports the table-access error.
// Contract: records sorted ascending by their key doubles as a tuple; a key
// tuple repeats only in whole identical records, so which copy the search
// meets never changes the answer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/field.h"
#include "tariff_current/lookups/table_key_vars.h"

inline constexpr int kMaxExactKeys = 3;

// Key comparators, one per key count: the first unequal key decides
// (cmp_double: 1 above, -1 below, 0 equal), exactly and without tolerance.
int compare_keys_1(const double* key, const double* record);
int compare_keys_2(const double* key, const double* record);
int compare_keys_3(const double* key, const double* record);

using key_comparator = int (*)(const double* key, const double* record);

// Binary search over `records` records of `record_doubles` doubles each.
// Probes the middle record (lo + hi) / 2 of [lo, hi) and halves, so the
// record found among equal keys is the same on every platform.
// Returns the record found or nullptr.
const double* exact_search(const double* key, const double* table, int records, int record_doubles,
                           key_comparator compare);

// The same search with any comparator (inline where the caller knows it).
template <typename Compare>
inline const double* exact_search_with(const double* key, const double* table, int records,
                                       int record_doubles, Compare compare) {
  std::size_t lo = 0;
  std::size_t hi = records > 0 ? static_cast<std::size_t>(records) : 0;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const double* record = table + mid * static_cast<std::size_t>(record_doubles);
    const int c = compare(key, record);
    if (c < 0) {
      hi = mid;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      return record;
    }
  }
  return nullptr;
}

struct exact_lookup_def {
  const double* table;           // records * record_doubles doubles, read-only packed data
  int32_t records;
  int32_t record_doubles;
  int32_t key_count;             // the first key_count doubles of a record
  table_key_var key_var[kMaxExactKeys];
  int32_t column;                // 0-based across the whole record
  const char* error_argument;    // "<table> (<column>)", named by a miss
};

// Returns the column of the record found; on a miss 0.0 with code 1 and the
// table-access message set, replacing whatever the record held.
double run_exact_lookup(const exact_lookup_def& def, const double* const* key_vars, error_record* error);

// The answer of a lookup that found no record: 0.0 with code 1.
double exact_lookup_miss(const exact_lookup_def& def, error_record* error);

// The same lookup for a definition with Keys keys, its keys compared inline.
template <int Keys>
double run_exact_lookup_as(const exact_lookup_def& def, const double* const* key_vars,
                           error_record* error) {
  static_assert(Keys >= 1 && Keys <= kMaxExactKeys);
  double key[Keys];
  for (int k = 0; k < Keys; ++k) key[k] = *key_vars[def.key_var[k]];
  const double* record = exact_search_with(
      key, def.table, def.records, def.record_doubles, [](const double* a, const double* b) {
        for (int k = 0; k < Keys - 1; ++k) {
          const int c = cmp_double(a[k], b[k]);
          if (c != 0) return c;
        }
        return cmp_double(a[Keys - 1], b[Keys - 1]);
      });
  return record != nullptr ? record[def.column] : exact_lookup_miss(def, error);
}
