// DirectoryLock over flock(): the lock belongs to the open file description,
// so two opens in one process exclude each other as two processes do.
#include "sql_engine/sql/txn/directory_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lomasql {

DirectoryLock::~DirectoryLock() { release(); }

namespace {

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
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = "cannot open lock file " + path + ", " + std::strerror(errno);
    return false;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error_ = errno == EWOULDBLOCK ? "database directory in use: " + directory
                                  : "cannot lock " + path + ", " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  handle_ = fd;
  error_.clear();
  return true;
}

bool DirectoryLock::inPlace(const std::string& directory) const {
  if (!held()) return false;
  struct stat heldFile {};
  struct stat named {};
  if (::fstat(handle_, &heldFile) != 0 || ::stat(lockFilePath(directory).c_str(), &named) != 0) return false;
  return heldFile.st_dev == named.st_dev && heldFile.st_ino == named.st_ino;
}

void DirectoryLock::release() {
  if (handle_ < 0) return;
  ::flock(handle_, LOCK_UN);
  ::close(handle_);
  handle_ = -1;
}

}  // namespace lomasql
