// FastMutexSem: the engine's re-entrant mutex. An uncontended enter and
// leave are one atomic step each on the object itself. A thread that finds
// it held spins a little (the engine holds its mutexes for a few list
// operations), then sleeps on a condition allocated outside the engine
// heap, so a FastMutexSem may itself be moved by heap compaction while
// nobody waits on it (compaction runs only when no native call is active).
// A leaving holder does not hand the mutex to a sleeper: it frees it and
// wakes one sleeper, which competes again with threads that are running, so
// a short hold never waits for a sleeping thread to be scheduled. Not
// copyable.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace lomasql {

class FastMutexSem {
 public:
  FastMutexSem();
  virtual ~FastMutexSem();
  FastMutexSem(const FastMutexSem&) = delete;
  FastMutexSem& operator=(const FastMutexSem&) = delete;

  // Waits while another thread holds it; the holder may enter again.
  void request() { enter(); }
  void enter() {
    const std::thread::id me = std::this_thread::get_id();
    // Only this thread ever stores its own id here, and it clears it
    // before it lets go: seeing it means this thread holds the lock.
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    uint32_t free = 0;
    if (!state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      waitForTurn();
    }
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }
  // enter, unless one of bits is or becomes set in stop while this thread
  // waits: false then, and the mutex is not entered. A thread that sets
  // such a bit calls wakeWaiters afterwards, so that the waiter looks.
  bool enterUnless(const std::atomic<uint32_t>& stop, uint32_t bits) {
    const std::thread::id me = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return true;
    }
    uint32_t free = 0;
    if (!state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed) &&
        !waitForTurnUnless(stop, bits)) {
      return false;
    }
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }
  // Wakes every sleeping waiter to look again (see enterUnless).
  void wakeWaiters();
  // Leaves once; a thread leaves as often as it entered.
  void release() { leave(); }
  void leave() {
    if (--depth_ != 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) wakeOne();
  }

 private:
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kHeld = 1;
  static constexpr uint32_t kHeldWithSleepers = 2;  // held, and a thread may sleep for it

  struct Sleepers;
  void waitForTurn();  // spins, then sleeps, until it takes the free mutex
  // waitForTurn that gives up (false) once one of bits is set in stop.
  bool waitForTurnUnless(const std::atomic<uint32_t>& stop, uint32_t bits);
  void wakeOne();      // wakes one sleeping thread, if any

  std::atomic<uint32_t> state_{kFree};
  std::atomic<std::thread::id> owner_{};
  uint32_t depth_ = 0;                   // the holder's entries; touched by the holder only
  Sleepers* sleepers_;                   // owned; system allocator, never moves
};

// Holds a FastMutexSem for one scope.
class FastMutexLock {
 public:
  explicit FastMutexLock(FastMutexSem& m) : mutex_(m) { mutex_.enter(); }
  ~FastMutexLock() { mutex_.leave(); }
  FastMutexLock(const FastMutexLock&) = delete;
  FastMutexLock& operator=(const FastMutexLock&) = delete;

 private:
  FastMutexSem& mutex_;
};

}  // namespace lomasql
