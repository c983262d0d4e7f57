// Statements read while another connection rewrites their table (ALTER
// TABLE ... ADD, DROP): the rewrite found the table free, closes its file
// objects, writes the new files and swaps them in, and stands every file
// object on them again. A statement read meanwhile was read over the old
// files, or had its file object closed under it; run after the rewrite it
// must run as its text reads the new table, not over the columns' old
// places (V moved from the third field to the second), and a column the
// table has before and after must never be missing.
//
// The interleavings are forced: the statement is read from inside the
// rewrite (at the rewriting statement's first progress report, or at the
// closing of the table's file objects, through test seams).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/exec/table_lock.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_table.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

using querytest::Rows;
using testing_jdbc::Connection;

// Waits until n lock requests of the process wait (false when they never do).
bool waitForWaiters(int32_t n) {
  for (int i = 0; i < 10000; ++i) {
    if (SQLLock::waitingCount() == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Waits at most 10 s for done(); its last answer.
bool waitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// A reading that takes a file object of the table (open) just after the
// rewrite found the table free, and that the rewrite closes before the
// reading reads the object's columns: the rewrite, at its check, starts the
// reading and waits until it holds its file object; the reading waits there
// until the rewrite has closed the table's file objects.
struct ReadingAcrossTheClose {
  enum Stage : int { kNone, kStarted, kReaderHoldsFile, kFilesClosed };
  std::atomic<int> stage{kNone};
  std::function<void()> startReading;
  static ReadingAcrossTheClose* current;

  static void rewriteClosesFiles(SQLFile*) {
    ReadingAcrossTheClose* me = current;
    int none = kNone;
    if (me == nullptr || !me->stage.compare_exchange_strong(none, kStarted)) return;
    me->startReading();
    EXPECT_TRUE(waitUntil([&] { return me->stage.load() >= kReaderHoldsFile; })) << "the reading took no file object";
  }
  static void readingTookFile(SQLFile*) {
    ReadingAcrossTheClose* me = current;
    int started = kStarted;
    if (me == nullptr || !me->stage.compare_exchange_strong(started, kReaderHoldsFile)) return;
    EXPECT_TRUE(waitUntil([&] { return me->stage.load() >= kFilesClosed; })) << "the rewrite closed no file";
  }
};
ReadingAcrossTheClose* ReadingAcrossTheClose::current = nullptr;

// Runs its function once, at the first progress report it is given.
struct OnFirstReport {
  std::function<void()> run;
  int reports = 0;
  static int sink(void* self, int32_t) {
    auto* me = static_cast<OnFirstReport*>(self);
    if (me->reports++ == 0) me->run();
    return 1;
  }
};

class RewrittenTable : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = testing_jdbc::makeDriver();
    rewriter_ = std::make_unique<Connection>(driver_, dir_.path());
    reader_ = std::make_unique<Connection>(driver_, dir_.path());
    ASSERT_TRUE(rewriter_->open() && reader_->open());
  }
  void TearDown() override {
    rewriter_.reset();
    reader_.reset();
    testing_jdbc::inFrame([&] { return JNIObject::release(driver_), 0; });
  }

  // The rewriter's ALTER TABLE, with `meanwhile` run from inside it once
  // the table's old files are closed and the new ones are being written.
  std::string rewriteWhile(const std::string& rewrite, const std::function<void()>& meanwhile) {
    OnFirstReport report{meanwhile};
    rewriter_->setPercentSink(&OnFirstReport::sink, &report);
    const std::string failed = rewriter_->run(rewrite);
    rewriter_->setPercentSink(nullptr, nullptr);
    EXPECT_GT(report.reports, 0) << "the rewrite reported no progress";
    return failed;
  }

  testing::TempDir dir_;
  jint driver_ = 0;
  std::unique_ptr<Connection> rewriter_;
  std::unique_ptr<Connection> reader_;
};

TEST_F(RewrittenTable, AStatementReadDuringTheRewriteRunsOverTheNewColumns) {
  enum class When {
    kPreparedFirstRun,  // prepared during the rewrite, first run after it
    kPreparedRanBefore, // ran before; run again during the rewrite, it waits for the table
    kPlainWaiting,      // a plain statement read during the rewrite waits for the table
  };
  struct Case {
    const char* name;
    When when;
    const char* query;
    Rows rows;
  };
  const Case cases[] = {
      {"prepared, first run after", When::kPreparedFirstRun, "SELECT V FROM @ WHERE K = 2", {{"20"}}},
      {"prepared, run before and during", When::kPreparedRanBefore, "SELECT V FROM @ WHERE K = 2", {{"20"}}},
      {"plain, waiting", When::kPlainWaiting, "SELECT V FROM @ WHERE K = 2", {{"20"}}},
      {"plain, waiting, every column", When::kPlainWaiting, "SELECT * FROM @ WHERE K < 3 ORDER BY K",
       {{"0", "0"}, {"1", "10"}, {"2", "20"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = "T" + std::to_string(n++);
    auto with = [&](const std::string& text) { return testing_jdbc::withTable(text, table); };
    ASSERT_EQ(rewriter_->run(with("CREATE TABLE @ (K INTEGER INDEX, W CHAR(10), V INTEGER)")), "");
    for (int k = 0; k < 20; ++k) {
      const std::string key = std::to_string(k);
      ASSERT_EQ(rewriter_->run(with("INSERT INTO @ (K, W, V) VALUES (" + key + ", 'w" + key + "', " +
                                    std::to_string(10 * k) + ")")),
                "");
    }
    const std::string query = with(c.query);
    jint prepared = 0;
    if (c.when == When::kPreparedRanBefore) {
      prepared = reader_->prepared(n, query);
      EXPECT_EQ(reader_->runPrepared(prepared, true, nullptr), (Rows{{"20"}}));
    }
    Rows rows{{"not run"}};
    std::thread waiting;
    const std::string failed = rewriteWhile(with("ALTER TABLE @ DROP W"), [&] {
      if (c.when == When::kPreparedFirstRun) {
        prepared = reader_->prepared(n, query);
        return;
      }
      waiting = std::thread([&] {
        rows = c.when == When::kPlainWaiting
                   ? reader_->runQuery(query)
                   : reader_->runPrepared(prepared, true, nullptr);
      });
      EXPECT_TRUE(waitForWaiters(1)) << "the run does not wait for the table";
    });
    EXPECT_EQ(failed, "");
    if (waiting.joinable()) waiting.join();
    if (c.when == When::kPreparedFirstRun) rows = reader_->runPrepared(prepared, true, nullptr);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(reader_->runQuery(query), c.rows) << "read anew";
  }
}

// The rewrite (adding a column, dropping one) found the table free, and the
// reading took a file object of it at once and had it closed under it: it
// once failed "-143 column name V undefined" for a column the table has
// before and after. It waits for the rewrite and reads the new table.
TEST_F(RewrittenTable, AReadingWhoseFileObjectTheRewriteClosesReadsTheTable) {
  const char* const rewrites[] = {"ALTER TABLE @ ADD EXTRA INTEGER", "ALTER TABLE @ DROP W"};
  int n = 0;
  for (const char* rewrite : rewrites) {
    SCOPED_TRACE(rewrite);
    const std::string table = "R" + std::to_string(n++);
    auto with = [&](const std::string& text) { return testing_jdbc::withTable(text, table); };
    ASSERT_EQ(rewriter_->run(with("CREATE TABLE @ (K INTEGER INDEX, W CHAR(10), V INTEGER)")), "");
    for (int k = 0; k < 20; ++k) {
      ASSERT_EQ(rewriter_->run(with("INSERT INTO @ (K, W, V) VALUES (" + std::to_string(k) + ", 'w', " +
                                    std::to_string(10 * k) + ")")),
                "");
    }
    const std::string query = with("SELECT V FROM @ WHERE K = 2");
    ASSERT_EQ(reader_->runQuery(query), (Rows{{"20"}}));  // leaves an open file object free
    ReadingAcrossTheClose plan;
    std::atomic<bool> read{false};
    Rows rows{{"not run"}};
    std::thread reading;
    plan.startReading = [&] {
      reading = std::thread([&] {
        rows = reader_->runQuery(query);
        read = true;
      });
    };
    ReadingAcrossTheClose::current = &plan;
    SQLFile::setSharedCloseHook(&ReadingAcrossTheClose::rewriteClosesFiles);
    SQLTable::setFileTakenHook(&ReadingAcrossTheClose::readingTookFile);
    const std::string failed = rewriteWhile(with(rewrite), [&] {
      plan.stage = ReadingAcrossTheClose::kFilesClosed;
      EXPECT_TRUE(waitUntil([&] { return read.load() || SQLLock::waitingCount() == 1; }));
    });
    SQLFile::setSharedCloseHook(nullptr);
    SQLTable::setFileTakenHook(nullptr);
    ReadingAcrossTheClose::current = nullptr;
    if (reading.joinable()) reading.join();
    EXPECT_EQ(failed, "");
    EXPECT_EQ(plan.stage.load(), ReadingAcrossTheClose::kFilesClosed);
    EXPECT_EQ(rows, (Rows{{"20"}}));
  }
}

}  // namespace
}  // namespace lomasql
