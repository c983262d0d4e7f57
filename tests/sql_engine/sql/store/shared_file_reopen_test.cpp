// File objects of one table shared between connections: a commit reads the
// headers of every file object of its table again (close, open) while
// another connection, which takes table locks only after parsing, takes a
// free one of those objects and reads its column list. That connection must
// find the object open with its columns, before or after the re-reading,
// never in between (it would report an existing column as undefined).
// An object opened while another connection commits to or restructures the
// table must end up reading what that connection wrote: the new record count
// and the new files, never the old ones (a commit through it would number
// its rows over committed ones, or write them to files the swap removed).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing::TempDir;

bool namesColumn(SQLTerms* columns, const char* name) {
  for (uint32_t i = 0; columns != nullptr && i < columns->count(); ++i) {
    SQLColumn* c = columns->at(i) != nullptr ? columns->at(i)->asColumn() : nullptr;
    if (c != nullptr && std::strcmp(c->name(), name) == 0) return true;
  }
  return false;
}

// CREATE TABLE ACC (ID, BAL) through the directory; "" or the error.
std::string createAccounts(SQLTables* tables) {
  auto* create = new SQLTable("ACC",
                              testing::columnList({{"ID", SQLType::kInteger, 5}, {"BAL", SQLType::kInteger, 9}}),
                              static_cast<SQLTables*>(tables->addRef()), 0, 0);
  create->setOption0(1);
  std::string error = testing::runStatement(create);
  SQLTerm::release(create);
  return error;
}

TEST(SharedFileReopen, ATableOpenedDuringAnotherConnectionsCommitHasItsColumns) {
  testing::startEngine();
  TempDir dir;
  auto* tables = new SQLTables(dir.path().c_str(), 300, nullptr);
  auto reference = [&] { return new SQLTable("ACC", nullptr, static_cast<SQLTables*>(tables->addRef()), 1, 0); };
  ASSERT_EQ(createAccounts(tables), "");
  // The committing connection's file object, held for the whole test; the
  // reader's first reference makes the second object of the table, which
  // every later reference of the reader takes again as the free one.
  int wrong = 0;
  SQLFile* committing = tables->openTable("ACC", &wrong, 0);
  ASSERT_NE(committing, nullptr);
  SQLTerm::release(reference());

  constexpr int kReferences = 100000;
  std::atomic<bool> done{false};
  std::thread commits([&] {
    while (!done.load(std::memory_order_acquire)) committing->reopenSharedFiles();
  });
  int withoutColumns = 0;
  for (int i = 0; i < kReferences; ++i) {
    SQLTable* t = reference();
    if (!namesColumn(t->columns(), "BAL")) ++withoutColumns;
    SQLTerm::release(t);
  }
  done.store(true, std::memory_order_release);
  commits.join();
  EXPECT_EQ(withoutColumns, 0) << "of " << kReferences << " references to an existing table";

  SQLTerm::release(committing);
  SQLTerm::release(tables);
}

// A commit of another connection lands after a new file object of the
// table read its headers and before it joined the table's other objects:
// the commit's rereading of those objects passed it by.
SQLDBFFile* g_committing = nullptr;
void commitOneRow(SQLFile*) {
  if (g_committing == nullptr) return;
  testing::appendRow(g_committing, {SQLIntConst::fromInt(4), SQLIntConst::fromInt(40)});
  g_committing = nullptr;
}

TEST(SharedFileReopen, AnObjectOpenedWhileAnotherConnectionCommitsReadsTheNewRecordCount) {
  testing::startEngine();
  TempDir dir;
  auto* tables = new SQLTables(dir.path().c_str(), 300, nullptr);
  ASSERT_EQ(createAccounts(tables), "");
  int wrong = 0;
  SQLFile* committing = tables->openTable("ACC", &wrong, 0);
  ASSERT_NE(committing, nullptr);
  for (int id = 1; id <= 3; ++id) {
    testing::appendRow(committing->asDbfFile(), {SQLIntConst::fromInt(id), SQLIntConst::fromInt(10 * id)});
  }
  // The committing connection holds its object: the other connection's
  // open makes a new one.
  g_committing = committing->asDbfFile();
  SQLTables::setOpenedHook(commitOneRow);
  SQLFile* other = tables->openTable("ACC", &wrong, 0);
  SQLTables::setOpenedHook(nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(g_committing, nullptr) << "the commit did not run between the open and the attach";
  EXPECT_NE(other, committing);
  EXPECT_EQ(other->recordCount(), 4u);
  SQLTerm::release(other);
  SQLTerm::release(committing);
  SQLTerm::release(tables);
}

// The value of an ALTER that another connection's open interrupts: on its
// first row, when the restructure has closed the table's objects and not yet
// swapped in the new files, the other object is opened (as a connection
// that takes a free object of the table does before its lock); the value
// is N doubled.
class OpenOtherOnFirstRow : public SQLExpr {
 public:
  OpenOtherOnFirstRow(SQLFile* restructuring, SQLFile* other) : restructuring_(restructuring), other_(other) {}
  int compare(SQLExpr* e) override { return e == this ? 0 : -1; }
  SQLConst* evaluate() override {
    if (!opened_) opened_ = other_->open(nullptr, 0) == 1;
    SQLConst* v = restructuring_->getValue(0);
    const int32_t n = v != nullptr ? v->asInt() : 0;
    SQLTerm::release(v);
    return SQLIntConst::fromInt(2 * n);
  }
  bool opened() const { return opened_; }

 private:
  SQLFile* restructuring_;
  SQLFile* other_;
  bool opened_ = false;
};

TEST(SharedFileReopen, AnObjectOpenedDuringARestructureReadsAndWritesTheNewFiles) {
  testing::startEngine();
  TempDir dir;
  SQLDBFFile* restructuring =
      testing::createTable(dir, "acc",
                           testing::columnList({{"N", SQLType::kInteger, 5, 0, SQLColumn::kIndexed},
                                                {"BAL", SQLType::kInteger, 9}}));
  auto* sync = new SQLSynchronizer();
  restructuring->setSynchronizer(sync);
  for (int n = 1; n <= 3; ++n) {
    testing::appendRow(restructuring, {SQLIntConst::fromInt(n), SQLIntConst::fromInt(10 * n)});
  }
  auto* other = static_cast<SQLDBFFile*>(newDbfFile(0, dir.file("acc.dbf").c_str()));
  other->setSynchronizer(static_cast<SQLSynchronizer*>(sync->addRef()));
  ASSERT_EQ(other->open(nullptr, 0), 1);

  OpenOtherOnFirstRow value(restructuring, other);
  SQLColumn* wider = testing::makeColumn({"N", SQLType::kInteger, 8, 0, SQLColumn::kIndexed});
  ASSERT_EQ(restructuring->alterColumn(wider, &value), 1);
  SQLTerm::release(wider);
  ASSERT_TRUE(value.opened());

  // The other object reads the altered rows, and a row written through it
  // is in the table.
  std::vector<std::string> seen;
  for (int ok = other->firstRecord(); ok == 1; ok = other->nextRecord()) {
    seen.push_back(testing::textOf(other->getValue(0)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "4", "6"}));
  testing::appendRow(other, {SQLIntConst::fromInt(8), SQLIntConst::fromInt(80)});
  EXPECT_EQ(restructuring->recordCount(), 4u);
  ASSERT_EQ(restructuring->gotoRecord(4), 1);
  EXPECT_EQ(testing::textOf(restructuring->getValue(0)), "8");

  SQLTerm::release(other);
  SQLTerm::release(restructuring);
}

}  // namespace
}  // namespace lomasql
