// Vector: doubling growth, block moves, Shell sort and binary search.
#include "sql_engine/foundation/text/vector.h"

#include <cstdio>
#include <cstring>

namespace lomasql {

// Keeps a run of pointers in one raw heap block, with slots 0 to count_ - 1 in use. Growth goes
// through reserve(), which swaps in a larger block, so a pointer taken from items() is stale
// afterwards. Removing or replacing an item first hands its cell to the virtual deleteObject(),
// except in compact(), which drops only nulls. binarySearch() relies on the order sort() leaves
// under a matching compare function.
Vector::Vector(int32_t deleteMode, uint32_t capacity)
    : capacity_(capacity == 0 ? 1 : capacity), count_(0), deleteMode_(deleteMode), items_(nullptr),
      relocateItems_(1) {
  // A capacity asked from outside that cannot be had starts the vector small.
  items_ = static_cast<void**>(Heap::hpTryNew(sizeof(void*) * uint64_t{capacity_}));
  if (items_ == nullptr) {
    capacity_ = 1;
    items_ = static_cast<void**>(Heap::hpNew(sizeof(void*)));
  }
}

Vector::~Vector() {
  // Inside this destructor deleteObject() resolves to the base form, so a subclass overriding it
  // has to call clear() in its own destructor.
  clear();
  Heap::hpDelete(items_);
  items_ = nullptr;
}

void Vector::relocate() {
  if (relocateItems_ == 1) {
    for (uint32_t i = 0; i < count_; ++i) Heap::hpRelocate(&items_[i]);
  }
  Heap::hpRelocate(&items_);
}

int Vector::deleteObject(void** /*cell*/) {
  if (deleteMode_ != deleteObjects) return 0;
  std::fputs("Vector::deleteObject: called with DeleteMode == deleteObjects!\n", stderr);
  return 1;
}

int Vector::reserve(uint64_t n) {
  if (capacity_ >= n) return 1;
  uint64_t cap = uint64_t{capacity_} * 2;
  // Doubling is the minimum step: from capacity 8, a request for 9 gives 16 and one for 20 gives
  // 20.
  if (cap < n) cap = n;
  if (cap > UINT32_MAX / sizeof(void*)) return 0;
  void** block = static_cast<void**>(Heap::hpTryNew(static_cast<size_t>(cap * sizeof(void*))));
  // Nothing has changed yet, so a failed growth leaves the vector usable as it was.
  if (block == nullptr) return 0;
  std::memcpy(block, items_, sizeof(void*) * count_);
  Heap::hpDelete(items_);
  items_ = block;
  capacity_ = static_cast<uint32_t>(cap);
  return 1;
}

void* Vector::append(void* p) {
  if (!reserve(uint64_t{count_} + 1)) return nullptr;
  items_[count_++] = p;
  // Appending null also returns null, so such a caller cannot tell success from failure by the
  // result.
  return p;
}

int Vector::insertAt(void* p, uint32_t i) {
  if (i >= count_) return 0;
  if (!reserve(uint64_t{count_} + 1)) return 0;
  std::memmove(items_ + i + 1, items_ + i, sizeof(void*) * (count_ - i));
  items_[i] = p;
  ++count_;
  return 1;
}

int Vector::replaceAt(void* p, uint32_t i) {
  if (i >= count_) return 0;
  deleteObject(&items_[i]);
  items_[i] = p;
  return 1;
}

int Vector::removeAt(uint32_t i) {
  if (i >= count_) return 0;
  deleteObject(&items_[i]);
  std::memmove(items_ + i, items_ + i + 1, sizeof(void*) * (count_ - i - 1));
  --count_;
  return 1;
}

int Vector::remove(void* p) {
  int32_t i = indexOf(p);
  return i < 0 ? 0 : removeAt(static_cast<uint32_t>(i));
}

int32_t Vector::indexOf(const void* p) const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (items_[i] == p) return static_cast<int32_t>(i);
  }
  return -1;
}

int Vector::truncate(uint32_t n) {
  if (n > count_) return 0;
  for (uint32_t i = count_; i > n; --i) deleteObject(&items_[i - 1]);
  count_ = n;
  return 1;
}

void Vector::clear() {
  for (uint32_t i = 0; i < count_; ++i) deleteObject(&items_[i]);
  count_ = 0;
}

void Vector::compact() {
  uint32_t k = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    // k never passes i, so only slots already read are overwritten.
    if (items_[i] != nullptr) items_[k++] = items_[i];
  }
  count_ = k;
}

Vector* Vector::appendAll(const Vector* other) {
  if (other == nullptr || other == this) {
    if (other == this) {
      // The count is fixed first, because count_ grows inside the loop.
      uint32_t n = count_;
      if (!reserve(uint64_t{n} * 2)) return this;
      for (uint32_t i = 0; i < n; ++i) items_[count_++] = items_[i];
    }
    return this;
  }
  // A failed growth also returns this, with nothing appended. On success both vectors hold the
  // same pointers, so at most one of them may delete the items.
  if (!reserve(uint64_t{count_} + other->count_)) return this;
  for (uint32_t i = 0; i < other->count_; ++i) items_[count_++] = other->items_[i];
  return this;
}

uint32_t Vector::firstSortGap(uint32_t n) {
  if (n < 9) return 1;
  uint32_t gap = 4;
  while (gap <= n / 9) gap = gap * 3 + 1;
  return gap;
}

void Vector::sort(void* context, Compare compare) {
  uint32_t n = count_;
  // Integer division walks the gaps back, 13, 4, 1, 0; the pass with gap 1 is a plain insertion
  // sort that completes the order.
  for (uint32_t gap = firstSortGap(n); gap > 0; gap /= 3) {
    for (uint32_t i = gap; i < n; ++i) {
      void* v = items_[i];
      uint32_t j = i;
      while (j >= gap && compare(context, items_[j - gap], v) > 0) {
        items_[j] = items_[j - gap];
        j -= gap;
      }
      items_[j] = v;
    }
  }
}

void* Vector::binarySearch(void* context, void* key, Compare compare) const {
  if (count_ == 0) return nullptr;
  // Signed, because high becomes -1 when the key sorts before the first item.
  int64_t low = 0, high = int64_t{count_} - 1;
  while (high >= low) {
    int64_t mid = (low + high) / 2;
    int r = compare(context, key, items_[mid]);
    if (r == 0) return items_[mid];
    if (r < 0) high = mid - 1; else low = mid + 1;
  }
  return nullptr;
}

}  // namespace lomasql
