// The memo file of a table: variable-length values in chains of 512-byte
// blocks, short values packed as length-prefixed entries into the free tail
// of a block in use, released blocks kept on a free list and reused first.
// A value is addressed by its memo number: bits 0-23 the block, bits 24-31
// the entry offset / 2 (0 for a chain).
// Contracts: results are 1/0 (memo numbers 0 on failure); every block, chain
// and entry read from disk is checked against the file before use, so a
// hostile file yields failure, never an overread or an unbounded allocation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/table_encoder.h"

namespace lomasql {

class DBFMemoFile : public File {
 public:
  static constexpr uint32_t kMagic = 0x3ADE68B1u;
  static constexpr uint32_t kBlockSize = 512;
  static constexpr uint32_t kPayload = kBlockSize - 16;
  static constexpr uint32_t kOffsetUnit = 2;

  DBFMemoFile();
  ~DBFMemoFile() override;

  int32_t open();
  // Whether the last open failed on a header block that the attached
  // encoder does not decipher: the table's key is not the one it was
  // written with.
  bool keyRefused() const { return keyRefused_; }
  // Sets the name with its file-name part in lower case.
  int32_t setName(const char* path) override;
  // Writes a new, empty memo file (fails when it exists) and opens it.
  int32_t create(const char* fileName, const char* headerName);
  int32_t close();
  // Refuses (with the "Bad encoder" line) an encoder whose block size does not divide 16.
  int32_t setEncoder(EncoderRef encoder);
  const EncoderRef& encoder() const { return encoder_; }

  int32_t read(uint32_t memoNumber);
  // Whether a readable value lies where no write of another value can reach
  // it: a packed entry starts where the walk over its block's entries finds
  // one, and a chain's last block records the chain's tail. A damaged file
  // can hold a value that reads but breaks this; a later write into the
  // space the walk takes for free would change it. Loads the value.
  bool placedSoundly(uint32_t memoNumber);
  // The loaded value's bytes; empty when nothing is loaded.
  std::vector<uint8_t> readBlob() const;
  uint32_t loadedLength() const { return loadedLength_; }
  // Copies the loaded value into buffer (loadedLength() bytes); returns buffer.
  uint8_t* readInto(uint8_t* buffer) const;
  // Zero-fills loadedLength() + 1 bytes, then copies: a NUL-terminated text.
  char* readText(char* buffer) const;
  uint32_t write(const uint8_t* bytes, uint32_t length);
  uint32_t replace(uint32_t memoNumber, const uint8_t* bytes, uint32_t length);
  int32_t remove(uint32_t memoNumber);
  int32_t removeFile() { return File::remove(); }
  int32_t storeName(const char* name);
  void dropFreeList();
  // Writes a complete copy of this file enciphered by newEncoder (none: plain)
  // to target, created exclusively and flushed; this file is unchanged.
  int32_t reencodeTo(const char* target, const EncoderRef& newEncoder);

  uint32_t blockCount() const;
  // Block numbers have 24 bits: a memo file ends at 2^24 blocks (8 GiB). A
  // value that finds no room fails its write with fullText() as the error.
  static constexpr uint32_t kBlockLimit = 0x1000000u;
  // The blocks new values may still be appended in, beside the free ones.
  uint32_t blocksLeft() const;
  // The blocks a value of length bytes takes as a chain of its own (0 for none).
  static uint64_t blocksForValue(uint64_t length);
  std::string fullText() const;
  uint32_t freeBlockCount() const;
  uint32_t firstFreeBlock() const;
  const uint8_t* headerBlock() const { return header_.data(); }

 private:
  uint8_t* block(size_t place) { return chain_.data() + place * kBlockSize; }
  bool keyRefused_ = false;
  int32_t loadBlock(uint32_t number, uint8_t* into);
  int32_t writeBlock(uint32_t number, const uint8_t* plain);
  int32_t writeBlockHead(uint32_t number, const uint8_t* plainHead16);
  int32_t writeHeaderBlock();
  int32_t writeChain();
  void forget();
  void computeFreeOffset();
  uint32_t memoNumber() const { return loadedBlock_ + ((loadedOffset_ / kOffsetUnit) << 24); }
  // Block numbers for count new blocks, taken from the free list or appended;
  // updates the header in memory. Empty on failure.
  std::vector<uint32_t> allocateNumbers(uint32_t count, uint32_t* newFreeHead);
  int32_t fixFreeHeadPrev(uint32_t head);
  bool inLoadedChain(uint32_t number) const;
  // Puts the chain buffer's blocks from place start on the free list.
  int32_t releaseFrom(size_t start, size_t places);
  void clearLoadedValue();
  bool blockEmpty(const uint8_t* b) const;
  void corruptAt(uint32_t memo);

  EncoderRef encoder_;         // shared table encoder, or none
  uint32_t loadedBlock_;       // first block of the loaded value, 0 = none
  uint32_t loadedLength_;      // bytes of the loaded value
  uint32_t loadedOffset_;      // entry offset in the data area, 0 = chain
  uint32_t blockSize_;         // 512 while open, 0 after a failed open
  std::vector<uint8_t> chain_; // loaded value's blocks in chain order, plain
  std::vector<uint8_t> header_;// block 0, plain
  uint32_t freeOffset_;        // first free data offset of the last loaded block, 0 = full
};

}  // namespace lomasql
