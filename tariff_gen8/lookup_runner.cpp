// Range and exact accessor routines of the tarvo8 model.
#include "tariff_gen8/lookup_runner.h"

#include "kernel_runtime/field.h"
#include "kernel_runtime/sorted_table_index.h"
#include "kernel_runtime/table_search.h"

// Both branches report a hit as 0 and leave the value in result. Sorted tables use the shared
// index and leave row_flags alone; the others pass row_flags to table_search.
double run_range_lookup(const range_descriptor& d, key_vars keys, uint8_t* row_flags,
                        error_record* error) {
  double result = 0.0;
  int miss;
  if (d.sorted) {
    const int key_columns = d.cols - d.result_columns;
    const sorted_table_index& index = d.index->get(d.table, d.rows, d.cols, key_columns - 1);
    // Result columns follow the key columns and result_column is 1-based, hence the - 1: with 3
    // key columns, result column 1 is column 3 counted from 0.
    miss = index.search([&](int i) { return *keys[d.slots[i]]; },
                        [&](int i) { return static_cast<int32_t>(d.ops[i]); },
                        key_columns + d.result_column - 1, &result);
  } else {
    table_key frame[kMaxRangeKeys];
    for (int i = 0; i < d.key_count; ++i) {
      frame[i].value = *keys[d.slots[i]];
      frame[i].op = d.ops[i];
    }
    miss = table_search(d.table, d.rows, d.cols, frame, d.result_column, d.result_columns,
                        &result, row_flags, error);
  }
  if (miss == 0) {
    return result;
  }
  return range_lookup_miss(d, error);
}

// The miss text decides the outcome: without one the miss value is a normal answer and the error
// record stays untouched.
double range_lookup_miss(const range_descriptor& d, error_record* error) {
  if (d.miss_text == nullptr) return d.miss_value;
  error_set(error, RC_TABLE_ACCESS, msg::kTableAccess, d.miss_text);
  return 0.0;
}


// Needs records sorted by their keys. n is the number of records left in lo..hi; an even count
// probes the lower middle. With 4 records the probe is index 1, leaving 1 record below or 2 above.
// Changing this choice can change which of several equal records is returned.
int32_t exact_probe(const double* table, int32_t records, int32_t width, int key_count,
                    const double* key) {
  int32_t lo = 0;
  int32_t hi = records - 1;
  int32_t n = records;
  while (lo <= hi) {
    const int32_t half = n / 2;
    if (half == 0) {
      if (n == 0) return -1;
      return compare_keys(key_count, key, table + static_cast<int64_t>(lo) * width) == 0 ? lo : -1;
    }
    const bool odd = (n & 1) != 0;
    const int32_t mid = lo + (odd ? half : half - 1);
    const int c = compare_keys(key_count, key, table + static_cast<int64_t>(mid) * width);
    if (c == 0) return mid;
    if (c < 0) {
      hi = mid - 1;
      n = odd ? half : half - 1;
    } else {
      lo = mid + 1;
      n = half;
    }
  }
  return -1;
}

double run_exact_lookup(const exact_descriptor& d, key_vars keys, error_record* error) {
  double key[kMaxExactKeys];
  for (int i = 0; i < d.key_count; ++i) key[i] = *keys[d.slots[i]];
  const int32_t found = exact_probe(d.table, d.records, d.width, d.key_count, key);
  // The cast comes before the multiplication so that the offset is computed in 64 bits.
  if (found >= 0) return d.table[static_cast<int64_t>(found) * d.width + d.value_index];
  error_set(error, RC_TABLE_ACCESS, msg::kTableAccess, d.miss_text);
  return 0.0;
}
