// Linear search of a sorted numeric tariff table by key columns, each key
// with its own comparison operator. Behind every range lookup.
// Contract: rows sorted ascending by the key-column tuple; row_flags holds at
// least `rows` bytes (bytes beyond are never touched); the error record is
// never read or written: a miss is the return value 1 with *out = 0.0.
#pragma once

#include <cstdint>

#include "error_record.h"
#include "field.h"

enum table_op : int32_t { OP_EQ = 0, OP_NE = 1, OP_LT = 2, OP_LE = 3, OP_GT = 4, OP_GE = 5 };

struct table_key {
  double value;
  int32_t op;
};

// result_column is 1-based among the last result_columns columns.
// Returns 0 on a hit, 1 on a miss. An operator outside 0..5 misses.
int table_search(const double* table, int rows, int cols, const table_key* keys,
                 int result_column, int result_columns, double* out,
                 uint8_t* row_flags, error_record* error);

// Typed variant over field cells fetched through a callback, compared with
// field_less / field_equal / field_less_equal. `out` must be an initialised
// field; a text it holds is freed, and a text result is copied into it, so
// *out owns its text afterwards. A miss clears the payload and returns 1.
using field_fetch_fn = void (*)(int row, int column, field* cell);
int field_table_search(int rows, int cols, const field* keys, const int* ops,
                       int result_column, int result_columns, field* out,
                       uint8_t* row_flags, field_fetch_fn fetch);
