// Shared body of the generated range lookups (see range_lookup.h).
#include "tariff_current/lookups/range_lookup.h"

#include "kernel_runtime/sorted_table_index.h"
#include "kernel_runtime/table_search.h"

// Answers one range lookup along one of two paths: a sorted table goes through its lazily fetched
// index, another through table_search with value and operator pairs. Both report a miss as
// non-zero, and range_lookup_miss then decides the answer.
double run_range_lookup(const range_lookup_def& def, const double* const* key_vars,
                        uint8_t* row_flags, error_record* error) {
  // Each call reads the variables anew: a rule may change a key between two calls.
  double result = 0.0;
  int miss;
  if (def.sorted) {
    const int key_columns = def.cols - def.result_columns;
    const sorted_table_index& index =
        def.index->get(def.table, def.rows, def.cols, key_columns - 1);
    // The index wants a 0-based column of the whole row: with 9 columns, 2 of them results,
    // result_column 2 gives 7 + 2 - 1 = 8, the last.
    miss = index.search([&](int k) { return *key_vars[def.key_var[k]]; },
                        [&](int k) { return def.op[k]; }, key_columns + def.result_column - 1,
                        &result);
  } else {
    table_key keys[kMaxRangeKeys];
    for (int k = 0; k < def.key_count; ++k) {
      keys[k].value = *key_vars[def.key_var[k]];
      keys[k].op = def.op[k];
    }
    miss = table_search(def.table, def.rows, def.cols, keys, def.result_column,
                        def.result_columns, &result, row_flags, error);
  }
  if (miss == 0) {
    return result;
  }
  return range_lookup_miss(def, error);
}

double range_lookup_miss(const range_lookup_def& def, error_record* error) {
  // An error text outranks default_value, which is then ignored.
  if (def.error_argument != nullptr) {
    error_set(error, RC_TABLE_ACCESS, msg::kTableAccess, def.error_argument);
    return 0.0;
  }
  return def.default_value;
}
