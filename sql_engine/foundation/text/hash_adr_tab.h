// HashAdrTab: a HashTab keyed by a non-zero identifier (a handle, a thread
// id, a record number, or an object's address), growing about five-fold
// while more than half full, up to 4999 buckets; it shrinks only when asked
// (shrinkIfSparse). It owns only its entries.
//
// Relocation mode defaults to 0 here (identifiers and values left alone).
// Mode 2: the values are heap objects. Modes 1 and 3: the identifiers are
// heap block addresses (insertSelf); after compaction they are re-keyed to
// the blocks' new addresses and the entries re-bucketed.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/text/hash_tab.h"

namespace lomasql {

class HashAdrTab : public HashTab {
 public:
  explicit HashAdrTab(uint32_t requestedSize);
  ~HashAdrTab() override;
  void relocate() override;

  int freeKey(Entry*) override { return 0; }
  int freeValue(void**) override { return 1; }

  // Returns value, or null when refused (identifier 0, present, no memory).
  void* insert(uintptr_t id, void* value);
  void* find(uintptr_t id) const;
  void* remove(uintptr_t id);  // the removed value, or null
  void* insertSelf(HeapObject* object);
  void rehash(uint32_t n);
  // For a table whose entries come and go (the handle table): once fewer
  // than one bucket in 16 holds an entry, the buckets are made as few as
  // the entries need (four buckets an entry, floor at least), so a table
  // that thousands of entries once filled gives that room back.
  void shrinkIfSparse(uint32_t floor);
  uintptr_t currentKey() const { return cursor_ != nullptr ? cursor_->key : 0; }
};

}  // namespace lomasql
