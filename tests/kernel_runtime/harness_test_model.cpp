// A harness program around a model whose behaviour the input chooses, so
// the harness's file formats and exit statuses can be tested without a
// tariff. Numeric: slot 0 is the code to report (0 = success), outputs are
// slots 1 to 3. Typed: outputs are copies of fields 1 and 2 and the
// capacity field 2 was read with.
#include <cstring>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/field_reader.h"
#include "kernel_runtime/file_harness.h"
#include "kernel_runtime/guarded_math.h"

namespace {

int report(int32_t wanted, int32_t* code, char* message) {
  error_record error;
  error_set(&error, wanted, "Pr\xfc" "ffehler %d", static_cast<int>(wanted));
  *code = error.code;
  error_copy_message(error, message);
  return 1;
}

int numeric_model(const double* in, double* out, int32_t* code, char* message) {
  if (in[0] != 0) return report(truncate_to_int32(in[0]), code, message);
  for (int i = 0; i < kOutputSlots; ++i) out[i] = in[i + 1];
  *code = 0;
  return 0;
}

int typed_model(const field* in, field* out, int32_t* code, char* message) {
  if (field_payload_double(&in[0]) != 0) {
    return report(truncate_to_int32(field_payload_double(&in[0])), code, message);
  }
  field_assign(&in[1], &out[0]);
  field_assign(&in[2], &out[1]);
  field_store_output(&out[2], in[2].capacity);
  *code = 0;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool typed = argc > 1 && std::strcmp(argv[1], "fields") == 0;
  return run_file_harness(numeric_model, typed_model, typed, read_field_inputs,
                          harness_text_buffers::reader_allocates);
}
