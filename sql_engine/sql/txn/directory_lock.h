// DirectoryLock: keeps a second driver, in this process or another, off a
// database directory while one driver works in it. The lock is an exclusive
// lock on the file "sql.lck" in the directory (created with mode 0600 and
// left in place); the system releases it when the holder closes it or its
// process ends, also by a kill, so a crashed holder never leaves the
// directory locked.
//
// Contracts: not a heap object (it owns a system handle); a heap object
// holds it through a SystemPtr. acquire() never waits.
#pragma once

#include <string>

namespace lomasql {

class DirectoryLock {
 public:
  static constexpr const char* kFileName = "sql.lck";

  DirectoryLock() = default;
  ~DirectoryLock();  // releases
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Takes the directory's lock; false when another holder has it or the
  // lock file cannot be made (errorText() says which).
  bool acquire(const std::string& directory);
  void release();
  bool held() const { return handle_ >= 0; }
  // Whether the held lock file is still the directory's "sql.lck": false
  // once the directory was removed, replaced or moved away, or the file
  // deleted, since the lock was taken (the held file then guards nothing).
  bool inPlace(const std::string& directory) const;
  const std::string& errorText() const { return error_; }

 private:
  int handle_ = -1;    // descriptor of the lock file, -1 when not held
  std::string error_;  // why the last acquire failed
};

}  // namespace lomasql
