// SQLFiles: the registry of open table files that all connections of a
// driver share, so that an open table is handed out again instead of being
// reopened. One path may hold several entries, one per file object of that
// table (a file object serves one statement at a time).
// Contracts: the registry owns one reference of every file it holds; a file
// is free when nobody else holds it. Every operation takes the registry's
// re-entrant mutex for its own duration; lock()/unlock() let a caller hold
// it across a find, an open and an add (the table directory's mutex is
// always taken first). claimFree alone takes no mutex: it runs beside other
// claims and waits for no one, and a holder of the mutex changes the chains
// only once every claim that began before it has ended.
#pragma once

#include <atomic>
#include <cstdint>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {

class HashTab;
class SQLFile;
class SQLSynchronizer;

class SQLFiles : public SQLTerm {
 public:
  static constexpr uint32_t kPurgeThreshold = 250;

  explicit SQLFiles(uint32_t requestedSize = 300);
  ~SQLFiles() override;  // releases every file
  SQLFiles(const SQLFiles&) = delete;
  SQLFiles& operator=(const SQLFiles&) = delete;
  void relocate() override;

  // Takes over the caller's reference of file; 0.
  int add(const char* path, SQLFile* file);
  // The first file of the path that nobody else holds, or none; synchronizer
  // receives the synchronizer of every entry of the path seen (unchanged when
  // the path has none). No reference is added to either. With prefer, a free
  // file whose column list is prefer comes before the first.
  SQLFile* findFree(const char* path, SQLSynchronizer** synchronizer, SQLTerms* prefer = nullptr);
  // findFree with the path's hash (pathHash) given.
  SQLFile* findFree(const char* path, uint32_t hash, SQLSynchronizer** synchronizer, SQLTerms* prefer = nullptr);
  // The file of the path whose serial is serial (the one a statement ran
  // over before), with one reference added for the caller, when nobody
  // else holds it; null when it is held, gone, or the mutex is held by
  // another thread now (the caller then takes the mutex and findFree).
  // Without the mutex, so that the reopenings of one table by many
  // connections do not queue on it; two claims of one file give it to one.
  // With hint (the caller's own, from its last claim of the path): while
  // no entry has left the registry and no compaction has run since, the
  // file object the hint names is tried without walking the path's chain,
  // whose entries lie among blocks that other threads write; a claim that
  // walks sets the hint to what it found.
  struct ClaimHint {
    const void* file = nullptr;  // never read unless stamp is current
    uint64_t stamp = 0;
  };
  SQLFile* claimFree(const char* path, uint32_t hash, uint32_t serial, ClaimHint* hint = nullptr);
  // The hash a path's entries are kept under.
  static uint32_t pathHash(const char* path);
  // The file of the path's last entry while fewer than two are in use.
  SQLFile* findSingle(const char* path);
  // Removes unused entries: of the path, or (null) of every path but only at
  // kPurgeThreshold entries or more. 1 when something was removed.
  int purge(const char* path);
  // Whether any entry of the path is registered, in use or free.
  int contains(const char* path);
  // Removes every entry of the path, releasing the files; 1.
  int remove(const char* path);
  // Removes the unused entries of the tables in directory (paths
  // "directory/name"); the number removed.
  uint32_t removeUnusedIn(const char* directory);
  // The entries of the tables in directory, in use or free.
  uint32_t countIn(const char* directory);
  uint32_t count() const;
  void lock();
  void unlock();

 private:
  struct Entry;
  Entry** chainOf(const char* path);
  // Unlinks and frees the entries the test selects; the number removed.
  uint32_t removeWhere(const char* path, bool unusedOnly);
  // Unlinks and frees the entries of buckets first .. last-1 that match;
  // the number removed.
  template <class Match>
  uint32_t removeMatching(uint32_t first, uint32_t last, Match&& match);

  // Claims in progress, in stripes of their threads (system memory: a
  // stripe stays where it is when the registry moves).
  static constexpr uint32_t kClaimStripes = 32;
  struct alignas(64) ClaimStripe {
    std::atomic<uint32_t> inside{0};
  };
  class Hold;

  Entry** buckets_;       // owned raw heap block of bucketCount_ chain heads
  uint32_t bucketCount_;
  uint32_t count_;        // entries; changed under the mutex, read also without (std::atomic_ref)
  FastMutexSem mutex_;
  uint32_t holdDepth_ = 0;              // the mutex holder's entries; the holder's only
  std::atomic<uint32_t> changing_{0};   // 1 while the mutex is held: claims stand aside
  // Stepped, with the mutex held, by every removal of an entry, and by
  // every compaction (relocate): a claim hint of the same stamp names a
  // registered file object where it lies.
  std::atomic<uint64_t> stamp_{1};
  ClaimStripe* claims_;                 // owned, kClaimStripes
};

// Holds a registry's mutex for one scope.
class SQLFilesLock {
 public:
  explicit SQLFilesLock(SQLFiles* files) : files_(files) { files_->lock(); }
  ~SQLFilesLock() { files_->unlock(); }
  SQLFilesLock(const SQLFilesLock&) = delete;
  SQLFilesLock& operator=(const SQLFilesLock&) = delete;

 private:
  SQLFiles* files_;
};

}  // namespace lomasql
