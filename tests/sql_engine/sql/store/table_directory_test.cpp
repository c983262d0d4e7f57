// The table directory of a connection: names to paths, opening through the
// shared registry (one synchronizer per table), creating, dropping,
// passphrases and listing.
#include <gtest/gtest.h>

#include <fstream>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/store/table_directory.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing::TempDir;

class TableDirectory : public ::testing::Test {
 protected:
  void SetUp() override { testing::startEngine(); }

  // Creates table name with one column through the directory.
  void create(SQLTables& tables, const char* name, SQLEncoder* encoder = nullptr) {
    SQLFile* f = tables.createTable(name, 0);
    ASSERT_NE(f, nullptr);
    SQLTerms* columns = testing::columnList({{"A", SQLType::kInteger, 5}});
    ASSERT_EQ(f->createTable(columns, encoder), 1);
    SQLTerm::release(columns);
    SQLTerm::release(f);
  }

  TempDir dir_;
};

TEST_F(TableDirectory, NamesBecomePathsInsideTheDirectoryOnly) {
  SQLTables tables("/Data/Mixed", 300, nullptr);
  String path;
  EXPECT_EQ(tables.resolvePath("Kunde", path, 0, 0), 0);
  EXPECT_STREQ(path.data(), "/Data/Mixed/kunde.dbf");
  tables.resolvePath("Kunde", path, 1, 0);
  EXPECT_STREQ(path.data(), "/Data/Mixed/kunde.vw");
  tables.resolvePath("Kunde", path, 0, 1);
  EXPECT_STREQ(path.data(), "/Data/Mixed/kunde.d");
  SQLTables slash("/data/", 20, nullptr);
  slash.resolvePath("k", path, 0, 0);
  EXPECT_STREQ(path.data(), "/data/k.dbf");
  SQLTables none("", 20, nullptr);
  none.resolvePath("KUNDE", path, 0, 0);
  EXPECT_STREQ(path.data(), "kunde.dbf");
  for (const char* bad : {"../etc/x", "a/b", "1abc", "", "a.b", "abcdefghijabcdefghijabcdefghij1", "x y"}) {
    EXPECT_EQ(tables.resolvePath(bad, path, 0, 0), -1) << bad;
    EXPECT_EQ(path.length(), 0u) << bad;
  }
  EXPECT_EQ(tables.openTable("../x", nullptr, 0), nullptr);
  EXPECT_EQ(tables.createTable("a/b", 0), nullptr);
}

TEST_F(TableDirectory, OpeningSharesOneSynchronizerAndReusesFreeFiles) {
  SQLTables tables(dir_.path().c_str(), 300, nullptr);
  create(tables, "kunde");
  String path;
  EXPECT_EQ(tables.resolvePath("KUNDE", path, 0, 1), 1);  // cached: the LKT flag is not looked at
  EXPECT_STREQ(path.data(), dir_.file("kunde.dbf").c_str());
  // A view's path is never the cached table path: the view's text must not
  // go into a table file of its name.
  EXPECT_EQ(tables.resolvePath("KUNDE", path, 1, 0), 0);
  EXPECT_STREQ(path.data(), dir_.file("kunde.vw").c_str());
  int wrong = 1;
  SQLFile* first = tables.openTable("Kunde", &wrong, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(wrong, 0);
  EXPECT_STREQ(first->tableName(), "KUNDE");
  SQLFile* second = tables.openTable("KUNDE", &wrong, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->synchronizer(), first->synchronizer());
  SQLTerm::release(second);
  SQLFile* third = tables.openTable("kunde", &wrong, 0);
  EXPECT_EQ(third, second);  // the free one again
  SQLTerm::release(third);
  EXPECT_EQ(tables.createTable("KUNDE", 0), nullptr);  // registered already
  EXPECT_EQ(tables.createTable("other", 1), nullptr);  // no LKT file objects
  EXPECT_EQ(tables.openTable("missing", &wrong, 0), nullptr);
  EXPECT_EQ(wrong, 0);
  SQLTerm::release(first);
}

TEST_F(TableDirectory, PassphrasesDecideWhoOpensAnEncipheredTable) {
  SQLTables tables(dir_.path().c_str(), 300, nullptr);
  tables.setPassphrase("erstes", "geheim");
  tables.setPassphrase("zweites", "GEHEIM");  // the second one counts
  SQLEncoder* aes = createEncoder("AES", "zweites");
  create(tables, "geheim", aes);
  SQLTerm::release(aes);
  String text;
  tables.passphraseFor("Geheim", text);
  EXPECT_STREQ(text.data(), "zweites");
  tables.passphraseFor("other", text);
  EXPECT_STREQ(text.data(), "");
  int wrong = 0;
  SQLFile* held = tables.openTable("geheim", &wrong, 0);
  ASSERT_NE(held, nullptr);
  // A second connection with another passphrase in force, while the first
  // holds the table and while a free opened file is registered.
  SQLTables other(dir_.path().c_str(), 300, static_cast<SQLFiles*>(tables.files()->addRef()));
  other.setPassphrase("falsch", nullptr);
  EXPECT_EQ(other.openTable("geheim", &wrong, 0), nullptr);
  EXPECT_EQ(wrong, 1);
  SQLTerm::release(held);
  EXPECT_EQ(other.openTable("geheim", &wrong, 0), nullptr);
  EXPECT_EQ(wrong, 1);
  other.setPassphrase("zweites", nullptr);
  SQLFile* f = other.openTable("geheim", &wrong, 0);
  EXPECT_NE(f, nullptr);
  SQLTerm::release(f);
}

TEST_F(TableDirectory, DropTableAndViewAndAbandonedCreation) {
  SQLTables tables(dir_.path().c_str(), 300, nullptr);
  EXPECT_EQ(tables.dropTable("never"), 0);
  create(tables, "weg");
  SQLFile* pinned = tables.openTable("weg", nullptr, 0);
  SQLFile* another = tables.openTable("weg", nullptr, 0);
  EXPECT_EQ(tables.dropTable("weg"), 0);  // held twice
  EXPECT_TRUE(fileExists(dir_.file("weg.dbf").c_str()));
  SQLTerm::release(another);
  SQLTables again(dir_.path().c_str(), 300, static_cast<SQLFiles*>(tables.files()->addRef()));
  SQLTerm::release(again.openTable("weg", nullptr, 0));
  EXPECT_EQ(again.dropTable("weg"), 1);
  EXPECT_FALSE(fileExists(dir_.file("weg.dbf").c_str()));
  SQLTerm::release(pinned);
  std::ofstream(dir_.file("sicht.vw")) << "CREATE VIEW SICHT AS SELECT A FROM X";
  EXPECT_EQ(tables.dropView("SICHT"), 1);
  EXPECT_EQ(tables.dropView("SICHT"), 0);
  // A creation that could not write its files leaves nothing registered.
  SQLFile* f = tables.createTable("leer", 0);
  ASSERT_NE(f, nullptr);
  SQLTerm::release(f);
  tables.abandonTable("leer");
  EXPECT_EQ(tables.files()->contains(dir_.file("leer.dbf").c_str()), 0);
  f = tables.createTable("leer", 0);
  EXPECT_NE(f, nullptr);
  SQLTerm::release(f);
}

TEST_F(TableDirectory, ListingByPatternAndType) {
  SQLTables tables(dir_.path().c_str(), 300, nullptr);
  create(tables, "alpha");
  create(tables, "beta");
  std::ofstream(dir_.file("avista.vw")) << "x";
  std::ofstream(dir_.file("notes.txt")) << "x";
  SQLTerms names(deleteObjects, 8);
  EXPECT_EQ(tables.listTables(&names, nullptr, nullptr), 3u);
  names.clear();
  EXPECT_EQ(tables.listTables(&names, "A*", "VIEW"), 1u);
  EXPECT_EQ(testing::textOf(static_cast<SQLConst*>(names.at(0)->addRef())), "avista.vw");
  names.clear();
  EXPECT_EQ(tables.listTables(&names, "a*", "SYSTEM TABLE"), 1u);
  EXPECT_EQ(testing::textOf(static_cast<SQLConst*>(names.at(0)->addRef())), "alpha.dbf");
  names.clear();
  EXPECT_EQ(tables.listTables(&names, "../*", nullptr), 0u);
  // A data file named in capitals (by another program) is a table where
  // names are compared in either case, and would not open where they are not.
  std::ofstream(dir_.file("GAMMA.DBF")) << "x";
  names.clear();
#ifdef _WIN32
  EXPECT_EQ(tables.listTables(&names, "g*", "TABLE"), 1u);
#else
  EXPECT_EQ(tables.listTables(&names, "g*", "TABLE"), 0u);
#endif
}

SQLTables* g_tables = nullptr;  // a root kept current by a hook, as the engine's are
void relocateTables() { Heap::hpRelocate(&g_tables); }

TEST_F(TableDirectory, DirectoryAndRegistrySurviveBeingMoved) {
  static ClsInitializer hook(relocateTables);
  auto* garbage = new SQLTables(nullptr, 20, nullptr);  // freed: what follows moves down
  g_tables = new SQLTables(dir_.path().c_str(), 300, nullptr);
  create(*g_tables, "moved");
  g_tables->setPassphrase("kennwort", "moved");
  SQLTerm::release(garbage);
  const SQLTables* before = g_tables;
  Heap::hpCompact();
  EXPECT_NE(g_tables, before);
  String path;
  EXPECT_EQ(g_tables->resolvePath("MOVED", path, 0, 0), 1);
  EXPECT_STREQ(path.data(), dir_.file("moved.dbf").c_str());
  g_tables->passphraseFor("moved", path);
  EXPECT_STREQ(path.data(), "kennwort");
  SQLFile* f = g_tables->openTable("moved", nullptr, 0);
  ASSERT_NE(f, nullptr);
  SQLTerm::release(f);
  EXPECT_EQ(g_tables->dropTable("moved"), 1);
  SQLTerm::release(g_tables);
  g_tables = nullptr;
}

}  // namespace
}  // namespace lomasql
