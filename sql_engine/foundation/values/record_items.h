// DBItem and DBSQLItem: the values of one row by column index. DBItem keeps
// owned texts; DBSQLItem (a row of a materialised result) keeps one SQL
// value a slot, holding one reference each.
// Contracts:
// - The slot count is fixed at construction; every slot starts empty. A
//   short row keeps its slots inside the object: nothing outside may keep
//   a pointer into the slots across a heap compaction.
// - An index at or above the count is an engine error: it is reported on
//   the diagnostic stream and left as the thread's value fault (internal
//   error, text naming the operation) for the statement to raise; the
//   operation does nothing and gives null or 0. The process goes on: it is
//   the caller's application.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

class String;
class SQLTerm;

class DBItem : public HeapObject {
 public:
  explicit DBItem(uint32_t count);
  ~DBItem() override;
  DBItem(const DBItem&) = delete;
  DBItem& operator=(const DBItem&) = delete;
  void relocate() override;

  // The slot's text; with a buffer, copied into it and the buffer's text.
  virtual const char* at(uint32_t index, String* buffer);
  virtual int hook() { return 0; }
  // Stores a heap copy of text (null: the slot becomes empty); 1.
  virtual int set(uint32_t index, const char* text);
  virtual int set(uint32_t index, SQLTerm* term);  // 0: DBItem keeps texts only
  virtual SQLTerm* at(uint32_t index);             // null in DBItem

  uint32_t count() const { return count_; }

 protected:
  // False (with the report and the value fault) when index is out of range.
  bool check(uint32_t index, const char* message) const;

  // Whether the slots live inside the object (a short row: one block less
  // to make and free for every row of a result).
  bool inlineSlots() const { return items_ == inline_; }
  // Gives the slot array back unless it lives inside the object.
  void freeSlots();

  static constexpr uint32_t kInlineSlots = 4;
  uint32_t count_;                 // slots
  void** items_;                   // count_ slots (texts or terms): inline_, an owned array, or null for 0
  void* inline_[kInlineSlots];     // the slots of a row of at most kInlineSlots
};

class DBSQLItem : public DBItem {
 public:
  explicit DBSQLItem(uint32_t count) : DBItem(count) {}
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
    return index < count_ ? static_cast<SQLTerm*>(items_[index]) : nullptr;
  }
  // Stores term in an empty slot below the count, taking over the caller's
  // reference: set without the range test and the release of an old term,
  // for a loop filling a row it has just made, slot by slot.
  void fill(uint32_t index, SQLTerm* term) { items_[index] = term; }
};

}  // namespace lomasql
