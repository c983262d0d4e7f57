// The recovery file's byte stream: buffered writes with a running byte sum,
// and bounded buffered reads that hand out pointers into the buffer.
#include "sql_engine/sql/txn/recovery_stream.h"

#include <cstring>

#include "sql_engine/foundation/store/file.h"

namespace lomasql {

// A capacity of 0 selects kCapacity. limit_ starts at UINT32_MAX, so reads are held back only by
// the file until setLimit is called.
SQLReaderWriter::SQLReaderWriter(File* file, uint32_t capacity)
    : buffer_(nullptr),
      capacity_(capacity != 0 ? capacity : kCapacity),
      sum_(0),
      end_(0),
      file_(file),
      sink_(nullptr),
      pending_(0),
      count_(0),
      position_(0),
      limit_(UINT32_MAX),
      failed_(0) {
  buffer_ = static_cast<uint8_t*>(Heap::hpNew(capacity_));
}

// Delegates with a null file, so readMore gives 0 on a writing stream. The cast picks the File
// overload, as a bare nullptr would fit both constructors.
SQLReaderWriter::SQLReaderWriter(ByteSink* sink, uint32_t capacity) : SQLReaderWriter(static_cast<File*>(nullptr), capacity) {
  sink_ = sink;
}

SQLReaderWriter::~SQLReaderWriter() { Heap::hpDelete(buffer_); }

// Only buffer_ lies in the movable heap; file_ and sink_ are system memory and keep their
// addresses.
void SQLReaderWriter::relocate() { Heap::hpRelocate(&buffer_); }

// ---------------------------------------------------------------- writing

int SQLReaderWriter::reserve(uint32_t count) {
  // Flushing first sets position_ to 0, so the replacement below never drops stored bytes: a count
  // above capacity_ always takes this branch too.
  if (uint64_t{position_} + count > capacity_) flush();  // a failure sticks
  if (count > capacity_) {
    Heap::hpDelete(buffer_);
    buffer_ = static_cast<uint8_t*>(Heap::hpNew(count));
    capacity_ = count;
  }
  return 1;
}

// The sum is taken before any flush, while the bytes are still at position_.
int SQLReaderWriter::advance(uint32_t k) {
  for (uint32_t i = 0; i < k; ++i) sum_ += buffer_[position_ + i];
  position_ += k;
  count_ += k;
  // position_ already includes k, so this flushes unless another k bytes plus 100 would fit. With
  // capacity 10000 and k = 4, it flushes once position_ passes 9896.
  if (uint64_t{position_} + k + 100 > capacity_) return flush();
  return 1;
}

int SQLReaderWriter::writeBytes(const void* bytes, uint32_t length) {
  if (length == 0) return 1;
  reserve(length);
  std::memcpy(buffer_ + position_, bytes, length);
  return advance(length);
}

int SQLReaderWriter::writeByte(uint8_t byte) {
  if (position_ >= capacity_ && flush() == 0) return 0;
  buffer_[position_] = byte;
  return advance(1);
}

int SQLReaderWriter::writeString(const char* text) {
  // A null text is stored like an empty one, as a single zero byte.
  if (text == nullptr) text = "";
  return writeBytes(text, static_cast<uint32_t>(std::strlen(text)) + 1);
}

int SQLReaderWriter::writeLong(uint32_t value) {
  // Most significant byte first, whatever the host's order: 0x01020304 goes out as 1, 2, 3, 4.
  uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                  static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return writeBytes(b, 4);
}

int SQLReaderWriter::writeZeros(uint32_t count) {
  if (count == 0) return 1;
  reserve(count);
  std::memset(buffer_ + position_, 0, count);
  return advance(count);
}

int SQLReaderWriter::flush() {
  if (position_ != 0) {
    uint32_t n = position_;
    // Reset before the put, so the buffer counts as empty even when the sink refuses the bytes;
    // failed_ then records the loss.
    position_ = 0;
    if (sink_ == nullptr || !sink_->put(buffer_, n)) failed_ = 1;
  }
  return failed_ != 0 ? 0 : 1;
}

// ---------------------------------------------------------------- reading

int SQLReaderWriter::compactInto(uint32_t capacity) {
  uint32_t unread = end_ - position_;
  if (capacity > capacity_) {
    // On failure the old buffer and its unread bytes stay as they were.
    auto* fresh = static_cast<uint8_t*>(Heap::hpTryNew(capacity));
    if (fresh == nullptr) return 0;
    std::memcpy(fresh, buffer_ + position_, unread);
    Heap::hpDelete(buffer_);
    buffer_ = fresh;
    capacity_ = capacity;
  } else if (position_ != 0) {
    // Source and target may overlap, hence memmove.
    std::memmove(buffer_, buffer_ + position_, unread);
  }
  position_ = 0;
  end_ = unread;
  return 1;
}

int32_t SQLReaderWriter::readMore() {
  uint32_t room = capacity_ - end_;
  if (room > limit_) room = limit_;
  if (room == 0 || file_ == nullptr) return 0;
  int32_t got = file_->read(buffer_ + end_, static_cast<int32_t>(room));
  if (got <= 0) return 0;
  end_ += static_cast<uint32_t>(got);
  // limit_ shrinks by what really arrived, so a short read leaves the rest available.
  limit_ -= static_cast<uint32_t>(got);
  return got;
}

int SQLReaderWriter::ensure(uint32_t k) {
  if (end_ - position_ < k) {
    // Never ask for more than the log still holds: a damaged count fails
    // here instead of allocating.
    if (uint64_t{k} > uint64_t{end_ - position_} + limit_) return 0;
    // Needed even when k fits. With capacity 100 and 30 unread bytes at position 70, there is no
    // room behind end_ until they move to the front.
    if (compactInto(k > capacity_ ? k : capacity_) == 0) return 0;
    if (readMore() <= 0) return 0;
    while (end_ - position_ < k && readMore() > 0) {
    }
    if (end_ - position_ < k) return 0;
  }
  pending_ = k;
  return 1;
}

// Leaves pending_ at the text's length plus its zero. Each round searches all unread bytes again.
int SQLReaderWriter::fill() {
  for (;;) {
    uint32_t unread = end_ - position_;
    const void* zero = unread != 0 ? std::memchr(buffer_ + position_, 0, unread) : nullptr;
    if (zero != nullptr) {
      pending_ = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - (buffer_ + position_)) + 1;
      return 1;
    }
    if (limit_ == 0) return 0;
    uint32_t wanted = capacity_;
    // The buffer doubles only when it is full of unread bytes with no zero among them, for example
    // from 10000 to 20000.
    if (unread == capacity_) wanted = capacity_ > UINT32_MAX / 2 ? UINT32_MAX : capacity_ * 2;
    if (compactInto(wanted) == 0) return 0;
    if (readMore() <= 0) return 0;
  }
}

int SQLReaderWriter::consume(uint32_t k) {
  // Refuses more than ensure or fill has located, so the sum never covers bytes not yet read.
  if (k > pending_) return 0;
  for (uint32_t i = 0; i < k; ++i) sum_ += buffer_[position_ + i];
  count_ += k;
  position_ += k;
  pending_ -= k;
  return 1;
}

int SQLReaderWriter::readBytes(const uint8_t** out, uint32_t count) {
  if (count == 0) {
    *out = buffer_ + position_;
    return 1;
  }
  if (ensure(count) == 0) return 0;
  *out = buffer_ + position_;
  return consume(count);
}

int SQLReaderWriter::readByte(uint8_t* out) {
  const uint8_t* p;
  if (readBytes(&p, 1) == 0) return 0;
  *out = *p;
  return 1;
}

int SQLReaderWriter::readString(const char** out) {
  if (fill() == 0) return 0;
  *out = reinterpret_cast<const char*>(buffer_ + position_);
  // pending_ includes the terminating zero, so it enters the sum and count as it does in
  // writeString.
  return consume(pending_);
}

int SQLReaderWriter::readLong(uint32_t* out) {
  const uint8_t* p;
  if (readBytes(&p, 4) == 0) return 0;
  *out = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  return 1;
}

int SQLReaderWriter::skipZeros(uint32_t count) {
  if (count == 0) return 1;
  if (ensure(count) == 0) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (buffer_[position_ + i] != 0) return 0;
  }
  return consume(count);
}

// A byte that differs is consumed all the same.
int SQLReaderWriter::expectByte(uint8_t byte) {
  uint8_t b;
  return readByte(&b) != 0 && b == byte ? 1 : 0;
}

}  // namespace lomasql
