// The stand-alone file harness. Readers that fail write their report into
// "kout.txt" and end the process (status 10 or 11); a writer that cannot
// open its file, or cannot write it completely, ends it with status 12.
// The typed fields are read by the reader the kernel passes in.
#include "file_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "error_record.h"

namespace {

// Closes an output file; a file not written completely (a failed write, a
// full disk showing at the final flush) ends the process with status 12,
// so a harness run never reports success over a cut result.
void close_output(std::FILE* file) {
  const bool write_failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || write_failed) std::exit(RC_OUTPUT_FILE);
}

}  // namespace

void harness_fail(std::FILE* file, int code, const char* message) {
  write_outputs(0, nullptr, code, message);
  if (file != nullptr) std::fclose(file);
  std::exit(code);
}

void harness_input_file_missing(const char* file_name) {
  error_record error;
  error_set(&error, RC_INPUT_FILE, msg::kInputFile, file_name);
  harness_fail(nullptr, RC_INPUT_FILE, error.message);
}

int read_inputs(int n, double* in) {
  std::FILE* file = std::fopen("kin.txt", "r");
  if (file == nullptr) harness_input_file_missing("kin.txt");
  for (int i = 0; i < n; ++i) {
    if (std::fscanf(file, "%lf", &in[i]) != 1) {
      harness_fail(file, RC_TOO_FEW_INPUTS, msg::kTooFewInputs);
    }
  }
  std::fclose(file);
  return 0;
}

int write_outputs(int n, const double* out, int code, const char* message) {
  std::FILE* file = std::fopen("kout.txt", "w+");
  if (file == nullptr) std::exit(RC_OUTPUT_FILE);
  std::fprintf(file, "%i\n%s\n", code, message != nullptr ? message : "");
  if (code == 0 && out != nullptr) {
    for (int i = 0; i < n; ++i) std::fprintf(file, "%.7f\n", out[i]);
  }
  close_output(file);
  return 0;
}

int write_field_outputs(int n, const field* out, int code, const char* message) {
  std::FILE* file = std::fopen("kout2.txt", "w+");
  if (file == nullptr) std::exit(RC_OUTPUT_FILE);
  std::fprintf(file, "%i\n%s\n", code, message != nullptr ? message : "");
  if (code == 0 && out != nullptr) {
    for (int i = 0; i < n; ++i) {
      if (out[i].type == FIELD_TEXT) {
        std::fprintf(file, "%s\n", out[i].text != nullptr ? out[i].text : "");
      } else {
        std::fprintf(file, "%.7f\n", field_payload_double(&out[i]));
      }
    }
  }
  close_output(file);
  return 0;
}

int run_file_harness(calc_model_fn model, calc_model_fields_fn model_fields, bool typed,
                     field_inputs_reader read_fields, harness_text_buffers buffers) {
  char message[kMessageBytes] = {};
  int32_t code = 0;
  if (!typed) {
    double in[kInputSlots] = {};
    double out[kOutputSlots] = {};
    read_inputs(kInputSlots, in);
    model(in, out, &code, message);
    write_outputs(kOutputSlots, out, code, message);
    return 0;
  }
  field in[kInputSlots] = {};
  field out[kOutputSlots] = {};
  const bool provided = buffers == harness_text_buffers::harness_provides;
  std::vector<char> text_buffers(provided ? std::size_t{kInputSlots} * kFieldTextCapacityLimit : 0);
  if (provided) {
    for (std::size_t i = 0; i < kInputSlots; ++i) in[i].text = &text_buffers[i * kFieldTextCapacityLimit];
  }
  read_fields(kInputSlots, in);
  model_fields(in, out, &code, message);
  write_field_outputs(kOutputSlots, out, code, message);
  if (!provided) {
    for (field& f : in) field_release(&f);
  }
  for (field& f : out) field_release(&f);
  return 0;
}
