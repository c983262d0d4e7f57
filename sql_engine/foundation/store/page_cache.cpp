// The page cache: frames of kPageSize bytes shared by every open file of the
// process, found per file through a page-number map, given up by a clock
// sweep, and written back through each file's own descriptor.
//
// Every change (a load, a write into a page, an eviction, a write-back)
// holds the cache's mutex; a read of pages that are all cached takes no
// lock. Such a reader finds the frame in its file's table, copies the bytes
// and keeps them only when the frame's version was the same even number
// before and after: a changer makes the version odd while it changes the
// frame and even again when done, so a copy taken during a change (or of a
// frame given to another page meanwhile) is thrown away and the read is
// done again under the mutex. The frames' bytes are moved in machine words
// with atomic loads and stores, so the copy racing a change is defined; the
// memory a reader may be in (tables, frame records, slabs) is given back
// only once every reader inside has left (waitForReaders).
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
#include <thread>
#include <utility>
#include <vector>

#include "sql_engine/foundation/platform/hot_tls.h"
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
  std::atomic<uint64_t> size{0};  // bytes including the cached writes; changed under the mutex
  uint64_t diskSize = 0;    // bytes the file itself holds at least; past them a page is zeros
  PageTable pages;                               // page number -> frame
  std::vector<uint32_t> dirtyList;               // frames dirtied since the last write-back (may repeat or be stale)
  uint32_t dirtyPages = 0;
  uint64_t lastPage = UINT64_MAX;  // the page found last under the mutex and its frame: runs of small transfers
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

// Frame bytes as the reader without the mutex sees them: whole aligned
// machine words, each moved by one atomic access (loads acquire, so that the
// version read after a copy is read after every word of it; stores release,
// so that no word of a change is seen before the odd version that opened
// it). On the usual processors these are plain moves.
using Word = uintptr_t;
constexpr size_t kWord = sizeof(Word);

Word loadWord(const uint8_t* at) {
  return std::atomic_ref<Word>(*reinterpret_cast<Word*>(const_cast<uint8_t*>(at))).load(std::memory_order_acquire);
}

void storeWord(uint8_t* at, Word w) { std::atomic_ref<Word>(*reinterpret_cast<Word*>(at)).store(w, std::memory_order_release); }

// n bytes from frame bytes at from (any alignment) to to.
void loadBytes(const uint8_t* from, uint8_t* to, size_t n) {
  const size_t skip = reinterpret_cast<uintptr_t>(from) % kWord;
  const uint8_t* word = from - skip;
  if (skip != 0 && n > 0) {
    const Word w = loadWord(word);
    const size_t take = std::min(kWord - skip, n);
    std::memcpy(to, reinterpret_cast<const uint8_t*>(&w) + skip, take);
    to += take;
    n -= take;
    word += kWord;
  }
  // Four words a step: the loads and stores of one step do not wait for
  // each other (a word a step copied at a quarter of the speed).
  for (; n >= 4 * kWord; n -= 4 * kWord, word += 4 * kWord, to += 4 * kWord) {
    const Word a = loadWord(word);
    const Word b = loadWord(word + kWord);
    const Word c = loadWord(word + 2 * kWord);
    const Word d = loadWord(word + 3 * kWord);
    std::memcpy(to, &a, kWord);
    std::memcpy(to + kWord, &b, kWord);
    std::memcpy(to + 2 * kWord, &c, kWord);
    std::memcpy(to + 3 * kWord, &d, kWord);
  }
  for (; n >= kWord; n -= kWord, word += kWord, to += kWord) {
    const Word w = loadWord(word);
    std::memcpy(to, &w, kWord);
  }
  if (n > 0) {
    const Word w = loadWord(word);
    std::memcpy(to, &w, n);
  }
}

// n bytes from from (or zeros when from is null) into frame bytes at to; the
// mutex's holder only, so the words merged with them are its own to read.
void storeBytes(uint8_t* to, const uint8_t* from, size_t n) {
  const size_t skip = reinterpret_cast<uintptr_t>(to) % kWord;
  uint8_t* word = to - skip;
  auto part = [&from](uint8_t* into, size_t count) {
    if (from != nullptr) {
      std::memcpy(into, from, count);
      from += count;
    } else {
      std::memset(into, 0, count);
    }
  };
  if (skip != 0 && n > 0) {
    Word w = std::atomic_ref<Word>(*reinterpret_cast<Word*>(word)).load(std::memory_order_relaxed);
    const size_t take = std::min(kWord - skip, n);
    part(reinterpret_cast<uint8_t*>(&w) + skip, take);
    storeWord(word, w);
    n -= take;
    word += kWord;
  }
  for (; n >= kWord; n -= kWord, word += kWord) {
    Word w = 0;
    part(reinterpret_cast<uint8_t*>(&w), kWord);
    storeWord(word, w);
  }
  if (n > 0) {
    Word w = std::atomic_ref<Word>(*reinterpret_cast<Word*>(word)).load(std::memory_order_relaxed);
    part(reinterpret_cast<uint8_t*>(&w), n);
    storeWord(word, w);
  }
}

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

// What a reader without the mutex needs of kSlabFrames frames: their bytes,
// their versions (even: the frame holds the page its file's table names
// for it; odd: free, loading or changing) and the clock's marks.
struct Chunk {
  Chunk() : bytes(newSlab()) {
    for (auto& v : versions) v.store(1, std::memory_order_relaxed);
    for (auto& r : referenced) r.store(0, std::memory_order_relaxed);
  }
  Slab bytes;
  std::atomic<uint32_t> versions[kSlabFrames];
  // Frame used since the clock hand last passed it. Apart from the frame
  // records, so that marking a page found touches a few kilobytes that stay
  // near the processor instead of the found page's record.
  std::atomic<uint8_t> referenced[kSlabFrames];
};

// The chunks by number, for readers: replaced by a larger one as the cache
// grows; an outgrown one is kept, a reader may still be in it.
struct ChunkDirectory {
  explicit ChunkDirectory(size_t n) : count(n), chunks(new std::atomic<Chunk*>[n]) {
    for (size_t i = 0; i < n; ++i) chunks[i].store(nullptr, std::memory_order_relaxed);
  }
  size_t count;
  std::unique_ptr<std::atomic<Chunk*>[]> chunks;
};

// Readers without the mutex announce themselves in one of kStripes counters
// (a thread keeps one; low bits: readers inside, above them the pages they
// found), so that no two threads' reads touch one line while waitForReaders
// still learns when every reader that may hold an old frame has left.
constexpr uint32_t kStripes = 64;
constexpr unsigned kHitShift = 16;
constexpr uint64_t kInsideMask = (uint64_t{1} << kHitShift) - 1;

struct alignas(64) Stripe {
  std::atomic<uint64_t> word{0};
};

struct Cache {
  std::mutex mutex;
  std::vector<Frame> frames;
  std::vector<std::unique_ptr<Chunk>> chunks;  // chunk i: frames [i * kSlabFrames, (i + 1) * kSlabFrames)
  std::atomic<ChunkDirectory*> directory{nullptr};  // the newest of directories
  std::vector<std::unique_ptr<ChunkDirectory>> directories;
  std::vector<uint32_t> freeFrames;
  size_t hand = 0;
  uint32_t capacity = kDefaultPages;
  std::map<std::pair<uint64_t, uint64_t>, CachedFile*> files;  // by device and inode
  Stats stats;              // hits counts the reads under the mutex; the stripes count the others
  std::vector<uint8_t> run;  // adjacent dirty pages joined for one transfer
  std::unique_ptr<uint8_t[]> loading{new uint8_t[kPageSize]};  // a page read from its file
  std::atomic<uint32_t> nextStripe{0};
  Stripe stripes[kStripes];
};

Cache& cache() {
  static Cache* c = new Cache;  // outlives every static File
  return *c;
}

LOMASQL_HOT_TLS thread_local uint32_t t_stripe = kStripes;  // this thread's stripe; kStripes: none yet

Stripe& stripeOf(Cache& c) {
  if (t_stripe == kStripes) t_stripe = c.nextStripe.fetch_add(1, std::memory_order_relaxed) % kStripes;
  return c.stripes[t_stripe];
}

// Returns once every reader that was inside when it was called has left;
// the mutex's holder calls it after taking frames out of every table and
// before it frees what they lived in. The read-modify-write orders the
// tables' change before a reader entering later (whose entry reads it), or
// finds that reader inside and waits for its leave.
void waitForReaders(Cache& c) {
  for (Stripe& s : c.stripes) {
    uint64_t seen = s.word.fetch_add(0, std::memory_order_acq_rel);
    while ((seen & kInsideMask) != 0) {
      std::this_thread::yield();
      seen = s.word.load(std::memory_order_acquire);
    }
  }
}

// Frame index's bytes, found from the few slab addresses instead of the
// frame's own record: a reader jumping through many pages waits for one
// memory load less a page (the frame record is mostly not in the cache).
uint8_t* bytesOf(const Cache& c, size_t index) {
  return c.chunks[index / kSlabFrames]->bytes.get() + (index % kSlabFrames) * kPageSize;
}

std::atomic<uint32_t>& versionOf(Cache& c, size_t index) {
  return c.chunks[index / kSlabFrames]->versions[index % kSlabFrames];
}

void markReferenced(Cache& c, size_t index, uint8_t on) {
  c.chunks[index / kSlabFrames]->referenced[index % kSlabFrames].store(on, std::memory_order_relaxed);
}

bool isReferenced(Cache& c, size_t index) {
  return c.chunks[index / kSlabFrames]->referenced[index % kSlabFrames].load(std::memory_order_relaxed) != 0;
}

// Opens and closes the change of a frame's bytes or page (odd while it lasts).
void beginChange(Cache& c, size_t index) {
  std::atomic<uint32_t>& v = versionOf(c, index);
  v.store(v.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
void endChange(Cache& c, size_t index) {
  std::atomic<uint32_t>& v = versionOf(c, index);
  v.store(v.load(std::memory_order_relaxed) + 1, std::memory_order_release);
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
  beginChange(c, index);  // odd until the frame holds a page again
  f.pages.erase(frame.page);
  if (f.lastPage == frame.page) f.lastPage = UINT64_MAX;
  frame.owner = nullptr;
  markReferenced(c, index, 0);
  c.freeFrames.push_back(index);
}

// One frame more than there are, its slab allocated when it starts one.
// False when the memory cannot be had: a bound set larger than the process
// can hold (a 32-bit process, a tight address-space limit) then stops the
// cache's growth where memory ends instead of ending the process.
bool addFrame(Cache& c) {
  const size_t index = c.frames.size();
  try {
    if (index / kSlabFrames == c.chunks.size()) {
      const size_t number = c.chunks.size();
      ChunkDirectory* d = c.directory.load(std::memory_order_relaxed);
      if (d == nullptr || number >= d->count) {
        auto grown = std::make_unique<ChunkDirectory>(d != nullptr ? 2 * d->count : 8);
        for (size_t i = 0; d != nullptr && i < d->count; ++i)
          grown->chunks[i].store(d->chunks[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        c.directories.reserve(c.directories.size() + 1);
        c.directory.store(grown.get(), std::memory_order_release);
        c.directories.push_back(std::move(grown));
        d = c.directories.back().get();
      }
      c.chunks.reserve(number + 1);
      c.chunks.push_back(std::make_unique<Chunk>());
      d->chunks[number].store(c.chunks.back().get(), std::memory_order_release);
    }
    c.frames.emplace_back();
  } catch (const std::bad_alloc&) {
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
      if (isReferenced(c, index)) {
        markReferenced(c, index, 0);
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
    markReferenced(c, f.lastFrame, 1);
    return f.lastFrame;
  }
  const uint32_t found = f.pages.find(page);
  if (found != PageTable::kNone) {
    ++c.stats.hits;
    markReferenced(c, found, 1);
    f.lastPage = page;
    f.lastFrame = found;
    return found;
  }
  ++c.stats.misses;
  const int64_t taken = takeFrame(c);
  if (taken < 0) return -1;
  const auto index = static_cast<uint32_t>(taken);
  Frame& frame = c.frames[index];
  // Read apart and then stored word by word: a reader without the mutex
  // that found the frame before it was given up may still be copying it.
  uint8_t* bytes = c.loading.get();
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
  storeBytes(frame.bytes, bytes, got);
  storeBytes(frame.bytes + got, nullptr, kPageSize - got);
  frame.owner = &f;
  frame.page = page;
  frame.dirtyFrom = frame.dirtyTo = 0;
  markReferenced(c, index, 1);
  f.pages.insert(page, index);
  endChange(c, index);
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
    c.freeFrames.erase(std::remove(c.freeFrames.begin(), c.freeFrames.end(), index), c.freeFrames.end());
  }
  const size_t kept = (c.frames.size() + kSlabFrames - 1) / kSlabFrames;
  if (c.chunks.size() > kept) {
    // The frames past the bound are out of every table; a reader that found
    // one of them before may still be copying from its chunk.
    waitForReaders(c);
    ChunkDirectory* d = c.directory.load(std::memory_order_relaxed);
    for (size_t i = kept; i < c.chunks.size(); ++i) d->chunks[i].store(nullptr, std::memory_order_relaxed);
    c.chunks.resize(kept);
  }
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
    // The cache's own descriptor wrote the pages back: its close may be
    // the one that tells a write the system could not complete.
    if (os::close(file->fd) != 0 && errno != EINTR && ok) {
      ok = false;
      error = errno;
    }
    c.files.erase(std::make_pair(file->device, file->inode));
    delete file;
  }
  if (!ok) errno = error;
  return ok;
}

namespace {

// The n bytes at start of f into out, taken without the mutex: true when
// every page was cached and none changed while it was copied (pages: the
// pages found); false: take the mutex and read again (out may hold parts).
bool readShared(Cache& c, const CachedFile& f, uint64_t start, uint64_t n, uint8_t* out, uint32_t* pages) {
  uint64_t done = 0;
  while (done < n) {
    const uint64_t at = start + done;
    const uint64_t page = at / kPageSize;
    const uint32_t within = static_cast<uint32_t>(at % kPageSize);
    const uint64_t part = std::min<uint64_t>(kPageSize - within, n - done);
    const uint32_t index = f.pages.findShared(page);
    if (index == PageTable::kNone) return false;
    // After the table: the chunk of a frame entered is published before it.
    const ChunkDirectory* d = c.directory.load(std::memory_order_acquire);
    Chunk* chunk = d != nullptr && index / kSlabFrames < d->count
                       ? d->chunks[index / kSlabFrames].load(std::memory_order_acquire)
                       : nullptr;
    if (chunk == nullptr) return false;
    const uint32_t slot = index % kSlabFrames;
    const uint32_t version = chunk->versions[slot].load(std::memory_order_acquire);
    // Even and still this page's frame: the bytes copied now are the page's
    // unless the version moves meanwhile.
    if ((version & 1) != 0 || f.pages.findShared(page) != index) return false;
    loadBytes(chunk->bytes.get() + size_t{slot} * kPageSize + within, out + done, static_cast<size_t>(part));
    if (chunk->versions[slot].load(std::memory_order_acquire) != version) return false;
    std::atomic<uint8_t>& referenced = chunk->referenced[slot];
    if (referenced.load(std::memory_order_relaxed) == 0) referenced.store(1, std::memory_order_relaxed);
    ++*pages;
    done += part;
  }
  return true;
}

// Brackets a reader's steps without the mutex (see waitForReaders).
class ReaderInside {
 public:
  explicit ReaderInside(Cache& c) : stripe_(stripeOf(c)) { stripe_.word.fetch_add(1, std::memory_order_acquire); }
  ~ReaderInside() { stripe_.word.fetch_add((uint64_t{found} << kHitShift) - 1, std::memory_order_release); }
  ReaderInside(const ReaderInside&) = delete;
  ReaderInside& operator=(const ReaderInside&) = delete;
  uint32_t found = 0;  // pages served, counted as hits at the leave

 private:
  Stripe& stripe_;
};

}  // namespace

int32_t read(CachedFile* file, int64_t offset, void* buffer, int32_t count) {
  Cache& c = cache();
  CachedFile& f = *file;
  auto* out = static_cast<uint8_t*>(buffer);
  {
    const uint64_t size = f.size.load(std::memory_order_acquire);
    if (offset < 0 || count <= 0 || static_cast<uint64_t>(offset) >= size) return 0;
    const uint64_t start = static_cast<uint64_t>(offset);
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), size - start);
    ReaderInside inside(c);
    uint32_t pages = 0;
    if (readShared(c, f, start, n, out, &pages)) {
      inside.found = pages;
      return static_cast<int32_t>(n);
    }
  }
  std::lock_guard<std::mutex> hold(c.mutex);
  const uint64_t size = f.size.load(std::memory_order_relaxed);
  if (offset < 0 || count <= 0 || static_cast<uint64_t>(offset) >= size) return 0;
  const uint64_t start = static_cast<uint64_t>(offset);
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), size - start);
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
  const uint64_t size = f.size.load(std::memory_order_relaxed);
  if (offset < 0 || count <= 0 || static_cast<uint64_t>(offset) >= size) return 0;
  const uint64_t start = static_cast<uint64_t>(offset);
  const uint64_t end = start + std::min<uint64_t>(static_cast<uint64_t>(count), size - start);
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

namespace {

// The cache lines of the cached pages holding count bytes at offset, asked
// for; a reader inside (ReaderInside) keeps the chunks there meanwhile. A
// frame given to another page meanwhile only makes the hint useless.
void prefetchBytes(Cache& c, const CachedFile& f, uint64_t size, int64_t offset, int32_t count) {
  constexpr uint32_t kLine = 64;
  if (offset < 0 || count <= 0 || static_cast<uint64_t>(offset) >= size) return;
  const uint64_t start = static_cast<uint64_t>(offset);
  const uint64_t end = std::min<uint64_t>(start + static_cast<uint64_t>(count), size);
  for (uint64_t at = start; at < end;) {
    const uint64_t page = at / kPageSize;
    const uint64_t pageEnd = std::min<uint64_t>((page + 1) * kPageSize, end);
    const uint32_t index = f.pages.findShared(page);
    const ChunkDirectory* d = index != PageTable::kNone ? c.directory.load(std::memory_order_acquire) : nullptr;
    const Chunk* chunk = d != nullptr && index / kSlabFrames < d->count
                             ? d->chunks[index / kSlabFrames].load(std::memory_order_acquire)
                             : nullptr;
    if (chunk == nullptr) {
      at = pageEnd;
      continue;
    }
    const uint8_t* bytes = chunk->bytes.get() + size_t{index % kSlabFrames} * kPageSize;
    for (uint64_t line = at & ~uint64_t{kLine - 1}; line < pageEnd; line += kLine)
      __builtin_prefetch(bytes + line % kPageSize);
    at = pageEnd;
  }
}

}  // namespace

void prefetch(CachedFile* file, int64_t offset, int32_t count) {
  Cache& c = cache();
  const CachedFile& f = *file;
  const uint64_t size = f.size.load(std::memory_order_acquire);
  if (offset < 0 || count <= 0 || static_cast<uint64_t>(offset) >= size) return;
  // Without the mutex: the chunk stays while this reader is inside.
  ReaderInside inside(c);
  prefetchBytes(c, f, size, offset, count);
}

void prefetchEach(CachedFile* file, const int64_t* offsets, size_t n, int32_t count) {
  if (n == 0) return;
  Cache& c = cache();
  const CachedFile& f = *file;
  const uint64_t size = f.size.load(std::memory_order_acquire);
  ReaderInside inside(c);
  for (size_t i = 0; i < n; ++i) prefetchBytes(c, f, size, offsets[i], count);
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
    beginChange(c, static_cast<size_t>(index));
    storeBytes(frame.bytes + within, in + done, part);
    endChange(c, static_cast<size_t>(index));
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
    if (at + part > f.size.load(std::memory_order_relaxed)) f.size.store(at + part, std::memory_order_release);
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

uint64_t size(const CachedFile* file) { return file->size.load(std::memory_order_acquire); }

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
  for (const Stripe& stripe : c.stripes) s.hits += stripe.word.load(std::memory_order_relaxed) >> kHitShift;
  s.pages = static_cast<uint32_t>(c.frames.size() - c.freeFrames.size());
  return s;
}

}  // namespace page_cache
}  // namespace lomasql
