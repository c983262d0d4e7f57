// SQLLock: grant tests, waiting on the Java or the native event, and the
// deadlock search over the process-wide list of waiting requests.
#include "sql_engine/sql/exec/table_lock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/platform/hot_tls.h"
#include "sql_engine/foundation/platform/thread_end.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/sql/exec/run_cancel.h"

namespace lomasql {

// One waiting request. It lives in the requesting thread's frame for the
// duration of the request; the list links are therefore not heap pointers.
// Its place in the grant order and its state change under its lock's mutex
// and the wait-list mutex together, so that a search of another lock reads
// them under the wait-list mutex alone; whether it may still let others go
// first is read and changed under the wait-list mutex (another request's
// search may end it).
struct SQLLock::WaitNode {
  int32_t inList;
  WaitNode* next;
  SQLTerm* connection;  // the requester
  SQLLock* lock;        // the lock requested
  int32_t kind;         // what it asks for (Kind)
  uint64_t ticket;      // its place in the order of requests; given when listed
  std::chrono::steady_clock::time_point listedAt;
  // When it last decided to let earlier requests go first: the requests it
  // waits for are those it chose then (see defersTo).
  std::chrono::steady_clock::time_point decidedAt;
  // 1: its grant test passes and it waits only for earlier requests to go
  // first; 0: the lock's holds keep it out.
  int32_t deferring;
  // 1 while it may still let earlier requests go first; 0 once that would
  // close a cycle of waits (it takes its grant as soon as its test passes).
  int32_t mayDefer;
};

// One deadlock search.
struct SQLLock::CycleSearch {
  const WaitNode* self;      // the request being decided
  const SQLTerm* requester;  // its connection
  // Whether the waits of requests that only let earlier ones go first are
  // followed (they are real waits, but ones such a request gives up to
  // break a cycle).
  bool throughDeferring;
  // When set, the search looks at everything it can reach, never stops at
  // the requester, and lists here the requests it passes that let earlier
  // ones go first.
  std::vector<WaitNode*>* deferringReached;
  std::vector<const SQLTerm*> followed;  // waiting connections already followed
};

// The native side of the lock's event: a post counter. A waiter notes the
// count while it still holds the lock's mutex and sleeps until it changes,
// so a post between leaving the mutex and sleeping is never lost.
struct SQLLock::NativeEvent {
  std::mutex mutex;
  std::condition_variable posted;
  uint64_t posts = 0;
};

// Shared holds taken while the readers' way is open: one entry per hold,
// like sharedHolders_. A thread notes its holds in the slot its number
// picks, so readers on threads of their own do not share a mutex or a
// cache line.
struct alignas(64) SQLLock::ReaderSlot {
  std::mutex mutex;
  std::vector<SQLTerm*> holders;  // not counted references; re-pointed by relocate
};

namespace {

std::atomic<int32_t> g_nextEventKey{1};

// The calling thread's reader slot: threads in the order of their first
// shared request, round the slots.
std::atomic<uint32_t> g_nextReaderSlot{0};
LOMASQL_HOT_TLS thread_local uint32_t t_readerSlot = UINT32_MAX;

uint32_t ownReaderSlot(uint32_t slots) {
  if (t_readerSlot == UINT32_MAX) t_readerSlot = g_nextReaderSlot.fetch_add(1, std::memory_order_relaxed) % slots;
  return t_readerSlot;
}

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
// the lock's event key (fixed for the lock's life, unlike its address),
// kind and holder. A request one of them blocks can never be granted while
// the thread waits, as the thread itself would let it go: a statement run
// nested in a progress callback of a run of the same connection asking for
// a table the outer run holds. Holds of other threads of the same
// connection are waited for as ever. Shared and exclusive holds are let go
// on the thread that took them (a run's tables, a commit's or rollback's);
// update holds, which a transaction keeps across calls, are not listed.
// The holder is compared only, never followed: holds last within one
// native call, so no compaction moves it meanwhile.
struct OwnHold {
  int32_t key;
  int32_t kind;
  const SQLTerm* holder;
};
std::vector<OwnHold>& ownHolds() { return PerThread<std::vector<OwnHold>>::get(); }

// The order of requests: the next listed request's ticket. Under the
// wait-list mutex.
uint64_t g_lastTicket = 0;

// How long a request waits before every request that comes after it lets
// it go first. Until then the lock goes to whoever asks while it is free,
// mostly a thread still running (a writer whose commit just ended starts
// its next transaction), which spares the hand-overs to sleeping threads
// that strict turns cost. A reader gets its turn soon; a writer behind
// other writers waits for work of its own kind, and turns among sleeping
// writers at every commit would cost a good share of the table's commits.
constexpr std::chrono::milliseconds kReaderPatience{10};
constexpr std::chrono::milliseconds kWriterPatience{50};

}  // namespace

bool SQLLock::blockedByOwnThread(Kind kind) const {
  // A blocked update request waits for another connection's update hold,
  // which goes with that connection's transaction, whatever else is held.
  if (kind == kUpdate) return false;
  for (const OwnHold& hold : ownHolds()) {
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
      event_(new NativeEvent),
      readers_(new ReaderSlot[kReaderSlots]),
      readersOpen_(1) {
  static ClsInitializer hook(&SQLLock::relocateWaitList);  // registered once
  (void)hook;
}

SQLLock::~SQLLock() {
  driverDestroyEvent(eventKey_);
  delete sharedHolders_;
  delete event_;
  delete[] readers_;
}

void SQLLock::relocate() {
  Heap::hpRelocate(&sharedHolders_);
  Heap::hpRelocate(&updateHolder_);
  Heap::hpRelocate(&exclusiveHolder_);
  // Shared holds last for a run, inside a native call, so the slots are
  // empty while a compaction runs; re-pointed all the same.
  for (uint32_t i = 0; i < kReaderSlots; ++i) {
    for (SQLTerm*& holder : readers_[i].holders) Heap::hpRelocate(&holder);
  }
}

bool SQLLock::lockSharedInSlot(SQLTerm* connection) {
  if (readersOpen_.load(std::memory_order_relaxed) == 0) return false;
  ReaderSlot& slot = readers_[ownReaderSlot(kReaderSlots)];
  {
    std::lock_guard<std::mutex> hold(slot.mutex);
    // Under the slot's mutex: a closing writer either finds this hold when
    // it empties the slot, or closed the way before this test.
    if (readersOpen_.load(std::memory_order_acquire) == 0) return false;
    slot.holders.push_back(connection);
  }
  ownHolds().push_back(OwnHold{eventKey_, kShared, connection});
  return true;
}

bool SQLLock::releaseSharedInSlot(SQLTerm* connection) {
  ReaderSlot& slot = readers_[ownReaderSlot(kReaderSlots)];
  {
    std::lock_guard<std::mutex> hold(slot.mutex);
    auto it = std::find(slot.holders.rbegin(), slot.holders.rend(), connection);
    if (it == slot.holders.rend()) return false;
    slot.holders.erase(std::next(it).base());
  }
  // No request waits for a hold still in a slot: a request that could wait
  // for it moves it out of the slot first.
  dropOwnHold(kShared);
  return true;
}

void SQLLock::closeReaderSlots() {
  if (readersOpen_.load(std::memory_order_relaxed) == 0) return;  // the slots are empty
  readersOpen_.store(0, std::memory_order_release);
  // While the way was open no request of this lock was listed, so no other
  // thread's search reads these holders.
  for (uint32_t i = 0; i < kReaderSlots; ++i) {
    ReaderSlot& slot = readers_[i];
    std::lock_guard<std::mutex> hold(slot.mutex);
    for (SQLTerm* holder : slot.holders) {
      ++sharedCount_;
      sharedHolders_->append(holder);
    }
    slot.holders.clear();
  }
}

void SQLLock::openReaderSlotsWhenFree() {
  if (readersOpen_.load(std::memory_order_relaxed) != 0) return;
  if (exclusiveCount_ != 0 || updateCount_ != 0 || updateHolder_ != nullptr || listed_ != 0) return;
  readersOpen_.store(1, std::memory_order_release);
}

int32_t SQLLock::slotHolds(const SQLTerm* connection) const {
  int32_t n = 0;
  for (uint32_t i = 0; i < kReaderSlots; ++i) {
    ReaderSlot& slot = readers_[i];
    std::lock_guard<std::mutex> hold(slot.mutex);
    for (const SQLTerm* holder : slot.holders) {
      if (connection == nullptr || holder == connection) ++n;
    }
  }
  return n;
}

bool SQLLock::removeSharedHold(SQLTerm* connection) {
  int32_t at = sharedHolders_->indexOf(connection);
  if (at >= 0 && sharedCount_ > 0) {
    sharedHolders_->removeAt(static_cast<uint32_t>(at));
    --sharedCount_;
    return true;
  }
  if (readersOpen_.load(std::memory_order_relaxed) == 0) return false;  // the slots are empty
  for (uint32_t i = 0; i < kReaderSlots; ++i) {
    ReaderSlot& slot = readers_[i];
    std::lock_guard<std::mutex> hold(slot.mutex);
    auto it = std::find(slot.holders.begin(), slot.holders.end(), connection);
    if (it != slot.holders.end()) {
      slot.holders.erase(it);
      return true;
    }
  }
  return false;
}

void SQLLock::dropOwnHold(Kind kind) {
  std::vector<OwnHold>& holds = ownHolds();
  for (auto it = holds.rbegin(); it != holds.rend(); ++it) {
    if (it->key == eventKey_ && it->kind == kind) {
      holds.erase(std::next(it).base());
      break;
    }
  }
}

int SQLLock::lockShared(SQLTerm* connection) {
  if (connection != nullptr && lockSharedInSlot(connection)) return 1;
  return acquire(kShared, connection);
}
int SQLLock::lockUpdate(SQLTerm* connection) { return acquire(kUpdate, connection); }
int SQLLock::lockExclusive(SQLTerm* connection) { return acquire(kExclusive, connection); }
int SQLLock::lockExclusiveOutsideTransactions(SQLTerm* holder) { return acquire(kExclusive, holder, true); }
int SQLLock::lockExclusiveUnlessInUse(SQLTerm* connection) { return acquire(kExclusive, connection, false, true); }
void SQLLock::releaseShared(SQLTerm* connection) {
  if (connection != nullptr && releaseSharedInSlot(connection)) return;
  release(kShared, connection);
}
void SQLLock::releaseUpdate(SQLTerm* connection) { release(kUpdate, connection); }
void SQLLock::releaseExclusive(SQLTerm* connection) { release(kExclusive, connection); }

bool SQLLock::grantable(Kind kind, SQLTerm* connection, int32_t extraShared) const {
  bool updateFree = updateHolder_ == nullptr || updateHolder_ == connection;
  bool unheld = sharedCount_ + extraShared == 0 && exclusiveCount_ == 0;
  switch (kind) {
    case kShared: return exclusiveCount_ == 0 && updateFree;
    case kUpdate: return unheld || updateFree;
    case kExclusive: return unheld && updateFree;
  }
  return false;
}

namespace {

// Whether the run on the calling thread is to stop waiting: -1 when it is
// cancelled, -3 when its Java thread is interrupted (Thread.interrupt), 0
// otherwise. A wait outside a run (a commit or rollback of the connection
// itself, a recovery) goes on: it waits only for runs and commits.
int runStopRequest() {
  if (run_cancel::anyPending() && run_cancel::currentRunCancelled()) return -1;
  if (run_cancel::inRun() && javaThreadInterrupted() != 0) return -3;
  return 0;
}

}  // namespace

bool SQLLock::usedByOthers(const SQLTerm* connection) const {
  const auto other = [&](const SQLTerm* holder) { return holder != connection && holder != updateHolder_; };
  if (exclusiveCount_ != 0 && other(exclusiveHolder_)) return true;
  for (uint32_t i = 0; i < sharedHolders_->count(); ++i) {
    if (other(static_cast<const SQLTerm*>(sharedHolders_->at(i)))) return true;
  }
  if (listed_ == 0) return false;
  bool waited = false;
  waitListMutex().enter();
  for (const WaitNode* n = waitList_; n != nullptr && !waited; n = n->next) {
    waited = n->lock == this && other(n->connection);
  }
  waitListMutex().leave();
  return waited;
}

int SQLLock::acquire(Kind kind, SQLTerm* connection, bool refuseIdleTransactions, bool refuseInUse) {
  WaitNode node{0, nullptr, connection, this, kind, 0, {}, {}, 0, 1};
  // An update hold without an exclusive one is a transaction between its
  // runs, or one whose commit is just letting go (its exclusive hold first):
  // it is refused only once it is seen again after a wait.
  bool idleTransactionSeen = false;
  mutex_.enter();
  // Update and exclusive grants depend on every shared hold; and while
  // either is held, or a request waits, no reader passes the lock's mutex.
  if (kind != kShared) closeReaderSlots();
  for (;;) {
    if (refuseInUse && usedByOthers(connection)) {
      if (node.inList != 0) {
        waitListMutex().enter();
        unlist(&node);
        waitListMutex().leave();
      }
      leaveRefused();
      return kInUse;
    }
    const bool free = grantable(kind, connection);
    if (free && !mayDefer(node)) break;
    waitListMutex().enter();
    if (free) {
      // Earlier requests of other connections that this grant would hold
      // up go first.
      if (!defersNow(node)) {
        waitListMutex().leave();
        break;
      }
      node.deferring = 1;
    } else {
      node.deferring = 0;
      int refusal = mayWait(node) ? 1 : 0;
      const bool idleTransaction = refuseIdleTransactions && updateHolder_ != nullptr &&
                                   updateHolder_ != connection && exclusiveHolder_ != updateHolder_;
      if (refusal == 1 && idleTransaction && idleTransactionSeen) refusal = -2;
      if (refusal != 1) {
        if (node.inList != 0) unlist(&node);
        waitListMutex().leave();
        leaveRefused();
        return refusal;
      }
      idleTransactionSeen = idleTransaction;
    }
    if (node.inList == 0) {
      node.ticket = ++g_lastTicket;
      node.listedAt = std::chrono::steady_clock::now();
      node.next = waitList_;
      waitList_ = &node;
      node.inList = 1;
      ++listed_;
    }
    waitListMutex().leave();
    hasWaiters_ = 1;
    uint64_t seen;
    {
      std::lock_guard<std::mutex> guard(event_->mutex);
      seen = event_->posts;
    }
    mutex_.leave();
    // The holder may keep the table for as long as it likes (its thread may
    // even be this one, through another connection): a cancel of the run,
    // or an interrupt of its Java thread, is the waiter's way out.
    const int stop = runStopRequest();
    if (stop == 0) wait(seen);
    mutex_.enter();
    if (stop != 0) {
      if (grantable(kind, connection)) break;  // what it can have now it takes; the run ends later
      waitListMutex().enter();
      unlist(&node);
      waitListMutex().leave();
      leaveRefused();
      return stop;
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
  if (kind != kUpdate) ownHolds().push_back(OwnHold{eventKey_, kind, connection});
  if (searched) waitListMutex().leave();
  openReaderSlotsWhenFree();
  mutex_.leave();
  return 1;
}

bool SQLLock::mayDefer(const WaitNode& node) const {
  // Only another listed request of the lock can go first. An update request
  // comes from a run that holds the table exclusively already. The holds
  // the requester itself took (a join's tables locked before this one) are
  // the requester's in the deadlock search, which finds any cycle a letting
  // go first would close; but holds this thread took for another
  // connection (a run nested in a progress callback of another's) may be
  // what an earlier request waits for in a way the wait list does not
  // show: the thread that would let them go waits here.
  if (listed_ <= node.inList || node.kind == kUpdate) return false;
  for (const OwnHold& hold : ownHolds()) {
    if (hold.holder != node.connection) return false;
  }
  return true;
}

bool SQLLock::defersTo(const WaitNode& node, const WaitNode& earlier, std::chrono::steady_clock::time_point at) {
  if (&earlier == &node || earlier.lock != node.lock || earlier.connection == node.connection) return false;
  if (node.inList != 0 && earlier.ticket > node.ticket) return false;
  if (node.kind == kShared && earlier.kind == kShared) return false;
  if (at - earlier.listedAt >= (earlier.kind == kShared ? kReaderPatience : kWriterPatience)) return true;
  // A writer goes before the readers that come after it at once, so that
  // readers whose holds overlap never keep it out; a reader that has waited
  // its patience itself goes before the writers that have not.
  return node.kind == kShared && earlier.kind == kExclusive && (node.inList == 0 || at - node.listedAt < kReaderPatience);
}

bool SQLLock::defersNow(WaitNode& node) {
  if (node.mayDefer == 0) return false;
  CycleSearch search{&node, node.connection, true, nullptr, {}};
  bool earlier = false;
  node.decidedAt = std::chrono::steady_clock::now();
  for (const WaitNode* n = waitList_; n != nullptr; n = n->next) {
    if (!defersTo(node, *n, node.decidedAt)) continue;
    earlier = true;
    // Waiting for a request that waits, through others, for this request's
    // connection would close a cycle: this request takes its grant, now and
    // for the rest of its wait.
    if (waiterReach(search, n->connection, 1)) {
      node.mayDefer = 0;
      return false;
    }
  }
  return earlier;
}

bool SQLLock::mayWait(WaitNode& node) {
  if (blockedByOwnThread(static_cast<Kind>(node.kind))) return false;
  CycleSearch search{&node, node.connection, true, nullptr, {}};
  if (!holdersReach(search, this, 0, nullptr)) return true;
  CycleSearch held{&node, node.connection, false, nullptr, {}};
  if (holdersReach(held, this, 0, nullptr)) return false;
  // Only requests that let earlier ones go first close the cycle: they stop
  // doing so and take their grants, and this request waits.
  std::vector<WaitNode*> deferring;
  CycleSearch all{&node, node.connection, true, &deferring, {}};
  holdersReach(all, this, 0, nullptr);
  for (WaitNode* n : deferring) {
    n->mayDefer = 0;
    n->lock->post();  // its thread is inside the lock's acquire: the lock lives
  }
  return true;
}

void SQLLock::leaveRefused() {
  openReaderSlotsWhenFree();
  // Requests that let this one go first look again.
  const bool wake = hasWaiters_ != 0;
  if (wake) hasWaiters_ = 0;
  mutex_.leave();
  if (wake) post();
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
    case kShared:
      changed = removeSharedHold(connection);
      break;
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
  if (changed && kind != kUpdate) dropOwnHold(kind);
  bool wake = changed && hasWaiters_ != 0;
  if (wake) hasWaiters_ = 0;
  openReaderSlotsWhenFree();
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

bool SQLLock::holdersReach(CycleSearch& search, const SQLLock* lock, int depth, const WaitNode* keptOut) {
  const bool every = keptOut == nullptr;
  if (lock->updateHolder_ != nullptr && (every || lock->updateHolder_ != keptOut->connection) &&
      waiterReach(search, lock->updateHolder_, depth)) {
    return true;
  }
  if (lock->exclusiveHolder_ != nullptr && (every || keptOut->kind != kUpdate) &&
      waiterReach(search, lock->exclusiveHolder_, depth)) {
    return true;
  }
  if (!every && keptOut->kind != kExclusive) return false;
  for (uint32_t i = 0; i < lock->sharedHolders_->count(); ++i) {
    auto* holder = static_cast<const SQLTerm*>(lock->sharedHolders_->at(i));
    if (waiterReach(search, holder, depth)) return true;
  }
  return false;
}

bool SQLLock::waiterReach(CycleSearch& search, const SQLTerm* holder, int depth) {
  if (holder == search.requester) return search.deferringReached == nullptr && depth > 0;
  // A connection already followed leads nowhere new: what its waits reach
  // was searched (or is being searched) from there.
  for (const SQLTerm* seen : search.followed) {
    if (seen == holder) return false;
  }
  search.followed.push_back(holder);
  for (WaitNode* n = waitList_; n != nullptr; n = n->next) {
    if (n != search.self && n->connection == holder && requestReach(search, n, depth + 1)) return true;
  }
  return false;
}

bool SQLLock::requestReach(CycleSearch& search, WaitNode* request, int depth) {
  if (request->deferring == 0) return holdersReach(search, request->lock, depth, nullptr);
  // Its grant test passed when it began to let earlier requests go first:
  // it waits for the holds that keep it out since, and for those requests.
  if (holdersReach(search, request->lock, depth, request)) return true;
  if (!search.throughDeferring || request->mayDefer == 0) return false;
  if (search.deferringReached != nullptr) search.deferringReached->push_back(request);
  for (const WaitNode* n = waitList_; n != nullptr; n = n->next) {
    if (defersTo(*request, *n, request->decidedAt) && waiterReach(search, n->connection, depth)) return true;
  }
  return false;
}

int SQLLock::canShare(SQLTerm* connection) {
  FastMutexLock hold(mutex_);
  return grantable(kShared, connection) ? 1 : 0;
}

int SQLLock::canUpdate(SQLTerm* connection) {
  FastMutexLock hold(mutex_);
  return grantable(kUpdate, connection, slotHolds(nullptr)) ? 1 : 0;
}

int SQLLock::canExclusive(SQLTerm* connection) {
  FastMutexLock hold(mutex_);
  return grantable(kExclusive, connection, slotHolds(nullptr)) ? 1 : 0;
}

int32_t SQLLock::sharedCount() {
  FastMutexLock hold(mutex_);
  return sharedCount_ + slotHolds(nullptr);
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
  int32_t n = slotHolds(connection);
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
