// A commit and its recovery under power cuts, over a table with an index
// and a memo column: the power goes at every write
// and flush of a commit (log, apply, clear) and then of the recovery that
// follows it, each with several torn outcomes; the same over a run of
// commits through one log file whose clears are left to the system's cache
// (so a cut may leave the last log, already applied, to be replayed); and a
// writer process killed at random points of a run of commits. After
// recovery every acknowledged commit is present, no commit is half applied,
// VERIFY passes and an index scan finds the rows a full scan finds.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "sql_engine/sql/txn/virtual_file.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using Rows = std::map<int, std::string>;  // N -> C of the live rows

SQLConst* chars(const char* text) { return SQLCharConst::create(text, std::strlen(text)); }

// The memo M of a row whose C is c: long enough to take blocks of its own
// for some rows, packed beside others for the rest, so that a commit
// appends memo blocks as well as records.
std::string memoOf(const std::string& c) {
  std::string m = "m:" + c;
  const size_t length = c.size() % 3 == 0 ? 700 : 40;
  while (m.size() < length) m += c;
  m.resize(length);
  return m;
}

class CommitPowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    url_ = "JDBC:ODBC:LOMA:" + dir_.path();
    for (int i = 1; i <= 20; ++i) before_[i] = "r" + std::to_string(i);
    after_ = before_;
    after_.erase(4);
    after_.erase(9);
    after_[12] = "upd";
    for (int i = 101; i <= 103; ++i) after_[i] = "n" + std::to_string(i);
  }

  void freshTable() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path(), ec)) std::filesystem::remove(e.path(), ec);
    SQLDBFFile* file = testing::createTable(
        dir_, "t",
        testing::columnList({{"N", SQLType::kInteger, 5, 0, SQLColumn::kIndexed}, {"C", SQLType::kChar, 8},
                             {"M", SQLType::kText, 0}}));
    for (const auto& [n, c] : before_) {
      testing::appendRow(file, {SQLIntConst::fromInt(n), chars(c.c_str()), chars(memoOf(c).c_str())});
    }
    EXPECT_EQ(file->flush(), 1);
    SQLTerm::release(file);
    dropLog();
    SQLRecoveryFile* log = new SQLRecoveryFile(url_.c_str(), "JDBC:ODBC:LOMA", 1);
    EXPECT_EQ(log->clear(), nullptr);
    SQLTerm::release(log);
  }

  // The log file object lives across commits, as in the driver's registry:
  // a clear it leaves pending stays pending until the next commit or until
  // it is let go (which settles it). Let go after a power cut was applied.
  void dropLog() {
    SQLTerm::release(log_);
    log_ = nullptr;
  }

  // Runs the transaction and its commit; true when the commit reported success.
  // With n > 0 the transaction inserts the rows (n, "k<n>") .. (n + count - 1, ...) instead;
  // with shift != 0 it adds shift to the indexed N of every row in one UPDATE instead.
  bool commit(int n = 0, int count = 1, int shift = 0) {
    auto* tables = new SQLTables(dir_.path().c_str(), 10, nullptr);
    int wrong = 0;
    SQLFile* file = tables->openTable("T", &wrong, 0);
    EXPECT_NE(file, nullptr);
    SQLSynchronizer* sync = file->synchronizer();
    auto* conn = new SQLTerm;
    bool ok = sync->lockUpdate(conn) == nullptr;
    SQLTerms* columns = file->columns();
    auto all = new SQLTerms(deleteObjects, 3);
    for (uint32_t c = 0; c < 3; ++c) all->append(columns->at(c)->addRef());
    if (shift != 0) {
      SQLTerm::release(all);
      auto* key = new SQLTerms(deleteObjects, 1);
      key->append(columns->at(0)->addRef());
      sync->beginUpdate("T", file->columnCount(), key, file->recordCount(), file->freeRecordCount());
      uint32_t recNo = 0;
      for (const auto& row : before_) {
        auto* u = new SQLRecord(++recNo, 1);
        u->setValue(0, SQLIntConst::fromInt(row.first + shift));
        delete sync->addRecord(u);
      }
      sync->endUpdate();
    } else {
      sync->beginInsert("T", file->columnCount(), all, file->recordCount(), file->freeRecordCount());
    }
    for (int k = n > 0 ? n : 101; shift == 0 && k <= (n > 0 ? n + count - 1 : 103); ++k) {
      auto* r = new SQLRecord(0, 3);
      const std::string c = (n > 0 ? "k" : "n") + std::to_string(k);
      r->setValue(0, SQLIntConst::fromInt(k));
      r->setValue(1, chars(c.c_str()));
      r->setValue(2, chars(memoOf(c).c_str()));
      delete sync->addRecord(r);
    }
    if (shift == 0) sync->endInsert();
    if (n == 0 && shift == 0) {
      sync->beginDelete("T", file->columnCount(), file->recordCount(), file->freeRecordCount());
      sync->deleteRecord(4);
      sync->deleteRecord(9);
      sync->endDelete();
      auto* textColumns = new SQLTerms(deleteObjects, 2);
      textColumns->append(columns->at(1)->addRef());
      textColumns->append(columns->at(2)->addRef());
      sync->beginUpdate("T", file->columnCount(), textColumns, file->recordCount(), file->freeRecordCount());
      auto* u = new SQLRecord(12, 2);
      u->setValue(0, chars("upd"));
      u->setValue(1, chars(memoOf("upd").c_str()));
      delete sync->addRecord(u);
      sync->endUpdate();
    }

    // The commit: exclusive lock, numbers fixed, log on disk, applied,
    // cleared (the clear left to the system's cache, as the connection does).
    auto* list = new SQLTerms(deleteObjects, 1);
    list->append(sync->addRef());
    if (log_ == nullptr) log_ = new SQLRecoveryFile(url_.c_str(), "JDBC:ODBC:LOMA", 1);
    SQLRecoveryFile* log = log_;
    ok = ok && lockTablesExclusive(list, conn) == nullptr;
    ok = ok && sync->prepareCommit() == 1;
    if (ok) {
      SQLErr* err = log->write(list);
      ok = err == nullptr;
      delete err;
    }
    if (ok) {
      ok = sync->applyBuffer() == 1;
    } else {
      sync->dropBuffer();
    }
    if (ok) {
      SQLErr* err = log->clearApplied();
      ok = err == nullptr;
      delete err;
    }
    sync->dropBuffer();
    unlockTablesExclusive(list, conn);
    releaseUpdateLocks(list, conn);
    SQLTerm::release(list);
    SQLTerm::release(conn);
    SQLTerm::release(file);
    SQLTerm::release(tables);
    return ok;
  }

  // The recover run: replays a log, packs, flushes, clears. True when it
  // finished (or found nothing to do).
  bool recover() {
    auto* tables = new SQLTables(dir_.path().c_str(), 10, nullptr);
    auto* log = new SQLRecoveryFile(url_.c_str(), "JDBC:ODBC:LOMA", 1);
    Vector loaded(keepObjects, 2);
    SQLErr* err = log->read(&loaded, tables);
    bool ok = err == nullptr;
    if (err != nullptr) ++broken_;
    delete err;
    for (uint32_t i = 0; ok && i < loaded.count(); ++i) {
      auto* buffer = static_cast<SQLVirtualFile*>(loaded.at(i));
      int wrong = 0;
      SQLFile* file = tables->openTable(buffer->tableName(), &wrong, 1);
      ok = file != nullptr && file->applyTransaction(buffer, 1) == 1 && file->flush() == 1 &&
           file->reorganize(1, 0) == 1 && file->flush() == 1;
      SQLTerm::release(file);
    }
    for (uint32_t i = 0; i < loaded.count(); ++i) delete static_cast<SQLVirtualFile*>(loaded.at(i));
    if (ok && (loaded.count() != 0 || log->discardedIncomplete() != 0)) {
      err = log->clear();
      ok = err == nullptr;
      delete err;
    }
    SQLTerm::release(log);
    SQLTerm::release(tables);
    return ok;
  }

  // The table's live rows by a full scan; checks VERIFY and an index scan.
  Rows inspect() {
    auto* tables = new SQLTables(dir_.path().c_str(), 10, nullptr);
    int wrong = 0;
    SQLFile* file = tables->openTable("T", &wrong, 0);
    Rows rows;
    if (file == nullptr) {
      ADD_FAILURE() << "table does not open";
      SQLTerm::release(tables);
      return rows;
    }
    char* fault = file->verify(0);
    if (fault != nullptr) {
      ADD_FAILURE() << "VERIFY: " << fault;
      ++broken_;
      Heap::hpDelete(fault);
    }
    for (int ok = file->firstRecord(); ok == 1; ok = file->nextRecord()) {
      SQLConst* n = file->getValue(0);
      const std::string c = testing::textOf(file->getValue(1));
      // A row's memo belongs to its row: the commit that wrote the one wrote the other.
      const std::string m = testing::textOf(file->getValue(2));
      rows[n != nullptr ? n->asInt() : -1] = m == memoOf(c) ? c : c + " with memo '" + m + "'";
      SQLTerm::release(n);
    }
    size_t hits = 0;
    SQLColumn* n = file->columns()->at(0)->asColumn();
    if (file->openIndexFor(n) == 1 &&
        file->indexSearch(n->index(), SQLIntConst::fromInt(-99999), SQLIntConst::fromInt(99999), 0) == 1) {
      for (int ok = file->firstHit(); ok == 1; ok = file->nextHit()) ++hits;
    }
    if (hits != rows.size()) {
      ADD_FAILURE() << "index scan " << hits << " rows, full scan " << rows.size();
      ++broken_;
    }
    SQLTerm::release(file);
    SQLTerm::release(tables);
    return rows;
  }

  void TearDown() override { dropLog(); }

  testing::TempDir dir_;
  std::string url_;
  Rows before_;
  Rows after_;
  int broken_ = 0;
  SQLRecoveryFile* log_ = nullptr;
};

TEST_F(CommitPowerCut, EveryCutOfACommitOrItsRecoveryLeavesTheCommitWholeOrAbsent) {
  freshTable();
  file_faults::armPowerCut(0);
  ASSERT_TRUE(commit());
  int64_t commitPoints = file_faults::count();
  file_faults::disarm();
  dropLog();
  ASSERT_EQ(inspect(), after_);

  int tried = 0;
  int losses = 0;
  int halves = 0;
  for (int64_t cutAt = 1; cutAt <= commitPoints + 1; ++cutAt) {
    for (uint64_t seed = 0; seed < 2; ++seed) {
      freshTable();
      file_faults::armPowerCut(cutAt);
      bool acknowledged = commit() && !file_faults::powerIsCut();
      file_faults::applyPowerCut(seed * 104729 + static_cast<uint64_t>(cutAt));
      dropLog();
      if (seed == 1) {
        // The recovery loses power too, at a point of its own; the next
        // recovery has to finish the work.
        file_faults::armPowerCut(cutAt % 7 + 1);
        recover();
        file_faults::applyPowerCut(static_cast<uint64_t>(cutAt) * 31);
      }
      EXPECT_TRUE(recover());
      Rows rows = inspect();
      ++tried;
      if (acknowledged && rows != after_) ++losses;
      if (rows != after_ && rows != before_) ++halves;
    }
  }
  std::printf("commit: %d power cuts tried over %lld crash points; %d acknowledged commits lost, %d half applied, %d broken\n",
              tried, static_cast<long long>(commitPoints + 1), losses, halves, broken_);
  EXPECT_EQ(losses, 0);
  EXPECT_EQ(halves, 0);
  EXPECT_EQ(broken_, 0);
}

// One UPDATE of the indexed key of every row: the log holds an image of
// each row, the apply moves every key in the index. A cut anywhere, the
// recovery after it included, leaves all keys moved or none.
TEST_F(CommitPowerCut, ACutInAnUpdateOfEveryIndexedKeyLeavesAllKeysMovedOrNone) {
  before_.clear();
  for (int i = 1; i <= 600; ++i) before_[i] = "r" + std::to_string(i);
  after_.clear();
  for (const auto& [n, c] : before_) after_[n + 5000] = c;
  freshTable();
  file_faults::armPowerCut(0);
  ASSERT_TRUE(commit(0, 0, 5000));
  const int64_t commitPoints = file_faults::count();
  file_faults::disarm();
  dropLog();
  ASSERT_EQ(inspect(), after_);

  int losses = 0;
  int halves = 0;
  const int64_t step = commitPoints / 40 + 1;
  for (int64_t cutAt = 1; cutAt <= commitPoints + 1; cutAt += step) {
    freshTable();
    file_faults::armPowerCut(cutAt);
    const bool acknowledged = commit(0, 0, 5000) && !file_faults::powerIsCut();
    file_faults::applyPowerCut(static_cast<uint64_t>(cutAt) * 7919);
    dropLog();
    EXPECT_TRUE(recover());
    const Rows rows = inspect();
    if (acknowledged && rows != after_) ++losses;
    if (rows != after_ && rows != before_) ++halves;
  }
  EXPECT_EQ(losses, 0);
  EXPECT_EQ(halves, 0);
  EXPECT_EQ(broken_, 0);
}

TEST_F(CommitPowerCut, ACutAnywhereInARunOfCommitsThroughOneLogKeepsEveryAcknowledgedCommit) {
  // Each commit's clear is still pending when the next one writes its log
  // into the same file: a small log supersedes it in one sector, a log of
  // several sectors (26 rows) first puts it on disk, or the old header could
  // stand over new blocks.
  struct Step {
    int first;  // 0: the mixed transaction
    int count;
  };
  const Step run[] = {{0, 0}, {1000, 26}, {1026, 26}, {1052, 1}};
  std::vector<Rows> states{before_};
  for (const Step& step : run) {
    Rows next = step.first == 0 ? after_ : states.back();
    for (int k = step.first; step.first != 0 && k < step.first + step.count; ++k) next[k] = "k" + std::to_string(k);
    states.push_back(next);
  }
  auto commits = [&] {
    size_t acknowledged = 0;
    for (const Step& step : run) {
      if (!commit(step.first, step.count) || file_faults::powerIsCut()) break;
      ++acknowledged;
    }
    return acknowledged;
  };

  freshTable();
  file_faults::armPowerCut(0);
  ASSERT_EQ(commits(), std::size(run));
  const int64_t points = file_faults::count();
  file_faults::disarm();
  dropLog();
  ASSERT_EQ(inspect(), states.back());

  int tried = 0;
  int wrong = 0;
  for (int64_t cutAt = 1; cutAt <= points + 1; ++cutAt) {
    // The disk's order alternates from cut to cut.
    for (auto order : {cutAt % 2 == 0 ? file_faults::Order::kInOrder : file_faults::Order::kAnyOrder}) {
      freshTable();
      file_faults::armPowerCut(cutAt);
      const size_t acknowledged = commits();
      file_faults::applyPowerCut(static_cast<uint64_t>(cutAt) * 7919, order);
      dropLog();
      EXPECT_TRUE(recover());
      const Rows rows = inspect();
      ++tried;
      // The commit under way when the power went may be there or not.
      const bool fine = rows == states[acknowledged] || (acknowledged + 1 < states.size() && rows == states[acknowledged + 1]);
      if (!fine) {
        ++wrong;
        ADD_FAILURE() << "cut " << cutAt << (order == file_faults::Order::kAnyOrder ? " in any order" : " in order") << ": "
                      << acknowledged << " commits acknowledged";
      }
    }
  }
  std::printf("run of commits: %d power cuts tried over %lld crash points; %d lost or half applied, %d broken\n", tried,
              static_cast<long long>(points + 1), wrong, broken_);
  EXPECT_EQ(broken_, 0);
}

// The writer is a child made by fork(), which Windows lacks.
#ifndef _WIN32
TEST_F(CommitPowerCut, AWriterKilledAtRandomLosesNoAcknowledgedCommit) {
  std::mt19937 random(20261216);
  int kills = 0;
  int unacknowledgedPresent = 0;
  for (int round = 0; round < 8; ++round) {
    freshTable();
    int acks[2];
    ASSERT_EQ(::pipe(acks), 0);
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      ::close(acks[0]);
      for (int k = 1000;; ++k) {
        if (!commit(k)) ::_exit(3);
        if (::write(acks[1], &k, sizeof k) != static_cast<ssize_t>(sizeof k)) ::_exit(4);
      }
    }
    ::close(acks[1]);
    int wanted = 1 + static_cast<int>(random() % 4);
    int last = 0;
    for (int i = 0; i < wanted; ++i) ASSERT_EQ(::read(acks[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
    ::usleep(static_cast<useconds_t>(random() % 4000));
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    // Acknowledgements sent before the kill count too.
    for (int k; ::read(acks[0], &k, sizeof k) == static_cast<ssize_t>(sizeof k);) last = k;
    ::close(acks[0]);
    ++kills;

    EXPECT_TRUE(recover());
    Rows rows = inspect();
    Rows expected = before_;
    for (int k = 1000; k <= last; ++k) expected[k] = "k" + std::to_string(k);
    if (rows.size() == expected.size() + 1) {
      expected[last + 1] = "k" + std::to_string(last + 1);  // committed, killed before its acknowledgement
      ++unacknowledgedPresent;
    }
    EXPECT_EQ(rows, expected) << "round " << round << ", last acknowledged " << last;
  }
  std::printf("killed writer: %d kills, %d commits found whole without their acknowledgement, %d broken\n", kills,
              unacknowledgedPresent, broken_);
  EXPECT_EQ(broken_, 0);
}
#endif

}  // namespace
}  // namespace lomasql
