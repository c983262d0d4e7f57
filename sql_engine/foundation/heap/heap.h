// Heap: the engine's process-wide compacting allocator. Every engine object
// and buffer lives here; Java holds only integer handles, so between native
// calls hpCompact() can slide live small blocks together and re-point every
// pointer through the objects' relocate() and the registered static hooks.
//
// Contracts:
//  - Requests of 1..256 bytes are small blocks in 64 exact size classes of
//    4 bytes; larger ones are big blocks that never move. hpNew(0) is null.
//  - A pointer cell may be given to hpRelocate() only if it holds null or the
//    start of a live block; never integers, static data or interior pointers.
//  - hpCompact() may run only while no other thread touches heap objects
//    (the native-call guard runs it when the last native call leaves).
//  - Inside a native call (between hpCallBegins and hpCallEnds, which the
//    guard calls) a thread keeps small freed blocks in a cache of its own
//    and takes them back from it without any shared lock; outside, every
//    allocation and release goes through the heap mutex. Cached blocks are
//    free blocks: they count in hpBytesFree, a compaction drops them, and a
//    thread's cache goes back to the heap when the thread ends.
//
// The byte counters follow the classic 32-bit layout (small block = rounded
// request + 8, big block = rounded request + 12); the physical headers are
// wider so that payloads stay 8-byte aligned with 64-bit pointers.
#pragma once

#include "sql_engine/foundation/platform/hot_tls.h"
#include <atomic>
#include <cstddef>
#include <cstdint>

// Where the compiler reads the thread pointer in one instruction, it is the
// heap mutex's identity of a thread: the address of the thread's control
// block, which is also what pthread_self answers there, without the call
// through the procedure table that every nested hold would pay.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define LOMASQL_HEAP_THREAD_POINTER 1
#else
#define LOMASQL_HEAP_THREAD_POINTER 0
#endif

namespace lomasql {

namespace heap_detail {

// The heap mutex: constant-initialised (so usable by any static constructor
// on every platform), held only for a few list operations, for one short
// stretch of pure heap work (HeapHold), or for a compaction while no native
// call runs. It is re-entrant: the thread that holds it takes it again with
// no locked instruction, which is what makes a HeapHold pay; that nested
// path is inline, as the values of a row each take it a few times.
class HeapLock {
 public:
  constexpr HeapLock() = default;
  HeapLock(const HeapLock&) = delete;
  HeapLock& operator=(const HeapLock&) = delete;
  void lock() {
    const uintptr_t self = threadIdentity();
    // Only the holder stores its own identity here, and it clears it before
    // letting go: a thread sees itself only while it holds the mutex.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    lockFree(self);
  }
  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    flag_.clear(std::memory_order_release);
  }

 private:
  // The calling thread's identity, never 0.
#if LOMASQL_HEAP_THREAD_POINTER
  static uintptr_t threadIdentity() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }
#else
  static uintptr_t threadIdentity();
#endif
  void lockFree(uintptr_t self);  // takes the mutex not held by this thread, waiting while another holds it

  std::atomic_flag flag_;
  std::atomic<uintptr_t> owner_{0};  // identity of the holding thread, 0 when free
  uint32_t depth_ = 0;               // the holder's nesting; touched by the holder only
};

extern HeapLock g_heapMutex;
struct ThreadCache;
// The calling thread's cache while it is inside a native call, else null.
LOMASQL_HOT_TLS extern constinit thread_local ThreadCache* t_activeCache;
// Bytes of small blocks still to be freed before a tidy is due (below 0:
// due). Changed under the heap mutex, read without it.
extern std::atomic<ptrdiff_t> g_tidyBudget;
// Spare tiles held beyond the floor (the reserve, see Heap::hpSetReserveTime).
// Changed under the heap mutex, read without it.
extern std::atomic<uint32_t> g_reserveTiles;
// Gives back the reserve's tiles that went unused for a whole reserve time.
void releaseIdleReserve();
// When the reserve's period ends (milliseconds of the heap's clock).
extern std::atomic<int64_t> g_reserveDue;

}  // namespace heap_detail

// A static relocation hook: a function that re-points heap pointers kept in
// static storage. Nodes live for the whole process (see ClsInitializer).
struct RelocationHook {
  RelocationHook* next;
  void (*function)();
};

class Heap {
 public:
  static constexpr uint32_t kTileSize = 20480;     // bytes of one tile
  static constexpr uint32_t kSmallClasses = 64;    // classes 0..63
  static constexpr uint32_t kMaxSmallRequest = 256;
  static constexpr uint32_t kInUseFlag = 1;
  static constexpr uint32_t kObjectFlag = 2;

  // Allocates n bytes (8-byte aligned). n = 0 gives null. A failure is fatal:
  // "HEAP ERROR: ..." on the diagnostic stream, severity 100.
  static void* hpNew(size_t n);
  // As hpNew, but a request that cannot be represented or satisfied gives
  // null and writes nothing: for sizes that come from outside the engine.
  static void* hpTryNew(size_t n);
  // Gives a block back; null does nothing. A block given back twice is a
  // fatal heap error.
  static void hpDelete(void* payload);
  // Copy of at most n characters of text (n = 0: all of it) in a block of
  // n + 1 bytes, zero-filled behind the copied characters; null for null.
  static char* hpStrDup(const char* text, uint32_t n = 0);

  // Sets the object flag: compaction will call the object's relocate().
  // Objects made by HeapObject's operator new are marked already.
  template <class T>
  static T* hpMarkObject(T* object) {
    if (object != nullptr) hpMarkBlock(object->self());
    return object;
  }
  static void hpMarkBlock(void* payload);

  // Inside a compaction: stores the destination of the small block the cell
  // points to in the cell and returns it; null and big blocks stay. Outside
  // a compaction it changes nothing.
  template <class T>
  static T* hpRelocate(T** cell) {
    *cell = static_cast<T*>(destination(static_cast<const void*>(*cell)));
    return *cell;
  }
  // The same for a cell that holds a block address as an integer.
  static uintptr_t hpRelocateAddress(uintptr_t* cell);
  // Where the block starting at payload goes in the running compaction.
  static void* destination(const void* payload);

  static void hpCompact();

  // Puts the heap in order without moving a live block, so it may run while
  // native calls hold engine pointers: tiles that hold no live block become
  // spares (see hpSetReserveTime; the tile that allocation goes on in
  // stays), and every free list is rebuilt in address order, tile by tile.
  // After a large result is dropped its blocks lie on the free lists in the
  // order they were freed, scattered over the whole heap; reused in that
  // order, every allocation of the next query touches a different place.
  // Linear in the tiles and blocks, under the heap mutex.
  static void hpTidy();
  // hpTidy() when, since the last tidy or compaction, the small blocks freed
  // add up to a floor plus half the tiles' bytes; a load and a test
  // otherwise. For the end of a thread's outermost native call.
  static void hpTidyWhenDue() {
    if (heap_detail::g_tidyBudget.load(std::memory_order_relaxed) < 0) hpTidy();
  }

  // The limit of the heap: when it grows (takes a tile, or makes big blocks
  // of a tile's bytes since it last looked) while more bytes are in use than
  // this (hpBytesUsed), the limit hook runs on the allocating thread, with
  // the heap mutex held; it must neither allocate nor wait. The allocation
  // itself goes through: the layer above stops the work that grew the heap
  // (the SQL layer fails the statement), before the system's memory, or a
  // 32-bit process's address space, runs out and the heap's failure ends
  // the process. Process-wide; 0: no limit. Unless set: 512 MiB in a 32-bit
  // process, whose 2 GiB of address space also hold the JVM, its heap and
  // the page cache; 1.5 GiB in a 64-bit one, where only the machine's
  // memory bounds the heap: room for a result of several million rows,
  // still a stop for a statement that runs away before the machine runs
  // short, and far enough below 2 GiB that the byte counts Java reads as an
  // int (SQL.getBytesUsed) stay positive while a statement overshoots.
  static constexpr uint32_t kDefaultLimit = sizeof(void*) == 4 ? 512u << 20 : 1536u << 20;
  static void hpSetLimit(uint32_t bytes);
  static uint32_t hpLimit();
  static void hpSetLimitHook(void (*hook)());

  // Emptied tiles are kept as spares and handed out before the system is
  // asked. A few megabytes of them stay for good; beyond that they are a
  // reserve for the next large result, given back to the system in the
  // measure that it went unused for this long (milliseconds; 0: at once,
  // by the tidy that empties them). The reserve is looked at when the heap
  // is used (a tidy, the end of a native call); a compaction gives it all
  // back, and a big block the system refuses has every spare given back
  // before it is asked again. Process-wide; 10 seconds unless set.
  static void hpSetReserveTime(uint32_t milliseconds);
  // Gives back what hpSetReserveTime says is due; reads the clock, and
  // takes the heap mutex only when something is due.
  static void hpReleaseReserveWhenDue() {
    if (hpHoldsReserve()) heap_detail::releaseIdleReserve();
  }
  static bool hpHoldsReserve() { return heap_detail::g_reserveTiles.load(std::memory_order_relaxed) != 0; }

  // Exact while no other thread allocates: the heap's counters and the
  // threads' caches summed.
  static uint32_t hpBytesUsed();
  static uint32_t hpBytesFree();
  // Bytes free on the heap's own free lists, without the threads' caches
  // (each holds a few kilobytes at most): one load, for a threshold that
  // every native call's end compares.
  static uint32_t hpBytesFreeListed();

  // The calling thread begins and ends its outermost native call: between
  // the two, its small blocks come from and go to its own cache. Only the
  // native-call guard calls them, when no compaction can run until the end.
  static void hpCallBegins();
  static void hpCallEnds() { heap_detail::t_activeCache = nullptr; }
  // Whether the calling thread allocates through its cache now.
  static bool hpThreadCached() { return heap_detail::t_activeCache != nullptr; }
  // Threads' caches made so far (a thread that ends hands its on).
  static uint32_t threadCacheCount();
  static void hpTraceOn();
  static void hpTraceOff();

  // Registers a static relocation hook; hooks run most recent first.
  static void hpAddHook(RelocationHook* hook);

  // Builds the heap state (first tile, counters). Runs on the first
  // allocation anyway; library load calls it first, to fix the order.
  static void initialize();

  // Inspection, for tests and benchmarks.
  static uint32_t tileCount();
  static uint32_t spareTileCount();              // emptied tiles kept, reserve included
  static uint32_t spareTileFloor();              // spares kept for good
  static uint32_t bigBlockCount();
  static size_t blockSpan(size_t n);            // physical bytes of a small block
  static uint32_t sizeWord(const void* payload);  // 4*class | flags
  static const void* tileOf(const void* payload);  // tile holding a small block
  static size_t tileSpaceLeft();                // bytes from bump to tile end
  static bool isCompacting();
  // Makes every later request for a new tile fail, to exercise the fatal
  // report. Tests only.
  static void failTileRequestsForTesting(bool fail);
  // Makes the system refuse the next count big-block requests. Tests only.
  static void failBigRequestsForTesting(int32_t count);
  // Calls watch (null: none) with the payload bytes of each tile a
  // compaction gives back, just before it goes. Tests only.
  static void watchCompactedTilesForTesting(void (*watch)(const char* bytes, size_t n));
  // Whether the n bytes stand anywhere in memory the heap holds but no
  // block uses: free blocks, the tiles' unused ends, spare tiles. Tests only.
  static bool freedMemoryHoldsForTesting(const void* bytes, size_t n);
};

// For one short stretch of pure heap work in a hot loop, such as making or
// dropping one result row. Inside a native call the thread's cache already
// takes no lock, and the hold does nothing. Outside, it holds the heap mutex
// for the scope (scopes nest): the allocations and releases made inside take
// no lock of their own, where each would cost a locked instruction that
// waits for every pending store; every other thread's allocation outside a
// call waits for the scope, so it must not wait for another lock, do I/O or
// call out of the engine. It guards nothing but the heap.
class HeapHold {
 public:
  HeapHold() { take(); }
  // Not taken until take(): for a hold taken and let go within a loop.
  struct Deferred {};
  explicit HeapHold(Deferred) {}
  ~HeapHold() { release(); }
  HeapHold(const HeapHold&) = delete;
  HeapHold& operator=(const HeapHold&) = delete;

  void take() {
    if (taken_) return;
    taken_ = true;
    held_ = !Heap::hpThreadCached();
    if (held_) heap_detail::g_heapMutex.lock();
  }
  void release() {
    if (held_) heap_detail::g_heapMutex.unlock();
    held_ = taken_ = false;
  }
  bool taken() const { return taken_; }

 private:
  bool taken_ = false;  // between take() and release()
  bool held_ = false;   // whether this scope holds the mutex
};

}  // namespace lomasql
