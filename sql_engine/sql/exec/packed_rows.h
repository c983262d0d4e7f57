// PackedRows: the rows of a result held as encoded bytes, for a result that
// is only sorted and then read once by a cursor. A row is its slots one
// after the other, each a tag byte and what the tag needs (a number in as
// few bytes as it takes, a text's bytes and its length where the tag cannot
// hold it, or the place of a value object kept in a side array); the rows
// lie end to end in chunks of the engine heap, and one array of places
// lists them in their order. A row costs about the bytes of its values: no
// row block, list node or value object a row (a value that is neither a
// number nor a text, a memo text or a date, keeps its object).
//
// Contracts:
//  - A row is staged slot by slot (beginRow, the add calls, endRow); every
//    slot of the width is added, in order.
//  - decode() makes exactly the values the object rows would hold: an
//    INTEGER as its number held in place (or its value where it does not
//    hold in place), a CHAR text as SQLCharConst::create of its bytes, any
//    other value the very object that was added (one more reference).
//  - Chunks are big blocks (they never move); the place, chunk and object
//    arrays are re-pointed by relocate(). Nothing here allocates while a
//    caller holds a pointer into a chunk, except where said.
//  - 32-bit and 64-bit builds hold the same bytes: fixed-width numbers, no
//    pointer in a chunk.
#pragma once

#include <cstdint>
#include <vector>

namespace lomasql {

class DBSQLItem;
class SQLConst;

class PackedRows {
 public:
  explicit PackedRows(uint32_t width) : width_(width) {}
  ~PackedRows();
  PackedRows(const PackedRows&) = delete;
  PackedRows& operator=(const PackedRows&) = delete;

  uint32_t width() const { return width_; }
  uint32_t count() const { return count_; }

  // ---- filling ----
  void beginRow() {
    stage_.clear();
    stagedSlots_ = 0;
  }
  void addEmpty() {
    stage_.push_back(kEmpty);
    ++stagedSlots_;
  }
  void addInteger(int32_t v);
  // A CHAR text of n bytes (not 0: an empty text goes as a value object).
  void addText(const char* text, uint32_t n);
  // Takes over the caller's reference to value (not null). The value added
  // last for the same column, added again (a value most rows share: the
  // empty memo text, an interned value), takes no further room.
  void addValue(SQLConst* value);
  // Places the staged row after the others: false (nothing placed, the
  // staged bytes kept for decodeStaged) when the places cannot name more
  // bytes.
  bool endRow();
  // The staged row decoded into the empty slots of row.
  void decodeStaged(DBSQLItem* row) const { decodeBytes(stage_.data(), row, false); }

  // ---- reading ----
  // Row i (0-based) into row, whose slots are emptied first; false when a
  // value cannot be made (the fault left; the slot stays empty).
  bool decode(uint32_t i, DBSQLItem* row) const;
  // Drops the value objects of row i (a reader that is done with it);
  // decoding it again gives empty slots for them.
  void dropObjects(uint32_t i);
  // Asks the processor for the bytes of row i.
  void prefetch(uint32_t i) const { __builtin_prefetch(rowBytes(i)); }

  // One slot as the sort reads it, without making a value.
  enum Kind : uint8_t { kEmptySlot, kNumber, kText, kObject };
  struct Slot {
    Kind kind = kEmptySlot;
    int32_t number = 0;          // kNumber
    const char* text = nullptr;  // kText: not terminated
    uint32_t length = 0;         // kText
    SQLConst* value = nullptr;   // kObject (null once dropped)
    uint32_t object = UINT32_MAX;  // kObject: its entry
  };
  Slot slot(uint32_t i, uint32_t column) const;

  // Gives back the room the arrays grew beyond the rows stored (before a
  // sort takes room of its own).
  void trim();
  // The rows in the order order gives (order[k]: the row that comes k-th).
  void permute(const std::vector<uint32_t>& order);
  void relocate();

 private:
  // kCommonValue: the column's common entry (the first a row added again),
  // in no further byte. A text of 1 .. kTagTextMost bytes has its length in
  // its tag (kTagText + length), its bytes after it.
  enum Tag : uint8_t { kEmpty, kInt8, kInt16, kInt24, kInt32, kShortText, kLongText, kValue, kCommonValue, kTagText };
  static constexpr uint32_t kTagTextMost = 255 - kTagText;
  static constexpr uint32_t kOffsetBits = 20;
  static constexpr uint32_t kChunkMost = uint32_t{1} << kOffsetBits;  // bytes a chunk usually holds
  static constexpr uint32_t kChunksMost = uint32_t{1} << (32 - kOffsetBits);

  const uint8_t* rowBytes(uint32_t i) const {
    const uint32_t place = places_[i];
    return chunks_[place >> kOffsetBits] + (place & (kChunkMost - 1));
  }
  // The slot of column at p and where the next one starts.
  const uint8_t* readSlot(const uint8_t* p, uint32_t column, Slot* s) const;
  bool decodeBytes(const uint8_t* p, DBSQLItem* row, bool emptyFirst) const;
  void putFixed(const void* bytes, uint32_t n);
  // Grows a heap array of elements of size bytes to hold at least need.
  static void grow(void** array, uint32_t* room, uint32_t need, uint32_t size);

  uint32_t width_;
  std::vector<uint8_t> stage_;  // the row being added
  uint32_t* places_ = nullptr;  // chunk number << kOffsetBits | offset, by row
  uint32_t count_ = 0;
  uint32_t placeRoom_ = 0;
  uint8_t** chunks_ = nullptr;
  uint32_t chunkCount_ = 0;
  uint32_t chunkRoom_ = 0;
  uint32_t lastSize_ = 0;  // of the last chunk
  uint32_t lastUsed_ = 0;  // bytes written into it
  // One reference each, or null once every row using it dropped it; uses_:
  // how many rows use each; lastObject_: each column's last, or UINT32_MAX.
  SQLConst** objects_ = nullptr;
  uint32_t* uses_ = nullptr;
  uint32_t objectCount_ = 0;
  uint32_t objectRoom_ = 0;
  uint32_t useRoom_ = 0;
  std::vector<uint32_t> lastObject_;
  std::vector<uint32_t> commonObject_;  // each column's common entry, or UINT32_MAX
  uint32_t stagedSlots_ = 0;  // of the row being added
};

}  // namespace lomasql
