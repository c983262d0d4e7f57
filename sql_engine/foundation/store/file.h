// One operating-system file under a name: descriptor-based, positioned reads
// and writes, flush to disk, rename, remove and whole-file copy, with the text
// of the last failure kept for the caller's error message.
// Contracts: every operation reports failure by its result (0, or -1 for
// readChar) and never throws; files are created with mode 0600.
// The table files turn on the page cache (page_cache.h) before opening: their
// transfers then go to cached pages, which reach the file at flush(), at
// close() or when the cache evicts them; flush() alone makes them durable.
// Any File opened on a file that is cached joins its pages, so every File of
// the process sees the same bytes. A cached File keeps its position itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lomasql {

class CachedFile;

class File {
 public:
  // Access modes.
  enum : int32_t { kReadOnly = 0, kReadWrite = 1, kWriteOnly = 2, kReadWriteOrRead = 3 };
  // Open types used by the engine (see open()).
  // The largest file position: positions are 32-bit signed.
  static constexpr int64_t kMaxPosition = INT32_MAX;
  enum : int32_t { kOpenOrCreate = 9, kOpenExisting = 10, kCreateNew = 5, kTruncate = 16,
                   kCreateOrTruncate = 17 };

  File();
  File(const char* name, int32_t access);
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const std::string& name() const { return name_; }
  bool isOpen() const { return handle_ != -1; }
  int32_t access() const { return access_; }
  int32_t setAccess(int32_t mode) { access_ = mode; return 1; }
  int32_t position() const { return position_; }
  bool dirty() const { return dirty_ != 0; }

  // 1 when the file is open afterwards. Mode 3 settles to 1, or to 0 when
  // only reading is allowed. A failed open stores no error text, but for a
  // name that is a link or no regular file, which is never opened (see
  // os_file.h): the text says so.
  int32_t open(int32_t type);
  // Closed afterwards in every case; 0 when the close failed (the cached
  // changes could not be written, or the system reported an error), with a
  // warning line and the error text: what was written may not be in the
  // file, so the caller fails as after a failed write.
  int32_t close();

  // While one lives on a thread, a File that thread closes keeps its
  // descriptor (and its share of the cached pages) for the next open of the
  // same name, access and caching on that thread, which then takes it
  // instead of asking the system; what is not taken again is closed, as
  // close() would have, when the scope ends. For closing files and opening
  // them again at once to reread what they hold: the caller keeps the files
  // from being renamed, removed or truncated while the scope lives, and
  // opens that create or truncate never take a kept descriptor.
  class ReopenScope {
   public:
    ReopenScope();
    ~ReopenScope();
    ReopenScope(const ReopenScope&) = delete;
    ReopenScope& operator=(const ReopenScope&) = delete;

   private:
    friend class File;
    struct Kept;
    std::unique_ptr<std::vector<Kept>> kept_;  // descriptors closed and not yet opened again
    ReopenScope* outer_;                       // the scope this one is inside, or null
  };
  // Closes the file and takes the new name; 0 when the name is empty.
  virtual int32_t setName(const char* name);

  // Bytes moved; 0 when refused (closed, wrong mode, null buffer, count 0) or failed.
  int32_t read(void* buffer, int32_t count);
  int32_t write(const void* buffer, int32_t count);
  // Write one byte, or a text without its NUL; both return the file.
  File& writeChar(char c) { write(&c, 1); return *this; }
  File& writeText(const char* text);
  // Reads exactly count bytes at offset; 0 (with the error text) otherwise.
  int32_t readAt(int64_t offset, void* buffer, int32_t count);
  // readAt for a reader going front to back: a cached File serves it from
  // a private copy of the bytes it read last (a window of kWindowBytes)
  // while the cache's change mark says they are unchanged, without the
  // cache's mutex. A read outside the window copies the window starting there first
  // when refill is set; otherwise, and for an uncached File, it is readAt.
  // The result is readAt's in every case.
  int32_t readNear(int64_t offset, void* buffer, int32_t count, bool refill);
  // readAt for bytes read once in a pass over a file larger than the page
  // cache: a cached File gives the same bytes without keeping the pages it
  // does not hold (page_cache::readOnce); otherwise it is readAt.
  int32_t readOnce(int64_t offset, void* buffer, int32_t count);
  // page_cache::prefetch of a cached File; nothing for an uncached one.
  void prefetchAt(int64_t offset, int32_t count) const;
  // prefetchAt of count bytes at each of the n offsets.
  void prefetchEach(const int64_t* offsets, size_t n, int32_t count) const;
  static constexpr int32_t kWindowBytes = 16384;
  // Writes exactly count bytes at offset; 0 (with the error text) otherwise.
  int32_t writeAt(int64_t offset, const void* buffer, int32_t count);
  int32_t seek(int64_t offset) { return seekFrom(offset, 0); }
  int32_t seekFrom(int64_t offset, int32_t origin);
  // Puts what this File wrote on the disk (nothing to do when it wrote
  // nothing since the last flush); 1 on success.
  int32_t flush();
  // The same whatever this File wrote: also another process's writes that
  // may still sit in the system's cache reach the disk.
  int32_t sync();
  // flush() of several files (null entries skipped) whose syncs overlap, so
  // that the device serves them together; 1 when every one succeeded. The
  // files must be distinct and not used by another thread meanwhile. With
  // each given, each[i] is 1 when file i (or its null entry) succeeded.
  static int32_t flushTogether(File* const* files, uint32_t count, int32_t* each = nullptr);
  uint32_t size() const;
  // The size without the 32-bit cut; 0 when it cannot be had.
  uint64_t size64() const;
  bool exists() const;

  int32_t remove();
  int32_t rename(const char* newName);
  int32_t renameTo(const char* newName) { return rename(newName); }
  // Byte copy of the whole (non-empty) file to target, flushed to disk; the
  // target is removed again after a failure. The file stays closed.
  int32_t copyTo(const char* target);

  // Makes the next opens cache the file (the table files do so at birth).
  void usePageCache() { wantsCache_ = true; }
  // Whether the transfers go through the page cache (while open).
  bool cached() const { return cached_ != nullptr; }
  // The page cache's change mark of the file (page_cache::changeMark); 0
  // when the file is not open through the cache (no mark is ever 0).
  uint64_t changeMark() const;

  // Message, blank, name, ", ", system text, "[", errno, "])".
  void setError(const char* message);
  void setErrorText(const std::string& text) { lastError_ = text; }
  const std::string& lastErrorText() const { return lastError_; }
  bool hasError() const { return !lastError_.empty(); }
  void clearError() { lastError_.clear(); }

 protected:
  int32_t access_;         // access mode, see the enum
  int32_t handle_;         // descriptor, -1 when closed
  std::string name_;       // path as given; empty when unnamed
  std::string lastError_;  // text of the last failed transfer
  int32_t dirty_;          // 1 after a write until the next flush
  int32_t position_;       // byte offset after the last transfer

 private:
  // flush() in stages: 1 when a sync is due (the cached pages written back),
  // 0 when nothing is to be synced, -1 on failure (error text set); then
  // the bookkeeping of a sync that succeeded or failed.
  int beginSync();
  int32_t endSync(bool synced);
  // close() and open() with the descriptor kept in, or taken from, the
  // thread's reopen scope; false when there is none or nothing fits.
  bool keepForReopen();
  bool takeKept(int flags);
  // Leaves the page cache and closes the descriptor; close() without the scope.
  int32_t release();

  CachedFile* cached_ = nullptr;  // the shared pages while open through the cache
  bool wantsCache_ = false;       // opens start caching the file (else they only join)
  // readNear's copy: kWindowBytes bytes (made at first use) of which
  // windowLength_ from windowStart_ (-1: none) are the file's bytes at the
  // change mark windowMark_.
  std::unique_ptr<uint8_t[]> window_;
  int64_t windowStart_ = -1;
  int32_t windowLength_ = 0;
  uint64_t windowMark_ = 0;
};

bool fileExists(const char* name);
// Next byte of the file as 0..255, -1 at the end or for a null file.
int32_t readChar(File* file);
// Flushes a directory so that a rename in it survives a crash.
bool syncDirectory(const std::string& dir);

}  // namespace lomasql
