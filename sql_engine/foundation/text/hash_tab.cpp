// HashTab: text-keyed chains, iteration, relocation; the bucket prime list.
#include "sql_engine/foundation/text/hash_tab.h"

#include <cstring>

#include "sql_engine/foundation/text/crc32.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/text/vector.h"

namespace lomasql {
namespace {

// Chains entries under the CRC-32 of their key text modulo a prime bucket count, and walks, grows
// and relocates those chains. Insertion, lookup and removal derive the bucket from the same bytes,
// and the crc kept in an entry lets growth re-chain it without reading its key again. Iteration
// state is the cursor and its bucket index; dropping or re-chaining entries clears the cursor.
// Values are disposed of through the virtual freeValue() on removal and clearing, but not in the
// destructor. Relocation runs while the blocks still lie at their old addresses.
constexpr uint32_t kPrimes[] = {
    7,    19,   29,   37,   47,   59,   67,   79,   89,   97,   113,  139,  157,  179,  199,  211,  239,  257,  277,
    293,  317,  337,  359,  379,  397,  419,  439,  457,  479,  499,  509,  523,  557,  577,  599,  619,  631,  659,
    677,  691,  719,  739,  757,  773,  797,  811,  839,  859,  877,  887,  919,  937,  953,  977,  997,  1097, 1193,
    1297, 1399, 1499, 1597, 1699, 1789, 1889, 1999, 2099, 2179, 2297, 2399, 2477, 2593, 2699, 2797, 2897, 2999, 3089,
    3191, 3299, 3391, 3499, 3593, 3697, 3797, 3889, 3989, 4099, 4177, 4297, 4397, 4493, 4597, 4691, 4799, 4889, 4999};
// Bucket counts come from this list and decide iteration order, so a lost or added entry must not
// pass unnoticed.
static_assert(sizeof kPrimes / sizeof kPrimes[0] == 95);

}  // namespace

uint32_t primeAtMost(uint32_t n) {
  uint32_t last = kPrimes[0];
  // Stops at the first listed prime above n: 20 gives 19, 3 still gives 7, and 10000 runs off the
  // end with 4999.
  for (size_t i = 1; i < sizeof kPrimes / sizeof kPrimes[0] && kPrimes[i] <= n; ++i) last = kPrimes[i];
  return last;
}

uint32_t largestPrimeAtMost(uint32_t n) {
  if (n <= 2) return 2;
  // Tries odd candidates downwards: for n = 10, 9 falls to divisor 3 and 7 is returned. It ends at
  // 3 at the latest, since 3 * 3 > 3 leaves no divisor to try.
  for (uint32_t p = n % 2 == 0 ? n - 1 : n;; p -= 2) {
    bool prime = true;
    // The 64-bit product keeps d * d from wrapping when p is near the top of the 32-bit range.
    for (uint32_t d = 3; prime && uint64_t{d} * d <= p; d += 2) prime = p % d != 0;
    if (prime) return p;
  }
}

HashTab::HashTab(uint32_t requestedSize, int32_t ownsValues)
    : count_(0), cursor_(nullptr), ownsValues_(ownsValues), bucketCount_(primeAtMost(requestedSize)),
      cursorBucket_(0), relocMode_(3), buckets_(nullptr), atEnd_(false), textKeys_(true) {
  buckets_ = static_cast<Entry**>(Heap::hpNew(sizeof(Entry*) * bucketCount_));
  std::memset(buckets_, 0, sizeof(Entry*) * bucketCount_);
}

HashTab::~HashTab() {
  // The derived part is already destroyed here and freeValue() is pure virtual, so it must not be
  // called.
  dropEntries(false);
  Heap::hpDelete(buckets_);
  buckets_ = nullptr;
}

void HashTab::dropEntries(bool callFree) {
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    for (Entry* e = buckets_[b]; e != nullptr;) {
      Entry* next = e->next;
      if (callFree) {
        freeValue(&e->value);
        freeKey(e);
      } else if (textKeys_) {
        // Without the callbacks the key copies are still the table's own to free; an identifier
        // key is no block and is left alone.
        Heap::hpDelete(reinterpret_cast<char*>(e->key));
      }
      Heap::hpDelete(e);
      e = next;
    }
    buckets_[b] = nullptr;
  }
  count_ = 0;
  cursor_ = nullptr;
}

// Frees only the old array. The caller must have re-chained every entry into the new one, and must
// reset cursor_ because cursorBucket_ no longer fits.
void HashTab::replaceBuckets(Entry** buckets, uint32_t count) {
  Heap::hpDelete(buckets_);
  buckets_ = buckets;
  bucketCount_ = count;
}

void HashTab::growWithEntries() {
  // A bucket array of a few hundred megabytes at most, on every platform.
  constexpr uint32_t kMostBuckets = (1u << 28) / sizeof(Entry*);
  if (count_ <= bucketCount_ || bucketCount_ >= kMostBuckets) return;
  // For example, the eighth entry in 7 buckets asks for 15 and gets the prime 13.
  const uint32_t wanted = bucketCount_ < kMostBuckets / 2 ? 2 * bucketCount_ + 1 : kMostBuckets;
  const uint32_t n = largestPrimeAtMost(wanted);
  auto* fresh = static_cast<Entry**>(Heap::hpTryNew(sizeof(Entry*) * size_t{n}));
  if (fresh == nullptr) return;
  std::memset(fresh, 0, sizeof(Entry*) * size_t{n});
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    for (Entry* e = buckets_[b]; e != nullptr;) {
      Entry* next = e->next;
      // Right only for entries chained by crc; a table that places them by key would no longer
      // find them.
      Entry*& head = fresh[e->crc % n];
      e->next = head;
      head = e;
      e = next;
    }
  }
  replaceBuckets(fresh, n);
  cursor_ = nullptr;
}

void HashTab::relocate() {
  // A text key's bucket depends on its characters, not its address, so entries can stay on their
  // chains when the key copies move.
  bool keys = textKeys_ || relocMode_ == 3 || relocMode_ == 1;
  bool values = relocMode_ == 3 || relocMode_ == 2;
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    for (Entry* e = buckets_[b]; e != nullptr;) {
      if (keys) Heap::hpRelocateAddress(&e->key);
      if (values) Heap::hpRelocate(&e->value);
      // Read before the link is re-pointed, because the walk must go on through the old address.
      Entry* next = e->next;
      Heap::hpRelocate(&e->next);
      e = next;
    }
    // The head is re-pointed after its chain has been walked, and the array pointer after all
    // heads, since both are still needed at their old addresses.
    Heap::hpRelocate(&buckets_[b]);
  }
  Heap::hpRelocate(&cursor_);
  Heap::hpRelocate(&buckets_);
}

int HashTab::freeKey(Entry* entry) {
  Heap::hpDelete(reinterpret_cast<char*>(entry->key));
  entry->key = 0;
  return 1;
}

void* HashTab::insert(const char* key, uint32_t length, void* value) {
  if (key == nullptr || length == 0) return nullptr;
  if (find(key, length) != nullptr) return nullptr;
  uint32_t crc = crc32String(key, length);
  Entry* e = static_cast<Entry*>(Heap::hpNew(sizeof(Entry)));
  // The table keeps its own copy, so the caller's key need not outlive the call.
  e->key = reinterpret_cast<uintptr_t>(Heap::hpStrDup(key, length));
  e->crc = crc;
  e->value = value;
  uint32_t b = crc % bucketCount_;
  e->next = buckets_[b];
  buckets_[b] = e;
  ++count_;
  return value;
}

void* HashTab::insert(const char* key, void* value) { return insert(key, textLength(key), value); }

HashTab::Entry* HashTab::findEntry(const char* key, uint32_t length) const {
  if (key == nullptr || length == 0) return nullptr;
  uint32_t b = crc32String(key, length) % bucketCount_;
  for (Entry* e = buckets_[b]; e != nullptr; e = e->next) {
    if (equalTextN(key, length, e->keyText(), 0)) return e;
  }
  return nullptr;
}

void* HashTab::find(const char* key, uint32_t length) const {
  // An entry holding a null value looks like a missing key here; findEntry() tells the two apart.
  Entry* e = findEntry(key, length);
  return e != nullptr ? e->value : nullptr;
}

void* HashTab::find(const char* key) const { return find(key, textLength(key)); }

int HashTab::remove(const char* key, uint32_t length) {
  if (key == nullptr || length == 0) return 0;
  uint32_t b = crc32String(key, length) % bucketCount_;
  // link addresses the pointer that leads to the entry, so a chain head and a later entry are
  // unlinked the same way.
  for (Entry** link = &buckets_[b]; *link != nullptr; link = &(*link)->next) {
    Entry* e = *link;
    if (equalTextN(key, length, e->keyText(), 0)) {
      *link = e->next;
      // After this next() reports the end instead of following a freed entry; first() starts over.
      if (cursor_ == e) cursor_ = nullptr;
      freeValue(&e->value);
      freeKey(e);
      Heap::hpDelete(e);
      --count_;
      return 1;
    }
  }
  return 0;
}

int HashTab::remove(const char* key) { return remove(key, textLength(key)); }

int HashTab::remove(const String& key) { return remove(key.text(), key.length()); }

void HashTab::clear() {
  // Calls virtual functions, so a derived destructor can still use it, whereas the base destructor
  // cannot.
  if (count_ != 0) dropEntries(true);
}

void* HashTab::first() {
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    if (buckets_[b] != nullptr) {
      cursorBucket_ = b;
      atEnd_ = false;
      cursor_ = buckets_[b];
      return cursor_->value;
    }
  }
  cursor_ = nullptr;
  atEnd_ = true;
  return nullptr;
}

void* HashTab::next() {
  if (cursor_ == nullptr) {
    atEnd_ = true;
    return nullptr;
  }
  if (cursor_->next != nullptr) {
    cursor_ = cursor_->next;
    return cursor_->value;
  }
  // The chain is used up, so the search resumes in the bucket after the remembered one and skips
  // empty buckets.
  for (uint32_t b = cursorBucket_ + 1; b < bucketCount_; ++b) {
    if (buckets_[b] != nullptr) {
      cursorBucket_ = b;
      cursor_ = buckets_[b];
      return cursor_->value;
    }
  }
  cursor_ = nullptr;
  atEnd_ = true;
  return nullptr;
}

Vector* HashTab::toVector() {
  Vector* v = new Vector(keepObjects, count_);
  // Values that are not heap blocks must not be re-pointed through the vector either.
  if (relocMode_ != 2 && relocMode_ != 3) v->setRelocateItems(0);
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    for (Entry* e = buckets_[b]; e != nullptr; e = e->next) v->append(e->value);
  }
  return v;
}

}  // namespace lomasql
