// The model calculation of this kernel (placeholder until the model lands).
#pragma once

#include "kernel_runtime/model_interface.h"

int calc_model(const double* in, double* out, int32_t* code, char* message);
int calc_model_fields(const field* in, field* out, int32_t* code, char* message);
