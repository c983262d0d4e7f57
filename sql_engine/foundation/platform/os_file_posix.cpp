// The POSIX side of the platform layer: the calls themselves, retried when
// a signal interrupts them.
#include "sql_engine/foundation/platform/os_file.h"

#include <cerrno>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lomasql::os {

// Opens first and then judges the descriptor, not the path, so the file checked is the very one
// returned even if the name is replaced meanwhile. A refusal leaves kIsLink or kNotRegular in
// errno, which refusalText() turns into words.
int open(const std::string& path, int flags) {
  // Non-blocking, so that a pipe opens (or fails) at once and is refused
  // below; no terminal a device name might open becomes the process's.
  int fd;
  do {
    // O_NOFOLLOW makes a link as the last name part fail, on Linux with ELOOP, the value of
    // kIsLink. The mode 0600 counts only when O_CREAT creates the file.
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A directory opened for writing, a pipe without reader or a socket.
    if (errno == EISDIR || errno == ENXIO) errno = kNotRegular;
    return -1;
  }
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    // Taken before the close below, which may overwrite errno.
    const int e = known ? kNotRegular : errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
  // O_NONBLOCK is taken out.
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

std::string refusalText(const std::string& path, int error) {
  if (error == kIsLink) return path + " is a symbolic link, which is not followed";
  if (error == kNotRegular) return path + " is not a regular file";
  return std::string();
}

// Not repeated on EINTR: the number may already belong to a file another thread has just opened,
// and a second close would hit that one.
int close(int fd) { return ::close(fd); }
// A single system call, which may move fewer bytes than count; 0 from read means the end of the
// file.
ssize_t read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
ssize_t write(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }

ssize_t pread(int fd, void* buffer, size_t count, int64_t offset) {
  return ::pread(fd, buffer, count, static_cast<off_t>(offset));
}

ssize_t pwrite(int fd, const void* buffer, size_t count, int64_t offset) {
  return ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
}

int64_t seek(int fd, int64_t offset, int whence) {
  return static_cast<int64_t>(::lseek(fd, static_cast<off_t>(offset), whence));
}

bool syncData(int fd) {
#if defined(__linux__)
  return ::fdatasync(fd) == 0;
#else
  return ::fsync(fd) == 0;
#endif
}

bool syncAll(int fd) { return ::fsync(fd) == 0; }

bool truncate(int fd, int64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

// Both descriptors share one position and one flock lock, so a seek or unlock() through either
// acts on both.
int duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

namespace {

void fill(const struct stat& st, FileStatus* out) {
  // A negative size would become huge in the unsigned field: -1 would read as 2^64 - 1.
  out->size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
  out->device = static_cast<uint64_t>(st.st_dev);
  out->inode = static_cast<uint64_t>(st.st_ino);
  out->regular = S_ISREG(st.st_mode);
}

}  // namespace

bool status(int fd, FileStatus* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  fill(st, out);
  return true;
}

bool pathStatus(const std::string& path, FileStatus* out) {
  struct stat st;
  // Follows links, unlike open(): a link to a regular file reports regular = true here, yet open()
  // refuses that name.
  if (::stat(path.c_str(), &st) != 0) return false;
  fill(st, out);
  return true;
}

bool remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }
bool rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }
bool link(const std::string& from, const std::string& to) { return ::link(from.c_str(), to.c_str()) == 0; }

bool syncDirectory(const std::string& directory) {
  // A directory, which open() refuses; the database directory may be a link.
  const std::string where = directory.empty() ? std::string(".") : directory;
  int fd;
  do {
    fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::vector<std::string> listFiles(const std::string& directory, const std::string& pattern) {
  std::vector<std::string> names;
  const std::string where = directory.empty() ? std::string(".") : directory;
  DIR* dir = ::opendir(where.c_str());
  // A directory that cannot be opened gives the same empty list as one without matches.
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (::fnmatch(pattern.c_str(), entry->d_name, 0) != 0) continue;
    struct stat st;
    // An entry removed since readdir returned it fails stat and is left out.
    if (::stat((where + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

bool lockExclusive(int fd) {
  int rc;
  do {
    // The lock belongs to the open file, not the process, so a second open() of the same file
    // conflicts even within one process.
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

void unlock(int fd) { ::flock(fd, LOCK_UN); }

uint32_t processId() { return static_cast<uint32_t>(::getpid()); }

}  // namespace lomasql::os
