// Wiping and constant-time comparison of secret bytes.
#include "sql_engine/foundation/store/secret_bytes.h"

namespace lomasql {

void secureWipe(void* data, size_t size) {
  // Volatile writes must be carried out, even when the memory is released right after.
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

bool constantTimeEqual(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength) {
  if (aLength != bLength) return false;
  uint8_t diff = 0;
  // Differences gather in diff with no early exit, so the first mismatch does not show in the
  // time.
  for (size_t i = 0; i < aLength; ++i) diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
  return diff == 0;
}

}  // namespace lomasql
