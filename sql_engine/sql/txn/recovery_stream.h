// SQLReaderWriter: the buffered byte stream of the recovery file. It keeps
// the wrap-around byte sum and the byte count of everything it wrote or
// handed out, and reads and writes big-endian 32-bit numbers, zero-terminated
// texts and single bytes.
//
// Contracts:
//  - One direction per stream: a writing stream only stores and flushes, a
//    reading stream only reads. Operations give 1 on success, 0 on failure.
//  - Writing: after every store at least 100 bytes of room are left or the
//    buffer is empty, so writeByte needs no room test. flush() hands the
//    stored bytes to the stream's sink in one piece; it never commits
//    anything to disk. Once a flush failed (also one made to make room),
//    every later flush fails, so no lost byte goes unreported.
//  - Reading: pointers handed out by readBytes and readString point into the
//    buffer and stay valid until the next read. Only bytes handed out enter
//    the sum and the count. No read ever asks for more than limit() bytes of
//    the file, so a damaged count cannot make the stream read or allocate
//    past the log.
//  - The file or sink is borrowed (system memory, never moved) and must
//    outlive the stream; the stream never closes it.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

class File;

// Where a writing stream's bytes go: in order, each piece once.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // false when the bytes could not be taken.
  virtual bool put(const uint8_t* bytes, uint32_t count) = 0;
};

class SQLReaderWriter : public HeapObject {
 public:
  static constexpr uint32_t kCapacity = 10000;

  // Reads the file from its position.
  SQLReaderWriter(File* file, uint32_t capacity);
  // Writes to the sink.
  SQLReaderWriter(ByteSink* sink, uint32_t capacity);
  ~SQLReaderWriter() override;  // frees the buffer; the file stays open
  SQLReaderWriter(const SQLReaderWriter&) = delete;
  SQLReaderWriter& operator=(const SQLReaderWriter&) = delete;
  void relocate() override;

  uint32_t byteSum() const { return sum_; }
  uint32_t byteCount() const { return count_; }

  // ---- writing ----
  int reserve(uint32_t count);
  int writeBytes(const void* bytes, uint32_t length);
  int writeByte(uint8_t byte);
  int writeEnd() { return writeByte(0); }
  int writeString(const char* text);
  int writeLong(uint32_t value);
  int writeZeros(uint32_t count);
  int flush();

  // ---- reading ----
  // The most bytes this stream may still take from the file (the rest of
  // the log); reads beyond it fail.
  void setLimit(uint32_t bytes) { limit_ = bytes; }
  // Bytes still to be handed out: the unread buffered ones and the limit.
  uint32_t limitLeft() const {
    uint64_t left = uint64_t{end_ - position_} + limit_;
    return left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left);
  }
  int readBytes(const uint8_t** out, uint32_t count);
  int readByte(uint8_t* out);
  int readString(const char** out);
  int readLong(uint32_t* out);
  // Consumes count bytes that must all be zero; else fails, consuming none.
  int skipZeros(uint32_t count);
  // Reads and checks one expected byte.
  int expectByte(uint8_t byte);

 private:
  int advance(uint32_t k);
  int ensure(uint32_t k);
  int fill();
  int consume(uint32_t k);
  // Moves the unread bytes to the start of a buffer of at least capacity
  // bytes; 0 when it cannot be had.
  int compactInto(uint32_t capacity);
  // Reads more of the file behind the buffered bytes; the bytes read.
  int32_t readMore();

  uint8_t* buffer_;      // owned raw heap block of capacity_ bytes
  uint32_t capacity_;
  uint32_t sum_;         // wrap-around sum of the bytes written or handed out
  uint32_t end_;         // reading: valid bytes in the buffer
  File* file_;           // reading: borrowed; system memory
  ByteSink* sink_;       // writing: borrowed; system memory
  uint32_t pending_;     // reading: bytes located and not yet consumed
  uint32_t count_;       // bytes written or handed out
  uint32_t position_;    // writing: bytes stored; reading: next unread byte
  uint32_t limit_;       // reading: file bytes the stream may still read
  int32_t failed_;       // writing: a flush failed; the stream's output is incomplete
};

}  // namespace lomasql
