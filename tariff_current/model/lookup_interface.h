// How the model reaches its table lookups: every lookup has one signature
// and reads its keys through the call's table-key list.
// Contract: a lookup never allocates; a miss yields its default, or for the
// reporting lookups code 1 in the error record and 0.0.
#pragma once

#include <cstdint>

#include "kernel_runtime/error_record.h"
#include "tariff_current/lookups/lookups.h"
#include "tariff_current/lookups/table_key_vars.h"

namespace tarvo_model {
using lookup_fn = double (*)(const double* const* key_vars, uint8_t* row_flags,
                             error_record* error);
}  // namespace tarvo_model
