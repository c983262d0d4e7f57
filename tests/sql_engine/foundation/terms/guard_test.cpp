// The native-call guard: compaction at the last leave (requested, automatic
// at the threshold), deferral while another thread is inside a call, peers
// and their handles, callbacks without a registered environment.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/jni_object.h"

namespace lomasql {
namespace {

class Guard : public testing::Test {
 protected:
  void SetUp() override {
    foundationInitialize();
    jniSetAutoGc(0);
    jniSetGcThreshold(1000);
    Heap::hpCompact();
  }
  void TearDown() override {
    jniSetAutoGc(0);
    jniSetGcThreshold(1000);
  }
  // Puts exactly `bytes` (counter bytes) on the free lists.
  static void makeFree(uint32_t bytes) {
    // A block of class c counts 4c + 12 bytes: ask for 4c + 4.
    std::vector<void*> blocks;
    while (bytes > 264) {
      uint32_t take = bytes - 264 >= 12 ? 264 : bytes - 12;
      blocks.push_back(Heap::hpNew(take - 8));
      bytes -= take;
    }
    blocks.push_back(Heap::hpNew(bytes - 8));
    for (void* b : blocks) Heap::hpDelete(b);
  }
};

TEST_F(Guard, AutomaticCompactionAboveTheThresholdOnly) {
  jniSetAutoGc(1);
  makeFree(1024000);
  ASSERT_EQ(Heap::hpBytesFree(), 1024000u);
  jniEnter();
  jniLeave();
  if (!jniCompactsEveryLeave()) {
    EXPECT_EQ(Heap::hpBytesFree(), 1024000u);  // not above 1000 * 1024
  }
  Heap::hpCompact();
  makeFree(1024004);
  ASSERT_EQ(Heap::hpBytesFree(), 1024004u);
  jniEnter();
  jniEnter();
  jniLeave();
  if (!jniCompactsEveryLeave()) { EXPECT_EQ(Heap::hpBytesFree(), 1024004u); }  // a call is still active
  jniLeave();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
}

TEST_F(Guard, ThresholdZeroCompactsWheneverABlockIsFree) {
  jniSetGcThreshold(0);
  jniSetAutoGc(1);
  { JniFrame frame; }
  Heap::hpDelete(Heap::hpNew(1));
  EXPECT_EQ(Heap::hpBytesFree(), 12u);
  { JniFrame frame; }
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
}

TEST_F(Guard, HugeThresholdDoesNotWrap) {
  jniSetGcThreshold(4194304);  // 4 GiB in kilobytes: times 1024 needs 64 bits
  jniSetAutoGc(1);
  Heap::hpDelete(Heap::hpNew(1));
  { JniFrame frame; }
  if (!jniCompactsEveryLeave()) { EXPECT_EQ(Heap::hpBytesFree(), 12u); }
}

// Without automatic compaction, a large release inside a call is tidied
// when the thread's outermost call leaves: the emptied tiles leave the heap.
TEST_F(Guard, OutermostLeaveTidiesAfterALargeRelease) {
  jniEnter();
  jniEnter();
  std::vector<void*> blocks;
  for (int i = 0; i < 300000; ++i) blocks.push_back(Heap::hpNew(40));  // about 14 MB
  for (void* b : blocks) Heap::hpDelete(b);
  const uint32_t tiles = Heap::tileCount();
  jniLeave();
  EXPECT_EQ(Heap::tileCount(), tiles);
  jniLeave();
  EXPECT_LT(Heap::tileCount(), tiles / 4);
}

TEST_F(Guard, GcWaitsForTheRunningCallAndRunsAtItsLeave) {
  std::atomic<int> stage{0};
  std::thread caller([&] {
    jniEnter();
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    jniLeave();
  });
  while (stage != 1) std::this_thread::yield();
  Heap::hpDelete(Heap::hpNew(40));
  jniGc();  // a call is active: only a request
  EXPECT_EQ(Heap::hpBytesFree(), 48u);
  EXPECT_EQ(jniActiveCount(), 1);
  stage = 2;
  caller.join();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);  // autoGc is off: the request did it
  Heap::hpDelete(Heap::hpNew(40));
  jniGc();  // nothing active: at once
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
  jniLeave();  // an unbalanced leave changes nothing
  EXPECT_EQ(jniActiveCount(), 0);
}

// Calls enter and leave without the guard mutex: a compaction asked for by
// another thread must still never run while any call is inside, and every
// block a call holds stays where it is until the call leaves.
TEST_F(Guard, CompactionNeverRunsInsideACallOfAnotherThread) {
  constexpr int kCallers = 4;
  constexpr int kCalls = 1500;
  std::atomic<int> running{kCallers};
  std::atomic<int> moved{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        JniFrame frame;
        void* garbage = Heap::hpNew(48);
        auto* held = static_cast<unsigned char*>(Heap::hpNew(48));
        std::memset(held, 0x40 + t, 48);
        Heap::hpDelete(garbage);  // a compaction now would slide held down
        for (int spin = 0; spin < 50; ++spin) std::this_thread::yield();
        for (int b = 0; b < 48; ++b) {
          if (held[b] != 0x40 + t) {
            ++moved;
            break;
          }
        }
        Heap::hpDelete(held);
      }
      --running;
    });
  }
  int requests = 0;
  while (running.load() > 0) {
    jniGc();
    ++requests;
    std::this_thread::yield();
  }
  for (std::thread& c : callers) c.join();
  EXPECT_EQ(moved.load(), 0) << "a compaction ran inside a call (" << requests << " requests)";
  EXPECT_EQ(jniActiveCount(), 0);
  jniGc();
  EXPECT_EQ(Heap::hpBytesFree(), 0u) << "with no call inside, a request compacts at once";
}

// Each thread counts its calls in a slot of its own; a thread that ends
// gives the slot to the next, so short-lived threads do not pile slots up,
// while threads inside calls at once each hold one.
TEST_F(Guard, EndedThreadsGiveTheirCallSlotsToNewThreads) {
  { JniFrame frame; }
  const uint32_t before = jniCallSlotCount();
  for (int i = 0; i < 20; ++i) {
    std::thread([] {
      JniFrame outer;
      JniFrame nested;  // a native called back from Java inside another
      EXPECT_EQ(jniActiveCount(), 2);
    }).join();
  }
  EXPECT_LE(jniCallSlotCount(), before + 1);
  EXPECT_EQ(jniActiveCount(), 0);

  constexpr int kTogether = 3;
  std::atomic<int> inside{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kTogether; ++i) {
    threads.emplace_back([&] {
      JniFrame frame;
      ++inside;
      while (!done) std::this_thread::yield();
    });
  }
  while (inside != kTogether) std::this_thread::yield();
  EXPECT_EQ(jniActiveCount(), kTogether);
  EXPECT_GE(jniCallSlotCount(), uint32_t{kTogether} + 1) << "one slot each, the main thread's apart";
  done = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(jniActiveCount(), 0);
}

class Peer : public JNIObject {
 public:
  ~Peer() override { ++destroyed; }
  JNIObject* asOtherPeer() override { return this; }
  static int destroyed;
};
int Peer::destroyed = 0;

TEST_F(Guard, HandlesAreConsecutiveAndNeverReused) {
  Peer::destroyed = 0;
  jniSetLastHandleForTesting(1 << 20);  // a fresh run, whatever other threads of the process took before
  Peer* a = new Peer;
  Peer* b = new Peer;
  EXPECT_EQ(a->currentHandle(), 0);
  jint ha = a->handle();
  jint hb = b->handle();
  EXPECT_GE(ha, 1);
  EXPECT_EQ(hb, ha + 1);
  EXPECT_EQ(a->handle(), ha);
  SQLTerm::release(a);  // creation references: Java's remain
  SQLTerm::release(b);
  EXPECT_EQ(Peer::destroyed, 0);
  EXPECT_EQ(JNIObject::fromHandle(ha), a);
  EXPECT_EQ(JNIObject::fromHandle(0), nullptr);
  JNIObject::release(ha);
  EXPECT_EQ(Peer::destroyed, 1);
  EXPECT_EQ(JNIObject::fromHandle(ha), nullptr);
  JNIObject::release(ha);  // unknown now: nothing
  Peer* c = new Peer;
  EXPECT_EQ(c->handle(), hb + 1);
  SQLTerm::release(c);
  JNIObject::release(hb);
  JNIObject::release(hb + 1);
  EXPECT_EQ(Peer::destroyed, 3);
}

// Threads making peers at once each number theirs consecutively: a thread
// takes its handles from a run of its own, so that its peers stay in a shard
// of the handle table the other thread's do not share.
TEST_F(Guard, ThreadsMakingPeersAtOnceNumberTheirsConsecutively) {
  Peer::destroyed = 0;
  jniSetLastHandleForTesting(1 << 21);
  constexpr int kPeers = 16;
  std::atomic<int> turn{0};
  std::vector<jint> handles[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPeers; ++i) {
        while (turn.load() % 2 != t) std::this_thread::yield();  // the threads take turns
        Peer* peer = new Peer;
        handles[t].push_back(peer->handle());
        SQLTerm::release(peer);  // Java's reference remains
        ++turn;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& own : handles) {
    for (int i = 1; i < kPeers; ++i) EXPECT_EQ(own[i], own[i - 1] + 1);
  }
  EXPECT_NE(handles[0][0], handles[1][0]);
  for (const auto& own : handles) {
    for (jint h : own) JNIObject::release(h);
  }
  EXPECT_EQ(Peer::destroyed, 2 * kPeers);
}

TEST_F(Guard, ReleaseByHandleLeavesOtherHoldersAndRunningCallsAlone) {
  Peer::destroyed = 0;
  Peer* p = new Peer;
  jint h = p->handle();
  SQLTerm::release(p);
  {
    PeerRef inCall(JNIObject::acquire(h));  // a native call holds it
    ASSERT_TRUE(inCall);
    JNIObject::release(h);                  // Java lets go meanwhile
    EXPECT_EQ(Peer::destroyed, 0);
    EXPECT_EQ(inCall->asOtherPeer(), p);
    EXPECT_EQ(JNIObject::acquire(h), nullptr);  // but the handle is gone
  }
  EXPECT_EQ(Peer::destroyed, 1);

  Peer* q = new Peer;
  jint hq = q->handle();  // Java's reference; q keeps the creation reference
  JNIObject::release(hq);
  EXPECT_EQ(Peer::destroyed, 1);
  SQLTerm::release(q);
  EXPECT_EQ(Peer::destroyed, 2);
}

// A thread remembers the peer it borrowed last; the memory must never answer
// for a handle whose peer moved or left the table since.
TEST_F(Guard, BorrowFollowsMovesAndForgetsRemovedHandles) {
  Peer::destroyed = 0;
  void* hole = Heap::hpNew(sizeof(Peer));  // freed below: compaction moves the peers down
  Peer* a = new Peer;
  Peer* b = new Peer;
  const jint ha = a->handle();
  const jint hb = b->handle();
  SQLTerm::release(a);
  SQLTerm::release(b);
  EXPECT_EQ(JNIObject::borrow(ha), a);
  EXPECT_EQ(JNIObject::borrow(ha), a) << "remembered";
  EXPECT_EQ(JNIObject::borrow(0), nullptr);
  EXPECT_EQ(JNIObject::borrow(hb + 1), nullptr) << "never handed out";

  Heap::hpDelete(hole);
  Heap::hpCompact();
  JNIObject* moved = JNIObject::fromHandle(ha);
  ASSERT_NE(moved, static_cast<JNIObject*>(a)) << "the compaction must move the peer for this test";
  EXPECT_EQ(JNIObject::borrow(ha), moved);

  moved->dropHandle();  // unregistered, still alive
  EXPECT_EQ(JNIObject::borrow(ha), nullptr);
  EXPECT_EQ(JNIObject::borrow(hb), JNIObject::fromHandle(hb));
  JNIObject::release(hb);  // freed while remembered
  EXPECT_EQ(Peer::destroyed, 1);
  EXPECT_EQ(JNIObject::borrow(hb), nullptr);
  SQLTerm::release(moved);  // Java's reference, which dropHandle left
  EXPECT_EQ(Peer::destroyed, 2);
}

// A peer that knows which thread and round made it, to tell it from any
// other peer a handle might wrongly answer with.
class TaggedPeer : public JNIObject {
 public:
  explicit TaggedPeer(int32_t tag) : tag_(tag) {}
  JNIObject* asOtherPeer() override { return this; }
  int32_t tag() const { return tag_; }

 private:
  int32_t tag_;
};

// Threads working on peers of their own at once (each user of a pool on its
// connection) while compactions run between their calls: every lookup by
// handle answers the thread's own peer where it lies now, pinned or with a
// reference, and a released handle answers nothing; no peer outlives Java's
// and the calls' references.
TEST_F(Guard, ThreadsFindTheirOwnPeersByHandleAcrossCompactions) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 400;
  std::atomic<int> running{kThreads};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int32_t tag = t * 100000 + round;
        jint h;
        {
          JniFrame frame;
          void* hole = Heap::hpNew(sizeof(TaggedPeer));  // freed: a compaction moves the peer down
          auto* peer = new TaggedPeer(tag);
          h = peer->handle();
          SQLTerm::release(peer);
          Heap::hpDelete(hole);
        }
        for (int call = 0; call < 3; ++call) {
          JniFrame frame;
          PeerPin pinned(h);
          PeerRef counted(JNIObject::acquire(h));
          auto* a = static_cast<TaggedPeer*>(pinned.get());
          auto* b = static_cast<TaggedPeer*>(counted.get());
          if (a == nullptr || a != b || a->tag() != tag) ++wrong;
        }
        JniFrame frame;
        JNIObject::release(h);
        if (JNIObject::acquire(h) != nullptr || JNIObject::borrow(h) != nullptr) ++wrong;
      }
      --running;
    });
  }
  int compactions = 0;
  while (running.load() > 0) {
    jniGc();
    ++compactions;
    std::this_thread::yield();
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0) << compactions << " compaction requests";
  EXPECT_EQ(jniActiveCount(), 0);
}

// Two threads handing one new peer to Java at once: both give Java the same
// handle, which holds one reference.
TEST_F(Guard, APeerHandedOutByTwoThreadsAtOnceGetsOneHandle) {
  for (int round = 0; round < 50; ++round) {
    Peer::destroyed = 0;
    Peer* peer = new Peer;
    std::atomic<int> ready{0};
    jint seen[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        while (ready.load() != 2) std::this_thread::yield();
        seen[t] = peer->handle();
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_NE(seen[0], 0);
    ASSERT_EQ(seen[0], seen[1]);
    EXPECT_EQ(JNIObject::fromHandle(seen[0]), peer);
    SQLTerm::release(peer);  // the creation reference
    EXPECT_EQ(Peer::destroyed, 0);
    JNIObject::release(seen[0]);  // Java's, the only one left
    ASSERT_EQ(Peer::destroyed, 1) << "round " << round;
  }
}

TEST_F(Guard, CallbacksWithoutAnEnvironmentReturnZero) {
  EXPECT_EQ(jniThreadEnv(), nullptr);
  EXPECT_EQ(driverWaitEvent(1), 0);
  EXPECT_EQ(driverResetAndPostEvent(1), 0);
  EXPECT_EQ(driverDestroyEvent(1), 0);
  EXPECT_NE(jniThreadId(), 0u);
  uint64_t other = 0;
  std::thread([&] { other = jniThreadId(); }).join();
  EXPECT_NE(other, jniThreadId());
}

// A thread's registration is its own; a native called back from Java inside
// another registers for its own length and gives the outer one back.
TEST_F(Guard, ThreadEnvironmentsAreEachThreadsOwnAndNest) {
  static JNIEnv environments[2];  // stand-ins: nothing calls through them
  JNIEnv* outer = &environments[0];
  JNIEnv* inner = &environments[1];
  {
    ThreadEnvScope calling(outer);
    EXPECT_EQ(jniThreadEnv(), outer);
    {
      ThreadEnvScope callback(inner);
      EXPECT_EQ(jniThreadEnv(), inner);
      JNIEnv* seen = outer;
      std::thread([&] { seen = jniThreadEnv(); }).join();
      EXPECT_EQ(seen, nullptr) << "another thread has no registration";
    }
    EXPECT_EQ(jniThreadEnv(), outer);
  }
  EXPECT_EQ(jniThreadEnv(), nullptr);
}

}  // namespace
}  // namespace lomasql

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace lomasql {
namespace {

// In the debug build every last leave compacts: a pointer kept across a
// native call without relocation then points at vacated, poisoned memory.
TEST(GuardDebugMode, VacatedMemoryIsPoisonedAfterTheLastLeave) {
  foundationInitialize();
  if (!jniCompactsEveryLeave()) GTEST_SKIP() << "needs LOMASQL_COMPACT_EVERY_LEAVE";
  Heap::hpCompact();
  std::vector<void*> garbage;
  for (int i = 0; i < 100; ++i) garbage.push_back(Heap::hpNew(64));
  char* stale = static_cast<char*>(Heap::hpNew(32));
  std::memset(stale, 'x', 32);
  for (void* g : garbage) Heap::hpDelete(g);
  { JniFrame frame; }  // the buffer slides to the front; its old place is vacated
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(__asan_address_is_poisoned(stale));
  EXPECT_DEATH(std::printf("%c", *static_cast<volatile char*>(stale)), "use-after-poison");
#else
  for (int i = 0; i < 32; ++i) EXPECT_EQ(stale[i], 0) << i;
#endif
}

}  // namespace
}  // namespace lomasql
