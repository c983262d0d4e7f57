// String: growth by half again, splicing, case mapping and queries.
#include "sql_engine/foundation/text/string.h"

#include <cstring>

#include "sql_engine/foundation/text/text_functions.h"

namespace lomasql {
namespace {

// Characters of text to take: up to n (n = 0: all), stopping at a NUL.
uint64_t countChars(const char* text, uint32_t n) {
  if (text == nullptr) return 0;
  if (n == 0) return std::strlen(text);
  uint64_t k = 0;
  while (k < n && text[k] != '\0') ++k;
  return k;
}

char* newBlock(uint64_t bytes) {
  // Capacities are kept in 32 bits, so a larger block is refused here before any cast could cut
  // its size. Zero counts as a failure too.
  if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
  return static_cast<char*>(Heap::hpTryNew(static_cast<size_t>(bytes)));
}

// Gives back a block whose n bytes were copied elsewhere: wiped first, so
// that a text (a passphrase, as the tokenizer builds it) leaves no copy in
// freed memory when it grows.
void releaseMoved(char* block, size_t n) {
  if (block == nullptr) return;
  std::memset(block, 0, n);
#if defined(__GNUC__)
  __asm__ __volatile__("" : : "r"(block) : "memory");  // the zeros are stored, though the block is freed next
#endif
  Heap::hpDelete(block);
}

}  // namespace

String::String() : capacity_(8), length_(0), text_(newBlock(8)) {
  // Without memory the object is still usable: null text with capacity 0, which the first append
  // replaces by a block.
  if (text_ == nullptr) capacity_ = 0; else std::memset(text_, 0, 8);
}

String::String(const char* text) : capacity_(0), length_(0), text_(nullptr) {
  if (text == nullptr) return;
  uint64_t len = std::strlen(text);
  text_ = newBlock(len + 1);
  if (text_ == nullptr) return;
  std::memcpy(text_, text, len + 1);
  capacity_ = static_cast<uint32_t>(len + 1);
  length_ = static_cast<uint32_t>(len);
}

String::String(const char* text, uint32_t n) : capacity_(0), length_(0), text_(nullptr) {
  if (text == nullptr) return;
  // countChars() takes 0 as the whole text, but here 0 means no characters, hence the separate
  // case.
  uint64_t k = n == 0 ? 0 : countChars(text, n);
  text_ = newBlock(uint64_t{n} + 1);
  if (text_ == nullptr) return;
  std::memcpy(text_, text, k);
  // Clears the unused room as well: "abc" with n = 5 gets capacity 6 and zeros in bytes 3 to 5.
  std::memset(text_ + k, 0, n + 1 - k);
  capacity_ = n + 1;
  length_ = static_cast<uint32_t>(k);
}

String::String(const String& other) : HeapObject(other), capacity_(0), length_(0), text_(nullptr) {
  if (other.capacity_ == 0 || other.text_ == nullptr) return;
  text_ = newBlock(other.capacity_);
  if (text_ == nullptr) return;
  // Only length_ characters are copied, so the rest of the equally large block is zeroed first and
  // supplies the NUL.
  std::memset(text_, 0, other.capacity_);
  std::memcpy(text_, other.text_, other.length_);
  capacity_ = other.capacity_;
  length_ = other.length_;
}

String::~String() {
  Heap::hpDelete(text_);
  text_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

void String::relocate() { Heap::hpRelocate(&text_); }

void String::wipe() {
  if (text_ == nullptr) return;
  // Covers the whole capacity, since truncate() and a shorter assign() leave older characters
  // behind the NUL. The block itself is kept.
  std::memset(text_, 0, capacity_);
#if defined(__GNUC__)
  __asm__ __volatile__("" : : "r"(text_) : "memory");  // the zeros are stored, though the block may go next
#endif
  length_ = 0;
}

// The new capacity must exceed length_. On failure the old text is untouched.
bool String::regrow(uint64_t newCapacity) {
  char* block = newBlock(newCapacity);
  if (block == nullptr) return false;
  if (text_ != nullptr) std::memcpy(block, text_, length_);
  block[length_] = '\0';
  releaseMoved(text_, length_);
  text_ = block;
  capacity_ = static_cast<uint32_t>(newCapacity);
  return true;
}

String& String::appendN(const char* text, uint32_t n) {
  if (text == nullptr) return *this;
  uint64_t len = countChars(text, n);
  if (len == 0) return *this;
  uint64_t needed = uint64_t{length_} + len;
  // Equality already needs growth because of the NUL: length 7 plus one character fills capacity
  // 8, which then becomes 12.
  if (needed >= capacity_) {
    uint64_t cap;
    if (text_ == nullptr) {
      cap = needed + 1 > 8 ? needed + 1 : 8;
    } else {
      // Half of 1 is 0 in integer division, so a capacity of 1 would never grow in the loop below;
      // it starts from 4.
      cap = capacity_ == 1 ? 4 : capacity_;
      while (needed >= cap) cap += cap / 2;
    }
    // The text to append may lie inside the old block: copy it first.
    const char* src = text;
    char* aside = nullptr;
    // regrow() wipes and frees the old block, so a source inside it would be gone before it is
    // appended.
    if (text_ != nullptr && text >= text_ && text < text_ + capacity_) {
      aside = newBlock(len);
      if (aside == nullptr) return *this;
      std::memcpy(aside, text, len);
      src = aside;
    }
    bool ok = regrow(cap);
    if (ok) {
      std::memcpy(text_ + length_, src, len);
      length_ = static_cast<uint32_t>(needed);
      text_[length_] = '\0';
    }
    releaseMoved(aside, len);
    return *this;
  }
  // No block changes here, but the source may be part of this very text, so the copy must allow
  // overlap.
  std::memmove(text_ + length_, text, len);
  length_ = static_cast<uint32_t>(needed);
  text_[length_] = '\0';
  return *this;
}

String& String::appendChar(char c) {
  // A NUL would end the text for the C functions while length_ counted on.
  if (c == '\0') return *this;
  char buf[2] = {c, '\0'};
  return appendN(buf, 1);
}

String& String::appendInt(int32_t value) {
  // The longest value, -2147483648, takes 11 characters and a NUL.
  char buf[16];
  formatInt(buf, value, '0', 0);
  return appendN(buf, 0);
}

// Takes up to n characters, or all for n = 0. A non-zero reallocate forces a block of exactly the
// needed size, or none for an empty text; otherwise the present block is reused if the text and
// its NUL fit.
String& String::assign(const char* text, uint32_t n, int reallocate) {
  uint64_t k = countChars(text, n);
  if (k == 0) {
    if (reallocate != 0) {
      Heap::hpDelete(text_);
      text_ = nullptr;
      capacity_ = 0;
    } else if (text_ != nullptr) {
      text_[0] = '\0';
    }
    length_ = 0;
    return *this;
  }
  if (reallocate == 0 && k < capacity_) {
    // The source may be a part of this string, so the ranges can overlap.
    std::memmove(text_, text, k);
    text_[k] = '\0';
    length_ = static_cast<uint32_t>(k);
    return *this;
  }
  char* block = newBlock(k + 1);
  if (block == nullptr) return *this;
  // Copied before the old block is freed, because text may point into it. If no block could be
  // had, the old text stays.
  std::memcpy(block, text, k);
  block[k] = '\0';
  Heap::hpDelete(text_);
  text_ = block;
  capacity_ = static_cast<uint32_t>(k + 1);
  length_ = static_cast<uint32_t>(k);
  return *this;
}

String& String::assignString(const String* other) {
  if (other == nullptr || other == this) return *this;
  return assign(other->text_, other->length_, 0);
}

// Puts up to n characters of text (0 for all) in place of count characters at pos; null text just
// deletes. For "abcdef", pos 2, count 3 and "X", the new length is 6 - 3 + 1 = 4 and the result
// "abXf". Returns the resulting length, which is unchanged when memory is short.
uint32_t String::replace(uint32_t pos, uint32_t count, const char* text, uint32_t n) {
  if (pos > length_) pos = length_;
  // Needs pos already clamped, or the subtraction would wrap below zero.
  if (count > length_ - pos) count = length_ - pos;
  if (text == nullptr) {
    if (text_ == nullptr) return 0;
    // The extra byte brings the NUL along with the tail.
    std::memmove(text_ + pos, text_ + pos + count, length_ - pos - count + 1);
    length_ -= count;
    return length_;
  }
  uint64_t m = countChars(text, n);
  uint64_t newLength = uint64_t{length_} - count + m;
  // Leaves room for the NUL within a 32-bit capacity.
  if (newLength >= UINT32_MAX) return length_;
  if (text_ == nullptr) {
    // A string without a block has length 0, so pos and count are 0 by now. With m + 1 bytes the
    // in-place branch below always fits.
    text_ = newBlock(m + 1);
    if (text_ == nullptr) return 0;
    text_[0] = '\0';
    capacity_ = static_cast<uint32_t>(m + 1);
  }
  if (newLength < capacity_) {
    char* aside = nullptr;
    const char* src = text;
    // Moving the tail could overwrite a source that lies in this block, so it is set aside first.
    if (text >= text_ && text <= text_ + length_) {
      // newBlock() refuses 0 bytes, and an empty replacement would then pass for a lack of memory.
      aside = newBlock(m == 0 ? 1 : m);
      if (aside == nullptr) return length_;
      std::memcpy(aside, text, m);
      src = aside;
    }
    // The tail must move before the new text is written, or a longer replacement would overwrite
    // it.
    std::memmove(text_ + pos + m, text_ + pos + count, length_ - pos - count + 1);
    std::memcpy(text_ + pos, src, m);
    releaseMoved(aside, m);
  } else {
    // Grows by the characters gained, not by half again: capacity 8 with three more characters
    // becomes 11.
    uint64_t cap = uint64_t{capacity_} + (m - count);
    if (cap <= newLength) cap = newLength + 1;
    char* block = newBlock(cap);
    if (block == nullptr) return length_;
    std::memcpy(block, text_, pos);
    std::memcpy(block + pos, text, m);
    std::memcpy(block + pos + m, text_ + pos + count, length_ - pos - count);
    // Only now may the old block go, since both the kept parts and possibly text itself were read
    // from it.
    releaseMoved(text_, length_);
    text_ = block;
    capacity_ = static_cast<uint32_t>(cap);
  }
  length_ = static_cast<uint32_t>(newLength);
  text_[length_] = '\0';
  return length_;
}

uint32_t String::truncate(uint32_t pos) {
  if (text_ == nullptr) return 0;
  // The buffer may hold an earlier NUL than length_ says, so pos is checked against the real end.
  syncLength();
  if (pos > length_) return length_;
  text_[pos] = '\0';
  length_ = pos;
  return pos;
}

uint32_t String::replaceChar(char from, char to) {
  if (text_ == nullptr) return 0;
  uint32_t changed = 0;
  for (uint32_t i = 0; i < length_; ++i) {
    if (text_[i] == from) {
      // length_ is not adjusted even when to is NUL; syncLength() then shortens it to the first
      // NUL.
      text_[i] = to;
      ++changed;
    }
  }
  return changed;
}

char* String::toUpper() { return toUpperInPlace(text_); }
char* String::toLower() { return toLowerInPlace(text_); }

uint32_t String::syncLength() {
  if (text_ == nullptr) return 0;
  // The search is bounded by the capacity, so a buffer filled without a NUL is not read past its
  // end.
  const void* nul = std::memchr(text_, '\0', capacity_);
  if (nul == nullptr) {
    // A full buffer gives up its last byte to the NUL: capacity 8 leaves 7 characters.
    text_[capacity_ - 1] = '\0';
    length_ = capacity_ - 1;
  } else {
    length_ = static_cast<uint32_t>(static_cast<const char*>(nul) - text_);
  }
  return length_;
}

char String::lastChar() const { return text_ == nullptr || length_ == 0 ? '\0' : text_[length_ - 1]; }

bool String::equals(const char* text) const {
  // A string without a block equals only null, not the empty text.
  if (text_ == nullptr || text == nullptr) return text_ == nullptr && text == nullptr;
  return std::strcmp(text_, text) == 0;
}

bool String::startsWith(const char* prefix) const { return lomasql::startsWith(text_, prefix) != 0; }

int32_t String::find(const char* sub) const {
  if (text_ == nullptr || length_ == 0) return -1;
  return findText(text_, sub);
}

int32_t String::indexOf(char c, uint32_t from) const {
  // Rejecting from at or past length_ keeps the subtraction below from wrapping, and an empty
  // string ends here too.
  if (text_ == nullptr || c == '\0' || from >= length_) return -1;
  const void* hit = std::memchr(text_ + from, c, length_ - from);
  return hit == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(hit) - text_);
}

int32_t String::lastIndexOf(char c) const {
  if (text_ == nullptr || length_ == 0) return -1;
  const char* hit = lastIndexOfChar(text_, c);
  return hit == nullptr ? -1 : static_cast<int32_t>(hit - text_);
}

}  // namespace lomasql
