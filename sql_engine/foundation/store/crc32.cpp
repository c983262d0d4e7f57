// Table-driven CRC-32, table built on first use.
#include "sql_engine/foundation/store/crc32.h"

#include <array>

namespace lomasql::store {
namespace {
const std::array<uint32_t, 256>& table() {
  static const std::array<uint32_t, 256> t = [] {
    std::array<uint32_t, 256> r{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Eight steps shift the bits out low end first, folding in the polynomial for each 1; entry
      // 128 ends as 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      r[i] = c;
    }
    return r;
  }();
  return t;
}
}  // namespace

// The start value and the final XOR are both all ones, so an empty block gives 0.
uint32_t crc32(const uint8_t* data, size_t size) {
  const auto& t = table();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = t[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace lomasql::store
