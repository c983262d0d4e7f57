// The table_key form of the logarithmic search (see sorted_table_search.h).
#include "sorted_table_search.h"

int sorted_table_search(const double* table, int rows, int cols, const table_key* keys,
                        int result_column, int result_columns, double* out) {
  if (out == nullptr) return 1;
  *out = 0.0;
  if (result_columns < 1 || result_column < 1 || result_column > result_columns) return 1;
  // Negative when result_columns exceeds cols; search then misses before it reads a key.
  const int key_columns = cols - result_columns;
  // Null keys are accepted without key columns: no key is read and row 0 answers.
  if (key_columns > 0 && keys == nullptr) return 1;
  // For cols 6, result_columns 2 and result_column 1, the 0-based result index is 4 + 1 - 1 = 4.
  return sorted_search::search(
      table, rows, cols, key_columns, [&](int i) { return keys[i].value; },
      [&](int i) { return keys[i].op; }, key_columns + result_column - 1, out);
}
