// The driver's registry of open table files: chained buckets of path keys
// (CRC-32), several entries a path, newest first.
#include "sql_engine/sql/store/sql_files.h"

#include <cstring>
#include <thread>

#include "sql_engine/foundation/platform/hot_tls.h"
#include "sql_engine/foundation/text/crc32.h"
#include "sql_engine/foundation/text/hash_tab.h"
#include "sql_engine/sql/store/sql_file.h"

namespace lomasql {

struct SQLFiles::Entry {
  Entry* next;
  char* path;     // owned heap copy
  SQLFile* file;  // one reference
  // The file's serial, kept here so that a claim walking the chain reads
  // only entries, which change under the mutex alone: the file objects of
  // a table (one a connection's statement) sit in one chain, and each
  // one's first cache line is written by every claim and release of it on
  // its own thread.
  uint32_t serial;
};

// Holds the registry's mutex for one scope, as lock() and unlock().
class SQLFiles::Hold {
 public:
  explicit Hold(SQLFiles& files) : files_(files) { files_.lock(); }
  ~Hold() { files_.unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  SQLFiles& files_;
};

SQLFiles::SQLFiles(uint32_t requestedSize)
    : buckets_(nullptr), bucketCount_(primeAtMost(requestedSize)), count_(0), claims_(new ClaimStripe[kClaimStripes]) {
  buckets_ = static_cast<Entry**>(Heap::hpNew(sizeof(Entry*) * bucketCount_));
  std::memset(buckets_, 0, sizeof(Entry*) * bucketCount_);
}

uint32_t SQLFiles::count() const {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(count_)).load(std::memory_order_relaxed);
}

// The first entry of the holder waits for the claims that began before it
// (a claim that begins later sees changing_ and stands aside): the flag's
// store and the stripes' loads on this side, the stripe's increment and the
// flag's load on the claim's side, are all sequentially consistent, so at
// least one side sees the other.
void SQLFiles::lock() {
  mutex_.enter();
  if (++holdDepth_ != 1) return;
  changing_.store(1, std::memory_order_seq_cst);
  for (uint32_t i = 0; i < kClaimStripes; ++i) {
    while (claims_[i].inside.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  }
}

void SQLFiles::unlock() {
  if (--holdDepth_ == 0) changing_.store(0, std::memory_order_release);
  mutex_.leave();
}

SQLFiles::~SQLFiles() {
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    while (Entry* e = buckets_[b]) {
      buckets_[b] = e->next;
      SQLTerm::release(e->file);
      Heap::hpDelete(e->path);
      Heap::hpDelete(e);
    }
  }
  Heap::hpDelete(buckets_);
  delete[] claims_;
}

void SQLFiles::relocate() {
  SQLTerm::relocate();
  stamp_.fetch_add(1, std::memory_order_relaxed);  // every claim hint may name a moved object
  // Entries and buckets are read where they are now; each cell is re-pointed
  // after the block it points to has been walked.
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    for (Entry* e = buckets_[b]; e != nullptr;) {
      Entry* next = e->next;
      Heap::hpRelocate(&e->path);
      Heap::hpRelocate(&e->file);
      Heap::hpRelocate(&e->next);
      e = next;
    }
    Heap::hpRelocate(&buckets_[b]);
  }
  Heap::hpRelocate(&buckets_);
}

uint32_t SQLFiles::pathHash(const char* path) { return crc32(path, std::strlen(path)); }

SQLFiles::Entry** SQLFiles::chainOf(const char* path) { return &buckets_[pathHash(path) % bucketCount_]; }

int SQLFiles::add(const char* path, SQLFile* file) {
  if (path == nullptr || file == nullptr) {
    SQLTerm::release(file);
    return 0;
  }
  Hold hold(*this);
  auto* e = static_cast<Entry*>(Heap::hpNew(sizeof(Entry)));
  Entry** head = chainOf(path);
  e->next = *head;
  e->path = Heap::hpStrDup(path);
  e->file = file;
  e->serial = file->serial();
  *head = e;
  std::atomic_ref<uint32_t>(count_).fetch_add(1, std::memory_order_relaxed);
  return 0;
}

namespace {
LOMASQL_HOT_TLS thread_local uint32_t t_claimStripe = UINT32_MAX;  // this thread's stripe of every registry
std::atomic<uint32_t> g_nextClaimStripe{0};
}  // namespace

SQLFile* SQLFiles::claimFree(const char* path, uint32_t hash, uint32_t serial, ClaimHint* hint) {
  if (path == nullptr) return nullptr;
  if (t_claimStripe == UINT32_MAX) t_claimStripe = g_nextClaimStripe.fetch_add(1, std::memory_order_relaxed);
  std::atomic<uint32_t>& inside = claims_[t_claimStripe % kClaimStripes].inside;
  inside.fetch_add(1, std::memory_order_seq_cst);
  SQLFile* claimed = nullptr;
  // The chains hold still while no thread holds the mutex; the flag read
  // after the increment tells (see lock()).
  if (changing_.load(std::memory_order_seq_cst) == 0) {
    // The stamp is read after the flag: a holder that removed an entry or
    // compacted stepped it before clearing the flag.
    const uint64_t stamp = stamp_.load(std::memory_order_acquire);
    if (hint != nullptr && hint->stamp == stamp && hint->file != nullptr) {
      // Still registered (a removal would have stepped the stamp), so alive
      // and where it was noted; the hint was made for this path.
      auto* file = static_cast<SQLFile*>(const_cast<void*>(hint->file));
      if (file->serial() == serial) claimed = static_cast<SQLFile*>(file->claimUnheld());
    } else {
      for (Entry* e = buckets_[hash % bucketCount_]; e != nullptr; e = e->next) {
        if (e->serial != serial || std::strcmp(e->path, path) != 0) continue;
        if (hint != nullptr) *hint = ClaimHint{e->file, stamp};
        claimed = static_cast<SQLFile*>(e->file->claimUnheld());
        break;
      }
    }
  }
  inside.fetch_sub(1, std::memory_order_release);
  return claimed;
}

SQLFile* SQLFiles::findFree(const char* path, SQLSynchronizer** synchronizer, SQLTerms* prefer) {
  if (path == nullptr) return nullptr;
  return findFree(path, pathHash(path), synchronizer, prefer);
}

SQLFile* SQLFiles::findFree(const char* path, uint32_t hash, SQLSynchronizer** synchronizer, SQLTerms* prefer) {
  Hold hold(*this);
  SQLFile* first = nullptr;
  for (Entry* e = buckets_[hash % bucketCount_]; e != nullptr; e = e->next) {
    if (std::strcmp(e->path, path) != 0) continue;
    if (synchronizer != nullptr) *synchronizer = e->file->synchronizer();
    if (e->file->extraRefs() != 0) continue;
    // The registry's mutex comes before a file's (as in an opening).
    if (prefer == nullptr || e->file->hasColumnList(prefer)) return e->file;
    if (first == nullptr) first = e->file;
  }
  return first;
}

SQLFile* SQLFiles::findSingle(const char* path) {
  if (path == nullptr) return nullptr;
  Hold hold(*this);
  uint32_t inUse = 0;
  SQLFile* last = nullptr;
  for (Entry* e = *chainOf(path); e != nullptr; e = e->next) {
    if (std::strcmp(e->path, path) != 0) continue;
    if (e->file->extraRefs() != 0) ++inUse;
    last = e->file;
  }
  return inUse < 2 ? last : nullptr;
}

int SQLFiles::contains(const char* path) {
  if (path == nullptr) return 0;
  Hold hold(*this);
  for (Entry* e = *chainOf(path); e != nullptr; e = e->next) {
    if (std::strcmp(e->path, path) == 0) return 1;
  }
  return 0;
}

template <class Match>
uint32_t SQLFiles::removeMatching(uint32_t first, uint32_t last, Match&& match) {
  uint32_t removed = 0;
  for (uint32_t b = first; b < last; ++b) {
    Entry** cell = &buckets_[b];
    while (Entry* e = *cell) {
      if (!match(e)) {
        cell = &e->next;
        continue;
      }
      *cell = e->next;
      stamp_.fetch_add(1, std::memory_order_relaxed);  // published by unlock's release of changing_
      std::atomic_ref<uint32_t>(count_).fetch_sub(1, std::memory_order_relaxed);
      ++removed;
      // Releasing may close the file; the chain is already consistent.
      SQLTerm::release(e->file);
      Heap::hpDelete(e->path);
      Heap::hpDelete(e);
    }
  }
  return removed;
}

uint32_t SQLFiles::removeWhere(const char* path, bool unusedOnly) {
  const uint32_t first = path != nullptr ? static_cast<uint32_t>(chainOf(path) - buckets_) : 0;
  const uint32_t last = path != nullptr ? first + 1 : bucketCount_;
  return removeMatching(first, last, [&](const Entry* e) {
    return (path == nullptr || std::strcmp(e->path, path) == 0) && (!unusedOnly || e->file->extraRefs() == 0);
  });
}

int SQLFiles::purge(const char* path) {
  // Every run of a statement asks: below the threshold nothing is taken.
  if (path == nullptr && count() < kPurgeThreshold) return 0;
  Hold hold(*this);
  if (path == nullptr && count_ < kPurgeThreshold) return 0;
  return removeWhere(path, true) != 0 ? 1 : 0;
}

int SQLFiles::remove(const char* path) {
  if (path == nullptr) return 1;
  Hold hold(*this);
  removeWhere(path, false);
  return 1;
}

namespace {

// Whether path names a table right in directory (length: its length
// without a trailing '/').
bool inDirectory(const char* path, const char* directory, size_t length) {
  return std::strncmp(path, directory, length) == 0 && path[length] == '/' && std::strchr(path + length + 1, '/') == nullptr;
}

size_t directoryLength(const char* directory) {
  size_t length = std::strlen(directory);
  if (length > 0 && directory[length - 1] == '/') --length;  // "/" itself
  return length;
}

}  // namespace

uint32_t SQLFiles::removeUnusedIn(const char* directory) {
  if (directory == nullptr) return 0;
  const size_t length = directoryLength(directory);
  Hold hold(*this);
  return removeMatching(0, bucketCount_, [&](const Entry* e) {
    return inDirectory(e->path, directory, length) && e->file->extraRefs() == 0;
  });
}

uint32_t SQLFiles::countIn(const char* directory) {
  if (directory == nullptr) return 0;
  const size_t length = directoryLength(directory);
  Hold hold(*this);
  uint32_t found = 0;
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    for (const Entry* e = buckets_[b]; e != nullptr; e = e->next) {
      if (inDirectory(e->path, directory, length)) ++found;
    }
  }
  return found;
}

}  // namespace lomasql
