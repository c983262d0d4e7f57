// Blob: a counted byte buffer on the engine heap, carrying memo contents and
// binary values between the table files and the SQL values.
// Contracts: an empty blob has no block and size 0; set() copies the bytes;
// the block is owned and re-pointed when the heap compacts.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

class Blob : public HeapObject {
 public:
  Blob() = default;
  explicit Blob(uint32_t size);  // zero-filled
  ~Blob() override;
  Blob(const Blob&) = delete;
  Blob& operator=(const Blob&) = delete;

  // Replaces the contents with a copy of length bytes; 0 and an empty blob for null data.
  int set(const void* data, uint32_t length);
  const uint8_t* data() const { return data_; }
  uint8_t* data() { return data_; }
  uint32_t size() const { return size_; }
  void relocate() override;

 private:
  uint8_t* data_ = nullptr;  // owned heap block, null when empty
  uint32_t size_ = 0;        // bytes in data_
};

}  // namespace lomasql
