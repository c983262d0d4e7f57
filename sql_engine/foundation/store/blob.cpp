// Heap byte buffer.
#include "sql_engine/foundation/store/blob.h"

#include <cstring>

namespace lomasql {

Blob::Blob(uint32_t size) {
  if (size > 0) {
    data_ = static_cast<uint8_t*>(Heap::hpNew(size));
    std::memset(data_, 0, size);
    size_ = size;
  }
}

Blob::~Blob() { Heap::hpDelete(data_); }

// The old block is freed before the copy, so data must not point into this blob. A non-null
// pointer with length 0 also leaves the blob empty, but returns 1.
int Blob::set(const void* data, uint32_t length) {
  Heap::hpDelete(data_);
  data_ = nullptr;
  size_ = 0;
  if (data == nullptr) return 0;
  if (length > 0) {
    data_ = static_cast<uint8_t*>(Heap::hpNew(length));
    std::memcpy(data_, data, length);
    size_ = length;
  }
  return 1;
}

void Blob::relocate() { Heap::hpRelocate(&data_); }

}  // namespace lomasql
