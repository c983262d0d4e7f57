// FastMutexSem: a re-entrant lock counting its contenders on the object,
// with the sleeping of waiters in system memory.
#include "sql_engine/foundation/heap/fast_mutex_sem.h"

#include <condition_variable>
#include <mutex>

namespace lomasql {

// A semaphore: each hand-over leaves one turn, each waiter takes one. A
// turn given before its waiter sleeps is kept for it.
struct FastMutexSem::Turns {
  std::mutex mutex;
  std::condition_variable given;
  uint32_t pending = 0;  // turns handed over and not yet taken
};

FastMutexSem::FastMutexSem() : turns_(new Turns) {}

FastMutexSem::~FastMutexSem() {
  delete turns_;
  turns_ = nullptr;
}

void FastMutexSem::waitForTurn() {
  std::unique_lock<std::mutex> hold(turns_->mutex);
  turns_->given.wait(hold, [this] { return turns_->pending != 0; });
  --turns_->pending;
}

void FastMutexSem::handOver() {
  {
    std::lock_guard<std::mutex> hold(turns_->mutex);
    ++turns_->pending;
  }
  turns_->given.notify_one();
}

}  // namespace lomasql
