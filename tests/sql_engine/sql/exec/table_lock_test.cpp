// Table locks: the grant matrix of the three kinds, waiting and waking, a
// release by a non-holder, deadlock cycles of two and three connections
// on threads, of which exactly one request is refused, and the order in
// which waiting requests are granted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/sql/exec/table_lock.h"

namespace lomasql {
namespace {

enum Kind { kNone, kShared, kUpdate, kExclusive };

int acquire(SQLLock& lock, Kind kind, SQLTerm* c) {
  switch (kind) {
    case kShared: return lock.lockShared(c);
    case kUpdate: return lock.lockUpdate(c);
    case kExclusive: return lock.lockExclusive(c);
    case kNone: return 1;
  }
  return 0;
}

void releaseKind(SQLLock& lock, Kind kind, SQLTerm* c) {
  switch (kind) {
    case kShared: lock.releaseShared(c); break;
    case kUpdate: lock.releaseUpdate(c); break;
    case kExclusive: lock.releaseExclusive(c); break;
    case kNone: break;
  }
}

int canGrant(SQLLock& lock, Kind kind, SQLTerm* c) {
  switch (kind) {
    case kShared: return lock.canShare(c);
    case kUpdate: return lock.canUpdate(c);
    case kExclusive: return lock.canExclusive(c);
    case kNone: return 1;
  }
  return 0;
}

// Waits (bounded) until n requests of the process wait.
bool waitForWaiters(int32_t n) {
  for (int i = 0; i < 5000; ++i) {
    if (SQLLock::waitingCount() == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Waits (bounded) until done() holds.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 5000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Requests on threads of their own: each asks, notes the answer, and keeps
// what it was granted until it is let go (all of them, at the latest, when
// the group ends).
class Requests {
 public:
  static constexpr int kPending = 100;
  Requests() = default;
  Requests(const Requests&) = delete;
  Requests& operator=(const Requests&) = delete;
  ~Requests() {
    for (Entry& e : entries_) e.go = true;
    for (Entry& e : entries_) e.thread.join();
  }
  // Starts request i (0, 1, ... in the order of the calls).
  void ask(SQLLock& lock, Kind kind, SQLTerm* c) {
    Entry& e = entries_.emplace_back();
    e.thread = std::thread([&lock, kind, c, &e] {
      e.result = acquire(lock, kind, c);
      while (!e.go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (e.result.load() == 1) releaseKind(lock, kind, c);
      e.gone = true;
    });
  }
  int result(size_t i) const { return entries_[i].result.load(); }
  bool granted(size_t i) const { return eventually([&] { return result(i) == 1; }); }
  // Lets request i go and waits until it let go of what it held.
  void letGo(size_t i) {
    entries_[i].go = true;
    eventually([&] { return entries_[i].gone.load(); });
  }

 private:
  struct Entry {
    std::atomic<int> result{kPending};
    std::atomic<bool> go{false};
    std::atomic<bool> gone{false};
    std::thread thread;
  };
  std::deque<Entry> entries_;  // stable addresses
};

class TableLock : public testing::Test {
 protected:
  void SetUp() override {
    foundationInitialize();
    for (auto*& c : conn_) c = new SQLTerm;
  }
  void TearDown() override {
    for (auto* c : conn_) SQLTerm::release(c);
  }
  SQLTerm* conn_[4];
};

TEST_F(TableLock, GrantMatrixForAnotherConnectionAndForTheHolderItself) {
  struct Case {
    Kind held;
    Kind asked;
    int otherGranted;  // the request of a second connection
    int selfGranted;   // the same request of the holder itself
  };
  const Case cases[] = {
      {kNone, kShared, 1, 1},          {kNone, kUpdate, 1, 1},        {kNone, kExclusive, 1, 1},
      {kShared, kShared, 1, 1},        {kShared, kUpdate, 1, 1},      {kShared, kExclusive, 0, 0},
      {kUpdate, kShared, 0, 1},        {kUpdate, kUpdate, 1, 1},      {kUpdate, kExclusive, 0, 1},
      {kExclusive, kShared, 0, 0},     {kExclusive, kUpdate, 1, 1},   {kExclusive, kExclusive, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "held " << k.held << " asked " << k.asked);
    auto* lock = new SQLLock;
    ASSERT_EQ(acquire(*lock, k.held, conn_[0]), 1);
    EXPECT_EQ(canGrant(*lock, k.asked, conn_[1]), k.otherGranted);
    EXPECT_EQ(canGrant(*lock, k.asked, conn_[0]), k.selfGranted);
    releaseKind(*lock, k.held, conn_[0]);
    SQLTerm::release(lock);
  }
  // An update request while another connection is update holder and a
  // statement holds the table waits; on an idle table it takes over.
  auto* lock = new SQLLock;
  ASSERT_EQ(lock->lockUpdate(conn_[0]), 1);
  ASSERT_EQ(lock->lockShared(conn_[0]), 1);
  EXPECT_EQ(lock->canUpdate(conn_[1]), 0);
  lock->releaseShared(conn_[0]);
  EXPECT_EQ(lock->canUpdate(conn_[1]), 1);
  lock->releaseUpdate(conn_[0]);
  SQLTerm::release(lock);
}

TEST_F(TableLock, ReleaseByANonHolderChangesNothing) {
  auto* lock = new SQLLock;
  ASSERT_EQ(lock->lockShared(conn_[0]), 1);
  ASSERT_EQ(lock->lockUpdate(conn_[0]), 1);
  lock->releaseShared(conn_[1]);
  lock->releaseUpdate(conn_[1]);
  lock->releaseExclusive(conn_[1]);
  EXPECT_EQ(lock->sharedCount(), 1);
  EXPECT_EQ(lock->sharedHoldsOf(conn_[0]), 1);
  EXPECT_EQ(lock->updateCount(), 1);
  EXPECT_EQ(lock->updateHolder(), conn_[0]);
  // An update hold that is not held stays at 0.
  lock->releaseUpdate(conn_[0]);
  lock->releaseUpdate(conn_[0]);
  EXPECT_EQ(lock->updateCount(), 0);
  EXPECT_EQ(lock->updateHolder(), nullptr);
  lock->releaseShared(conn_[0]);
  lock->releaseShared(conn_[0]);
  EXPECT_EQ(lock->sharedCount(), 0);
  SQLTerm::release(lock);
}

TEST_F(TableLock, AWaiterBlocksUntilTheLastConflictingHoldGoes) {
  auto* lock = new SQLLock;
  ASSERT_EQ(lock->lockShared(conn_[0]), 1);
  ASSERT_EQ(lock->lockShared(conn_[1]), 1);
  std::atomic<int> result{-1};
  std::thread writer([&] { result = lock->lockExclusive(conn_[2]); });
  ASSERT_TRUE(waitForWaiters(1));
  lock->releaseShared(conn_[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), -1);  // one shared hold is left
  lock->releaseShared(conn_[1]);
  writer.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(lock->exclusiveHolder(), conn_[2]);
  EXPECT_EQ(SQLLock::waitingCount(), 0);
  lock->releaseExclusive(conn_[2]);
  SQLTerm::release(lock);
}

TEST_F(TableLock, ATransactionsUpdateHoldKeepsOtherReadersWaitingUntilCommit) {
  auto* lock = new SQLLock;
  ASSERT_EQ(lock->lockUpdate(conn_[0]), 1);
  // The holder itself reads and writes the table in its own statements.
  ASSERT_EQ(lock->lockShared(conn_[0]), 1);
  lock->releaseShared(conn_[0]);
  ASSERT_EQ(lock->lockExclusive(conn_[0]), 1);
  lock->releaseExclusive(conn_[0]);
  std::atomic<int> result{-1};
  std::thread reader([&] { result = lock->lockShared(conn_[1]); });
  ASSERT_TRUE(waitForWaiters(1));
  lock->releaseUpdate(conn_[0]);
  reader.join();
  EXPECT_EQ(result.load(), 1);
  lock->releaseShared(conn_[1]);
  SQLTerm::release(lock);
}

// The exclusive request of a rewrite is refused at once while another
// connection holds the table shared or exclusive or waits for it, leaving
// the lock as it was; it waits only for another connection's transaction
// (its update hold, with the holds of its own statements) and then gets in.
TEST_F(TableLock, ARewriteIsRefusedWhileTheTableIsInUseAndWaitsForATransaction) {
  auto* lock = new SQLLock;
  for (const Kind held : {kShared, kExclusive}) {
    ASSERT_EQ(acquire(*lock, held, conn_[0]), 1);
    EXPECT_EQ(lock->lockExclusiveUnlessInUse(conn_[2]), SQLLock::kInUse) << held;
    EXPECT_EQ(lock->exclusiveCount(), held == kExclusive ? 1 : 0);
    EXPECT_EQ(lock->sharedCount(), held == kShared ? 1 : 0);
    releaseKind(*lock, held, conn_[0]);
  }
  ASSERT_EQ(lock->lockUpdate(conn_[0]), 1);
  std::atomic<int> read{-1};
  std::thread reader([&] { read = lock->lockShared(conn_[1]); });
  ASSERT_TRUE(waitForWaiters(1));
  EXPECT_EQ(lock->lockExclusiveUnlessInUse(conn_[2]), SQLLock::kInUse);
  EXPECT_EQ(SQLLock::waitingCount(), 1);
  lock->releaseUpdate(conn_[0]);
  reader.join();
  ASSERT_EQ(read.load(), 1);
  lock->releaseShared(conn_[1]);

  ASSERT_EQ(lock->lockUpdate(conn_[0]), 1);
  ASSERT_EQ(lock->lockShared(conn_[0]), 1);
  std::atomic<int> rewrite{-1};
  std::thread alter([&] { rewrite = lock->lockExclusiveUnlessInUse(conn_[2]); });
  ASSERT_TRUE(waitForWaiters(1));
  lock->releaseShared(conn_[0]);
  lock->releaseUpdate(conn_[0]);
  alter.join();
  EXPECT_EQ(rewrite.load(), 1);
  EXPECT_EQ(lock->exclusiveHolder(), conn_[2]);
  lock->releaseExclusive(conn_[2]);
  SQLTerm::release(lock);
}

TEST_F(TableLock, WaitingForItsOwnSharedHoldIsNoDeadlock) {
  auto* lock = new SQLLock;
  ASSERT_EQ(lock->lockShared(conn_[0]), 1);
  std::atomic<int> result{-1};
  std::thread second([&] { result = lock->lockExclusive(conn_[0]); });
  ASSERT_TRUE(waitForWaiters(1));
  EXPECT_EQ(result.load(), -1);
  lock->releaseShared(conn_[0]);
  second.join();
  EXPECT_EQ(result.load(), 1);
  lock->releaseExclusive(conn_[0]);
  SQLTerm::release(lock);
}

// A request blocked by a shared or exclusive hold its own thread took (a
// run nested in a progress callback of a run of the same connection) would
// wait for itself: it fails at once, whichever connection asks, and leaves
// the lock as it was. Holds of other threads are waited for (above).
TEST_F(TableLock, ARequestBlockedByAHoldOfItsOwnThreadFailsAtOnce) {
  struct Case {
    Kind held;
    Kind asked;
    int askingConnection;
    int granted;
  };
  const Case cases[] = {
      {kShared, kShared, 0, 1},    {kShared, kShared, 1, 1},       {kShared, kExclusive, 0, 0},
      {kShared, kExclusive, 1, 0}, {kExclusive, kShared, 0, 0},    {kExclusive, kShared, 1, 0},
      {kExclusive, kExclusive, 0, 0}, {kExclusive, kUpdate, 1, 1}, {kShared, kUpdate, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "held " << c.held << ", asked " << c.asked << " by connection "
                                    << c.askingConnection);
    auto* lock = new SQLLock;
    ASSERT_EQ(acquire(*lock, c.held, conn_[0]), 1);
    SQLTerm* asking = conn_[c.askingConnection];
    EXPECT_EQ(acquire(*lock, c.asked, asking), c.granted);
    EXPECT_EQ(SQLLock::waitingCount(), 0);
    if (c.granted == 1) releaseKind(*lock, c.asked, asking);
    releaseKind(*lock, c.held, conn_[0]);
    EXPECT_EQ(lock->sharedCount() + lock->exclusiveCount() + lock->updateCount(), 0);
    // Once the thread let go, the same request is granted.
    EXPECT_EQ(acquire(*lock, c.asked, asking), 1);
    releaseKind(*lock, c.asked, asking);
    SQLTerm::release(lock);
  }
}

// An update request waits for another connection's update hold, which that
// connection's transaction lets go, even while its own thread holds the
// lock shared: no refusal there.
TEST_F(TableLock, AnUpdateRequestWaitsForAnotherTransactionWhateverItsThreadHolds) {
  auto* lock = new SQLLock;
  std::atomic<int> result{-1};
  std::atomic<bool> shared{false};
  std::atomic<bool> updated{false};
  std::thread asking([&] {
    if (lock->lockShared(conn_[0]) != 1) return;
    shared = true;
    while (!updated) std::this_thread::yield();
    result = lock->lockUpdate(conn_[1]);
    if (result == 1) lock->releaseUpdate(conn_[1]);
    lock->releaseShared(conn_[0]);
  });
  while (!shared) std::this_thread::yield();
  ASSERT_EQ(lock->lockUpdate(conn_[2]), 1);  // another connection's transaction
  updated = true;
  EXPECT_TRUE(waitForWaiters(1));  // not refused (the thread is joined below either way)
  EXPECT_EQ(result.load(), -1);
  lock->releaseUpdate(conn_[2]);  // its transaction ends
  asking.join();
  EXPECT_EQ(result.load(), 1);
  SQLTerm::release(lock);
}

// A holder that waits for a lock it holds itself (an update holder asking
// for the exclusive lock while a reader is inside) is no cycle for a third
// connection: its request waits, and the chain unwinds once the reader is
// done. The search once followed that holder around forever.
TEST_F(TableLock, AHolderWaitingOnItsOwnLockMakesNoCycleForOthers) {
  auto* lock = new SQLLock;
  ASSERT_EQ(lock->lockShared(conn_[1]), 1);
  ASSERT_EQ(lock->lockUpdate(conn_[0]), 1);
  std::atomic<int> writer{-1};
  std::atomic<int> reader{-1};
  std::thread commit([&] { writer = lock->lockExclusive(conn_[0]); });
  ASSERT_TRUE(waitForWaiters(1));
  std::thread read([&] { reader = lock->lockShared(conn_[2]); });
  ASSERT_TRUE(waitForWaiters(2));
  EXPECT_EQ(reader.load(), -1);
  lock->releaseShared(conn_[1]);  // the reader inside is done
  commit.join();
  EXPECT_EQ(writer.load(), 1);
  lock->releaseExclusive(conn_[0]);
  lock->releaseUpdate(conn_[0]);  // committed
  read.join();
  EXPECT_EQ(reader.load(), 1);
  lock->releaseShared(conn_[2]);
  SQLTerm::release(lock);
}

TEST_F(TableLock, TheRequestClosingACycleOfTwoFailsAtOnceAndTheOtherProceeds) {
  auto* t1 = new SQLLock;
  auto* t2 = new SQLLock;
  ASSERT_EQ(t1->lockExclusive(conn_[0]), 1);
  ASSERT_EQ(t2->lockUpdate(conn_[1]), 1);
  std::atomic<int> first{-1};
  std::thread a([&] { first = t2->lockExclusive(conn_[0]); });
  ASSERT_TRUE(waitForWaiters(1));
  EXPECT_EQ(t1->lockShared(conn_[1]), 0);  // B closes the cycle: refused
  EXPECT_EQ(t1->sharedCount(), 0);
  EXPECT_EQ(SQLLock::waitingCount(), 1);   // A still waits
  t2->releaseUpdate(conn_[1]);             // B rolls back
  a.join();
  EXPECT_EQ(first.load(), 1);
  t2->releaseExclusive(conn_[0]);
  t1->releaseExclusive(conn_[0]);
  SQLTerm::release(t1);
  SQLTerm::release(t2);
}

// Each of n connections holds lock i exclusively and then asks for lock
// i + 1 (mod n) at the same moment. Exactly one request is refused; once
// its connection lets go of its lock, every other request is granted.
void runCycle(SQLTerm* const* conn, int n) {
  std::vector<SQLLock*> locks;
  for (int i = 0; i < n; ++i) locks.push_back(new SQLLock);
  for (int i = 0; i < n; ++i) ASSERT_EQ(locks[i]->lockExclusive(conn[i]), 1);
  std::atomic<int> refused{0};
  std::atomic<int> go{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      while (go.load() == 0) std::this_thread::yield();
      SQLLock* wanted = locks[(i + 1) % n];
      if (wanted->lockExclusive(conn[i]) == 1) {
        wanted->releaseExclusive(conn[i]);
        locks[i]->releaseExclusive(conn[i]);
      } else {
        ++refused;
        locks[i]->releaseExclusive(conn[i]);  // the failing statement rolls back
      }
    });
  }
  go = 1;
  for (auto& t : threads) t.join();
  EXPECT_EQ(refused.load(), 1);
  EXPECT_EQ(SQLLock::waitingCount(), 0);
  for (SQLLock* lock : locks) {
    EXPECT_EQ(lock->exclusiveCount(), 0);
    SQLTerm::release(lock);
  }
}

TEST_F(TableLock, CyclesOfTwoAndThreeConnectionsRefuseExactlyOneRequest) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    runCycle(conn_, 2);
    runCycle(conn_, 3);
  }
}

// A writer waiting for the readers inside goes before readers that come
// after it; a reader that holds locks of its own does not wait for it (the
// writer may be waiting, through others, for what that reader holds).
TEST_F(TableLock, AWaitingWriterGoesBeforeNewReadersThatHoldNothing) {
  auto* lock = new SQLLock;
  ASSERT_EQ(lock->lockShared(conn_[0]), 1);
  std::atomic<int> writer{-1};
  std::atomic<int> reader{-1};
  std::thread write([&] {
    writer = lock->lockExclusive(conn_[1]);
    if (writer == 1) lock->releaseExclusive(conn_[1]);
  });
  ASSERT_TRUE(waitForWaiters(1));
  std::thread read([&] {
    reader = lock->lockShared(conn_[2]);
    if (reader == 1) lock->releaseShared(conn_[2]);
  });
  EXPECT_TRUE(waitForWaiters(2));  // the new reader waits behind the writer
  EXPECT_EQ(reader.load(), -1);
  lock->releaseShared(conn_[0]);
  write.join();
  read.join();
  EXPECT_EQ(writer.load(), 1);
  EXPECT_EQ(reader.load(), 1);
  SQLTerm::release(lock);
}

// A join locks its tables one after another: a reader that holds its first
// table lets a writer waiting for its second go first all the same (else
// readers of the join that keep overlapping keep the writer out for ever).
// Only holds its thread took for another connection (a run nested in a
// progress callback of another's run) let the request take its grant.
TEST_F(TableLock, AReaderHoldingItsFirstTableStillLetsAWaitingWriterGoFirst) {
  auto* first = new SQLLock;
  auto* second = new SQLLock;
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested);
    ASSERT_EQ(second->lockShared(conn_[0]), 1);
    std::atomic<int> writer{-1};
    std::thread write([&] {
      writer = second->lockExclusive(conn_[1]);
      if (writer == 1) second->releaseExclusive(conn_[1]);
    });
    ASSERT_TRUE(waitForWaiters(1));
    std::atomic<int> reader{-1};
    std::atomic<bool> go{false};
    SQLTerm* firstHolder = nested ? conn_[3] : conn_[2];
    std::thread read([&] {
      if (first->lockShared(firstHolder) != 1) return;
      reader = second->lockShared(conn_[2]);
      while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (reader == 1) second->releaseShared(conn_[2]);
      first->releaseShared(firstHolder);
    });
    if (nested) {
      EXPECT_TRUE(eventually([&] { return reader.load() == 1; }));  // granted beside the waiting writer
      EXPECT_EQ(writer.load(), -1);
      go = true;
      read.join();
      second->releaseShared(conn_[0]);
    } else {
      EXPECT_TRUE(waitForWaiters(2));  // the reader waits behind the writer
      EXPECT_EQ(reader.load(), -1);
      second->releaseShared(conn_[0]);
      EXPECT_TRUE(eventually([&] { return reader.load() == 1; }));
      EXPECT_EQ(writer.load(), 1);  // it went first
      go = true;
      read.join();
    }
    write.join();
    EXPECT_EQ(writer.load(), 1);
  }
  EXPECT_EQ(SQLLock::waitingCount(), 0);
  for (SQLLock* lock : {first, second}) {
    EXPECT_EQ(lock->sharedCount() + lock->exclusiveCount() + lock->updateCount(), 0);
    SQLTerm::release(lock);
  }
}

TEST_F(TableLock, AReaderWithATransactionOfItsOwnIsNotHeldBackByAWaitingWriter) {
  auto* t1 = new SQLLock;
  auto* t2 = new SQLLock;
  // conn_[0]'s transaction changed t2; conn_[2] reads t1 and waits for t2;
  // conn_[1] waits to write t1. conn_[0] reading t1 now must not wait for
  // conn_[1]: that would close a cycle through conn_[2].
  ASSERT_EQ(t2->lockUpdate(conn_[0]), 1);
  ASSERT_EQ(t1->lockShared(conn_[2]), 1);
  std::atomic<int> writer{-1};
  std::atomic<int> second{-1};
  std::thread write([&] {
    writer = t1->lockExclusive(conn_[1]);
    if (writer == 1) t1->releaseExclusive(conn_[1]);
  });
  ASSERT_TRUE(waitForWaiters(1));
  std::thread read([&] {
    second = t2->lockShared(conn_[2]);
    if (second == 1) t2->releaseShared(conn_[2]);
    t1->releaseShared(conn_[2]);
  });
  ASSERT_TRUE(waitForWaiters(2));
  std::atomic<int> own{-1};
  std::thread mine([&] { own = t1->lockShared(conn_[0]); });
  for (int i = 0; i < 5000 && own.load() == -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(own.load(), 1);
  t2->releaseUpdate(conn_[0]);  // its transaction ends: the others go on
  mine.join();
  if (own.load() == 1) t1->releaseShared(conn_[0]);
  read.join();
  write.join();
  EXPECT_EQ(writer.load(), 1);
  EXPECT_EQ(second.load(), 1);
  SQLTerm::release(t1);
  SQLTerm::release(t2);
}

// Three requests wait for a transaction's update hold: a reader, a writer
// and another reader. The transaction's commit does not wait for them (they
// wait for it). Then, as all three have waited long, they go in the order
// they came: the first reader, the writer once that reader is done, and the
// second reader, which the writer that came before it keeps out. Readers
// used to let every waiting writer go first, so that a reader behind
// writers that kept coming never got in: here the writer went first.
TEST_F(TableLock, RequestsThatHaveWaitedGoInTheOrderTheyCame) {
  auto* lock = new SQLLock;
  SQLTerm* transaction = conn_[0];
  ASSERT_EQ(lock->lockUpdate(transaction), 1);
  {
    Requests requests;
    requests.ask(*lock, kShared, conn_[1]);
    ASSERT_TRUE(waitForWaiters(1));
    requests.ask(*lock, kExclusive, conn_[2]);
    ASSERT_TRUE(waitForWaiters(2));
    requests.ask(*lock, kShared, conn_[3]);
    ASSERT_TRUE(waitForWaiters(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));  // longer than any request waits its turn
    EXPECT_EQ(lock->lockExclusive(transaction), 1);
    lock->releaseExclusive(transaction);
    lock->releaseUpdate(transaction);  // committed
    EXPECT_TRUE(requests.granted(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(requests.result(1), Requests::kPending);
    EXPECT_EQ(requests.result(2), Requests::kPending);
    requests.letGo(0);
    EXPECT_TRUE(requests.granted(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(requests.result(2), Requests::kPending);
    requests.letGo(1);
    EXPECT_TRUE(requests.granted(2));
  }
  EXPECT_EQ(SQLLock::waitingCount(), 0);
  EXPECT_EQ(lock->sharedCount() + lock->exclusiveCount() + lock->updateCount(), 0);
  SQLTerm::release(lock);
}

// A request that lets an earlier one go first can close a cycle of waits
// that forms after it decided to: U's transaction holds t1; R reads t2 and
// waits for t1; M waits to write t2; N, whose transaction holds t3, reads
// t2 and lets the waiting writer M go first. U then asks for t3, which N
// holds: U waits for N, N for M, M for R, R for U. No hold closes that
// cycle, only N's letting M go first: N stops doing so and reads, U waits
// (not refused), and every request is granted in the end.
TEST_F(TableLock, ACycleThroughARequestLettingAnotherGoFirstEndsTheLetting) {
  auto* t1 = new SQLLock;
  auto* t2 = new SQLLock;
  auto* t3 = new SQLLock;
  SQLTerm* u = conn_[0];
  SQLTerm* r = conn_[1];
  SQLTerm* m = conn_[2];
  SQLTerm* n = conn_[3];
  ASSERT_EQ(t1->lockUpdate(u), 1);
  ASSERT_EQ(t3->lockUpdate(n), 1);
  std::atomic<int> readT1{Requests::kPending};
  std::atomic<bool> readerDone{false};
  std::thread reader([&] {
    if (t2->lockShared(r) != 1) return;
    readT1 = t1->lockShared(r);
    if (readT1 == 1) t1->releaseShared(r);
    t2->releaseShared(r);
    readerDone = true;
  });
  ASSERT_TRUE(waitForWaiters(1));
  {
    Requests requests;
    requests.ask(*t2, kExclusive, m);
    ASSERT_TRUE(waitForWaiters(2));
    requests.ask(*t2, kShared, n);  // lets M go first
    ASSERT_TRUE(waitForWaiters(3));
    requests.ask(*t3, kExclusive, u);
    EXPECT_TRUE(requests.granted(1));  // N reads
    EXPECT_TRUE(waitForWaiters(3));    // R, M and U wait
    EXPECT_EQ(requests.result(2), Requests::kPending);
    requests.letGo(1);
    t3->releaseUpdate(n);  // N's transaction ends: U gets t3
    EXPECT_TRUE(requests.granted(2));
    requests.letGo(2);
    t1->releaseUpdate(u);  // U's transaction ends: R reads t1, then lets go of t2
    EXPECT_TRUE(eventually([&] { return readerDone.load(); }));
    EXPECT_EQ(readT1.load(), 1);
    EXPECT_TRUE(requests.granted(0));  // M writes t2
  }
  reader.join();
  EXPECT_EQ(SQLLock::waitingCount(), 0);
  for (SQLLock* lock : {t1, t2, t3}) {
    EXPECT_EQ(lock->sharedCount() + lock->exclusiveCount() + lock->updateCount(), 0);
    SQLTerm::release(lock);
  }
}

// A reader's hold taken while no writer was about still counts for the
// deadlock search once a writer comes: B waits to write t1, which A reads;
// A's request for t2, which B holds, closes the cycle and fails at once.
TEST_F(TableLock, AHoldTakenWhileNoWriterWasAboutCountsInTheDeadlockSearch) {
  auto* t1 = new SQLLock;
  auto* t2 = new SQLLock;
  ASSERT_EQ(t1->lockShared(conn_[0]), 1);
  ASSERT_EQ(t2->lockExclusive(conn_[1]), 1);
  std::atomic<int> writer{-1};
  std::thread write([&] { writer = t1->lockExclusive(conn_[1]); });
  ASSERT_TRUE(waitForWaiters(1));
  EXPECT_EQ(t1->sharedHoldsOf(conn_[0]), 1);
  EXPECT_EQ(t2->lockShared(conn_[0]), 0);
  EXPECT_EQ(SQLLock::waitingCount(), 1);
  t1->releaseShared(conn_[0]);  // A's statement fails and lets go
  write.join();
  EXPECT_EQ(writer.load(), 1);
  t1->releaseExclusive(conn_[1]);
  t2->releaseExclusive(conn_[1]);
  // A hold let go on another thread than the one that took it.
  ASSERT_EQ(t1->lockShared(conn_[0]), 1);
  std::thread([&] { t1->releaseShared(conn_[0]); }).join();
  EXPECT_EQ(t1->sharedCount(), 0);
  EXPECT_EQ(t1->canExclusive(conn_[1]), 1);
  SQLTerm::release(t1);
  SQLTerm::release(t2);
}

// Threads at once: readers of connections of their own take the lock
// together, and a writer (a run that changes the table, a commit) takes it
// alone, however often the readers come.
class TableLockThreads : public testing::Test {
 protected:
  static constexpr int kReaders = 4;
  void SetUp() override {
    foundationInitialize();
    for (auto*& c : conn_) c = new SQLTerm;
  }
  void TearDown() override {
    for (auto* c : conn_) SQLTerm::release(c);
  }
  SQLTerm* conn_[kReaders + 1];
};

TEST_F(TableLockThreads, ReadersTogetherAndAWriterAloneWhileTheyComeAndGo) {
  auto* lock = new SQLLock;
  SQLTerm* writer = conn_[kReaders];
  std::atomic<int> readersInside{0};
  std::atomic<int> writerInside{0};
  std::atomic<int> overlaps{0};
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      while (!stop.load()) {
        if (lock->lockShared(conn_[r]) != 1) {
          ++overlaps;
          return;
        }
        ++readersInside;
        if (writerInside.load() != 0) ++overlaps;
        // A run of some length: the readers' holds overlap, so that the
        // table is rarely free of them all.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
        --readersInside;
        lock->releaseShared(conn_[r]);
        ++reads;
      }
    });
  }
  // A statement's exclusive hold, and a transaction's update hold with the
  // commit's exclusive one: each granted while the readers keep coming.
  for (int round = 0; round < 200; ++round) {
    // Some reads between two writes (bounded: a reader that failed stops).
    const int seen = reads.load();
    for (int i = 0; i < 100000 && reads.load() < seen + kReaders && overlaps.load() == 0; ++i) std::this_thread::yield();
    const bool transaction = round % 2 == 1;
    if (transaction) {
      ASSERT_EQ(lock->lockUpdate(writer), 1);
    }
    ASSERT_EQ(lock->lockExclusive(writer), 1);
    writerInside = 1;
    if (readersInside.load() != 0) ++overlaps;
    writerInside = 0;
    lock->releaseExclusive(writer);
    if (transaction) lock->releaseUpdate(writer);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(lock->sharedCount(), 0);
  EXPECT_EQ(SQLLock::waitingCount(), 0);
  // With the table free again, readers pass and a writer still waits for them.
  ASSERT_EQ(lock->lockShared(conn_[0]), 1);
  EXPECT_EQ(lock->canExclusive(writer), 0);
  EXPECT_EQ(lock->sharedHoldsOf(conn_[0]), 1);
  lock->releaseShared(conn_[0]);
  EXPECT_EQ(lock->canExclusive(writer), 1);
  SQLTerm::release(lock);
}

}  // namespace
}  // namespace lomasql
