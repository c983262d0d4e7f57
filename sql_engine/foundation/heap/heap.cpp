// Heap: size classes, tiles, big blocks and the sliding compaction.
//
// Physical layout (64-bit):
//   tile       [next tile 8][fill offset 4][spare 4] blocks...   20480 bytes
//   small blk  [link 8][size word 4][spare 4] payload (4*(c+1) rounded to 8)
//   big blk    [next][prev] ... [link 8][size word 4][spare 4] payload (32-byte header)
// The size word always sits 8 bytes before the payload and the link word 16
// bytes before it, so one test (class below 64) tells small from big.
#include "sql_engine/foundation/heap/heap.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <time.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "sql_engine/foundation/heap/diag_stream.h"
#include "sql_engine/foundation/heap/heap_object.h"
#include "sql_engine/foundation/heap/thread_records.h"
#include "sql_engine/foundation/platform/hot_tls.h"
#include "sql_engine/foundation/platform/thread_end.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define LOMASQL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define LOMASQL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define LOMASQL_POISON(p, n) ((void)(p), (void)(n))
#define LOMASQL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#if defined(__GNUC__)
#define LOMASQL_PREFETCH(p) __builtin_prefetch((p), 1)
#else
#define LOMASQL_PREFETCH(p) ((void)(p))
#endif

namespace lomasql {

namespace heap_detail {

constinit HeapLock g_heapMutex;
constinit std::atomic<ptrdiff_t> g_tidyBudget{0};
constinit std::atomic<uint32_t> g_reserveTiles{0};
constinit std::atomic<int64_t> g_reserveDue{0};
LOMASQL_HOT_TLS constinit thread_local ThreadCache* t_activeCache = nullptr;

#if !LOMASQL_HEAP_THREAD_POINTER
uintptr_t HeapLock::threadIdentity() {
#if defined(_WIN32)
  return static_cast<uintptr_t>(GetCurrentThreadId());
#else
  return reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(pthread_self()));
#endif
}
#endif

void HeapLock::lockFree(uintptr_t self) {
  while (flag_.test_and_set(std::memory_order_acquire)) {
    while (flag_.test(std::memory_order_relaxed)) std::this_thread::yield();
  }
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
}

}  // namespace heap_detail

namespace {

constexpr size_t kTileHeader = 16;
constexpr size_t kSmallHeader = 16;
constexpr size_t kBigHeader = 32;
constexpr uint32_t kFlags = Heap::kInUseFlag | Heap::kObjectFlag;
#if defined(LOMASQL_COMPACT_EVERY_LEAVE)
constexpr bool kFillFreed = true;  // debug mode: freed payloads read as 0xDB
#else
constexpr bool kFillFreed = false;
#endif

struct Tile {
  Tile* next;
  // Offset where the tile's blocks end: set when allocation leaves the tile
  // for a new one and by a compaction; the tile that holds the bump
  // position ends at the bump position instead.
  uint32_t fill;
  uint32_t spare;
};

// The list links at the start of a big block; its link and size words sit in
// the last 16 bytes of its 32-byte header, where a small block has them.
struct BigBlock {
  BigBlock* next;
  BigBlock* prev;
};
static_assert(sizeof(BigBlock) <= kBigHeader - kSmallHeader);

using heap_detail::HeapLock;

struct HeapState {
  bool initialised = false;
  bool compacting = false;
  bool trace = false;
  char* freeLists[Heap::kSmallClasses] = {};
  // Per class, the last of the batches threads' caches handed over whole
  // (see batchSize): a thread whose cache runs empty takes one back without
  // a walk over blocks other threads freed. Their blocks count as free
  // listed bytes, and keep the mark of a cached block, in the first block of
  // each batch together with the batch before it; a tidy puts them back on
  // the lists, a compaction drops them with the lists.
  char* batches[Heap::kSmallClasses] = {};
  Tile* tiles = nullptr;
  char* bump = nullptr;
  char* tileEnd = nullptr;
  BigBlock* bigs = nullptr;
  RelocationHook* hooks = nullptr;
  std::atomic<uint32_t> bytesUsed{0};
  std::atomic<uint32_t> bytesFree{0};
  uint32_t tileTotal = 0;
  Tile* spareTiles = nullptr;  // emptied by a tidy, kept for reuse (not in the tile list)
  uint32_t spareCount = 0;
  // The reserve (spares beyond the floor): the fewest it held since the
  // period that started at reserveSince (milliseconds, coarseMilliseconds).
  uint32_t reserveLow = 0;
  int64_t reserveSince = 0;
};

constinit HeapState g_heap;

// A tidy is due once more small-block bytes have been freed since the last
// one (or the last compaction) than this floor plus half of the bytes of
// the tiles, spares included: its walk over the tiles then costs a fraction
// of the releases that made it due, a heap that only ever frees a little is
// never walked, and a large result dropped row by row as it is read is
// walked about one and a half times over, not four (spares counted, the
// budget does not shrink as the tiles empty).
constexpr ptrdiff_t kTidyFloor = 4 << 20;
constexpr ptrdiff_t kTidyShareOfTile = Heap::kTileSize / 2;

void resetTidyBudget() {
  const ptrdiff_t tiles = static_cast<ptrdiff_t>(g_heap.tileTotal) + static_cast<ptrdiff_t>(g_heap.spareCount);
  heap_detail::g_tidyBudget.store(kTidyFloor + tiles * kTidyShareOfTile, std::memory_order_relaxed);
}
inline void spendTidyBudget(ptrdiff_t n) {
  auto& budget = heap_detail::g_tidyBudget;
  budget.store(budget.load(std::memory_order_relaxed) - n, std::memory_order_relaxed);
}

// The counters change only under the heap mutex and are read without it:
// a plain load and store suffices, no locked read-modify-write.
inline void addTo(std::atomic<uint32_t>& counter, uint32_t n) {
  counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}
inline void subtractFrom(std::atomic<uint32_t>& counter, uint32_t n) {
  counter.store(counter.load(std::memory_order_relaxed) - n, std::memory_order_relaxed);
}

inline size_t payloadBytes(uint32_t c) { return (4u * (c + 1u) + 7u) & ~size_t{7}; }
inline size_t spanOfClass(uint32_t c) { return kSmallHeader + payloadBytes(c); }
inline uint32_t& sizeWordAt(char* block) { return *reinterpret_cast<uint32_t*>(block + 8); }
inline uintptr_t& linkAt(char* block) { return *reinterpret_cast<uintptr_t*>(block); }
// A tidy walks the tiles while threads inside native calls take blocks from
// and give them to their caches: those header words are read and written
// as atomics (plain moves), the size word of a block given to a cache last
// and with release, so that a tidy that reads it free also reads the mark.
inline uint32_t loadSizeWord(char* block) {
  return std::atomic_ref<uint32_t>(sizeWordAt(block)).load(std::memory_order_acquire);
}
inline void storeSizeWord(char* block, uint32_t word, std::memory_order order = std::memory_order_relaxed) {
  std::atomic_ref<uint32_t>(sizeWordAt(block)).store(word, order);
}
// The link word of a free block in a thread's cache or a batch of the
// heap's: no address is odd. The first block of a batch keeps the batch
// before it there as well.
constexpr uintptr_t kCachedMark = 1;
inline bool markedCached(char* block) {
  return (std::atomic_ref<uintptr_t>(linkAt(block)).load(std::memory_order_relaxed) & kCachedMark) != 0;
}
inline void setLinkWord(char* block, uintptr_t value) {
  std::atomic_ref<uintptr_t>(linkAt(block)).store(value, std::memory_order_relaxed);
}
inline char* blockOf(const void* payload) {
  return const_cast<char*>(static_cast<const char*>(payload)) - kSmallHeader;
}
inline char* tileStart(Tile* t) { return reinterpret_cast<char*>(t); }
inline char* tileFirst(Tile* t) { return tileStart(t) + kTileHeader; }
inline char* tileLimit(Tile* t) { return tileStart(t) + Heap::kTileSize; }

[[noreturn]] void tileFailure() {
  diag().write("HEAP ERROR: ").write("unable to alloc tile band").endLine(DiagStream::kWarning);
  diag().write("TileSize: ").writeUnsigned(0).write(" DosError: ").writeUnsigned(0).endLine(DiagStream::kFatal);
  std::abort();
}

[[noreturn]] void bigFailure(uint64_t asked) {
  // Also a request beyond 32 bits is reported with its true size.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, asked).ptr;
  diag().write("HEAP ERROR: ").write("unable to alloc big segment").endLine(DiagStream::kWarning);
  diag().write("TileSize: ");
  diag().writeBytes(digits, static_cast<size_t>(end - digits));
  diag().write(" DosError: ").writeUnsigned(0).endLine(DiagStream::kFatal);
  std::abort();
}

[[noreturn]] void corruption(const void* payload, const char* what) {
  diag().write("HEAP ERROR: ").write(what).writeHex(reinterpret_cast<uintptr_t>(payload))
      .endLine(DiagStream::kFatal);
  std::abort();
}

std::atomic<bool> g_failTiles{false};
std::atomic<int32_t> g_failBigs{0};  // big-block requests still to refuse (tests)
std::atomic<void (*)(const char*, size_t)> g_tileWatch{nullptr};  // sees tiles given back (tests)

// Requires the mutex. Gives a tile of the compaction back to the system.
// Its blocks were copied to the tiles that stay, and the copies left here
// would outlive them in freed memory (a passphrase among them): wiped first.
void releaseCompactedTile(Tile* t) {
  LOMASQL_UNPOISON(tileFirst(t), Heap::kTileSize - kTileHeader);
  std::memset(tileFirst(t), 0, Heap::kTileSize - kTileHeader);
#if defined(__GNUC__)
  __asm__ __volatile__("" : : "r"(t) : "memory");  // the zeros are stored, though the tile is freed next
#endif
  if (auto watch = g_tileWatch.load(std::memory_order_relaxed)) watch(tileFirst(t), Heap::kTileSize - kTileHeader);
  std::free(t);
}

// A tidy that gives back at least this much also asks the system allocator
// to return it to the system (see hpTidy).
constexpr uint32_t kReleaseToSystemTiles = (16u << 20) / Heap::kTileSize;
// Empty tiles kept for good for the next ones asked for: about what is
// freed between two tidies at the floor, so a query that drops rows as it
// makes them turns the same tiles over instead of asking the system.
constexpr uint32_t kSpareTilesFloor = (4u << 20) / Heap::kTileSize;
// Beyond the floor, emptied tiles are a reserve: a query that makes a
// million rows in fresh memory spends more on the system's page faults and
// zero fills than on its rows, and a large result of a query run again is
// dropped just before it is made again. See Heap::hpSetReserveTime.
std::atomic<uint32_t> g_reserveTime{10000};

std::atomic<uint32_t> g_limit{Heap::kDefaultLimit};
std::atomic<void (*)()> g_limitHook{nullptr};
// Bytes the heap grew by since it last compared its bytes in use with the
// limit (under the mutex): the sum over the threads' caches is made once a
// tile's worth, not for every small big block (a row's long text).
uint32_t g_grownSinceLimitCheck = 0;

// The heap grew by n bytes for the calling thread (a tile taken, a big
// block made); requires the mutex. Past the limit, the hook tells the
// thread's work.
inline void noteGrowth(uint32_t n) {
  const uint32_t limit = g_limit.load(std::memory_order_relaxed);
  if (limit == 0) return;
  g_grownSinceLimitCheck += n;
  if (g_grownSinceLimitCheck < Heap::kTileSize) return;
  g_grownSinceLimitCheck = 0;
  void (*hook)() = g_limitHook.load(std::memory_order_relaxed);
  if (hook != nullptr && Heap::hpBytesUsed() > limit) hook();
}

// A clock for the reserve's periods: milliseconds, cheap to read, a few
// milliseconds coarse.
int64_t coarseMilliseconds() {
#if defined(_WIN32)
  return static_cast<int64_t>(GetTickCount64());
#else
#if defined(CLOCK_MONOTONIC_COARSE)
  const clockid_t clock = CLOCK_MONOTONIC_COARSE;
#else
  const clockid_t clock = CLOCK_MONOTONIC;
#endif
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#endif
}

inline uint32_t reserveNow() { return g_heap.spareCount > kSpareTilesFloor ? g_heap.spareCount - kSpareTilesFloor : 0; }
inline void publishReserve() { heap_detail::g_reserveTiles.store(reserveNow(), std::memory_order_relaxed); }
// Requires the mutex. After spares were taken: the period's low mark and
// what the end of a native call reads follow.
inline void sparesTaken() {
  if (reserveNow() < g_heap.reserveLow) g_heap.reserveLow = reserveNow();
  publishReserve();
}

// Requires the mutex. Takes up to n spares off the list and gives them back
// to the system; the number given.
uint32_t freeSpares(uint32_t n) {
  uint32_t freed = 0;
  for (; freed < n && g_heap.spareTiles != nullptr; ++freed) {
    Tile* t = g_heap.spareTiles;
    g_heap.spareTiles = t->next;
    --g_heap.spareCount;
    std::free(t);
  }
  sparesTaken();
  return freed;
}

// Requires the mutex.
void startReservePeriod(int64_t now) {
  g_heap.reserveSince = now;
  g_heap.reserveLow = reserveNow();
  heap_detail::g_reserveDue.store(now + g_reserveTime.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// Requires the mutex. At the end of a reserve period, the tiles the
// reserve held all through it go back; a new period starts. The number
// given back.
uint32_t releaseReserveWhenDue(int64_t now) {
  if (reserveNow() == 0) return 0;
  if (now - g_heap.reserveSince < static_cast<int64_t>(g_reserveTime.load(std::memory_order_relaxed))) return 0;
  const uint32_t freed = freeSpares(g_heap.reserveLow);
  startReservePeriod(now);
  return freed;
}

// Outside the mutex, after a release: the system allocator keeps memory
// given back in the middle of its heap mapped, so that after a large drop
// (a result of millions of rows) the process would hold its peak for good.
void returnToSystem(uint32_t releasedTiles) {
#if defined(__GLIBC__)
  if (releasedTiles >= kReleaseToSystemTiles) malloc_trim(0);
#else
  (void)releasedTiles;
#endif
}

Tile* newTile() {
  if (g_failTiles.load(std::memory_order_relaxed)) return nullptr;
  if (Tile* t = g_heap.spareTiles) {
    // Its old blocks stay behind as they are: allocation overwrites them
    // from the start, and the part behind the last block is zeroed when
    // allocation leaves the tile or a compaction starts, before anything
    // walks there.
    g_heap.spareTiles = t->next;
    --g_heap.spareCount;
    sparesTaken();
    LOMASQL_POISON(tileFirst(t), Heap::kTileSize - kTileHeader);
    return t;
  }
  void* mem = std::calloc(1, Heap::kTileSize);
  if (mem == nullptr) return nullptr;
  Tile* t = static_cast<Tile*>(mem);
  LOMASQL_POISON(tileFirst(t), Heap::kTileSize - kTileHeader);
  return t;
}

// Zeroes [from, tile end) so a scan steps over it as free class-0 entries.
void zeroTail(char* from, char* end) {
  if (from >= end) return;
  size_t n = static_cast<size_t>(end - from) & ~size_t{3};
  LOMASQL_UNPOISON(from, n);
  std::memset(from, 0, n);
  LOMASQL_POISON(from, n);
}

// initLocked when the heap is not yet made.
bool initFirstTile() {
  Tile* t = newTile();
  if (t == nullptr) return false;
  for (auto& head : g_heap.freeLists) head = nullptr;
  g_heap.tiles = t;
  g_heap.bump = tileFirst(t);
  g_heap.tileEnd = tileLimit(t);
  g_heap.tileTotal = 1;
  g_heap.bytesUsed.store(0, std::memory_order_relaxed);
  g_heap.bytesFree.store(0, std::memory_order_relaxed);
  resetTidyBudget();
  g_heap.initialised = true;
  return true;
}

// Requires the mutex. Returns false when the first tile cannot be had.
// Inline: every allocation and release asks.
inline bool initLocked() { return g_heap.initialised || initFirstTile(); }

enum class Failure { kNone, kTile, kBig };

// The allocation proper; the caller holds the mutex and reports failures.
void* allocLocked(size_t n, Failure& failure, uint64_t& asked) {
  failure = Failure::kNone;
  if (!initLocked()) { failure = Failure::kTile; return nullptr; }
  uint64_t c = (static_cast<uint64_t>(n) - 1) / 4;
  if (c < Heap::kSmallClasses) {
    uint32_t cls = static_cast<uint32_t>(c);
    size_t span = spanOfClass(cls);
    char* block;
    bool grew = false;
    if (char* head = g_heap.freeLists[cls]) {
      block = blockOf(head);
      LOMASQL_UNPOISON(head, payloadBytes(cls));
      char* next = *reinterpret_cast<char**>(head);
      g_heap.freeLists[cls] = next;
      // The next request of this class reads that block's link: fetched
      // now, a walk down a long free list (the blocks of a dropped result)
      // does not stall on one cache miss per block.
      if (next != nullptr) LOMASQL_PREFETCH(next);
      subtractFrom(g_heap.bytesFree, 4 * cls + 12);
    } else {
      if (g_heap.bump + span < g_heap.tileEnd) {
        block = g_heap.bump;
      } else {
        Tile* t = newTile();
        if (t == nullptr) { failure = Failure::kTile; return nullptr; }
        zeroTail(g_heap.bump, g_heap.tileEnd);
        Tile* left = reinterpret_cast<Tile*>(g_heap.tileEnd - Heap::kTileSize);
        left->fill = static_cast<uint32_t>(g_heap.bump - tileStart(left));
        t->next = g_heap.tiles;
        g_heap.tiles = t;
        ++g_heap.tileTotal;
        spendTidyBudget(-kTidyShareOfTile);
        block = tileFirst(t);
        g_heap.tileEnd = tileLimit(t);
        grew = true;
      }
      g_heap.bump = block + span;
      LOMASQL_UNPOISON(block, span);
      // A new block reads as a freed one would: an object that leaves a
      // field unset shows in the debug mode, whatever the tile held before.
      if (kFillFreed) std::memset(block + kSmallHeader, 0xDB, payloadBytes(cls));
    }
    sizeWordAt(block) = 4 * cls | Heap::kInUseFlag;
    addTo(g_heap.bytesUsed, 4 * cls + 12);
    if (grew) noteGrowth(Heap::kTileSize);
    return block + kSmallHeader;
  }
  // Big block: 4c + 16 bytes asked of the system, all of it representable in
  // 32 bits like the counters that report it.
  asked = 4 * c + 16;
  if (asked > UINT32_MAX) { failure = Failure::kBig; return nullptr; }
  const size_t bytes = static_cast<size_t>(asked) - 12 + kBigHeader;  // payload 4c + 4
  const auto systemBlock = [bytes]() -> void* {
    if (g_failBigs.load(std::memory_order_relaxed) > 0) {
      g_failBigs.fetch_sub(1, std::memory_order_relaxed);
      return nullptr;
    }
    return std::malloc(bytes);
  };
  void* mem = systemBlock();
  if (mem == nullptr && g_heap.spareTiles != nullptr) {
    // The system has no room for the block: the spare tiles, which only
    // this heap could use, go back to it first.
    freeSpares(g_heap.spareCount);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    mem = systemBlock();
  }
  if (mem == nullptr) { failure = Failure::kBig; return nullptr; }
  BigBlock* b = static_cast<BigBlock*>(mem);
  b->prev = nullptr;
  b->next = g_heap.bigs;
  if (g_heap.bigs != nullptr) g_heap.bigs->prev = b;
  g_heap.bigs = b;
  char* header = reinterpret_cast<char*>(b) + kBigHeader - kSmallHeader;
  linkAt(header) = 0;
  sizeWordAt(header) = static_cast<uint32_t>(4 * c) | Heap::kInUseFlag;
  addTo(g_heap.bytesUsed, static_cast<uint32_t>(asked));
  noteGrowth(static_cast<uint32_t>(asked));
  return reinterpret_cast<char*>(b) + kBigHeader;
}

void relocateObject(void* payload) { static_cast<HeapObject*>(payload)->relocate(); }

}  // namespace

// A thread's cache of small free blocks, one last-in-first-out list a class
// linked through the blocks' first payload words like the heap's own lists.
// Made outside the heap and never freed: a thread that ends gives its blocks
// back to the heap and its cache to the next new thread, and the list of
// caches (reachable from g_caches) only grows to the most threads that ever
// allocated inside native calls at once.
//
// Its lists are touched by its thread without a lock only inside a native
// call, where no compaction runs; otherwise only under the heap mutex (the
// thread's end, a compaction). The counters are read by any thread.
struct alignas(64) heap_detail::ThreadCache {  // a cache line of its own, at least
  char* heads[Heap::kSmallClasses] = {};
  uint16_t counts[Heap::kSmallClasses] = {};
  // Blocks a class's list may hold beyond its first capacity, grown while
  // the thread frees more of the class than the list holds (see
  // cacheCapacity), and the counter bytes of all that growth. The owner's.
  uint16_t grown[Heap::kSmallClasses] = {};
  uint32_t grownBytes = 0;
  // Per class, new blocks cut for the thread and not yet taken (see
  // cutFresh), linked as the lists are; counted in no byte count.
  char* fresh[Heap::kSmallClasses] = {};
  // Counter bytes of the blocks on the lists; changed by the owner (or under
  // the mutex while it is outside a call), read by the byte counts.
  std::atomic<uint32_t> cachedBytes{0};
  // What the thread's cached allocations and releases changed bytes used
  // by, modulo 2^32: the heap's count plus every cache's is the true one.
  std::atomic<uint32_t> usedChange{0};
  std::atomic<bool> taken{true};
  ThreadCache* next = nullptr;  // set before the cache is published, then fixed
};

namespace {

using heap_detail::ThreadCache;

constinit std::atomic<ThreadCache*> g_caches{nullptr};

// Blocks a class's list holds at first: about 4 KiB, and never fewer than 8
// or more than 64. A release to a full list grows it by a batch (half that)
// while the thread's growth stays within kCacheGrowth bytes, else first
// gives a batch to the heap; an allocation from an empty one takes a batch
// from the heap at once when it has one, or as many blocks of its list.
// A query that makes its rows in one call and drops them in another thus
// soon keeps them in its thread: thousands of blocks of a class, where a
// list of 64 handed them through the heap, whose mutex every thread's
// queries then took in turn.
inline uint32_t firstCapacity(uint32_t c) {
  const size_t n = 4096 / spanOfClass(c);
  return static_cast<uint32_t>(n < 8 ? 8 : (n > 64 ? 64 : n));
}
constexpr uint32_t kCacheGrowth = 256 << 10;
constexpr uint32_t kMostCached = 4096;  // blocks of one class's list, at most
inline uint32_t cacheCapacity(const ThreadCache* cache, uint32_t c) { return firstCapacity(c) + cache->grown[c]; }

inline void addOwn(std::atomic<uint32_t>& counter, uint32_t n) {
  counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Requires the mutex. Gives the n blocks at the head of the cache's list of
// class c to the heap's list of that class.
void returnCached(ThreadCache* cache, uint32_t c, uint32_t n) {
  if (n == 0) return;
  char* first = cache->heads[c];
  char* last = first;
  for (uint32_t i = 0;; ++i) {
    setLinkWord(blockOf(last), 0);  // a free block of the heap's list now
    if (i + 1 == n) break;
    LOMASQL_UNPOISON(last, sizeof(char*));
    char* next = *reinterpret_cast<char**>(last);
    LOMASQL_POISON(last, sizeof(char*));
    last = next;
  }
  LOMASQL_UNPOISON(last, sizeof(char*));
  char* rest = *reinterpret_cast<char**>(last);
  *reinterpret_cast<char**>(last) = g_heap.freeLists[c];
  LOMASQL_POISON(last, sizeof(char*));
  g_heap.freeLists[c] = first;
  cache->heads[c] = rest;
  cache->counts[c] = static_cast<uint16_t>(cache->counts[c] - n);
  const uint32_t bytes = n * (4 * c + 12);
  addOwn(cache->cachedBytes, 0u - bytes);
  addTo(g_heap.bytesFree, bytes);
  spendTidyBudget(bytes);
}

// Requires the mutex: everything the cache holds goes to the heap, its
// fresh blocks as free blocks of the heap's lists.
void returnAllCached(ThreadCache* cache) {
  for (uint32_t c = 0; c < Heap::kSmallClasses; ++c) {
    returnCached(cache, c, cache->counts[c]);
    while (char* payload = cache->fresh[c]) {
      setLinkWord(blockOf(payload), 0);
      LOMASQL_UNPOISON(payload, sizeof(char*));
      cache->fresh[c] = *reinterpret_cast<char**>(payload);
      *reinterpret_cast<char**>(payload) = g_heap.freeLists[c];
      LOMASQL_POISON(payload, sizeof(char*));
      g_heap.freeLists[c] = payload;
      addTo(g_heap.bytesFree, 4 * c + 12);
      spendTidyBudget(4 * c + 12);
    }
  }
}

// Requires the mutex. Moves up to n blocks from the head of the heap's list
// of class c onto the cache's empty list, in their order; free they stay.
void takeListed(ThreadCache* cache, uint32_t c, uint32_t n) {
  char* first = g_heap.freeLists[c];
  if (first == nullptr) return;
  char* last = first;
  uint32_t taken = 1;
  for (;; ++taken) {
    setLinkWord(blockOf(last), kCachedMark);
    LOMASQL_UNPOISON(last, sizeof(char*));
    char* next = *reinterpret_cast<char**>(last);
    if (taken == n || next == nullptr) {
      *reinterpret_cast<char**>(last) = nullptr;
      LOMASQL_POISON(last, sizeof(char*));
      g_heap.freeLists[c] = next;
      break;
    }
    LOMASQL_POISON(last, sizeof(char*));
    last = next;
  }
  cache->heads[c] = first;
  cache->counts[c] = static_cast<uint16_t>(taken);
  const uint32_t bytes = taken * (4 * c + 12);
  subtractFrom(g_heap.bytesFree, bytes);
  addOwn(cache->cachedBytes, bytes);
}

// The blocks a batch of class c holds: half of what a cache's list may.
inline uint32_t batchSize(uint32_t c) { return firstCapacity(c) / 2; }

// Whether the class's full list may grow by a batch instead of handing one
// over; if so, it has.
inline bool growCache(ThreadCache* cache, uint32_t c) {
  const uint32_t n = batchSize(c);
  const uint32_t bytes = n * (4 * c + 12);
  if (cache->grownBytes + bytes > kCacheGrowth || cacheCapacity(cache, c) + n > kMostCached) return false;
  cache->grown[c] = static_cast<uint16_t>(cache->grown[c] + n);
  cache->grownBytes += bytes;
  return true;
}

// Cuts the first batch off the cache's list of class c, which holds more
// blocks than a batch: the list is the thread's own, so no lock is needed
// (a tidy meanwhile reads only the blocks' marks). The batch's first block.
char* cutBatch(ThreadCache* cache, uint32_t c) {
  const uint32_t n = batchSize(c);
  char* first = cache->heads[c];
  char* last = first;
  for (uint32_t i = 1; i < n; ++i) {
    LOMASQL_UNPOISON(last, sizeof(char*));
    char* next = *reinterpret_cast<char**>(last);
    LOMASQL_POISON(last, sizeof(char*));
    last = next;
  }
  LOMASQL_UNPOISON(last, sizeof(char*));
  cache->heads[c] = *reinterpret_cast<char**>(last);
  *reinterpret_cast<char**>(last) = nullptr;
  LOMASQL_POISON(last, sizeof(char*));
  cache->counts[c] = static_cast<uint16_t>(cache->counts[c] - n);
  return first;
}

// Requires the mutex. Hands a batch cut off the cache's list to the heap.
void depositBatch(ThreadCache* cache, uint32_t c, char* first) {
  setLinkWord(blockOf(first), reinterpret_cast<uintptr_t>(g_heap.batches[c]) | kCachedMark);
  g_heap.batches[c] = first;
  const uint32_t bytes = batchSize(c) * (4 * c + 12);
  addOwn(cache->cachedBytes, 0u - bytes);
  addTo(g_heap.bytesFree, bytes);
  spendTidyBudget(bytes);
}

// Requires the mutex and a batch of class c on the heap: it becomes the
// cache's list, which is empty.
void takeBatch(ThreadCache* cache, uint32_t c) {
  char* first = g_heap.batches[c];
  g_heap.batches[c] = reinterpret_cast<char*>(
      std::atomic_ref<uintptr_t>(linkAt(blockOf(first))).load(std::memory_order_relaxed) & ~kCachedMark);
  setLinkWord(blockOf(first), kCachedMark);
  cache->heads[c] = first;
  cache->counts[c] = static_cast<uint16_t>(batchSize(c));
  const uint32_t bytes = batchSize(c) * (4 * c + 12);
  subtractFrom(g_heap.bytesFree, bytes);
  addOwn(cache->cachedBytes, bytes);
}

// Requires the mutex. The blocks of every batch become free blocks the heap
// does not list: the caller rebuilds the lists or drops them.
void unmarkBatches() {
  for (uint32_t c = 0; c < Heap::kSmallClasses; ++c) {
    for (char* first = g_heap.batches[c]; first != nullptr;) {
      char* const next = reinterpret_cast<char*>(linkAt(blockOf(first)) & ~kCachedMark);
      for (char* p = first; p != nullptr;) {
        setLinkWord(blockOf(p), 0);
        LOMASQL_UNPOISON(p, sizeof(char*));
        char* const after = *reinterpret_cast<char**>(p);
        LOMASQL_POISON(p, sizeof(char*));
        p = after;
      }
      first = next;
    }
    g_heap.batches[c] = nullptr;
  }
}

LOMASQL_HOT_TLS thread_local ThreadCache* t_cache = nullptr;  // the thread's cache, once taken

// Gives the thread's cache back when the thread ends. The heap lives on to
// the end of the process (its state is never destroyed), so a thread that
// ends during the process's exit still finds it.
void giveCacheBack(void* value) {
  ThreadCache* cache = static_cast<ThreadCache*>(value);
  heap_detail::t_activeCache = nullptr;
  t_cache = nullptr;
  {
    std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
    returnAllCached(cache);
  }
  for (auto& n : cache->grown) n = 0;  // the next thread's needs are its own
  cache->grownBytes = 0;
  cache->taken.store(false, std::memory_order_release);
}

ThreadCache* takeCache() {
  static ThreadEnd cacheEnd(&giveCacheBack);
  ThreadCache* cache = takeThreadRecord(g_caches);
  t_cache = cache;
  cacheEnd.keep(cache);
  return cache;
}

// Takes a block of class c off the cache's list, which holds one.
inline void* popCached(ThreadCache* cache, uint32_t c) {
  char* payload = cache->heads[c];
  LOMASQL_UNPOISON(payload, payloadBytes(c));
  char* next = *reinterpret_cast<char**>(payload);
  cache->heads[c] = next;
  --cache->counts[c];
  if (next != nullptr) LOMASQL_PREFETCH(next);
  storeSizeWord(blockOf(payload), 4 * c | Heap::kInUseFlag);
  addOwn(cache->cachedBytes, 0u - (4 * c + 12));
  addOwn(cache->usedChange, 4 * c + 12);
  return payload;
}

// Requires the mutex; the cache has no block of class c. New blocks cut
// from the bump position one at a time lie among those other threads cut
// meanwhile, so that the threads' writes to blocks of their own would share
// cache lines: the rest of a batch is cut at once for this thread, as far as
// the tile has room. Until the thread takes them they count as the space
// behind the bump position does, neither used nor free; they carry the mark
// of a cached block, so a tidy keeps their tile and lists none of them.
void cutFresh(ThreadCache* cache, uint32_t c) {
  const size_t span = spanOfClass(c);
  char* head = nullptr;
  for (uint32_t n = 1; n < batchSize(c) && g_heap.bump + span < g_heap.tileEnd; ++n) {
    char* block = g_heap.bump;
    g_heap.bump = block + span;
    LOMASQL_UNPOISON(block, span);
    setLinkWord(block, kCachedMark);
    storeSizeWord(block, 4 * c);
    char* payload = block + kSmallHeader;
    if (kFillFreed) std::memset(payload, 0xDB, payloadBytes(c));  // as a new block reads
    *reinterpret_cast<char**>(payload) = head;
    LOMASQL_POISON(payload, payloadBytes(c));
    head = payload;
  }
  cache->fresh[c] = head;
}

// Takes a block of class c off the cache's fresh blocks, which hold one.
inline void* popFresh(ThreadCache* cache, uint32_t c) {
  char* payload = cache->fresh[c];
  LOMASQL_UNPOISON(payload, payloadBytes(c));
  cache->fresh[c] = *reinterpret_cast<char**>(payload);
  storeSizeWord(blockOf(payload), 4 * c | Heap::kInUseFlag);
  addOwn(cache->usedChange, 4 * c + 12);
  return payload;
}

// An allocation of class c from the thread's cache, whose list is empty:
// some blocks of the heap's list come over, or a new block is made.
void* allocCacheMiss(ThreadCache* cache, uint32_t c, Failure& failure, uint64_t& asked) {
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  failure = Failure::kNone;
  if (g_heap.batches[c] != nullptr) {
    takeBatch(cache, c);
  } else if (g_heap.freeLists[c] != nullptr) {
    takeListed(cache, c, batchSize(c));
  } else {
    void* block = allocLocked(4 * size_t{c} + 1, failure, asked);
    if (block != nullptr) cutFresh(cache, c);
    return block;
  }
  return popCached(cache, c);
}

inline void* allocCached(ThreadCache* cache, size_t n, Failure& failure, uint64_t& asked) {
  const uint32_t c = static_cast<uint32_t>((n - 1) / 4);
  if (cache->heads[c] != nullptr) {
    failure = Failure::kNone;
    return popCached(cache, c);
  }
  if (cache->fresh[c] != nullptr) {
    failure = Failure::kNone;
    return popFresh(cache, c);
  }
  return allocCacheMiss(cache, c, failure, asked);
}

}  // namespace

void Heap::hpCallBegins() { heap_detail::t_activeCache = t_cache != nullptr ? t_cache : takeCache(); }

uint32_t Heap::threadCacheCount() {
  uint32_t n = 0;
  for (ThreadCache* c = g_caches.load(std::memory_order_acquire); c != nullptr; c = c->next) ++n;
  return n;
}

void* Heap::hpNew(size_t n) {
  if (n == 0) return nullptr;
  Failure failure;
  uint64_t asked = 0;
  void* p;
  if (ThreadCache* cache = heap_detail::t_activeCache; cache != nullptr && n <= kMaxSmallRequest) {
    p = allocCached(cache, n, failure, asked);
  } else {
    std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
    p = allocLocked(n, failure, asked);
  }
  if (failure == Failure::kTile) tileFailure();
  if (failure == Failure::kBig) bigFailure(asked);
  return p;
}

void* Heap::hpTryNew(size_t n) {
  if (n == 0) return nullptr;
  Failure failure;
  uint64_t asked = 0;
  if (ThreadCache* cache = heap_detail::t_activeCache; cache != nullptr && n <= kMaxSmallRequest) {
    return allocCached(cache, n, failure, asked);
  }
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  return allocLocked(n, failure, asked);
}

void Heap::hpDelete(void* payload) {
  if (payload == nullptr) return;  // nothing to give back: no need of the lock
  if (ThreadCache* cache = heap_detail::t_activeCache) {
    char* block = blockOf(payload);
    const uint32_t word = loadSizeWord(block);
    if ((word & kInUseFlag) == 0) corruption(payload, "block released twice near address ");
    const uint32_t c = (word & ~kFlags) / 4;
    if (c < kSmallClasses) {
      if (cache->counts[c] >= cacheCapacity(cache, c) && !growCache(cache, c)) {
        char* batch = cutBatch(cache, c);
        std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
        depositBatch(cache, c, batch);
      }
      if (kFillFreed) std::memset(static_cast<char*>(payload) + 8, 0xDB, payloadBytes(c) - 8);
      *static_cast<char**>(payload) = cache->heads[c];
      cache->heads[c] = static_cast<char*>(payload);
      ++cache->counts[c];
      setLinkWord(block, kCachedMark);
      storeSizeWord(block, 4 * c, std::memory_order_release);
      addOwn(cache->usedChange, 0u - (4 * c + 12));
      addOwn(cache->cachedBytes, 4 * c + 12);
      LOMASQL_POISON(payload, payloadBytes(c));
      return;
    }
  }
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  if (!initLocked()) tileFailure();
  char* block = blockOf(payload);
  uint32_t word = sizeWordAt(block);
  if ((word & kInUseFlag) == 0) corruption(payload, "block released twice near address ");
  uint32_t c = (word & ~kFlags) / 4;
  if (c < kSmallClasses) {
    subtractFrom(g_heap.bytesUsed, 4 * c + 12);
    setLinkWord(block, 0);  // it may have been cached once: a block of the heap's list now
    storeSizeWord(block, 4 * c);
    if (kFillFreed) std::memset(static_cast<char*>(payload) + 8, 0xDB, payloadBytes(c) - 8);
    *static_cast<char**>(payload) = g_heap.freeLists[c];
    g_heap.freeLists[c] = static_cast<char*>(payload);
    addTo(g_heap.bytesFree, 4 * c + 12);
    spendTidyBudget(4 * c + 12);
    LOMASQL_POISON(payload, payloadBytes(c));
    return;
  }
  subtractFrom(g_heap.bytesUsed, 4 * c + 16);
  BigBlock* b = reinterpret_cast<BigBlock*>(static_cast<char*>(payload) - kBigHeader);
  if (b->prev != nullptr) b->prev->next = b->next; else g_heap.bigs = b->next;
  if (b->next != nullptr) b->next->prev = b->prev;
  std::free(b);
}

char* Heap::hpStrDup(const char* text, uint32_t n) {
  if (text == nullptr) return nullptr;
  size_t len = n != 0 ? n : std::strlen(text);
  char* copy = static_cast<char*>(hpNew(len + 1));
  size_t i = 0;
  for (; i < len && text[i] != '\0'; ++i) copy[i] = text[i];
  std::memset(copy + i, 0, len + 1 - i);
  return copy;
}

void Heap::hpMarkBlock(void* payload) {
  if (payload == nullptr) return;
  // Only the block's owner writes its size word while it is in use; a tidy
  // may read it meanwhile.
  char* block = blockOf(payload);
  storeSizeWord(block, loadSizeWord(block) | kObjectFlag);
}

void* Heap::destination(const void* payload) {
  if (payload == nullptr || !g_heap.compacting) return const_cast<void*>(payload);
  char* block = blockOf(payload);
  const uint32_t word = sizeWordAt(block);
  // Only a live block has a destination. A cell still naming a block given
  // back breaks the callers' contract; it keeps its value, never a word of
  // the free block's header (in a thread's cache, its mark).
  if ((word & ~kFlags) < 4 * kSmallClasses && (word & kInUseFlag) != 0) return reinterpret_cast<void*>(linkAt(block));
  return const_cast<void*>(payload);
}

uintptr_t Heap::hpRelocateAddress(uintptr_t* cell) {
  *cell = reinterpret_cast<uintptr_t>(destination(reinterpret_cast<const void*>(*cell)));
  return *cell;
}

void Heap::hpCompact() {
  std::unique_lock<HeapLock> lock(heap_detail::g_heapMutex);
  if (!initLocked()) tileFailure();
  zeroTail(g_heap.bump, g_heap.tileEnd);
  for (Tile* t = g_heap.tiles; t != nullptr; t = t->next) LOMASQL_UNPOISON(tileFirst(t), kTileSize - kTileHeader);
  for (auto& head : g_heap.freeLists) head = nullptr;
  for (auto& first : g_heap.batches) first = nullptr;
  g_heap.bytesFree.store(0, std::memory_order_relaxed);
  // The threads' cached blocks are free blocks like the rest and vanish
  // with them; no thread is inside a native call to use its cache.
  for (ThreadCache* cache = g_caches.load(std::memory_order_acquire); cache != nullptr; cache = cache->next) {
    for (uint32_t c = 0; c < kSmallClasses; ++c) {
      cache->heads[c] = nullptr;
      cache->counts[c] = 0;
      cache->fresh[c] = nullptr;
    }
    cache->cachedBytes.store(0, std::memory_order_relaxed);
  }

  // Plan: give every live block its destination in its link word.
  Tile* destTile = g_heap.tiles;
  char* dest = tileFirst(destTile);
  for (Tile* t = g_heap.tiles; t != nullptr; t = t->next) {
    char* limit = tileLimit(t);
    for (char* pos = tileFirst(t); pos + kSmallHeader <= limit;) {
      uint32_t word = sizeWordAt(pos);
      uint32_t c = (word & ~kFlags) / 4;
      if (c >= kSmallClasses) {
        lock.unlock();
        corruption(pos + kSmallHeader, "heap corrupted near address ");
      }
      size_t span = spanOfClass(c);
      if (word & kInUseFlag) {
        if (!(dest + span < tileLimit(destTile))) {
          destTile->fill = static_cast<uint32_t>(dest - tileStart(destTile));
          destTile = destTile->next;
          dest = tileFirst(destTile);
        }
        linkAt(pos) = reinterpret_cast<uintptr_t>(dest + kSmallHeader);
        dest += span;
      }
      pos += span;
    }
  }

  // Re-point, while every block is still where it was.
  g_heap.compacting = true;
  for (RelocationHook* h = g_heap.hooks; h != nullptr; h = h->next) h->function();
  for (BigBlock* b = g_heap.bigs; b != nullptr; b = b->next) {
    char* payload = reinterpret_cast<char*>(b) + kBigHeader;
    if ((sizeWordAt(blockOf(payload)) & kFlags) == kFlags) relocateObject(payload);
  }
  for (Tile* t = g_heap.tiles; t != nullptr; t = t->next) {
    char* limit = tileLimit(t);
    for (char* pos = tileFirst(t); pos + kSmallHeader <= limit;) {
      uint32_t word = sizeWordAt(pos);
      if ((word & kFlags) == kFlags) relocateObject(pos + kSmallHeader);
      pos += spanOfClass((word & ~kFlags) / 4);
    }
  }
  g_heap.compacting = false;

  // Move. The destination never overtakes the scan, so the entry behind the
  // one being moved is still intact when the scan reads it.
  for (Tile* t = g_heap.tiles; t != nullptr; t = t->next) {
    char* limit = tileLimit(t);
    for (char* pos = tileFirst(t); pos + kSmallHeader <= limit;) {
      uint32_t word = sizeWordAt(pos);
      size_t span = spanOfClass((word & ~kFlags) / 4);
      if (word & kInUseFlag) {
        char* to = reinterpret_cast<char*>(linkAt(pos)) - kSmallHeader;
        if (to != pos) std::memmove(to, pos, span);
      }
      pos += span;
    }
  }

  // The last destination is where allocation goes on; emptied tiles go back.
  g_heap.bump = dest;
  g_heap.tileEnd = tileLimit(destTile);
  destTile->fill = static_cast<uint32_t>(dest - tileStart(destTile));
  Tile* rest = destTile->next;
  destTile->next = nullptr;
  while (rest != nullptr) {
    Tile* next = rest->next;
    releaseCompactedTile(rest);
    --g_heap.tileTotal;
    rest = next;
  }
  resetTidyBudget();
  for (Tile* t = g_heap.tiles; t != nullptr; t = t->next) zeroTail(tileStart(t) + t->fill, tileLimit(t));
  const uint32_t released = freeSpares(reserveNow());
  lock.unlock();
  returnToSystem(released);
}

namespace {

// Stores value in the free block link cell (its first payload word), which
// stays poisoned for everyone else.
inline void setFreeLink(char** cell, char* value) {
  LOMASQL_UNPOISON(cell, sizeof *cell);
  *cell = value;
  LOMASQL_POISON(cell, sizeof *cell);
}

}  // namespace

// Emptied tiles go to the spare list; beyond the floor they stay as the
// reserve while it is used (see hpSetReserveTime).
void Heap::hpTidy() {
  std::unique_lock<HeapLock> lock(heap_detail::g_heapMutex);
  if (!initLocked()) tileFailure();
  Tile* const bumpTile = reinterpret_cast<Tile*>(g_heap.tileEnd - kTileSize);
  unmarkBatches();  // the walk lists their blocks, and a tile of nothing else is spare
  // Each list is built from its head on, in the order the walk meets the
  // blocks: address order within a tile.
  char** tails[kSmallClasses];
  for (uint32_t c = 0; c < kSmallClasses; ++c) {
    g_heap.freeLists[c] = nullptr;
    tails[c] = &g_heap.freeLists[c];
  }
  uint32_t freeBytes = 0;
  const uint32_t reserveBefore = reserveNow();
  Tile** link = &g_heap.tiles;
  for (Tile* t = g_heap.tiles; t != nullptr;) {
    Tile* const next = t->next;
    char* const end = t == bumpTile ? g_heap.bump : tileStart(t) + t->fill;
    // A block in a thread's cache is free but not the heap's: it keeps its
    // tile and stays off the lists. Other threads take such blocks from
    // their caches and give blocks to them meanwhile; the class part of a
    // size word stays the same all the while.
    bool live = t == bumpTile;  // allocation goes on there: it stays
    for (char* pos = tileFirst(t); !live && pos < end;) {
      const uint32_t word = loadSizeWord(pos);
      if ((word & ~kFlags) >= 4 * kSmallClasses) {
        lock.unlock();
        corruption(pos + kSmallHeader, "heap corrupted near address ");
      }
      live = (word & kInUseFlag) != 0 || markedCached(pos);
      pos += spanOfClass((word & ~kFlags) / 4);
    }
    if (!live) {  // nothing in it is in use: a spare
      *link = next;
      --g_heap.tileTotal;
      t->next = g_heap.spareTiles;
      g_heap.spareTiles = t;
      ++g_heap.spareCount;
      t = next;
      continue;
    }
    for (char* pos = tileFirst(t); pos < end;) {
      const uint32_t word = loadSizeWord(pos);
      const uint32_t c = (word & ~kFlags) / 4;
      if (c >= kSmallClasses) {
        lock.unlock();
        corruption(pos + kSmallHeader, "heap corrupted near address ");
      }
      if ((word & kInUseFlag) == 0 && !markedCached(pos)) {
        char* payload = pos + kSmallHeader;
        if (tails[c] == &g_heap.freeLists[c]) *tails[c] = payload; else setFreeLink(tails[c], payload);
        tails[c] = reinterpret_cast<char**>(payload);
        freeBytes += 4 * c + 12;
      }
      pos += spanOfClass(c);
    }
    link = &t->next;
    t = next;
  }
  for (uint32_t c = 0; c < kSmallClasses; ++c) {
    if (tails[c] != &g_heap.freeLists[c]) setFreeLink(tails[c], nullptr);
  }
  g_heap.bytesFree.store(freeBytes, std::memory_order_relaxed);
  resetTidyBudget();
  const int64_t now = coarseMilliseconds();
  if (reserveBefore == 0 && reserveNow() != 0) startReservePeriod(now);  // a reserve forms
  publishReserve();
  const uint32_t released = releaseReserveWhenDue(now);
  lock.unlock();
  returnToSystem(released);
}

void heap_detail::releaseIdleReserve() {
  const int64_t now = coarseMilliseconds();
  if (now < g_reserveDue.load(std::memory_order_relaxed)) return;
  std::unique_lock<HeapLock> lock(heap_detail::g_heapMutex);
  const uint32_t released = releaseReserveWhenDue(now);
  lock.unlock();
  returnToSystem(released);
}

void Heap::hpSetLimit(uint32_t bytes) { g_limit.store(bytes, std::memory_order_relaxed); }
uint32_t Heap::hpLimit() { return g_limit.load(std::memory_order_relaxed); }
void Heap::hpSetLimitHook(void (*hook)()) { g_limitHook.store(hook, std::memory_order_relaxed); }

void Heap::hpSetReserveTime(uint32_t milliseconds) {
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  g_reserveTime.store(milliseconds, std::memory_order_relaxed);
  heap_detail::g_reserveDue.store(g_heap.reserveSince + milliseconds, std::memory_order_relaxed);
}

uint32_t Heap::hpBytesUsed() {
  uint32_t used = g_heap.bytesUsed.load(std::memory_order_relaxed);
  for (ThreadCache* c = g_caches.load(std::memory_order_acquire); c != nullptr; c = c->next) {
    used += c->usedChange.load(std::memory_order_relaxed);
  }
  return used;
}

uint32_t Heap::hpBytesFree() {
  uint32_t free = g_heap.bytesFree.load(std::memory_order_relaxed);
  for (ThreadCache* c = g_caches.load(std::memory_order_acquire); c != nullptr; c = c->next) {
    free += c->cachedBytes.load(std::memory_order_relaxed);
  }
  return free;
}

uint32_t Heap::hpBytesFreeListed() { return g_heap.bytesFree.load(std::memory_order_relaxed); }
void Heap::hpTraceOn() { g_heap.trace = true; }
void Heap::hpTraceOff() { g_heap.trace = false; }

void Heap::hpAddHook(RelocationHook* hook) {
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  for (RelocationHook* h = g_heap.hooks; h != nullptr; h = h->next) {
    if (h == hook) return;  // registered already
  }
  hook->next = g_heap.hooks;
  g_heap.hooks = hook;
}

void Heap::initialize() {
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  if (!initLocked()) tileFailure();
}

uint32_t Heap::spareTileCount() {
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  return g_heap.spareCount;
}

uint32_t Heap::spareTileFloor() { return kSpareTilesFloor; }

uint32_t Heap::tileCount() {
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  uint32_t n = 0;
  for (Tile* t = g_heap.tiles; t != nullptr; t = t->next) ++n;
  return n;
}

uint32_t Heap::bigBlockCount() {
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  uint32_t n = 0;
  for (BigBlock* b = g_heap.bigs; b != nullptr; b = b->next) ++n;
  return n;
}

size_t Heap::blockSpan(size_t n) { return n == 0 ? 0 : spanOfClass(static_cast<uint32_t>((n - 1) / 4)); }

uint32_t Heap::sizeWord(const void* payload) { return sizeWordAt(blockOf(payload)); }

const void* Heap::tileOf(const void* payload) {
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  const char* p = static_cast<const char*>(payload);
  for (Tile* t = g_heap.tiles; t != nullptr; t = t->next) {
    if (p >= tileFirst(t) && p < tileLimit(t)) return t;
  }
  return nullptr;
}

size_t Heap::tileSpaceLeft() {
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  if (!initLocked()) tileFailure();
  return static_cast<size_t>(g_heap.tileEnd - g_heap.bump);
}

bool Heap::isCompacting() { return g_heap.compacting; }

void Heap::failTileRequestsForTesting(bool fail) { g_failTiles.store(fail, std::memory_order_relaxed); }
void Heap::failBigRequestsForTesting(int32_t count) { g_failBigs.store(count, std::memory_order_relaxed); }
bool Heap::freedMemoryHoldsForTesting(const void* bytes, size_t n) {
  std::lock_guard<HeapLock> lock(heap_detail::g_heapMutex);
  if (!g_heap.initialised || bytes == nullptr || n == 0) return false;
  const char* text = static_cast<const char*>(bytes);
  const auto holds = [&](char* from, size_t size) {
    LOMASQL_UNPOISON(from, size);
    const bool found = std::search(from, from + size, text, text + n) != from + size;
    LOMASQL_POISON(from, size);
    return found;
  };
  Tile* const bumpTile = reinterpret_cast<Tile*>(g_heap.tileEnd - kTileSize);
  for (Tile* t = g_heap.tiles; t != nullptr; t = t->next) {
    char* const end = t == bumpTile ? g_heap.bump : tileStart(t) + t->fill;
    for (char* pos = tileFirst(t); pos < end;) {
      const uint32_t word = sizeWordAt(pos);
      const uint32_t c = (word & ~kFlags) / 4;
      if (c >= kSmallClasses) return false;
      if ((word & kInUseFlag) == 0 && holds(pos + kSmallHeader, payloadBytes(c))) return true;
      pos += spanOfClass(c);
    }
    if (holds(end, static_cast<size_t>(tileLimit(t) - end))) return true;
  }
  for (Tile* t = g_heap.spareTiles; t != nullptr; t = t->next) {
    if (holds(tileFirst(t), kTileSize - kTileHeader)) return true;
  }
  return false;
}

void Heap::watchCompactedTilesForTesting(void (*watch)(const char* bytes, size_t n)) {
  g_tileWatch.store(watch, std::memory_order_relaxed);
}

}  // namespace lomasql
