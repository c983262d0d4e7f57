// Overlapping syncs: every descriptor synced once with its own outcome,
// whatever the number of descriptors and of threads asking at once, and a
// child made by fork still gets its syncs done.
#include "sql_engine/foundation/store/sync_helpers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace lomasql::sync_helpers {
namespace {

// A stand-in for fdatasync: counts the calls per "descriptor" (an index
// below kSlots) and fails the odd ones.
constexpr int kSlots = 4096;
std::atomic<int> calls[kSlots];

bool countedSync(int fd) {
  calls[fd].fetch_add(1);
  return fd % 2 == 0;
}

void resetCalls() {
  for (auto& c : calls) c.store(0);
}

TEST(SyncHelpers, SyncsEachDescriptorOnceWithItsOwnOutcome) {
  for (uint32_t count : {1u, 2u, 3u, kMaxHelpers + 3}) {
    resetCalls();
    std::vector<int> fds;
    for (uint32_t i = 0; i < count; ++i) fds.push_back(static_cast<int>(100 + 7 * i));
    std::unique_ptr<bool[]> ok(new bool[count]());
    syncAtOnce(fds.data(), ok.get(), count, countedSync);
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(calls[fds[i]].load(), 1) << count << " descriptors, #" << i;
      EXPECT_EQ(ok[i], fds[i] % 2 == 0) << count << " descriptors, #" << i;
    }
  }
}

TEST(SyncHelpers, ManyCallersAtOnceAllFinishWithTheirOwnOutcomes) {
  // More callers than helpers: some syncs are taken back by their callers.
  resetCalls();
  constexpr int kThreads = 8;
  constexpr int kRounds = 100;
  constexpr int kPerCall = 3;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int r = 0; r < kRounds; ++r) {
        int fds[kPerCall];
        bool ok[kPerCall] = {};
        for (int i = 0; i < kPerCall; ++i) fds[i] = (t * kRounds + r) * kPerCall + i;
        syncAtOnce(fds, ok, kPerCall, countedSync);
        for (int i = 0; i < kPerCall; ++i)
          if (ok[i] != (fds[i] % 2 == 0)) wrong.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int fd = 0; fd < kThreads * kRounds * kPerCall; ++fd) ASSERT_EQ(calls[fd].load(), 1) << "descriptor " << fd;
}

TEST(SyncHelpers, AForkedChildStillGetsItsSyncsDone) {
  // The parent's helpers wait for work when the fork comes; the child has
  // none of them and must not wait for them (a hang ends it by the alarm).
  int fds[3] = {2, 4, 6};
  bool ok[3] = {};
  for (int round = 0; round < 20; ++round) syncAtOnce(fds, ok, 3, countedSync);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);
    bool all = true;
    for (int round = 0; round < 20; ++round) {
      bool mine[3] = {};
      syncAtOnce(fds, mine, 3, countedSync);
      all = all && mine[0] && mine[1] && mine[2];
    }
    ::_exit(all ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace lomasql::sync_helpers
