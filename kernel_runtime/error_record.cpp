// Writing the error record: format, set the code, copy at most 400
// characters and NUL-fill the rest, so the record never carries stale bytes.
#include "error_record.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
void store_text(error_record* error, int32_t code, const char* text) {
  error->code = code;
  std::size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length > static_cast<std::size_t>(kMessageChars)) length = kMessageChars;
  if (length > 0) std::memcpy(error->message, text, length);
  std::memset(error->message + length, 0, kMessageBytes - length);
}
}  // namespace

void error_set(error_record* error, int32_t code, const char* format, ...) {
  if (error == nullptr) return;
  // Every formatted text of the system is shorter than 400 characters; the
  // working buffer is larger so an over-long argument is cut, not overrun.
  char working[1024];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(working, sizeof working, format, args);
  va_end(args);
  if (written < 0) working[0] = '\0';
  store_text(error, code, working);
}

void error_set_text(error_record* error, int32_t code, const char* text) {
  if (error == nullptr) return;
  store_text(error, code, text);
}

void error_copy_message(const error_record& error, char* message) {
  if (message == nullptr) return;
  std::memcpy(message, error.message, kMessageBytes);
  message[kMessageBytes - 1] = '\0';
}
