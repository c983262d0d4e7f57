// DiagStream: the foundation's warnings and fatal reports, written byte by
// byte to standard error. A message is built by chained writes and ended with
// endLine(severity): 102 (any value but 100) warns and returns; 100 writes the
// line, flushes and ends the process with a failure status.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lomasql {

class DiagStream {
 public:
  static constexpr int kFatal = 100;
  static constexpr int kWarning = 102;

  DiagStream& write(const char* text);  // up to the NUL; null writes nothing
  size_t writeBytes(const void* data, size_t length);  // exactly length bytes
  DiagStream& writeInt(int32_t value);
  DiagStream& writeUnsigned(uint32_t value);
  DiagStream& writeHex(uintptr_t value);  // upper case, at least 8 digits
  int flush();
  // Writes a line feed, flushes, then acts on the severity. Does not return
  // for kFatal.
  DiagStream& endLine(int severity);
};

// The process-wide stream (it has no state; one instance serves all threads).
DiagStream& diag();

}  // namespace lomasql
