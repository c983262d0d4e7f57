// DiagStream: byte-wise writes to standard error with a severity at the end.
#include "sql_engine/foundation/heap/diag_stream.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace lomasql {

DiagStream& DiagStream::write(const char* text) {
  if (text == nullptr) return *this;
  for (const char* p = text; *p != '\0'; ++p) std::fputc(static_cast<unsigned char>(*p), stderr);
  return *this;
}

size_t DiagStream::writeBytes(const void* data, size_t length) {
  if (data == nullptr || length == 0) return 0;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) std::fputc(p[i], stderr);
  return length;
}

DiagStream& DiagStream::writeInt(int32_t value) {
  char buf[16];
  // The longest value, -2147483648, takes 11 characters, so the conversion fits the buffer.
  // to_chars writes no NUL, hence the length taken from r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  writeBytes(buf, static_cast<size_t>(r.ptr - buf));
  return *this;
}

DiagStream& DiagStream::writeUnsigned(uint32_t value) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  writeBytes(buf, static_cast<size_t>(r.ptr - buf));
  return *this;
}

DiagStream& DiagStream::writeHex(uintptr_t value) {
  char buf[24];
  // A 64-bit value needs at most 16 digits and a NUL, so n is the full length. For example, 0x1A2B
  // is written as 00001A2B.
  int n = std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(value));
  writeBytes(buf, static_cast<size_t>(n));
  return *this;
}

int DiagStream::flush() {
  std::fflush(stderr);
  return 1;
}

DiagStream& DiagStream::endLine(int severity) {
  std::fputc('\n', stderr);
  flush();
  // _Exit runs no atexit handlers or static destructors, so nothing else of the process executes
  // after a fatal report.
  if (severity == kFatal) std::_Exit(EXIT_FAILURE);
  return *this;
}

DiagStream& diag() {
  // Created on the first call, so static initialisers in other source files can report during
  // load.
  static DiagStream stream;
  return stream;
}

}  // namespace lomasql
