// The fleet kernel's reader of typed inputs for stand-alone runs: n items of
// "kin2.txt" (current directory) into n fields, by the runtime's one field
// reader (kernel_runtime/field_reader.h, which states the item format and
// the failure reports), with each item directly following the previous one:
// white space before an item, a line break included, ends the run with
// code 11. A text goes into the buffer its field designates on entry (at
// least kFieldTextCapacityLimit bytes serve every item): the reader never
// allocates, keeps or frees a text.
#pragma once

#include <cstdint>

#include "kernel_runtime/field.h"

int32_t fleet_read_field_inputs(int32_t n, field* fields);
