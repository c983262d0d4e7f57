// The fleet kernel's reader of typed inputs for stand-alone runs: n items of
// "kin2.txt" (current directory) into n fields.
// Contract: a text item gets a new buffer of its capacity (4 x size + 1
// bytes, at most 999) that the field owns: release it with field_release.
// A missing "kin2.txt" is reported as code 10 (exit status 10); too few
// items, a text item without a positive size, or a word that does not fit
// the capacity with its NUL as code 11 (exit status 11), through
// write_outputs into "kout.txt". Returns 0 once all n items are read.
#pragma once

#include <cstdint>

#include "kernel_runtime/field.h"

int32_t fleet_read_field_inputs(int32_t n, field* fields);

// Largest capacity of a text item.
inline constexpr int kFleetTextCapacityLimit = 999;
