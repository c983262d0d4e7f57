// ALTER TABLE, DROP TABLE / VIEW and PASSPHRASE against a directory of real
// files, built as the parser builds them.
#include <gtest/gtest.h>

#include <fstream>

#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/exec/table_definition.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing::TempDir;

// Every test starts from a fresh temporary directory holding table T with rows abc1|1, abc2|2 and
// abc3|3, the middle one deleted, so that statements which rewrite T must also cope with a deleted
// record. Tests build a statement object, run it and compare its error text, where an empty string
// means success. rows() then opens T again through a new reference, so it checks what the
// statement left behind and not the state of the statement object. References have to be let go
// between steps, because ALTER refuses a table that is still open elsewhere.
class TableDefinition : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    tables_ = new SQLTables(dir_.path().c_str(), 300, nullptr);
    auto* create = new SQLTable("T", testing::columnList({{"A", SQLType::kChar, 10, 0, SQLColumn::kIndexed},
                                                          {"N", SQLType::kInteger, 5}}),
                                directory(), 0, 0);
    create->setOption0(1);
    ASSERT_EQ(run(create), "");
    // The file is reached through the CREATE statement, so that statement is released only after
    // the rows are written and flushed.
    SQLFile* file = create->takeFile(0);
    ASSERT_EQ(file->open(nullptr, 0), 1);
    for (int i = 1; i <= 3; ++i) {
      const std::string a = "abc" + std::to_string(i);
      testing::appendRow(file->asDbfFile(), {SQLCharConst::create(a.data(), a.size()), SQLIntConst::fromInt(i)});
    }
    // Deletes abc2|2. The record walk in rows() passes over it, which is why the tests expect only
    // abc1 and abc3.
    ASSERT_EQ(file->gotoRecord(2), 1);
    ASSERT_EQ(file->deleteRecord(), 1);
    ASSERT_EQ(file->flush(), 1);
    SQLTerm::release(create);
  }
  void TearDown() override { SQLTerm::release(tables_); }

  // Each call adds a reference for the table or statement that receives it; the fixture keeps its
  // own until TearDown.
  SQLTables* directory() { return static_cast<SQLTables*>(tables_->addRef()); }
  SQLTable* table(const char* name) { return new SQLTable(name, nullptr, directory(), 0, 0); }

  static std::string run(SQLStatement* s) { return testing::runStatement(s); }
  // The error text is copied out before the release. Tables passed into a statement are not
  // released separately by the tests.
  std::string runAndRelease(SQLStatement* s) {
    std::string text = run(s);
    SQLTerm::release(s);
    return text;
  }
  // "A|N" of every row of T, through a fresh reference.
  std::vector<std::string> rows() {
    SQLTable* t = table("T");
    std::vector<std::string> out;
    if (t->prepare() == 0) return {"cannot open"};
    auto* f = t->takeFile(0)->asDbfFile();
    for (int ok = f->firstRecord(); ok == 1; ok = f->nextRecord()) {
      out.push_back(testing::columnText(f, "A") + "|" + testing::columnText(f, "N"));
    }
    // Lets go of T, so that a following ALTER does not find the file in use.
    SQLTerm::release(t);
    return out;
  }

  TempDir dir_;
  SQLTables* tables_ = nullptr;
};

TEST_F(TableDefinition, AlterAddDropAndModifyKeepTheValues) {
  EXPECT_EQ(runAndRelease(new SQLAlterTable(table("T"), SQLAlterTable::kAdd,
                                            testing::makeColumn({"C", SQLType::kDate, 0}), nullptr, nullptr)),
            "");
  EXPECT_EQ(rows(), (std::vector<std::string>{"abc1|1", "abc3|3"}));
  // Column names are compared without regard to case: c collides with the C added above.
  EXPECT_EQ(runAndRelease(new SQLAlterTable(table("T"), SQLAlterTable::kAdd,
                                            testing::makeColumn({"c", SQLType::kDate, 0}), nullptr, nullptr)),
            "c already exists [-110]");
  // MODIFY without SET copies the old values into the new definition.
  EXPECT_EQ(runAndRelease(new SQLAlterTable(table("T"), SQLAlterTable::kAlter,
                                            testing::makeColumn({"A", SQLType::kChar, 20}), nullptr, nullptr)),
            "");
  EXPECT_EQ(rows(), (std::vector<std::string>{"abc1|1", "abc3|3"}));
  EXPECT_EQ(runAndRelease(new SQLAlterTable(table("T"), SQLAlterTable::kDrop,
                                            testing::makeColumn({"N", SQLType::kInteger, 5}), nullptr, nullptr)),
            "");
  EXPECT_EQ(rows(), (std::vector<std::string>{"abc1|<no column>", "abc3|<no column>"}));
  EXPECT_EQ(runAndRelease(new SQLAlterTable(table("T"), SQLAlterTable::kDrop,
                                            testing::makeColumn({"NONE", SQLType::kInteger, 5}), nullptr, nullptr)),
            "NONE undefined [-143]");
  // Kept in a variable because the count and the SQL text are read after the run. The count of 2
  // matches the two rows left, not the one deleted in SetUp.
  auto* pack = new SQLAlterTable(table("T"), SQLAlterTable::kPack, nullptr, nullptr, nullptr);
  EXPECT_EQ(run(pack), "");
  EXPECT_EQ(pack->updateCount(), 2);
  String text;
  pack->toSQL(text);
  EXPECT_STREQ(text.data(), "ALTER TABLE T PACK");
  SQLTerm::release(pack);
}

TEST_F(TableDefinition, AlterRefusesATableOpenElsewhere) {
  // Preparing this reference opens T, and that alone makes REINDEX fail; once it is released the
  // same statement succeeds.
  SQLTable* other = table("T");
  ASSERT_EQ(other->prepare(), 1);
  EXPECT_EQ(runAndRelease(new SQLAlterTable(table("T"), SQLAlterTable::kReindex, nullptr, nullptr, nullptr)),
            "file is in use " + dir_.file("t.dbf") + " [-191]");
  SQLTerm::release(other);
  EXPECT_EQ(runAndRelease(new SQLAlterTable(table("T"), SQLAlterTable::kReindex, nullptr, nullptr, nullptr)), "");
}

TEST_F(TableDefinition, EncodingDecodingAndPassphrases) {
  EXPECT_EQ(runAndRelease(new SQLAlterTable(table("T"), SQLAlterTable::kDecoded, nullptr, nullptr, nullptr)),
            "table T is not encoded [801]");
  auto* encode = new SQLAlterTable(table("T"), SQLAlterTable::kEncoded, nullptr, nullptr, createEncoder("AES", "dicht"));
  EXPECT_EQ(run(encode), "");
  String text;
  encode->toSQL(text);
  // The SQL text of the statement must not reveal the passphrase.
  EXPECT_EQ(std::string(text.data()).find("dicht"), std::string::npos);
  SQLTerm::release(encode);
  EXPECT_EQ(rows(), (std::vector<std::string>{"abc1|1", "abc3|3"}));  // opened with the registered passphrase
  // Another connection needs the passphrase.
  SQLTables other(dir_.path().c_str(), 300, static_cast<SQLFiles*>(tables_->files()->addRef()));
  auto* ref = new SQLTable("T", nullptr, static_cast<SQLTables*>(other.addRef()), 0, 0);
  // rfind with position 0 tests for a prefix, so whatever follows the table name in the message is
  // left open.
  EXPECT_EQ(runAndRelease(ref).rfind("invalid passphrase for table T", 0), 0u);
  auto* password = new SQLPassword("dicht", new SQLTable("T", nullptr, static_cast<SQLTables*>(other.addRef()), 0, 0),
                                    static_cast<SQLTables*>(other.addRef()));
  EXPECT_EQ(run(password), "");
  // Emptied because the string still holds the ALTER text from above.
  text.truncate(0);
  password->toSQL(text);
  EXPECT_STREQ(text.data(), "PASSPHRASE '********' FOR T");
  SQLTerm::release(password);
  // Runs through the fixture's own directory, where the passphrase is already registered, and
  // leaves T plain for the next step.
  EXPECT_EQ(runAndRelease(new SQLAlterTable(table("T"), SQLAlterTable::kDecoded, nullptr, nullptr, nullptr)), "");
  // PASSPHRASE FOR a plain table fails and keeps the passphrase registered.
  password = new SQLPassword("egal", table("T"), directory());
  EXPECT_EQ(run(password), "table T is not encoded [801]");
  SQLTerm::release(password);
  // The failed statement has still replaced the earlier passphrase of T with its own.
  tables_->passphraseFor("T", text);
  EXPECT_STREQ(text.data(), "egal");
  // Without FOR: the default passphrase.
  EXPECT_EQ(runAndRelease(new SQLPassword("standard", nullptr, directory())), "");
  // OTHER has no passphrase of its own, so the lookup falls back to the default.
  tables_->passphraseFor("OTHER", text);
  EXPECT_STREQ(text.data(), "standard");
}

TEST_F(TableDefinition, DropTableRemovesItsFiles) {
  auto* drop = new SQLDropTable(table("T"));
  String text;
  drop->toSQL(text);
  EXPECT_STREQ(text.data(), "DROP TABLE T");
  EXPECT_EQ(run(drop), "");
  SQLTerm::release(drop);
  EXPECT_FALSE(fileExists(dir_.file("t.dbf").c_str()));
  EXPECT_FALSE(fileExists(dir_.file("t.mdx").c_str()));
  // With the files gone, a second DROP fails on opening the table instead of passing silently.
  EXPECT_EQ(runAndRelease(new SQLDropTable(table("T"))).rfind("cannot open table T", 0), 0u);
}

}  // namespace
}  // namespace lomasql
