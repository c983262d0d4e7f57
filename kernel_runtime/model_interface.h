// The contract between the entry layer and a kernel's model calculation.
// A model function takes the 121-slot input vector, the 3-slot output
// vector, a result-code cell and the caller's message buffer (>= 401
// bytes). It returns 0 on success (code 0, all outputs written, message
// untouched) and 1 on failure (code set, 401 message bytes written).
#pragma once

#include <cstdint>

#include "field.h"

inline constexpr int kInputSlots = 121;
inline constexpr int kOutputSlots = 3;

using calc_model_fn = int (*)(const double* in, double* out, int32_t* code, char* message);
using calc_model_fields_fn = int (*)(const field* in, field* out, int32_t* code, char* message);
