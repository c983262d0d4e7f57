// CRC-32 with the standard tables of polynomial 0xEDB88320, eight bytes a
// step (slicing by eight): the same values as the byte-at-a-time form, with
// eight independent table reads a step instead of a chain of eight.
#include "sql_engine/foundation/text/crc32.h"

#include <array>
#include <cstring>

namespace lomasql {
namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// tables[0] is the byte table; tables[k][n] is the CRC of byte n followed
// by k zero bytes, so eight bytes fold in with one lookup each.
constexpr Tables makeTables() {
  Tables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n) {
    for (size_t k = 1; k < 8; ++k) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
  }
  return t;
}

constexpr Tables kTables = makeTables();

// Little-endian load, whatever the host's order.
inline uint32_t loadLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint32_t update(uint32_t c, const unsigned char* p, size_t length) {
  while (length >= 8) {
    const uint32_t low = loadLe32(p) ^ c;
    const uint32_t high = loadLe32(p + 4);
    c = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
        kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
        kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
    p += 8;
    length -= 8;
  }
  for (size_t i = 0; i < length; ++i) c = kTables[0][(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c;
}

}  // namespace

uint32_t crc32(const void* data, size_t length) {
  if (data == nullptr) return 0;
  return update(0xFFFFFFFFu, static_cast<const unsigned char*>(data), length) ^ 0xFFFFFFFFu;
}

uint32_t crc32String(const char* text, uint32_t maxLength) {
  if (text == nullptr) return 0;
  return crc32(text, strnlen(text, maxLength));
}

}  // namespace lomasql
