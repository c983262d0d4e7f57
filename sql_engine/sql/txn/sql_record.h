// SQLRecord: a row image of a transaction's change buffer: its record number
// (1-based; 0 until the buffer numbers a new row), the new-record mark, and
// one value slot per buffered column, each empty or holding one reference.
//
// Contracts: the holder deletes the image (it is not reference counted);
// value() lends the slot's value; setValue() takes over the reference given,
// also when it refuses an index (the value is then released). Buffered
// values are shared constants, so deleting an image only drops references.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

class SQLConst;
class SQLConstTable;

class SQLRecord : public HeapObject {
 public:
  SQLRecord(uint32_t recNo, uint32_t count);
  ~SQLRecord() override;  // releases every value
  SQLRecord(const SQLRecord&) = delete;
  SQLRecord& operator=(const SQLRecord&) = delete;
  void relocate() override;

  uint32_t count() const { return count_; }
  // Sets the slot count without touching the array (a count of 0 leaves the
  // values to whoever took them).
  void setCount(uint32_t count) { count_ = static_cast<uint16_t>(count); }
  // The slot's value, lent; none for an empty slot or i >= count.
  SQLConst* value(uint32_t i) const { return i < count_ ? values_[i] : nullptr; }
  // Stores value (reference taken over) in slot i, releasing the old one; 1.
  // i >= count releases value and gives 0.
  int setValue(uint32_t i, SQLConst* value);
  uint32_t recNo() const { return recNo_; }
  void setRecNo(uint32_t n) { recNo_ = n; }
  void setMark(int on) { flags_ = static_cast<uint16_t>(on != 0 ? (flags_ | 1u) : (flags_ & ~1u)); }
  int isFlagged() const { return (flags_ & 1u) != 0 ? 1 : 0; }

  // Vector comparator: a's record number minus b's (signed 32-bit).
  static int compareNumbers(void* context, void* a, void* b);
  // Replaces every value by the table's equal constant; none does nothing. 1.
  int convertValues(SQLConstTable* table);
  // Moves slot i to slot map[i] (to i without a map) in newCount fresh empty
  // slots; every map entry must be below newCount. 1.
  int remap(const int32_t* map, uint32_t newCount);
  // Takes every non-empty slot of other (below this count), then deletes
  // other; this image keeps its number and mark. 1.
  int mergeFrom(SQLRecord* other);

 private:
  uint16_t count_;     // value slots
  uint16_t flags_;     // bit 0: new record
  uint32_t recNo_;
  SQLConst** values_;  // owned raw heap block of count_ slots, or null
};

}  // namespace lomasql
