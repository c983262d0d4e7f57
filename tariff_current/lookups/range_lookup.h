// The one pattern behind every generated range lookup of the current tariff:
// fill the keys from the model's key variables, search the table, and on a
// miss answer the lookup's default or report the table-access error.
// Contract: key_vars holds kTableKeyVarCount valid pointers; row_flags holds
// at least as many bytes as the table has rows.
#pragma once

#include <cstdint>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/sorted_table_index.h"
#include "tariff_current/lookups/table_key_vars.h"

inline constexpr int kMaxRangeKeys = 7;

struct range_lookup_def {
  const double* table;           // rows * cols doubles, read-only packed data
  int32_t rows;
  int32_t cols;
  int32_t key_count;             // key columns, the first key_count columns
  table_key_var key_var[kMaxRangeKeys];
  int32_t op[kMaxRangeKeys];     // OP_* of table_search, one per key column
  int32_t result_column;         // 1-based among the last result_columns columns
  int32_t result_columns;
  double default_value;          // the answer on a miss, unless error_argument is set
  const char* error_argument;    // non-null: a miss reports code 1 naming this text
  bool sorted;                   // the packer proved the key columns sorted and no
                                 // operator is OP_NE: sorted_table_search applies
  const lazy_table_index* index; // the table's run index for this key count,
                                 // used (and built) only where `sorted` is set
};

// Returns the selected result; on a miss the default (error record untouched)
// or, for a reporting lookup, 0.0 with code 1 set whatever the record held.
double run_range_lookup(const range_lookup_def& def, const double* const* key_vars,
                        uint8_t* row_flags, error_record* error);

// The answer of a lookup that found no row: its default, or 0.0 with code 1.
double range_lookup_miss(const range_lookup_def& def, error_record* error);

// The same lookup with its operators fixed at compile time (one per key
// column, in order) where the packer proved the table sorted; any other
// lookup runs as run_range_lookup does.
template <bool Sorted, int32_t... Ops>
double run_range_lookup_as(const range_lookup_def& def, const double* const* key_vars,
                           uint8_t* row_flags, error_record* error) {
  if constexpr (!Sorted) {
    return run_range_lookup(def, key_vars, row_flags, error);
  } else {
    double result;
    const auto key = [&](int k) { return *key_vars[def.key_var[k]]; };
    if (def.index->search_as<Ops...>(def.table, def.rows, def.cols, key, def.result_column, &result) == 0) {
      return result;
    }
    // Most lookups answer a miss with their default: no call for those.
    return def.error_argument == nullptr ? def.default_value : range_lookup_miss(def, error);
  }
}
