// SQLLock: the lock of one table, shared by every connection of a driver
// through the table's synchronizer. A connection holds it shared (a statement
// that only reads), exclusive (a statement that writes, commit, rollback) or
// as update holder (its transaction changed the table, until commit or
// rollback). Holders are connections, not threads: any term serves as the
// holder identity, and the lock keeps no reference to it.
//
// Contracts:
//  - An acquire blocks until its grant test passes and returns 1, or returns
//    0 at once when waiting would close a cycle of waits (a deadlock), a
//    wait for a shared or exclusive hold the requesting thread took itself
//    included, or -1 when the run on the requesting thread is cancelled
//    (seen within a second: no release need come), -3 when the Java thread
//    of that run is interrupted (Thread.interrupt), either while it waits
//    or before; a refused request leaves counts, holders and the wait list
//    as they were. A request that can be granted when the run stops is
//    granted. Waits outside a run (a connection's own commit or rollback, a
//    recovery) see neither.
//  - A release by a connection that does not hold that kind of lock changes
//    nothing.
//  - Grant order: a request whose grant test passes still lets earlier
//    waiting requests of other connections go first that its grant would
//    hold up (two shared requests never hold each other up): a reader the
//    exclusive requests that came before it, at once, so that readers
//    whose holds overlap never keep a writer out; and any request the
//    readers that have waited 10 ms and the writers that have waited 50 ms
//    or longer, so that no request waits without bound while others keep
//    being granted (a reader behind committing writers gets in after about
//    10 ms and the transactions of the writers that came before it). Below
//    that the lock goes to whoever asks while it is free. Letting others go
//    first is a wait the deadlock search follows, made only where it
//    closes no cycle of waits (an update holder's commit never waits for
//    the readers that wait for its transaction); a cycle found later
//    through requests that only let others go first ends their letting
//    (they take their grants) instead of refusing the request that found
//    it. This holds whatever the requester already holds (a join's tables
//    are locked one after another): its own holds are followed by the
//    search. A request made on a thread that holds shared or exclusive
//    holds for another connection (a run nested in a progress callback of
//    another's) takes its grant as the tests allow: what it waits for on
//    its own thread is in no wait list. Update requests come from runs that
//    hold the table and are granted by the tests alone.
//  - Waiting: a thread with a registered Java environment waits in the Java
//    driver's waitEvent(key); without one (or when that call fails) it
//    blocks on a native event of the lock, either for at most a second at a
//    time. Every release that finds waiters posts both, after leaving the
//    lock's mutex. No thread ever spins.
//  - Mutex order: a lock's own mutex before the process-wide wait-list
//    mutex, and either before a reader slot's; no two lock mutexes are held
//    at once by this class. A grant or release takes the wait-list mutex
//    only while a request of its lock is listed: an uncontended lock costs
//    its own mutex alone.
//  - Readers of different connections do not take turns: while the table
//    has no exclusive or update hold and no request waits for it, a shared
//    hold is noted in a reader slot of the thread's own (one of several,
//    each with its own mutex) without the lock's mutex. The first update or
//    exclusive request closes that way and moves the noted holds into the
//    lock's own list before it tests its grant, so the grant tests and the
//    deadlock search see every holder as ever; the way opens again once the
//    table is free of those holds and of waiting requests.
//  - The event key is fixed at construction and unique in the process, so it
//    survives heap compaction.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {

class Vector;

class SQLLock : public SQLTerm {
 public:
  SQLLock();
  ~SQLLock() override;  // destroys the Java event of its key
  SQLLock(const SQLLock&) = delete;
  SQLLock& operator=(const SQLLock&) = delete;
  void relocate() override;

  // Acquires: 1 when granted, 0 for a deadlock, -1 for a cancelled run, -3
  // for a run whose Java thread is interrupted.
  int lockShared(SQLTerm* connection);
  int lockUpdate(SQLTerm* connection);
  int lockExclusive(SQLTerm* connection);
  // An exclusive hold for work outside any transaction (recovery): waits for
  // the holds of runs and commits as lockExclusive does, but answers -2 when
  // another holder's transaction keeps the table between its runs (its
  // update hold without an exclusive one, seen again after a wait), which
  // may last as long as that holder likes.
  int lockExclusiveOutsideTransactions(SQLTerm* holder);
  // An exclusive hold for a rewrite of the table (ALTER TABLE), which never
  // waits behind another connection's statement: answers kInUse at once,
  // and after any wait, while another connection holds the table shared or
  // exclusive or a request of another connection waits for it. It waits as
  // lockExclusive does only for the transaction of the update holder (its
  // runs and its commit included), which changed the table.
  static constexpr int kInUse = -4;
  int lockExclusiveUnlessInUse(SQLTerm* connection);
  // Releases one hold of that kind held by connection; anything else is a
  // no-op.
  void releaseShared(SQLTerm* connection);
  void releaseUpdate(SQLTerm* connection);
  void releaseExclusive(SQLTerm* connection);

  // The lock's own re-entrant mutex (the synchronizer pins its file and
  // makes the change buffer under it).
  FastMutexSem& mutex() { return mutex_; }
  int32_t eventKey() const { return eventKey_; }

  // Grant tests of the three kinds for connection, now (under the mutex).
  int canShare(SQLTerm* connection);
  int canUpdate(SQLTerm* connection);
  int canExclusive(SQLTerm* connection);

  // Observers (tests, diagnostics); read under the lock's mutex.
  int32_t sharedCount();
  int32_t updateCount();
  int32_t exclusiveCount();
  SQLTerm* updateHolder();
  SQLTerm* exclusiveHolder();
  // Number of shared holds of connection.
  int32_t sharedHoldsOf(SQLTerm* connection);
  // Requests waiting for any lock in the process right now.
  static int32_t waitingCount();

 private:
  enum Kind { kShared, kUpdate, kExclusive };
  struct WaitNode;
  struct ReaderSlot;
  static constexpr uint32_t kReaderSlots = 16;

  // The reader slots' way: a shared hold noted in the calling thread's slot
  // while the way is open (true), or taken out of it again (true); false
  // when it is closed or the hold is not there.
  bool lockSharedInSlot(SQLTerm* connection);
  bool releaseSharedInSlot(SQLTerm* connection);
  // Under the lock's mutex: closes the way and moves the slots' holds into
  // sharedCount_ and sharedHolders_; opens it again when nothing but shared
  // holds is on the table and no request of it waits.
  void closeReaderSlots();
  void openReaderSlotsWhenFree();
  // Under the lock's mutex: the shared holds in the slots (none while the
  // way is closed).
  int32_t slotHolds(const SQLTerm* connection) const;
  // Under the lock's mutex: takes one shared hold of connection out of the
  // lock's list or, when it is not there, out of any slot (a hold let go on
  // another thread than the one that took it).
  bool removeSharedHold(SQLTerm* connection);
  void dropOwnHold(Kind kind);

  int acquire(Kind kind, SQLTerm* connection, bool refuseIdleTransactions = false, bool refuseInUse = false);
  // Under the lock's mutex, with the reader slots closed: whether a
  // connection other than this one and the update holder holds the lock or
  // has a request of it listed (that test takes the wait-list mutex).
  bool usedByOthers(const SQLTerm* connection) const;
  void release(Kind kind, SQLTerm* connection);
  // Takes a listed request of this lock out of the wait list (under both
  // mutexes).
  void unlist(WaitNode* node);
  // extraShared: shared holds not in sharedCount_ (the slots', for tests
  // made while the way is open).
  bool grantable(Kind kind, SQLTerm* connection, int32_t extraShared = 0) const;
  // Under the lock's mutex: whether a request whose grant test passes may
  // still have to let earlier ones go first (a quick test; defersNow
  // decides).
  bool mayDefer(const WaitNode& node) const;
  // Under both mutexes: whether the request lets an earlier listed one go
  // first (no cycle of waits closed; otherwise it never does again).
  bool defersNow(WaitNode& node);
  // Whether node, deciding at `at`, lets earlier go first: an earlier
  // request of the same lock and another connection that node's grant
  // would hold up, by the grant order's rules.
  static bool defersTo(const WaitNode& node, const WaitNode& earlier, std::chrono::steady_clock::time_point at);
  // Under both mutexes, for a request the lock's holds keep out: false when
  // its wait would close a cycle of waits. A cycle only through requests
  // that let others go first ends their letting instead.
  bool mayWait(WaitNode& node);
  // Leaves the lock's mutex after a request that gives up (refused,
  // cancelled): requests that let it go first look again.
  void leaveRefused();
  // Whether a shared or exclusive hold this thread took blocks the request
  // (waiting for it would wait for the thread itself).
  bool blockedByOwnThread(Kind kind) const;
  // Blocks until a release posts after `seenPosts` or a second has passed
  // (native), or until the Java event returns.
  void wait(uint64_t seenPosts);
  void post();

  // Deadlock search over the wait list (under the wait-list mutex): whether
  // a holder of lock waits, through a chain of waits, for the requester.
  // Each waiting connection is followed once, so holders that wait among
  // themselves (one waiting for a lock it also holds) end the search. A
  // request the lock's holds keep out waits for every holder, whatever the
  // kinds; one whose test passed and that lets earlier requests go first
  // (keptOut) for the holders that keep it out since, and for those
  // requests.
  struct CycleSearch;
  static bool holdersReach(CycleSearch& search, const SQLLock* lock, int depth, const WaitNode* keptOut);
  static bool waiterReach(CycleSearch& search, const SQLTerm* holder, int depth);
  static bool requestReach(CycleSearch& search, WaitNode* request, int depth);
  static void relocateWaitList();

  static WaitNode* waitList_;  // newest first; under the wait-list mutex

  struct NativeEvent;

  int32_t sharedCount_;       // shared holds
  int32_t updateCount_;       // update holds, never below 0
  int32_t exclusiveCount_;    // exclusive holds (0 or 1)
  int32_t listed_;            // its requests in the wait list; changed under both mutexes
  Vector* sharedHolders_;     // owned; one entry per shared hold, not counted references
  SQLTerm* updateHolder_;     // not owned
  SQLTerm* exclusiveHolder_;  // not owned
  int32_t hasWaiters_;        // a request waits; the next release posts
  int32_t eventKey_;          // key of the Java and the native event
  NativeEvent* event_;        // owned; system memory, never moves
  ReaderSlot* readers_;       // owned, kReaderSlots of them; system memory, never move
  // 1 while shared holds may be noted in the reader slots; changed under the
  // lock's mutex, read by readers under their slot's mutex.
  std::atomic<int32_t> readersOpen_;
  FastMutexSem mutex_;        // the lock's own mutex
};

}  // namespace lomasql
