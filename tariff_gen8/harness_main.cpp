// Stand-alone run of the tarvo8 model: kin.txt -> kout.txt, or with the
// argument "fields" kin2.txt -> kout2.txt, in the current directory.
#include <cstdio>
#include <cstring>

#include "gen8_tables.h"

#include "kernel_runtime/field_reader.h"
#include "kernel_runtime/file_harness.h"
#include "tariff_gen8/model.h"

int main(int argc, char** argv) {
  if (gen8_tables::kTablesArePlaceholders) {
    std::fputs("tarvo8: built with placeholder tariff tables; its premiums are not real ones\n", stderr);
  }
  const bool typed = argc > 1 && std::strcmp(argv[1], "fields") == 0;
  return run_file_harness(calc_model, calc_model_fields, typed, read_field_inputs,
                          harness_text_buffers::reader_allocates);
}
