// Logarithmic search of a numeric tariff table whose key columns are proven
// ascending, with the same answer as the forward scan of table_search.
// Contract: the caller may use it only for a table the packer accepted (its
// rows ascending by the key-column tuple and every cell a finite number) and
// only with the operators OP_EQ, OP_LT, OP_LE, OP_GT and OP_GE, over at most
// the table's sorted key columns. Any other operator code misses; the search
// reads no row flags and writes nothing but *out.
#pragma once

#include "table_search.h"

// The arguments and answer of table_search without the row flags and the
// error record: 0 on a hit with *out the selected result, 1 on a miss with
// *out = 0.0.
int sorted_table_search(const double* table, int rows, int cols, const table_key* keys,
                        int result_column, int result_columns, double* out);

