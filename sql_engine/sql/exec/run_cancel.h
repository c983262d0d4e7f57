// Cancel requests that come from another thread. A statement's tree
// (iterators, conditions, subqueries, views) belongs to the thread running
// it, which builds, re-orders and resets it during the run: no other thread
// may walk it. A cancel therefore only sets a bit in a word its requester
// owns (the statement peer's flag word) and counts itself here; a cancel
// check of any statement node (SQLStatement::isCancelled) asks, while some
// request is pending in the process, whether the run on its own thread has
// that bit set. With none pending the check costs one load.
//
// Contracts:
//  - A Scope lives on the stack of a run for the whole run, on the run's
//    thread; the word it names stays in place meanwhile (the run is inside
//    a native call, so compaction does not move it). Scopes nest: a run
//    started from a progress callback of another is checked alone.
//  - Every raise() is matched by exactly one settle(), once no run can see
//    that request any more.
//  - A run that takes the engine heap past its limit (the heap's limit
//    hook, on the run's own thread) is stopped as a cancelled one is; its
//    statement then fails with heapLimitError() rather than the cancel's.
#pragma once

#include <atomic>
#include <cstdint>

namespace lomasql {
class SQLErr;
}

namespace lomasql::run_cancel {

// Requests raised and not yet settled, in the whole process.
inline std::atomic<uint32_t> g_pending{0};

inline bool anyPending() { return g_pending.load(std::memory_order_relaxed) != 0; }
inline void raise() { g_pending.fetch_add(1, std::memory_order_relaxed); }
inline void settle() { g_pending.fetch_sub(1, std::memory_order_relaxed); }

// Whether the innermost run of the calling thread is asked to stop.
bool currentRunCancelled();
// Whether the calling thread is inside a run (a Scope).
bool inRun();

// The heap's limit hook: stops the calling thread's innermost run, if any.
void stopRunAtHeapLimit();
// Whether the calling thread's innermost run was stopped so.
bool currentRunAtHeapLimit();
// The error of a run stopped so (a new object, the caller's): 824, naming
// the limit.
SQLErr* heapLimitError();

class Scope {
 public:
  Scope(const std::atomic<uint32_t>* word, uint32_t bit);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  const std::atomic<uint32_t>* outerWord_;  // the enclosing run's, or null
  uint32_t outerBit_;
  bool outerAtHeapLimit_;
};

}  // namespace lomasql::run_cancel
