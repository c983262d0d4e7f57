// Many threads through the execution core at once, as Java threads call the
// natives: every step is one native call (the native-call guard around it,
// whose last leave may compact the heap), peers are found by handle, and
// every thread borrows the result sets it reads as the getters do. Threads
// with a connection each commit and roll back; threads share a connection,
// each with its own prepared statement; a result set is read in turns by
// two threads; one thread creates, fills and drops tables while the others
// query theirs; queries are cancelled from other threads; compactions are
// asked for in between. Afterwards every committed row is there, and no
// rolled-back or cancelled one.
//
// The bounded run is a test; a longer one:
//   jdbc_concurrency_tests --rounds 2000 [--seed S]
// It is built for the race detector too (preset tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"
#include "sql_engine/jdbc/sql_stmt.h"
#include "sql_engine/sql/sql_init.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/native_frame.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

int g_rounds = 12;  // --rounds: steps of each thread
uint32_t g_seed = 1;  // --seed: the timing and choices of the shapes below

using testing_jdbc::inFrame;

constexpr int kSharedRows = 120;  // rows of S: K = 0..119, V = 7K

// One Java object's view of its peer: the handle, and the peer found again
// at every call.
template <class T>
T* peerOf(jint handle) {
  return dynamic_cast<T*>(JNIObject::fromHandle(handle));
}

// The pending errors of a statement peer, read inside the call.
std::string errorsOf(SQLStmt* s) {
  SQLErr* e = s->pendingErrors();
  std::string out;
  for (SQLErr* i = e; i != nullptr; i = i->next()) {
    out += std::to_string(i->code()) + " " + (i->text() != nullptr ? i->text() : "?") + ";";
  }
  delete e;
  return out;
}

class ConcurrentUse : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = inFrame([] {
      auto* driver = new SQLDriver;
      const jint handle = driver->handle();
      SQLTerm::release(driver);
      return handle;
    });
    setup_ = connect();
    ASSERT_NE(setup_.connection, 0);
    run(setup_, "CREATE TABLE S (K INTEGER INDEX, V INTEGER, W CHAR(12))");
    for (int k = 0; k < kSharedRows; ++k) {
      run(setup_, "INSERT INTO S (K, V, W) VALUES (" + std::to_string(k) + ", " + std::to_string(7 * k) + ", 'w" +
                      std::to_string(k) + "')");
    }
  }
  void TearDown() override {
    disconnect(setup_);
    inFrame([&] { return JNIObject::release(driver_), 0; });
  }

  struct Session {
    jint connection = 0;
    jint statement = 0;
  };

  Session connect() {
    Session s;
    inFrame([&] {
      SQLErr* refused = nullptr;
      SQLConnection* c = peerOf<SQLDriver>(driver_)->connect(("JDBC:ODBC:LOMA:" + dir_.path()).c_str(), &refused);
      delete refused;
      if (c == nullptr) return 0;
      s.connection = c->handle();
      SQLTerm::release(c);
      return 0;
    });
    if (s.connection != 0) s.statement = newStatement(s.connection);
    return s;
  }
  static jint newStatement(jint connection) {
    return inFrame([&] {
      auto* s = new SQLStmt(peerOf<SQLConnection>(connection));
      const jint handle = s->handle();
      SQLTerm::release(s);
      return handle;
    });
  }
  static jint prepare(jint connection, const char* text) {
    return inFrame([&] {
      auto* p = new SQLPreparedStatement(peerOf<SQLConnection>(connection), text);
      const jint handle = p->handle();
      SQLTerm::release(p);
      return handle;
    });
  }
  static void closeStatement(jint statement) {
    inFrame([&] {
      if (SQLStmt* s = peerOf<SQLStmt>(statement)) s->close();
      JNIObject::release(statement);
      return 0;
    });
  }
  static void disconnect(const Session& s) {
    if (s.connection == 0) return;
    closeStatement(s.statement);
    inFrame([&] {
      peerOf<SQLConnection>(s.connection)->close();
      JNIObject::release(s.connection);
      return 0;
    });
  }
  static void setAutoCommit(jint connection, int on) {
    inFrame([&] {
      delete peerOf<SQLConnection>(connection)->setAutoCommit(on);
      return 0;
    });
  }
  // Commit (true) or rollback through the connection, as the natives do.
  static bool finish(jint connection, bool commit) {
    return inFrame([&] {
      SQLConnection* c = peerOf<SQLConnection>(connection);
      FastMutexLock hold(c->lock());
      if (!commit) {
        c->rollback(1);
        return true;
      }
      SQLErr* err = c->commit();
      const bool ok = err == nullptr;
      delete err;
      return ok;
    });
  }

  static void run(const Session& s, const std::string& text) {
    inFrame([&] {
      SQLStmt* stmt = peerOf<SQLStmt>(s.statement);
      EXPECT_EQ(stmt->executeText(text.c_str()), 1) << text << ": " << errorsOf(stmt);
      return 0;
    });
  }

  // The handle of the statement's open result set, or 0 (the error text in
  // *why).
  static jint query(jint statement, const std::string& text, std::string* why) {
    return inFrame([&] {
      SQLStmt* s = peerOf<SQLStmt>(statement);
      if (s->executeQuery(text.empty() ? nullptr : text.c_str()) == 0) {
        *why = errorsOf(s);
        return jint{0};
      }
      JNIObject* rs = s->resultSet();
      return rs != nullptr ? rs->handle() : jint{0};
    });
  }
  static jint queryPrepared(jint prepared, int32_t key, std::string* why) {
    return inFrame([&] {
      auto* p = dynamic_cast<SQLPreparedStatement*>(JNIObject::fromHandle(prepared));
      p->setParameter(0, SQLIntConst::fromInt(key));
      if (p->executeQuery() == 0) {
        *why = errorsOf(p);
        return jint{0};
      }
      JNIObject* rs = p->resultSet();
      return rs != nullptr ? rs->handle() : jint{0};
    });
  }

  // A statement that may fail; its errors ("" on success).
  static std::string attempt(const Session& s, const std::string& text) {
    return inFrame([&] {
      SQLStmt* stmt = peerOf<SQLStmt>(s.statement);
      const int result = stmt->executeText(text.c_str());
      return result == 1 ? std::string() : text + " (" + std::to_string(result) + "): " + errorsOf(stmt);
    });
  }

  // One row step and its integer columns, as the getters read them (each
  // call borrows the peer, as ResultSet natives do): false at the end.
  static bool nextRow(jint resultSet, int columns, std::vector<int32_t>* values) {
    // A handle let go of meanwhile answers as the natives do: no row.
    if (inFrame([&] {
          SQLResultSet* rs = SQLResultSet::of(JNIObject::borrow(resultSet));
          return rs != nullptr ? rs->next() : 0;
        }) == 0) {
      return false;
    }
    values->clear();
    for (int c = 1; c <= columns; ++c) {
      values->push_back(inFrame([&] {
        SQLResultSet* rs = SQLResultSet::of(JNIObject::borrow(resultSet));
        SQLConst* v = rs != nullptr ? rs->columnValue(c) : nullptr;
        return v != nullptr ? v->asInt() : INT32_MIN;
      }));
    }
    return true;
  }
  static std::string textColumn(jint resultSet, int column) {
    return inFrame([&] {
      SQLResultSet* rs = SQLResultSet::of(JNIObject::borrow(resultSet));
      SQLConst* v = rs->columnValue(column);
      String text;
      if (v != nullptr && rs->wasNull() == 0) v->appendText(text);
      return std::string(text.data());
    });
  }
  static void closeResultSet(jint resultSet) {
    inFrame([&] {
      if (SQLResultSet* rs = SQLResultSet::of(JNIObject::borrow(resultSet))) rs->close();
      return 0;
    });
  }
  // The single integer of a one-row, one-column query; INT32_MIN when it failed.
  static int32_t scalar(jint statement, const std::string& text) {
    std::string why;
    const jint rs = query(statement, text, &why);
    EXPECT_NE(rs, 0) << text << ": " << why;
    if (rs == 0) return INT32_MIN;
    std::vector<int32_t> row;
    const int32_t value = nextRow(rs, 1, &row) ? row[0] : INT32_MIN;
    closeResultSet(rs);
    return value;
  }

  // The first integer column of every row of a query.
  static std::set<int32_t> keysOf(jint statement, const std::string& text) {
    std::string why;
    const jint rs = query(statement, text, &why);
    EXPECT_NE(rs, 0) << text << ": " << why;
    std::set<int32_t> keys;
    std::vector<int32_t> row;
    while (rs != 0 && nextRow(rs, 1, &row)) keys.insert(row[0]);
    if (rs != 0) closeResultSet(rs);
    return keys;
  }

  testing::TempDir dir_;
  jint driver_ = 0;
  Session setup_;
};

// Compactions asked for from a thread of their own for the object's life,
// while others work; each runs whenever no native call is active.
class CompactionsMeanwhile {
 public:
  CompactionsMeanwhile()
      : thread_([this] {
          while (!stop_.load()) {
            jniGc();
            // A pause, not a yield: the guard's mutex lets a running thread
            // take it again before a woken waiter is scheduled, and a loop
            // asking at once would keep the calls waiting for minutes (most
            // of all under a thread checker).
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  ~CompactionsMeanwhile() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(ConcurrentUse, ThreadsCommitRollBackQueryAndDefineTablesTogether) {
  constexpr int kWriters = 3;
  for (int w = 0; w < kWriters; ++w) run(setup_, "CREATE TABLE W" + std::to_string(w) + " (K INTEGER INDEX, V INTEGER)");

  std::vector<std::thread> threads;
  std::atomic<bool> writersDone{false};
  std::vector<std::vector<int>> committed(kWriters);

  // Writers: a connection each, transactions of an insert into their own
  // table and one into S; every third one rolled back.
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([this, w, &committed] {
      Session s = connect();
      ASSERT_NE(s.connection, 0);
      setAutoCommit(s.connection, 0);
      const jint point = prepare(s.connection, "SELECT V, W FROM S WHERE K = ?");
      for (int round = 0; round < g_rounds; ++round) {
        const int key = 1000 + 1000 * w + round;
        run(s, "INSERT INTO W" + std::to_string(w) + " (K, V) VALUES (" + std::to_string(key) + ", " +
                   std::to_string(round) + ")");
        run(s, "INSERT INTO S (K, V, W) VALUES (" + std::to_string(key) + ", " + std::to_string(7 * key) + ", 'x')");
        // The own uncommitted row and a committed shared one.
        for (const int k : {key, round % kSharedRows}) {
          std::string why;
          const jint rs = queryPrepared(point, k, &why);
          ASSERT_NE(rs, 0) << why;
          std::vector<int32_t> row;
          ASSERT_TRUE(nextRow(rs, 1, &row)) << "key " << k;
          EXPECT_EQ(row[0], 7 * k);
          EXPECT_FALSE(nextRow(rs, 1, &row));
          closeResultSet(rs);
        }
        const bool commit = round % 3 != 2;
        ASSERT_TRUE(finish(s.connection, commit));
        if (commit) committed[w].push_back(key);
      }
      closeStatement(point);
      disconnect(s);
    });
  }

  // Readers sharing one connection, each with its own prepared statements:
  // point selects and a sum over the fixed rows of S.
  Session shared = connect();
  ASSERT_NE(shared.connection, 0);
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([this, r, &shared] {
      const jint point = prepare(shared.connection, "SELECT V, W FROM S WHERE K = ?");
      const jint sum = prepare(shared.connection, "SELECT COUNT(*), SUM(V) FROM S WHERE K < ?");
      for (int round = 0; round < 2 * g_rounds; ++round) {
        const int k = (round * 13 + r * 7) % kSharedRows;
        std::string why;
        jint rs = queryPrepared(point, k, &why);
        ASSERT_NE(rs, 0) << why;
        std::vector<int32_t> row;
        ASSERT_TRUE(nextRow(rs, 1, &row));
        EXPECT_EQ(row[0], 7 * k);
        EXPECT_EQ(textColumn(rs, 2), "w" + std::to_string(k));
        closeResultSet(rs);
        rs = queryPrepared(sum, kSharedRows, &why);
        ASSERT_NE(rs, 0) << why;
        ASSERT_TRUE(nextRow(rs, 2, &row));
        EXPECT_EQ(row[0], kSharedRows);
        EXPECT_EQ(row[1], 7 * (kSharedRows - 1) * kSharedRows / 2);
        closeResultSet(rs);
      }
      closeStatement(point);
      closeStatement(sum);
    });
  }

  // One result set read by two threads in turns, handed over as Java code
  // hands an object over: under a lock.
  threads.emplace_back([this, &shared] {
    const jint statement = newStatement(shared.connection);
    for (int round = 0; round < g_rounds; ++round) {
      std::string why;
      const jint rs = query(statement, "SELECT K, V FROM S WHERE K < " + std::to_string(kSharedRows) + " ORDER BY K", &why);
      ASSERT_NE(rs, 0) << why;
      std::mutex turnLock;
      std::condition_variable turnChanged;
      int turn = 0;  // whose step: 0 this thread, 1 the helper
      bool ended = false;
      int64_t seen[2] = {0, 0};
      int expected = 0;
      auto reader = [&](int me) {
        for (;;) {
          std::unique_lock<std::mutex> hold(turnLock);
          turnChanged.wait(hold, [&] { return turn == me || ended; });
          if (ended) return;
          std::vector<int32_t> row;
          if (!nextRow(rs, 2, &row)) {
            ended = true;
          } else {
            EXPECT_EQ(row[0], expected);
            EXPECT_EQ(row[1], 7 * expected);
            ++expected;
            seen[me] += row[1];
          }
          turn = 1 - me;
          turnChanged.notify_all();
        }
      };
      std::thread helper(reader, 1);
      reader(0);
      helper.join();
      EXPECT_EQ(expected, kSharedRows);
      EXPECT_EQ(seen[0] + seen[1], int64_t{7} * (kSharedRows - 1) * kSharedRows / 2);
      closeResultSet(rs);
    }
    closeStatement(statement);
  });

  // Table definitions on a connection of their own while the others query.
  threads.emplace_back([this] {
    Session s = connect();
    ASSERT_NE(s.connection, 0);
    for (int round = 0; round < g_rounds; ++round) {
      const std::string table = "D" + std::to_string(round % 3);
      run(s, "CREATE TABLE " + table + " (K INTEGER INDEX, TX CHAR(8))");
      for (int k = 0; k < 5; ++k) run(s, "INSERT INTO " + table + " (K, TX) VALUES (" + std::to_string(k) + ", 't')");
      EXPECT_EQ(scalar(s.statement, "SELECT COUNT(*) FROM " + table + " WHERE K >= 0"), 5);
      run(s, "DROP TABLE " + table);
    }
    disconnect(s);
  });

  // A long query cancelled from another thread: it fails with the cancel
  // error or, when the cancel came after its end, gives its one row.
  threads.emplace_back([this] {
    Session s = connect();
    ASSERT_NE(s.connection, 0);
    for (int round = 0; round < g_rounds; ++round) {
      std::atomic<bool> running{true};
      std::thread canceller([&] {
        for (int spin = 0; spin < 50 * (round % 4) && running.load(); ++spin) std::this_thread::yield();
        inFrame([&] { return peerOf<SQLStmt>(s.statement)->cancel(); });
      });
      std::string why;
      const jint rs = query(s.statement, "SELECT COUNT(*) FROM S X1, S X2 WHERE X1.V + X2.V < 0", &why);
      running.store(false);
      canceller.join();
      if (rs == 0) {
        EXPECT_NE(why.find("820"), std::string::npos) << why;
      } else {
        std::vector<int32_t> row;
        EXPECT_TRUE(nextRow(rs, 1, &row));
        closeResultSet(rs);
      }
    }
    disconnect(s);
  });

  {
    CompactionsMeanwhile compactions;
    for (std::thread& t : threads) t.join();
  }
  disconnect(shared);

  // Every committed row is there, no rolled-back one: found through the
  // index and through a scan of the records alike, and the table files
  // agree with each other (every record has its index entry).
  for (int w = 0; w < kWriters; ++w) {
    const std::string low = std::to_string(1000 + 1000 * w);
    const std::string high = std::to_string(1999 + 1000 * w);
    const std::set<int32_t> expected(committed[w].begin(), committed[w].end());
    EXPECT_EQ(keysOf(setup_.statement, "SELECT K FROM W" + std::to_string(w)), expected) << "W" << w;
    EXPECT_EQ(keysOf(setup_.statement, "SELECT K FROM S WHERE K BETWEEN " + low + " AND " + high), expected)
        << "S through its index, writer " << w;
    EXPECT_EQ(keysOf(setup_.statement, "SELECT K FROM S WHERE K + 0 BETWEEN " + low + " AND " + high), expected)
        << "S through a scan, writer " << w;
    run(setup_, "VERIFY TABLE W" + std::to_string(w));
  }
  EXPECT_EQ(scalar(setup_.statement, "SELECT COUNT(*) FROM S WHERE K < " + std::to_string(kSharedRows)), kSharedRows);
  run(setup_, "VERIFY TABLE S");
}

// Commits from many threads at once, each on its own connection: single-row
// transactions into a table of its own (these go through logs of their own
// and wait for the disk side by side), into one table all share (these
// take turns on its lock) and into both. Every committed row is there once, through the
// index and through a scan, the tables verify, and every log is clean
// afterwards, so a new driver connects without recovery.
TEST_F(ConcurrentUse, CommitsOfThreadsIntoOwnTablesAndOneSharedTable) {
  constexpr int kThreads = 8;
  run(setup_, "CREATE TABLE CS (K INTEGER INDEX, TH INTEGER)");
  for (int t = 0; t < kThreads; ++t) run(setup_, "CREATE TABLE CT" + std::to_string(t) + " (K INTEGER INDEX, TH INTEGER)");
  std::vector<std::thread> threads;
  std::vector<std::vector<int>> ownRows(kThreads);
  std::vector<std::vector<int>> sharedRows(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &ownRows, &sharedRows] {
      Session s = connect();
      ASSERT_NE(s.connection, 0);
      setAutoCommit(s.connection, 0);
      const std::string own = "CT" + std::to_string(t);
      for (int round = 0; round < 2 * g_rounds; ++round) {
        const int key = 1000 * t + round;
        // Mostly the own table; every fourth commit into the shared one,
        // and every fourth into both (a log whose pending clear the other
        // threads' commits of the shared table settle).
        const bool shared = round % 4 == 3;
        const bool both = round % 4 == 1;
        const std::string values = " (K, TH) VALUES (" + std::to_string(key) + ", " + std::to_string(t) + ")";
        run(s, "INSERT INTO " + (shared ? std::string("CS") : own) + values);
        if (both) run(s, "INSERT INTO CS" + values);
        ASSERT_TRUE(finish(s.connection, true)) << own << " round " << round;
        (shared ? sharedRows : ownRows)[t].push_back(key);
        if (both) sharedRows[t].push_back(key);
      }
      disconnect(s);
    });
  }
  {
    CompactionsMeanwhile compactions;
    for (std::thread& t : threads) t.join();
  }

  std::set<int32_t> allShared;
  for (int t = 0; t < kThreads; ++t) {
    const std::string own = "CT" + std::to_string(t);
    const std::set<int32_t> expected(ownRows[t].begin(), ownRows[t].end());
    EXPECT_EQ(keysOf(setup_.statement, "SELECT K FROM " + own + " WHERE K >= 0"), expected) << own << " by its index";
    EXPECT_EQ(keysOf(setup_.statement, "SELECT K FROM " + own + " WHERE K + 0 >= 0"), expected) << own << " by a scan";
    run(setup_, "VERIFY TABLE " + own);
    allShared.insert(sharedRows[t].begin(), sharedRows[t].end());
  }
  EXPECT_EQ(keysOf(setup_.statement, "SELECT K FROM CS WHERE K >= 0"), allShared);
  EXPECT_EQ(scalar(setup_.statement, "SELECT COUNT(*) FROM CS"), static_cast<int32_t>(allShared.size()));
  run(setup_, "VERIFY TABLE CS");

  // Several logs were in use at once; each was cleared.
  int logs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".rcv") != 0) continue;
    ++logs;
    std::ifstream in(entry.path(), std::ios::binary);
    char header[32] = {};
    in.read(header, sizeof header);
    EXPECT_EQ(std::string(header, sizeof header), std::string(sizeof header, '\0')) << name;
  }
  EXPECT_GE(logs, 1);
}

// A reader in auto-commit beside writers that keep changing its table and
// committing: each read gets in while they go on, and reads a committed
// sum. A reader let every waiting writer go first, and with several writers
// one always waited: the reader never got in (the writers stop once a read
// has waited for kShutOut commits, and the test fails).
TEST_F(ConcurrentUse, AReaderGetsInWhileWritersKeepCommitting) {
  constexpr int kWriters = 4;
  constexpr int kReads = 20;
  constexpr int64_t kShutOut = 3000;
  constexpr int64_t kSumBefore = 7 * (kSharedRows - 1) * kSharedRows / 2;  // V = 7K
  std::atomic<int64_t> commits{0};
  std::atomic<int64_t> readSince{-1};  // the commits when the read under way began; -1 between reads
  std::atomic<bool> stop{false};
  std::atomic<bool> shutOut{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      Session s = connect();
      ASSERT_NE(s.connection, 0);
      setAutoCommit(s.connection, 0);
      std::mt19937 random(g_seed * 131u + static_cast<uint32_t>(w));
      while (!stop.load()) {
        run(s, "UPDATE S SET V = V + 1 WHERE K = " + std::to_string(random() % kSharedRows));
        ASSERT_TRUE(finish(s.connection, true));
        const int64_t n = ++commits;
        const int64_t since = readSince.load();
        if (since >= 0 && n - since > kShutOut) {
          shutOut = true;
          stop = true;
        }
      }
      disconnect(s);
    });
  }
  for (int i = 0; i < kReads && !shutOut.load(); ++i) {
    const int64_t before = commits.load();
    readSince = before;
    const int32_t sum = scalar(setup_.statement, "SELECT SUM(V) FROM S");
    readSince = -1;
    const int64_t after = commits.load();
    // Every commit acknowledged before the read is in it; of those under way
    // at its end, at most one a writer.
    EXPECT_GE(sum, kSumBefore + before) << "read " << i;
    EXPECT_LE(sum, kSumBefore + after + kWriters) << "read " << i;
  }
  stop = true;
  for (std::thread& t : writers) t.join();
  EXPECT_FALSE(shutOut.load()) << "a read waited while the writers committed " << kShutOut << " times";
  EXPECT_EQ(scalar(setup_.statement, "SELECT SUM(V) FROM S"), kSumBefore + commits.load());
}

// Prepared statements made on one thread and run on others, a different one
// each phase (as a pool hands connections around): point selects over the
// table read by one table's lock, and a subquery whose rows are kept while
// nothing changes. Between phases a row is committed into the subquery's
// table, and during them another connection commits into a third table.
TEST_F(ConcurrentUse, PreparedStatementsMovedBetweenThreadsSeeEveryCommittedChange) {
  constexpr int kThreads = 4;
  constexpr int kPhases = 4;
  run(setup_, "CREATE TABLE ST (M INTEGER)");
  run(setup_, "CREATE TABLE SU (K INTEGER)");
  std::vector<Session> sessions;
  std::vector<jint> points, members;
  for (int t = 0; t < kThreads; ++t) {
    sessions.push_back(connect());
    ASSERT_NE(sessions.back().connection, 0);
    points.push_back(prepare(sessions.back().connection, "SELECT V FROM S WHERE K = ?"));
    members.push_back(
        prepare(sessions.back().connection, "SELECT COUNT(*) FROM S WHERE K <= ? AND K IN (SELECT M FROM ST)"));
  }
  Session writer = connect();
  ASSERT_NE(writer.connection, 0);
  for (int phase = 0; phase < kPhases; ++phase) {
    run(setup_, "INSERT INTO ST (M) VALUES (" + std::to_string(3 * phase) + ")");
    std::atomic<bool> done{false};
    std::thread changes([&] {
      for (int i = 0; !done.load(); ++i) {
        run(writer, "INSERT INTO SU (K) VALUES (" + std::to_string(i) + ")");
        run(writer, "DELETE FROM SU WHERE K = " + std::to_string(i));
      }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      const size_t at = static_cast<size_t>((t + phase) % kThreads);
      threads.emplace_back([&, t, at] {
        std::vector<int32_t> row;
        std::string why;
        for (int i = 0; i < 10 * g_rounds; ++i) {
          const int32_t key = (7 * i + t) % kSharedRows;
          const jint rs = queryPrepared(points[at], key, &why);
          ASSERT_NE(rs, 0) << why;
          ASSERT_TRUE(nextRow(rs, 1, &row)) << key;
          EXPECT_EQ(row[0], 7 * key);
          EXPECT_FALSE(nextRow(rs, 1, &row));
          closeResultSet(rs);
          if (i % 8 != 0) continue;
          const jint counted = queryPrepared(members[at], kSharedRows, &why);
          ASSERT_NE(counted, 0) << why;
          ASSERT_TRUE(nextRow(counted, 1, &row));
          EXPECT_EQ(row[0], phase + 1) << "phase " << phase;
          closeResultSet(counted);
        }
      });
    }
    for (std::thread& t : threads) t.join();
    done = true;
    changes.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    closeStatement(points[t]);
    closeStatement(members[t]);
    disconnect(sessions[t]);
  }
  disconnect(writer);
}

// A cancel from another thread reaches the iterators of the running query:
// the run stops soon after it, not at the end of its rows. The cancel is
// sent from the run's first progress report and has returned before the
// run goes on.
TEST_F(ConcurrentUse, ACancelFromAnotherThreadStopsTheRunningIterators) {
  struct Probe {
    jint statement;
    int reports = 0;
    int afterCancel = -1;  // reports after the cancel returned, -1 before it
  } probe{setup_.statement};
  inFrame([&] {
    peerOf<SQLStmt>(probe.statement)->setPercentSink(
        [](void* context, int32_t) {
          auto* p = static_cast<Probe*>(context);
          ++p->reports;
          if (p->afterCancel >= 0) {
            ++p->afterCancel;
          } else {
            std::thread([p] { inFrame([p] { return peerOf<SQLStmt>(p->statement)->cancel(); }); }).join();
            p->afterCancel = 0;
          }
          return 1;
        },
        &probe);
    return 0;
  });
  std::string why;
  EXPECT_EQ(query(setup_.statement, "SELECT K FROM S WHERE V < 0", &why), 0);
  EXPECT_NE(why.find("820"), std::string::npos) << why;
  EXPECT_GE(probe.afterCancel, 0) << probe.reports << " reports";
  // Read to its end, the 120 rows of S would report every percent.
  EXPECT_LT(probe.afterCancel, 5) << probe.reports << " reports";
  inFrame([&] { return peerOf<SQLStmt>(probe.statement)->setPercentSink(nullptr, nullptr), 0; });
}

// Errors a statement may meet while another connection holds or redefines
// its table: a clear refusal, never a wrong row or a crash.
bool isContention(const std::string& why) {
  for (const char* code : {"-191 ", "807 ", "-141 ", "-142 "}) {
    if (why.find(code) != std::string::npos) return true;
  }
  return false;
}

// Random pauses that vary the interleaving with the seed.
class Jitter {
 public:
  explicit Jitter(uint32_t salt) : random_(g_seed * 7919u + salt) {}
  void pause() {
    for (uint32_t spin = random_() % 200; spin > 0; --spin) std::this_thread::yield();
  }
  uint32_t pick(uint32_t n) { return random_() % n; }

 private:
  std::mt19937 random_;
};

// One connection restructures a table (PACK, REINDEX, ADD and DROP of a
// column) and creates and drops another, while others commit to it, roll
// back, and query it through prepared statements. Every definition either
// succeeds or is refused as in use; every committed row is there afterwards.
// Under load it once lost committed rows: a writer's new file object of the
// table read the record count before another connection's commit and joined
// the table after that commit reread the others, so its next commit wrote
// over the committed row. Run it longer with --rounds and several --seed.
TEST_F(ConcurrentUse, DefinitionsOfATableWhileOthersCommitToAndQueryIt) {
  run(setup_, "CREATE TABLE TD (K INTEGER INDEX, V INTEGER)");
  for (int k = 0; k < 20; ++k) {
    run(setup_, "INSERT INTO TD (K, V) VALUES (" + std::to_string(k) + ", " + std::to_string(3 * k) + ")");
  }
  std::mutex unexpectedLock;
  std::vector<std::string> unexpected;
  auto note = [&](const std::string& why) {
    if (why.empty() || isContention(why)) return;
    std::lock_guard<std::mutex> hold(unexpectedLock);
    unexpected.push_back(why);
  };
  std::vector<std::thread> threads;
  constexpr int kWriters = 2;
  std::vector<std::vector<int>> committed(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      Jitter jitter(10 + w);
      Session s = connect();
      ASSERT_NE(s.connection, 0);
      setAutoCommit(s.connection, 0);
      for (int round = 0; round < g_rounds; ++round) {
        const int key = 1000 * (w + 1) + round;
        std::string why = attempt(s, "INSERT INTO TD (K, V) VALUES (" + std::to_string(key) + ", " +
                                         std::to_string(3 * key) + ")");
        note(why);
        jitter.pause();
        const bool commit = why.empty() && jitter.pick(4) != 0;
        if (!finish(s.connection, commit) && commit) ADD_FAILURE() << "commit of " << key << " failed";
        if (commit) committed[w].push_back(key);
      }
      disconnect(s);
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&, r] {
      Jitter jitter(20 + r);
      Session s = connect();
      ASSERT_NE(s.connection, 0);
      const jint point = prepare(s.connection, "SELECT V FROM TD WHERE K = ?");
      for (int round = 0; round < 2 * g_rounds; ++round) {
        const int k = static_cast<int>(jitter.pick(20));
        std::string why;
        const jint rs = queryPrepared(point, k, &why);
        note(why);
        if (rs != 0) {
          std::vector<int32_t> row;
          EXPECT_TRUE(nextRow(rs, 1, &row)) << "key " << k;
          if (!row.empty()) { EXPECT_EQ(row[0], 3 * k); }
          closeResultSet(rs);
        }
        const int32_t count = scalar(s.statement, "SELECT COUNT(*) FROM TD WHERE K < 20");
        EXPECT_EQ(count, 20);
        jitter.pause();
      }
      closeStatement(point);
      disconnect(s);
    });
  }
  threads.emplace_back([&] {
    Jitter jitter(30);
    Session s = connect();
    ASSERT_NE(s.connection, 0);
    const char* const restructures[] = {"ALTER TABLE TD PACK", "ALTER TABLE TD", "ALTER TABLE TD ADD EXTRA INTEGER",
                                        "ALTER TABLE TD DROP EXTRA"};
    for (int round = 0; round < g_rounds; ++round) {
      // A column added twice or dropped when not there is refused as such.
      const std::string why = attempt(s, restructures[jitter.pick(4)]);
      if (why.find("-110 ") == std::string::npos && why.find("-143 ") == std::string::npos) note(why);
      note(attempt(s, "CREATE TABLE E (K INTEGER INDEX)"));
      note(attempt(s, "INSERT INTO E (K) VALUES (" + std::to_string(round) + ")"));
      note(attempt(s, "DROP TABLE E"));
      jitter.pause();
    }
    disconnect(s);
  });
  for (std::thread& t : threads) t.join();

  for (const std::string& why : unexpected) ADD_FAILURE() << why;
  int total = 20;
  for (int w = 0; w < kWriters; ++w) {
    total += static_cast<int>(committed[w].size());
    for (const int key : committed[w]) {
      EXPECT_EQ(scalar(setup_.statement, "SELECT V FROM TD WHERE K = " + std::to_string(key)), 3 * key);
    }
  }
  EXPECT_EQ(scalar(setup_.statement, "SELECT COUNT(*) FROM TD"), total);
}

}  // namespace
}  // namespace lomasql

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const int value = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
    if (std::strcmp(argv[i], "--rounds") == 0 && value > 0) {
      lomasql::g_rounds = value;
      ++i;
    } else if (std::strcmp(argv[i], "--seed") == 0 && value > 0) {
      lomasql::g_seed = static_cast<uint32_t>(value);
      ++i;
    } else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--seed S] [gtest flags]\n", argv[0]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
