// RecordImages' room for the records' bytes.
#include "sql_engine/sql/store/record_images.h"

#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lomasql {

// Reserves capacity without changing the vector's size, then advises large pages for the part that
// can use them.
void RecordImages::reserve(std::vector<uint8_t>* room, uint32_t recordLength, size_t count) {
  room->reserve(size_t{recordLength} * count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t{2} * 1024 * 1024;
  const auto start = reinterpret_cast<uintptr_t>(room->data());
  // Start rounds up and end rounds down, so only whole 2 MiB blocks inside the room are advised.
  const uintptr_t from = (start + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t to = (start + room->capacity()) & ~(kLarge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // refused: small pages
#endif
}

}  // namespace lomasql
