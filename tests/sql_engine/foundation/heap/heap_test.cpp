// Allocation and release: size classes and the counters they move, block
// reuse, tile changes, big blocks, the limit's hook and the fatal reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <cstring>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {
namespace {

struct ClassCase {
  size_t request;
  uint32_t usedDelta;  // counter bytes: small rounded + 8, big rounded + 12
  bool small;
};

TEST(HeapSizeClasses, CountersFollowTheClassFormula) {
  const ClassCase cases[] = {
      {1, 12, true},    {3, 12, true},    {4, 12, true},    {5, 16, true},   {8, 16, true},
      {9, 20, true},    {255, 264, true}, {256, 264, true}, {257, 272, false}, {260, 272, false},
      {261, 276, false}, {4096, 4108, false},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.request);
    Heap::hpCompact();  // empty free lists: every request is a new block
    uint32_t used = Heap::hpBytesUsed();
    uint32_t bigs = Heap::bigBlockCount();
    void* p = Heap::hpNew(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    std::memset(p, 0xAB, c.request);  // the whole request is usable
    EXPECT_EQ(Heap::hpBytesUsed() - used, c.usedDelta);
    EXPECT_EQ(Heap::sizeWord(p), 4 * ((c.request - 1) / 4) | Heap::kInUseFlag);
    EXPECT_EQ(Heap::bigBlockCount() - bigs, c.small ? 0u : 1u);
    Heap::hpDelete(p);
    EXPECT_EQ(Heap::hpBytesUsed(), used);
    EXPECT_EQ(Heap::hpBytesFree(), c.small ? c.usedDelta : 0u);
    EXPECT_EQ(Heap::bigBlockCount(), bigs);
  }
}

TEST(HeapSizeClasses, ZeroBytesIsNullAndChangesNothing) {
  uint32_t used = Heap::hpBytesUsed();
  EXPECT_EQ(Heap::hpNew(0), nullptr);
  EXPECT_EQ(Heap::hpTryNew(0), nullptr);
  Heap::hpDelete(nullptr);
  EXPECT_EQ(Heap::hpBytesUsed(), used);
}

TEST(HeapSizeClasses, FreedBlockIsReusedWithObjectFlagCleared) {
  void* p = Heap::hpNew(20);
  Heap::hpMarkBlock(p);
  EXPECT_EQ(Heap::sizeWord(p), 16u | Heap::kInUseFlag | Heap::kObjectFlag);
  uint32_t freeBefore = Heap::hpBytesFree();
  Heap::hpDelete(p);
  EXPECT_EQ(Heap::sizeWord(p) & (Heap::kInUseFlag | Heap::kObjectFlag), 0u);
  EXPECT_EQ(Heap::hpBytesFree() - freeBefore, 28u);
  void* q = Heap::hpNew(17);  // same class 4
  EXPECT_EQ(q, p);
  EXPECT_EQ(Heap::sizeWord(q), 16u | Heap::kInUseFlag);
  EXPECT_EQ(Heap::hpBytesFree(), freeBefore);
  Heap::hpDelete(q);
}

TEST(HeapSizeClasses, StrDupCopiesAtMostNAndZeroFills) {
  char* a = Heap::hpStrDup("abcdef", 0);
  EXPECT_STREQ(a, "abcdef");
  char* b = Heap::hpStrDup("ab", 5);  // stops at the NUL, zero-fills to n
  EXPECT_EQ(std::memcmp(b, "ab\0\0\0\0", 6), 0);
  char* c = Heap::hpStrDup("abcdef", 3);
  EXPECT_STREQ(c, "abc");
  EXPECT_EQ(Heap::hpStrDup(nullptr, 4), nullptr);
  Heap::hpDelete(a);
  Heap::hpDelete(b);
  Heap::hpDelete(c);
}

// Brings the current tile's free space down to exactly `left` bytes with
// fresh blocks (the free lists must be empty: call after a compaction).
std::vector<void*> fillTileTo(size_t left) {
  std::vector<void*> blocks;
  const size_t maxSpan = Heap::blockSpan(256), minSpan = Heap::blockSpan(1);
  uint32_t tiles = Heap::tileCount();
  if (Heap::tileSpaceLeft() < left + 2 * maxSpan) {  // start on a fresh tile
    while (Heap::tileCount() == tiles) blocks.push_back(Heap::hpNew(256));
  }
  while (Heap::tileSpaceLeft() - left > 2 * maxSpan) blocks.push_back(Heap::hpNew(256));
  for (size_t rest = Heap::tileSpaceLeft() - left; rest != 0; rest = Heap::tileSpaceLeft() - left) {
    size_t span = rest <= maxSpan ? rest : std::min(maxSpan, rest - minSpan);
    blocks.push_back(Heap::hpNew(span - 16));
    EXPECT_EQ(Heap::blockSpan(span - 16), span);
  }
  return blocks;
}

TEST(HeapTiles, ABlockThatWouldEndExactlyAtTheTileEndStartsANewTile) {
  Heap::hpCompact();
  size_t span = Heap::blockSpan(40);
  std::vector<void*> blocks = fillTileTo(span + 8);
  uint32_t tiles = Heap::tileCount();
  void* fits = Heap::hpNew(40);  // ends 8 bytes before the end: same tile
  EXPECT_EQ(Heap::tileCount(), tiles);
  EXPECT_EQ(Heap::tileSpaceLeft(), 8u);
  Heap::hpDelete(fits);
  for (void* b : blocks) Heap::hpDelete(b);
  blocks.clear();

  Heap::hpCompact();
  blocks = fillTileTo(span);
  tiles = Heap::tileCount();
  const void* oldTile = Heap::tileOf(blocks.back());
  void* moved = Heap::hpNew(40);  // would end exactly at the end: new tile
  EXPECT_EQ(Heap::tileCount(), tiles + 1);
  EXPECT_NE(Heap::tileOf(moved), oldTile);
  EXPECT_EQ(Heap::tileSpaceLeft(), Heap::kTileSize - 16 - span);
  for (void* b : blocks) Heap::hpDelete(b);
  Heap::hpDelete(moved);
  Heap::hpCompact();
  EXPECT_EQ(Heap::tileCount(), 1u);
}

TEST(HeapBigBlocks, AreListedAndGivenBackToTheSystem) {
  uint32_t bigs = Heap::bigBlockCount();
  void* a = Heap::hpNew(300);
  void* b = Heap::hpNew(100000);
  void* c = Heap::hpNew(257);
  EXPECT_EQ(Heap::bigBlockCount(), bigs + 3);
  // The system's alignment kept behind the 32-byte header: malloc's 16 bytes
  // with 64-bit pointers, 8 on 32-bit Windows.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % (2 * sizeof(void*)), 0u);
  Heap::hpDelete(b);  // unlink from the middle
  EXPECT_EQ(Heap::bigBlockCount(), bigs + 2);
  Heap::hpDelete(c);
  Heap::hpDelete(a);
  EXPECT_EQ(Heap::bigBlockCount(), bigs);
}

// Past the limit every growth of the heap (a new tile, a big block) tells
// the hook, and only then: reuse of freed blocks and growth below the
// limit do not. The allocations themselves go through.
TEST(HeapLimit, EveryGrowthPastTheLimitRunsTheHookAndTheAllocationGoesThrough) {
  static int calls;
  calls = 0;
  Heap::hpSetLimitHook([] { ++calls; });
  Heap::hpCompact();
  Heap::hpSetLimit(Heap::hpBytesUsed() + 200000);
  void* big = Heap::hpNew(50000);
  Heap::hpDelete(big);
  std::vector<void*> blocks;
  const uint32_t counted = 208;  // a 200-byte block's bytes in use
  while (Heap::hpBytesUsed() + counted <= Heap::hpLimit()) blocks.push_back(Heap::hpNew(200));
  EXPECT_EQ(calls, 0) << "below the limit";
  const uint32_t tiles = Heap::tileCount();
  while (Heap::tileCount() < tiles + 3) blocks.push_back(Heap::hpNew(200));
  EXPECT_EQ(calls, 3) << "each new tile past the limit";
  const int afterTiles = calls;
  big = Heap::hpNew(50000);
  EXPECT_NE(big, nullptr);
  EXPECT_EQ(calls, afterTiles + 1) << "a big block past the limit";
  Heap::hpDelete(blocks.back());
  blocks.back() = Heap::hpNew(200);  // the freed block again: no growth
  EXPECT_EQ(calls, afterTiles + 1);
  Heap::hpSetLimit(0);  // no limit
  void* unlimited = Heap::hpNew(50000);
  EXPECT_EQ(calls, afterTiles + 1);
  Heap::hpDelete(unlimited);
  Heap::hpDelete(big);
  for (void* b : blocks) Heap::hpDelete(b);
  Heap::hpSetLimitHook(nullptr);
  Heap::hpSetLimit(Heap::kDefaultLimit);
  Heap::hpCompact();
}

TEST(HeapFailures, ImpossibleSizeIsNullForTryNew) {
  EXPECT_EQ(Heap::hpTryNew(size_t{0xFFFFFFFF}), nullptr);
  if constexpr (sizeof(size_t) > 4) {
    EXPECT_EQ(Heap::hpTryNew(static_cast<size_t>(uint64_t{1} << 40)), nullptr);
  }
}

TEST(HeapFailuresDeathTest, ImpossibleSizeIsFatalForNew) {
  EXPECT_EXIT(Heap::hpNew(size_t{0xFFFFFFFF}), testing::ExitedWithCode(1),
              "^HEAP ERROR: unable to alloc big segment\nTileSize: 4294967308 DosError: 0\n$");
}

TEST(HeapFailuresDeathTest, NoNewTileIsFatal) {
  EXPECT_EXIT(
      {
        Heap::failTileRequestsForTesting(true);
        for (;;) Heap::hpNew(256);
      },
      testing::ExitedWithCode(1), "^HEAP ERROR: unable to alloc tile band\nTileSize: 0 DosError: 0\n$");
}

TEST(HeapFailuresDeathTest, ReleasingABlockTwiceIsFatal) {
  EXPECT_EXIT(
      {
        void* p = Heap::hpNew(8);
        Heap::hpDelete(p);
        Heap::hpDelete(p);
      },
      testing::ExitedWithCode(1), "^HEAP ERROR: block released twice near address [0-9A-F]{8,16}\n$");
}

TEST(HeapFailuresDeathTest, CorruptSizeWordStopsCompaction) {
  EXPECT_EXIT(
      {
        char* p = static_cast<char*>(Heap::hpNew(8));
        *reinterpret_cast<uint32_t*>(p - 8) = 4 * 70 | Heap::kInUseFlag;
        Heap::hpCompact();
      },
      testing::ExitedWithCode(1), "^HEAP ERROR: heap corrupted near address [0-9A-F]{8,16}\n$");
}

}  // namespace
}  // namespace lomasql

namespace lomasql {
namespace {

TEST(HeapThreads, ConcurrentAllocationKeepsTheCounters) {
  Heap::hpCompact();
  uint32_t used = Heap::hpBytesUsed();
  std::vector<std::thread> threads;
  // Threads 0 and 1 work in stretches under a (nested) hold of the heap, as
  // a loop making result rows does; the others take the mutex call by call.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::vector<void*> mine;
      auto step = [&](int i) {
        size_t n = 1 + static_cast<size_t>((i * 37 + t * 11) % 400);  // small and big
        void* p = Heap::hpNew(n);
        std::memset(p, t, n);
        mine.push_back(p);
        if (mine.size() > 50) {
          Heap::hpDelete(mine.front());
          mine.erase(mine.begin());
        }
      };
      for (int i = 0; i < 20000;) {
        if (t < 2) {
          HeapHold hold;
          for (int k = 0; k < 32; ++k, ++i) {
            HeapHold nested;
            step(i);
          }
        } else {
          step(i++);
        }
      }
      for (void* p : mine) Heap::hpDelete(p);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(Heap::hpBytesUsed(), used);
  Heap::hpCompact();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
}

}  // namespace
}  // namespace lomasql
