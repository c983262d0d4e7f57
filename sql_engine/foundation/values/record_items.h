// DBItem and DBSQLItem: the values of one row by column index. DBItem keeps
// owned texts; DBSQLItem (a row of a materialised result) keeps one SQL
// value a slot, holding one reference each.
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
  SQLTerm* slot(uint32_t index) const {
    return index < count_ ? static_cast<SQLTerm*>(slots()[index]) : nullptr;
  }
  // Stores term in an empty slot below the count, taking over the caller's
  // reference: set without the range test and the release of an old term,
  // for a loop filling a row it has just made, slot by slot.
  void fill(uint32_t index, SQLTerm* term) { slots()[index] = term; }

 private:
  friend class DBItem;  // make() constructs it
  explicit DBSQLItem(uint32_t count) : DBItem(count) {}
};

}  // namespace lomasql
