// The stand-alone file harness. Readers that fail write their report into
// "kout.txt" and end the process (status 10 or 11); a writer that cannot
// open its file ends it with status 12. Text fields of "kin2.txt" must
// carry a positive size attribute and end their word with " </field>";
// anything else is the harness's input error (status 11).
#include "file_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "error_record.h"

namespace {

constexpr int kMaxFieldCapacity = 999;

[[noreturn]] void report_and_exit(int code, const char* message) {
  write_outputs(0, nullptr, code, message);
  std::exit(code);
}

[[noreturn]] void input_file_missing(const char* file_name) {
  error_record error;
  error_set(&error, RC_INPUT_FILE, msg::kInputFile, file_name);
  report_and_exit(RC_INPUT_FILE, error.message);
}

[[noreturn]] void too_few_inputs(std::FILE* file) {
  std::fclose(file);
  report_and_exit(RC_TOO_FEW_INPUTS, msg::kTooFewInputs);
}

// Reads one text field's size attribute and word; false on malformed input.
bool read_text_field(std::FILE* file, field* f) {
  int size = 0;
  if (std::fscanf(file, " size=\"%d\"", &size) != 1 || size <= 0) return false;
  const int capacity = size >= (kMaxFieldCapacity - 1) / 4 ? kMaxFieldCapacity : 4 * size + 1;
  char format[32];
  std::snprintf(format, sizeof format, ">%%%ds%%n </field>%%n", capacity - 1);
  char word[kMaxFieldCapacity] = {};
  int after_word = -1;
  int after_field = -1;
  std::fscanf(file, format, word, &after_word, &after_field);
  // The word must be followed by white space and the closing tag; a word
  // longer than the room the size gives would otherwise run on.
  if (after_word < 0 || after_field <= after_word + static_cast<int>(std::strlen(" </field>")) - 1) {
    return false;
  }
  char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity)));
  if (text == nullptr) return false;
  std::memcpy(text, word, std::strlen(word) + 1);
  std::memset(f, 0, sizeof *f);
  f->type = FIELD_TEXT;
  f->capacity = static_cast<uint16_t>(capacity);
  f->text = text;
  return true;
}

}  // namespace

int read_inputs(int n, double* in) {
  std::FILE* file = std::fopen("kin.txt", "r");
  if (file == nullptr) input_file_missing("kin.txt");
  for (int i = 0; i < n; ++i) {
    if (std::fscanf(file, "%lf", &in[i]) != 1) too_few_inputs(file);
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
  std::fclose(file);
  return 0;
}

int read_field_inputs(int n, field* in) {
  std::FILE* file = std::fopen("kin2.txt", "r");
  if (file == nullptr) input_file_missing("kin2.txt");
  for (int i = 0; i < n; ++i) {
    int type = -1;
    // White space between two fields is accepted.
    if (std::fscanf(file, " <field type=\"%d\"", &type) != 1) too_few_inputs(file);
    if (type == FIELD_TEXT) {
      if (!read_text_field(file, &in[i])) too_few_inputs(file);
      continue;
    }
    double value = 0.0;
    if (std::fscanf(file, ">%lf</field>", &value) != 1) value = 0.0;
    std::memset(&in[i], 0, sizeof in[i]);
    in[i].type = static_cast<uint8_t>(type & 0xFF);
    in[i].capacity = 0;
    in[i].number = value;   // also for integer fields: the reader stores a double
  }
  std::fclose(file);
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
  std::fclose(file);
  return 0;
}

int run_file_harness(calc_model_fn model, calc_model_fields_fn model_fields, bool typed) {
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
  read_field_inputs(kInputSlots, in);
  model_fields(in, out, &code, message);
  write_field_outputs(kOutputSlots, out, code, message);
  for (field& f : in) field_release(&f);
  for (field& f : out) field_release(&f);
  return 0;
}
