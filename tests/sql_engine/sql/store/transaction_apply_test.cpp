// A transaction from its statements to the table's files: INSERT, UPDATE
// and DELETE go through the table file into its synchronizer's change
// buffer, scans see the buffered state, and commit places, writes and
// flushes the rows; the counts and the free list come out as a fresh scan
// and the store read them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "sql_engine/sql/txn/virtual_file.h"
#include "tests/sql_engine/foundation/store/dbase3_files.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing::TempDir;

SQLConst* chars(const char* text) { return SQLCharConst::create(text, std::strlen(text)); }

class TransactionApply : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    file_ = testing::createTable(dir_, "tx",
                                 testing::columnList({{"N", SQLType::kInteger, 5, 0, SQLColumn::kIndexed},
                                                      {"C", SQLType::kChar, 8}}));
    for (int i = 1; i <= 4; ++i) testing::appendRow(file_, {SQLIntConst::fromInt(i), chars("old")});
    file_->setSynchronizer(new SQLSynchronizer());
  }
  void TearDown() override { SQLTerm::release(file_); }

  // The statement's column list: the table's columns of the given indexes.
  SQLTerms* statementColumns(std::initializer_list<uint32_t> at) {
    auto* list = new SQLTerms(deleteObjects, 4);
    for (uint32_t i : at) list->append(file_->columns()->at(i)->addRef());
    return list;
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int ok = file_->firstRecord(); ok == 1; ok = file_->nextRecord()) {
      out.push_back(testing::textOf(file_->getValue(2)) + ":" + testing::textOf(file_->getValue(0)) + "|" +
                    testing::textOf(file_->getValue(1)));
    }
    return out;
  }

  TempDir dir_;
  SQLDBFFile* file_ = nullptr;
};

TEST_F(TransactionApply, StatementsBufferedThenCommitted) {
  // DELETE 2, then INSERT two rows (the first takes number 2), UPDATE 4.
  ASSERT_EQ(file_->beginDelete(), 1);
  ASSERT_EQ(file_->bufferDelete(2), 1);
  ASSERT_EQ(file_->endDelete(), 1);
  ASSERT_EQ(file_->beginInsert(statementColumns({0, 1})), 1);
  for (int n : {20, 50}) {
    auto* r = new SQLRecord(0, 2);
    r->setValue(0, SQLIntConst::fromInt(n));
    r->setValue(1, chars("new"));
    ASSERT_EQ(file_->addRecord(r), nullptr);
  }
  ASSERT_EQ(file_->endInsert(), 1);
  ASSERT_EQ(file_->beginUpdate(statementColumns({1})), 1);
  auto* u = new SQLRecord(4, 1);
  u->setValue(0, chars("upd"));
  ASSERT_EQ(file_->addRecord(u), nullptr);
  ASSERT_EQ(file_->endUpdate(), 1);
  const std::vector<std::string> buffered = {"1:1|old", "2:20|new", "3:3|old", "4:4|upd", "5:50|new"};
  EXPECT_EQ(rows(), buffered);
  EXPECT_EQ(file_->liveRowCount(), 5u);
  // A too-long value is refused with the table named.
  ASSERT_EQ(file_->beginUpdate(statementColumns({1})), 1);
  auto* tooLong = new SQLRecord(1, 1);
  tooLong->setValue(0, chars("ninechars"));
  SQLErr* refused = file_->addRecord(tooLong);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->code(), 811);
  delete refused;
  ASSERT_EQ(file_->endUpdate(), 1);

  SQLSynchronizer* sync = file_->synchronizer();
  ASSERT_EQ(sync->prepareCommit(), 1);
  ASSERT_EQ(sync->applyBuffer(), 1);
  EXPECT_EQ(sync->changeBuffer(), nullptr);
  EXPECT_EQ(rows(), buffered);
  EXPECT_EQ(file_->recordCount(), 5u);
  EXPECT_EQ(file_->freeRecordCount(), 0u);
  EXPECT_EQ(file_->verify(0), nullptr);
  // The index found the committed keys.
  ASSERT_EQ(file_->openIndexFor(file_->columns()->at(0)->asColumn()), 1);
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(20), SQLIntConst::fromInt(50), 0), 1);
  std::vector<std::string> hits;
  for (int ok = file_->firstHit(); ok == 1; ok = file_->nextHit()) hits.push_back(testing::textOf(file_->getValue(0)));
  EXPECT_EQ(hits, (std::vector<std::string>{"20", "50"}));
}

TEST_F(TransactionApply, InsertsTakeFreeRecordsAtCommit) {
  ASSERT_EQ(file_->gotoRecord(3), 1);
  ASSERT_EQ(file_->deleteRecord(), 1);  // on the file's free list
  ASSERT_EQ(file_->beginInsert(statementColumns({0})), 1);
  for (int n : {7, 8}) {
    auto* r = new SQLRecord(0, 1);
    r->setValue(0, SQLIntConst::fromInt(n));
    ASSERT_EQ(file_->addRecord(r), nullptr);
  }
  ASSERT_EQ(file_->endInsert(), 1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:1|old", "2:2|old", "4:4|old", "5:7|", "6:8|"}));
  SQLSynchronizer* sync = file_->synchronizer();
  ASSERT_EQ(sync->prepareCommit(), 1);
  ASSERT_EQ(sync->applyBuffer(), 1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:1|old", "2:2|old", "3:7|", "4:4|old", "5:8|"}));
  EXPECT_EQ(file_->recordCount(), 5u);
  EXPECT_EQ(file_->freeRecordCount(), 0u);
  EXPECT_EQ(file_->dbf().freeHead(), 0u);
  EXPECT_EQ(file_->verify(0), nullptr);
}

// The replay of a commit from the recovery file writes TRUE and FALSE into
// a dBASE III file as 'T' and 'F', as the commit itself does, for its other
// readers: into a stored record and into an appended one.
TEST_F(TransactionApply, AReplayIntoADBaseIIIFileStoresTheLogicalsItsReadersKnow) {
  TempDir dir;
  const std::string path = dir.file("p3.dbf");
  std::ofstream(path, std::ios::binary) << testing::dBase3Cp850File();
  auto* file = static_cast<SQLDBFFile*>(newDbfFile(0, path.c_str()));
  ASSERT_EQ(file->open(nullptr, 0), 1);
  auto* buffer = new SQLVirtualFile("P3", 4, file->recordCount(), 0);
  auto* columns = new SQLTerms(deleteObjects, 2);
  columns->append(file->columns()->at(0)->addRef());  // NAME
  columns->append(file->columns()->at(1)->addRef());  // FLAG
  buffer->setBufferColumns(columns);
  auto* changed = new SQLRecord(1, 2);
  changed->setValue(1, SQLBitConst::fromInt(0));
  buffer->addChanged(changed);
  auto* appended = new SQLRecord(3, 2);
  appended->setValue(0, chars("Neu"));
  appended->setValue(1, SQLBitConst::fromInt(1));
  appended->setMark(1);
  buffer->addChanged(appended);
  EXPECT_EQ(file->applyTransaction(buffer, 1), 1);
  delete buffer;
  EXPECT_EQ(file->flush(), 1);
  SQLTerm::release(file);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 161u + 3 * 20);
  EXPECT_EQ(bytes[0], 0x03);
  EXPECT_EQ(std::string({bytes[161 + 11], bytes[181 + 11], bytes[201 + 11]}), "FFT");  // FLAG of each record
  testing::expectReadByPython(path, "cp850: M\xc3\xbcller|False|7|x Bauer|False|3|y Neu|True|None|\n", true);
}

}  // namespace
}  // namespace lomasql
