// FastMutexSem: the engine's re-entrant mutex. The operating-system lock is
// allocated outside the engine heap, so a FastMutexSem may itself be moved by
// heap compaction: it holds no heap pointer. Not copyable.
#pragma once

#include <mutex>

namespace lomasql {

class FastMutexSem {
 public:
  FastMutexSem();
  virtual ~FastMutexSem();
  FastMutexSem(const FastMutexSem&) = delete;
  FastMutexSem& operator=(const FastMutexSem&) = delete;

  // Waits while another thread holds it; the holder may enter again.
  void request() { lock_->lock(); }
  void enter() { lock_->lock(); }
  // Leaves once; a thread leaves as often as it entered.
  void release() { lock_->unlock(); }
  void leave() { lock_->unlock(); }

 private:
  std::recursive_mutex* lock_;  // owned; system allocator, never moves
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
