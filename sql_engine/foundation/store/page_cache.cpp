// The page cache: frames of kPageSize bytes shared by every open file of the
// process, found per file through a page-number map, given up by a clock
// sweep, and written back through each file's own descriptor.
#include "sql_engine/foundation/store/page_cache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <utility>
#include <vector>

#include "sql_engine/foundation/platform/os_file.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/store/page_table.h"

namespace lomasql {

// The shared state of one file: what every descriptor open on it sees.
class CachedFile {
 public:
  uint64_t device = 0;
  uint64_t inode = 0;
  int fd = -1;              // owned duplicate of a user's descriptor, for loads and write-back
  bool writable = false;    // fd was opened for writing
  std::string name;         // for the journal of the power-cut model
  uint32_t users = 0;       // attached File objects
  uint64_t size = 0;        // bytes including the cached writes
  uint64_t diskSize = 0;    // bytes the file itself holds at least; past them a page is zeros
  PageTable pages;                               // page number -> frame
  std::vector<uint32_t> dirtyList;               // frames dirtied since the last write-back (may repeat or be stale)
  uint32_t dirtyPages = 0;
  uint64_t lastPage = UINT64_MAX;  // the page found last and its frame: runs of small transfers
  uint32_t lastFrame = 0;
  std::atomic<uint64_t> changeMark{0};  // see page_cache::changeMark
};

namespace page_cache {
namespace {

// Marks handed out by changes, process-wide: a mark names one change of one
// file, so a reader that kept a mark sees any change since, whatever file
// the cache later holds at the same address.
std::atomic<uint64_t> lastChangeMark{0};

void markChanged(CachedFile& f) { f.changeMark.store(++lastChangeMark, std::memory_order_release); }

struct Frame {
  CachedFile* owner = nullptr;  // null: free
  uint64_t page = 0;
  uint32_t dirtyFrom = 0;       // changed bytes of the page: [dirtyFrom, dirtyTo)
  uint32_t dirtyTo = 0;
  uint8_t* bytes = nullptr;     // kPageSize bytes in a slab of the cache
  bool dirty() const { return dirtyTo > dirtyFrom; }
};

// The frames' bytes come in slabs of kSlabFrames pages, aligned to the
// slab's size, which the system may back with large pages: a reader jumping
// through many cached pages then misses far fewer address translations than
// with every page allocated on its own.
constexpr uint32_t kSlabFrames = 512;
constexpr size_t kSlabBytes = size_t{kSlabFrames} * kPageSize;

struct SlabFree {
  void operator()(uint8_t* p) const { ::operator delete(p, std::align_val_t{kSlabBytes}); }
};
using Slab = std::unique_ptr<uint8_t, SlabFree>;

Slab newSlab() {
  Slab slab(static_cast<uint8_t*>(::operator new(kSlabBytes, std::align_val_t{kSlabBytes})));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  ::madvise(slab.get(), kSlabBytes, MADV_HUGEPAGE);  // a hint: refused, the slab works as it is
#endif
  return slab;
}

struct Cache {
  std::mutex mutex;
  std::vector<Frame> frames;
  // Frame i used since the clock hand last passed it. Apart from the frame
  // records, so that marking a page found touches a few kilobytes that stay
  // near the processor instead of the found page's record.
  std::vector<uint8_t> referenced;
  std::vector<Slab> slabs;  // frame i's bytes: slabs[i / kSlabFrames]
  std::vector<uint32_t> freeFrames;
  size_t hand = 0;
  uint32_t capacity = kDefaultPages;
  std::map<std::pair<uint64_t, uint64_t>, CachedFile*> files;  // by device and inode
  Stats stats;
  std::vector<uint8_t> run;  // adjacent dirty pages joined for one transfer
};

Cache& cache() {
  static Cache* c = new Cache;  // outlives every static File
  return *c;
}

// Frame index's bytes, found from the few slab addresses instead of the
// frame's own record: a reader jumping through many pages waits for one
// memory load less a page (the frame record is mostly not in the cache).
uint8_t* bytesOf(const Cache& c, size_t index) {
  return c.slabs[index / kSlabFrames].get() + (index % kSlabFrames) * kPageSize;
}

constexpr uint32_t kRunPages = 64;  // the longest single write-back transfer

bool writeThrough(Cache& c, CachedFile& f, uint64_t offset, const uint8_t* data, size_t n) {
  if (file_faults::shouldFail(file_faults::kWriteBack)) {
    errno = ENOSPC;
    return false;
  }
  if (!f.writable) {
    errno = EBADF;
    return false;
  }
  file_faults::journalWrite(f.fd, f.name, static_cast<int64_t>(offset), data, static_cast<int32_t>(n));
  size_t done = 0;
  while (done < n) {
    ssize_t w = os::pwrite(f.fd, data + done, n - done, static_cast<int64_t>(offset + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  ++c.stats.writeBacks;
  f.diskSize = std::max<uint64_t>(f.diskSize, offset + n);
  return true;
}

void markClean(CachedFile& f, Frame& frame) {
  frame.dirtyFrom = frame.dirtyTo = 0;
  --f.dirtyPages;
}

bool writeFrame(Cache& c, Frame& frame) {
  CachedFile& f = *frame.owner;
  if (!writeThrough(c, f, frame.page * kPageSize + frame.dirtyFrom, frame.bytes + frame.dirtyFrom,
                    frame.dirtyTo - frame.dirtyFrom))
    return false;
  markClean(f, frame);
  return true;
}

// Whether frame index holds a dirty page of f.
bool holdsDirty(const Cache& c, const CachedFile& f, uint32_t index) {
  return index < c.frames.size() && c.frames[index].owner == &f && c.frames[index].dirty();
}

void release(Cache& c, uint32_t index) {
  Frame& frame = c.frames[index];
  CachedFile& f = *frame.owner;
  if (frame.dirty()) markClean(f, frame);
  f.pages.erase(frame.page);
  if (f.lastPage == frame.page) f.lastPage = UINT64_MAX;
  frame.owner = nullptr;
  c.referenced[index] = 0;
  c.freeFrames.push_back(index);
}

// One frame more than there are, its slab allocated when it starts one.
// False when the memory cannot be had: a bound set larger than the process
// can hold (a 32-bit process, a tight address-space limit) then stops the
// cache's growth where memory ends instead of ending the process.
bool addFrame(Cache& c) {
  const size_t index = c.frames.size();
  try {
    if (index / kSlabFrames == c.slabs.size()) c.slabs.push_back(newSlab());
    c.frames.emplace_back();
    c.referenced.push_back(0);
  } catch (const std::bad_alloc&) {
    if (c.frames.size() > c.referenced.size()) c.frames.pop_back();
    return false;
  }
  c.frames.back().bytes = bytesOf(c, index);
  return true;
}

// A frame for a new page: a free one, a new one below the bound, or the
// first one the clock finds unused since its last pass whose changes (if
// any) can be written back. Past the bound only when none can be had and
// memory allows; -1 (errno ENOMEM) when it does not.
int64_t takeFrame(Cache& c) {
  if (c.freeFrames.empty()) {
    if (c.frames.size() < c.capacity && addFrame(c)) return static_cast<int64_t>(c.frames.size() - 1);
    for (size_t step = 0; step < 2 * c.frames.size(); ++step) {
      if (c.hand >= c.frames.size()) c.hand = 0;
      uint32_t index = static_cast<uint32_t>(c.hand++);
      Frame& frame = c.frames[index];
      if (frame.owner == nullptr) continue;
      if (c.referenced[index] != 0) {
        c.referenced[index] = 0;
        continue;
      }
      if (frame.dirty() && !writeFrame(c, frame)) continue;
      release(c, index);
      ++c.stats.evictions;
      break;
    }
    if (c.freeFrames.empty()) {
      if (!addFrame(c)) {
        errno = ENOMEM;
        return -1;
      }
      return static_cast<int64_t>(c.frames.size() - 1);
    }
  }
  uint32_t index = c.freeFrames.back();
  c.freeFrames.pop_back();
  return index;
}

// The frame holding page of f; with load the page's bytes are read from the
// file when it is new to the cache. -1 (with errno) when that read fails.
int64_t frameOf(Cache& c, CachedFile& f, uint64_t page, bool load) {
  if (f.lastPage == page) {
    ++c.stats.hits;
    c.referenced[f.lastFrame] = 1;
    return f.lastFrame;
  }
  const uint32_t found = f.pages.find(page);
  if (found != PageTable::kNone) {
    ++c.stats.hits;
    c.referenced[found] = 1;
    f.lastPage = page;
    f.lastFrame = found;
    return found;
  }
  ++c.stats.misses;
  const int64_t taken = takeFrame(c);
  if (taken < 0) return -1;
  const auto index = static_cast<uint32_t>(taken);
  Frame& frame = c.frames[index];
  uint8_t* bytes = frame.bytes;
  size_t got = 0;
  const uint64_t start = page * kPageSize;
  if (load && start < f.diskSize) {
    while (got < kPageSize) {
      ssize_t r = os::pread(f.fd, bytes + got, kPageSize - got, static_cast<int64_t>(start + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        c.freeFrames.push_back(index);
        return -1;
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
  }
  std::memset(bytes + got, 0, kPageSize - got);
  frame.owner = &f;
  frame.page = page;
  frame.dirtyFrom = frame.dirtyTo = 0;
  c.referenced[index] = 1;
  f.pages.insert(page, index);
  f.lastPage = page;
  f.lastFrame = index;
  return index;
}

void dropPages(Cache& c, CachedFile& f) {
  std::vector<uint32_t> held;
  held.reserve(f.pages.size());
  f.pages.forEach([&held](uint64_t, uint32_t index) { held.push_back(index); });
  for (uint32_t index : held) release(c, index);
  f.dirtyList.clear();
}

bool writeBackLocked(Cache& c, CachedFile& f) {
  std::vector<uint32_t> list;
  list.swap(f.dirtyList);
  // Entries left by evictions may name frames given up since (or gone with a shrink).
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&c, &f](uint32_t i) { return !holdsDirty(c, f, i); }),
             list.end());
  std::sort(list.begin(), list.end(), [&c](uint32_t a, uint32_t b) {
    return c.frames[a].page != c.frames[b].page ? c.frames[a].page < c.frames[b].page : a < b;
  });
  // Each frame once, in page order.
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (kept > 0 && list[kept - 1] == list[i]) continue;
    list[kept++] = list[i];
  }
  list.resize(kept);
  bool ok = true;
  size_t i = 0;
  while (i < list.size()) {
    // A run: whole pages in a row, the first dirty to its end, the last from its start.
    size_t end = i + 1;
    while (end < list.size() && end - i < kRunPages) {
      const Frame& prev = c.frames[list[end - 1]];
      const Frame& next = c.frames[list[end]];
      if (next.page != prev.page + 1 || prev.dirtyTo != kPageSize || next.dirtyFrom != 0) break;
      ++end;
    }
    bool written;
    if (end == i + 1) {
      written = writeFrame(c, c.frames[list[i]]);
    } else {
      const Frame& first = c.frames[list[i]];
      c.run.clear();
      for (size_t k = i; k < end; ++k) {
        const Frame& frame = c.frames[list[k]];
        c.run.insert(c.run.end(), frame.bytes + frame.dirtyFrom, frame.bytes + frame.dirtyTo);
      }
      written = writeThrough(c, f, first.page * kPageSize + first.dirtyFrom, c.run.data(), c.run.size());
      if (written)
        for (size_t k = i; k < end; ++k) markClean(f, c.frames[list[k]]);
    }
    if (!written) {
      ok = false;
      for (size_t k = i; k < list.size(); ++k) f.dirtyList.push_back(list[k]);
      break;
    }
    i = end;
  }
  return ok;
}

void shrink(Cache& c) {
  while (c.frames.size() > c.capacity) {
    uint32_t index = static_cast<uint32_t>(c.frames.size() - 1);
    Frame& frame = c.frames[index];
    if (frame.owner != nullptr) {
      if (frame.dirty() && !writeFrame(c, frame)) break;
      release(c, index);
    }
    c.frames.pop_back();
    c.referenced.pop_back();
    c.freeFrames.erase(std::remove(c.freeFrames.begin(), c.freeFrames.end(), index), c.freeFrames.end());
  }
  while (c.slabs.size() * kSlabFrames >= c.frames.size() + kSlabFrames) c.slabs.pop_back();
  c.hand = 0;
}

}  // namespace

CachedFile* attach(int fd, const std::string& name, bool writable, bool emptied, bool join) {
  os::FileStatus st;
  if (fd < 0 || !os::status(fd, &st) || !st.regular) return nullptr;
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  const auto key = std::make_pair(st.device, st.inode);
  auto it = c.files.find(key);
  CachedFile* f = it != c.files.end() ? it->second : nullptr;
  if (f == nullptr && join) return nullptr;
  if (f == nullptr || (writable && !f->writable)) {
    int own = os::duplicate(fd);
    if (own < 0) return nullptr;
    if (f == nullptr) {
      f = new CachedFile;
      f->device = key.first;
      f->inode = key.second;
      f->name = name;
      f->size = f->diskSize = st.size;
      markChanged(*f);
      c.files.emplace(key, f);
    } else {
      os::close(f->fd);
    }
    f->fd = own;
    f->writable = writable;
  }
  if (emptied) {
    dropPages(c, *f);
    f->size = f->diskSize = 0;
    markChanged(*f);
  }
  ++f->users;
  return f;
}

bool detach(CachedFile* file) {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  bool ok = writeBackLocked(c, *file);
  int error = errno;
  if (--file->users == 0) {
    dropPages(c, *file);
    os::close(file->fd);
    c.files.erase(std::make_pair(file->device, file->inode));
    delete file;
  }
  if (!ok) errno = error;
  return ok;
}

int32_t read(CachedFile* file, int64_t offset, void* buffer, int32_t count) {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  CachedFile& f = *file;
  if (offset < 0 || count <= 0 || static_cast<uint64_t>(offset) >= f.size) return 0;
  const uint64_t start = static_cast<uint64_t>(offset);
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), f.size - start);
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < n) {
    const uint64_t at = start + done;
    const uint32_t within = static_cast<uint32_t>(at % kPageSize);
    const uint64_t part = std::min<uint64_t>(kPageSize - within, n - done);
    int64_t index = frameOf(c, f, at / kPageSize, true);
    if (index < 0) return -1;
    std::memcpy(out + done, bytesOf(c, static_cast<size_t>(index)) + within, part);
    done += part;
  }
  return static_cast<int32_t>(n);
}

int32_t readOnce(CachedFile* file, int64_t offset, void* buffer, int32_t count) {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  CachedFile& f = *file;
  if (offset < 0 || count <= 0 || static_cast<uint64_t>(offset) >= f.size) return 0;
  const uint64_t start = static_cast<uint64_t>(offset);
  const uint64_t end = start + std::min<uint64_t>(static_cast<uint64_t>(count), f.size - start);
  auto* out = static_cast<uint8_t*>(buffer);  // out[at - start]: the byte at file offset at
  auto held = [&f](uint64_t page) -> int64_t {
    if (f.lastPage == page) return f.lastFrame;
    const uint32_t found = f.pages.find(page);
    return found != PageTable::kNone ? int64_t{found} : -1;
  };
  uint64_t at = start;
  while (at < end) {
    const uint64_t page = at / kPageSize;
    const int64_t index = held(page);
    if (index >= 0) {
      // A cached page holds the file's latest bytes, written back or not.
      const uint64_t to = std::min<uint64_t>((page + 1) * kPageSize, end);
      std::memcpy(out + (at - start), bytesOf(c, static_cast<size_t>(index)) + at % kPageSize, to - at);
      ++c.stats.hits;
      at = to;
      continue;
    }
    // The run of pages not cached: the file holds their bytes (a page
    // leaves the cache only once written back), and zeros past its end.
    uint64_t to = std::min<uint64_t>((page + 1) * kPageSize, end);
    while (to < end && held(to / kPageSize) < 0) to = std::min<uint64_t>(to + kPageSize, end);
    const uint64_t onDisk = std::min(to, std::max(at, f.diskSize));
    while (at < onDisk) {
      ssize_t r = os::pread(f.fd, out + (at - start), onDisk - at, static_cast<int64_t>(at));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      if (r == 0) break;
      at += static_cast<uint64_t>(r);
    }
    std::memset(out + (at - start), 0, to - at);
    at = to;
  }
  return static_cast<int32_t>(end - start);
}

void prefetch(CachedFile* file, int64_t offset, int32_t count) {
  constexpr uint32_t kLine = 64;
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  CachedFile& f = *file;
  if (offset < 0 || count <= 0 || static_cast<uint64_t>(offset) >= f.size) return;
  const uint64_t start = static_cast<uint64_t>(offset);
  const uint64_t end = std::min<uint64_t>(start + static_cast<uint64_t>(count), f.size);
  for (uint64_t at = start; at < end;) {
    const uint64_t page = at / kPageSize;
    const uint64_t pageEnd = std::min<uint64_t>((page + 1) * kPageSize, end);
    uint32_t index = 0;
    if (f.lastPage == page) {
      index = f.lastFrame;
    } else {
      index = f.pages.find(page);
      if (index == PageTable::kNone) {
        at = pageEnd;
        continue;
      }
    }
    const uint8_t* bytes = bytesOf(c, index);  // not the frame record: one miss fewer
    for (uint64_t line = at & ~uint64_t{kLine - 1}; line < pageEnd; line += kLine)
      __builtin_prefetch(bytes + line % kPageSize);
    at = pageEnd;
  }
}

bool write(CachedFile* file, int64_t offset, const void* buffer, int32_t count) {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  CachedFile& f = *file;
  if (offset < 0 || count <= 0) return count == 0;
  markChanged(f);
  const uint64_t start = static_cast<uint64_t>(offset);
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint64_t done = 0;
  const uint64_t n = static_cast<uint64_t>(count);
  while (done < n) {
    const uint64_t at = start + done;
    const uint32_t within = static_cast<uint32_t>(at % kPageSize);
    const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(kPageSize - within, n - done));
    const bool whole = within == 0 && part == kPageSize;
    int64_t index = frameOf(c, f, at / kPageSize, !whole);
    if (index < 0) return false;
    Frame& frame = c.frames[static_cast<size_t>(index)];
    std::memcpy(frame.bytes + within, in + done, part);
    if (!frame.dirty()) {
      frame.dirtyFrom = within;
      frame.dirtyTo = within + part;
      ++f.dirtyPages;
      f.dirtyList.push_back(static_cast<uint32_t>(index));
    } else {
      frame.dirtyFrom = std::min(frame.dirtyFrom, within);
      frame.dirtyTo = std::max(frame.dirtyTo, within + part);
    }
    done += part;
    // Growth of the file must be known before the next page is found: an
    // eviction may write this page back.
    f.size = std::max(f.size, at + part);
  }
  if (f.dirtyList.size() > 2 * c.frames.size() + 64) {
    // Frames written back by evictions leave stale entries: drop them.
    auto& list = f.dirtyList;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    list.erase(std::remove_if(list.begin(), list.end(), [&c, &f](uint32_t i) { return !holdsDirty(c, f, i); }),
               list.end());
  }
  return true;
}

bool writeBack(CachedFile* file) {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  if (!writeBackLocked(c, *file)) return false;
  // Pages held past the bound while write-backs failed can go now.
  if (c.frames.size() > c.capacity) shrink(c);
  return true;
}

bool hasDirtyPages(const CachedFile* file) {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  return file->dirtyPages > 0;
}

uint64_t size(const CachedFile* file) {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  return file->size;
}

const std::string& journalName(const CachedFile* file) { return file->name; }

uint64_t changeMark(const CachedFile* file) { return file->changeMark.load(std::memory_order_acquire); }

void setCapacity(uint32_t pages) {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  c.capacity = pages == 0 ? 1 : pages;
  shrink(c);
}

uint32_t capacity() {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  return c.capacity;
}

Stats stats() {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  Stats s = c.stats;
  s.pages = static_cast<uint32_t>(c.frames.size() - c.freeFrames.size());
  return s;
}

}  // namespace page_cache
}  // namespace lomasql
