// DBItem and DBSQLItem: the values of one row by column index. DBItem keeps
// owned texts; DBSQLItem (a row of a materialised result) keeps one SQL
// value a slot, holding one reference each, or an INTEGER's number in the
// slot itself (no value object) until a reader asks for its value.
// Contracts:
// - The slot count is fixed at construction; every slot starts empty. The
//   slots live in the row's own block: nothing outside may keep a pointer
//   into them across a heap compaction.
// - An index at or above the count is an engine error: it is reported on
//   the diagnostic stream and left as the thread's value fault (internal
//   error, text naming the operation) for the statement to raise; the
//   operation does nothing and gives null or 0. The process goes on: it is
//   the caller's application.
#pragma once

#include <cstdint>
#include <cstring>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

class String;
class SQLTerm;

class DBItem : public HeapObject {
 public:
  // A row of count empty slots: one block, the slots right behind the
  // object, so that a row costs its slots and one small header, whatever
  // its width.
  static DBItem* make(uint32_t count) { return make<DBItem>(count); }
  ~DBItem() override;
  DBItem(const DBItem&) = delete;
  DBItem& operator=(const DBItem&) = delete;
  void relocate() override;
  // Rows are made by make() only: a plain new would leave out the slots.
  static void* operator new(size_t) = delete;
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* p) noexcept { HeapObject::operator delete(p); }
  static void operator delete(void*, void*) noexcept {}

  // The slot's text; with a buffer, copied into it and the buffer's text.
  virtual const char* at(uint32_t index, String* buffer);
  virtual int hook() { return 0; }
  // Stores a heap copy of text (null: the slot becomes empty); 1.
  virtual int set(uint32_t index, const char* text);
  virtual int set(uint32_t index, SQLTerm* term);  // 0: DBItem keeps texts only
  virtual SQLTerm* at(uint32_t index);             // null in DBItem

  uint32_t count() const { return count_; }

 protected:
  explicit DBItem(uint32_t count) : count_(count) {}
  // A T (DBItem or a class that adds no fields) of count empty slots.
  template <class T>
  static T* make(uint32_t count) {
    static_assert(sizeof(T) == sizeof(DBItem), "row classes add no fields: the slots follow the object");
    const size_t slotBytes = sizeof(void*) * size_t{count};
    char* block = static_cast<char*>(Heap::hpNew(sizeof(DBItem) + slotBytes));
    std::memset(block + sizeof(DBItem), 0, slotBytes);
    T* row = new (block) T(count);
    Heap::hpMarkBlock(block);
    return row;
  }

  // False (with the report and the value fault) when index is out of range.
  bool check(uint32_t index, const char* message) const;

  // The count_ slots (texts or terms), behind the object in its block.
  void** slots() { return reinterpret_cast<void**>(reinterpret_cast<char*>(this) + sizeof(DBItem)); }
  void* const* slots() const {
    return reinterpret_cast<void* const*>(reinterpret_cast<const char*>(this) + sizeof(DBItem));
  }

  uint32_t count_;  // slots
};

class DBSQLItem : public DBItem {
 public:
  static DBSQLItem* make(uint32_t count) { return DBItem::make<DBSQLItem>(count); }
  ~DBSQLItem() override;
  // Re-points the value slots; a number held in place is no pointer.
  void relocate() override;

  // The value's text: without a buffer the constant's own text; with one,
  // its text form appended to the emptied buffer. Null for an empty slot.
  const char* at(uint32_t index, String* buffer) override;
  // Stores a new CHAR value of text (null: the slot becomes empty); 1.
  int set(uint32_t index, const char* text) override;
  // Stores term, taking over the caller's reference (released also when the
  // index is out of range); the old one is released.
  int set(uint32_t index, SQLTerm* term) override;
  // The stored term without a reference added, or null.
  SQLTerm* at(uint32_t index) override;
  // The same without the range report: null for an index at or above the
  // count (a row narrower than a column). For the sort and merge loops.
  // A number held in place becomes its INTEGER value here, kept by the row
  // from then on (so the pointer stays valid as long as the row and the
  // slot do); null when that value cannot be made (the fault is left).
  SQLTerm* slot(uint32_t index) const {
    if (index >= count_) return nullptr;
    void* cell = slots()[index];
    return (reinterpret_cast<uintptr_t>(cell) & kNumberTag) == 0 ? static_cast<SQLTerm*>(cell) : valueOf(index);
  }
  // Empties slot index (below the count), dropping what it held: for a
  // reader that refills one row again and again.
  void empty(uint32_t index) { releaseSlot(index); }
  // Stores term in an empty slot below the count, taking over the caller's
  // reference: set without the range test and the release of an old term,
  // for a loop filling a row it has just made, slot by slot.
  void fill(uint32_t index, SQLTerm* term) { slots()[index] = term; }
  // Whether the INTEGER v can be held in a slot without a value object (all
  // of them where a pointer has 64 bits, those of 31 bits where it has 32).
  static bool holdsInPlace(int32_t v) {
    return sizeof(uintptr_t) >= 8 || (v >= -(int32_t{1} << 30) && v < (int32_t{1} << 30));
  }
  // fill() for the INTEGER v: the number kept in the empty slot itself, no
  // value object made. Only for a v that holdsInPlace.
  void fillNumber(uint32_t index, int32_t v) {
    slots()[index] = reinterpret_cast<void*>((static_cast<uintptr_t>(static_cast<intptr_t>(v)) << 1) | kNumberTag);
  }
  // True, with its number, when slot index (below the count) holds an
  // INTEGER in place; asks for no value object.
  bool numberAt(uint32_t index, int32_t* v) const {
    const uintptr_t cell = reinterpret_cast<uintptr_t>(slots()[index]);
    if ((cell & kNumberTag) == 0) return false;
    *v = static_cast<int32_t>(static_cast<intptr_t>(cell) >> 1);
    return true;
  }
  // Asks the processor for the value objects of the slots (none for the
  // numbers held in place); reads and changes nothing.
  void prefetchValues() const {
    for (uint32_t c = 0; c < count_; ++c) {
      void* cell = slots()[c];
      if ((reinterpret_cast<uintptr_t>(cell) & kNumberTag) == 0) __builtin_prefetch(cell);
    }
  }

 private:
  friend class DBItem;  // make() constructs it
  explicit DBSQLItem(uint32_t count) : DBItem(count) {}
  // A value object's address is even (blocks are 8-byte aligned): a slot
  // whose lowest bit is set holds a number, shifted one bit up.
  static constexpr uintptr_t kNumberTag = 1;
  // The INTEGER value of the number held in place in slot index, made now
  // and kept in the slot; null (the slot unchanged) when it cannot be made.
  SQLTerm* valueOf(uint32_t index) const;
  // The slot as it is (a value, null or a number held in place) dropped.
  void releaseSlot(uint32_t index);
};

}  // namespace lomasql
