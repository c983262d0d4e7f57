// SQLFiles: the registry of open table files that all connections of a
// driver share, so that an open table is handed out again instead of being
// reopened. One path may hold several entries, one per file object of that
// table (a file object serves one statement at a time).
// Contracts: the registry owns one reference of every file it holds; a file
// is free when nobody else holds it. Every operation takes the registry's
// re-entrant mutex for its own duration; lock()/unlock() let a caller hold
// it across a find, an open and an add (the table directory's mutex is
// always taken first).
#pragma once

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
  uint32_t count() const { return count_; }
  void lock() { mutex_.enter(); }
  void unlock() { mutex_.leave(); }

 private:
  struct Entry;
  Entry** chainOf(const char* path);
  // Unlinks and frees the entries the test selects; the number removed.
  uint32_t removeWhere(const char* path, bool unusedOnly);
  // Unlinks and frees the entries of buckets first .. last-1 that match;
  // the number removed.
  template <class Match>
  uint32_t removeMatching(uint32_t first, uint32_t last, Match&& match);

  Entry** buckets_;       // owned raw heap block of bucketCount_ chain heads
  uint32_t bucketCount_;
  uint32_t count_;        // entries
  FastMutexSem mutex_;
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
