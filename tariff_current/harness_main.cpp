// Stand-alone run of the tarvo model: kin.txt -> kout.txt, or with the
// argument "fields" kin2.txt -> kout2.txt, in the current directory.
#include <cstring>

#include "kernel_runtime/field_reader.h"
#include "kernel_runtime/file_harness.h"
#include "model.h"

int main(int argc, char** argv) {
  const bool typed = argc > 1 && std::strcmp(argv[1], "fields") == 0;
  return run_file_harness(calc_model, calc_model_fields, typed, read_field_inputs,
                          harness_text_buffers::reader_allocates);
}
