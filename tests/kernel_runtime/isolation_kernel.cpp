// A kernel library for the isolation test, built twice with a different
// ISOLATION_CODE and ISOLATION_CLASS. Both copies define the same model
// symbol `calc_model`; each must call its own.
#include "kernel_runtime/error_record.h"
#include "kernel_runtime/kernel_entry.h"

int calc_model(const double*, double* out, int32_t* code, char* message) {
  error_record error;
  error_set(&error, ISOLATION_CODE, "Kernel %d", ISOLATION_CODE);
  out[0] = ISOLATION_CODE;
  *code = error.code;
  error_copy_message(error, message);
  return 1;
}

int calc_model_fields(const field*, field*, int32_t* code, char* message) {
  return calc_model(nullptr, nullptr, code, message);
}

// Expands ISOLATION_CLASS before the export macro pastes it into a name.
#define DEFINE_EXPORTS(java_class) TARVO_DEFINE_KERNEL_EXPORTS(java_class, calc_model, calc_model_fields)
DEFINE_EXPORTS(ISOLATION_CLASS)
