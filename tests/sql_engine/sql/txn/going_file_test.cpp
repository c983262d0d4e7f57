// A table's file object being destroyed on one thread while another thread's
// commit walks the table's file objects: the walk must never reach the
// object once its destruction has begun (no calls into a half-destroyed
// object, no reference taken to it). A hook at the start of the base
// destructor, when the derived parts are already gone, runs the walk on a
// second thread at exactly that moment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/exec/table_lock.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

// What the walking thread saw.
struct Walk {
  SQLSynchronizer* sync = nullptr;
  SQLDBFFile* survivor = nullptr;
  SQLFile* going = nullptr;
  uint32_t listed = 0;
  SQLFile* pinned = nullptr;
  std::string errorDetail;
  int committed = 0;
  int survivorOpen = 0;
  bool ran = false;
};
Walk* g_walk = nullptr;

// Closes, re-reads, pins, names and commits through the table's files, as
// a restructure and a commit of another connection do.
void walkTheTable(Walk& w) {
  SQLSynchronizer* sync = w.sync;
  w.listed = sync->fileCount();
  sync->closeFiles();
  w.survivorOpen = w.survivor->open(nullptr, 0);
  sync->reopenFiles(w.survivor);
  SQLTerm* connection = new SQLTerm;
  if (sync->lockUpdate(connection) == nullptr) {
    w.pinned = sync->pinnedFile();
    SQLErr* err = sync->makeError(807, "deadlock involving table");
    w.errorDetail = err->detail();
    delete err;
    auto* columns = new SQLTerms(deleteObjects, 1);
    columns->append(w.survivor->columns()->at(0)->addRef());
    auto* record = new SQLRecord(0, 1);
    record->setValue(0, SQLIntConst::fromInt(77));
    if (sync->beginInsert("ROWS", w.survivor->columnCount(), columns, w.survivor->recordCount(),
                          w.survivor->freeRecordCount()) == 1 &&
        sync->addRecord(record) == nullptr && sync->endInsert() == 1 && sync->prepareCommit() == 1) {
      w.committed = sync->applyBuffer();
    }
    sync->releaseUpdate(connection);
  }
  SQLTerm::release(connection);
  w.ran = true;
}

void walkWhileTornDown(SQLFile* file) {
  if (g_walk == nullptr || file != g_walk->going) return;
  std::thread other([] { walkTheTable(*g_walk); });
  other.join();
}

TEST(GoingFile, ACommitWalkingTheTableNeverReachesAFileBeingDestroyed) {
  testing::startEngine();
  testing::TempDir dir;
  SQLDBFFile* first = testing::createTable(dir, "rows", testing::columnList({{"N", SQLType::kInteger, 5}}));
  testing::appendRow(first, {SQLIntConst::fromInt(1)});
  auto* second = static_cast<SQLDBFFile*>(newDbfFile(0, dir.file("rows.dbf").c_str()));
  ASSERT_EQ(second->open(nullptr, 0), 1);
  first->setNames("ROWS", dir.file("rows.dbf").c_str());
  second->setNames("ROWS", dir.file("rows.dbf").c_str());
  auto* sync = new SQLSynchronizer();
  first->setSynchronizer(static_cast<SQLSynchronizer*>(sync->addRef()));
  second->setSynchronizer(static_cast<SQLSynchronizer*>(sync->addRef()));
  ASSERT_EQ(sync->fileCount(), 2u);

  Walk walk;
  walk.sync = sync;
  walk.survivor = second;
  walk.going = first;
  g_walk = &walk;
  SQLFile::setTeardownHook(&walkWhileTornDown);
  SQLTerm::release(first);  // the last holder: the walk runs inside its destruction
  SQLFile::setTeardownHook(nullptr);
  g_walk = nullptr;

  ASSERT_TRUE(walk.ran);
  EXPECT_EQ(walk.listed, 1u);
  EXPECT_EQ(walk.survivorOpen, 1);
  EXPECT_EQ(walk.pinned, second);
  EXPECT_EQ(walk.errorDetail, std::string(second->tableName()) + " (" + second->path() + ")");
  EXPECT_EQ(walk.committed, 1);
  EXPECT_EQ(sync->pinnedFile(), nullptr);
  EXPECT_EQ(sync->fileCount(), 1u);
  // The commit went through the surviving file object.
  EXPECT_EQ(second->recordCount(), 2u);
  ASSERT_EQ(second->gotoRecord(2), 1);
  EXPECT_EQ(testing::columnText(second, "N"), "77");

  SQLTerm::release(second);
  EXPECT_EQ(sync->fileCount(), 0u);
  SQLTerm::release(sync);
}

}  // namespace
}  // namespace lomasql
