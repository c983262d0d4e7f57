// Placeholder model: computes nothing and reports its first output as not
// computed, so the library's interface can be built and exercised.
#include "model.h"

#include "kernel_runtime/error_record.h"

namespace {
int report_not_computed(int32_t* code, char* message) {
  error_record error;
  error_set(&error, RC_OUTPUT_NOT_COMPUTED, msg::kOutputNotComputed, 0, "BEITRAG");
  *code = error.code;
  error_copy_message(error, message);
  return 1;
}
}  // namespace

int calc_model(const double*, double*, int32_t* code, char* message) {
  return report_not_computed(code, message);
}

int calc_model_fields(const field*, field*, int32_t* code, char* message) {
  return report_not_computed(code, message);
}
