// CRC-32 with the standard byte table of polynomial 0xEDB88320.
#include "sql_engine/foundation/text/crc32.h"

#include <array>

namespace lomasql {
namespace {

constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

}  // namespace

uint32_t crc32(const void* data, size_t length) {
  if (data == nullptr) return 0;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = kTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t crc32String(const char* text, uint32_t maxLength) {
  if (text == nullptr) return 0;
  uint32_t c = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < maxLength && text[i] != '\0'; ++i) {
    c = kTable[(c ^ static_cast<unsigned char>(text[i])) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

}  // namespace lomasql
