// HeapObject: root of the engine's classes. Objects made with new live on the
// compacting Heap and are marked for relocation at once; a class that holds
// heap pointers overrides relocate() and passes each owned pointer cell
// (members, embedded members' cells, cells inside its raw buffers) to
// Heap::hpRelocate, reading its buffers where they are now.
//
// Objects are moved with a plain memory copy: no self-pointers, no members
// that own system memory or are not trivially relocatable (std::string,
// std::vector, std::function, std::mutex); use String, Vector and List.
#pragma once

#include <cstddef>
#include <new>

#include "sql_engine/foundation/heap/heap.h"

namespace lomasql {

class HeapObject {
 public:
  HeapObject() = default;
  HeapObject(const HeapObject&) = default;
  HeapObject& operator=(const HeapObject&) = default;
  virtual ~HeapObject() = default;

  // The start of the complete object, also through a secondary base.
  virtual HeapObject* self() { return this; }
  // Re-points this object's own heap pointers during a compaction.
  virtual void relocate() {}

  // Heap allocation, the block marked as an object; never null (an
  // exhausted system is a fatal heap error).
  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
  // Heap payloads are 8-byte aligned: over-aligned classes cannot live here.
  static void* operator new(size_t, std::align_val_t) = delete;
  // Arrays of objects are not relocatable as a unit: use Vector.
  static void* operator new[](size_t) = delete;
  static void operator delete[](void*) = delete;
};

}  // namespace lomasql
