// Stand-alone run of the fleet model: kin.txt -> kout.txt, or with the
// argument "fields" kin2.txt -> kout2.txt, in the current directory. The
// typed inputs are read by the fleet kernel's reader into text buffers the
// harness gives every input field.
#include <cstring>

#include "fleet_field_reader.h"
#include "kernel_runtime/file_harness.h"
#include "model.h"

int main(int argc, char** argv) {
  const bool typed = argc > 1 && std::strcmp(argv[1], "fields") == 0;
  return run_file_harness(calc_model, calc_model_fields, typed, fleet_read_field_inputs,
                          harness_text_buffers::harness_provides);
}
