// The standard CRC-32 (zlib, reflected polynomial 0xEDB88320) of a byte block,
// as stored in every live record of a table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lomasql::store {

uint32_t crc32(const uint8_t* data, size_t size);

}  // namespace lomasql::store
