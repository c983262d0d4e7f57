// Whole-table work of the dBASE table file: rebuilding with another column
// list or encoder (memo data kept, deleted records dropped, failures at any
// file operation leaving the table complete), applying a committed
// transaction, giving free records to inserts, and VERIFY.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/virtual_file.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing::TempDir;

SQLConst* chars(const char* text) { return SQLCharConst::create(text, std::strlen(text)); }

// Doubles the value of column N of the current row: the value of an ALTER.
class TwiceN : public SQLExpr {
 public:
  explicit TwiceN(SQLFile* file) : file_(file) {}
  int compare(SQLExpr* other) override { return other == this ? 0 : -1; }
  SQLConst* evaluate() override {
    SQLConst* v = file_->getValue(0);
    const int32_t n = v != nullptr ? v->asInt() : 0;
    SQLTerm::release(v);
    return SQLIntConst::fromInt(2 * n);
  }

 private:
  SQLFile* file_;
};

// Records 1..6 (N = number, MEMO = "memo <number>" in the memo file), N
// indexed, record 2 deleted.
class DbfRebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    file_ = testing::createTable(dir_, "rb",
                                 testing::columnList({{"N", SQLType::kInteger, 5, 0, SQLColumn::kIndexed},
                                                      {"MEMO", SQLType::kVarChar, 400},
                                                      {"SHORTTEXT", SQLType::kChar, 6}}));
    for (int i = 1; i <= 6; ++i) {
      testing::appendRow(file_, {SQLIntConst::fromInt(i), chars(("memo " + std::to_string(i)).c_str()),
                                 chars(("s" + std::to_string(i)).c_str())});
    }
    ASSERT_EQ(file_->gotoRecord(2), 1);
    ASSERT_EQ(file_->deleteRecord(), 1);
  }
  void TearDown() override { SQLTerm::release(file_); }

  std::vector<std::string> rows() {
    std::vector<std::string> out;
    SQLTerms* cols = file_->columns();
    for (int ok = file_->firstRecord(); ok == 1; ok = file_->nextRecord()) {
      std::string row;
      for (uint32_t i = 0; i + 1 < cols->count(); ++i) {
        row += (i ? "|" : "") + testing::textOf(file_->getValue(cols->at(i)->asColumn()->index()));
      }
      out.push_back(row);
    }
    return out;
  }
  std::set<std::string> files() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.insert(e.path().filename().string());
    return names;
  }

  TempDir dir_;
  SQLDBFFile* file_ = nullptr;
};

TEST_F(DbfRebuild, AddDropAndAlterKeepMemoDataAndDropDeletedRecords) {
  const std::vector<std::string> before = {"1|memo 1|s1", "3|memo 3|s3", "4|memo 4|s4", "5|memo 5|s5", "6|memo 6|s6"};
  ASSERT_EQ(rows(), before);
  SQLColumn* added = testing::makeColumn({"EXTRA", SQLType::kInteger, 4, 0, SQLColumn::kIndexed});
  ASSERT_EQ(file_->addColumn(added), 1) << (file_->error() ? file_->error()->text() : "");
  SQLTerm::release(added);
  EXPECT_EQ(file_->recordCount(), 5u);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|memo 1|s1|NULL", "3|memo 3|s3|NULL", "4|memo 4|s4|NULL",
                                              "5|memo 5|s5|NULL", "6|memo 6|s6|NULL"}));
  ASSERT_EQ(file_->dropColumn("shorttext"), 1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|memo 1|NULL", "3|memo 3|NULL", "4|memo 4|NULL", "5|memo 5|NULL",
                                              "6|memo 6|NULL"}));
  EXPECT_EQ(file_->dropColumn("nothing"), 0);
  TwiceN twice(file_);
  SQLColumn* wider = testing::makeColumn({"N", SQLType::kInteger, 8, 0, SQLColumn::kIndexed});
  ASSERT_EQ(file_->alterColumn(wider, &twice), 1);
  SQLTerm::release(wider);
  EXPECT_EQ(rows(), (std::vector<std::string>{"2|memo 1|NULL", "6|memo 3|NULL", "8|memo 4|NULL", "10|memo 5|NULL",
                                              "12|memo 6|NULL"}));
  // The index was rebuilt from the new records.
  ASSERT_EQ(file_->openIndexFor(file_->columns()->at(0)->asColumn()), 1);
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(6), SQLIntConst::fromInt(8), 0), 1);
  EXPECT_EQ(file_->firstHit(), 1);
  EXPECT_EQ(testing::textOf(file_->getValue(0)), "6");
  EXPECT_EQ(file_->verify(0), nullptr);
  EXPECT_EQ(files(), (std::set<std::string>{"rb.dbf", "rb.dbm", "rb.mdx"}));
}

// A statement kept with the column list it was read with holds that list
// beyond a rewrite of another connection. The column definitions a rewrite
// takes in name the rewriting statement's table, which goes with that
// statement: the lists held from before must not take them in (they once
// did, and a column of a kept statement's list named a table long gone).
TEST_F(DbfRebuild, AColumnListHeldFromBeforeARewriteNamesNoTableOfTheRewritingStatement) {
  TwiceN statementTable(file_);  // stands for the rewriting statement's table
  std::vector<SQLTerms*> held;
  auto hold = [&] { held.push_back(static_cast<SQLTerms*>(file_->columns()->addRef())); };
  hold();
  SQLColumn* added = testing::makeColumn({"EXTRA", SQLType::kInteger, 4, 0, 0});
  added->setTable(&statementTable);
  ASSERT_EQ(file_->addColumn(added), 1);
  SQLTerm::release(added);
  hold();
  SQLColumn* wider = testing::makeColumn({"N", SQLType::kInteger, 8, 0, SQLColumn::kIndexed});
  wider->setTable(&statementTable);
  ASSERT_EQ(file_->alterColumn(wider, &statementTable), 1);
  SQLTerm::release(wider);
  EXPECT_EQ(rows(), (std::vector<std::string>{"2|memo 1|s1|NULL", "6|memo 3|s3|NULL", "8|memo 4|s4|NULL",
                                              "10|memo 5|s5|NULL", "12|memo 6|s6|NULL"}));
  for (size_t h = 0; h < held.size(); ++h) {
    for (uint32_t i = 0; i < held[h]->count(); ++i) {
      SQLColumn* c = held[h]->at(i)->asColumn();
      EXPECT_NE(c->table(), &statementTable) << "list " << h << ", column " << c->name();
    }
    SQLTerm::release(held[h]);
  }
}

TEST_F(DbfRebuild, ReencodingAndDecodingKeepTheRows) {
  const std::vector<std::string> before = rows();
  SQLEncoder* aes = createEncoder("AES", "geheim");
  ASSERT_EQ(file_->changeEncoding(aes), 1);
  EXPECT_EQ(file_->isEncrypted(), 1);
  EXPECT_EQ(file_->checkPassphrase("geheim"), 1);
  EXPECT_EQ(file_->checkPassphrase("falsch"), 0);
  SQLTerm::release(aes);
  EXPECT_EQ(rows(), before);
  ASSERT_EQ(file_->decode(), 1);
  EXPECT_EQ(file_->isEncrypted(), 0);
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(files(), (std::set<std::string>{"rb.dbf", "rb.dbm", "rb.mdx"}));
}

// The rebuilds of the table, in an order each can follow the one before.
struct Rebuild {
  const char* name;
  int (*run)(SQLDBFFile*);
  bool packs;  // the rows lose their deleted records
};
const Rebuild kRebuilds[] = {
    {"ADD", [](SQLDBFFile* f) {
       SQLColumn* c = testing::makeColumn({"EXTRA", SQLType::kInteger, 4, 0, SQLColumn::kIndexed});
       const int ok = f->addColumn(c);
       SQLTerm::release(c);
       return ok;
     }, true},
    {"DROP", [](SQLDBFFile* f) { return f->dropColumn("SHORTTEXT"); }, true},
    {"ENCODED", [](SQLDBFFile* f) {
       SQLEncoder* e = createEncoder("XOR", "kennwort");
       const int ok = f->changeEncoding(e);
       SQLTerm::release(e);
       return ok;
     }, true},
    {"DECODED", [](SQLDBFFile* f) { return f->decode(); }, true},
    {"REINDEX", [](SQLDBFFile* f) { return f->reorganize(0, 0); }, false},
    {"PACK", [](SQLDBFFile* f) { return f->reorganize(1, 0); }, true},
};

// Each rebuild, run with the n-th file operation failing for n = 1, 2, ...
// until it succeeds: every failure leaves the rows, the index and the file
// set as they were (backups of the old files may stay, temporary files not).
TEST_F(DbfRebuild, FailuresAtEveryFileOperationLeaveTheTableComplete) {
  for (const Rebuild& r : kRebuilds) {
    for (int64_t failAt = 1;; ++failAt) {
      const std::vector<std::string> before = rows();
      const uint32_t columnsBefore = file_->columnCount();
      file_faults::arm(file_faults::kAll, failAt, false);
      const int ok = r.run(file_);
      const int64_t seen = file_faults::count();
      file_faults::disarm();
      if (ok == 1) {
        EXPECT_EQ(rows().size(), before.size()) << r.name;
        break;
      }
      ASSERT_LE(failAt, seen) << r.name << ": a failure without a failed operation";
      EXPECT_EQ(rows(), before) << r.name << " failing at operation " << failAt;
      EXPECT_EQ(file_->columnCount(), columnsBefore) << r.name << " failing at operation " << failAt;
      char* problem = file_->verify(0);
      EXPECT_EQ(problem, nullptr) << r.name << " failing at operation " << failAt << ": " << problem;
      Heap::hpDelete(problem);
      std::set<std::string> left = files();
      // PACK's backups, and the earlier ones it kept under a number.
      std::erase_if(left, [](const std::string& name) {
        return name.size() > 6 && name.rfind("rb.", 0) == 0 &&
               (name.ends_with(".dbk") || name.ends_with(".dkm") || name.ends_with(".mdk"));
      });
      EXPECT_EQ(left, (std::set<std::string>{"rb.dbf", "rb.dbm", "rb.mdx"})) << r.name << " failing at " << failAt;
      ASSERT_LT(failAt, 300) << r.name;
    }
  }
}

// Each rebuild with every close failing: a close of a file it wrote that
// fails counts as a failed write of that file, so the rebuild fails and
// leaves the rows, the index and the file set as they were; with the closes
// working again the table serves the next rebuild.
TEST_F(DbfRebuild, FailingClosesFailTheRebuildAndLeaveTheTableAsItWas) {
  for (const Rebuild& r : kRebuilds) {
    const std::vector<std::string> before = rows();
    const uint32_t columnsBefore = file_->columnCount();
    file_faults::arm(file_faults::kClose, 1, true);
    const int ok = r.run(file_);
    file_faults::disarm();
    EXPECT_EQ(ok, 0) << r.name;
    EXPECT_EQ(rows(), before) << r.name;
    EXPECT_EQ(file_->columnCount(), columnsBefore) << r.name;
    char* problem = file_->verify(0);
    EXPECT_EQ(problem, nullptr) << r.name << ": " << problem;
    Heap::hpDelete(problem);
    std::set<std::string> left = files();
    // PACK's backups.
    std::erase_if(left, [](const std::string& n) { return n == "rb.dbk" || n == "rb.dkm" || n == "rb.mdk"; });
    EXPECT_EQ(left, (std::set<std::string>{"rb.dbf", "rb.dbm", "rb.mdx"})) << r.name;
    ASSERT_EQ(r.run(file_), 1) << r.name;
  }
}

TEST_F(DbfRebuild, VerifyFindsAnIndexMissingEntries) {
  // An index of the table while it had fewer records misses the later ones.
  ASSERT_EQ(file_->reorganize(1, 0), 1);  // no free record left to reuse
  std::filesystem::copy_file(dir_.file("rb.mdx"), dir_.file("old.mdx"));
  testing::appendRow(file_, {SQLIntConst::fromInt(7), chars("memo 7"), chars("s7")});
  file_->close();
  std::filesystem::copy_file(dir_.file("old.mdx"), dir_.file("rb.mdx"), std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(file_->open(nullptr, 0), 1);
  char* message = file_->verify(1);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "corrupt index");
  Heap::hpDelete(message);
  ASSERT_EQ(file_->reorganize(0, 0), 1);
  EXPECT_EQ(file_->verify(0), nullptr);
}

// A record whose tag holds another key than its field makes now: the key 0
// an older key builder made for an INTEGER stored as '+7'. The whole key
// range still finds every record, so only the record check tells; a
// re-index mends it.
TEST_F(DbfRebuild, VerifyFindsARecordUnderAnotherKeyThanItsField) {
  testing::appendRow(file_, {SQLIntConst::fromInt(0), chars("memo 0"), chars("s0")});
  DBFwIndex& d = file_->dbf();
  const uint32_t n = d.currentRecno();
  ASSERT_EQ(d.goTo(n), 1);
  std::memcpy(d.fieldPtr(1), "   +7", 5);
  ASSERT_EQ(d.rewrite(), 1);  // the record alone, its key left as it was
  EXPECT_EQ(file_->verify(1), nullptr);  // the index alone still finds every record
  char* message = file_->verify(0);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "corrupt index");
  Heap::hpDelete(message);
  ASSERT_EQ(file_->reorganize(0, 0), 1);
  EXPECT_EQ(file_->verify(0), nullptr);
}

TEST_F(DbfRebuild, ApplyingDeletesKeepsTheFreeList) {
  // Record 2 is the free list's head; deleting 3 and 5 links 5 -> 3 -> 2.
  auto* buffer = new SQLVirtualFile("RB", 4, file_->recordCount(), file_->freeRecordCount());
  buffer->addDeleted(3);
  buffer->addDeleted(5);
  ASSERT_EQ(file_->applyTransaction(buffer, 0), 1);
  EXPECT_EQ(file_->dbf().freeHead(), 5u);
  EXPECT_EQ(file_->freeRecordCount(), 3u);
  ASSERT_EQ(file_->gotoRecord(5), 1);
  EXPECT_EQ(file_->dbf().readFreeLink(), 3u);
  delete buffer;
  // Only updates: the free list stays as it was.
  buffer = new SQLVirtualFile("RB", 4, file_->recordCount(), file_->freeRecordCount());
  auto* columns = new SQLTerms(deleteObjects, 2);
  columns->append(file_->columns()->at(2)->addRef());
  buffer->setBufferColumns(columns);
  auto* r = new SQLRecord(4, 1);
  r->setValue(0, chars("upd"));
  buffer->addChanged(r);
  auto* appended = new SQLRecord(7, 1);
  appended->setValue(0, chars("new"));
  appended->setMark(1);
  buffer->addChanged(appended);
  // The insert takes the free list's head at commit.
  ASSERT_EQ(file_->collectFreeRecords(buffer), 1);
  EXPECT_EQ(appended->recNo(), 5u);
  EXPECT_EQ(buffer->freeHead(), 3u);
  ASSERT_EQ(file_->applyTransaction(buffer, 0), 1);
  delete buffer;
  EXPECT_EQ(file_->dbf().freeHead(), 3u);
  EXPECT_EQ(file_->freeRecordCount(), 2u);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|memo 1|s1", "4|memo 4|upd", "NULL||new", "6|memo 6|s6"}));
}

TEST_F(DbfRebuild, VerifyFindsDamagedChecksumsAndIndexes) {
  EXPECT_EQ(file_->verify(0), nullptr);
  // Damage record 4's bytes behind its checksum.
  DBFwIndex& d = file_->dbf();
  ASSERT_EQ(d.goTo(4), 1);
  d.fieldPtr(3)[0] = 'X';
  ASSERT_EQ(d.writeRecord(d.recordBuffer(), d.recordLength()) , 1);
  std::vector<uint8_t> raw(d.recordLength());
  const int64_t at = d.headerLength() + int64_t{3} * d.recordLength();
  ASSERT_EQ(d.readAt(at, raw.data(), static_cast<int32_t>(raw.size())), 1);
  raw[raw.size() - 1] ^= 1;
  ASSERT_EQ(d.writeAt(at, raw.data(), static_cast<int32_t>(raw.size())), 1);
  EXPECT_EQ(file_->verify(1), nullptr);  // the index alone is sound
  char* message = file_->verify(0);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "corrupt entry, OBJECT_ID = '4'");
  Heap::hpDelete(message);
}

TEST_F(DbfRebuild, ReindexAndPackLeaveTheRows) {
  const std::vector<std::string> before = rows();
  ASSERT_EQ(file_->reorganize(0, 0), 1);
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(files(), (std::set<std::string>{"rb.dbf", "rb.dbm", "rb.mdx"}));
  ASSERT_EQ(file_->reorganize(1, 0), 1);
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(file_->recordCount(), 5u);
  ASSERT_EQ(file_->reorganize(1, 1), 1);  // RESTORE
  EXPECT_EQ(file_->recordCount(), 5u);
}

}  // namespace
}  // namespace lomasql
