// The execution core without Java: a driver, connections over a temporary
// database directory and statements that append rows to a table through its
// change buffer. Checks what reaches the table files: commit and rollback
// by mode and statement, a failed or cancelled run rolling back, deadlocks
// refused to exactly one connection, the recovery state of a directory
// (810 on connect, recover, a commit refused in that directory only), the
// lock file against a second driver, and progress reports.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/jdbc/database_directory.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"
#include "sql_engine/jdbc/sql_stmt.h"
#include "sql_engine/sql/exec/table_lock.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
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

class ExecutionCore : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    for (const char* t : {"t1", "t2"}) {
      SQLTerm::release(testing::createTable(dir_, t, testing::columnList({{"N", SQLType::kInteger, 6}})));
    }
    url_ = "JDBC:ODBC:LOMA:" + dir_.path();
    driver_ = new SQLDriver;
  }
  void TearDown() override {
    for (SQLConnection* c : connections_) {
      c->close();
      SQLTerm::release(c);
    }
    SQLTerm::release(driver_);
  }

  SQLConnection* connect(SQLDriver* driver = nullptr, const std::string& url = "") {
    SQLErr* refused = nullptr;
    SQLConnection* c = (driver != nullptr ? driver : driver_)->connect((url.empty() ? url_ : url).c_str(), &refused);
    lastRefusal_ = codesOf(refused);
    delete refused;
    if (c != nullptr) connections_.push_back(c);
    return c;
  }

  SQLStmt* statementOf(SQLConnection* c) {
    auto* s = new SQLStmt(c);
    SQLTerm::release(s);  // the connection's list keeps it
    return s;
  }

  // Runs a statement object (or text) on a peer: "" on success, else the
  // codes of the pending errors. The texts "auto-commit on" and "auto-commit
  // off" switch the connection's mode instead.
  std::string run(SQLStmt* s, SQLStatement* statement) {
    s->setStatement(statement);
    return s->executeText(nullptr) != 0 ? std::string() : failure(s);
  }
  std::string run(SQLStmt* s, const char* text) {
    const std::string t = text;
    if (t == "auto-commit on" || t == "auto-commit off") {
      SQLErr* err = s->connection()->setAutoCommit(t == "auto-commit on" ? 1 : 0);
      const std::string codes = codesOf(err);
      delete err;
      return codes;
    }
    return s->executeText(text) != 0 ? std::string() : failure(s);
  }
  static std::string failure(SQLStmt* s) {
    SQLErr* e = s->pendingErrors();
    std::string codes = codesOf(e);
    delete e;
    return codes.empty() ? "failed" : codes;
  }

  // The values of column N as stored on disk, in record order.
  std::string rowsOf(const char* table) {
    auto* tables = new SQLTables(dir_.path().c_str(), 10, nullptr);
    int wrong = 0;
    SQLFile* file = tables->openTable(table, &wrong, 0);
    std::string out;
    for (int ok = file != nullptr ? file->firstRecord() : 0; ok == 1; ok = file->nextRecord()) {
      out += (out.empty() ? "" : " ") + testing::textOf(file->getValue(0));
    }
    SQLTerm::release(file);
    SQLTerm::release(tables);
    return out;
  }

  testing::TempDir dir_;
  std::string url_;
  SQLDriver* driver_ = nullptr;
  std::vector<SQLConnection*> connections_;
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
    SQLTerm::release(testing::createTable(dir_, table.c_str(), testing::columnList({{"N", SQLType::kInteger, 6}})));
    SQLConnection* conn = connect();
    ASSERT_NE(conn, nullptr) << lastRefusal_;
    SQLStmt* s = statementOf(conn);
    for (const char* t : c.before) EXPECT_EQ(run(s, t), "");
    EXPECT_EQ(run(s, new AppendRows(conn, table.c_str(), 1, 2)), "");
    EXPECT_EQ(s->updateCount(), 2);
    for (const char* t : c.after) EXPECT_EQ(run(s, t), "");
    conn->close();
    EXPECT_EQ(rowsOf(table.c_str()), c.expected);
  }
}

TEST_F(ExecutionCore, AFailedStatementRollsBackTheWholeOpenTransaction) {
  SQLConnection* conn = connect();
  SQLStmt* s = statementOf(conn);
  ASSERT_EQ(run(s, "BEGIN"), "");
  ASSERT_EQ(run(s, new AppendRows(conn, "T1", 1, 2)), "");
  ASSERT_EQ(run(s, new AppendRows(conn, "T2", 5, 1)), "");
  EXPECT_EQ(run(s, (new AppendRows(conn, "T1", 10, 5))->failAt(12)), "811");
  EXPECT_EQ(conn->hasTransaction(), 0);
  EXPECT_EQ(run(s, "COMMIT"), "");
  EXPECT_EQ(rowsOf("T1"), "");
  EXPECT_EQ(rowsOf("T2"), "");
  // The connection serves on.
  EXPECT_EQ(run(s, new AppendRows(conn, "T1", 7, 1)), "");
  EXPECT_EQ(run(s, "COMMIT"), "");
  EXPECT_EQ(rowsOf("T1"), "7");
}

TEST_F(ExecutionCore, ParseErrorsAndClosedPeersFailTheRun) {
  SQLConnection* conn = connect();
  SQLStmt* s = statementOf(conn);
  EXPECT_EQ(run(s, "COMMIT COMMIT"), "-131");
  EXPECT_EQ(run(s, "COMMIT"), "");  // the next run starts without the old errors
  s->close();
  EXPECT_EQ(run(s, "COMMIT"), "888");
}

TEST_F(ExecutionCore, CancelOrCloseFromAnotherThreadFailsTheRunAndRollsBack) {
  struct Case {
    const char* name;
    bool close;  // close (cancels, then waits for the run) instead of cancel
  };
  for (const Case& c : {Case{"cancel", false}, Case{"close", true}}) {
    SCOPED_TRACE(c.name);
    SQLConnection* conn = connect();
    SQLStmt* s = statementOf(conn);
    std::atomic<bool> started{false};
    std::string result;
    std::thread runner([&] { result = run(s, (new AppendRows(conn, "T1", 1, 0))->untilCancelled(&started)); });
    while (!started.load()) std::this_thread::yield();
    if (c.close) {
      s->close();
      EXPECT_EQ(s->isClosed(), 1);
    } else {
      s->cancel();
    }
    runner.join();
    // The run fails; close may drop its pending errors before they are read.
    EXPECT_TRUE(result == "820" || (c.close && result == "failed")) << result;
    EXPECT_EQ(rowsOf("T1"), "");
    EXPECT_EQ(conn->hasTransaction(), 0);
  }
  EXPECT_STREQ(SQLErr::sqlState(jdbcerr::kCancelled), "HY008");
  // The next run of a cancelled peer is not cancelled.
  SQLConnection* conn = connect();
  SQLStmt* s = statementOf(conn);
  s->cancel();
  EXPECT_EQ(run(s, new AppendRows(conn, "T1", 3, 1)), "");
  EXPECT_EQ(rowsOf("T1"), "3");
}

TEST_F(ExecutionCore, ADeadlockIsRefusedToExactlyOneConnection) {
  SQLConnection* a = connect();
  SQLConnection* b = connect();
  SQLStmt* sa = statementOf(a);
  SQLStmt* sb = statementOf(b);
  ASSERT_EQ(run(sa, "BEGIN"), "");
  ASSERT_EQ(run(sb, "BEGIN"), "");
  ASSERT_EQ(run(sa, new AppendRows(a, "T1", 1, 1)), "");
  ASSERT_EQ(run(sb, new AppendRows(b, "T2", 2, 1)), "");
  std::string first;
  std::thread waiter([&] { first = run(sa, new AppendRows(a, "T2", 3, 1)); });
  while (SQLLock::waitingCount() == 0) std::this_thread::yield();
  const std::string second = run(sb, new AppendRows(b, "T1", 4, 1));
  waiter.join();
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "807");
  EXPECT_STREQ(SQLErr::sqlState(807), "40001");
  EXPECT_EQ(run(sa, "COMMIT"), "");
  EXPECT_EQ(rowsOf("T1"), "1");
  EXPECT_EQ(rowsOf("T2"), "3");
}

// A log that was written and never applied: two rows for T1.
void writeUnappliedLog(SQLConnection* conn, const std::string& url) {
  int wrong = 0;
  SQLFile* file = conn->tables()->openTable("T1", &wrong, 0);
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
  ASSERT_EQ(sync->prepareCommit(), 1);
  auto* list = new SQLTerms(deleteObjects, 1);
  list->append(sync->addRef());
  auto* log = new SQLRecoveryFile(url.c_str(), "JDBC:ODBC:LOMA", 1);
  SQLErr* err = log->write(list);
  EXPECT_EQ(err, nullptr);
  delete err;
  sync->dropBuffer();
  SQLTerm::release(log);
  SQLTerm::release(list);
  SQLTerm::release(file);
}

TEST_F(ExecutionCore, ADirtyLogRefusesConnectingUntilRecoverReplaysIt) {
  {
    SQLDriver* writer = new SQLDriver;
    SQLErr* refused = nullptr;
    SQLConnection* conn = writer->connect(url_.c_str(), &refused);
    ASSERT_NE(conn, nullptr);
    writeUnappliedLog(conn, url_);
    conn->close();
    SQLTerm::release(conn);
    SQLTerm::release(writer);
  }
  EXPECT_EQ(connect(), nullptr);
  EXPECT_EQ(lastRefusal_, "810");
  EXPECT_EQ(connect(), nullptr);  // the state stays until recover
  EXPECT_EQ(lastRefusal_, "810");

  // Another directory of the same driver is not affected.
  testing::TempDir other;
  EXPECT_NE(connect(nullptr, "JDBC:ODBC:LOMA:" + other.path()), nullptr) << lastRefusal_;

  SQLErr* errors = nullptr;
  EXPECT_EQ(driver_->recover(url_.c_str(), &errors), 1);
  EXPECT_EQ(errors, nullptr);
  delete errors;
  EXPECT_EQ(rowsOf("T1"), "41 42");
  auto* log = new SQLRecoveryFile(url_.c_str(), "JDBC:ODBC:LOMA", 1);
  EXPECT_EQ(log->isClean(), 1);
  SQLTerm::release(log);
  EXPECT_NE(connect(), nullptr) << lastRefusal_;
}

TEST_F(ExecutionCore, ALogStillHoldingChangesIsNeverOverwrittenByACommit) {
  SQLConnection* conn = connect();
  ASSERT_NE(conn, nullptr);
  writeUnappliedLog(conn, url_);  // appears after the directory was scanned
  SQLStmt* s = statementOf(conn);
  EXPECT_EQ(run(s, new AppendRows(conn, "T1", 7, 1)), "810");
  EXPECT_EQ(rowsOf("T1"), "");
  SQLErr* errors = nullptr;
  EXPECT_EQ(driver_->recover(url_.c_str(), &errors), 1);
  delete errors;
  EXPECT_EQ(rowsOf("T1"), "41 42");  // the log's own changes, not the refused commit's
}

TEST_F(ExecutionCore, ACommitInADirectoryNeedingRecoveryFailsAndRollsBack) {
  testing::TempDir other;
  SQLTerm::release(testing::createTable(other, "t1", testing::columnList({{"N", SQLType::kInteger, 6}})));
  SQLConnection* here = connect();
  SQLConnection* there = connect(nullptr, "JDBC:ODBC:LOMA:" + other.path());
  SQLStmt* sh = statementOf(here);
  SQLStmt* st = statementOf(there);
  ASSERT_EQ(run(sh, "BEGIN"), "");
  ASSERT_EQ(run(sh, new AppendRows(here, "T1", 1, 1)), "");
  SQLErr trouble(jdbcerr::kRecoveryNeeded, "recovery needed, error committing");
  driver_->addError(here->directory(), trouble);

  SQLErr* err = here->commit();
  EXPECT_EQ(codesOf(err), "810");
  delete err;
  EXPECT_EQ(here->hasTransaction(), 0);
  EXPECT_EQ(rowsOf("T1"), "");
  SQLErr* held = here->errors();
  EXPECT_EQ(codesOf(held), "810");  // handed to the connection of that directory
  delete held;

  EXPECT_EQ(run(st, new AppendRows(there, "T1", 5, 1)), "");
  held = there->errors();
  EXPECT_EQ(held, nullptr);
  delete held;
}

TEST_F(ExecutionCore, ASecondDriverCannotUseTheDirectory) {
  ASSERT_NE(connect(), nullptr);
  SQLDriver* second = new SQLDriver;
  EXPECT_EQ(connect(second), nullptr);
  EXPECT_EQ(lastRefusal_, "821");
  SQLTerm::release(second);
}

TEST_F(ExecutionCore, UrlsOfOtherDriversGiveNoConnectionAndNoError) {
  for (const char* url : {"JDBC:ODBC:LOM", "ODBC:LOMA", "JDBC:ODBC:LOMA", "JDBC:ODBC:LOMA:"}) {
    EXPECT_EQ(connect(nullptr, url), nullptr) << url;
    EXPECT_EQ(lastRefusal_, "") << url;
  }
}

int collectPercent(void* context, int32_t percent) {
  static_cast<std::vector<int32_t>*>(context)->push_back(percent);
  return 1;
}

TEST_F(ExecutionCore, ProgressReportsEachChangedPercentOnce) {
  SQLConnection* conn = connect();
  SQLStmt* s = statementOf(conn);
  std::vector<int32_t> seen;
  s->setPercentSink(&collectPercent, &seen);
  ASSERT_EQ(run(s, new AppendRows(conn, "T1", 1, 8)), "");
  // 12, 25, 37, 50, 62, 75, 87, 100: each once; a first 0 would not count.
  EXPECT_EQ(seen, (std::vector<int32_t>{12, 25, 37, 50, 62, 75, 87, 100}));
  EXPECT_EQ(s->lastPercent(), 100);
  EXPECT_EQ(s->reportPercent(100), 1);
  EXPECT_EQ(seen.size(), 8u);
}

TEST_F(ExecutionCore, PreparedTextWithoutPlaceholdersRefusesEverySetterAndRunsAgain) {
  SQLConnection* conn = connect();
  auto* p = new SQLPreparedStatement(conn, "COMMIT");
  EXPECT_EQ(p->parameterCount(), 0u);
  EXPECT_EQ(p->setParameter(0, SQLIntConst::fromInt(1)), 0);
  SQLErr* e = p->pendingErrors();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->text(), "illegal column number 1");
  delete e;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p->execute(), 1) << i;
  EXPECT_EQ(p->hasPendingErrors(), 0);
  conn->removeStatement(p);
  SQLTerm::release(p);
}

}  // namespace
}  // namespace lomasql
