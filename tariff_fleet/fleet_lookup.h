// The shared path of every fleet table accessor: a descriptor binds a packed
// table to key-list slots, operators, a result column and the miss value.
// Contract: a lookup never fails and never touches the error record; a key
// tuple no row matches yields the descriptor's miss value. The row-flags
// buffer must hold at least the table's rows.
#pragma once

#include <cstdint>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/sorted_table_index.h"
#include "kernel_runtime/table_search.h"

// The 18 key variables of the model, by slot; each entry points at the value
// of a variable of the running call, so a lookup sees its current value.
inline constexpr int kFleetKeySlots = 18;
struct fleet_key_list {
  const double* slot[kFleetKeySlots];
};

struct fleet_accessor {
  const char* name;
  const double* table;  // packed read-only table, row-major
  int32_t rows;
  int32_t cols;
  int32_t key_count;      // 1..6
  int8_t key_slot[6];     // key i reads slot key_slot[i] of the key list
  int32_t op[6];          // table_op of key i
  int32_t result_column;  // 1-based among the result columns
  int32_t result_columns;
  double miss;  // value of a lookup without a matching row
  bool sorted;  // the packer proved the key columns sorted (the accessors use
                // no OP_NE): sorted_table_search applies
  const lazy_table_index* index;   // the table's run index, built on its first
                                   // search where `sorted` is set
};

double fleet_lookup(const fleet_accessor& accessor, const fleet_key_list& keys, uint8_t* row_flags,
                    error_record* error);
