// SQLLock: grant tests, waiting on the Java or the native event, and the
// deadlock search over the process-wide list of waiting requests.
#include "sql_engine/sql/exec/table_lock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/sql/exec/run_cancel.h"

namespace lomasql {

// One waiting request. It lives in the requesting thread's frame for the
// duration of the request; the list links are therefore not heap pointers.
struct SQLLock::WaitNode {
  int32_t inList;
  WaitNode* next;
  SQLTerm* connection;  // the requester
  SQLLock* lock;        // the lock requested
};

// One deadlock search.
struct SQLLock::CycleSearch {
  const WaitNode* self;                   // the request being decided
  const SQLTerm* requester;               // its connection
  std::vector<const SQLTerm*> followed;   // waiting connections already followed
};

// The native side of the lock's event: a post counter. A waiter notes the
// count while it still holds the lock's mutex and sleeps until it changes,
// so a post between leaving the mutex and sleeping is never lost.
struct SQLLock::NativeEvent {
  std::mutex mutex;
  std::condition_variable posted;
  uint64_t posts = 0;
};

namespace {

std::atomic<int32_t> g_nextEventKey{1};

// Guards the wait list, and the holder fields of every lock a listed
// request waits for: the deadlock search reads those of other locks under
// this mutex alone. A lock none of whose requests is listed is reached by
// no search but one its own mutex's holder makes, so a grant or release
// there changes its holders under that mutex only. Static storage: it never
// moves. Constructed on first use, never destroyed, so a lock released
// during process exit still finds it.
FastMutexSem& waitListMutex() {
  static FastMutexSem* mutex = new FastMutexSem;
  return *mutex;
}

// The shared and exclusive holds this thread took and has not let go, by
// the lock's event key (fixed for the lock's life, unlike its address) and
// kind. A request one of them blocks can never be granted while the thread
// waits, as the thread itself would let it go: a statement run nested in a
// progress callback of a run of the same connection asking for a table the
// outer run holds. Holds of other threads of the same connection are waited
// for as ever. Shared and exclusive holds are let go on the thread that took
// them (a run's tables, a commit's or rollback's); update holds, which a
// transaction keeps across calls, are not listed.
struct OwnHold {
  int32_t key;
  int32_t kind;
};
thread_local std::vector<OwnHold> t_ownHolds;

}  // namespace

bool SQLLock::blockedByOwnThread(Kind kind) const {
  // A blocked update request waits for another connection's update hold,
  // which goes with that connection's transaction, whatever else is held.
  if (kind == kUpdate) return false;
  for (const OwnHold& hold : t_ownHolds) {
    if (hold.key != eventKey_) continue;
    // A shared request waits only for exclusive holds; an exclusive request
    // until no shared or exclusive hold is left.
    if (kind == kExclusive || hold.kind == kExclusive) return true;
  }
  return false;
}

SQLLock::WaitNode* SQLLock::waitList_ = nullptr;

void SQLLock::relocateWaitList() {
  // Runs inside a compaction, when no native call (so no waiter) is active;
  // re-pointing keeps the list sound should that ever change.
  for (WaitNode* n = waitList_; n != nullptr; n = n->next) {
    Heap::hpRelocate(&n->connection);
    Heap::hpRelocate(&n->lock);
  }
}

SQLLock::SQLLock()
    : sharedCount_(0),
      updateCount_(0),
      exclusiveCount_(0),
      listed_(0),
      sharedHolders_(new Vector(keepObjects, 4)),
      updateHolder_(nullptr),
      exclusiveHolder_(nullptr),
      hasWaiters_(0),
      eventKey_(g_nextEventKey.fetch_add(1, std::memory_order_relaxed)),
      event_(new NativeEvent) {
  static ClsInitializer hook(&SQLLock::relocateWaitList);  // registered once
  (void)hook;
}

SQLLock::~SQLLock() {
  driverDestroyEvent(eventKey_);
  delete sharedHolders_;
  delete event_;
}

void SQLLock::relocate() {
  Heap::hpRelocate(&sharedHolders_);
  Heap::hpRelocate(&updateHolder_);
  Heap::hpRelocate(&exclusiveHolder_);
}

int SQLLock::lockShared(SQLTerm* connection) { return acquire(kShared, connection); }
int SQLLock::lockUpdate(SQLTerm* connection) { return acquire(kUpdate, connection); }
int SQLLock::lockExclusive(SQLTerm* connection) { return acquire(kExclusive, connection); }
int SQLLock::lockExclusiveOutsideTransactions(SQLTerm* holder) { return acquire(kExclusive, holder, true); }
void SQLLock::releaseShared(SQLTerm* connection) { release(kShared, connection); }
void SQLLock::releaseUpdate(SQLTerm* connection) { release(kUpdate, connection); }
void SQLLock::releaseExclusive(SQLTerm* connection) { release(kExclusive, connection); }

bool SQLLock::grantable(Kind kind, SQLTerm* connection) const {
  bool updateFree = updateHolder_ == nullptr || updateHolder_ == connection;
  bool unheld = sharedCount_ == 0 && exclusiveCount_ == 0;
  switch (kind) {
    case kShared: return exclusiveCount_ == 0 && updateFree;
    case kUpdate: return unheld || updateFree;
    case kExclusive: return unheld && updateFree;
  }
  return false;
}

int SQLLock::acquire(Kind kind, SQLTerm* connection, bool refuseIdleTransactions) {
  WaitNode node{0, nullptr, connection, this};
  // An update hold without an exclusive one is a transaction between its
  // runs, or one whose commit is just letting go (its exclusive hold first):
  // it is refused only once it is seen again after a wait.
  bool idleTransactionSeen = false;
  mutex_.enter();
  while (!grantable(kind, connection)) {
    hasWaiters_ = 1;
    waitListMutex().enter();
    CycleSearch search{&node, connection, {}};
    if (blockedByOwnThread(kind) || holdersReach(search, this, 0)) {
      if (node.inList != 0) unlist(&node);
      waitListMutex().leave();
      mutex_.leave();
      return 0;
    }
    const bool idleTransaction = refuseIdleTransactions && updateHolder_ != nullptr && updateHolder_ != connection &&
                                 exclusiveHolder_ != updateHolder_;
    if (idleTransaction && idleTransactionSeen) {
      if (node.inList != 0) unlist(&node);
      waitListMutex().leave();
      mutex_.leave();
      return -2;
    }
    idleTransactionSeen = idleTransaction;
    if (node.inList == 0) {
      node.next = waitList_;
      waitList_ = &node;
      node.inList = 1;
      ++listed_;
    }
    waitListMutex().leave();
    uint64_t seen;
    {
      std::lock_guard<std::mutex> guard(event_->mutex);
      seen = event_->posts;
    }
    mutex_.leave();
    wait(seen);
    mutex_.enter();
    // The holder may keep the table for as long as it likes (its thread may
    // even be this one, through another connection): a cancel of the run is
    // the waiter's way out.
    if (run_cancel::anyPending() && run_cancel::currentRunCancelled() && !grantable(kind, connection)) {
      waitListMutex().enter();
      if (node.inList != 0) unlist(&node);
      waitListMutex().leave();
      mutex_.leave();
      return -1;
    }
  }
  // With no request of this lock listed (the usual grant: nobody waited)
  // no other thread's deadlock search reads its holders.
  const bool searched = listed_ != 0;
  if (searched) {
    waitListMutex().enter();
    if (node.inList != 0) unlist(&node);
  }
  switch (kind) {
    case kShared:
      ++sharedCount_;
      sharedHolders_->append(connection);
      break;
    case kUpdate:
      ++updateCount_;
      updateHolder_ = connection;
      break;
    case kExclusive:
      ++exclusiveCount_;
      exclusiveHolder_ = connection;
      break;
  }
  if (kind != kUpdate) t_ownHolds.push_back(OwnHold{eventKey_, kind});
  if (searched) waitListMutex().leave();
  mutex_.leave();
  return 1;
}

void SQLLock::unlist(WaitNode* node) {
  for (WaitNode** p = &waitList_; *p != nullptr; p = &(*p)->next) {
    if (*p == node) {
      *p = node->next;
      break;
    }
  }
  node->inList = 0;
  --listed_;
}

void SQLLock::release(Kind kind, SQLTerm* connection) {
  if (connection == nullptr) return;
  mutex_.enter();
  bool changed = false;
  const bool searched = listed_ != 0;  // as in acquire
  if (searched) waitListMutex().enter();
  switch (kind) {
    case kShared: {
      int32_t at = sharedHolders_->indexOf(connection);
      if (at >= 0 && sharedCount_ > 0) {
        sharedHolders_->removeAt(static_cast<uint32_t>(at));
        --sharedCount_;
        changed = true;
      }
      break;
    }
    case kUpdate:
      if (updateHolder_ == connection && updateCount_ > 0) {
        if (--updateCount_ == 0) updateHolder_ = nullptr;
        changed = true;
      }
      break;
    case kExclusive:
      if (exclusiveHolder_ == connection && exclusiveCount_ > 0) {
        if (--exclusiveCount_ == 0) exclusiveHolder_ = nullptr;
        changed = true;
      }
      break;
  }
  if (searched) waitListMutex().leave();
  if (changed && kind != kUpdate) {
    for (auto it = t_ownHolds.rbegin(); it != t_ownHolds.rend(); ++it) {
      if (it->key == eventKey_ && it->kind == kind) {
        t_ownHolds.erase(std::next(it).base());
        break;
      }
    }
  }
  bool wake = changed && hasWaiters_ != 0;
  if (wake) hasWaiters_ = 0;
  mutex_.leave();
  if (wake) post();
}

void SQLLock::wait(uint64_t seenPosts) {
  if (jniThreadEnv() != nullptr && driverWaitEvent(eventKey_) != 0) return;  // a second at most
  std::unique_lock<std::mutex> guard(event_->mutex);
  event_->posted.wait_for(guard, std::chrono::seconds(1), [&] { return event_->posts != seenPosts; });
}

void SQLLock::post() {
  {
    std::lock_guard<std::mutex> guard(event_->mutex);
    ++event_->posts;
  }
  event_->posted.notify_all();
  if (jniThreadEnv() != nullptr) driverResetAndPostEvent(eventKey_);
}

bool SQLLock::holdersReach(CycleSearch& search, const SQLLock* lock, int depth) {
  if (lock->updateHolder_ != nullptr && waiterReach(search, lock->updateHolder_, depth)) return true;
  if (lock->exclusiveHolder_ != nullptr && waiterReach(search, lock->exclusiveHolder_, depth)) return true;
  for (uint32_t i = 0; i < lock->sharedHolders_->count(); ++i) {
    auto* holder = static_cast<const SQLTerm*>(lock->sharedHolders_->at(i));
    if (waiterReach(search, holder, depth)) return true;
  }
  return false;
}

bool SQLLock::waiterReach(CycleSearch& search, const SQLTerm* holder, int depth) {
  if (holder == search.requester) return depth > 0;
  // A connection already followed leads nowhere new: what its waits reach
  // was searched (or is being searched) from there.
  for (const SQLTerm* seen : search.followed) {
    if (seen == holder) return false;
  }
  search.followed.push_back(holder);
  for (const WaitNode* n = waitList_; n != nullptr; n = n->next) {
    if (n != search.self && n->connection == holder && holdersReach(search, n->lock, depth + 1)) return true;
  }
  return false;
}

int SQLLock::canShare(SQLTerm* connection) {
  FastMutexLock hold(mutex_);
  return grantable(kShared, connection) ? 1 : 0;
}

int SQLLock::canUpdate(SQLTerm* connection) {
  FastMutexLock hold(mutex_);
  return grantable(kUpdate, connection) ? 1 : 0;
}

int SQLLock::canExclusive(SQLTerm* connection) {
  FastMutexLock hold(mutex_);
  return grantable(kExclusive, connection) ? 1 : 0;
}

int32_t SQLLock::sharedCount() {
  FastMutexLock hold(mutex_);
  return sharedCount_;
}

int32_t SQLLock::updateCount() {
  FastMutexLock hold(mutex_);
  return updateCount_;
}

int32_t SQLLock::exclusiveCount() {
  FastMutexLock hold(mutex_);
  return exclusiveCount_;
}

SQLTerm* SQLLock::updateHolder() {
  FastMutexLock hold(mutex_);
  return updateHolder_;
}

SQLTerm* SQLLock::exclusiveHolder() {
  FastMutexLock hold(mutex_);
  return exclusiveHolder_;
}

int32_t SQLLock::sharedHoldsOf(SQLTerm* connection) {
  FastMutexLock hold(mutex_);
  int32_t n = 0;
  for (uint32_t i = 0; i < sharedHolders_->count(); ++i) {
    if (sharedHolders_->at(i) == connection) ++n;
  }
  return n;
}

int32_t SQLLock::waitingCount() {
  FastMutexLock hold(waitListMutex());
  int32_t n = 0;
  for (const WaitNode* p = waitList_; p != nullptr; p = p->next) ++n;
  return n;
}

}  // namespace lomasql
