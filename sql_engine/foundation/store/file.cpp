// File: transfers go to the descriptor (the platform layer's, os_file.h), or
// to the page cache when the file is cached.
#include "sql_engine/foundation/store/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "sql_engine/foundation/platform/hot_tls.h"
#include "sql_engine/foundation/platform/os_file.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/store/page_cache.h"
#include "sql_engine/foundation/store/store_diag.h"
#include "sql_engine/foundation/store/sync_helpers.h"

namespace lomasql {
namespace {

// Gives one named file sequential and positioned access, whole-file operations and durable
// flushes. Opening attaches the descriptor to the page cache, and from then on a non-null cached_
// decides which way a transfer goes. The sequential calls share position_, while the calls that
// take an offset leave it alone. dirty_ notes writes that still need a sync, which flush performs
// after writing cached pages back. Closing inside a ReopenScope parks the descriptor for the next
// matching open of the same thread instead of releasing it. Error texts are built from errno, so
// errno must survive until setError runs.
int flagsForType(int32_t type) {
  switch (type) {
    case 1: case 9: return O_RDWR | O_CREAT;
    case 2: case 8: case 10: return O_RDWR;
    case 5: return O_RDWR | O_CREAT | O_EXCL;
    case 16: return O_RDWR | O_TRUNC;
    case 17: return O_RDWR | O_CREAT | O_TRUNC;
    default: return O_RDONLY;
  }
}

// Created files get mode 0600: table files hold the insurer's data.
int openName(const std::string& name, int flags) { return os::open(name, flags); }

}  // namespace

File::File() : access_(kReadOnly), handle_(-1), dirty_(0), position_(0) {}

// A null name becomes the empty name, which open refuses.
File::File(const char* name, int32_t access)
    : access_(access), handle_(-1), name_(name != nullptr ? name : ""), dirty_(0), position_(0) {}

// Inside a ReopenScope this hands the descriptor to the scope, so it can outlive the object.
File::~File() { close(); }

// An open file answers 1 at once, whatever type is asked for. With kReadWriteOrRead the open is
// tried for read and write, then read-only, and access_ ends up as the mode that worked.
int32_t File::open(int32_t type) {
  if (isOpen()) return 1;
  if (name_.empty()) return 0;
  bool fallback = access_ == kReadWriteOrRead;
  // Comes before access_ is narrowed to kReadWrite, because a parked read-only descriptor also
  // satisfies kReadWriteOrRead.
  if (takeKept(flagsForType(type))) return 1;
  if (fallback) access_ = kReadWrite;
  // Read-only access ignores the type, so it neither creates nor empties a file, even with type
  // 17.
  int flags = (access_ == kReadWrite || access_ == kWriteOnly) ? flagsForType(type) : O_RDONLY;
  if ((flags & O_CREAT) != 0 && file_faults::shouldFail(file_faults::kCreate)) {
    errno = ENOSPC;
  } else {
    handle_ = openName(name_, flags);
  }
  if (handle_ < 0 && fallback) {
    access_ = kReadOnly;
    handle_ = openName(name_, O_RDONLY);
    // Both attempts failed: the original wish is restored, so that a later open tries both modes
    // again.
    if (handle_ < 0) access_ = kReadWriteOrRead;
  }
  if (handle_ < 0) {
    handle_ = -1;
    // A link or what is no regular file under the name is refused for what
    // it is, which no caller could tell in its own words.
    const int e = errno;
    const std::string refusal = os::refusalText(name_, e);
    if (!refusal.empty()) lastError_ = refusal;
    // Put back in case refusalText changed it; the caller can still read why the open failed.
    errno = e;
  }
  position_ = 0;
  dirty_ = 0;
  if (isOpen()) {
    // True for types 16 and 17 with write access. After a fallback to read-only nothing was
    // truncated, and access_ already says so.
    const bool emptied = access_ != kReadOnly && (flagsForType(type) & O_TRUNC) != 0;
    cached_ = page_cache::attach(handle_, name_, access_ != kReadOnly, emptied, !wantsCache_);
    // A window filled through an earlier attachment must not answer reads of this one.
    windowStart_ = -1;
  }
  return isOpen() ? 1 : 0;
}

// Closing a closed file succeeds. Inside a ReopenScope the 1 only means that the descriptor was
// parked; write-back and its possible failure come with release.
int32_t File::close() {
  if (!isOpen()) return 1;
  if (keepForReopen()) return 1;
  return release();
}

// Gives up the cache first and then the descriptor it was attached with. A failed write-back does
// not stop the close, but the answer is 0 if either step failed.
int32_t File::release() {
  int32_t result = 1;
  if (cached_ != nullptr) {
    // The last chance for the cached changes to reach the file: a failure is
    // told as a warning, the way a failing close is.
    const bool written = page_cache::detach(cached_);
    cached_ = nullptr;
    windowStart_ = -1;
    if (!written) {
      // Saved before the warning is put together, which may change errno, and restored for
      // setError.
      int e = errno;
      store_diag::warning("Error writing file " + name_ + "( " + std::to_string(handle_) +
                          ") errno: " + std::to_string(e) + " error: " + std::strerror(e));
      errno = e;
      setError("error writing");
      result = 0;
    }
  }
  // The descriptor is gone whatever the answer (os_file.h): a number kept
  // after a failed close would be closed again, or read and written, once
  // the system has given it to another file. The failure (a write the
  // system could not complete, say) is the caller's to report, as a
  // failed write is.
  bool closed = os::close(handle_) == 0 || errno == EINTR;
  // The simulated failure comes after the real close, so no descriptor leaks.
  if (closed && file_faults::shouldFail(file_faults::kClose)) {
    errno = EIO;
    closed = false;
  }
  const int32_t number = handle_;
  handle_ = -1;
  dirty_ = 0;
  if (!closed) {
    const int e = errno;
    store_diag::warning("Error closing file " + name_ + "( " + std::to_string(number) +
                        ") errno: " + std::to_string(e) + " error: " + std::strerror(e));
    errno = e;
    setError("error closing");
    return 0;
  }
  return result;
}

// ---- reopen scope ----

struct File::ReopenScope::Kept {
  // Name, access and cache wish are what a reopening File must match. The descriptor and the cache
  // attachment belong to the list until takeKept removes the entry or the scope ends.
  std::string name;
  int32_t access;
  bool wantsCache;
  int handle;
  CachedFile* cached;
};

namespace {
LOMASQL_HOT_TLS thread_local File::ReopenScope* reopenScope = nullptr;  // the innermost scope of the thread
}  // namespace

// Scopes nest as a chain through outer_, so they must end in reverse order on the thread that
// began them.
File::ReopenScope::ReopenScope() : kept_(new std::vector<Kept>), outer_(reopenScope) { reopenScope = this; }

File::ReopenScope::~ReopenScope() {
  // Done before the loop, so that nothing can be parked in this list while it is being walked.
  reopenScope = outer_;
  // What nobody opened again is closed the way close() closes it.
  for (const Kept& k : *kept_) {
    File leftover(k.name.c_str(), k.access);
    leftover.handle_ = k.handle;
    leftover.cached_ = k.cached;
    // Calls release and not close, which would park the descriptor again in an outer scope.
    leftover.release();
    leftover.handle_ = -1;  // closed, or beyond saving: never closed twice
  }
}

// Moves the descriptor and cache attachment to the innermost scope and leaves this object looking
// closed. Without a scope nothing changes, and close goes on to release.
bool File::keepForReopen() {
  ReopenScope* scope = reopenScope;
  if (scope == nullptr) return false;
  scope->kept_->push_back({name_, access_, wantsCache_, handle_, cached_});
  handle_ = -1;
  cached_ = nullptr;
  windowStart_ = -1;
  dirty_ = 0;
  return true;
}

bool File::takeKept(int flags) {
  ReopenScope* scope = reopenScope;
  // A parked descriptor cannot empty the file or fail because the name exists, so opens that ask
  // for either must go to the system.
  if (scope == nullptr || (flags & (O_TRUNC | O_EXCL)) != 0) return false;
  std::vector<ReopenScope::Kept>& kept = *scope->kept_;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    // A wish for kReadWriteOrRead takes an entry parked as kReadWrite or kReadOnly, and access_
    // then becomes the mode of that entry. Other wishes need the same mode.
    const bool accessFits = it->access == access_ || (access_ == kReadWriteOrRead && it->access != kWriteOnly);
    if (it->name != name_ || !accessFits || it->wantsCache != wantsCache_) continue;
    access_ = it->access;
    handle_ = it->handle;
    cached_ = it->cached;
    kept.erase(it);
    position_ = 0;
    dirty_ = 0;
    windowStart_ = -1;
    return true;
  }
  return false;
}

// Closes under the old name, which the parked entry or a warning still needs. A null or empty name
// answers 0, yet the file is closed and its name cleared all the same.
int32_t File::setName(const char* name) {
  close();
  position_ = 0;
  if (name == nullptr || *name == '\0') {
    name_.clear();
    return 0;
  }
  name_ = name;
  return 1;
}

// Answers the number of bytes read, which is smaller than count at the end of the file. 0 can mean
// the end, a refused call or an error; only an error sets lastError_.
int32_t File::read(void* buffer, int32_t count) {
  if (!isOpen() || access_ == kWriteOnly || access_ == kReadWriteOrRead || buffer == nullptr ||
      count <= 0)
    return 0;
  if (cached_ != nullptr) {
    int32_t n = page_cache::read(cached_, position_, buffer, count);
    if (n < 0) {
      setError("error reading");
      return 0;
    }
    position_ += n;
    return n;
  }
  auto* p = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = os::read(handle_, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      setError("error reading");
      return 0;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  const int64_t pos = os::seek(handle_, 0, SEEK_CUR);
  position_ = pos < 0 ? position_ : static_cast<int32_t>(pos);
  return done;
}

// Answers count or 0, not a partial count. After a 0 on the uncached path, some of the bytes may
// already be in the file.
int32_t File::write(const void* buffer, int32_t count) {
  if (!isOpen() || access_ == kReadOnly || buffer == nullptr || count <= 0) return 0;
  if (file_faults::shouldFail(file_faults::kWrite)) {
    errno = ENOSPC;
    setError("error writing");
    return 0;
  }
  if (cached_ != nullptr) {
    // Added in 64 bits, since position 2147483000 plus 1000 would overflow 32. The check comes
    // before the cache is touched, so a refused write changes nothing.
    if (int64_t{position_} + count > kMaxPosition) {
      errno = EFBIG;
      setError("error writing");
      return 0;
    }
    if (!page_cache::write(cached_, position_, buffer, count)) {
      setError("error writing");
      return 0;
    }
    position_ += count;
    dirty_ = 1;
    return count;
  }
  const auto* p = static_cast<const char*>(buffer);
  // A sequential write is journalled with offset -1, where writeAt passes its real offset.
  file_faults::journalWrite(handle_, name_, -1, buffer, count);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = os::write(handle_, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      setError("error writing");
      return 0;
    }
    done += static_cast<int32_t>(n);
  }
  const int64_t pos = os::seek(handle_, 0, SEEK_CUR);
  position_ = pos < 0 ? position_ : static_cast<int32_t>(pos);
  dirty_ = 1;
  return done;
}

// Returns the file so that calls can be chained; a failed write therefore shows only in
// lastError_. Null text is skipped.
File& File::writeText(const char* text) {
  if (text != nullptr) write(text, static_cast<int32_t>(std::strlen(text)));
  return *this;
}

// All or nothing: 1 when count bytes arrived, otherwise 0. Asking for 100 bytes at offset 950 of a
// 1000-byte file finds 50 and answers 0, and the buffer may be partly filled by then.
int32_t File::readAt(int64_t offset, void* buffer, int32_t count) {
  if (!isOpen() || access_ == kWriteOnly || buffer == nullptr || count <= 0 || offset < 0) return 0;
  if (cached_ != nullptr) {
    int32_t n = page_cache::read(cached_, offset, buffer, count);
    if (n == count) return 1;
    // An errno of 0 makes setError report the end of the file instead of a stale system error.
    if (n >= 0) errno = 0;  // the end of the file
    setError("error reading");
    return 0;
  }
  auto* p = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = os::pread(handle_, p + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      setError("error reading");
      return 0;
    }
    if (n == 0) {
      errno = 0;
      setError("error reading");
      return 0;
    }
    done += static_cast<int32_t>(n);
  }
  return 1;
}

int32_t File::readOnce(int64_t offset, void* buffer, int32_t count) {
  // Uncached files and bad arguments go to readAt, which serves or refuses them by its own checks.
  if (cached_ == nullptr || !isOpen() || access_ == kWriteOnly || buffer == nullptr || count <= 0 || offset < 0)
    return readAt(offset, buffer, count);
  const int32_t n = page_cache::readOnce(cached_, offset, buffer, count);
  if (n == count) return 1;
  if (n >= 0) errno = 0;  // the end of the file
  setError("error reading");
  return 0;
}

// Serves small neighbouring reads from a private copy of a stretch of the file. If a refill at
// 4096 got 8192 bytes, 100 bytes at 4200 are copied from place 104 of the window, while 100 bytes
// at 12250 would end past 12288 and miss. With refill false a miss leaves the window where it is
// and goes to readAt.
int32_t File::readNear(int64_t offset, void* buffer, int32_t count, bool refill) {
  if (cached_ == nullptr || !isOpen() || access_ == kWriteOnly || buffer == nullptr || count <= 0 ||
      count > kWindowBytes || offset < 0) {
    return readAt(offset, buffer, count);
  }
  // Read before the bytes: a change after this point only makes the copy
  // look older than it is.
  const uint64_t mark = page_cache::changeMark(cached_);
  // The mark must still be the one taken at the refill; any other value means the cached file has
  // changed and the copy may be stale.
  bool inside = windowStart_ >= 0 && mark == windowMark_ && offset >= windowStart_ &&
                offset + count <= windowStart_ + windowLength_;
  if (!inside && refill) {
    if (!window_) window_ = std::make_unique<uint8_t[]>(kWindowBytes);
    // Invalid while the buffer is overwritten: after a failed or short read the old range would
    // describe bytes that are gone.
    windowStart_ = -1;
    const int32_t n = page_cache::read(cached_, offset, window_.get(), kWindowBytes);
    // Near the end of the file fewer than kWindowBytes arrive. That is enough if the request is
    // covered, and windowLength_ keeps the true length.
    if (n >= count) {
      windowStart_ = offset;
      windowLength_ = n;
      windowMark_ = mark;
      inside = true;
    }
  }
  if (!inside) return readAt(offset, buffer, count);
  std::memcpy(buffer, window_.get() + (offset - windowStart_), static_cast<size_t>(count));
  return 1;
}

void File::prefetchAt(int64_t offset, int32_t count) const {
  if (cached_ != nullptr && isOpen()) page_cache::prefetch(cached_, offset, count);
}

void File::prefetchEach(const int64_t* offsets, size_t n, int32_t count) const {
  if (cached_ != nullptr && isOpen()) page_cache::prefetchEach(cached_, offsets, n, count);
}

// An uncached file answers 0 however often it is written, so equal marks prove something only for
// a cached one.
uint64_t File::changeMark() const { return cached_ != nullptr ? page_cache::changeMark(cached_) : 0; }

// Answers 1 or 0, unlike write, which answers a byte count.
int32_t File::writeAt(int64_t offset, const void* buffer, int32_t count) {
  if (!isOpen() || access_ == kReadOnly || buffer == nullptr || count <= 0 || offset < 0) return 0;
  if (file_faults::shouldFail(file_faults::kWrite)) {
    errno = ENOSPC;
    setError("error writing");
    return 0;
  }
  if (cached_ != nullptr) {
    if (!page_cache::write(cached_, offset, buffer, count)) {
      setError("error writing");
      return 0;
    }
    dirty_ = 1;
    return 1;
  }
  const auto* p = static_cast<const char*>(buffer);
  file_faults::journalWrite(handle_, name_, offset, buffer, count);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = os::pwrite(handle_, p + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      setError("error writing");
      return 0;
    }
    done += static_cast<int32_t>(n);
  }
  dirty_ = 1;
  return 1;
}

// Origin 1 counts from the current position, 2 from the end, anything else from the start. The
// result must fit the 32-bit position_: offset -150 from position 100 gives -50 and is refused
// with EINVAL.
int32_t File::seekFrom(int64_t offset, int32_t origin) {
  if (!isOpen()) return 0;
  if (cached_ != nullptr) {
    // The descriptor's own offset plays no part for a cached file, and the end is taken from the
    // cache's size.
    const int64_t base = origin == 1 ? position_ : origin == 2 ? static_cast<int64_t>(size64()) : 0;
    const int64_t pos = base + offset;
    if (pos < 0 || pos > INT32_MAX) {
      errno = pos < 0 ? EINVAL : EFBIG;
      setError("error positioning");
      return 0;
    }
    position_ = static_cast<int32_t>(pos);
    return 1;
  }
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  const int64_t pos = os::seek(handle_, offset, whence);
  if (pos < 0 || pos > INT32_MAX) {
    // The seek itself succeeded, so errno holds no reason yet.
    if (pos >= 0) errno = EFBIG;
    setError("error positioning");
    return 0;
  }
  position_ = static_cast<int32_t>(pos);
  return 1;
}

namespace {

// Puts a descriptor's data on the device. The size counts as data, so a
// grown file reads back whole; only the time stamps may lag behind, which
// nothing here relies on, and so the cheaper data-only sync suffices.
bool syncData(int fd) { return os::syncData(fd); }

}  // namespace

// First half of a flush: 0 means nothing to do, -1 a failure already recorded, 1 that the
// descriptor must now be synced and the outcome given to endSync. The split lets flushTogether run
// many syncs at once.
int File::beginSync() {
  if (!isOpen()) return 0;
  // Another File of the same file may have left changes in the cache.
  const bool pagesDirty = cached_ != nullptr && page_cache::hasDirtyPages(cached_);
  if (dirty_ == 0 && !pagesDirty) return 0;
  // Must precede the sync, which can cover only what has left the page cache.
  if (pagesDirty && !page_cache::writeBack(cached_)) {
    setError("error writing");
    return -1;
  }
  if (file_faults::shouldFail(file_faults::kFlush)) {
    errno = EIO;
    setError("error flushing");
    return -1;
  }
  return 1;
}

// Clears dirty_ only on success, so the next flush after a failure tries again.
int32_t File::endSync(bool synced) {
  if (!synced) {
    setError("error flushing");
    return 0;
  }
  file_faults::journalFlush(name_);
  // The cache may journal the file under another name than this object uses; the flush is then
  // recorded under both.
  if (cached_ != nullptr && page_cache::journalName(cached_) != name_)
    file_faults::journalFlush(page_cache::journalName(cached_));
  dirty_ = 0;
  return 1;
}

int32_t File::flush() {
  const int begun = beginSync();
  if (begun <= 0) return begun == 0 ? 1 : 0;
  const bool synced = syncData(handle_);
  return endSync(synced);
}

// One failure does not stop the other files. each may be null; null entries in files are skipped
// and count as 1. For dirty files A, null, B the list to sync is A, B with places 0, 2, so if only
// B fails, each becomes 1, 1, 0.
int32_t File::flushTogether(File* const* files, uint32_t count, int32_t* each) {
  // Each file's own work (write-back, fault check) in turn; then the syncs,
  // which the device can serve together, at once; then the bookkeeping.
  std::vector<File*> toSync;
  std::vector<uint32_t> places;  // where each synced file stands in files
  int32_t ok = 1;
  for (uint32_t i = 0; i < count; ++i) {
    if (each != nullptr) each[i] = 1;
    if (files[i] == nullptr) continue;
    const int begun = files[i]->beginSync();
    if (begun < 0) {
      ok = 0;
      if (each != nullptr) each[i] = 0;
    }
    if (begun > 0) {
      toSync.push_back(files[i]);
      places.push_back(i);
    }
  }
  if (toSync.empty()) return ok;
  std::vector<int> fds(toSync.size());
  for (size_t i = 0; i < toSync.size(); ++i) fds[i] = toSync[i]->handle_;
  // The trailing parentheses start every entry as false, so a sync counts as failed until reported
  // done.
  std::unique_ptr<bool[]> synced(new bool[toSync.size()]());
  sync_helpers::syncAtOnce(fds.data(), synced.get(), static_cast<uint32_t>(toSync.size()), syncData);
  for (size_t i = 0; i < toSync.size(); ++i) {
    if (toSync[i]->endSync(synced[i]) == 0) {
      ok = 0;
      if (each != nullptr) each[places[i]] = 0;
    }
  }
  return ok;
}

int32_t File::sync() {
  if (!isOpen()) return 1;
  dirty_ = 1;  // whoever wrote the file last, its bytes are to reach the disk
  return flush();
}

uint32_t File::size() const {
  const uint64_t bytes = size64();
  // Clamped instead of wrapped: a file of 5000000000 bytes answers 4294967295, not 705032704.
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// A closed file is measured by its name. 0 also stands for a failed query, so it does not prove
// that the file is empty.
uint64_t File::size64() const {
  if (cached_ != nullptr) return page_cache::size(cached_);
  os::FileStatus st;
  if (isOpen()) {
    if (!os::status(handle_, &st)) return 0;
  } else if (name_.empty() || !os::pathStatus(name_, &st)) {
    return 0;
  }
  return st.size;
}

bool File::exists() const { return !name_.empty() && fileExists(name_.c_str()); }

int32_t File::remove() {
  if (!exists() || access_ == kReadOnly) return 0;
  close();
  if (file_faults::shouldFail(file_faults::kRemove)) return 0;
  return os::remove(name_) ? 1 : 0;
}

// The file is closed afterwards, and name_ follows only when the rename succeeded.
int32_t File::rename(const char* newName) {
  if (!exists() || newName == nullptr || *newName == '\0' || access_ == kReadOnly) return 0;
  close();
  if (file_faults::shouldFail(file_faults::kRename)) return 0;
  if (!os::rename(name_, newName)) return 0;
  name_ = newName;
  position_ = 0;
  return 1;
}

// Copies through one memory block as large as the file. An empty source or one above INT32_MAX
// bytes answers 0 before the target is touched. The source is closed first and stays closed.
int32_t File::copyTo(const char* target) {
  if (!exists() || target == nullptr || *target == '\0') return 0;
  if (close() == 0) return 0;
  int in = openName(name_, O_RDONLY);
  if (in < 0) return 0;
  // Another File may hold changes of this file in the cache: copy what it sees.
  CachedFile* shared = page_cache::attach(in, name_, false, false, true);
  bool ok = false;
  int out = -1;
  os::FileStatus st;
  const bool sized = shared != nullptr || os::status(in, &st);
  const uint64_t bytes = shared != nullptr ? page_cache::size(shared) : sized ? st.size : 0;
  if (sized && bytes > 0 && bytes <= INT32_MAX && !file_faults::shouldFail(file_faults::kCopy)) {
    out = openName(target, O_WRONLY | O_CREAT | O_TRUNC);
    if (out >= 0) {
      std::vector<char> block(static_cast<size_t>(bytes));
      size_t got = 0;
      if (shared != nullptr) {
        const int32_t n = page_cache::read(shared, 0, block.data(), static_cast<int32_t>(bytes));
        got = n > 0 ? static_cast<size_t>(n) : 0;
      }
      while (shared == nullptr && got < block.size()) {
        ssize_t n = os::read(in, block.data() + got, block.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      size_t put = 0;
      // Nothing is written unless the whole source was read.
      while (got == block.size() && put < block.size()) {
        ssize_t n = os::write(out, block.data() + put, block.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += static_cast<size_t>(n);
      }
      // The copy counts only once it is complete and synced to the device.
      ok = got == block.size() && put == block.size() && os::syncAll(out);
    }
  }
  if (shared != nullptr) page_cache::detach(shared);
  os::close(in);
  if (out >= 0 && (os::close(out) != 0 || file_faults::shouldFail(file_faults::kClose))) ok = false;
  // An incomplete target is deleted; what stood there before was already lost to O_TRUNC. A target
  // that could not be opened is left alone.
  if (!ok && out >= 0) os::remove(target);
  return ok ? 1 : 0;
}

void File::setError(const char* message) {
  // Read first, because building the text may change errno.
  int e = errno;
  // A read that ran into the end of the file has no system error: say so
  // instead of the system's text for 0 ("Success").
  const char* why = e == 0 ? "past the end of the file" : std::strerror(e);
  lastError_ = std::string(message) + " " + name_ + ", " + why + "[" + std::to_string(e) + "])";
}

bool fileExists(const char* name) {
  if (name == nullptr) return false;
  os::FileStatus st;
  return os::pathStatus(name, &st);
}

// The unsigned char keeps byte 0xFF as 255, distinct from the -1 that stands for a null file, the
// end or an error.
int32_t readChar(File* file) {
  if (file == nullptr) return -1;
  unsigned char c;
  if (file->read(&c, 1) != 1) return -1;
  return c;
}

bool syncDirectory(const std::string& dir) { return os::syncDirectory(dir); }

}  // namespace lomasql
