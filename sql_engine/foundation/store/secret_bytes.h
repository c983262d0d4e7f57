// Secret material (passphrases, keys, round keys): a byte block that is wiped
// before its memory is released, a wipe that the compiler cannot drop, and a
// comparison whose time does not depend on where two secrets differ.
// Contract: never copy a SecretBytes into an unwiped container or a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lomasql {

void secureWipe(void* data, size_t size);
// Equal lengths and equal bytes; the time depends on the lengths only.
bool constantTimeEqual(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength);

class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
  explicit SecretBytes(size_t size) : bytes_(size, 0) {}
  ~SecretBytes() { wipe(); }
  SecretBytes(const SecretBytes& other) : bytes_(other.bytes_) {}
  SecretBytes& operator=(const SecretBytes& other) {
    if (this != &other) { wipe(); bytes_ = other.bytes_; }
    return *this;
  }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }
  void wipe() { if (!bytes_.empty()) secureWipe(bytes_.data(), bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;  // owned; wiped before release
};

}  // namespace lomasql
