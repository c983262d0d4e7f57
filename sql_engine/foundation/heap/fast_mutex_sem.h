// FastMutexSem: the engine's re-entrant mutex. An uncontended enter and
// leave are one atomic step each on the object itself; a thread that must
// wait sleeps on a semaphore allocated outside the engine heap, so a
// FastMutexSem may itself be moved by heap compaction while nobody waits on
// it (compaction runs only when no native call is active). Not copyable.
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
    if (contenders_.fetch_add(1, std::memory_order_acquire) != 0) waitForTurn();
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }
  // Leaves once; a thread leaves as often as it entered.
  void release() { leave(); }
  void leave() {
    if (--depth_ != 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    if (contenders_.fetch_sub(1, std::memory_order_release) != 1) handOver();
  }

 private:
  struct Turns;
  void waitForTurn();  // sleeps until a leaving holder hands the lock over
  void handOver();     // wakes one waiting thread

  std::atomic<uint32_t> contenders_{0};  // the holder and the threads waiting for it
  std::atomic<std::thread::id> owner_{};
  uint32_t depth_ = 0;                   // the holder's entries; touched by the holder only
  Turns* turns_;                         // owned; system allocator, never moves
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
