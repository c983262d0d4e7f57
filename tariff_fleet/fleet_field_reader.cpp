// The fleet kernel's typed-input reader for "kin2.txt".
#include "fleet_field_reader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/file_harness.h"

namespace {

constexpr const char* kFileName = "kin2.txt";

[[noreturn]] void fail(std::FILE* file, int32_t code, const char* message) {
  write_outputs(0, nullptr, code, message);
  if (file != nullptr) std::fclose(file);
  std::exit(code);
}

// Reads one text item's size and word into `f`. Refuses what does not fit:
// the reader never writes beyond a buffer.
void read_text_item(std::FILE* file, field* f) {
  int size = 0;
  if (std::fscanf(file, " size=\"%d\"", &size) != 1 || size < 1) {
    fail(file, RC_TOO_FEW_INPUTS, msg::kTooFewInputs);
  }
  const int64_t wanted = 4 * static_cast<int64_t>(size) + 1;
  const int capacity =
      wanted > kFleetTextCapacityLimit ? kFleetTextCapacityLimit : static_cast<int>(wanted);
  // One byte more than any word that fits, so a longer word shows itself.
  char word[kFleetTextCapacityLimit + 1] = {};
  if (std::fscanf(file, ">%999s", word) != 1) fail(file, RC_TOO_FEW_INPUTS, msg::kTooFewInputs);
  const std::size_t length = std::strlen(word);
  if (length + 1 > static_cast<std::size_t>(capacity)) {
    fail(file, RC_TOO_FEW_INPUTS, msg::kTooFewInputs);
  }
  (void)std::fscanf(file, " </field>");

  char* text = static_cast<char*>(std::calloc(static_cast<std::size_t>(capacity), 1));
  if (text == nullptr) {
    error_record error;
    error_set(&error, RC_OUT_OF_MEMORY, msg::kOutOfMemory, "999", kFileName);
    fail(file, RC_OUT_OF_MEMORY, error.message);
  }
  std::memcpy(text, word, length);  // the rest of the buffer stays NUL
  f->type = FIELD_TEXT;
  f->capacity = static_cast<uint16_t>(capacity);
  f->text = text;
}

}  // namespace

int32_t fleet_read_field_inputs(int32_t n, field* fields) {
  std::FILE* file = std::fopen(kFileName, "r");
  if (file == nullptr) {
    error_record error;
    error_set(&error, RC_INPUT_FILE, msg::kInputFile, kFileName);
    fail(nullptr, RC_INPUT_FILE, error.message);
  }
  for (int32_t i = 0; i < n; ++i) {
    field* f = &fields[i];
    int type = 0;
    if (std::fscanf(file, "<field type=\"%d\"", &type) != 1) {
      fail(file, RC_TOO_FEW_INPUTS, msg::kTooFewInputs);
    }
    if (type == FIELD_TEXT) {
      read_text_item(file, f);
      continue;
    }
    double number = 0.0;
    (void)std::fscanf(file, ">%lf</field>", &number);
    f->type = static_cast<uint8_t>(type);
    f->capacity = 0;
    f->number = number;
  }
  std::fclose(file);
  return 0;
}
