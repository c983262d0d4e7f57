// The shared lookup of the fleet table accessors.
#include "fleet_lookup.h"


// Resolves each key through the accessor's slot numbers to the value its variable holds now, then
// asks the run index for sorted tables and table_search for the rest. Either search reports a hit
// as 0; any other result discards found and returns the accessor's miss value.
double fleet_lookup(const fleet_accessor& accessor, const fleet_key_list& keys, uint8_t* row_flags,
                    error_record* error) {
  double found = 0.0;
  int miss;
  if (accessor.sorted) {
    // Result columns follow the key columns: with cols 5 and result_columns 2 there are three key
    // columns, and result_column 1 is passed as position 3.
    const int key_columns = accessor.cols - accessor.result_columns;
    miss = accessor.index->get(accessor.table, accessor.rows, accessor.cols, key_columns - 1)
               .search([&](int i) { return *keys.slot[accessor.key_slot[i]]; },
                       [&](int i) { return accessor.op[i]; }, key_columns + accessor.result_column - 1, &found);
  } else {
    table_key frame[6];
    for (int i = 0; i < accessor.key_count; ++i) {
      frame[i].value = *keys.slot[accessor.key_slot[i]];
      frame[i].op = accessor.op[i];
    }
    miss = table_search(accessor.table, accessor.rows, accessor.cols, frame,
                        accessor.result_column, accessor.result_columns, &found, row_flags, error);
  }
  return miss == 0 ? found : accessor.miss;
}
