// Table references of statements, CREATE TABLE and VERIFY TABLE, run
// against a directory of real files.
#include <gtest/gtest.h>

#include <fstream>

#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/store/verify_table.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing::TempDir;

// Runs CREATE TABLE, table reference and VERIFY TABLE nodes against real .dbf and .mdx files in a
// temporary directory. The nodes share one SQLTables through counted references, so releasing a
// node leaves the fixture's own reference for TearDown. Statements go through prepare and execute,
// and their outcome is compared as error text, empty on success. Later nodes in a test read what
// earlier ones left on disk and among the registered files, so the order of steps matters.
class TableReference : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    tables_ = new SQLTables(dir_.path().c_str(), 300, nullptr);
  }
  void TearDown() override { SQLTerm::release(tables_); }

  // Adds a reference for the node that receives the pointer; passing tables_ bare would let a
  // released node use up the reference TearDown gives back.
  SQLTables* directory() { return static_cast<SQLTables*>(tables_->addRef()); }

  // The caller releases the returned statement. Column A is indexed, and the tests look for an
  // .mdx file beside the .dbf.
  SQLTable* createStatement(const char* name, SQLEncoder* encoder = nullptr, int lkt = 0) {
    auto* t = new SQLTable(name, testing::columnList({{"A", SQLType::kInteger, 5, 0, SQLColumn::kIndexed},
                                                      {"B", SQLType::kChar, 10}}),
                           directory(), 0, lkt);
    t->setEncoder(encoder);
    t->setOption0(1);
    return t;
  }

  static std::string run(SQLStatement* s) { return testing::runStatement(s); }

  TempDir dir_;
  SQLTables* tables_ = nullptr;
};

TEST_F(TableReference, CreateTableChecksTheNameAndCreatesTheFiles) {
  SQLTable* create = createStatement("KUNDE");
  EXPECT_EQ(create->isDDL(), 1);
  EXPECT_EQ(run(create), "");
  EXPECT_TRUE(fileExists(dir_.file("kunde.dbf").c_str()));
  EXPECT_TRUE(fileExists(dir_.file("kunde.mdx").c_str()));
  SQLTerm::release(create);
  create = createStatement("KUNDE");
  EXPECT_EQ(run(create), "table KUNDE (" + dir_.file("kunde.dbf") + ") already exists [-110]");
  SQLTerm::release(create);
  // A file holding one letter already blocks the name, so the check goes by the file's presence
  // and not by a readable view definition.
  std::ofstream(dir_.file("sicht.vw")) << "x";
  create = createStatement("SICHT");
  EXPECT_EQ(run(create), "view SICHT (" + dir_.file("sicht.vw") + ") already exists [-110]");
  SQLTerm::release(create);
  create = createStatement("LISTE", nullptr, 1);
  EXPECT_EQ(run(create), "cannot create table LISTE [800]");
  SQLTerm::release(create);
  // A reference opens the new table and takes its columns.
  auto* ref = new SQLTable("KUNDE", nullptr, directory(), 1, 0);
  ASSERT_EQ(ref->pendingError(), nullptr);
  ASSERT_NE(ref->columns(), nullptr);
  // The two declared columns plus one that the table file adds itself. Column indexes count from
  // zero, so B is at 1.
  EXPECT_EQ(ref->columns()->count(), 3u);
  EXPECT_EQ(ref->columnIndex("B"), 1);
  EXPECT_EQ(ref->checkModifiable(), nullptr);
  SQLTerm::release(ref);
  // A failed open is not thrown by the constructor: the error waits in pendingError, and its text
  // carries the system's message and number.
  ref = new SQLTable("FEHLT", nullptr, directory(), 1, 0);
  ASSERT_NE(ref->pendingError(), nullptr);
  String text;
  ref->pendingError()->toString(text);
  EXPECT_EQ(std::string(text.data()),
            "cannot open table FEHLT (" + dir_.file("fehlt.dbf") + ", No such file or directory[2]) [-141]");
  SQLTerm::release(ref);
}

// Moves an injected fault one file operation further each round, until a CREATE gets through
// untouched. Each failed round must clean up after itself, or the next one would meet its
// leftovers under the same name.
TEST_F(TableReference, AFailedCreateLeavesNoFileAndNoRegistration) {
  for (int64_t failAt = 1; failAt < 200; ++failAt) {
    SQLTable* create = createStatement("NEU");
    ASSERT_EQ(create->prepare(), 1);
    // Armed after prepare, so the count covers the operations of execute alone, and disarmed
    // before the release and the checks, which need real file results.
    file_faults::arm(file_faults::kAll, failAt, false);
    const int ok = create->execute();
    file_faults::disarm();
    SQLTerm::release(create);
    if (ok == 1) break;
    EXPECT_FALSE(fileExists(dir_.file("neu.dbf").c_str())) << failAt;
    EXPECT_FALSE(fileExists(dir_.file("neu.mdx").c_str())) << failAt;
    EXPECT_EQ(tables_->files()->contains(dir_.file("neu.dbf").c_str()), 0) << failAt;
  }
  // Also catches a loop that ran through all 199 rounds without a success, since each of those
  // rounds must have left no file.
  EXPECT_TRUE(fileExists(dir_.file("neu.dbf").c_str()));
}

TEST_F(TableReference, EncodedCreateOpensWithTheRecordedPassphraseAndNeverPrintsIt) {
  SQLTable* create = createStatement("GEHEIM", createEncoder("AES", "streng"));
  EXPECT_EQ(run(create), "");
  // Full text is the setting most likely to show the passphrase. It is switched back before the
  // expectations so that later output is not affected.
  setFullText(1);
  String text;
  ASSERT_EQ(create->toSQL(text), 1);
  setFullText(0);
  EXPECT_EQ(std::string(text.data()).find("streng"), std::string::npos) << text.data();
  EXPECT_EQ(std::string(text.data()).rfind("CREATE ENCODED", 0), 0u) << text.data();
  SQLTerm::release(create);
  // No passphrase is given here: the directory that ran the CREATE supplies it.
  auto* ref = new SQLTable("GEHEIM", nullptr, directory(), 1, 0);
  EXPECT_EQ(ref->pendingError(), nullptr);
  EXPECT_EQ(ref->fileIsEncrypted(), 1);
  SQLTerm::release(ref);
  // This second directory shares the file registry but did not run the CREATE, so the open fails
  // for want of the passphrase. It lives on the stack, so ref, which holds a counted pointer to
  // it, must be released before the scope ends.
  SQLTables other(dir_.path().c_str(), 300, static_cast<SQLFiles*>(tables_->files()->addRef()));
  ref = new SQLTable("GEHEIM", nullptr, static_cast<SQLTables*>(other.addRef()), 1, 0);
  ASSERT_NE(ref->pendingError(), nullptr);
  EXPECT_EQ(ref->pendingError()->code(), -103);
  SQLTerm::release(ref);
}

TEST_F(TableReference, VerifyTableReportsDamage) {
  SQLTable* create = createStatement("PRUEF");
  ASSERT_EQ(run(create), "");
  SQLFile* file = create->takeFile(0);
  ASSERT_EQ(file->open(nullptr, 0), 1);
  for (int i = 1; i <= 4; ++i) {
    testing::appendRow(file->asDbfFile(), {SQLIntConst::fromInt(i), SQLIntConst::fromInt(i)});
  }
  ASSERT_EQ(file->flush(), 1);
  SQLTerm::release(create);
  auto* verify = new SQLVerifyTable(new SQLTable("PRUEF", nullptr, directory(), 0, 0), 0);
  EXPECT_EQ(run(verify), "");
  String text;
  verify->toSQL(text);
  EXPECT_STREQ(text.data(), "VERIFY TABLE PRUEF");
  verify->reset();
  // A byte of record 3 changed on disk behind its checksum.
  {
    File raw(dir_.file("pruef.dbf").c_str(), File::kReadWrite);
    ASSERT_EQ(raw.open(File::kOpenExisting), 1);
    DBFFile probe;
    probe.setName(dir_.file("pruef.dbf").c_str());
    ASSERT_EQ(probe.open(nullptr), 1);
    // Offset of the last byte of record 3: skip the header and two records, then go to the end of
    // the third. With a header of 100 and records of 20 bytes this gives 100 + 40 + 19 = 159,
    // where record 3 spans 140 to 159.
    const int64_t at = probe.headerLength() + int64_t{2} * probe.recordLength() + probe.recordLength() - 1;
    probe.close();
    ASSERT_EQ(raw.writeAt(at, "Z", 1), 1);
  }
  SQLTerm::release(verify);
  // The table file was registered open: the next reference reopens it.
  tables_->files()->purge(dir_.file("pruef.dbf").c_str());
  verify = new SQLVerifyTable(new SQLTable("PRUEF", nullptr, directory(), 0, 0), 0);
  EXPECT_EQ(run(verify), "corrupt table PRUEF: corrupt entry, OBJECT_ID = '3' [806]");
  SQLTerm::release(verify);
  // With 1 as the second argument the same damaged table passes, so success in this mode says
  // nothing about the rows. The table must still open, as the missing one below shows.
  verify = new SQLVerifyTable(new SQLTable("PRUEF", nullptr, directory(), 0, 0), 1);
  EXPECT_EQ(run(verify), "");
  SQLTerm::release(verify);
  verify = new SQLVerifyTable(new SQLTable("NICHTDA", nullptr, directory(), 0, 0), 1);
  EXPECT_EQ(run(verify).rfind("cannot open table NICHTDA", 0), 0u);
  SQLTerm::release(verify);
}

TEST_F(TableReference, ParentChainsRefuseCycles) {
  auto* a = new SQLTable("A", nullptr, nullptr, 0, 0);
  auto* b = new SQLTable("B", nullptr, nullptr, 0, 0);
  EXPECT_EQ(b->setParent(1, a), 1);
  EXPECT_EQ(a->flags() & SQLTable::kParent, SQLTable::kParent);
  // The names differ, so the two count as the same table through the parent link.
  EXPECT_EQ(b->sameTable(a), 1);
  EXPECT_EQ(a->setParent(0, b), 0);  // a cycle: refused, the mark set all the same
  EXPECT_EQ(a->flags() & SQLTable::kParentOnly, SQLTable::kParentOnly);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(a->clearPending(), 1);
  EXPECT_EQ(a->execute(), 0);  // no directory
  EXPECT_EQ(a->drop(), 0);
  // Names are compared without regard to case.
  auto* lower = new SQLTable("a", nullptr, nullptr, 0, 0);
  EXPECT_EQ(a->equals(lower), 1);
  SQLTerm::release(lower);
  SQLTerm::release(b);
  SQLTerm::release(a);
}

}  // namespace
}  // namespace lomasql
