// The threads' heap caches inside native calls: exact byte counts, blocks
// released by another thread than the one that made them, a tidy and a
// compaction while other threads hold cached blocks, threads that end with
// blocks in their caches, and the batches threads hand over to each other
// through the heap. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/heap/heap_object.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {
namespace {

class HeapCache : public testing::Test {
 protected:
  void SetUp() override {
    foundationInitialize();
    jniSetAutoGc(0);
    jniGc();  // no call is inside: compacts now
    ASSERT_EQ(Heap::hpBytesFree(), 0u);
    used_ = Heap::hpBytesUsed();
  }
  // Ends a test's outer call: the compaction then drops every free block,
  // the batches ended threads handed over among them.
  static void endOuterCall(std::optional<JniFrame>& outer) {
    outer.reset();
    jniGc();
    EXPECT_EQ(Heap::hpBytesFree(), 0u);
  }
  uint32_t used_ = 0;
};

// Counter bytes of a block of n bytes (n small).
uint32_t counted(size_t n) { return static_cast<uint32_t>(4 * ((n - 1) / 4) + 12); }

// A step both sides of an exchange wait for.
void awaitStage(const std::atomic<int>& stage, int wanted) {
  while (stage.load() < wanted) std::this_thread::yield();
}

TEST_F(HeapCache, CountsStayExactAndABlockComesBackToItsThread) {
  constexpr int kBlocks = 40;
  std::vector<void*> blocks;
  {
    JniFrame call;
    ASSERT_TRUE(Heap::hpThreadCached());
    for (int i = 0; i < kBlocks; ++i) blocks.push_back(Heap::hpNew(24));
    EXPECT_EQ(Heap::hpBytesUsed(), used_ + kBlocks * counted(24));
    for (void* b : blocks) Heap::hpDelete(b);
    EXPECT_EQ(Heap::hpBytesUsed(), used_);
    EXPECT_EQ(Heap::hpBytesFree(), kBlocks * counted(24));
    EXPECT_EQ(Heap::hpBytesFreeListed(), 0u) << "the releases of a call stay with its thread";
    // Last in, first out, as on the heap's own lists.
    void* again = Heap::hpNew(21);
    EXPECT_EQ(again, blocks.back());
    EXPECT_EQ(Heap::sizeWord(again), 4u * 5 | Heap::kInUseFlag);
    Heap::hpDelete(again);
    // A tidy counts what it lists and leaves the caches alone.
    Heap::hpTidy();
    EXPECT_EQ(Heap::hpBytesFree(), kBlocks * counted(24));
  }
  EXPECT_FALSE(Heap::hpThreadCached());
  jniGc();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
}

// Result sets are dropped on other threads than the ones that made them: a
// block goes to the cache of the thread that releases it. A tidy run by a
// third thread meanwhile must not put cached blocks on the heap's lists, or
// the next allocations would hand one block out twice (the third thread's
// come from the heap's lists, through its empty cache).
TEST_F(HeapCache, BlocksReleasedOnAnotherThreadAndATidyMeanwhileAreHandedOutOnce) {
  constexpr int kBlocks = 200;
  std::optional<JniFrame> call(std::in_place);  // no compaction until the end
  std::vector<void*> made(kBlocks);
  std::vector<void*> madeAgain;
  std::atomic<int> stage{0};
  std::thread maker([&] {
    JniFrame call;
    for (void*& b : made) b = Heap::hpNew(40);
    stage = 1;
    awaitStage(stage, 3);
    for (int i = 0; i < kBlocks; ++i) madeAgain.push_back(Heap::hpNew(40));
  });
  std::thread releaser([&] {
    JniFrame call;
    awaitStage(stage, 1);
    for (void* b : made) Heap::hpDelete(b);
    stage = 2;
    awaitStage(stage, 3);
    for (int i = 0; i < kBlocks / 2; ++i) {
      void* b = Heap::hpNew(40);
      std::memset(b, 0x5A, 40);
      made[static_cast<size_t>(i)] = b;
    }
    stage = 4;
  });
  awaitStage(stage, 2);
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
  EXPECT_EQ(Heap::hpBytesFree(), kBlocks * counted(40));
  Heap::hpTidy();  // while both threads are inside their calls
  EXPECT_EQ(Heap::hpBytesFree(), kBlocks * counted(40));
  std::vector<void*> listed;
  for (int i = 0; i < kBlocks; ++i) listed.push_back(Heap::hpNew(40));
  stage = 3;
  awaitStage(stage, 4);
  maker.join();
  releaser.join();

  std::set<void*> distinct(listed.begin(), listed.end());
  distinct.insert(madeAgain.begin(), madeAgain.end());
  distinct.insert(made.begin(), made.begin() + kBlocks / 2);
  EXPECT_EQ(distinct.size(), size_t{kBlocks} * 5 / 2) << "a block was handed out twice";
  for (void* b : listed) Heap::hpDelete(b);
  for (void* b : madeAgain) Heap::hpDelete(b);
  for (int i = 0; i < kBlocks / 2; ++i) Heap::hpDelete(made[static_cast<size_t>(i)]);
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
  call.reset();
  jniGc();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
}

// A live object whose buffer compaction moves, reached from a static.
class Holder : public HeapObject {
 public:
  Holder() : text_(static_cast<char*>(Heap::hpNew(32))) { std::memset(text_, 'h', 32); }
  ~Holder() override { Heap::hpDelete(text_); }
  void relocate() override { Heap::hpRelocate(&text_); }
  char* text_;
};
Holder* g_holders[8] = {};
void relocateHolders() {
  for (Holder*& h : g_holders) Heap::hpRelocate(&h);
}
ClsInitializer g_holdersHook(relocateHolders);

// Threads that left their calls with blocks in their caches, and live
// objects among freed blocks: the compaction of the last leave drops the
// cached blocks with the heap's free ones, and the threads' next calls
// start from empty caches, never from blocks of tiles given back.
TEST_F(HeapCache, CompactionDropsTheCachedBlocksOfThreadsBetweenCalls) {
  constexpr int kThreads = 4;
  std::atomic<int> left{0};
  std::atomic<bool> compacted{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      {
        JniFrame call;
        std::vector<void*> blocks;
        for (int i = 0; i < 3000; ++i) {
          blocks.push_back(Heap::hpNew(8 + static_cast<size_t>(i % 60)));
          if (i == 1500) g_holders[t] = new Holder;
        }
        for (void* b : blocks) Heap::hpDelete(b);
      }
      left.fetch_add(1);
      while (!compacted.load()) std::this_thread::yield();
      JniFrame call;
      for (int round = 0; round < 3; ++round) {
        std::vector<char*> blocks;
        for (int i = 0; i < 500; ++i) {
          char* b = static_cast<char*>(Heap::hpNew(8 + static_cast<size_t>(i % 60)));
          std::memset(b, 0x33, 8 + static_cast<size_t>(i % 60));
          blocks.push_back(b);
        }
        for (char* b : blocks) Heap::hpDelete(b);
      }
    });
  }
  while (left.load() != kThreads) std::this_thread::yield();
  // (Where every last leave compacts, the last thread's leave did, with the
  // others' caches full.)
  const uint32_t live = Heap::hpBytesUsed();
  const uint32_t tilesBefore = Heap::tileCount();
  if (!jniCompactsEveryLeave()) {
    EXPECT_GT(Heap::hpBytesFree(), 0u);
  }
  jniGc();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
  EXPECT_EQ(Heap::hpBytesUsed(), live);
  if (!jniCompactsEveryLeave()) {
    EXPECT_LT(Heap::tileCount(), tilesBefore);
  }
  compacted = true;
  for (std::thread& th : threads) th.join();
  for (Holder*& h : g_holders) {
    if (h == nullptr) continue;
    EXPECT_TRUE(std::all_of(h->text_, h->text_ + 32, [](char c) { return c == 'h'; }));
    delete h;
    h = nullptr;
  }
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
  jniGc();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
}

// A thread that ends gives its cached blocks to the heap (free still, now on
// its lists) and its cache to the next new thread.
TEST_F(HeapCache, AThreadThatEndsGivesItsBlocksAndItsCacheBack) {
  std::optional<JniFrame> call(std::in_place);  // the threads' leaves are not the last
  const auto callAndEnd = [] {
    std::thread([] {
      JniFrame call;
      std::vector<void*> blocks;
      for (int i = 0; i < 100; ++i) blocks.push_back(Heap::hpNew(16 + static_cast<size_t>(i % 3) * 40));
      for (void* b : blocks) Heap::hpDelete(b);
    }).join();
  };
  callAndEnd();
  const uint32_t caches = Heap::threadCacheCount();
  const uint32_t freeAfterOne = Heap::hpBytesFree();
  EXPECT_GT(freeAfterOne, 0u);
  EXPECT_EQ(Heap::hpBytesFreeListed(), freeAfterOne) << "an ended thread's blocks are the heap's";
  for (int i = 0; i < 5; ++i) callAndEnd();
  EXPECT_EQ(Heap::threadCacheCount(), caches);
  EXPECT_EQ(Heap::hpBytesFree(), freeAfterOne) << "the next threads reuse the blocks";
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
  call.reset();
  jniGc();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
}

// Serials come from runs a thread takes for itself: each is still given once.
TEST_F(HeapCache, TermsMadeOnManyThreadsAtOnceHaveDistinctSerials) {
  class Leaf : public SQLTerm {};
  constexpr int kThreads = 4;
  constexpr int kTerms = 2000;
  std::vector<std::vector<uint32_t>> serials(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&serials, t] {
      JniFrame call;
      uint32_t last = 0;
      for (int i = 0; i < kTerms; ++i) {
        Leaf* leaf = new Leaf;  // held by its maker alone: the release deletes it
        if (i > 0) {
          EXPECT_GT(leaf->serial(), last) << "a thread's terms get rising serials";
        }
        last = leaf->serial();
        serials[static_cast<size_t>(t)].push_back(last);
        SQLTerm::release(leaf);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::set<uint32_t> distinct;
  for (const auto& mine : serials) distinct.insert(mine.begin(), mine.end());
  EXPECT_EQ(distinct.size(), size_t{kThreads} * kTerms);
}

// Threads allocating and releasing inside their calls while another thread
// tidies the heap again and again: the counts come out exact. The tidying
// thread stays inside a call of its own, as the threads keep their blocks
// from one call to the next (no compaction may move them).
TEST_F(HeapCache, TidiesWhileThreadsAllocateKeepTheCounts) {
  constexpr int kThreads = 4;
  std::optional<JniFrame> call(std::in_place);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&done, t] {
      std::vector<void*> mine;
      for (int i = 0; i < 20000; ++i) {
        JniFrame call;  // short calls, as natives are
        const size_t n = 1 + static_cast<size_t>((i * 37 + t * 11) % 300);  // small and big
        void* p = Heap::hpNew(n);
        std::memset(p, t, n);
        mine.push_back(p);
        if (mine.size() > 60) {
          // Now the oldest, now one from the middle.
          const size_t at = (i & 1) != 0 ? 0 : mine.size() / 2;
          Heap::hpDelete(mine[at]);
          mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(at));
        }
      }
      JniFrame call;
      for (void* p : mine) Heap::hpDelete(p);
      done.fetch_add(1);
    });
  }
  while (done.load() != kThreads) {
    Heap::hpTidy();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
  Heap::hpTidy();
  EXPECT_GT(Heap::hpBytesFree(), 0u);
  call.reset();
  jniGc();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
}

// The rows of a query are made in one call and dropped in a later one,
// thousands of blocks of a class: the thread keeps them for its next query
// instead of handing them through the heap's lists, whose mutex the queries
// of every thread would take in turn. What it frees beyond its share goes
// to the heap in batches, which the next thread short of blocks takes whole.
TEST_F(HeapCache, AThreadKeepsTheBlocksOfItsLastQueryAndHandsOverWhatExceedsItsShare) {
  std::optional<JniFrame> outer(std::in_place);  // no compaction until the end
  const auto make = [](std::vector<void*>& blocks, size_t n) {
    JniFrame call;
    blocks.clear();
    for (size_t i = 0; i < n; ++i) blocks.push_back(Heap::hpNew(24));
  };
  const auto drop = [](const std::vector<void*>& blocks) {
    JniFrame call;
    for (void* b : blocks) Heap::hpDelete(b);
  };
  std::thread([&] {
    std::vector<void*> rows;
    make(rows, 3000);
    drop(rows);
    EXPECT_EQ(Heap::hpBytesFreeListed(), 0u) << "a query's blocks stay with its thread";
    EXPECT_EQ(Heap::hpBytesFree(), 3000 * counted(24));
    const std::set<void*> first(rows.begin(), rows.end());
    make(rows, 3000);
    EXPECT_EQ(std::set<void*>(rows.begin(), rows.end()), first) << "the next query gets them back";
    drop(rows);
    make(rows, 20000);  // far beyond the share
    drop(rows);
    EXPECT_GT(Heap::hpBytesFreeListed(), 0u);
    EXPECT_EQ(Heap::hpBytesFree(), 20000 * counted(24));
    EXPECT_EQ(Heap::hpBytesUsed(), used_);
    std::vector<void*> other;
    std::thread([&] { make(other, 20000); }).join();  // a new thread takes the batches
    EXPECT_EQ(std::set<void*>(other.begin(), other.end()).size(), other.size());
    EXPECT_EQ(Heap::hpBytesUsed(), used_ + 20000 * counted(24));
    drop(other);
  }).join();
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
  EXPECT_EQ(Heap::hpBytesFree(), Heap::hpBytesFreeListed()) << "the ended threads' blocks are the heap's";
  endOuterCall(outer);
}

// Two threads that take new blocks by turns get runs of blocks of their own,
// not every other block: blocks side by side share a cache line, which the
// writes of both threads would then take from each other's core.
TEST_F(HeapCache, ThreadsTakingNewBlocksByTurnsGetRunsOfTheirOwn) {
  constexpr int kEach = 16;
  std::optional<JniFrame> outer(std::in_place);
  std::atomic<int> turn{0};
  std::vector<std::pair<uintptr_t, int>> blocks;  // address, thread
  std::vector<void*> made;
  const auto take = [&](int t) {
    JniFrame call;
    for (int i = 0; i < kEach; ++i) {
      awaitStage(turn, 2 * i + t);
      void* b = Heap::hpNew(24);
      made.push_back(b);
      blocks.emplace_back(reinterpret_cast<uintptr_t>(b), t);
      turn.fetch_add(1);
    }
  };
  std::thread first(take, 0);
  std::thread second(take, 1);
  first.join();
  second.join();
  std::sort(blocks.begin(), blocks.end());
  int changes = 0;
  for (size_t i = 1; i < blocks.size(); ++i) changes += blocks[i].second != blocks[i - 1].second ? 1 : 0;
  EXPECT_LE(changes, 2) << "the threads' new blocks lie among each other";
  EXPECT_EQ(Heap::hpBytesUsed(), used_ + 2 * kEach * counted(24));
  EXPECT_EQ(Heap::hpBytesFree(), Heap::hpBytesFreeListed()) << "the fresh blocks of ended threads are the heap's";
  {
    JniFrame call;
    for (void* b : made) Heap::hpDelete(b);
  }
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
  endOuterCall(outer);
}

// The batches a thread handed over are free blocks of the heap: a tidy lists
// them, so that tiles of nothing else become spare, and a compaction drops
// them with the heap's lists (their tiles go back; nothing hands them out
// again).
TEST_F(HeapCache, HandedOverBatchesAreListedByATidyAndDroppedByACompaction) {
  constexpr size_t kBlocks = 20000;
  std::optional<JniFrame> outer(std::in_place);
  std::atomic<int> stage{0};
  std::thread owner([&] {
    std::vector<void*> blocks;
    for (int round = 0; round < 2; ++round) {
      {
        JniFrame call;
        for (size_t i = 0; i < kBlocks; ++i) blocks.push_back(Heap::hpNew(24));
      }
      {
        JniFrame call;
        for (void* b : blocks) Heap::hpDelete(b);
      }
      blocks.clear();
      stage = 2 * round + 1;
      awaitStage(stage, 2 * round + 2);  // the thread lives on, its cache full, outside any call
    }
  });
  awaitStage(stage, 1);
  const uint32_t sparesBefore = Heap::spareTileCount();
  Heap::hpTidy();
  EXPECT_GT(Heap::spareTileCount(), sparesBefore) << "tiles of handed-over blocks only are spare";
  stage = 2;
  awaitStage(stage, 3);  // batches handed over again
  endOuterCall(outer);
  {
    JniFrame call;
    std::vector<char*> again;
    for (size_t i = 0; i < kBlocks; ++i) {
      again.push_back(static_cast<char*>(Heap::hpNew(24)));
      std::memset(again.back(), 0x44, 24);
    }
    EXPECT_EQ(Heap::hpBytesUsed(), used_ + kBlocks * counted(24));
    EXPECT_EQ(Heap::hpBytesFree(), 0u) << "no block of before the compaction is handed out";
    for (char* b : again) Heap::hpDelete(b);
  }
  stage = 4;
  owner.join();
  jniGc();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
}

// Threads whose queries exceed their share, so that batches pass between
// them through the heap, while another thread tidies: every block is handed
// out once (each thread's mark survives until it drops the block) and the
// counts come out exact.
TEST_F(HeapCache, BatchesPassingBetweenThreadsWhileTidiesRunAreHandedOutOnce) {
  constexpr int kThreads = 4;
  std::optional<JniFrame> call(std::in_place);
  std::atomic<int> done{0};
  std::atomic<int> overwritten{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<unsigned char*> rows;
      for (int round = 0; round < 6; ++round) {
        const size_t n = 4000 + static_cast<size_t>((round + t) % 3) * 6000;
        {
          JniFrame call;
          for (size_t i = 0; i < n; ++i) {
            const size_t size = 16 + (i % 3) * 8;
            rows.push_back(static_cast<unsigned char*>(Heap::hpNew(size)));
            std::memset(rows.back(), t + 1, size);
          }
        }
        JniFrame call;
        for (size_t i = 0; i < rows.size(); ++i) {
          const size_t size = 16 + (i % 3) * 8;
          if (std::any_of(rows[i], rows[i] + size, [t](unsigned char c) { return c != t + 1; })) ++overwritten;
          Heap::hpDelete(rows[i]);
        }
        rows.clear();
      }
      done.fetch_add(1);
    });
  }
  while (done.load() != kThreads) {
    Heap::hpTidy();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(overwritten.load(), 0) << "a block was handed out twice";
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
  call.reset();
  jniGc();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
  EXPECT_EQ(Heap::hpBytesUsed(), used_);
}

TEST(HeapCacheDeathTest, ABlockReleasedTwiceInsideACallIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        JniFrame call;
        void* b = Heap::hpNew(24);
        Heap::hpDelete(b);
        Heap::hpDelete(b);
      },
      "HEAP ERROR: block released twice near address ");
}

}  // namespace
}  // namespace lomasql
