// HashAdrTab: identifier-keyed chains with five-fold growth, and re-keying
// of address identifiers after compaction.
#include "sql_engine/foundation/text/hash_adr_tab.h"

#include <algorithm>
#include <cstring>

namespace lomasql {

HashAdrTab::HashAdrTab(uint32_t requestedSize) : HashTab(requestedSize, 0) {
  textKeys_ = false;
  relocMode_ = 0;  // identifiers are no pointers unless the owner says so
}

HashAdrTab::~HashAdrTab() { dropEntries(false); }

void* HashAdrTab::insert(uintptr_t id, void* value) {
  if (id == 0) return nullptr;
  if (find(id) != nullptr) return nullptr;
  while (bucketCount_ < 4999 && count_ > bucketCount_ / 2) {
    uint32_t before = bucketCount_;
    rehash(bucketCount_ * 5);
    if (bucketCount_ == before) break;  // the larger array could not be had
  }
  Entry* e = static_cast<Entry*>(Heap::hpNew(sizeof(Entry)));
  e->key = id;
  e->crc = 0;
  e->value = value;
  uint32_t b = static_cast<uint32_t>(id % bucketCount_);
  e->next = buckets_[b];
  buckets_[b] = e;
  ++count_;
  return value;
}

void* HashAdrTab::find(uintptr_t id) const {
  if (id == 0) return nullptr;
  for (Entry* e = buckets_[id % bucketCount_]; e != nullptr; e = e->next) {
    if (e->key == id) return e->value;
  }
  return nullptr;
}

void* HashAdrTab::remove(uintptr_t id) {
  if (id == 0) return nullptr;
  for (Entry** link = &buckets_[id % bucketCount_]; *link != nullptr; link = &(*link)->next) {
    Entry* e = *link;
    if (e->key == id) {
      *link = e->next;
      if (cursor_ == e) cursor_ = nullptr;
      void* value = e->value;
      Heap::hpDelete(e);
      --count_;
      return value;
    }
  }
  return nullptr;
}

void* HashAdrTab::insertSelf(HeapObject* object) { return insert(reinterpret_cast<uintptr_t>(object), object); }

// Re-links the entries into a new bucket array; the entries themselves stay
// where they are, so iteration order is the only visible change.
void HashAdrTab::rehash(uint32_t n) {
  uint32_t newCount = primeAtMost(n);
  Entry** fresh = static_cast<Entry**>(Heap::hpTryNew(sizeof(Entry*) * uint64_t{newCount}));
  if (fresh == nullptr) return;
  std::memset(fresh, 0, sizeof(Entry*) * newCount);
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    for (Entry* e = buckets_[b]; e != nullptr;) {
      Entry* next = e->next;
      uint32_t nb = static_cast<uint32_t>(e->key % newCount);
      e->next = fresh[nb];
      fresh[nb] = e;
      e = next;
    }
  }
  replaceBuckets(fresh, newCount);
  cursor_ = nullptr;
}

void HashAdrTab::shrinkIfSparse(uint32_t floor) {
  if (bucketCount_ <= floor || count_ >= bucketCount_ / 16) return;
  const uint32_t wanted = primeAtMost(std::max(floor, 4 * count_));
  if (wanted < bucketCount_) rehash(wanted);
}

void HashAdrTab::relocate() {
  bool keys = relocMode_ == 3 || relocMode_ == 1;
  if (!keys) {
    HashTab::relocate();
    return;
  }
  // Identifiers are block addresses that are about to change: take every
  // entry off its chain, re-key it, and chain it again under its new bucket.
  // Links and heads must hold the entries' new addresses.
  bool values = relocMode_ == 3;
  Entry* all = nullptr;
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    for (Entry* e = buckets_[b]; e != nullptr;) {
      Entry* next = e->next;
      Heap::hpRelocateAddress(&e->key);
      if (values) Heap::hpRelocate(&e->value);
      e->next = all;
      all = e;
      e = next;
    }
    buckets_[b] = nullptr;
  }
  for (Entry* e = all; e != nullptr;) {
    Entry* next = e->next;
    uint32_t b = static_cast<uint32_t>(e->key % bucketCount_);
    e->next = buckets_[b];
    Entry* moved = e;
    buckets_[b] = Heap::hpRelocate(&moved);
    e = next;
  }
  cursor_ = nullptr;
  Heap::hpRelocate(&buckets_);
}

}  // namespace lomasql
