// Helper threads for syncs that overlap: a queue of requests under one mutex,
// served by threads that wait for the next request instead of ending.
#include "sql_engine/foundation/store/sync_helpers.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace lomasql::sync_helpers {
namespace {

struct Request {
  int fd = -1;
  SyncFunction sync = nullptr;
  enum State { kQueued, kRunning, kDone } state = kQueued;
  bool ok = false;
};

class Helpers {
 public:
  // The set of helpers of this process: made on first use and kept for the
  // life of the process (its helpers wait on it until the process ends).
  static Helpers* instance() {
    static Helpers* const first = [] {
      auto* made = new Helpers;
      current_.store(made);
#if !defined(_WIN32)
      // A child made by fork has none of the helpers, and the mutex and
      // condition variables may hold the state of threads it does not have
      // (waiters that never come back): it starts over with a new set. The
      // mutex is held across the fork so that nobody is inside it then.
      ::pthread_atfork([] { current_.load()->mutex_.lock(); }, [] { current_.load()->mutex_.unlock(); },
                       [] {
                         auto* fresh = new Helpers;
                         fresh->parents_ = current_.load();
                         current_.store(fresh);
                       });
#endif
      return made;
    }();
    (void)first;
    return current_.load();
  }

  void submit(Request* request) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      queue_.push_back(request);
      if (queue_.size() > idle_ && threads_ < kMaxHelpers) {
        try {
          std::thread([this] { serve(); }).detach();
          ++threads_;
        } catch (const std::system_error&) {
          // No thread to be had: the request waits for the caller to take it back.
        }
      }
    }
    work_.notify_one();  // after the unlock: the helper woken finds the mutex free
  }

  // Returns once the request is done: run here when no helper took it yet.
  void await(Request* request) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (request->state == Request::kQueued) {
      for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (*it == request) {
          queue_.erase(it);
          break;
        }
      }
      request->state = Request::kRunning;
      hold.unlock();
      request->ok = request->sync(request->fd);
      request->state = Request::kDone;
      return;
    }
    done_.wait(hold, [request] { return request->state == Request::kDone; });
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      ++idle_;
      work_.wait(hold, [this] { return !queue_.empty(); });
      --idle_;
      Request* request = queue_.front();
      queue_.pop_front();
      request->state = Request::kRunning;
      hold.unlock();
      const bool ok = request->sync(request->fd);
      hold.lock();
      request->ok = ok;
      request->state = Request::kDone;
      hold.unlock();
      done_.notify_all();  // the condition variable outlives the request its caller may now drop
      hold.lock();
    }
  }

  static inline std::atomic<Helpers*> current_{nullptr};  // the set this process uses

  std::mutex mutex_;               // guards everything below and each queued or running request's state
  std::condition_variable work_;   // a request was queued
  std::condition_variable done_;   // a helper finished a request
  std::deque<Request*> queue_;     // requests no helper has taken yet (owned by their callers)
  uint32_t threads_ = 0;           // helpers started
  uint32_t idle_ = 0;              // helpers waiting for a request
  Helpers* parents_ = nullptr;     // in a forked child: the parent's set, never used again (kept reachable)
};

}  // namespace

void syncAtOnce(const int* fds, bool* ok, uint32_t count, SyncFunction sync) {
  if (count == 0) return;
  Helpers* helpers = count > 1 ? Helpers::instance() : nullptr;
  std::vector<Request> requests(count - 1);
  for (uint32_t i = 1; i < count; ++i) {
    requests[i - 1].fd = fds[i];
    requests[i - 1].sync = sync;
    helpers->submit(&requests[i - 1]);
  }
  ok[0] = sync(fds[0]);
  for (uint32_t i = 1; i < count; ++i) {
    helpers->await(&requests[i - 1]);
    ok[i] = requests[i - 1].ok;
  }
}

}  // namespace lomasql::sync_helpers
