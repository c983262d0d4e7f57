// The fleet kernel's typed-input reader for "kin2.txt".
#include "fleet_field_reader.h"

#include "kernel_runtime/field_reader.h"

int32_t fleet_read_field_inputs(int32_t n, field* fields) {
  return read_field_items(n, fields, field_item_spacing::adjacent, field_text_store::callers_buffer);
}
