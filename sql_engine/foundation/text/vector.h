// Vector: the engine's growable array of pointers. Owns its item array (a
// raw heap block) and re-points it after compaction; the items themselves
// are re-pointed only while relocateItems is 1, so a vector of integers or
// foreign pointers must switch it off.
//
// Delete mode: deleteObjects (0) hands every removed item to deleteObject(),
// whose base form only warns; keepObjects (1) just forgets the pointer.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

enum DeleteMode : int32_t { deleteObjects = 0, keepObjects = 1 };

class Vector : public HeapObject {
 public:
  // context, a, b -> negative, 0 or positive.
  using Compare = int (*)(void* context, void* a, void* b);

  explicit Vector(int32_t deleteMode = keepObjects, uint32_t capacity = 8);  // capacity 0 counts as 1
  ~Vector() override;  // clears (through deleteObject) and frees the array
  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;
  void relocate() override;

  // Disposes of an item being removed. Base: keepObjects -> 0; deleteObjects
  // -> the warning "Vector::deleteObject: called with DeleteMode ==
  // deleteObjects!" on standard error, 1.
  virtual int deleteObject(void** cell);

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  void* at(uint32_t i) const { return i < count_ ? items_[i] : nullptr; }
  void* first() const { return count_ != 0 ? items_[0] : nullptr; }
  void* last() const { return count_ != 0 ? items_[count_ - 1] : nullptr; }
  void** items() { return items_; }

  void* append(void* p);               // p, or null when the array cannot grow
  int insertAt(void* p, uint32_t i);   // 0 when i >= count (use append)
  int replaceAt(void* p, uint32_t i);  // deleteObject on the old item
  int removeAt(uint32_t i);
  int remove(void* p);                 // the first identical item
  int32_t indexOf(const void* p) const;
  int truncate(uint32_t n);            // 0 when n > count
  void clear();
  void compact();                      // drops null items, keeps the order
  int reserve(uint64_t n);             // 0 when the array cannot grow
  Vector* appendAll(const Vector* other);

  // Shell sort with gaps 1, 4, 13, 40, ... (not stable).
  void sort(void* context, Compare compare);
  // Binary search of a sorted vector: compare(context, key, item).
  void* binarySearch(void* context, void* key, Compare compare) const;
  // The first gap the sort starts with for n items.
  static uint32_t firstSortGap(uint32_t n);

  void setDeleteMode(int32_t mode) { deleteMode_ = mode; }
  int32_t deleteMode() const { return deleteMode_; }
  void setRelocateItems(int32_t flag) { relocateItems_ = flag; }
  int32_t relocateItems() const { return relocateItems_; }

 private:
  uint32_t capacity_;      // slots in items_ (at least 1)
  uint32_t count_;         // items in use, at the front
  int32_t deleteMode_;
  void** items_;           // owned raw heap block of capacity_ pointers
  int32_t relocateItems_;  // 1: items are heap block starts (or null)
};

}  // namespace lomasql
