// The code-3 report of an output slot that is not computed.
#include "model_output.h"

void error_set_output_not_computed(error_record* error, int slot, const char* name) {
  error_set(error, RC_OUTPUT_NOT_COMPUTED, msg::kOutputNotComputed, slot, name);
}
