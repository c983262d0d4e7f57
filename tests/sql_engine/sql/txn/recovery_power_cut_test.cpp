// The recovery file under power cuts: the power goes at every write and
// flush of writing a log and of clearing it, with several torn outcomes
// each. Afterwards the log is either absent (clean or discarded as never
// complete) or whole; an acknowledged log is never lost, and no cut leaves a
// log that reads as damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/sql/txn/txn_fixture.h"

namespace lomasql {
namespace {

class OneTable : public ReplayTables {
 public:
  explicit OneTable(SQLTerms* columns) : columns_(columns) {}
  bool openTable(const char* name, SQLTerms** columns, SQLEncoder** encoder) override {
    if (std::strcmp(name, "T") != 0) return false;
    *columns = columns_;
    *encoder = nullptr;
    return true;
  }
  void closeTable() override {}

 private:
  SQLTerms* columns_;
};

enum class Outcome { kAbsent, kWhole, kBroken };

class RecoveryPowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    txn_test::initialize();
    url_ = "JDBC:ODBC:LOMA:" + dir_.path();
    id_ = txn_test::intColumn("ID", 0);
    text_ = txn_test::column("TEXT", new SQLType(SQLType::kChar, 2000, 0), 1);
    columns_ = txn_test::columnList({id_, text_});
    // Large enough that the log takes several stream flushes and sectors.
    buffer_ = makeBuffer(12, 1500);
  }
  // A buffer of table T inserting rows 0 .. rows-1, row i with a text of
  // that many letters 'a' + i.
  SQLVirtualFile* makeBuffer(int rows, size_t textLength) {
    auto* b = new SQLVirtualFile("T", 2, 10, 0);
    b->beginInsert(txn_test::columnList({id_, text_}));
    for (int i = 0; i < rows; ++i) {
      auto* r = new SQLRecord(0, 2);
      r->setValue(0, SQLIntConst::fromInt(i));
      std::string t(textLength, static_cast<char>('a' + i));
      r->setValue(1, SQLCharConst::create(t.data(), t.size()));
      EXPECT_EQ(b->addRecord(r), nullptr);
    }
    b->endInsert();
    return b;
  }
  void TearDown() override {
    delete buffer_;
    SQLTerm::release(columns_);
    SQLTerm::release(id_);
    SQLTerm::release(text_);
  }
  SQLRecoveryFile* open() { return new SQLRecoveryFile(url_.c_str(), "JDBC:ODBC:LOMA", 1); }
  SQLErr* writeLog(SQLRecoveryFile* f, SQLVirtualFile* buffer = nullptr) {
    Vector list(keepObjects, 1);
    list.append(buffer != nullptr ? buffer : buffer_);
    return f->writeBuffers(&list);
  }
  // The rows of the one buffer the log holds, each checked against
  // makeBuffer's rule with that text length: 0 when the file is clean or
  // its log was discarded, -1 when the log reads as damaged or wrong.
  int rowsInLog(size_t textLength) {
    SQLRecoveryFile* f = open();
    OneTable tables(columns_);
    Vector out(keepObjects, 2);
    SQLErr* err = f->read(&out, &tables);
    int rows = err == nullptr && out.count() == 0 ? 0 : -1;
    if (err == nullptr && out.count() == 1) {
      auto* b = static_cast<SQLVirtualFile*>(out.at(0));
      rows = static_cast<int>(b->changedCount());
      for (uint32_t i = 0; i < b->changedCount(); ++i) {
        const char* text = b->changedAt(i)->value(1)->text();
        if (std::strlen(text) != textLength || text[0] != static_cast<char>('a' + i)) rows = -1;
      }
    }
    for (uint32_t i = 0; i < out.count(); ++i) delete static_cast<SQLVirtualFile*>(out.at(i));
    delete err;
    SQLTerm::release(f);
    return rows;
  }
  Outcome inspect() {
    const int rows = rowsInLog(1500);
    return rows == 0 ? Outcome::kAbsent : rows == 12 ? Outcome::kWhole : Outcome::kBroken;
  }
  // Counts the writes and flushes of one run of op on a clean file.
  template <class Op>
  int64_t operationsOf(Op op) {
    file_faults::armPowerCut(0);
    SQLRecoveryFile* f = open();
    op(f);
    SQLTerm::release(f);
    int64_t n = file_faults::count();
    file_faults::disarm();
    return n;
  }

  lomasql::testing::TempDir dir_;
  std::string url_;
  SQLColumn* id_;
  SQLColumn* text_;
  SQLTerms* columns_;
  SQLVirtualFile* buffer_;
};

TEST_F(RecoveryPowerCut, ALogIsAbsentOrWholeAfterACutAtAnyWriteOrFlush) {
  auto reset = [&] {
    SQLRecoveryFile* f = open();
    ASSERT_EQ(f->clear(), nullptr);
    SQLTerm::release(f);
  };
  reset();
  int64_t points = operationsOf([&](SQLRecoveryFile* f) { delete writeLog(f); });
  ASSERT_GT(points, 4);
  int tried = 0;
  int losses = 0;
  int broken = 0;
  for (int64_t cutAt = 1; cutAt <= points + 1; ++cutAt) {
    for (uint64_t seed = 0; seed < 4; ++seed) {
      reset();
      file_faults::armPowerCut(cutAt);
      SQLRecoveryFile* f = open();
      SQLErr* err = writeLog(f);
      bool acknowledged = err == nullptr && !file_faults::powerIsCut();
      delete err;
      SQLTerm::release(f);
      file_faults::applyPowerCut(seed * 7919 + static_cast<uint64_t>(cutAt));
      Outcome o = inspect();
      ++tried;
      if (o == Outcome::kBroken) ++broken;
      if (acknowledged && o != Outcome::kWhole) ++losses;
    }
  }
  std::printf("recovery log write: %d power cuts tried over %lld crash points, %d acknowledged logs lost, %d broken\n",
              tried, static_cast<long long>(points + 1), losses, broken);
  EXPECT_EQ(losses, 0);
  EXPECT_EQ(broken, 0);
}

TEST_F(RecoveryPowerCut, ACutWhileClearingLeavesTheWholeLogOrACleanFile) {
  auto prepare = [&] {
    SQLRecoveryFile* f = open();
    ASSERT_EQ(writeLog(f), nullptr);
    SQLTerm::release(f);
  };
  prepare();
  int64_t points = operationsOf([&](SQLRecoveryFile* f) { delete f->clear(); });
  for (int64_t cutAt = 1; cutAt <= points; ++cutAt) {
    for (uint64_t seed = 0; seed < 4; ++seed) {
      prepare();
      file_faults::armPowerCut(cutAt);
      SQLRecoveryFile* f = open();
      delete f->clear();
      SQLTerm::release(f);
      file_faults::applyPowerCut(seed);
      Outcome o = inspect();
      EXPECT_NE(o, Outcome::kBroken) << "cut " << cutAt << " seed " << seed;
    }
  }
}

TEST_F(RecoveryPowerCut, ALogWrittenOverAClearNotYetOnDiskIsTheOldTheNewOrNoneWhateverTheOrder) {
  // The previous commit's clear is still in the system's cache when the
  // next log goes into the same file; the disk may write back the sectors
  // of both in any order. A log of one sector, and one of several.
  struct Log {
    int rows;
    size_t textLength;
  };
  struct Case {
    Log older, newer;
  };
  const Case cases[] = {{{1, 20}, {2, 20}}, {{2, 20}, {5, 1500}}, {{5, 1500}, {2, 20}}, {{4, 1500}, {7, 1500}}};
  int tried = 0;
  int wrong = 0;
  for (const Case& c : cases) {
    SQLVirtualFile* older = makeBuffer(c.older.rows, c.older.textLength);
    SQLVirtualFile* newer = makeBuffer(c.newer.rows, c.newer.textLength);
    auto prepare = [&](SQLRecoveryFile* f) {
      EXPECT_EQ(f->clear(), nullptr);
      EXPECT_EQ(writeLog(f, older), nullptr);
    };
    int64_t points = 0;
    {
      SQLRecoveryFile* f = open();
      prepare(f);
      file_faults::armPowerCut(0);
      delete f->clearApplied();
      delete writeLog(f, newer);
      points = file_faults::count();
      file_faults::disarm();
      SQLTerm::release(f);
    }
    for (int64_t cutAt = 1; cutAt <= points + 1; ++cutAt) {
      for (uint64_t seed = 0; seed < 8; ++seed) {
        SQLRecoveryFile* f = open();
        prepare(f);
        file_faults::armPowerCut(cutAt);
        delete f->clearApplied();  // journalled: the old log stays on disk until a flush
        SQLErr* err = writeLog(f, newer);
        const bool acknowledged = err == nullptr && !file_faults::powerIsCut();
        delete err;
        file_faults::applyPowerCut(seed * 104729 + static_cast<uint64_t>(cutAt), file_faults::Order::kAnyOrder);
        SQLTerm::release(f);
        // The reader checks rows by the text length of the log it finds.
        const int asNew = rowsInLog(c.newer.textLength);
        const int asOld = rowsInLog(c.older.textLength);
        ++tried;
        const bool fine =
            acknowledged ? asNew == c.newer.rows : (asNew == 0 || asNew == c.newer.rows || asOld == c.older.rows);
        if (!fine) {
          ++wrong;
          ADD_FAILURE() << c.older.rows << " rows then " << c.newer.rows << ", cut " << cutAt << " seed " << seed;
        }
      }
    }
    delete older;
    delete newer;
  }
  std::printf("log over a pending clear: %d power cuts tried, %d broken or lost\n", tried, wrong);
}

}  // namespace
}  // namespace lomasql
