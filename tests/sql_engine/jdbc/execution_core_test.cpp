// The execution core without Java: a driver, connections over a temporary
// database directory and statements that append rows to a table through its
// change buffer. Checks what reaches the table files: commit and rollback
// by mode and statement, a failed or cancelled run rolling back (and one
// that would take the heap past its limit), deadlocks refused to exactly
// one connection, the recovery state of a directory (810 on connect,
// recover, a commit refused in that directory only), the lock file against
// a second driver, and progress reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/jdbc/database_directory.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"
#include "sql_engine/jdbc/sql_stmt.h"
#include "sql_engine/sql/exec/table_lock.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "tests/sql_engine/jdbc/native_frame.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

// Appends the rows first .. first+count-1 to a table in the running
// transaction. failAt: the row at which it fails with 811 instead;
// untilCancelled: goes on appending until the run is cancelled (started is
// set once it runs). Progress: the share of rows done.
class AppendRows : public SQLStatement {
 public:
  AppendRows(SQLConnection* connection, const char* table, int32_t first, int32_t count)
      : first_(first), count_(count) {
    int wrong = 0;
    file_ = connection->tables()->openTable(table, &wrong, 0);
  }
  ~AppendRows() override { SQLTerm::release(file_); }
  void relocate() override {
    SQLStatement::relocate();
    Heap::hpRelocate(&file_);
  }

  AppendRows* failAt(int32_t row) {
    failAt_ = row;
    return this;
  }
  AppendRows* untilCancelled(std::atomic<bool>* started) {
    started_ = started;
    return this;
  }

  void collectTables(SQLTerms* tables, Vector* marks, int) override { file_->collectTables(tables, marks, 0); }

  int execute() override {
    auto* columns = new SQLTerms(deleteObjects, 1);
    columns->append(file_->columns()->at(0)->addRef());
    file_->beginInsert(columns);
    int32_t done = 0;
    for (int32_t n = first_; started_ != nullptr || n < first_ + count_; ++n) {
      if (started_ != nullptr) {
        started_->store(true);
        if (isCancelled() != 0) break;  // as an iterator would: no further rows
        std::this_thread::yield();
      }
      if (n == failAt_) {
        file_->endInsert();
        setError(new SQLErr(811, "value too large"));
        return 0;
      }
      auto* r = new SQLRecord(0, 1);
      r->setValue(0, SQLIntConst::fromInt(n));
      delete file_->addRecord(r);
      ++done;
      if (progressCallback() != nullptr && count_ > 0) {
        progressCallback()(progressContext(), static_cast<int32_t>(scalePercent(static_cast<uint32_t>(100 * done / count_))));
      }
    }
    file_->endInsert();
    setUpdateCount(done);
    return 1;
  }

 private:
  SQLFile* file_;
  int32_t first_;
  int32_t count_;
  int32_t failAt_ = -1;
  std::atomic<bool>* started_ = nullptr;
};

std::string codesOf(const SQLErr* chain) {
  std::string out;
  for (const SQLErr* e = chain; e != nullptr; e = e->next()) out += (out.empty() ? "" : ",") + std::to_string(e->code());
  return out;
}

using testing_jdbc::inFrame;
using testing_jdbc::peer;

using MakeStatement = std::function<SQLStatement*(SQLConnection*)>;

MakeStatement append(const char* table, int32_t first, int32_t count, int32_t failAt = -1) {
  return [=](SQLConnection* c) { return (new AppendRows(c, table, first, count))->failAt(failAt); };
}

class ExecutionCore : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    for (const char* t : {"t1", "t2"}) createTable(dir_, t);
    url_ = "JDBC:ODBC:LOMA:" + dir_.path();
    driver_ = newDriver();
  }
  void TearDown() override { releaseAll(); }

  // Lets go of every connection and driver made so far, as a process that
  // ends does.
  void releaseAll() {
    inFrame([&] {
      for (jint c : connections_) JNIObject::release(c);
      for (jint d : drivers_) JNIObject::release(d);
      return 0;
    });
    connections_.clear();
    drivers_.clear();
  }

  static void createTable(const testing::TempDir& dir, const char* name) {
    inFrame([&] {
      SQLTerm::release(testing::createTable(dir, name, testing::columnList({{"N", SQLType::kInteger, 6}})));
      return 0;
    });
  }

  jint newDriver() {
    const jint h = inFrame([] {
      auto* d = new SQLDriver;
      const jint handle = d->handle();
      SQLTerm::release(d);
      return handle;
    });
    drivers_.push_back(h);
    return h;
  }

  // A connection's handle, or 0 with the codes of the refusal kept.
  jint connect(jint driver = 0, const std::string& url = "") {
    const jint h = inFrame([&] {
      SQLErr* refused = nullptr;
      SQLConnection* c = peer<SQLDriver>(driver != 0 ? driver : driver_)->connect((url.empty() ? url_ : url).c_str(), &refused);
      lastRefusal_ = codesOf(refused);
      delete refused;
      const jint handle = c != nullptr ? c->handle() : 0;
      SQLTerm::release(c);
      return handle;
    });
    if (h != 0) connections_.push_back(h);
    return h;
  }

  jint statementOf(jint connection) {
    return inFrame([&] {
      auto* s = new SQLStmt(peer<SQLConnection>(connection));
      const jint handle = s->handle();
      SQLTerm::release(s);  // the connection's list and the handle keep it
      return handle;
    });
  }

  // Runs a statement made for the peer's connection, or a text: "" on
  // success, else the codes of the pending errors. The texts "auto-commit
  // on" and "auto-commit off" switch the connection's mode instead.
  std::string run(jint statement, const MakeStatement& make) {
    return inFrame([&] {
      SQLStmt* s = peer<SQLStmt>(statement);
      s->setStatement(make(s->connection()));
      return s->executeText(nullptr) != 0 ? std::string() : failure(s);
    });
  }
  std::string run(jint statement, const char* text) {
    return inFrame([&] {
      SQLStmt* s = peer<SQLStmt>(statement);
      const std::string t = text;
      if (t == "auto-commit on" || t == "auto-commit off") {
        SQLErr* err = s->connection()->setAutoCommit(t == "auto-commit on" ? 1 : 0);
        const std::string codes = codesOf(err);
        delete err;
        return codes;
      }
      return s->executeText(text) != 0 ? std::string() : failure(s);
    });
  }
  static std::string failure(SQLStmt* s) {
    SQLErr* e = s->pendingErrors();
    std::string codes = codesOf(e);
    delete e;
    return codes.empty() ? "failed" : codes;
  }
  template <class F>
  auto onConnection(jint connection, F&& f) {
    return inFrame([&] { return f(peer<SQLConnection>(connection)); });
  }
  template <class F>
  auto onStatement(jint statement, F&& f) {
    return inFrame([&] { return f(peer<SQLStmt>(statement)); });
  }

  // A log of the statement's directory taken as by a commit that names no
  // table (the lowest free number, or a new one) and held until
  // giveBackLog(); none when the directory hands out none. Both inside one
  // JniFrame, so that no compaction moves the log meanwhile.
  SQLRecoveryFile* holdLog(jint statement) {
    return onStatement(statement, [&](SQLStmt* s) {
      return peer<SQLDriver>(driver_)->acquireRecoveryFile(s->connection()->directory());
    });
  }
  void giveBackLog(jint statement, SQLRecoveryFile* log) {
    if (log == nullptr) return;
    onStatement(statement, [&](SQLStmt* s) {
      peer<SQLDriver>(driver_)->releaseRecoveryFile(s->connection()->directory(), log);
      return 0;
    });
  }

  // The process starts over on the directory emptied to its tables T1 and
  // T2: a new driver's statement on a new connection.
  jint startAfresh() {
    releaseAll();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path(), ec)) std::filesystem::remove(e.path(), ec);
    for (const char* t : {"t1", "t2"}) createTable(dir_, t);
    driver_ = newDriver();
    return statementOf(connect());
  }

  // Runs operation(cutAt) with the power going at operation cutAt of the
  // file layer, for each operation it makes when the power stays (cutAt 0,
  // which must go through and leave uncut), and each order in which a disk
  // may keep what was not yet flushed. After each cut the machine restarts
  // (a new driver, recovering when the directory asks for it), and check
  // gets whether the operation was acknowledged and what state() reads.
  void atEveryCut(const std::function<bool(int64_t)>& operation, const std::function<std::string()>& state,
                  const std::string& uncut, const std::function<void(bool, const std::string&)>& check) {
    auto restart = [&] {
      driver_ = newDriver();
      if (connect() == 0) {
        EXPECT_EQ(lastRefusal_, "810");
        EXPECT_EQ(recover(), "");
      }
      return state();
    };
    ASSERT_TRUE(operation(0));
    const int64_t points = file_faults::count();
    file_faults::disarm();
    ASSERT_EQ(restart(), uncut);
    using file_faults::Order;
    for (int64_t cutAt = 1; cutAt <= points; ++cutAt) {
      for (auto [order, seed] : {std::pair{Order::kFlushedOnly, int64_t{0}}, {Order::kInOrder, cutAt}, {Order::kAnyOrder, cutAt}}) {
        SCOPED_TRACE("cut at " + std::to_string(cutAt) + " of " + std::to_string(points) + ", disk order " +
                     std::to_string(static_cast<int>(order)));
        const bool acknowledged = operation(cutAt);
        file_faults::applyPowerCut(static_cast<uint64_t>(seed), order);
        check(acknowledged, restart());
      }
    }
  }

  // A commit of rows 41 and 42 through the statement whose log reaches the
  // disk while its first write into the table fails, as on a full disk: the
  // codes it failed with (810 first).
  std::string failCommit(jint statement, const char* table = "T1") {
    file_faults::arm(file_faults::kWrite, 2, false);
    const std::string failed = run(statement, append(table, 41, 2));
    file_faults::disarm();
    return failed;
  }

  // The first column of a query's rows, as a statement reads them; the
  // codes of the failure when it fails.
  std::string rowsOf(jint statement, const char* query) {
    return inFrame([&] {
      SQLStmt* s = peer<SQLStmt>(statement);
      if (s->executeQuery(query) == 0) return failure(s);
      auto* rows = static_cast<SQLResultSet*>(s->resultSet());
      std::string out;
      while (rows != nullptr && rows->next() == 1) {
        String text;
        if (SQLConst* v = rows->columnValue(1)) v->appendText(text);
        out += (out.empty() ? "" : " ") + std::string(text.data());
      }
      if (rows != nullptr) rows->close();
      return out;
    });
  }

  // The values of column N as stored on disk, in record order.
  std::string rowsOf(const char* table, const testing::TempDir* dir = nullptr) {
    return inFrame([&] {
      auto* tables = new SQLTables((dir != nullptr ? dir : &dir_)->path().c_str(), 10, nullptr);
      int wrong = 0;
      SQLFile* file = tables->openTable(table, &wrong, 0);
      std::string out;
      for (int ok = file != nullptr ? file->firstRecord() : 0; ok == 1; ok = file->nextRecord()) {
        out += (out.empty() ? "" : " ") + testing::textOf(file->getValue(0));
      }
      SQLTerm::release(file);
      SQLTerm::release(tables);
      return out;
    });
  }

  std::string recover(jint driver = 0, const std::vector<RecoveryPassphrase>& passphrases = {}) {
    return inFrame([&] {
      SQLErr* errors = nullptr;
      const int ok = peer<SQLDriver>(driver != 0 ? driver : driver_)
                         ->recover(url_.c_str(), &errors, passphrases.empty() ? nullptr : &passphrases);
      std::string out = (ok != 0 ? "" : "failed ") + codesOf(errors);
      delete errors;
      return out;
    });
  }

  testing::TempDir dir_;
  std::string url_;
  jint driver_ = 0;
  std::vector<jint> drivers_;
  std::vector<jint> connections_;
  std::string lastRefusal_;
};

TEST_F(ExecutionCore, TransactionStepsFollowModeAndStatement) {
  struct Case {
    const char* name;
    std::vector<const char*> before;  // transaction statements before the append
    std::vector<const char*> after;
    const char* expected;
  };
  const Case cases[] = {
      {"auto-commit commits each statement", {}, {}, "1 2"},
      {"BEGIN then COMMIT", {"BEGIN TRANSACTION"}, {"COMMIT"}, "1 2"},
      {"BEGIN then ROLLBACK", {"BEGIN"}, {"ROLLBACK TRANSACTION"}, ""},
      {"BEGIN without end: closing rolls back", {"BEGIN"}, {}, ""},
      {"auto-commit off, then on commits", {"auto-commit off"}, {"auto-commit on"}, "1 2"},
      {"auto-commit off, then ROLLBACK", {"auto-commit off"}, {"ROLLBACK", "auto-commit on"}, ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = "C" + std::to_string(i++);  // each case its own table
    createTable(dir_, table.c_str());
    const jint conn = connect();
    ASSERT_NE(conn, 0) << lastRefusal_;
    const jint s = statementOf(conn);
    for (const char* t : c.before) EXPECT_EQ(run(s, t), "");
    EXPECT_EQ(run(s, append(table.c_str(), 1, 2)), "");
    EXPECT_EQ(onStatement(s, [](SQLStmt* p) { return p->updateCount(); }), 2);
    for (const char* t : c.after) EXPECT_EQ(run(s, t), "");
    onConnection(conn, [](SQLConnection* p) {
      p->close();
      return 0;
    });
    EXPECT_EQ(rowsOf(table.c_str()), c.expected);
  }
}

TEST_F(ExecutionCore, AFailedStatementRollsBackTheWholeOpenTransaction) {
  const jint conn = connect();
  const jint s = statementOf(conn);
  ASSERT_EQ(run(s, "BEGIN"), "");
  ASSERT_EQ(run(s, append("T1", 1, 2)), "");
  ASSERT_EQ(run(s, append("T2", 5, 1)), "");
  EXPECT_EQ(run(s, append("T1", 10, 5, 12)), "811");
  EXPECT_EQ(onConnection(conn, [](SQLConnection* p) { return p->hasTransaction(); }), 0);
  EXPECT_EQ(run(s, "COMMIT"), "");
  EXPECT_EQ(rowsOf("T1"), "");
  EXPECT_EQ(rowsOf("T2"), "");
  // The connection serves on.
  EXPECT_EQ(run(s, append("T1", 7, 1)), "");
  EXPECT_EQ(run(s, "COMMIT"), "");
  EXPECT_EQ(rowsOf("T1"), "7");
}

TEST_F(ExecutionCore, ExecuteQueryRunsAnyStatementWhileExecuteQueryOnlyRefusesOneThatIsNoQueryUnrun) {
  const jint conn = connect();
  const jint s = statementOf(conn);
  ASSERT_EQ(run(s, "BEGIN"), "");
  ASSERT_EQ(run(s, "INSERT INTO T1 (N) VALUES (1)"), "");
  // "answer:codes of the pending errors"
  const auto answered = [](int answer, SQLStmt* p) {
    SQLErr* e = p->pendingErrors();
    const std::string codes = codesOf(e);
    delete e;
    return std::to_string(answer) + ":" + codes;
  };
  const auto asQueryOnly = [&](const char* text) {
    return onStatement(s, [&](SQLStmt* p) { return answered(p->executeQueryOnly(text), p); });
  };
  // Refused once read: no DDL commit, no table lock, no transaction step
  // (a failed run would have rolled the open transaction back).
  for (const char* text : {"INSERT INTO T1 (N) VALUES (9)", "DELETE FROM T1", "DROP TABLE T2", "COMMIT", "ROLLBACK",
                           "BEGIN TRANSACTION", "/* SELECT */ UPDATE T1 SET N = 9"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(asQueryOnly(text), "0:823");
    EXPECT_EQ(onConnection(conn, [](SQLConnection* p) { return p->hasTransaction(); }), 1);
  }
  EXPECT_EQ(asQueryOnly("SELECT N FROM T2"), "1:");
  // The statement peers' own executeQuery runs a statement of any kind and
  // answers 0 without an error, as its callers besides java.sql expect.
  EXPECT_EQ(onStatement(s, [&](SQLStmt* p) { return answered(p->executeQuery("INSERT INTO T1 (N) VALUES (2)"), p); }),
            "0:");
  EXPECT_EQ(run(s, "COMMIT"), "");
  EXPECT_EQ(rowsOf("T1"), "1 2");
}

TEST_F(ExecutionCore, ParseErrorsAndClosedPeersFailTheRun) {
  const jint s = statementOf(connect());
  EXPECT_EQ(run(s, "COMMIT COMMIT"), "-131");
  EXPECT_EQ(run(s, "COMMIT"), "");  // the next run starts without the old errors
  onStatement(s, [](SQLStmt* p) { return p->close(); });
  EXPECT_EQ(run(s, "COMMIT"), "888");
}

TEST_F(ExecutionCore, CancelOrCloseFromAnotherThreadFailsTheRunAndRollsBack) {
  struct Case {
    const char* name;
    bool close;  // close (cancels, then waits for the run) instead of cancel
  };
  for (const Case& c : {Case{"cancel", false}, Case{"close", true}}) {
    SCOPED_TRACE(c.name);
    const jint conn = connect();
    const jint s = statementOf(conn);
    std::atomic<bool> started{false};
    std::string result;
    std::thread runner([&] {
      result = run(s, [&](SQLConnection* p) { return (new AppendRows(p, "T1", 1, 0))->untilCancelled(&started); });
    });
    while (!started.load()) std::this_thread::yield();
    onStatement(s, [&](SQLStmt* p) { return c.close ? p->close() : p->cancel(); });
    runner.join();
    // The run fails; close may drop its pending errors before they are read.
    EXPECT_TRUE(result == "820" || (c.close && result == "failed")) << result;
    EXPECT_EQ(rowsOf("T1"), "");
    EXPECT_EQ(onConnection(conn, [](SQLConnection* p) { return p->hasTransaction(); }), 0);
  }
  EXPECT_STREQ(SQLErr::sqlState(jdbcerr::kCancelled), "HY008");
  // The next run of a cancelled peer is not cancelled.
  const jint s = statementOf(connect());
  onStatement(s, [](SQLStmt* p) { return p->cancel(); });
  EXPECT_EQ(run(s, append("T1", 3, 1)), "");
  EXPECT_EQ(rowsOf("T1"), "3");
}

TEST_F(ExecutionCore, ADeadlockIsRefusedToExactlyOneConnection) {
  const jint sa = statementOf(connect());
  const jint sb = statementOf(connect());
  ASSERT_EQ(run(sa, "BEGIN"), "");
  ASSERT_EQ(run(sb, "BEGIN"), "");
  ASSERT_EQ(run(sa, append("T1", 1, 1)), "");
  ASSERT_EQ(run(sb, append("T2", 2, 1)), "");
  std::string first;
  std::thread waiter([&] { first = run(sa, append("T2", 3, 1)); });
  while (SQLLock::waitingCount() == 0) std::this_thread::yield();
  const std::string second = run(sb, append("T1", 4, 1));
  waiter.join();
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "807");
  EXPECT_STREQ(SQLErr::sqlState(807), "40001");
  EXPECT_EQ(run(sa, "COMMIT"), "");
  EXPECT_EQ(rowsOf("T1"), "1");
  EXPECT_EQ(rowsOf("T2"), "3");
}

// A log that was written and never applied: two rows for the table, in the
// log file of that number.
void writeUnappliedLog(SQLConnection* conn, const std::string& url, const char* table = "T1", uint32_t number = 1) {
  int wrong = 0;
  SQLFile* file = conn->tables()->openTable(table, &wrong, 0);
  auto* columns = new SQLTerms(deleteObjects, 1);
  columns->append(file->columns()->at(0)->addRef());
  file->beginInsert(columns);
  for (int32_t n : {41, 42}) {
    auto* r = new SQLRecord(0, 1);
    r->setValue(0, SQLIntConst::fromInt(n));
    delete file->addRecord(r);
  }
  file->endInsert();
  SQLSynchronizer* sync = file->synchronizer();
  EXPECT_EQ(sync->prepareCommit(), 1);
  auto* list = new SQLTerms(deleteObjects, 1);
  list->append(sync->addRef());
  auto* log = new SQLRecoveryFile(url.c_str(), "JDBC:ODBC:LOMA", number);
  SQLErr* err = log->write(list);
  EXPECT_EQ(err, nullptr);
  delete err;
  sync->dropBuffer();
  SQLTerm::release(log);
  SQLTerm::release(list);
  SQLTerm::release(file);
}

int logIsClean(const std::string& url, uint32_t number = 1) {
  return inFrame([&] {
    auto* log = new SQLRecoveryFile(url.c_str(), "JDBC:ODBC:LOMA", number);
    const int clean = log->isClean();
    SQLTerm::release(log);
    return clean;
  });
}

TEST_F(ExecutionCore, ADirtyLogRefusesConnectingUntilRecoverReplaysIt) {
  const jint writer = newDriver();
  const jint conn = connect(writer);
  ASSERT_NE(conn, 0) << lastRefusal_;
  onConnection(conn, [&](SQLConnection* p) {
    writeUnappliedLog(p, url_);
    return 0;
  });
  inFrame([&] {
    JNIObject::release(conn);
    JNIObject::release(writer);  // its directory lock goes with it
    return 0;
  });
  connections_.clear();
  drivers_.erase(std::find(drivers_.begin(), drivers_.end(), writer));

  EXPECT_EQ(connect(), 0);
  EXPECT_EQ(lastRefusal_, "810");
  EXPECT_EQ(connect(), 0);  // the state stays until recover
  EXPECT_EQ(lastRefusal_, "810");
  // Another directory of the same driver is not affected.
  testing::TempDir other;
  EXPECT_NE(connect(0, "JDBC:ODBC:LOMA:" + other.path()), 0) << lastRefusal_;

  EXPECT_EQ(recover(), "");
  EXPECT_EQ(rowsOf("T1"), "41 42");
  EXPECT_EQ(logIsClean(url_), 1);
  EXPECT_NE(connect(), 0) << lastRefusal_;
}

TEST_F(ExecutionCore, AFailedCommitLeavesNoErrorBehindForTheNextStatements) {
  // A commit whose write into the table fails (a full disk) reports the
  // failure as its own (810). The file's error must go with it: left on the
  // connection's file of the table, the next statement reading the table
  // failed with "No space left on device" (812) after the recovery, and a
  // query of another connection before it, which took over the file.
  const std::vector<const char*> statements = {"SELECT N FROM T1", "SELECT N FROM T1 WHERE N = 99",
                                               "DELETE FROM T1 WHERE N < 5", "UPDATE T1 SET N = N + 100 WHERE N = 10",
                                               "INSERT INTO T1 (N) VALUES (7)"};
  const jint writer = connect();
  const jint other = connect();
  ASSERT_NE(writer, 0);
  ASSERT_NE(other, 0);
  const jint s = statementOf(writer);
  const jint so = statementOf(other);
  EXPECT_EQ(run(s, append("T1", 1, 20)), "");
  for (const char* statement : statements) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(failCommit(s).substr(0, 3), "810");
    EXPECT_EQ(run(so, "SELECT N FROM T1 WHERE N = 99"), "");
    EXPECT_EQ(run(so, "BEGIN"), "");
    EXPECT_EQ(run(so, "UPDATE T1 SET N = N WHERE N = 1"), "");
    EXPECT_EQ(run(so, "ROLLBACK"), "");
    EXPECT_EQ(recover(), "");
    EXPECT_EQ(run(s, statement), "");
    EXPECT_EQ(run(s, "SELECT N FROM T1"), "");
  }
}

TEST_F(ExecutionCore, RecoverRewritesTheTablesItReplaysOnlyWhileNoRunReadsThem) {
  // Recover replays into the tables and packs them, swapping their files,
  // while other connections of the driver serve on. A statement reading a
  // table at that moment read records being rewritten and files swapped
  // under it (a segmentation fault within a few rounds).
  const jint writer = connect();
  const jint reader = connect();
  ASSERT_NE(writer, 0);
  ASSERT_NE(reader, 0);
  const jint sw = statementOf(writer);
  const jint sr = statementOf(reader);
  EXPECT_EQ(run(sw, append("T1", 1, 2000)), "");
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reading([&] {
    while (!stop) {
      run(sr, "SELECT N FROM T1 WHERE N > 10 ORDER BY N");  // fails with the failed commit's 810 at times
      ++reads;
    }
  });
  constexpr int kRounds = 60;
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_EQ(run(sw, "DELETE FROM T1 WHERE N < 5"), "");
    const std::string failed = failCommit(sw);
    const std::string recovered = recover();
    if (failed.rfind("810", 0) != 0 || recovered != "") {
      ADD_FAILURE() << "round " << round << ": commit " << failed << ", recover " << recovered;
      break;
    }
  }
  stop = true;
  reading.join();
  EXPECT_GT(reads.load(), 0);
  // 1..2000 less 1..4, and every round's 41 and 42 (the next round's DELETE
  // keeps them).
  const std::string rows = rowsOf("T1");
  EXPECT_EQ(std::count(rows.begin(), rows.end(), ' ') + 1, 1996 + 2 * kRounds);
}

TEST_F(ExecutionCore, RecoverIsRefusedWhileAnOpenTransactionHoldsATableOfItsLogs) {
  // A transaction between its runs may keep its tables for as long as its
  // connection likes (on this very thread, too): recover does not wait for
  // it. A pack under its buffered changes would renumber the records they
  // name. The refusal answers the call alone and changes nothing; once the
  // transaction has ended, recover goes through. A transaction of a table
  // no log names is no obstacle.
  const jint writer = connect();
  const jint other = connect();
  ASSERT_NE(writer, 0);
  ASSERT_NE(other, 0);
  const jint so = statementOf(other);
  EXPECT_EQ(run(so, append("T1", 1, 4)), "");
  EXPECT_EQ(run(so, "DELETE FROM T1 WHERE N < 3"), "");
  EXPECT_EQ(failCommit(statementOf(writer)).substr(0, 3), "810");
  EXPECT_EQ(run(so, "auto-commit off"), "");
  EXPECT_EQ(run(so, "UPDATE T1 SET N = 40 WHERE N = 4"), "");

  EXPECT_EQ(recover(), "failed 821");
  EXPECT_EQ(logIsClean(url_), 0);
  EXPECT_EQ(rowsOf("T1"), "3 4");
  EXPECT_EQ(connect(), 0);
  EXPECT_EQ(lastRefusal_, "810");

  EXPECT_EQ(run(so, "ROLLBACK"), "");
  EXPECT_EQ(run(so, "UPDATE T2 SET N = 1"), "");  // another table's transaction
  EXPECT_EQ(recover(), "");
  EXPECT_EQ(logIsClean(url_), 1);
  EXPECT_EQ(rowsOf("T1"), "42 41 3 4");  // the log's rows in the freed records
  EXPECT_NE(connect(), 0) << lastRefusal_;
}

TEST_F(ExecutionCore, AfterARestartRecoverOpensEncipheredTablesWithThePassphrasesGiven) {
  // A log holds an enciphered table's values enciphered, and the table opens
  // only under its key. After a restart no connection has given it (none
  // can connect), so a recover without it fails with 809 for good; with the
  // table's passphrase it goes through. A wrong one changes nothing.
  const jint writer = connect();
  ASSERT_NE(writer, 0);
  const jint s = statementOf(writer);
  EXPECT_EQ(run(s, "ALTER TABLE T1 ENCODED ('geheim1')"), "");
  EXPECT_EQ(run(s, append("T1", 1, 3)), "");
  EXPECT_EQ(failCommit(s).substr(0, 3), "810");
  releaseAll();  // the process ends
  driver_ = newDriver();

  EXPECT_EQ(connect(), 0);
  EXPECT_EQ(lastRefusal_, "810");
  EXPECT_EQ(recover(), "failed 809");
  EXPECT_EQ(recover(0, {{"T1", "falsch"}}), "failed 809");
  EXPECT_EQ(logIsClean(url_), 0);
  EXPECT_EQ(recover(0, {{"t1", "geheim1"}}), "");
  EXPECT_EQ(logIsClean(url_), 1);
  const jint after = connect();
  ASSERT_NE(after, 0) << lastRefusal_;
  const jint reader = statementOf(after);
  EXPECT_EQ(run(reader, "PASSPHRASE 'geheim1' FOR T1"), "");
  EXPECT_EQ(rowsOf(reader, "SELECT N FROM T1 ORDER BY N"), "1 2 3 41 42");
}

TEST_F(ExecutionCore, ALogStillHoldingChangesIsNeverOverwrittenByACommit) {
  const jint conn = connect();
  ASSERT_NE(conn, 0);
  onConnection(conn, [&](SQLConnection* p) {
    writeUnappliedLog(p, url_);  // appears after the directory was scanned
    return 0;
  });
  EXPECT_EQ(run(statementOf(conn), append("T1", 7, 1)), "810");
  EXPECT_EQ(rowsOf("T1"), "");
  EXPECT_EQ(recover(), "");
  EXPECT_EQ(rowsOf("T1"), "41 42");  // the log's own changes, not the refused commit's
}

TEST_F(ExecutionCore, RecoverLeavesTheLogOfACommitUnderWayToThatCommit) {
  // A commit holds its log from before writing it until it has applied and
  // cleared it, or failed. A recover meanwhile, on another thread, must not
  // replay or clear that log: the commit writes those changes into the
  // tables itself, and a replay and the pack after it would go over the
  // tables under it. A commit that fails reports it before it gives the log
  // back, and a recover in between empties the directory's errors: the log
  // given back not clean makes the directory need recovery again.
  const jint conn = connect();
  ASSERT_NE(conn, 0);
  auto acquire = [&] {
    return onConnection(conn, [](SQLConnection* p) { return p->driver()->acquireRecoveryFile(p->directory()); });
  };
  auto giveBack = [&](SQLRecoveryFile* log) {
    onConnection(conn, [&](SQLConnection* p) {
      p->driver()->releaseRecoveryFile(p->directory(), log);
      return 0;
    });
  };
  auto writeLog = [&](const char* table, uint32_t number) {
    onConnection(conn, [&](SQLConnection* p) {
      writeUnappliedLog(p, url_, table, number);
      return 0;
    });
  };
  auto reportFailure = [&] {  // as a commit whose tables could not take its log does
    onConnection(conn, [](SQLConnection* p) {
      SQLErr trouble(jdbcerr::kRecoveryNeeded, "recovery needed, error committing");
      p->driver()->addError(p->directory(), trouble);
      return 0;
    });
  };

  {
    // The commits are inside their native calls while they hold their logs:
    // no compaction moves the logs meanwhile.
    JniFrame commitsUnderWay;
    // Two commits: the first failed after writing log 1 into T1 and gave it
    // back; the second wrote log 2 into T2 and has reported its own failure,
    // but still holds the log.
    SQLRecoveryFile* first = acquire();
    SQLRecoveryFile* second = acquire();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->number(), 2u);
    writeLog("T1", 1);
    reportFailure();
    giveBack(first);
    writeLog("T2", 2);
    reportFailure();

    EXPECT_EQ(recover(), "");
    EXPECT_EQ(rowsOf("T1"), "41 42");
    EXPECT_EQ(logIsClean(url_, 1), 1);
    EXPECT_EQ(rowsOf("T2"), "");  // the second commit's log is its own
    EXPECT_EQ(logIsClean(url_, 2), 0);

    giveBack(second);
  }
  EXPECT_EQ(connect(), 0);
  EXPECT_EQ(lastRefusal_, "810");
  EXPECT_EQ(recover(), "");
  EXPECT_EQ(rowsOf("T2"), "41 42");
  EXPECT_EQ(logIsClean(url_, 2), 1);
  EXPECT_NE(connect(), 0) << lastRefusal_;
}

TEST_F(ExecutionCore, ALogWhoseClearIsNotOnDiskNeverReplaysOverLaterChanges) {
  // A commit leaves the clear of its log to the system's cache. Before a
  // statement rewrites the table outside the log, or a later commit of the
  // table goes through another log file, that clear must be on disk, or a
  // power cut would replay the old log over the newer state. After the cut
  // the directory restarts (recovering when it asks for it).
  struct Case {
    const char* name;
    std::function<void(jint first, jint second)> script;
    const char* table;  // whose rows
    const char* rows;
  };
  auto newerCommitOfOneOfTwo = [&](jint first, jint second, const char* update) {
    JniFrame holding;  // as above
    SQLRecoveryFile* one = holdLog(first);
    ASSERT_NE(one, nullptr);
    for (const char* text : {"BEGIN", "INSERT INTO T1 (N) VALUES (5)", "INSERT INTO T2 (N) VALUES (50)", "COMMIT"})
      EXPECT_EQ(run(first, text), "") << text;
    SQLRecoveryFile* two = holdLog(first);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->number(), 2u);
    giveBackLog(first, one);
    EXPECT_EQ(run(second, update), "");
    giveBackLog(first, two);
  };
  const Case cases[] = {
      {"PACK renumbers the records the log names",
       [&](jint first, jint) {
         for (const char* text : {"INSERT INTO T1 (N) VALUES (1)", "INSERT INTO T1 (N) VALUES (2)", "INSERT INTO T1 (N) VALUES (3)",
                                  "INSERT INTO T1 (N) VALUES (4)", "DELETE FROM T1 WHERE N = 2", "ALTER TABLE T1 PACK"})
           EXPECT_EQ(run(first, text), "") << text;
       },
       "T1", "1 3 4"},
      {"the newer commit goes through the lower-numbered log",
       [&](jint first, jint second) {
         EXPECT_EQ(run(first, "INSERT INTO T1 (N) VALUES (5)"), "");
         // While log 1 is held, the first update goes through log 2; while
         // log 2 is held, the second update gets log 1 again (a commit
         // keeps to the log of its table's pending clear while it is free).
         // The holder stands inside a native call throughout, so no
         // compaction moves the logs it holds.
         JniFrame holding;
         SQLRecoveryFile* one = holdLog(first);
         ASSERT_NE(one, nullptr);
         EXPECT_EQ(one->number(), 1u);
         EXPECT_EQ(run(first, "UPDATE T1 SET N = 6 WHERE N = 5"), "");
         SQLRecoveryFile* two = holdLog(first);
         ASSERT_NE(two, nullptr);
         EXPECT_EQ(two->number(), 2u);
         giveBackLog(first, one);
         EXPECT_EQ(run(second, "UPDATE T1 SET N = 7 WHERE N = 6"), "");
         giveBackLog(first, two);
       },
       "T1", "7"},
      // The first commit's log names both tables; the newer commit, of one
      // of them, goes through the other log.
      {"the newer commit of one of two tables goes through the other log (T1)",
       [&](jint first, jint second) { newerCommitOfOneOfTwo(first, second, "UPDATE T1 SET N = 6 WHERE N = 5"); }, "T1",
       "6"},
      {"the newer commit of one of two tables goes through the other log (T2)",
       [&](jint first, jint second) { newerCommitOfOneOfTwo(first, second, "UPDATE T2 SET N = 60 WHERE N = 50"); }, "T2",
       "60"},
      {"PACK of another connection waits for the table while the commit runs",
       [&](jint first, jint second) {
         for (const char* text : {"INSERT INTO T1 (N) VALUES (1)", "INSERT INTO T1 (N) VALUES (2)", "INSERT INTO T1 (N) VALUES (3)",
                                  "INSERT INTO T1 (N) VALUES (4)", "DELETE FROM T1 WHERE N = 2", "BEGIN",
                                  "UPDATE T1 SET N = 30 WHERE N = 3"})
           EXPECT_EQ(run(second, text), "") << text;
         // The pack settles the logs before it asks for the table, which the
         // open transaction holds; that transaction's commit then leaves a
         // clear the pack must not overtake.
         std::string packed;
         std::thread packer([&] { packed = run(first, "ALTER TABLE T1 PACK"); });
         while (SQLLock::waitingCount() == 0) std::this_thread::yield();
         EXPECT_EQ(run(second, "COMMIT"), "");
         packer.join();
         EXPECT_EQ(packed, "");
       },
       "T1", "1 30 4"}};
  using file_faults::Order;
  for (const Case& c : cases) {
    for (auto [order, seed] : {std::pair{Order::kFlushedOnly, 0}, {Order::kInOrder, 1}, {Order::kAnyOrder, 2}}) {
      SCOPED_TRACE(std::string(c.name) + ", disk order " + std::to_string(static_cast<int>(order)));
      releaseAll();
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(dir_.path(), ec)) std::filesystem::remove(e.path(), ec);
      for (const char* t : {"t1", "t2"}) createTable(dir_, t);
      driver_ = newDriver();
      const jint a = connect();
      const jint b = connect();
      ASSERT_NE(a, 0);
      ASSERT_NE(b, 0);

      file_faults::armPowerCut(0);
      c.script(statementOf(a), statementOf(b));
      file_faults::applyPowerCut(static_cast<uint64_t>(seed), order);

      driver_ = newDriver();  // the machine restarts: a driver of its own
      inFrame([&] {  // the old driver's process is gone with the power
        for (jint h : connections_) JNIObject::release(h);
        JNIObject::release(drivers_.front());
        return 0;
      });
      connections_.clear();
      drivers_.erase(drivers_.begin());
      if (connect() == 0) {
        EXPECT_EQ(lastRefusal_, "810");
        EXPECT_EQ(recover(), "");
      }
      EXPECT_EQ(rowsOf(c.table), c.rows);
    }
  }
}

TEST_F(ExecutionCore, EveryCutOfTwoCommitsOfATableThroughTwoLogsKeepsTheNewerOne) {
  // The first commit of T1 goes through log 2 and leaves its clear to the
  // system's cache; the second goes through log 1. The power goes at each
  // write and flush of both; however the disk kept the unflushed writes of
  // the two log files and the table, the older log never replays over the
  // newer commit: after the restart T1 holds the last acknowledged commit,
  // or the one in flight.
  const char* const states[] = {"5", "6", "7"};
  int acknowledged = 0;
  auto commitsCut = [&](int64_t cutAt) {
    const jint first = startAfresh();
    const jint second = statementOf(connect());
    EXPECT_EQ(run(first, "INSERT INTO T1 (N) VALUES (5)"), "");
    acknowledged = 0;
    file_faults::armPowerCut(cutAt);
    {
      // Log 1 held, so that the first commit takes log 2; then log 2 held,
      // so that the second takes log 1 (it would keep to log 2, whose
      // pending clear is of its table, if that were free). Inside a native
      // call throughout, so that no compaction moves them.
      JniFrame holding;
      SQLRecoveryFile* one = holdLog(first);
      if (one != nullptr) {
        EXPECT_EQ(one->number(), 1u);
      }
      if (run(first, "UPDATE T1 SET N = 6 WHERE N = 5").empty() && !file_faults::powerIsCut()) acknowledged = 1;
      SQLRecoveryFile* two = acknowledged == 1 ? holdLog(first) : nullptr;
      if (two != nullptr) {
        EXPECT_EQ(two->number(), 2u);
      }
      giveBackLog(first, one);
      if (acknowledged == 1 && run(second, "UPDATE T1 SET N = 7 WHERE N = 6").empty() && !file_faults::powerIsCut())
        acknowledged = 2;
      giveBackLog(first, two);
    }
    releaseAll();
    return acknowledged == 2;
  };
  atEveryCut(commitsCut, [&] { return rowsOf("T1"); }, "7", [&](bool, const std::string& found) {
    EXPECT_TRUE(found == states[acknowledged] || found == states[std::min(acknowledged + 1, 2)])
        << found << " after " << acknowledged << " acknowledged commits";
  });
}

TEST_F(ExecutionCore, ACommitLeavesTheClearOfAnotherTablesLogToTheSystemAndEveryCutKeepsBoth) {
  // The commit of T1 leaves the clear of log 1 to the system's cache; the
  // commit of T2 then goes through log 2 (log 1 held) and puts nothing of
  // log 1 on disk: a replay of log 1 only writes again what T1 holds, and a
  // later commit of T1 through another log would settle it first. So the
  // second commit waits for the device no more often than a commit of T2
  // with no other log behind it; and the power going at each write and
  // flush of both commits (when neither clear reached the disk, the
  // recovery replays both logs) leaves each table with its acknowledged
  // commit, or the one in flight.
  int acknowledged = 0;
  int64_t flushes[2] = {0, 0};  // of the second commit, and of one more like it
  auto commitsCut = [&](int64_t cutAt) {
    const jint first = startAfresh();
    const jint second = statementOf(connect());
    JniFrame holding;  // as in the test above
    for (int made = 0; made < 2; ++made) {  // logs 1 and 2 exist before the commits
      SQLRecoveryFile* one = holdLog(first);
      SQLRecoveryFile* two = holdLog(first);
      giveBackLog(first, one);
      giveBackLog(first, two);
    }
    acknowledged = 0;
    if (cutAt == 0) {
      // A lone commit of T1 (log 1), one of T2 beside it (log 2), and one
      // more of T2 (log 2 again), counting the flushes of the last two.
      EXPECT_EQ(run(first, "INSERT INTO T1 (N) VALUES (1)"), "");
      SQLRecoveryFile* one = holdLog(first);
      EXPECT_EQ(one != nullptr ? one->number() : 0u, 1u);
      for (int64_t& counted : flushes) {
        file_faults::arm(file_faults::kFlush, 0, false);
        EXPECT_EQ(run(second, "INSERT INTO T2 (N) VALUES (2)"), "");
        counted = file_faults::count();
        file_faults::disarm();
      }
      giveBackLog(first, one);
      EXPECT_EQ(run(first, "DELETE FROM T1"), "");
      EXPECT_EQ(run(second, "DELETE FROM T2"), "");
    }
    file_faults::armPowerCut(cutAt);
    if (run(first, "INSERT INTO T1 (N) VALUES (5)").empty() && !file_faults::powerIsCut()) acknowledged = 1;
    SQLRecoveryFile* one = acknowledged == 1 ? holdLog(first) : nullptr;
    if (acknowledged == 1 && run(second, "INSERT INTO T2 (N) VALUES (7)").empty() && !file_faults::powerIsCut())
      acknowledged = 2;
    giveBackLog(first, one);
    releaseAll();
    return acknowledged == 2;
  };
  const char* const states[] = {" | ", "5 | ", "5 | 7"};
  atEveryCut(commitsCut, [&] { return std::string(rowsOf("T1")) + " | " + rowsOf("T2"); }, "5 | 7",
             [&](bool, const std::string& found) {
               EXPECT_TRUE(found == states[acknowledged] || found == states[std::min(acknowledged + 1, 2)])
                   << found << " after " << acknowledged << " acknowledged commits";
             });
  EXPECT_GT(flushes[1], 0);
  EXPECT_EQ(flushes[0], flushes[1]);
}

TEST_F(ExecutionCore, EveryCutOfCommitsOfTableSetsThroughShuffledLogsKeepsEachAcknowledgedOne) {
  // Runs of commits from three connections, each of T1, T2 or both, some
  // while the lowest free log is held, so that commits go through other
  // log files than their tables' last ones: they must put the pending
  // clears of those logs on disk first, and may leave those of logs naming
  // only other tables. The power goes at each write and flush of a run;
  // however the disk kept the unflushed writes, after the restart each
  // table holds the rows of every acknowledged commit, and of the one in
  // flight all or none.
  struct Step {
    int connection;
    bool intoT1, intoT2;
    bool holding;  // the lowest free log held while the commit runs
  };
  for (uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<Step> steps;
    for (int i = 0; i < 6; ++i) {
      const uint32_t tables = 1 + random() % 3;
      steps.push_back({static_cast<int>(random() % 3), (tables & 1) != 0, (tables & 2) != 0, random() % 2 == 0});
    }
    // The rows of T1 and T2 after the first n commits, in commit order.
    auto stateAfter = [&](size_t n) {
      std::string t1, t2;
      for (size_t i = 0; i < n; ++i) {
        const std::string v = std::to_string(100 + i);
        if (steps[i].intoT1) t1 += (t1.empty() ? "" : " ") + v;
        if (steps[i].intoT2) t2 += (t2.empty() ? "" : " ") + v;
      }
      return t1 + " | " + t2;
    };
    size_t acknowledged = 0;
    auto runCut = [&](int64_t cutAt) {
      std::vector<jint> statements{startAfresh()};
      for (int c = 1; c < 3; ++c) statements.push_back(statementOf(connect()));
      acknowledged = 0;
      file_faults::armPowerCut(cutAt);
      for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const jint s = statements[static_cast<size_t>(step.connection)];
        const std::string values = " (N) VALUES (" + std::to_string(100 + i) + ")";
        JniFrame holding;  // no compaction moves a held log
        SQLRecoveryFile* held = step.holding ? holdLog(statements[0]) : nullptr;
        bool ok = run(s, "BEGIN").empty();
        if (ok && step.intoT1) ok = run(s, ("INSERT INTO T1" + values).c_str()).empty();
        if (ok && step.intoT2) ok = run(s, ("INSERT INTO T2" + values).c_str()).empty();
        ok = ok && run(s, "COMMIT").empty() && !file_faults::powerIsCut();
        giveBackLog(statements[0], held);
        if (!ok) break;
        ++acknowledged;
      }
      releaseAll();
      return acknowledged == steps.size();
    };
    atEveryCut(runCut, [&] { return std::string(rowsOf("T1")) + " | " + rowsOf("T2"); }, stateAfter(steps.size()),
               [&](bool, const std::string& found) {
                 EXPECT_TRUE(found == stateAfter(acknowledged) ||
                             found == stateAfter(std::min(acknowledged + 1, steps.size())))
                     << found << " after " << acknowledged << " acknowledged commits";
               });
  }
}

TEST_F(ExecutionCore, EveryCutOfACommitOfSeveralTablesLeavesEachWithAllOfItOrNone) {
  // A commit writes the log, then the changes of all its tables, and puts
  // those tables on the disk together. The power goes at each write and
  // flush of the commit; whatever part of the unflushed writes the disk
  // kept, after the restart (recovering when asked) every table shows the
  // transaction whole or not at all, and an acknowledged one whole.
  const char* const setUp[] = {"CREATE TABLE T3 (N INTEGER INDEX, C CHAR(8))",
                               "INSERT INTO T1 (N) VALUES (1)",
                               "INSERT INTO T1 (N) VALUES (2)",
                               "INSERT INTO T2 (N) VALUES (10)",
                               "INSERT INTO T3 (N, C) VALUES (100, 'a')"};
  const char* const transaction[] = {"BEGIN",
                                     "INSERT INTO T1 (N) VALUES (3)",
                                     "UPDATE T1 SET N = 20 WHERE N = 2",
                                     "DELETE FROM T2 WHERE N = 10",
                                     "INSERT INTO T2 (N) VALUES (11)",
                                     "INSERT INTO T3 (N, C) VALUES (101, 'b')",
                                     "UPDATE T3 SET N = 102 WHERE N = 100"};
  auto state = [&] {
    // T3 read through its index as well as record by record.
    std::string byIndex;
    const jint c = connect();
    if (c != 0) {
      inFrame([&] {
        SQLStmt* s = peer<SQLStmt>(statementOf(c));
        for (int n : {100, 101, 102}) {
          const std::string text = "SELECT N FROM T3 WHERE N = " + std::to_string(n);
          if (s->executeQuery(text.c_str()) == 0) return 0;
          auto* rows = static_cast<SQLResultSet*>(s->resultSet());
          while (rows != nullptr && rows->next() == 1) byIndex += " " + std::to_string(n);
        }
        return 0;
      });
    }
    return std::string(rowsOf("T1")) + " | " + rowsOf("T2") + " | " + rowsOf("T3") + " |" + byIndex;
  };
  const std::string before = "1 2 | 10 | 100 | 100";
  const std::string after = "1 20 3 | 11 | 102 101 | 101 102";
  auto letGo = [&] { releaseAll(); };  // what the process still holds goes with it
  // Runs the set-up and the transaction and then its commit with the power
  // going at operation cutAt (0: never) of the commit and of letting go of
  // the connection. True when the commit was acknowledged.
  auto commitCut = [&](int64_t cutAt) {
    const jint s = startAfresh();
    for (const char* text : setUp) EXPECT_EQ(run(s, text), "") << text;
    for (const char* text : transaction) EXPECT_EQ(run(s, text), "") << text;
    file_faults::armPowerCut(cutAt);
    const bool acknowledged = run(s, "COMMIT").empty() && !file_faults::powerIsCut();
    letGo();
    return acknowledged;
  };
  atEveryCut(commitCut, state, after, [&](bool acknowledged, const std::string& found) {
    if (acknowledged) {
      EXPECT_EQ(found, after);
    } else {
      EXPECT_TRUE(found == before || found == after) << found;
    }
  });
}

TEST_F(ExecutionCore, EveryCutOfARecoveryLeavesTheReplayedRowsInTheIndex) {
  // The replay appends a log's records without their index keys, and the
  // pack after the logs are cleared rebuilt the index. A power cut between
  // that clear and the end of the pack left the index without the replayed
  // records for good: with the logs clean no recovery came again, a search
  // through the index missed them and VERIFY TABLE found the index corrupt.
  const char* const setUp[] = {"CREATE TABLE T3 (N INTEGER INDEX)", "INSERT INTO T3 (N) VALUES (1)",
                               "INSERT INTO T3 (N) VALUES (2)", "DELETE FROM T3 WHERE N = 1"};
  auto state = [&] {
    const jint c = connect();
    if (c == 0) return "refused " + lastRefusal_;
    const jint s = statementOf(c);
    return rowsOf(s, "SELECT N FROM T3 WHERE N = 41") + " | " + rowsOf(s, "SELECT N FROM T3 WHERE N = 2") + " | " +
           rowsOf(s, "SELECT N FROM T3 ORDER BY N") + " | " + run(s, "VERIFY TABLE T3");
  };
  const std::string recovered = "41 | 2 | 2 41 42 | ";
  // A commit to T3 cut short leaves its log; the next process recovers it
  // with the power going at operation cutAt (0: never). True when the
  // recovery went through before the cut.
  auto recoverCut = [&](int64_t cutAt) {
    const jint s = startAfresh();
    for (const char* text : setUp) EXPECT_EQ(run(s, text), "") << text;
    EXPECT_EQ(failCommit(s, "T3").substr(0, 3), "810");
    releaseAll();
    driver_ = newDriver();
    EXPECT_EQ(connect(), 0);
    file_faults::armPowerCut(cutAt);
    const bool done = recover().empty() && !file_faults::powerIsCut();
    releaseAll();
    return done;
  };
  atEveryCut(recoverCut, state, recovered, [&](bool, const std::string& found) { EXPECT_EQ(found, recovered); });
}

TEST_F(ExecutionCore, ACommitInADirectoryNeedingRecoveryFailsAndRollsBack) {
  testing::TempDir other;
  createTable(other, "t1");
  const jint here = connect();
  const jint there = connect(0, "JDBC:ODBC:LOMA:" + other.path());
  const jint sh = statementOf(here);
  ASSERT_EQ(run(sh, "BEGIN"), "");
  ASSERT_EQ(run(sh, append("T1", 1, 1)), "");
  auto errorsOf = [&](jint c) {
    return onConnection(c, [](SQLConnection* p) {
      SQLErr* held = p->errors();
      const std::string codes = codesOf(held);
      delete held;
      return codes;
    });
  };
  onConnection(here, [&](SQLConnection* p) {
    SQLErr trouble(jdbcerr::kRecoveryNeeded, "recovery needed, error committing");
    p->driver()->addError(p->directory(), trouble);
    return 0;
  });
  EXPECT_EQ(onConnection(here, [](SQLConnection* p) {
              SQLErr* err = p->commit();
              const std::string codes = codesOf(err);
              delete err;
              return codes;
            }),
            "810");
  EXPECT_EQ(onConnection(here, [](SQLConnection* p) { return p->hasTransaction(); }), 0);
  EXPECT_EQ(rowsOf("T1"), "");
  EXPECT_EQ(errorsOf(here), "810");  // handed to the connection of that directory

  EXPECT_EQ(run(statementOf(there), append("T1", 5, 1)), "");
  EXPECT_EQ(rowsOf("T1", &other), "5");
  EXPECT_EQ(errorsOf(there), "");
}

TEST_F(ExecutionCore, ASecondDriverCannotUseTheDirectory) {
  ASSERT_NE(connect(), 0);
  EXPECT_EQ(connect(newDriver()), 0);
  EXPECT_EQ(lastRefusal_, "821");
}

TEST_F(ExecutionCore, TheLastConnectionToLeaveLetsTheLockFileGoUnlessRecoveryIsDue) {
  // Once nothing of a driver uses the directory, another driver (another
  // process) may work in it; the next connection takes the lock again. A
  // directory that needs recovery keeps its lock until it is recovered, so
  // no other process changes the tables its log would replay into.
  auto leave = [&](jint connection) {
    inFrame([&] {
      JNIObject::release(connection);
      return 0;
    });
    connections_.erase(std::find(connections_.begin(), connections_.end(), connection));
  };
  const jint first = connect();
  ASSERT_NE(first, 0);
  EXPECT_EQ(run(statementOf(first), append("T1", 1, 2)), "");
  leave(first);
  const jint other = newDriver();
  const jint there = connect(other);
  EXPECT_NE(there, 0) << lastRefusal_;
  EXPECT_EQ(rowsOf(statementOf(there), "SELECT N FROM T1"), "1 2");
  EXPECT_EQ(connect(), 0);
  EXPECT_EQ(lastRefusal_, "821");
  leave(there);

  const jint writer = connect();
  ASSERT_NE(writer, 0) << lastRefusal_;
  EXPECT_EQ(failCommit(statementOf(writer)).substr(0, 3), "810");
  leave(writer);
  EXPECT_EQ(connect(other), 0);
  EXPECT_EQ(lastRefusal_, "821");
  EXPECT_EQ(recover(), "");
  EXPECT_EQ(rowsOf("T1"), "1 2 41 42");
  EXPECT_NE(connect(other), 0) << lastRefusal_;
}

TEST_F(ExecutionCore, ARecoverRefusedForADirectoryAnotherDriverHoldsLeavesNothingToRecover) {
  // The refusal is the answer to that recover alone: once the other driver
  // lets go, the directory, whose logs are clean, is this driver's to use.
  const jint holder = connect();
  ASSERT_NE(holder, 0);
  const jint second = newDriver();
  EXPECT_EQ(recover(second), "failed 821");
  inFrame([&] {
    JNIObject::release(holder);
    JNIObject::release(driver_);
    return 0;
  });
  connections_.clear();
  drivers_.erase(std::find(drivers_.begin(), drivers_.end(), driver_));
  EXPECT_NE(connect(second), 0) << lastRefusal_;
}

TEST_F(ExecutionCore, UrlsOfOtherDriversGiveNoConnectionAndNoError) {
  for (const char* url : {"JDBC:ODBC:LOM", "ODBC:LOMA", "JDBC:ODBC:LOMA", "JDBC:ODBC:LOMA:"}) {
    EXPECT_EQ(connect(0, url), 0) << url;
    EXPECT_EQ(lastRefusal_, "") << url;
  }
}

int collectPercent(void* context, int32_t percent) {
  static_cast<std::vector<int32_t>*>(context)->push_back(percent);
  return 1;
}

TEST_F(ExecutionCore, ProgressReportsEachChangedPercentOnce) {
  const jint s = statementOf(connect());
  std::vector<int32_t> seen;
  onStatement(s, [&](SQLStmt* p) {
    p->setPercentSink(&collectPercent, &seen);
    return 0;
  });
  ASSERT_EQ(run(s, append("T1", 1, 8)), "");
  // 12, 25, 37, 50, 62, 75, 87, 100: each once; a first 0 would not count.
  EXPECT_EQ(seen, (std::vector<int32_t>{12, 25, 37, 50, 62, 75, 87, 100}));
  EXPECT_EQ(onStatement(s, [](SQLStmt* p) { return p->lastPercent(); }), 100);
  EXPECT_EQ(onStatement(s, [](SQLStmt* p) { return p->reportPercent(100); }), 1);
  EXPECT_EQ(seen.size(), 8u);
}

// The percent of a run, whichever way it walks its tables (a join of three
// tables by index probes, nested scans, grouping, an early key; set queries,
// plain, nested and in a subquery; views that are run as their own query;
// joins and single tables that find no row, an empty table; changes that
// meet no row): reports come, each within 0..100, none below the one
// before, the last 100.
TEST_F(ExecutionCore, ProgressOfARunRisesTo100AndNeverFalls) {
  const jint conn = connect();
  const jint s = statementOf(conn);
  for (const char* table : {"TA", "TB", "TC"}) {
    ASSERT_EQ(run(s, (std::string("CREATE TABLE ") + table + " (K INTEGER INDEX, V INTEGER)").c_str()), "");
    for (int k = 0; k < 40; ++k) {
      const std::string insert =
          std::string("INSERT INTO ") + table + " (K, V) VALUES (" + std::to_string(k) + ", " + std::to_string(k % 7) + ")";
      ASSERT_EQ(run(s, insert.c_str()), "");
    }
  }
  ASSERT_EQ(run(s, "CREATE TABLE TE (K INTEGER INDEX, V INTEGER)"), "");
  ASSERT_EQ(run(s, "CREATE VIEW VU (K) AS SELECT K FROM TA UNION SELECT K FROM TB"), "");
  ASSERT_EQ(run(s, "CREATE VIEW VG (V, N) AS SELECT V, COUNT(*) FROM TA GROUP BY V"), "");
  const char* const runs[] = {
      "SELECT TA.K, TB.K, TC.K FROM TA, TB, TC WHERE TA.K = TB.K AND TB.K = TC.K",
      "SELECT COUNT(*) FROM TA, TB, TC WHERE TA.V + TB.V = TC.V",
      "SELECT TA.V, COUNT(*) FROM TA, TB, TC WHERE TA.K < TB.K AND TB.K < TC.K GROUP BY TA.V",
      "SELECT * FROM TA, TB, TC WHERE TA.K = 1 AND TB.K = TA.K + 1 AND TC.V = TB.V",
      "SELECT K FROM TA UNION SELECT K FROM TB",
      "SELECT V FROM TA UNION ALL SELECT V FROM TB",
      "SELECT K FROM TA INTERSECT SELECT K FROM TB WHERE V = 3",
      "SELECT K FROM TA MINUS SELECT K FROM TB",
      "SELECT K FROM TA UNION SELECT K FROM TB UNION SELECT K FROM TC",
      "SELECT K FROM TA WHERE V > 100 UNION SELECT K FROM TB WHERE V > 100",
      "SELECT K FROM TE UNION SELECT K FROM TE",
      "SELECT TA.K, TB.K FROM TA, TB WHERE TA.K = TB.K AND TA.V > 100",
      "SELECT TA.K, TB.K FROM TA, TB WHERE TA.K = TB.K AND TB.V > 100",
      "SELECT TA.K, TE.K FROM TA, TE WHERE TA.K = TE.K",
      "SELECT TA.K, TE.K FROM TE, TA WHERE TA.V = TE.V",
      "SELECT K FROM TA WHERE V > 100",
      "SELECT K FROM TA WHERE K > 100",
      "SELECT K FROM TE",
      "SELECT K FROM VU",
      "SELECT VU.K, TB.V FROM VU, TB WHERE VU.K = TB.K",
      "SELECT VG.N, TB.K FROM VG, TB WHERE VG.V = TB.V",
      "SELECT TA.K FROM TA WHERE TA.K IN (SELECT TB.K FROM TB WHERE TB.V = 2 UNION SELECT TC.K FROM TC WHERE TC.V = 3)",
      "UPDATE TA SET V = V WHERE V > 100",
      "DELETE FROM TA WHERE V > 100",
      "INSERT INTO TE (K, V) SELECT K, V FROM TA WHERE V > 100",
      "INSERT INTO TE (K, V) SELECT K, 0 FROM VU",
      "INSERT INTO TE (K, V) SELECT K, V FROM TA UNION SELECT K, V FROM TB",
  };
  // Each text as a plain statement, then prepared and run twice (a second
  // run hands the progress settings to a statement read before).
  for (const char* text : runs) {
    const jint prepared = onConnection(conn, [&](SQLConnection* c) {
      auto* p = new SQLPreparedStatement(c, text);
      const jint handle = p->handle();
      SQLTerm::release(p);
      return handle;
    });
    for (const jint statement : {s, prepared, prepared}) {
      SCOPED_TRACE(std::string(text) + (statement == s ? "" : " (prepared)"));
      std::vector<int32_t> seen;
      const int ran = onStatement(statement, [&](SQLStmt* p) {
        p->setPercentSink(&collectPercent, &seen);
        const int ok = statement == s ? p->executeText(text) : static_cast<SQLPreparedStatement*>(p)->execute();
        p->setPercentSink(nullptr, nullptr);
        return ok;
      });
      EXPECT_EQ(ran, 1);
      if (seen.empty()) {
        ADD_FAILURE() << "no report";
        continue;
      }
      for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i] >= 0 && seen[i] <= 100) << "report " << i << ": " << seen[i];
        if (i > 0) { EXPECT_GE(seen[i], seen[i - 1]) << "report " << i; }
      }
      EXPECT_EQ(seen.back(), 100);
    }
  }
}

// A rewrite of a table reports its copy of the records as it goes, whatever
// it changes (it once reported nothing before its end unless a column's
// values were computed): rising reports below 100 on the way, the last 100.
TEST_F(ExecutionCore, RewritesReportTheirCopyOfTheRecordsAsItGoes) {
  const jint conn = connect();
  const jint s = statementOf(conn);
  ASSERT_EQ(run(s, "CREATE TABLE TR (K INTEGER INDEX, V INTEGER)"), "");
  for (int k = 0; k < 40; ++k) {
    ASSERT_EQ(run(s, ("INSERT INTO TR (K, V) VALUES (" + std::to_string(k) + ", " + std::to_string(k) + ")").c_str()), "");
  }
  for (const char* rewrite : {"ALTER TABLE TR ADD W INTEGER", "ALTER TABLE TR MODIFY W CHAR(8) SET 'x'",
                              "ALTER TABLE TR DROP W", "ALTER TABLE TR ENCODED ('geheim1')", "ALTER TABLE TR DECODED"}) {
    SCOPED_TRACE(rewrite);
    std::vector<int32_t> seen;
    const int ran = onStatement(s, [&](SQLStmt* p) {
      p->setPercentSink(&collectPercent, &seen);
      const int ok = p->executeText(rewrite);
      p->setPercentSink(nullptr, nullptr);
      return ok;
    });
    EXPECT_EQ(ran, 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(seen.size(), 2u);
    for (size_t i = 1; i < seen.size(); ++i) { EXPECT_GE(seen[i], seen[i - 1]) << "report " << i; }
    EXPECT_LT(seen.front(), 50);
    EXPECT_EQ(seen.back(), 100);
  }
}

// A cancel that comes at any progress report of a query fails its run with
// the cancel alone (820, HY008), wherever the run then stands: in an
// operand of a set operation, in a subquery, in a nesting of them.
struct CancelAtReport {
  SQLStmt* statement;
  int32_t reportsLeft;
};
int cancelAtReport(void* context, int32_t) {
  auto* at = static_cast<CancelAtReport*>(context);
  if (--at->reportsLeft == 0) at->statement->cancel();
  return 1;
}

TEST_F(ExecutionCore, ACancelAtAnyReportFailsTheQueryWithTheCancelAlone) {
  const jint s = statementOf(connect());
  for (const char* table : {"CA", "CB"}) {
    ASSERT_EQ(run(s, (std::string("CREATE TABLE ") + table + " (K INTEGER, V INTEGER)").c_str()), "");
    for (int k = 0; k < 12; ++k) {
      const std::string insert =
          std::string("INSERT INTO ") + table + " (K, V) VALUES (" + std::to_string(k) + ", " + std::to_string(k % 3) + ")";
      ASSERT_EQ(run(s, insert.c_str()), "");
    }
  }
  const char* const queries[] = {
      "SELECT K FROM CA UNION SELECT K FROM CB",
      "SELECT K FROM CA INTERSECT SELECT K FROM CB WHERE V = 1",
      "SELECT K FROM CA MINUS SELECT K FROM CB WHERE V = 2",
      "SELECT K FROM CA UNION ALL SELECT K FROM CB UNION SELECT V FROM CA",
      "SELECT CA.K FROM CA WHERE CA.K IN (SELECT CB.K FROM CB WHERE CB.V = 1 UNION SELECT CB.K FROM CB WHERE CB.V = 2)",
      "SELECT CA.K FROM CA WHERE CA.K IN (SELECT CB.K FROM CB WHERE CB.K IN (SELECT C2.K FROM CA C2 WHERE C2.V > 0))",
      "SELECT CA.K FROM CA WHERE CA.V IN (SELECT CB.V FROM CB GROUP BY CB.V HAVING SUM(CB.K) > 10)",
      "SELECT CA.K FROM CA WHERE EXISTS (SELECT CB.K FROM CB WHERE CB.K = CA.K AND EXISTS "
      "(SELECT C2.K FROM CA C2 WHERE C2.V = CB.V))",
      "SELECT CA.K FROM CA WHERE CA.K > ALL (SELECT CB.K FROM CB WHERE CB.V = CA.V AND CB.K < 5)",
  };
  for (const char* text : queries) {
    SCOPED_TRACE(text);
    std::vector<int32_t> seen;
    onStatement(s, [&](SQLStmt* p) {
      p->setPercentSink(&collectPercent, &seen);
      return 0;
    });
    ASSERT_EQ(run(s, text), "");
    ASSERT_FALSE(seen.empty());
    for (int32_t at = 1; at <= static_cast<int32_t>(seen.size()); ++at) {
      SCOPED_TRACE("cancelled at report " + std::to_string(at));
      CancelAtReport cancel{nullptr, at};
      onStatement(s, [&](SQLStmt* p) {
        cancel.statement = p;
        p->setPercentSink(&cancelAtReport, &cancel);
        return 0;
      });
      EXPECT_EQ(run(s, text), "820");
    }
    onStatement(s, [](SQLStmt* p) {
      p->setPercentSink(nullptr, nullptr);
      return 0;
    });
  }
}

// A statement whose rows, sort, groups or change buffer would take the
// engine heap past its limit fails with 824 (53200) alone, naming the limit;
// what it gathered goes, the open transaction rolls back, and the
// connection serves on: statements that gather little run under the same
// limit, and the failed one runs once the limit allows it.
TEST_F(ExecutionCore, AStatementTakingTheHeapPastItsLimitFailsAloneAndRollsBack) {
  const jint conn = connect();
  const jint s = statementOf(conn);
  // 25,600 rows of about 100 bytes each, the keys K all different.
  ASSERT_EQ(run(s, "CREATE TABLE W (K INTEGER, G INTEGER, V CHAR(100))"), "");
  ASSERT_EQ(run(s, "BEGIN"), "");
  for (int k = 0; k < 100; ++k) {
    const std::string insert = "INSERT INTO W (K, G, V) VALUES (" + std::to_string(k) + ", " + std::to_string(k % 10) +
                               ", '" + std::string(90, static_cast<char>('a' + k % 26)) + std::to_string(k) + "')";
    ASSERT_EQ(run(s, insert.c_str()), "");
  }
  for (int rows = 100; rows < 25600; rows *= 2) {
    ASSERT_EQ(run(s, ("INSERT INTO W (K, G, V) SELECT K + " + std::to_string(rows) + ", G, V FROM W").c_str()), "");
  }
  ASSERT_EQ(run(s, "COMMIT"), "");
  ASSERT_EQ(rowsOf(s, "SELECT COUNT(*) FROM W"), "25600");

  const uint32_t before = inFrame([] { return Heap::hpBytesUsed(); });
  const uint32_t limitKB = before / 1024 + 1024;  // a megabyte above what is in use
  const std::string named = "its limit of " + std::to_string(limitKB) + " KB";
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"the rows of a query", "SELECT K, V FROM W"},
      {"a sort", "SELECT K, V FROM W ORDER BY V DESC, K"},
      {"groups", "SELECT K, COUNT(*) FROM W GROUP BY K"},
      {"distinct rows", "SELECT DISTINCT V, K FROM W"},
      {"a set operation", "SELECT K, V FROM W UNION SELECT K + 1, V FROM W"},
      {"the change buffer of an UPDATE", "UPDATE W SET K = K + 1"},
      {"the change buffer of an INSERT", "INSERT INTO W (K, G, V) SELECT K, G, V FROM W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run(s, "BEGIN"), "");
    ASSERT_EQ(run(s, "INSERT INTO T1 (N) VALUES (7)"), "");
    inFrame([&] { return Heap::hpSetLimit(limitKB * 1024), 0; });
    EXPECT_EQ(run(s, c.text), "824");
    const std::string text = onStatement(s, [](SQLStmt* p) {
      SQLErr* e = p->pendingErrors();
      String shown;
      if (e != nullptr) e->toString(shown);
      std::string out = e != nullptr ? std::string(e->sqlState()) + " " + shown.data() : "";
      delete e;
      return out;
    });
    EXPECT_EQ(text.rfind("53200 engine heap limit reached:", 0), 0u) << text;
    EXPECT_NE(text.find(named), std::string::npos) << text;
    // The connection serves on under the limit, with its transaction gone.
    EXPECT_EQ(onConnection(conn, [](SQLConnection* p) { return p->hasTransaction(); }), 0);
    EXPECT_EQ(rowsOf(s, "SELECT K FROM W WHERE K = 5"), "5");
    EXPECT_EQ(rowsOf(s, "SELECT COUNT(*) FROM W"), "25600");
    EXPECT_EQ(run(s, "COMMIT"), "");
    EXPECT_EQ(rowsOf("T1"), "");
    EXPECT_LT(inFrame([] { return Heap::hpBytesUsed(); }), before + 262144u) << "what the statement gathered went";
    inFrame([&] { return Heap::hpSetLimit(Heap::kDefaultLimit), 0; });
  }
  // Under the default limit each of them runs (the changes rolled back).
  ASSERT_EQ(run(s, "BEGIN"), "");
  for (const Case& c : cases) EXPECT_EQ(run(s, c.text), "") << c.name;
  ASSERT_EQ(run(s, "ROLLBACK"), "");
}

TEST_F(ExecutionCore, PreparedTextWithoutPlaceholdersRefusesEverySetterAndRunsAgain) {
  const jint conn = connect();
  const jint p = onConnection(conn, [](SQLConnection* c) {
    auto* prepared = new SQLPreparedStatement(c, "COMMIT");
    const jint handle = prepared->handle();
    SQLTerm::release(prepared);
    return handle;
  });
  auto prepared = [&](auto&& f) { return inFrame([&] { return f(peer<SQLPreparedStatement>(p)); }); };
  EXPECT_EQ(prepared([](SQLPreparedStatement* s) { return s->parameterCount(); }), 0u);
  EXPECT_EQ(prepared([](SQLPreparedStatement* s) { return s->setParameter(0, SQLIntConst::fromInt(1)); }), 0);
  EXPECT_EQ(prepared([](SQLPreparedStatement* s) {
              SQLErr* e = s->pendingErrors();
              std::string text = e != nullptr ? e->text() : "";
              delete e;
              return text;
            }),
            "illegal column number 1");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(prepared([](SQLPreparedStatement* s) { return s->execute(); }), 1) << i;
  EXPECT_EQ(prepared([](SQLPreparedStatement* s) { return s->hasPendingErrors(); }), 0);
}

// A prepared INSERT that ran stays for the next run only while its table
// keeps the definition it was read with: rows follow a table made anew with
// its columns in another order, a failed run reads the text again, and a
// dropped table fails the run as a fresh reading of the text does.
TEST_F(ExecutionCore, PreparedInsertFollowsTheTableDefinitionBetweenRuns) {
  const jint conn = connect();
  const jint plain = statementOf(conn);
  ASSERT_EQ(run(plain, "CREATE TABLE T9 (QTY INTEGER, TAG CHAR(3))"), "");
  const char* text = "INSERT INTO T9 (QTY, TAG) VALUES (?, ?)";
  const jint p = onConnection(conn, [&](SQLConnection* c) {
    auto* prepared = new SQLPreparedStatement(c, text);
    const jint handle = prepared->handle();
    SQLTerm::release(prepared);
    return handle;
  });
  auto insert = [&](int32_t a, const char* b) {
    return inFrame([&] {
      auto* s = peer<SQLPreparedStatement>(p);
      s->setParameter(0, SQLIntConst::fromInt(a));
      s->setParameter(1, SQLCharConst::create(b, std::strlen(b)));
      return s->executeUpdate() == 1 ? std::string() : failure(s);
    });
  };
  // Every field of every record, "QTY/TAG" by column name.
  auto rows = [&] {
    return inFrame([&] {
      auto* tables = new SQLTables(dir_.path().c_str(), 10, nullptr);
      int wrong = 0;
      SQLFile* file = tables->openTable("T9", &wrong, 0);
      std::string out;
      for (int ok = file != nullptr ? file->firstRecord() : 0; ok == 1; ok = file->nextRecord()) {
        std::string a, b;
        for (uint32_t i = 0; i < 2; ++i) {
          SQLColumn* c = file->columns()->at(i)->asColumn();
          (std::strcmp(c->name(), "QTY") == 0 ? a : b) = testing::textOf(file->getValue(static_cast<int32_t>(i)));
        }
        out += (out.empty() ? "" : " ") + a + "/" + b;
      }
      SQLTerm::release(file);
      SQLTerm::release(tables);
      return out;
    });
  };
  EXPECT_EQ(insert(1, "x"), "");
  EXPECT_EQ(insert(2, "y"), "");
  EXPECT_EQ(insert(3, "long"), "811");  // too long for TAG: nothing of it stays
  EXPECT_EQ(insert(4, "z"), "");
  EXPECT_EQ(rows(), "1/x 2/y 4/z");

  ASSERT_EQ(run(plain, "DROP TABLE T9"), "");
  ASSERT_EQ(run(plain, "CREATE TABLE T9 (TAG CHAR(3), QTY INTEGER)"), "");
  EXPECT_EQ(insert(5, "v"), "");
  EXPECT_EQ(insert(6, "w"), "");
  EXPECT_EQ(rows(), "5/v 6/w");

  ASSERT_EQ(run(plain, "DROP TABLE T9"), "");
  const std::string fresh = onConnection(conn, [&](SQLConnection* c) {
    auto* s = new SQLPreparedStatement(c, text);
    SQLErr* e = s->pendingErrors();
    std::string codes = codesOf(e);
    delete e;
    s->close();
    c->removeStatement(s);
    SQLTerm::release(s);
    return codes;
  });
  EXPECT_FALSE(fresh.empty());
  EXPECT_EQ(insert(7, "u"), fresh);
}

// A commit rereads the headers of every other file object of its tables and
// leaves their fields as they were: a prepared INSERT kept with one of them
// stays kept (its text is not read again) through commits of one and of two
// tables, and still takes its rows after the table was altered.
TEST_F(ExecutionCore, PreparedInsertStaysKeptThroughCommits) {
  const jint conn = connect();
  const jint plain = statementOf(conn);
  ASSERT_EQ(run(plain, "CREATE TABLE KA (ID INTEGER INDEX, TAG CHAR(4))"), "");
  auto prepare = [&](const char* text) {
    return onConnection(conn, [&](SQLConnection* c) {
      auto* prepared = new SQLPreparedStatement(c, text);
      const jint handle = prepared->handle();
      SQLTerm::release(prepared);
      return handle;
    });
  };
  auto insert = [&](jint p, int32_t id) {
    return inFrame([&] {
      auto* s = peer<SQLPreparedStatement>(p);
      s->setIntParameter(0, id);
      return s->executeUpdate() == 1 ? std::string() : failure(s);
    });
  };
  // Commits, then runs each INSERT with the ID: for each, "kept" when it ran
  // the statement it held before (one frame: nothing moves in between).
  auto commitAndInsert = [&](const std::vector<jint>& prepared, int32_t id) {
    return inFrame([&] {
      std::vector<SQLStatement*> before;
      for (jint p : prepared) before.push_back(peer<SQLPreparedStatement>(p)->statement());
      SQLErr* err = peer<SQLPreparedStatement>(prepared[0])->connection()->commit();
      std::string out = codesOf(err);
      delete err;
      if (!out.empty()) return "commit " + out;
      for (size_t i = 0; i < prepared.size(); ++i) {
        auto* s = peer<SQLPreparedStatement>(prepared[i]);
        s->setIntParameter(0, id);
        if (s->executeUpdate() != 1) return failure(s);
        out += std::string(i == 0 ? "" : " ") + (s->statement() == before[i] ? "kept" : "read again");
      }
      return out;
    });
  };
  const jint intoA = prepare("INSERT INTO KA (ID) VALUES (?)");
  ASSERT_EQ(run(plain, "auto-commit off"), "");
  ASSERT_EQ(insert(intoA, 1), "");
  ASSERT_EQ(insert(intoA, 2), "");
  EXPECT_EQ(commitAndInsert({intoA}, 3), "kept");
  EXPECT_EQ(commitAndInsert({intoA}, 4), "kept");

  ASSERT_EQ(run(plain, "CREATE TABLE KB (ID INTEGER INDEX)"), "");
  const jint intoB = prepare("INSERT INTO KB (ID) VALUES (?)");
  ASSERT_EQ(insert(intoB, 4), "");
  ASSERT_EQ(insert(intoB, 5), "");
  for (int32_t id = 10; id < 14; ++id) EXPECT_EQ(commitAndInsert({intoA, intoB}, id), "kept kept") << id;
  ASSERT_EQ(run(plain, "COMMIT"), "");
  EXPECT_EQ(rowsOf("KA"), "1 2 3 4 10 11 12 13");
  EXPECT_EQ(rowsOf("KB"), "4 5 10 11 12 13");

  // A changed definition: the text is read again and the row goes in.
  ASSERT_EQ(run(plain, "ALTER TABLE KA ADD NOTE CHAR(2)"), "");
  EXPECT_EQ(commitAndInsert({intoA}, 14), "read again");
  ASSERT_EQ(run(plain, "COMMIT"), "");
  EXPECT_EQ(rowsOf("KA"), "1 2 3 4 10 11 12 13 14");
}

}  // namespace
}  // namespace lomasql

namespace lomasql {
namespace {

TEST_F(ExecutionCore, PreparedCellsCheckIndexAndTypeClassAndRunWithTheirValues) {
  const jint conn = connect();
  const jint p = onConnection(conn, [](SQLConnection* c) {
    auto* prepared = new SQLPreparedStatement(c, "INSERT INTO T1 (N) VALUES (?)");
    const jint handle = prepared->handle();
    SQLTerm::release(prepared);
    return handle;
  });
  auto prepared = [&](auto&& f) { return inFrame([&] { return f(peer<SQLPreparedStatement>(p)); }); };
  ASSERT_EQ(prepared([](SQLPreparedStatement* s) { return s->parameterCount(); }), 1u);

  struct Case {
    const char* name;
    uint32_t index;  // 0-based
    std::function<SQLConst*()> value;
    const char* error;  // the text added, "" when bound
  };
  const Case cases[] = {
      {"integer", 0, [] { return SQLIntConst::fromInt(5); }, ""},
      {"float into a numeric cell", 0, [] { return SQLFloatConst::fromDouble(2.5); }, ""},
      {"integer NULL", 0, [] { return SQLPreparedStatement::nullForSqlType(4); }, ""},
      {"NULL of an unknown code is a NUMERIC NULL", 0, [] { return SQLPreparedStatement::nullForSqlType(12345); }, ""},
      {"text into a numeric cell", 0, [] { return SQLCharConst::create("x", 1); }, "type mismatch at index 1, expected "},
      {"character NULL into a numeric cell", 0, [] { return SQLPreparedStatement::nullForSqlType(12); },
       "type mismatch at index 1, expected "},
      {"index beyond the cells", 1, [] { return SQLIntConst::fromInt(1); }, "illegal column number 2"},
      {"index 0 from Java", 0xFFFFFFFFu, [] { return SQLIntConst::fromInt(1); }, "illegal column number 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string added = prepared([&](SQLPreparedStatement* s) {
      s->clearErrors();
      const int bound = s->setParameter(c.index, c.value());
      SQLErr* e = s->pendingErrors();
      std::string text = e != nullptr ? e->text() : "";
      delete e;
      return bound != 0 ? text : (text.empty() ? "refused without an error" : text);
    });
    EXPECT_EQ(added.substr(0, std::strlen(c.error)), c.error);
    EXPECT_EQ(added.empty(), c.error[0] == '\0');
  }

  // Each run inserts the value bound then; the first uses the statement of
  // the construction, the later ones parse the text again.
  for (int32_t n : {5, 6, 7}) {
    EXPECT_EQ(prepared([&](SQLPreparedStatement* s) {
                s->setParameter(0, SQLIntConst::fromInt(n));
                return s->executeUpdate();
              }),
              1)
        << n;
  }
  EXPECT_EQ(rowsOf("T1"), "5 6 7");
  // Unbound: one error per cell, and nothing runs.
  EXPECT_EQ(prepared([](SQLPreparedStatement* s) {
              s->clearErrors();
              s->clearParameters();
              const int ran = s->execute();
              SQLErr* e = s->pendingErrors();
              std::string out = std::to_string(ran) + " " + codesOf(e);
              delete e;
              return out;
            }),
            "0 -188");
}

// Java reads a result one native call at a time, and the heap may compact
// between any two of them while the query stays open behind the result set:
// queries that sort, group or remove duplicates keep their key lists through
// that (jniGc compacts at once outside a call, in every build).
TEST_F(ExecutionCore, QueryRowsReadOneCallAtATimeSurviveCompactionBetweenCalls) {
  const jint conn = connect();
  const jint s = statementOf(conn);
  for (const char* insert : {"INSERT INTO T1 (N) VALUES (3)", "INSERT INTO T1 (N) VALUES (1)",
                             "INSERT INTO T1 (N) VALUES (3)", "INSERT INTO T1 (N) VALUES (2)"}) {
    ASSERT_EQ(run(s, insert), "");
  }
  struct Case {
    const char* sql;
    int32_t columns;
    const char* rows;  // sorted where the query does not order them
  };
  const Case cases[] = {
      {"SELECT N, COUNT(*) FROM T1 GROUP BY N", 2, "1|1 2|1 3|2"},
      {"SELECT DISTINCT N FROM T1", 1, "1 2 3"},
      {"SELECT N FROM T1 ORDER BY N DESC", 1, "3 3 2 1"},
      {"SELECT N, COUNT(*) FROM T1 GROUP BY N HAVING COUNT(*) > 1 ORDER BY 2 DESC", 2, "3|2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const jint rs = onStatement(s, [&](SQLStmt* st) {
      if (st->executeQuery(c.sql) == 0) return jint{0};
      JNIObject* resultSet = st->resultSet();
      return resultSet != nullptr ? resultSet->handle() : jint{0};
    });
    ASSERT_NE(rs, 0) << failure(peer<SQLStmt>(s));
    std::vector<std::string> rows;
    for (;;) {
      jniGc();
      if (inFrame([&] { return peer<SQLResultSet>(rs)->next(); }) == 0) break;
      std::string row;
      for (int32_t column = 1; column <= c.columns; ++column) {
        jniGc();
        if (column > 1) row += '|';
        row += inFrame([&] {
          String text;
          if (SQLConst* v = peer<SQLResultSet>(rs)->columnValue(column)) v->appendText(text);
          return std::string(text.data());
        });
      }
      rows.push_back(row);
    }
    if (std::string(c.sql).find("ORDER BY") == std::string::npos) std::sort(rows.begin(), rows.end());
    std::string joined;
    for (const std::string& r : rows) {
      if (!joined.empty()) joined += ' ';
      joined += r;
    }
    EXPECT_EQ(joined, c.rows);
    inFrame([&] {
      JNIObject::release(rs);
      return 0;
    });
  }
}

}  // namespace
}  // namespace lomasql
