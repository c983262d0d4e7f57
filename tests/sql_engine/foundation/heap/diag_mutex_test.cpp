// The diagnostic stream's exact bytes and severities, the class initialiser
// failure, and the re-entrant mutex (alone and contended).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/diag_stream.h"
#include "sql_engine/foundation/heap/fast_mutex_sem.h"

namespace lomasql {
namespace {

TEST(DiagStream, WritesExactBytesAndAWarningEndsWithOneLineFeed) {
  testing::internal::CaptureStderr();
  diag().write("").write(nullptr).write("x=").writeInt(-42).write(" u=").writeUnsigned(4294967295u);
  EXPECT_EQ(diag().writeBytes("a\0b", 3), 3u);
  EXPECT_EQ(diag().writeBytes(nullptr, 3), 0u);
  diag().write(" ").writeHex(0xBEEF).endLine(DiagStream::kWarning);
  diag().endLine(7);  // any code but 100 warns
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("x=-42 u=4294967295a\0b 0000BEEF\n\n", 32));
}

TEST(DiagStreamDeathTest, SeverityHundredEndsTheProcessAfterTheLine) {
  EXPECT_EXIT(diag().write("fatal").endLine(DiagStream::kFatal), testing::ExitedWithCode(1), "^fatal\n$");
}

int failingInitializer() { return 0; }

TEST(ClsInitializerDeathTest, InitializerReturningZeroIsFatal) {
  EXPECT_EXIT(ClsInitializer("SQLDBFFile", failingInitializer), testing::ExitedWithCode(1),
              "^ClsInitializer::ct, SQLDBFFile : initialize failed\n$");
}

TEST(FastMutexSem, ReentrantForItsHolderAndFreeAfterBalancedLeaves) {
  FastMutexSem m;
  std::atomic<bool> entered{false};
  m.request();
  m.enter();  // the holder enters again at once
  std::thread other([&] {
    m.request();
    entered = true;
    m.release();
  });
  m.release();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load());  // still held once
  m.leave();
  other.join();
  EXPECT_TRUE(entered.load());
}

// Threads that enter twice and leave twice around a plain read-modify-write:
// a lost hand-over hangs, a broken exclusion loses increments, a holder
// taken for another thread deadlocks on its own re-entry.
TEST(FastMutexSem, ContendedHoldersExcludeEachOtherAndEveryWaiterGetsItsTurn) {
  FastMutexSem m;
  uint64_t counter = 0;
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        FastMutexLock outer(m);
        FastMutexLock inner(m);
        const uint64_t seen = counter;
        if (i % 64 == 0) std::this_thread::yield();  // invites the others in while held
        counter = seen + 1;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, uint64_t{kThreads} * kRounds);
}

// A wait that may be given up: a stop bit set (and the waiters woken) ends
// it without the mutex, which the holder still holds alone; a plain waiter
// gets its turn as ever once the holder leaves.
TEST(FastMutexSem, AWaitEndsWithoutTheMutexOnceItsStopBitIsSet) {
  FastMutexSem m;
  std::atomic<uint32_t> stop{0};
  std::atomic<int> answer{-1};
  m.enter();
  std::thread stoppable([&] {
    const bool entered = m.enterUnless(stop, 0x4);
    answer = entered ? 1 : 0;
    if (entered) m.leave();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(answer.load(), -1);  // it waits
  stop.fetch_or(0x1);            // another bit: it goes on waiting
  m.wakeWaiters();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(answer.load(), -1);
  stop.fetch_or(0x4);
  m.wakeWaiters();
  stoppable.join();
  EXPECT_EQ(answer.load(), 0);
  std::atomic<bool> entered{false};
  std::thread plain([&] {
    FastMutexLock hold(m);
    entered = true;
  });
  m.leave();
  plain.join();
  EXPECT_TRUE(entered.load());
}

// Waiters that give up at random moments, next to plain ones, while the
// mutex changes hands: one that gives up after a leaving holder's wake came
// to it passes the wake on (a lost one hangs a sleeper on a free mutex), and
// whoever enters excludes the others.
TEST(FastMutexSem, WaitersGivingUpNeverStrandTheOthers) {
  FastMutexSem m;
  uint64_t counter = 0;
  std::atomic<uint64_t> entries{0};
  std::atomic<bool> done{false};
  constexpr int kThreads = 4;
  constexpr int kRounds = 5000;
  std::atomic<uint32_t> stops[kThreads];
  for (auto& s : stops) s = 0;
  std::thread stopper([&] {
    for (uint32_t i = 0; !done.load(); ++i) {
      stops[i % kThreads].fetch_xor(1);
      m.wakeWaiters();
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const bool plain = (i + t) % 2 == 0;
        if (plain) {
          m.enter();
        } else if (!m.enterUnless(stops[t], 1)) {
          continue;
        }
        const uint64_t seen = counter;
        if (i % 32 == 0) std::this_thread::yield();
        counter = seen + 1;
        entries.fetch_add(1);
        m.leave();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  done = true;
  stopper.join();
  EXPECT_EQ(counter, entries.load());
}

}  // namespace
}  // namespace lomasql
