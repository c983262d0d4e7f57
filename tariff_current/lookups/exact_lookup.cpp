// Shared body of the generated exact-match lookups (see exact_lookup.h).
#include "tariff_current/lookups/exact_lookup.h"

#include "kernel_runtime/field.h"

// Answers one exact-match lookup: run_exact_lookup copies the current key values, picks the
// comparator for the key count, searches through exact_search and returns one column or the miss
// answer. Keys are compared with a record's leading doubles, so key_var must follow the table's
// column order.
int compare_keys_1(const double* key, const double* record) {
  return cmp_double(key[0], record[0]);
}

int compare_keys_2(const double* key, const double* record) {
  int c = cmp_double(key[0], record[0]);
  return c != 0 ? c : cmp_double(key[1], record[1]);
}

int compare_keys_3(const double* key, const double* record) {
  int c = cmp_double(key[0], record[0]);
  if (c != 0) return c;
  c = cmp_double(key[1], record[1]);
  return c != 0 ? c : cmp_double(key[2], record[2]);
}

const double* exact_search(const double* key, const double* table, int records, int record_doubles,
                           key_comparator compare) {
  return exact_search_with(key, table, records, record_doubles, compare);
}

double run_exact_lookup(const exact_lookup_def& def, const double* const* key_vars, error_record* error) {
  static constexpr key_comparator kComparators[kMaxExactKeys + 1] = {nullptr, compare_keys_1, compare_keys_2,
                                                                     compare_keys_3};
  double key[kMaxExactKeys];
  for (int k = 0; k < def.key_count; ++k) key[k] = *key_vars[def.key_var[k]];
  // key_count must be 1 to 3: entry 0 of the comparator table is null and nothing checks the
  // index.
  const double* record = exact_search(key, def.table, def.records, def.record_doubles, kComparators[def.key_count]);
  if (record == nullptr) return exact_lookup_miss(def, error);
  // The column counts from the record's start, keys included: with two keys, column 2 is the first
  // value.
  return record[def.column];
}

double exact_lookup_miss(const exact_lookup_def& def, error_record* error) {
  error_set(error, RC_TABLE_ACCESS, msg::kTableAccess, def.error_argument);
  return 0.0;
}
