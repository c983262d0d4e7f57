// Stand-alone run of the fleet model: kin.txt -> kout.txt, or with the
// argument "fields" kin2.txt -> kout2.txt, in the current directory. The
// typed inputs are read by the fleet kernel's own reader.
#include <cstring>

#include "fleet_field_reader.h"
#include "kernel_runtime/error_record.h"
#include "kernel_runtime/file_harness.h"
#include "model.h"

int main(int argc, char** argv) {
  const bool typed = argc > 1 && std::strcmp(argv[1], "fields") == 0;
  if (!typed) return run_file_harness(calc_model, calc_model_fields, false);

  field in[kInputSlots] = {};
  field out[kOutputSlots] = {};
  fleet_read_field_inputs(kInputSlots, in);
  int32_t code = 0;
  char message[kMessageBytes] = {};
  calc_model_fields(in, out, &code, message);
  write_field_outputs(kOutputSlots, out, code, message);
  for (field& f : in) {
    if (f.type == FIELD_TEXT) field_release(&f);
  }
  return 0;
}
