// The standard CRC-32 (ISO 3309 / IEEE 802.3, as in zlib and PNG): reflected
// polynomial 0xEDB88320, preset all ones, result complemented. Used for hash
// buckets, record checksums and value hashes, so the values are persistent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lomasql {

// CRC of exactly length bytes; 0 for null data.
uint32_t crc32(const void* data, size_t length);
// CRC of the bytes of text up to its NUL or maxLength, whichever comes
// first; 0 for a null text.
uint32_t crc32String(const char* text, uint32_t maxLength);

}  // namespace lomasql
