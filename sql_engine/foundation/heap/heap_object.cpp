// HeapObject: allocation of engine objects on the compacting heap.
#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

void* HeapObject::operator new(size_t n) noexcept {
  void* p = Heap::hpNew(n);
  Heap::hpMarkBlock(p);
  return p;
}

void HeapObject::operator delete(void* p) noexcept { Heap::hpDelete(p); }

}  // namespace lomasql
