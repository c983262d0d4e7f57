// The table synchroniser over a real dBASE table: a transaction's changes
// numbered at commit, written to the recovery log, applied and cleared; the
// pin of the table's file; error texts; a statement's locks given back when
// one of them closes a deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/exec/table_lock.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "sql_engine/sql/txn/virtual_file.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

// The fixture tests run one synchroniser, attached to a five-row file, through a fixed order of
// calls: lockUpdate, begin, add or delete, end, prepareCommit, then either log and applyBuffer or
// dropBuffer, and releaseUpdate last. Changes wait in the synchroniser's buffer, and the file's
// rows stay as they were until applyBuffer. The recovery log is read back through a small name
// lookup that answers with the same open file. The deadlock test builds its own two synchronisers
// and a second thread, and the enciphered test its own file with an encoder.
SQLConst* chars(const char* text) { return SQLCharConst::create(text, std::strlen(text)); }

// Lets the log reader rebuild a buffer by table name without opening a second copy: it lends the
// column list of the file it was given and owns nothing.
class FileTables : public ReplayTables {
 public:
  explicit FileTables(SQLFile* file) : file_(file) {}
  bool openTable(const char* name, SQLTerms** columns, SQLEncoder** encoder) override {
    // The comparison is case-sensitive and fits the name passed to beginInsert, "ROWS", not the
    // "rows" the file was created under.
    if (std::strcmp(name, "ROWS") != 0) return false;
    *columns = file_->columns();
    *encoder = nullptr;
    return true;
  }
  // Nothing to close here: the fixture still uses the file after the replay and releases it in
  // TearDown.
  void closeTable() override {}

 private:
  SQLFile* file_;
};

class Synchronizer : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    file_ = testing::createTable(dir_, "rows",
                                 testing::columnList({{"N", SQLType::kInteger, 5}, {"C", SQLType::kChar, 8}}));
    // Record i holds N = 10 * i, so record 5 reads "50"; the tests depend on these values and on
    // the count of 5.
    for (int i = 1; i <= 5; ++i) testing::appendRow(file_, {SQLIntConst::fromInt(10 * i), chars("old")});
    sync_ = new SQLSynchronizer();
    // The added reference goes to the file, while the fixture keeps the one from new; TearDown
    // therefore releases both the file and sync_.
    file_->setSynchronizer(static_cast<SQLSynchronizer*>(sync_->addRef()));
    // A bare term is enough to stand for a connection, since the locks are only asked about a
    // holder by its object.
    conn_ = new SQLTerm;
  }
  void TearDown() override {
    SQLTerm::release(file_);
    SQLTerm::release(sync_);
    SQLTerm::release(conn_);
  }
  // A fresh list for each insert, with added references because the list deletes its items. It
  // takes N and C only and leaves out the record number column that ends the file's own list.
  SQLTerms* fileColumns() {
    auto* list = new SQLTerms(deleteObjects, 2);
    list->append(file_->columns()->at(0)->addRef());
    list->append(file_->columns()->at(1)->addRef());
    return list;
  }
  // Record number 0 marks a row not yet placed; prepareCommit gives it its number. The values
  // follow the column order of fileColumns().
  SQLRecord* row(int32_t n, const char* c) {
    auto* r = new SQLRecord(0, 2);
    r->setValue(0, SQLIntConst::fromInt(n));
    r->setValue(1, chars(c));
    return r;
  }

  testing::TempDir dir_;
  SQLDBFFile* file_ = nullptr;
  SQLSynchronizer* sync_ = nullptr;
  SQLTerm* conn_ = nullptr;
};

TEST_F(Synchronizer, ACommitGoesThroughTheLogIntoTheTable) {
  ASSERT_EQ(sync_->lockUpdate(conn_), nullptr);
  EXPECT_EQ(sync_->pinnedFile(), file_);
  // The counts describe the table as the statement finds it, here 5 records; prepareCommit relies
  // on them when it numbers new rows.
  ASSERT_EQ(sync_->beginInsert("ROWS", file_->columnCount(), fileColumns(), file_->recordCount(),
                               file_->freeRecordCount()), 1);
  // Unlike the neighbouring calls, which return 1 on success, addRecord returns null on success
  // and an error object otherwise.
  ASSERT_EQ(sync_->addRecord(row(99, "new")), nullptr);
  ASSERT_EQ(sync_->endInsert(), 1);
  ASSERT_EQ(sync_->beginDelete("ROWS", file_->columnCount(), file_->recordCount(), file_->freeRecordCount()), 1);
  ASSERT_EQ(sync_->deleteRecord(2), 1);
  ASSERT_EQ(sync_->endDelete(), 1);
  EXPECT_EQ(sync_->hasChanges(), 1);

  // Insert and delete melt into one change: the new row gets number 2 instead of 6, so the table
  // still has 5 records after the apply.
  ASSERT_EQ(sync_->prepareCommit(), 1);
  ASSERT_EQ(sync_->changeBuffer()->changedCount(), 1u);
  EXPECT_EQ(sync_->changeBuffer()->changedAt(0)->recNo(), 2u);  // the new row took the deleted place

  std::string url = "JDBC:ODBC:LOMA:" + dir_.path();
  auto* log = new SQLRecoveryFile(url.c_str(), "JDBC:ODBC:LOMA", 1);
  auto* tables = new SQLTerms(deleteObjects, 1);
  tables->append(sync_->addRef());
  // The log has to be written between these two steps: after prepareCommit, so that it carries the
  // final record numbers, and before applyBuffer, which gives up the buffer.
  ASSERT_EQ(log->write(tables), nullptr);

  // What a recover run would find: the same change, read back by name.
  FileTables replay(file_);
  // keepObjects leaves the loaded buffers to the caller, hence the explicit delete of back below.
  Vector loaded(keepObjects, 1);
  ASSERT_EQ(log->read(&loaded, &replay), nullptr);
  ASSERT_EQ(loaded.count(), 1u);
  auto* back = static_cast<SQLVirtualFile*>(loaded.at(0));
  EXPECT_EQ(back->changedAt(0)->recNo(), 2u);
  EXPECT_EQ(back->changedAt(0)->isFlagged(), 1);
  EXPECT_STREQ(back->changedAt(0)->value(1)->text(), "new");
  delete back;

  ASSERT_EQ(sync_->applyBuffer(), 1);
  EXPECT_EQ(sync_->changeBuffer(), nullptr);
  // Cleared only once the apply has succeeded; until then the log is what a recovery would replay.
  ASSERT_EQ(log->clear(), nullptr);
  EXPECT_EQ(log->isClean(), 1);
  // The file stays pinned from lockUpdate through the apply, and only this release unpins it.
  sync_->releaseUpdate(conn_);
  EXPECT_EQ(sync_->pinnedFile(), nullptr);
  EXPECT_EQ(sync_->lock()->updateCount(), 0);

  EXPECT_EQ(file_->recordCount(), 5u);
  ASSERT_EQ(file_->gotoRecord(2), 1);
  EXPECT_EQ(testing::columnText(file_, "N"), "99");
  EXPECT_EQ(testing::columnText(file_, "C"), "new");
  SQLTerm::release(tables);
  SQLTerm::release(log);
}

// A buffer begun from a record count the table no longer has (headers read
// before another connection's commit) would number its row over the last
// committed one and cut the table's count back: the commit is refused
// before anything is written.
TEST_F(Synchronizer, ACommitFromAStaleRecordCountIsRefusedAndWritesNothing) {
  ASSERT_EQ(sync_->lockUpdate(conn_), nullptr);
  // With 4 given for a table of 5, the new row would become number 5, the record that holds N =
  // 50.
  ASSERT_EQ(sync_->beginInsert("ROWS", file_->columnCount(), fileColumns(), file_->recordCount() - 1,
                               file_->freeRecordCount()), 1);
  ASSERT_EQ(sync_->addRecord(row(99, "new")), nullptr);
  ASSERT_EQ(sync_->endInsert(), 1);
  EXPECT_EQ(sync_->prepareCommit(), 0);
  // A refused commit leaves its buffer in place, so it is dropped before the lock goes.
  ASSERT_EQ(sync_->dropBuffer(), 1);
  sync_->releaseUpdate(conn_);
  EXPECT_EQ(file_->recordCount(), 5u);
  ASSERT_EQ(file_->gotoRecord(5), 1);
  EXPECT_EQ(testing::columnText(file_, "N"), "50");
}

// A value for a column the file has no field for (the record number, the
// placeholder column, a name the file does not know at that place) would
// fail the apply once the log is on the disk, and every replay of that log:
// the commit is refused before anything is written.
TEST_F(Synchronizer, ACommitOfAValueWithoutAFieldIsRefusedAndWritesNothing) {
  SQLTerms* stored = file_->columns();
  SQLColumn* recordNumber = stored->at(stored->count() - 1)->asColumn();
  ASSERT_TRUE(recordNumber->isRecordNumber());
  // Each entry carries a reference that passes to the column list below. X has field number 1 but
  // a name the file does not have there, so a valid number alone is not enough.
  SQLColumn* const strays[] = {
      static_cast<SQLColumn*>(recordNumber->addRef()),
      new SQLColumn(nullptr, "LOMA_DUMMY", 0, static_cast<SQLType*>(SQLType::char255()->addRef()), -1),
      new SQLColumn(nullptr, "X", 0, static_cast<SQLType*>(SQLType::integer10()->addRef()), 1),
  };
  for (SQLColumn* stray : strays) {
    SCOPED_TRACE(stray->name());
    ASSERT_EQ(sync_->lockUpdate(conn_), nullptr);
    auto* columns = new SQLTerms(deleteObjects, 2);
    columns->append(file_->columns()->at(0)->addRef());
    // The stray takes the second slot beside a valid N, so the refusal can come only from it.
    columns->append(stray);
    ASSERT_EQ(sync_->beginInsert("ROWS", file_->columnCount(), columns, file_->recordCount(), file_->freeRecordCount()), 1);
    // The text "7" also reads as a number, so the row is accepted for the INTEGER stray too and
    // the refusal is left to prepareCommit.
    ASSERT_EQ(sync_->addRecord(row(99, "7")), nullptr);
    ASSERT_EQ(sync_->endInsert(), 1);
    EXPECT_EQ(sync_->prepareCommit(), 0);
    ASSERT_EQ(sync_->dropBuffer(), 1);
    sync_->releaseUpdate(conn_);
    EXPECT_EQ(file_->recordCount(), 5u);
  }
}

TEST_F(Synchronizer, ErrorsNameTheTableOrStandInForIt) {
  sync_->beginInsert("ROWS", file_->columnCount(), fileColumns(), file_->recordCount(), file_->freeRecordCount());
  // The length is checked as the row is added, long before the commit: the text has 15 characters
  // and C holds 8.
  SQLErr* err = sync_->addRecord(row(1, "too long a text"));
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code(), 811);
  EXPECT_STREQ(err->text(), "constant ''too long a text'' too large for column C in table");
  std::string table = std::string(file_->tableName()) + " (" + file_->path() + ")";
  EXPECT_EQ(std::string(err->detail()), table);
  delete err;
  sync_->endInsert();
  sync_->dropBuffer();

  auto* lonely = new SQLSynchronizer();
  err = lonely->makeError(807, "deadlock involving table");
  EXPECT_STREQ(err->detail(), "???");
  EXPECT_STREQ(err->sqlState(), "40001");
  delete err;
  SQLTerm::release(lonely);
}

// The cycle: conn_ holds the update lock of second, other holds first exclusively and waits for
// second, and conn_ then asks for first.
TEST_F(Synchronizer, AStatementWhoseLockClosesADeadlockHoldsNoneOfItsLocks) {
  auto* first = new SQLSynchronizer();
  auto* second = new SQLSynchronizer();
  SQLTerm* other = new SQLTerm;
  ASSERT_EQ(second->lockUpdate(conn_), nullptr);  // our transaction changed the second table
  ASSERT_EQ(first->lockExclusive(other), nullptr);
  // Stays -1 until the waiter's request returns, then 1 if granted or 0 on an error; it is read
  // after the join.
  std::atomic<int> granted{-1};
  // Needs its own thread, because the request blocks for as long as conn_ keeps its update lock on
  // second.
  std::thread waiter([&] {
    SQLErr* err = second->lockExclusive(other);
    granted = err == nullptr ? 1 : 0;
    delete err;
  });
  while (SQLLock::waitingCount() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto* tables = new SQLTerms(deleteObjects, 2);
  tables->insertUnique(first->addRef());
  tables->insertUnique(second->addRef());
  Vector marks(keepObjects, 2);
  marks.append(reinterpret_cast<void*>(1));  // both only read
  marks.append(reinterpret_cast<void*>(1));
  // The marks are small integers in pointer slots, so the vector must not treat them as heap
  // addresses when blocks move.
  marks.setRelocateItems(0);
  SQLErr* err = lockTables(tables, &marks, conn_);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code(), 807);
  EXPECT_STREQ(err->text(), "deadlock involving table");
  delete err;
  // No shared hold may remain on either table, not even one granted before the deadlock was found.
  EXPECT_EQ(first->lock()->sharedHoldsOf(conn_), 0);
  EXPECT_EQ(second->lock()->sharedHoldsOf(conn_), 0);

  // The failed statement keeps the transaction's earlier update lock, and the waiter is blocked on
  // it. It must go before the join, which would otherwise never return.
  releaseUpdateLocks(tables, conn_);  // the failing transaction rolls back
  waiter.join();
  EXPECT_EQ(granted.load(), 1);
  second->unlockExclusive(other);
  first->unlockExclusive(other);
  SQLTerm::release(tables);
  SQLTerm::release(first);
  SQLTerm::release(second);
  SQLTerm::release(other);
}

TEST(SynchronizerEnciphered, AnEncipheredTablesChangesReachTheLogEnciphered) {
  testing::startEngine();
  testing::TempDir dir;
  auto* file = static_cast<SQLDBFFile*>(newDbfFile(0, dir.file("secret.dbf").c_str()));
  SQLEncoder* encoder = createEncoder("AES", "pass phrase");
  ASSERT_EQ(file->createTable(testing::columnList({{"N", SQLType::kInteger, 5}, {"C", SQLType::kChar, 12}}), encoder), 1);
  SQLTerm::release(encoder);
  ASSERT_EQ(file->open("pass phrase", 0), 1);
  auto* sync = new SQLSynchronizer();
  file->setSynchronizer(static_cast<SQLSynchronizer*>(sync->addRef()));
  auto* columns = new SQLTerms(deleteObjects, 2);
  columns->append(file->columns()->at(0)->addRef());
  columns->append(file->columns()->at(1)->addRef());
  ASSERT_EQ(sync->beginInsert("SECRET", file->columnCount(), columns, file->recordCount(), file->freeRecordCount()), 1);
  auto* r = new SQLRecord(0, 2);
  r->setValue(0, SQLIntConst::fromInt(4711));
  r->setValue(1, chars("Geheimnis"));
  ASSERT_EQ(sync->addRecord(r), nullptr);
  sync->endInsert();
  // No encoder was passed to beginInsert, so the buffer can have it only by way of the file the
  // synchroniser is attached to.
  ASSERT_NE(sync->changeBuffer()->encoder(), nullptr);
  ASSERT_EQ(sync->prepareCommit(), 1);

  std::string url = "JDBC:ODBC:LOMA:" + dir.path();
  auto* log = new SQLRecoveryFile(url.c_str(), "JDBC:ODBC:LOMA", 1);
  auto* tables = new SQLTerms(deleteObjects, 1);
  tables->append(sync->addRef());
  ASSERT_EQ(log->write(tables), nullptr);
  // Read as raw bytes while the log still has its content, that is before clear().
  std::ifstream in(log->fileName(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.find("Geheimnis"), std::string::npos);
  EXPECT_EQ(bytes.find("4711"), std::string::npos);
  EXPECT_NE(bytes.find("SECRET"), std::string::npos);  // names stay readable

  ASSERT_EQ(sync->applyBuffer(), 1);
  ASSERT_EQ(log->clear(), nullptr);
  // The table was empty, so its first row got number 1; reading it through the open file gives the
  // plain text back.
  ASSERT_EQ(file->gotoRecord(1), 1);
  EXPECT_EQ(testing::columnText(file, "C"), "Geheimnis");
  SQLTerm::release(tables);
  SQLTerm::release(log);
  SQLTerm::release(file);
  SQLTerm::release(sync);
}

}  // namespace
}  // namespace lomasql
