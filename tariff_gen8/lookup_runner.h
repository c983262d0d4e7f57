// The two search routines behind every table accessor of the tarvo8 model,
// driven by constant descriptors generated from the lookup catalogue.
// Contract: an accessor reads its keys through the key-variable array when
// called, never reads the error record first, and writes it only on a miss
// of a reporting accessor (code 1, replacing whatever the record held).
#pragma once

#include <cstdint>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/field.h"
#include "kernel_runtime/sorted_table_index.h"
#include "tariff_gen8/key_slots.h"

inline constexpr int kMaxRangeKeys = 7;
inline constexpr int kMaxExactKeys = 8;

// A range accessor: table_search over a sorted table with one operator per
// key; a miss gives `miss_value`, or code 1 with `miss_text` when it is set.
struct range_descriptor {
  const char* name;
  const double* table;          // rows x cols doubles, read-only, not owned
  int32_t rows;
  int32_t cols;
  int32_t key_count;
  uint8_t slots[kMaxRangeKeys];
  int8_t ops[kMaxRangeKeys];    // table_op codes
  int32_t result_column;        // 1-based among result_columns
  int32_t result_columns;
  double miss_value;
  const char* miss_text;        // Windows-1252; null: return miss_value silently
  bool sorted;                  // the packer proved the key columns sorted and no
                                // operator is OP_NE: sorted_table_search applies
  const lazy_table_index* index;  // the table's run index for this key count,
                                  // used (and built) only where `sorted` is set
};

// An exact accessor: binary search for the record whose key doubles all
// equal the key; a miss reports code 1 with `miss_text`.
struct exact_descriptor {
  const char* name;
  const double* table;          // records x width doubles, read-only, not owned
  int32_t records;
  int32_t width;
  int32_t key_count;
  uint8_t slots[kMaxExactKeys];
  int32_t value_index;          // 0-based double of the record returned
  const char* miss_text;        // Windows-1252
};

double run_range_lookup(const range_descriptor& d, key_vars keys, uint8_t* row_flags,
                        error_record* error);

// The answer of a range accessor that found no row: its miss value, or 0.0
// with code 1.
double range_lookup_miss(const range_descriptor& d, error_record* error);

// The same accessor with its operators fixed at compile time (one per key
// column, in order) where the packer proved the table sorted; any other
// accessor runs as run_range_lookup does.
template <bool Sorted, int32_t... Ops>
double run_range_lookup_as(const range_descriptor& d, key_vars keys, uint8_t* row_flags,
                           error_record* error) {
  if constexpr (!Sorted) {
    return run_range_lookup(d, keys, row_flags, error);
  } else {
    double result;
    const auto key = [&](int i) { return *keys[d.slots[i]]; };
    return d.index->search_as<Ops...>(d.table, d.rows, d.cols, key, d.result_column, &result) == 0
               ? result
               : range_lookup_miss(d, error);
  }
}
double run_exact_lookup(const exact_descriptor& d, key_vars keys, error_record* error);

// Compares the first n doubles of a key and a record in order; the first
// non-zero cmp_double decides (NaN compares equal to everything).
inline int compare_keys(int n, const double* key, const double* record) {
  for (int i = 0; i < n; ++i) {
    const int c = cmp_double(key[i], record[i]);
    if (c != 0) return c;
  }
  return 0;
}

// The probe order of the exact lookups: the index of the record the search
// meets, or -1. Of neighbouring records with equal keys the probe order
// decides which one is met, so it is part of the tariff's results.
int32_t exact_probe(const double* table, int32_t records, int32_t width, int key_count,
                    const double* key);
