// The typed field reader of the stand-alone harness.
#include "field_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "error_record.h"
#include "file_harness.h"

namespace {

constexpr const char* kFileName = "kin2.txt";
constexpr const char* kClosingTag = " </field>";

[[noreturn]] void too_few_inputs(std::FILE* file) {
  harness_fail(file, RC_TOO_FEW_INPUTS, msg::kTooFewInputs);
}

// Reads a text item's size and word into `f`; a word that would not fit its
// buffer, or that runs into the closing tag, is refused.
void read_text_item(std::FILE* file, field* f, field_text_store store) {
  int size = 0;
  if (std::fscanf(file, " size=\"%d\"", &size) != 1 || size < 1) too_few_inputs(file);
  const int capacity = field_text_capacity(size);
  // At most capacity - 1 characters, so a longer word leaves characters
  // where the blank before the closing tag must stand.
  char format[32];
  std::snprintf(format, sizeof format, ">%%%ds%%n </field>%%n", capacity - 1);
  char word[kFieldTextCapacityLimit] = {};
  int after_word = -1;
  int after_field = -1;
  (void)std::fscanf(file, format, word, &after_word, &after_field);
  const int closing_length = static_cast<int>(std::strlen(kClosingTag));
  if (after_word < 0 || after_field < after_word + closing_length) too_few_inputs(file);

  char* text = f->text;
  if (store == field_text_store::new_buffer) {
    text = static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity)));
    if (text == nullptr) {
      char requested[12];
      std::snprintf(requested, sizeof requested, "%d", capacity);
      error_record error;
      error_set(&error, RC_OUT_OF_MEMORY, msg::kOutOfMemory, requested, kFileName);
      harness_fail(file, RC_OUT_OF_MEMORY, error.message);
    }
  } else if (text == nullptr) {
    too_few_inputs(file);   // no buffer to receive the text
  }
  // The word, then NUL bytes up to the capacity: exactly capacity bytes.
  std::strncpy(text, word, static_cast<std::size_t>(capacity));
  f->type = FIELD_TEXT;
  f->capacity = static_cast<uint16_t>(capacity);
  f->text = text;
}

}  // namespace

int field_text_capacity(int32_t size) {
  const int64_t wanted = 4 * static_cast<int64_t>(size) + 1;
  return wanted > kFieldTextCapacityLimit ? kFieldTextCapacityLimit : static_cast<int>(wanted);
}

int32_t read_field_items(int32_t n, field* fields, field_item_spacing spacing, field_text_store store) {
  std::FILE* file = std::fopen(kFileName, "r");
  if (file == nullptr) harness_input_file_missing(kFileName);
  const char* head =
      spacing == field_item_spacing::adjacent ? "<field type=\"%d\"" : " <field type=\"%d\"";
  for (int32_t i = 0; i < n; ++i) {
    field* f = &fields[i];
    int type = -1;
    if (std::fscanf(file, head, &type) != 1) too_few_inputs(file);
    if (type == FIELD_TEXT) {
      read_text_item(file, f, store);
      continue;
    }
    // Every other type is a number item with the type's low byte, except a
    // larger number whose low byte is the text type: it would make the
    // number's bits a text pointer.
    const uint8_t type_byte = static_cast<uint8_t>(static_cast<uint32_t>(type) & 0xFFu);
    if (type_byte == FIELD_TEXT) too_few_inputs(file);
    double number = 0.0;
    if (std::fscanf(file, ">%lf</field>", &number) < 1) number = 0.0;
    f->type = type_byte;
    f->capacity = 0;
    f->number = number;   // an integer item too: the reader stores a double
  }
  std::fclose(file);
  return 0;
}

int read_field_inputs(int n, field* in) {
  return read_field_items(n, in, field_item_spacing::white_space_allowed, field_text_store::new_buffer);
}
