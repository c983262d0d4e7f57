// The model calculation of the tarvo8 kernel, in its numeric and its typed
// form. Contract (both forms): 0 on success (code 0, the three outputs
// written, message untouched); 1 on failure (code set, 401 message bytes
// written; outputs written so far stay, the others are untouched).
#pragma once

#include "kernel_runtime/model_interface.h"

int calc_model(const double* in, double* out, int32_t* code, char* message);
int calc_model_fields(const field* in, field* out, int32_t* code, char* message);
