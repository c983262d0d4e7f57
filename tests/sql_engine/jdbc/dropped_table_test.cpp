// Statements whose table another connection drops, and perhaps makes anew,
// between the reading of their text and their run: prepared and not yet run,
// prepared and run before, or waiting for the table's lock while the
// dropper holds it. A run on a table that is gone fails as a missing table
// and changes nothing; the connection's later commits go through; a table
// made anew is read as the text read now reads it: the run works when the
// text fits the new columns and fails as that reading fails when not.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/exec/table_lock.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

// Removal as on Windows, where a file that is open cannot be deleted:
// while set, unlink refuses a file any descriptor of this process has open.
// The drops here run so: a drop that left a descriptor of the table open
// while deleting its files would fail there, or leave the name taken.
// On Windows the system itself refuses so.
std::atomic<bool> g_windowsRemoval{false};
#ifndef _WIN32

bool openInThisProcess(const char* path) {
  struct stat target;
  if (::stat(path, &target) != 0) return false;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  bool open = false;
  while (dirent* e = ::readdir(fds)) {
    const int fd = std::atoi(e->d_name);
    struct stat st;
    if (e->d_name[0] == '.' || fd == ::dirfd(fds) || ::fstat(fd, &st) != 0) continue;
    if (st.st_dev == target.st_dev && st.st_ino == target.st_ino) open = true;
  }
  ::closedir(fds);
  return open;
}

}  // namespace
}  // namespace lomasql

extern "C" int unlink(const char* path) {
  if (lomasql::g_windowsRemoval.load() && lomasql::openInThisProcess(path)) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}
#else
}  // namespace
}  // namespace lomasql
#endif

namespace lomasql {
namespace {

using querytest::Rows;
using testing_jdbc::Connection;
using testing_jdbc::inFrame;
using testing_jdbc::peer;

struct Value {
  int32_t v;
  SQLConst* make() const { return SQLIntConst::fromInt(v); }
};

// One statement on TB: as a prepared text with its values, and as the same
// text with the values written in (for a plain statement).
struct Shape {
  const char* what;
  const char* prepared;
  std::vector<Value> values;
  const char* plain;
  bool query;
};

const Shape kShapes[] = {
    {"INSERT", "INSERT INTO TB (K, V) VALUES (?, ?)", {{7}, {70}}, "INSERT INTO TB (K, V) VALUES (7, 70)", false},
    {"UPDATE", "UPDATE TB SET V = ? WHERE K = ?", {{99}, {1}}, "UPDATE TB SET V = 99 WHERE K = 1", false},
    {"DELETE", "DELETE FROM TB WHERE K = ?", {{1}}, "DELETE FROM TB WHERE K = 1", false},
    {"SELECT", "SELECT V FROM TB WHERE K = ?", {{1}}, "SELECT V FROM TB WHERE K = 1", true},
    {"INSERT of TB's rows into SB", "INSERT INTO SB (K, V) SELECT K, V FROM TB WHERE K > ?", {{0}},
     "INSERT INTO SB (K, V) SELECT K, V FROM TB WHERE K > 0", false},
    {"SELECT of a join", "SELECT SB.V FROM SB, TB WHERE SB.K > TB.K AND TB.K = ?", {{1}},
     "SELECT SB.V FROM SB, TB WHERE SB.K > TB.K AND TB.K = 1", true},
};

// Statements on the table itself, without values.
const Shape kDefinitions[] = {
    {"ALTER TABLE", "ALTER TABLE TB ADD W INTEGER", {}, "ALTER TABLE TB ADD W INTEGER", false},
    {"VERIFY TABLE", "VERIFY TABLE TB", {}, "VERIFY TABLE TB", false},
};

// How the drop meets the statement.
enum class When {
  kPreparedNotRun,  // prepared, the table dropped, then the first run
  kPreparedRan,     // prepared and run once, the table dropped, run again
  kWaitingPrepared, // a prepared run waits for the lock the dropper holds
  kWaitingPlain,    // a plain statement's run waits for that lock
};

const char* nameOf(When w) {
  switch (w) {
    case When::kPreparedNotRun: return "prepared, not yet run";
    case When::kPreparedRan: return "prepared, run before";
    case When::kWaitingPrepared: return "prepared, waiting for the lock";
    case When::kWaitingPlain: return "plain, waiting for the lock";
  }
  return "?";
}

// Waits until n lock requests of the process wait (false when they never do).
bool waitForWaiters(int32_t n) {
  for (int i = 0; i < 10000; ++i) {
    if (SQLLock::waitingCount() == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::string codesOf(const std::vector<testing_jdbc::EngineError>& errors) {
  std::string out;
  for (const auto& e : errors) out += (out.empty() ? "" : ",") + std::to_string(e.code);
  return out;
}

class DroppedTable : public ::testing::Test {
 protected:
  void SetUp() override {
    g_windowsRemoval = true;
    driver_ = testing_jdbc::makeDriver();
    own_ = std::make_unique<Connection>(driver_, dir_.path());
    other_ = std::make_unique<Connection>(driver_, dir_.path());
    ASSERT_TRUE(own_->open() && other_->open());
  }
  void TearDown() override {
    g_windowsRemoval = false;
    own_.reset();
    other_.reset();
    inFrame([&] { return JNIObject::release(driver_), 0; });
  }

  // TB (1, 10), (2, 20) and SB (5, 50), made by the other connection.
  void makeTables() {
    other_->run("DROP TABLE TB");
    other_->run("DROP TABLE SB");
    ASSERT_EQ(other_->run("CREATE TABLE TB (K INTEGER INDEX, V INTEGER)"), "");
    ASSERT_EQ(other_->run("INSERT INTO TB (K, V) VALUES (1, 10)"), "");
    ASSERT_EQ(other_->run("INSERT INTO TB (K, V) VALUES (2, 20)"), "");
    ASSERT_EQ(other_->run("CREATE TABLE SB (K INTEGER, V INTEGER)"), "");
    ASSERT_EQ(other_->run("INSERT INTO SB (K, V) VALUES (5, 50)"), "");
  }

  // Runs the shape on the own connection: "" for success, else the codes of
  // its errors. rows receives a query's rows.
  std::string runShape(const Shape& shape, When when, jint prepared, Rows* rows = nullptr) {
    int count = 0;
    Rows got;
    if (when == When::kWaitingPlain) {
      if (!shape.query) {
        const std::string failed = own_->run(shape.plain, &count);
        return failed.empty() ? "" : codesOf(own_->lastErrors());
      }
      got = own_->runQuery(shape.plain);
    } else {
      got = own_->runPrepared(prepared, shape.values, shape.query, &count);
    }
    if (got.size() == 1 && !got[0].empty() && got[0][0].rfind("<failed", 0) == 0) return codesOf(own_->lastErrors());
    if (rows != nullptr) *rows = got;
    return "";
  }

  // Prepares the shape in a slot of its own (so every case starts with a
  // statement not yet run) and, for kPreparedRan, runs it once (its changes
  // rolled back); then sets the own connection's auto-commit.
  jint ready(const Shape& shape, When when, int autoCommit = 1) {
    jint p = 0;
    if (when != When::kWaitingPlain) p = own_->prepared(slot_++, shape.prepared);
    if (when == When::kPreparedRan) {
      own_->setAutoCommit(0);
      EXPECT_EQ(runShape(shape, when, p), "") << "the run before the drop";
      own_->rollback();
    }
    own_->setAutoCommit(autoCommit);
    return p;
  }

  // Runs the shape while the other connection drops TB and runs `after` (a
  // new TB, say): for the waiting cases the run starts while the other
  // connection holds TB's lock and waits for it through the drop.
  std::string runAcrossDrop(const Shape& shape, When when, jint prepared, const std::vector<std::string>& after,
                            Rows* rows = nullptr) {
    if (when == When::kPreparedNotRun || when == When::kPreparedRan) {
      EXPECT_EQ(other_->run("DROP TABLE TB"), "");
      for (const std::string& s : after) EXPECT_EQ(other_->run(s), "") << s;
      return runShape(shape, when, prepared, rows);
    }
    // The other connection holds TB's lock as its transaction would (as the
    // holder of its changes); its DROP is granted over it, the run waits.
    // The test's own native frame stays open while it keeps the lock: no
    // heap compaction moves the lock meanwhile.
    JniFrame keepsTheLock;
    SQLLock* lock = [&] {
      SQLConnection* holder = peer<SQLConnection>(other_->handle());
      int wrong = 0;
      SQLFile* file = holder->tables()->openTable("TB", &wrong, 0);
      if (file == nullptr) return static_cast<SQLLock*>(nullptr);
      auto* l = static_cast<SQLLock*>(file->synchronizer()->lock()->addRef());
      SQLTerm::release(file);
      l->lockUpdate(holder);
      return l;
    }();
    EXPECT_NE(lock, nullptr);
    if (lock == nullptr) return "no lock";
    std::string outcome = "not run";
    std::thread run([&] { outcome = runShape(shape, when, prepared, rows); });
    const bool waits = waitForWaiters(1);
    EXPECT_TRUE(waits) << "the run does not wait for the lock";
    if (waits) {
      EXPECT_EQ(other_->run("DROP TABLE TB"), "");
      for (const std::string& s : after) EXPECT_EQ(other_->run(s), "") << s;
    }
    lock->releaseUpdate(peer<SQLConnection>(other_->handle()));
    SQLTerm::release(lock);
    run.join();
    return outcome;
  }

  // Runs `waiting` on a thread while the other connection holds TB's lock,
  // and `meanwhile` once the run waits for it; the run's outcome.
  std::string whileWaitingForTB(const std::function<std::string()>& waiting, const std::function<void()>& meanwhile) {
    JniFrame keepsTheLock;  // no compaction moves the lock meanwhile
    SQLConnection* holder = peer<SQLConnection>(other_->handle());
    int wrong = 0;
    SQLFile* file = holder->tables()->openTable("TB", &wrong, 0);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return "no table";
    auto* lock = static_cast<SQLLock*>(file->synchronizer()->lock()->addRef());
    SQLTerm::release(file);
    lock->lockUpdate(holder);
    std::string outcome = "not run";
    std::thread run([&] { outcome = waiting(); });
    const bool waits = waitForWaiters(1);
    EXPECT_TRUE(waits) << "the run does not wait for the lock";
    if (waits) meanwhile();
    lock->releaseUpdate(holder);
    SQLTerm::release(lock);
    run.join();
    return outcome;
  }

  Rows rowsOf(const std::string& query) { return other_->runQuery(query); }

  testing::TempDir dir_;
  jint driver_ = 0;
  std::unique_ptr<Connection> own_;
  std::unique_ptr<Connection> other_;
  size_t slot_ = 0;
};

constexpr When kEveryWhen[] = {When::kPreparedNotRun, When::kPreparedRan, When::kWaitingPrepared,
                               When::kWaitingPlain};

// A run on a table dropped since its text was read fails as a table that is
// not there (-141) and leaves nothing behind: no row in SB, nothing in the
// transaction that its commit would have to write. The connection commits
// its next changes as before.
TEST_F(DroppedTable, ARunOnATableDroppedSinceItWasReadFailsAsMissing) {
  std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
  shapes.insert(shapes.end(), std::begin(kDefinitions), std::end(kDefinitions));
  for (const Shape& shape : shapes) {
    for (const When when : kEveryWhen) {
      for (const int autoCommit : {1, 0}) {
        SCOPED_TRACE(std::string(shape.what) + ", " + nameOf(when) + (autoCommit != 0 ? ", auto-commit" : ""));
        makeTables();
        const jint p = ready(shape, when, autoCommit);
        const std::string failed = runAcrossDrop(shape, when, p, {});
        EXPECT_EQ(failed.substr(0, 4), "-141") << failed;
        EXPECT_EQ(own_->commit(), "");
        EXPECT_EQ(own_->run("INSERT INTO SB (K, V) VALUES (6, 60)"), "");
        EXPECT_EQ(own_->commit(), "");
        own_->setAutoCommit(1);
        EXPECT_EQ(rowsOf("SELECT K, V FROM SB ORDER BY K"), (Rows{{"5", "50"}, {"6", "60"}}));
        rowsOf("SELECT * FROM TB");
        EXPECT_EQ(codesOf(other_->lastErrors()), "-141");
      }
    }
  }
}

// TB made anew with its columns in another order, another before them and a
// row of its own: the run reads the new table, as the text read now does.
TEST_F(DroppedTable, ARunOnATableMadeAnewThatFitsItsTextReadsTheNewTable) {
  struct Expected {
    Rows result;  // a query's rows
    Rows t, s;    // TB's and SB's rows afterwards
  };
  const Expected expected[] = {
      {{}, {{"1", "11"}, {"7", "70"}}, {{"5", "50"}}},
      {{}, {{"1", "99"}}, {{"5", "50"}}},
      {{}, {}, {{"5", "50"}}},
      {{{"11"}}, {{"1", "11"}}, {{"5", "50"}}},
      {{}, {{"1", "11"}}, {{"1", "11"}, {"5", "50"}}},
      {{{"50"}}, {{"1", "11"}}, {{"5", "50"}}},
  };
  static_assert(std::size(expected) == std::size(kShapes));
  const std::vector<std::string> madeAnew = {"CREATE TABLE TB (PAD CHAR(30), V INTEGER, K INTEGER INDEX)",
                                             "INSERT INTO TB (K, V, PAD) VALUES (1, 11, 'new')"};
  for (size_t i = 0; i < std::size(kShapes); ++i) {
    const Shape& shape = kShapes[i];
    for (const When when : kEveryWhen) {
      SCOPED_TRACE(std::string(shape.what) + ", " + nameOf(when));
      makeTables();
      const jint p = ready(shape, when);
      Rows result;
      EXPECT_EQ(runAcrossDrop(shape, when, p, madeAnew, &result), "");
      if (shape.query) { EXPECT_EQ(result, expected[i].result); }
      EXPECT_EQ(rowsOf("SELECT K, V FROM TB ORDER BY K"), expected[i].t);
      EXPECT_EQ(rowsOf("SELECT K, V FROM SB ORDER BY K"), expected[i].s);
    }
  }
}

// TB made anew without the column K that every shape names: the run fails as
// reading its text now fails, and changes nothing.
TEST_F(DroppedTable, ARunOnATableMadeAnewThatNoLongerFitsFailsAsItsTextNowFails) {
  const std::vector<std::string> madeAnew = {"CREATE TABLE TB (V INTEGER INDEX, W INTEGER)",
                                             "INSERT INTO TB (V, W) VALUES (1, 11)"};
  for (const Shape& shape : kShapes) {
    for (const When when : kEveryWhen) {
      SCOPED_TRACE(std::string(shape.what) + ", " + nameOf(when));
      makeTables();
      const jint p = ready(shape, when);
      const std::string failed = runAcrossDrop(shape, when, p, madeAnew);
      // The same text read now, by a statement of its own (whose values
      // find no cells to go to: only the first error is the reading's).
      const std::string now = runShape(shape, when, when == When::kWaitingPlain ? 0 : own_->prepared(slot_++, shape.prepared));
      EXPECT_FALSE(now.empty());
      EXPECT_EQ(failed.substr(0, failed.find(',')), now.substr(0, now.find(',')));
      EXPECT_EQ(rowsOf("SELECT V, W FROM TB"), (Rows{{"1", "11"}}));
      EXPECT_EQ(rowsOf("SELECT K, V FROM SB"), (Rows{{"5", "50"}}));
      EXPECT_EQ(own_->commit(), "");
    }
  }
}

// A table just made by another connection, whose file object the CREATE
// registered is still held unopened (the creating statement holds it until
// its end) when this connection opens the table with a file object of its
// own, changes it and commits: the commits reach the table and the
// directory needs no recovery afterwards.
TEST_F(DroppedTable, CommitsGoThroughWhileTheCreatingStatementHoldsItsFileObject) {
  struct Step {
    const char* change;
    Rows after;
  };
  const Step steps[] = {
      {"INSERT INTO TB (K, V) VALUES (1, 10)", {{"1", "10"}}},
      {"INSERT INTO TB (K, V) VALUES (2, 20)", {{"1", "10"}, {"2", "20"}}},
      {"UPDATE TB SET V = 11 WHERE K = 1", {{"1", "11"}, {"2", "20"}}},
      {"DELETE FROM TB WHERE K = 2", {{"1", "11"}}},
  };
  for (const int autoCommit : {1, 0}) {
    SCOPED_TRACE(autoCommit != 0 ? "auto-commit" : "commit");
    other_->run("DROP TABLE TB");
    ASSERT_EQ(other_->run("CREATE TABLE TB (K INTEGER INDEX, V INTEGER)"), "");
    // Kept through the test's own native frame: no heap compaction moves
    // the file object meanwhile.
    JniFrame keepsTheFile;
    SQLFile* made = [&] {
      SQLTables* tables = peer<SQLConnection>(other_->handle())->tables();
      String path;
      tables->resolvePath("TB", path, 0, 0);
      SQLFile* f = tables->files()->findFree(path.data(), nullptr);
      return f != nullptr ? static_cast<SQLFile*>(f->addRef()) : nullptr;
    }();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->isOpen(), 0);
    own_->setAutoCommit(autoCommit);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.change);
      EXPECT_EQ(own_->run(step.change), "");
      EXPECT_EQ(own_->commit(), "");
      EXPECT_EQ(rowsOf("SELECT K, V FROM TB ORDER BY K"), step.after);
    }
    own_->setAutoCommit(1);
    SQLTerm::release(made);
    Connection later(driver_, dir_.path());
    EXPECT_TRUE(later.open()) << (later.lastErrors().empty() ? "" : later.lastErrors()[0].shown);
  }
}

// A name this connection opened as a table, which another connection then
// dropped: the connection reads and makes the name anew as any other
// connection does. CREATE VIEW writes the view's own file (not the table
// file of the name), the view reads and drops as a view, and a table file
// of the name that cannot be read fails as that table, not as a view.
TEST_F(DroppedTable, ANameKnownAsATableDroppedByAnotherConnectionIsReadAnew) {
  makeTables();
  ASSERT_EQ(own_->runQuery("SELECT K, V FROM TB ORDER BY K"), (Rows{{"1", "10"}, {"2", "20"}}));
  ASSERT_EQ(other_->run("DROP TABLE TB"), "");
  EXPECT_EQ(own_->run("CREATE VIEW TB (K) AS SELECT K FROM SB"), "");
  EXPECT_TRUE(std::filesystem::exists(dir_.file("tb.vw")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("tb.dbf")));
  EXPECT_EQ(own_->runQuery("SELECT K FROM TB"), (Rows{{"5"}}));
  EXPECT_EQ(rowsOf("SELECT K FROM TB"), (Rows{{"5"}}));
  EXPECT_EQ(own_->run("DROP VIEW TB"), "");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("tb.vw")));

  makeTables();
  ASSERT_EQ(own_->runQuery("SELECT K, V FROM TB ORDER BY K"), (Rows{{"1", "10"}, {"2", "20"}}));
  ASSERT_EQ(other_->run("DROP TABLE TB"), "");
  {
    // A table file of the name that is no table file (half written, say).
    std::ofstream damaged(dir_.file("tb.dbf"), std::ios::binary);
    damaged << std::string(600, 'x');
  }
  Connection fresh(driver_, dir_.path());
  ASSERT_TRUE(fresh.open());
  fresh.runQuery("SELECT K FROM TB");
  const std::string expected = codesOf(fresh.lastErrors());
  EXPECT_NE(expected.substr(0, 4), "-131");
  own_->runQuery("SELECT K FROM TB");
  EXPECT_EQ(codesOf(own_->lastErrors()), expected);
}

// A result set open on this connection while another drops TB and makes it
// anew with other columns: its rows were read by the run, so it gives the
// old rows to their end; the next run of its statement reads the new table.
TEST_F(DroppedTable, AnOpenResultSetKeepsTheRowsOfItsRunAcrossADrop) {
  makeTables();
  const jint p = own_->prepared(slot_++, "SELECT K, V FROM TB ORDER BY K");
  const jint rs = inFrame([&] {
    SQLPreparedStatement* q = peer<SQLPreparedStatement>(p);
    return q->executeQuery() != 0 && q->resultSet() != nullptr ? q->resultSet()->handle() : jint{0};
  });
  ASSERT_NE(rs, 0);
  auto nextRow = [&] {
    return inFrame([&] {
      SQLResultSet* r = peer<SQLResultSet>(rs);
      if (r == nullptr || r->next() == 0) return std::string("end");
      std::string row;
      for (int32_t c = 1; c <= 2; ++c) {
        SQLConst* v = r->columnValue(c);
        String text;
        if (v != nullptr) v->appendText(text);
        row += std::string(v != nullptr ? text.data() : "?") + (c == 1 ? "," : "");
      }
      return row;
    });
  };
  EXPECT_EQ(nextRow(), "1,10");
  ASSERT_EQ(other_->run("DROP TABLE TB"), "");
  ASSERT_EQ(other_->run("CREATE TABLE TB (PAD CHAR(30), V INTEGER, K INTEGER INDEX)"), "");
  ASSERT_EQ(other_->run("INSERT INTO TB (K, V, PAD) VALUES (9, 90, 'new')"), "");
  EXPECT_EQ(nextRow(), "2,20");
  EXPECT_EQ(nextRow(), "end");
  inFrame([&] { return peer<SQLResultSet>(rs)->close(); });
  int count = 0;
  EXPECT_EQ(own_->runPrepared(p, std::vector<Value>{}, true, &count), (Rows{{"9", "90"}}));
}

// Changes this connection has not committed hold TB: another connection's
// DROP waits for the commit, which writes them to the table they were made
// in; the table made anew after the drop holds none of them.
TEST_F(DroppedTable, PendingChangesMakeADropWaitAndNeverReachATableMadeAnew) {
  for (const char* change : {"INSERT INTO TB (K, V) VALUES (7, 70)", "UPDATE TB SET V = 11 WHERE K = 1",
                             "DELETE FROM TB WHERE K = 1"}) {
    SCOPED_TRACE(change);
    makeTables();
    own_->setAutoCommit(0);
    ASSERT_EQ(own_->run(change), "");
    std::string dropped = "not run";
    std::thread dropper([&] {
      dropped = other_->run("DROP TABLE TB");
      if (dropped.empty()) {
        EXPECT_EQ(other_->run("CREATE TABLE TB (K INTEGER INDEX, V INTEGER)"), "");
        EXPECT_EQ(other_->run("INSERT INTO TB (K, V) VALUES (1, 100)"), "");
      }
    });
    EXPECT_TRUE(waitForWaiters(1)) << "the drop does not wait for the transaction";
    EXPECT_EQ(own_->commit(), "");
    own_->setAutoCommit(1);
    dropper.join();
    EXPECT_EQ(dropped, "");
    EXPECT_EQ(rowsOf("SELECT K, V FROM TB ORDER BY K"), (Rows{{"1", "100"}}));
    EXPECT_EQ(rowsOf("SELECT K, V FROM TB WHERE K + 0 >= 0 ORDER BY K"), (Rows{{"1", "100"}}));
  }
}

// A statement waiting for TB's lock has the table open: the holder's ALTER
// that adds or drops a column (a middle one, or the one the statement
// searches) is refused as the file in use, and the statement then runs on
// the columns it read.
TEST_F(DroppedTable, AnAlterIsRefusedWhileAStatementWaitsForTheTable) {
  struct Case {
    const char* statement;
    Rows rows;          // a query's rows
    const char* after;  // M and V of the row K = 1 afterwards
  };
  const Case cases[] = {
      {"SELECT V FROM TB WHERE K = 1", {{"10"}}, "m1,10"},
      {"SELECT K, M, V FROM TB ORDER BY K", {{"1", "m1", "10"}, {"2", "m2", "20"}}, "m1,10"},
      {"UPDATE TB SET V = 77 WHERE K = 1", {}, "m1,77"},
  };
  for (const char* alter : {"ALTER TABLE TB DROP M", "ALTER TABLE TB DROP K", "ALTER TABLE TB ADD W INTEGER"}) {
    for (const Case& c : cases) {
      for (const bool prepared : {false, true}) {
        SCOPED_TRACE(std::string(alter) + " | " + c.statement + (prepared ? " (prepared)" : ""));
        other_->run("DROP TABLE TB");
        ASSERT_EQ(other_->run("CREATE TABLE TB (K INTEGER INDEX, M CHAR(6), V INTEGER)"), "");
        ASSERT_EQ(other_->run("INSERT INTO TB (K, M, V) VALUES (1, 'm1', 10)"), "");
        ASSERT_EQ(other_->run("INSERT INTO TB (K, M, V) VALUES (2, 'm2', 20)"), "");
        const bool query = std::string(c.statement).rfind("SELECT", 0) == 0;
        const jint p = prepared ? own_->prepared(slot_++, c.statement) : 0;
        Rows rows;
        std::string altered;
        const std::string outcome = whileWaitingForTB(
            [&] {
              int count = 0;
              if (prepared) {
                rows = own_->runPrepared(p, std::vector<Value>{}, query, &count);
                const bool failed = !rows.empty() && !rows[0].empty() && rows[0][0].rfind("<failed", 0) == 0;
                return failed ? rows[0][0] : std::string();
              }
              if (!query) return own_->run(c.statement, &count);
              rows = own_->runQuery(c.statement);
              return std::string();
            },
            [&] { altered = other_->run(alter); });
        EXPECT_NE(altered.find("[-191]"), std::string::npos) << altered;
        EXPECT_EQ(outcome, "");
        if (query) { EXPECT_EQ(rows, c.rows); }
        const Rows now = rowsOf("SELECT M, V FROM TB WHERE K = 1");
        ASSERT_EQ(now.size(), 1u);
        EXPECT_EQ(now[0][0] + "," + now[0][1], c.after);
      }
    }
  }
}

}  // namespace
}  // namespace lomasql
