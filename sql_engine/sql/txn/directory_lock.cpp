// DirectoryLock over the platform's exclusive file lock (flock, LockFileEx):
// the lock belongs to the open file, so two opens in one process exclude each
// other as two processes do.
#include "sql_engine/sql/txn/directory_lock.h"

#include <cerrno>
#include <cstring>

#include "sql_engine/foundation/platform/os_file.h"

namespace lomasql {

// Holds a directory by keeping an exclusively locked file in it open. acquire() stores the
// descriptor only once the lock is won, and that descriptor is the whole held state: inPlace()
// compares it with the file now at the path, and release(), also run on destruction, gives it up.
DirectoryLock::~DirectoryLock() { release(); }

namespace {

// "/db" and "/db/" both give "/db/sql.lck"; an empty directory gives the bare file name, relative
// to the working directory.
std::string lockFilePath(const std::string& directory) {
  std::string path = directory.empty() ? std::string(DirectoryLock::kFileName) : directory;
  if (!directory.empty() && path.back() != '/') path += '/';
  if (!directory.empty()) path += DirectoryLock::kFileName;
  return path;
}

}  // namespace

bool DirectoryLock::acquire(const std::string& directory) {
  if (held()) return true;
  const std::string path = lockFilePath(directory);
  const int fd = os::open(path, O_RDWR | O_CREAT);
  if (fd < 0) {
    // Saved at once, since the calls that word the error may change errno.
    const int e = errno;
    const std::string refusal = os::refusalText(path, e);
    error_ = refusal.empty() ? "cannot open lock file " + path + ", " + std::strerror(e) : refusal;
    return false;
  }
  if (!os::lockExclusive(fd)) {
    error_ = errno == EWOULDBLOCK ? "database directory in use: " + directory
                                  : "cannot lock " + path + ", " + std::strerror(errno);
    os::close(fd);
    return false;
  }
  handle_ = fd;
  error_.clear();
  return true;
}

bool DirectoryLock::inPlace(const std::string& directory) const {
  if (!held()) return false;
  os::FileStatus heldFile;
  os::FileStatus named;
  if (!os::status(handle_, &heldFile) || !os::pathStatus(lockFilePath(directory), &named)) return false;
  // Device and inode together identify a file, so a new file under the same name does not match.
  return heldFile.device == named.device && heldFile.inode == named.inode;
}

void DirectoryLock::release() {
  // Makes a repeated release, or one without a lock, do nothing.
  if (handle_ < 0) return;
  os::unlock(handle_);
  os::close(handle_);
  handle_ = -1;
}

}  // namespace lomasql
