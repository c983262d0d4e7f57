// What a thread keeps until it ends: every build, the Windows one with its
// emulated thread-local variables included, hands the thread's own values to
// their ends intact, and a value made during the thread's end ends too.
#include "sql_engine/foundation/platform/thread_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lomasql {
namespace {

std::mutex g_seenMutex;
std::vector<std::string> g_seen;  // what each ended object held, as it ended

void noteSeen(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_seenMutex);
  g_seen.push_back(text);
}

// Its members at its end show whether it was destroyed where it lived.
struct Held {
  std::vector<std::string> names;
  uint32_t mark = 0x5EED;
  ~Held() {
    std::string shown = std::to_string(mark);
    for (const std::string& n : names) shown += " " + n;
    noteSeen(shown);
  }
};

// Another per-thread type, whose end asks for a Held again.
struct AsksAgainAtItsEnd {
  ~AsksAgainAtItsEnd() { PerThread<Held>::get().names.push_back("late"); }
};

TEST(ThreadEnd, EachThreadsObjectsEndIntactWhenItEnds) {
  g_seen.clear();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      PerThread<Held>::get().names.push_back("t" + std::to_string(t));
      PerThread<Held>::get().names.push_back("again");
      EXPECT_EQ(PerThread<Held>::get().names.size(), 2u) << "one object a thread";
    });
  }
  for (std::thread& t : threads) t.join();
  std::sort(g_seen.begin(), g_seen.end());
  EXPECT_EQ(g_seen, (std::vector<std::string>{"24301 t0 again", "24301 t1 again", "24301 t2 again",
                                              "24301 t3 again"}));
}

TEST(ThreadEnd, AnObjectMadeDuringTheThreadsEndEndsToo) {
  g_seen.clear();
  std::thread([] {
    PerThread<AsksAgainAtItsEnd>::get();
    PerThread<Held>::get().names.push_back("first");
  }).join();
  std::sort(g_seen.begin(), g_seen.end());
  // The Held may end before or after the other's end asks for it again.
  const bool oneHeld = g_seen == std::vector<std::string>{"24301 first late"};
  const bool twoHeld = g_seen == std::vector<std::string>{"24301 first", "24301 late"};
  EXPECT_TRUE(oneHeld || twoHeld) << testing::PrintToString(g_seen);
}

std::atomic<int> g_ended{0};
std::atomic<uintptr_t> g_endedValue{0};

TEST(ThreadEnd, TheLastValueKeptIsEnded) {
  static ThreadEnd end([](void* value) {
    g_endedValue = reinterpret_cast<uintptr_t>(value);
    ++g_ended;
  });
  static int a = 0, b = 0;
  std::thread([] {
    end.keep(&a);
    end.keep(&b);
  }).join();
  EXPECT_EQ(g_ended.load(), 1);
  EXPECT_EQ(g_endedValue.load(), reinterpret_cast<uintptr_t>(&b));
}

}  // namespace
}  // namespace lomasql
