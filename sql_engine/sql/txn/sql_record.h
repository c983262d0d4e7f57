// SQLRecord: a row image of a transaction's change buffer: its record number
// (1-based; 0 until the buffer numbers a new row), the new-record mark, and
// one value slot per buffered column, each empty or holding a value.
//
// Two forms: open, one constant a slot (a statement builds its rows so), and
// packed, every slot's value as a type tag and its bytes in one block, in
// proportion to the values' own bytes (what a buffer holds while the
// transaction runs). pack() turns an open image packed; every operation but
// value() takes either form and keeps it. An image that holds a value of a
// kind the packed form has no tag for stays open.
//
// Contracts: the holder deletes the image (it is not reference counted);
// valueAt() gives a new reference (a packed slot's value made afresh, equal
// to the one stored), value() lends one; setValue() takes over the reference
// given, also when it refuses an index (the value is then released).
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

class SQLConst;

// One reference to a constant, released when the holder goes (null allowed).
class HeldValue {
 public:
  explicit HeldValue(SQLConst* value) : value_(value) {}  // takes the reference
  ~HeldValue();
  HeldValue(const HeldValue&) = delete;
  HeldValue& operator=(const HeldValue&) = delete;
  SQLConst* get() const { return value_; }
  SQLConst* operator->() const { return value_; }
  operator SQLConst*() const { return value_; }

 private:
  SQLConst* value_;
};

class SQLRecord : public HeapObject {
 public:
  SQLRecord(uint32_t recNo, uint32_t count);
  ~SQLRecord() override;  // releases every value
  SQLRecord(const SQLRecord&) = delete;
  SQLRecord& operator=(const SQLRecord&) = delete;
  void relocate() override;

  uint32_t count() const { return count_; }
  // Whether slot i holds a value (false for i >= count).
  bool hasValue(uint32_t i) const;
  // The slot's value as a new reference; none for an empty slot or
  // i >= count.
  SQLConst* valueAt(uint32_t i) const;
  // Every slot's valueAt() in one walk: out[0] to out[count() - 1], each a
  // new reference or none.
  void valuesAt(SQLConst** out) const;
  // The slot's value, lent; none for an empty slot or i >= count. A packed
  // image is opened for it (and stays open): for a caller that reads a few
  // images whole, not for the buffer's own reads.
  SQLConst* value(uint32_t i);
  // What a packed slot holds, read without making its constant.
  struct SlotText {
    enum Kind : uint8_t { kEmpty, kText, kOther } kind;
    // kText: an INTEGER's, NUMERIC's or CHAR's text (the very text of the
    // constant valueAt() makes), or no bytes (length 0) for a NULL.
    const uint8_t* bytes;
    uint32_t length;
  };
  // Every slot of a packed image in one walk, out[0] to out[count() - 1];
  // false (out untouched) for an open image.
  bool packedSlots(SlotText* out) const;
  // Stores value (reference taken over) in slot i, releasing the old one; 1.
  // i >= count releases value and gives 0.
  int setValue(uint32_t i, SQLConst* value);
  // Packs an open image; an image already packed, or holding a value the
  // packed form cannot keep, stays as it is.
  void pack();
  bool isPacked() const { return (flags_ & kPacked) != 0; }
  uint32_t recNo() const { return recNo_; }
  void setRecNo(uint32_t n) { recNo_ = n; }
  void setMark(int on) { flags_ = static_cast<uint16_t>(on != 0 ? (flags_ | kNew) : (flags_ & ~kNew)); }
  int isFlagged() const { return (flags_ & kNew) != 0 ? 1 : 0; }

  // Vector comparator: a's record number minus b's (signed 32-bit).
  static int compareNumbers(void* context, void* a, void* b);
  // Moves slot i to slot map[i] (to i without a map) in newCount fresh empty
  // slots; every map entry must be below newCount. 1.
  int remap(const int32_t* map, uint32_t newCount);
  // Takes every non-empty slot of other (below this count), then deletes
  // other; this image keeps its number and mark. 1.
  int mergeFrom(SQLRecord* other);

 private:
  static constexpr uint16_t kNew = 1;     // a new record
  static constexpr uint16_t kPacked = 2;  // packed_ holds the slots

  // The open form of a packed image (a no-op on an open one); false when
  // memory ran out (the image is then unchanged).
  bool unpack();

  uint16_t count_;  // value slots
  uint16_t flags_;  // kNew, kPacked
  uint32_t recNo_;
  union {
    SQLConst** values_;  // open: owned raw heap block of count_ slots, or null
    uint8_t* packed_;    // packed: owned raw heap block (see sql_record.cpp)
  };
};

}  // namespace lomasql
