// How the model reaches its table lookups: every lookup has one signature
// and reads its keys through the call's table-key list.
// Contract: a lookup never allocates; a miss yields its default, or for the
// reporting lookups code 1 in the error record and 0.0.
#pragma once

#include <cstdint>

#include "kernel_runtime/error_record.h"

#if __has_include("tariff_current/lookups/lookups.h")
#include "tariff_current/lookups/lookups.h"
#define TARVO_MODEL_LOOKUPS_STAND_IN 0
#else
// The generated lookups have not been built into this tree yet.
#include "tariff_current/model/lookups_stand_in.h"
#define TARVO_MODEL_LOOKUPS_STAND_IN 1
#endif

namespace tarvo_model {
using lookup_fn = double (*)(const double* const* key_vars, uint8_t* row_flags,
                             error_record* error);
}  // namespace tarvo_model
