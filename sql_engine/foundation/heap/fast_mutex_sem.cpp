// FastMutexSem: a re-entrant lock of one word on the object (free, held,
// held with possible sleepers), with the sleeping of waiters in system
// memory.
#include "sql_engine/foundation/heap/fast_mutex_sem.h"

#include <condition_variable>
#include <mutex>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lomasql {

// Where threads sleep while the mutex is marked as having sleepers. A
// sleeper tests the mark under the mutex of this struct, and a leaving
// holder takes that mutex after clearing the mark, so a wake between the
// test and the sleep is never lost.
struct FastMutexSem::Sleepers {
  std::mutex mutex;
  std::condition_variable woken;
};

namespace {

// Tests of a held mutex before a thread goes to sleep: a few hundred
// nanoseconds, about what a holder of one of the engine's mutexes takes.
constexpr int kSpins = 64;

inline void cpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
  _mm_pause();
#endif
}

}  // namespace

FastMutexSem::FastMutexSem() : sleepers_(new Sleepers) {}

FastMutexSem::~FastMutexSem() {
  delete sleepers_;
  sleepers_ = nullptr;
}

void FastMutexSem::waitForTurn() {
  for (int spin = 0; spin < kSpins; ++spin) {
    uint32_t seen = state_.load(std::memory_order_relaxed);
    if (seen == kFree &&
        state_.compare_exchange_weak(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      return;
    }
    cpuRelax();
  }
  // Marked, a leaving holder wakes a sleeper. A thread that takes the mutex
  // this way keeps the mark (others may still sleep), so its own leave
  // wakes the next one.
  while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
    std::unique_lock<std::mutex> hold(sleepers_->mutex);
    sleepers_->woken.wait(hold, [this] { return state_.load(std::memory_order_relaxed) != kHeldWithSleepers; });
  }
}

bool FastMutexSem::waitForTurnUnless(const std::atomic<uint32_t>& stop, uint32_t bits) {
  const auto stopped = [&] { return (stop.load(std::memory_order_acquire) & bits) != 0; };
  for (int spin = 0; spin < kSpins; ++spin) {
    uint32_t seen = state_.load(std::memory_order_relaxed);
    if (seen == kFree &&
        state_.compare_exchange_weak(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      return true;
    }
    cpuRelax();
  }
  // As waitForTurn; the stop is tested under the sleepers' mutex, which
  // wakeWaiters takes after the bit was set, so it is never slept through.
  while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
    std::unique_lock<std::mutex> hold(sleepers_->mutex);
    sleepers_->woken.wait(hold, [&] {
      return state_.load(std::memory_order_relaxed) != kHeldWithSleepers || stopped();
    });
    if (stopped()) {
      hold.unlock();
      // The wake of a leaving holder may have come to this thread: it goes
      // on to another sleeper, which would otherwise sleep on a free mutex.
      wakeOne();
      return false;
    }
  }
  return true;
}

void FastMutexSem::wakeWaiters() {
  { std::lock_guard<std::mutex> hold(sleepers_->mutex); }
  sleepers_->woken.notify_all();
}

void FastMutexSem::wakeOne() {
  { std::lock_guard<std::mutex> hold(sleepers_->mutex); }
  sleepers_->woken.notify_one();
}

}  // namespace lomasql
