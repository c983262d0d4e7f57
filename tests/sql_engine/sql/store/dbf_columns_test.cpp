// Columns of a dBASE table at the SQL level: the type mapping both ways, the
// hidden record-number column, long names, creation checks, and a table
// written by an independent tool.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/store/dbf_column_types.h"
#include "tests/sql_engine/foundation/store/table_fixture.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing::TempDir;

class DbfColumns : public ::testing::Test {
 protected:
  // Runs before each test, so the engine start is requested several times in one process.
  void SetUp() override { testing::startEngine(); }
};

// Uses up one reference of the type. A caller that only borrows the type, as from a column, must
// add a reference first. The text is copied out before the release.
std::string typeText(SQLType* t) {
  String s;
  t->toSQL(s);
  std::string out = s.data();
  SQLTerm::release(t);
  return out;
}

// For N fields with decimals, the point and the decimals are taken off the width: 13 - 1 - 2 gives
// NUMERIC(10,2). Width 2 with 2 decimals would fall below zero and is raised to 1. Without
// decimals the width stays, and up to 10 digits the code is INTEGER although the type prints as
// NUMERIC. B loses one byte, M and O get the fixed length 65535, and an unknown letter such as X
// reads as CHAR.
TEST_F(DbfColumns, StoredFieldsReadAsSqlTypes) {
  struct Case { char type; uint32_t length, decimals; const char* sql; uint32_t code; };
  const Case cases[] = {
      {'N', 10, 0, "NUMERIC(10)", SQLType::kInteger}, {'N', 11, 0, "NUMERIC(11)", SQLType::kNumeric},
      {'N', 13, 2, "NUMERIC(10,2)", SQLType::kNumeric}, {'N', 2, 2, "NUMERIC(1,2)", SQLType::kNumeric},
      {'F', 20, 4, "FLOAT", SQLType::kFloat},          {'C', 12, 0, "CHAR(12)", SQLType::kChar},
      {'X', 7, 0, "CHAR(7)", SQLType::kChar},          {'D', 8, 0, "DATE", SQLType::kDate},
      {'T', 6, 0, "TIME", SQLType::kTime},             {'S', 14, 0, "TIMESTAMP", SQLType::kTimeStamp},
      {'L', 1, 0, "BIT", SQLType::kBit},               {'B', 11, 0, "BINARY(10)", SQLType::kBinary},
      {'M', 10, 0, "CHAR(65535)", SQLType::kChar},     {'O', 10, 0, "BINARY(65535)", SQLType::kBinary},
  };
  for (const Case& c : cases) {
    SQLType* t = sqlTypeOfField(static_cast<uint8_t>(c.type), c.length, c.decimals);
    // The code has to be read first, because typeText() releases the type.
    EXPECT_EQ(t->code(), c.code) << c.type << c.length;
    EXPECT_EQ(typeText(t), c.sql) << c.type << c.length << "." << c.decimals;
  }
}

// The reverse mapping: NUMERIC(10,2) needs 10 + 2 + 1 = 13 places, while NUMERIC(20,4) would need
// 25 and is held at 20. SMALLINT ignores its declared length, INTEGER keeps it. Binary data takes
// one byte extra, so 253 fits a B field of 254, and 254 moves to O, just as text moves from C to M
// at 255.
TEST_F(DbfColumns, ColumnTypesChooseTheirFields) {
  // Here length2 is the expected field width, and tagged tells whether a requested index really
  // gets a tag. M, O and L fields get none even when indexed is true.
  struct Case { uint32_t code; int32_t length, scale; bool indexed; char type; int length2, decimals; bool tagged; };
  const Case cases[] = {
      {SQLType::kTinyInt, 0, 0, true, 'N', 3, 0, true},     {SQLType::kSmallInt, 9, 0, false, 'N', 5, 0, false},
      {SQLType::kInteger, 4, 0, false, 'N', 4, 0, false},   {SQLType::kNumeric, 10, 2, false, 'N', 13, 2, false},
      {SQLType::kNumeric, 20, 4, false, 'N', 20, 4, false}, {SQLType::kFloat, 0, 0, false, 'F', 20, 0, false},
      {SQLType::kVarChar, 254, 0, true, 'C', 254, 0, true}, {SQLType::kVarChar, 255, 0, true, 'M', 10, 0, false},
      {SQLType::kChar, 300, 0, false, 'M', 10, 0, false},   {SQLType::kText, 0, 0, false, 'M', 10, 0, false},
      {SQLType::kDate, 0, 0, true, 'D', 8, 0, true},        {SQLType::kTime, 0, 0, false, 'T', 6, 0, false},
      {SQLType::kTimeStamp, 0, 0, false, 'S', 14, 0, false}, {SQLType::kBit, 1, 0, true, 'L', 1, 0, false},
      {SQLType::kBinary, 253, 0, false, 'B', 254, 0, false}, {SQLType::kVarBinary, 254, 0, true, 'O', 10, 0, false},
      {SQLType::kImage, 0, 0, false, 'O', 10, 0, false},
  };
  for (const Case& c : cases) {
    SQLType t(c.code, c.length, c.scale);
    const FieldShape f = fieldOfColumnType(&t, c.indexed);
    EXPECT_EQ(f.type, c.type) << std::hex << c.code << std::dec << " " << c.length;
    EXPECT_EQ(f.length, c.length2) << std::hex << c.code << std::dec << " " << c.length;
    EXPECT_EQ(f.decimals, c.decimals) << std::hex << c.code;
    EXPECT_EQ(f.tagged, c.tagged) << std::hex << c.code;
  }
}

// The types come back from the stored fields, not from the declaration: SMALLINT returns as
// NUMERIC(5), and CHAR(300), kept in an M field, as CHAR(65535). NUMERIC(10,2) survives the trip
// through its 13 places.
TEST_F(DbfColumns, CreatedTableReadsBackWithHiddenRecordNumberLast) {
  TempDir dir;
  SQLDBFFile* f = testing::createTable(
      dir, "kunde",
      testing::columnList({{"VERY_LONG_NAME", SQLType::kSmallInt, 0, 0, SQLColumn::kIndexed},
                           {"NOTE", SQLType::kChar, 300},
                           {"PRICE", SQLType::kNumeric, 10, 2}}));
  SQLTerms* cols = f->columns();
  ASSERT_EQ(cols->count(), 4u);
  const char* names[] = {"VERY_LONG_NAME", "NOTE", "PRICE", "OBJECTID"};
  // A column's index is not its place in the list: the numbers skip 1, so PRICE, third in the
  // list, has index 3. fieldIndex() below answers with the same number.
  const int32_t indexes[] = {0, 2, 3, 4};
  const char* types[] = {"NUMERIC(5)", "CHAR(65535)", "NUMERIC(10,2)", "CHAR(28)"};
  for (uint32_t i = 0; i < 4; ++i) {
    SQLColumn* c = cols->at(i)->asColumn();
    EXPECT_STREQ(c->name(), names[i]);
    EXPECT_EQ(c->index(), indexes[i]);
    // The column keeps its own reference to the type; the added one is what typeText() releases.
    EXPECT_EQ(typeText(static_cast<SQLType*>(c->type()->addRef())), types[i]);
  }
  EXPECT_EQ(cols->at(0)->asColumn()->flags(), SQLColumn::kIndexed);
  // The record-number column is the strongest key: primary, unique, indexed.
  EXPECT_EQ(cols->at(3)->asColumn()->flags(), SQLColumn::kRecordNumber | SQLColumn::kPrimaryKey |
                                                  SQLColumn::kUnique | SQLColumn::kIndexed);
  EXPECT_TRUE(SQLDBFFile::isRecordNumberColumn(cols->at(3)->asColumn()));
  // Names are found regardless of case, and an unknown name gives -1, since 0 is a valid index.
  EXPECT_EQ(f->fieldIndex("price"), 3);
  EXPECT_EQ(f->fieldIndex("nothing"), -1);
  // Open again without the flag: the cached list stays.
  EXPECT_EQ(f->open(nullptr, 0), 1);
  EXPECT_EQ(f->columns(), cols);
  SQLTerm::release(f);
}

// A count of 1 means that the table's own field took the name and no second OBJECTID was added
// behind it.
TEST_F(DbfColumns, AFieldNamedObjectidSuppressesTheHiddenColumn) {
  TempDir dir;
  SQLDBFFile* f = testing::createTable(dir, "t", testing::columnList({{"OBJECTID", SQLType::kChar, 10}}));
  ASSERT_EQ(f->columns()->count(), 1u);
  SQLTerm::release(f);
}

// Refused are a plain unique column, two names that differ only in case, and two read-only keys.
// The caller keeps its reference to the column list even on failure and releases it itself.
TEST_F(DbfColumns, CreationRefusesBadColumnListsAndLeavesNoFile) {
  TempDir dir;
  struct Case { const char* why; std::initializer_list<testing::ColumnSpec> columns; };
  const Case cases[] = {
      {"unique", {{"A", SQLType::kInteger, 5, 0, SQLColumn::kUnique}}},
      {"twice", {{"A", SQLType::kInteger, 5}, {"a", SQLType::kChar, 5}}},
      {"two keys", {{"K1", SQLType::kChar, 28, 0, SQLColumn::kReadOnlyKey}, {"K2", SQLType::kChar, 28, 0, SQLColumn::kReadOnlyKey}}},
  };
  for (const Case& c : cases) {
    SQLFile* f = newDbfFile(0, dir.file("bad.dbf").c_str());
    SQLTerms* list = testing::columnList(c.columns);
    EXPECT_EQ(f->createTable(list, nullptr), 0) << c.why;
    SQLTerm::release(list);
    SQLTerm::release(f);
    // Checked after the file object is gone, so anything it might write or remove on closing is
    // included.
    EXPECT_FALSE(fileExists(dir.file("bad.dbf").c_str())) << c.why;
  }
  SQLFile* f = newDbfFile(0, dir.file("bad.dbf").c_str());
  auto* untyped = new SQLTerms(deleteObjects, 2);
  // A column without a type, built by hand; creation must answer 0 here too, without relying on
  // the type being present.
  untyped->append(new SQLColumn(nullptr, "A", 0, nullptr, -1));
  EXPECT_EQ(f->createTable(untyped, nullptr), 0);
  SQLTerm::release(untyped);
  SQLTerm::release(f);
}

// Prefers the system interpreter if it can load the dbf module, otherwise names whichever python3
// is on the path. That second choice is not tried here, so the caller checks the import again.
std::string python() {
  return std::system("/usr/bin/python3 -W ignore -c 'import dbf' >/dev/null 2>&1") == 0 ? "/usr/bin/python3" : "python3";
}

TEST_F(DbfColumns, TableOfAnIndependentToolOpensAndReads) {
  const std::string py = python();
  if (std::system((py + " -W ignore -c 'import dbf' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-dbf is not installed";
  TempDir dir;
  // STORE_FIXTURE_SCRIPT must expand to a string literal, because it is joined with the literals
  // around it at compile time.
  ASSERT_EQ(std::system((py + " -W ignore " STORE_FIXTURE_SCRIPT " " + dir.file("people.dbf")).c_str()), 0);
  // The file was written as people.dbf and is asked for in capitals, so on a file system that
  // tells case apart the opening has to find the name in its other spelling.
  SQLFile* f = openTableFile(0, 1, dir.file("PEOPLE.DBF").c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->open(nullptr, 0), 1);
  auto* t = f->asDbfFile();
  std::vector<std::string> rows;
  // Both calls return 1 while there is a record; any other result ends the loop.
  for (int ok = t->firstRecord(); ok == 1; ok = t->nextRecord()) {
    rows.push_back(testing::columnText(t, "NAME") + "|" + testing::columnText(t, "AGE") + "|" +
                   testing::columnText(t, "BORN") + "|" + testing::columnText(t, "OK") + "|" +
                   testing::columnText(t, "PRICE") + "|" + testing::columnText(t, "OBJECTID"));
  }
  // OBJECTID jumps from 3 to 5: the scan passes over record 4, and the last row keeps its own
  // record number instead of being counted up. In the third row the date reads as empty text but
  // the BIT as NULL. The byte 0x81 in the second name is compared raw, not as UTF-8.
  EXPECT_EQ(rows, (std::vector<std::string>{"Anna|42|17.05.1980|1|12.50|1", "M\x81ller|7|02.01.2017|0|1234.56|2",
                                            "Zed|0||NULL|0.00|3", "Last|100|29.02.2000|1|-3.25|5"}));
  // Counts the rows the scan delivers, not the highest record number, which is 5.
  EXPECT_EQ(t->liveRowCount(), 4u);
  SQLTerm::release(f);
}

}  // namespace
}  // namespace lomasql
