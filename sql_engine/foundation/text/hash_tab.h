// HashTab: the engine's chained hash table of text keys, with a bucket count
// taken from a prime list (primeAtMost), which a derived table that chains
// its entries by their crc may grow with its entries (growWithEntries). It
// owns its bucket array, its
// entries and heap copies of its keys; a derived class says what its values
// are through freeValue(). Iteration runs by bucket index, and within a
// bucket from the most recent insert; the table must not change during it.
//
// Relocation mode: which entry parts are heap block starts to re-point after
// compaction: 3 keys and values (default), 1 keys only, 2 values only,
// anything else neither. The key copies of a text-keyed table are the
// table's own blocks and are re-pointed in every mode.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

class String;
class Vector;

// The bucket count for a requested size: the largest prime of the fixed list
// not above n, 7 at least, 4999 at most.
uint32_t primeAtMost(uint32_t n);
// The largest prime not above n (n at least 2), past the list as well: the
// bucket counts of a growing table.
uint32_t largestPrimeAtMost(uint32_t n);

class HashTab : public HeapObject {
 public:
  struct Entry {
    uintptr_t key;  // HashTab: owned key copy (char*); HashAdrTab: the identifier
    uint32_t crc;   // CRC-32 of the key text; 0 in HashAdrTab
    void* value;
    Entry* next;
    const char* keyText() const { return reinterpret_cast<const char*>(key); }
  };

  HashTab(uint32_t requestedSize, int32_t ownsValues);
  // Frees entries and key copies without calling freeValue: a derived
  // class's destructor clears the table first.
  ~HashTab() override;
  HashTab(const HashTab&) = delete;
  HashTab& operator=(const HashTab&) = delete;
  void relocate() override;

  virtual int freeKey(Entry* entry);          // frees the key copy, 1
  virtual int freeValue(void** valueCell) = 0;

  // Stores a copy of the first length bytes of key. Returns value, or null
  // when refused (null key, length 0, key present with a non-null value).
  void* insert(const char* key, uint32_t length, void* value);
  void* insert(const char* key, void* value);
  Entry* findEntry(const char* key, uint32_t length) const;
  void* find(const char* key, uint32_t length) const;
  void* find(const char* key) const;
  int remove(const char* key, uint32_t length);
  int remove(const char* key);
  int remove(const String& key);
  void clear();

  void* first();
  void* next();
  void* current() const { return cursor_ != nullptr ? cursor_->value : nullptr; }
  const Entry* currentEntry() const { return cursor_; }
  bool atEnd() const { return atEnd_; }

  // A new Vector (keepObjects) of all values in iteration order; the caller
  // owns it. Its items are re-pointed only when the values are (mode 2, 3).
  Vector* toVector();
  void setRelocMode(int32_t mode) { relocMode_ = mode; }
  int32_t relocMode() const { return relocMode_; }
  uint32_t count() const { return count_; }
  uint32_t bucketCount() const { return bucketCount_; }
  int32_t ownsValues() const { return ownsValues_; }

 protected:
  Entry** buckets() { return buckets_; }
  // Unlinks and frees every entry, calling freeValue and freeKey when asked.
  void dropEntries(bool callFree);
  void replaceBuckets(Entry** buckets, uint32_t count);
  // For a table whose entries sit in bucket crc % bucketCount_: once the
  // entries outnumber the buckets, re-chains them into about twice as many
  // (the entries stay where they are; iteration order changes), so that a
  // chain stays short however many entries come. Without the memory for a
  // larger array the table keeps its buckets. Not during an iteration.
  void growWithEntries();

  uint32_t count_;         // entries
  Entry* cursor_;          // iteration: entry last returned, or null
  int32_t ownsValues_;     // 1: freeValue releases values
  uint32_t bucketCount_;
  uint32_t cursorBucket_;
  int32_t relocMode_;
  Entry** buckets_;        // owned raw block of bucketCount_ chain heads
  bool atEnd_;
  bool textKeys_;          // keys are owned copies (false in HashAdrTab)
};

}  // namespace lomasql
