// The frame of one fleet model call, generic over the input and output form.
// Contract: returns 0 after a calculation without error (code 0, output
// written, message untouched) and 1 otherwise (code set, 401 message bytes
// written; the output is written only when a pending division error is the
// sole fault). `allocate` obtains the row-flags buffer; when it yields
// nothing the call fails with code 38 before any input is read. `blocks`
// are the rule blocks to run (the model's own unless a test frames others).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel_runtime/field.h"
#include "tariff_fleet/rules.h"

using fleet_allocate_fn = void* (*)(std::size_t);
using fleet_blocks_fn = bool (*)(fleet_call&);

int fleet_calc_model(const double* in, double* out, int32_t* code, char* message,
                     fleet_allocate_fn allocate, fleet_blocks_fn blocks = run_rule_blocks);
int fleet_calc_model_fields(const field* in, field* out, int32_t* code, char* message,
                            fleet_allocate_fn allocate, fleet_blocks_fn blocks = run_rule_blocks);

// Bytes of the row-flags buffer: more than the largest table has rows.
inline constexpr int kFleetRowFlagsBytes = 862;
