// The model calculation of the current tariff in its two calling forms.
// Contract: 121 inputs and room for 3 outputs; returns 0 on success (code
// 0, outputs written, message untouched) or 1 (code set, 401 message
// bytes written; lower output slots may already be written).
#pragma once

#include "kernel_runtime/model_interface.h"

int calc_model(const double* in, double* out, int32_t* code, char* message);
int calc_model_fields(const field* in, field* out, int32_t* code, char* message);
