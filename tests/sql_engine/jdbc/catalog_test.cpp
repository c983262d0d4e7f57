// The metadata catalogs over a directory of real files (an indexed table, a
// second table, a view file and a name with a point), read through the
// ResultSet peer as Java reads them: the table list with its patterns and
// types (nothing outside the directory), the table types, the column
// catalog, the index catalog with its page figures, the type catalog and
// the function lists.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/jdbc/catalog_queries.h"
#include "sql_engine/jdbc/database_meta_data_peer.h"
#include "sql_engine/jdbc/result_set_meta_data_peer.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every remaining row of a result set as texts, then the result set closed
// and released; {"<none>"} for no result set.
Rows drain(SQLResultSet* rs, int32_t columns) {
  // A missing result set gives one row with a single cell, so a test that expects real rows fails
  // on a row count, a row size or a comparison.
  if (rs == nullptr) return {{"<none>"}};
  Rows rows;
  while (rs->next() != 0) {
    std::vector<std::string> row;
    // Result columns count from 1, the cells of a row from 0: r[3] in the tests below is result
    // column 4.
    for (int32_t c = 1; c <= columns; ++c) {
      // No constant at all becomes "<error>", while a constant with an empty text stays "", so a
      // failed column cannot pass for an empty one.
      SQLConst* v = rs->columnValue(c);
      String text;
      if (v != nullptr) v->appendText(text);
      row.push_back(v != nullptr ? text.data() : "<error>");
    }
    rows.push_back(row);
  }
  // The loop ends on any zero from next(), so without this check an error left on the result set
  // would look like a short but complete list.
  EXPECT_EQ(rs->error(), nullptr);
  // This uses up the caller's reference: whatever a test wants from the result set, such as its
  // metadata, it must read before draining.
  SQLTerm::release(rs);
  return rows;
}

// Builds its directory anew for each test: PEOPLE with 40 rows and two indexed columns, ORDERS
// with neither rows nor index, a view file and two files that hold no table. The tests then ask
// metaData_ alone.
class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    tables_ = new SQLTables(dir_.path().c_str(), 300, nullptr);
    // Each SQLTable is handed its own reference through addRef(), so releasing the statement
    // leaves the fixture's tables_ alive until TearDown.
    auto* create = new SQLTable("PEOPLE",
                                testing::columnList({{"NAME", SQLType::kChar, 30, 0, SQLColumn::kIndexed},
                                                     {"AGE", SQLType::kInteger, 5},
                                                     {"PRICE", SQLType::kNumeric, 10, 2},
                                                     {"BORN", SQLType::kDate, 8, 0, SQLColumn::kIndexed}}),
                                static_cast<SQLTables*>(tables_->addRef()), 0, 0);
    create->setOption0(1);
    ASSERT_EQ(testing::runStatement(create), "");
    // The rows go straight into the file of the new table and not through INSERT, so the file is
    // used only between the run of the statement and its release.
    SQLFile* file = create->takeFile(0);
    ASSERT_EQ(file->open(nullptr, 0), 1);
    for (int i = 1; i <= 40; ++i) {
      const std::string name = "person" + std::to_string(i);
      // The day stays within 1 to 28 and so exists in every month: i = 1 gives 2.2.1951, i = 28
      // gives 1.5.1978 and i = 40 gives 13.5.1990.
      testing::appendRow(file->asDbfFile(), {SQLCharConst::create(name.data(), name.size()), SQLIntConst::fromInt(i),
                                             SQLNumConst::fromString("12.50", 0),
                                             SQLDateConst::create(1 + i % 28, 1 + i % 12, 1950 + i)});
    }
    ASSERT_EQ(file->flush(), 1);
    SQLTerm::release(create);
    auto* plain = new SQLTable("ORDERS", testing::columnList({{"NO", SQLType::kInteger, 10}}),
                               static_cast<SQLTables*>(tables_->addRef()), 0, 0);
    plain->setOption0(1);
    ASSERT_EQ(testing::runStatement(plain), "");
    SQLTerm::release(plain);
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the catalog reads the directory.
    std::ofstream(dir_.file("adults.vw"))
        << "CREATE VIEW ADULTS (WHO) AS (SELECT PEOPLE.NAME FROM PEOPLE WHERE AGE > 17)\n";
    // The table list shows this name although the content is no table, whereas the column and
    // index catalogs must answer nothing for it.
    std::ofstream(dir_.file("a.b.dbf")) << "not a table";
    std::ofstream(dir_.file("notes.txt")) << "no table";
    metaData_ = new SQLDatabaseMetaData(tables_, "JDBC:ODBC:LOMA:dir");
  }
  void TearDown() override {
    // The metadata object was built over tables_, so it goes first.
    SQLTerm::release(metaData_);
    SQLTerm::release(tables_);
  }

  testing::TempDir dir_;
  SQLTables* tables_ = nullptr;
  SQLDatabaseMetaData* metaData_ = nullptr;
};

TEST_F(Catalog, TableListFollowsPatternAndTypesAndNeverLeavesTheDirectory) {
  struct Case {
    const char* pattern;
    const char* types;
    std::vector<std::string> names;  // TABLE_NAME:TABLE_TYPE in answer order
  };
  // The comparison includes the order: by name, with tables and views mixed. The names come in
  // lower case although the tables were created in upper case.
  const std::vector<std::string> all = {"a.b:TABLE", "adults:VIEW", "orders:TABLE", "people:TABLE"};
  // Null and empty both mean no restriction, letter case does not count, and * and ? are the
  // wildcards while % matches nothing here. A pattern with a path must give an empty list, not a
  // missing result set, whose single cell would fail the row size check.
  const Case cases[] = {
      {nullptr, nullptr, all},
      {"", "", all},
      {"*", "TABLE,VIEW", all},
      {nullptr, "VIEW", {"adults:VIEW"}},
      {nullptr, "SYSTEM TABLE", {"a.b:TABLE", "orders:TABLE", "people:TABLE"}},
      {nullptr, "table", {"a.b:TABLE", "orders:TABLE", "people:TABLE"}},
      {"P*", nullptr, {"people:TABLE"}},
      {"?RDERS", nullptr, {"orders:TABLE"}},
      {"%", nullptr, {}},
      {"../*", nullptr, {}},
      {"/etc/*", nullptr, {}},
      {"..\\*", nullptr, {}},
      {"*/../../*", nullptr, {}},
      {nullptr, "SYNONYM", {}},
  };
  for (const Case& c : cases) {
    Rows rows = drain(metaData_->getTables(c.pattern, c.types), 5);
    std::vector<std::string> names;
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 5u);
      // Joining the three texts and comparing with "" demands that each one is empty.
      EXPECT_EQ(row[0] + row[1] + row[4], "");
      names.push_back(row[2] + ":" + row[3]);
    }
    EXPECT_EQ(names, c.names) << (c.pattern ? c.pattern : "(null)") << " / " << (c.types ? c.types : "(null)");
  }
}

TEST_F(Catalog, TableTypesAreTableThenView) {
  EXPECT_EQ(drain(metaData_->getTableTypes(), 1), (Rows{{"TABLE"}, {"VIEW"}}));
}

TEST_F(Catalog, ColumnsOfATableInOrderWithTheirTypes) {
  SQLResultSet* rs = metaData_->getColumns("people");  // any letter case
  ASSERT_NE(rs, nullptr);
  // Read before drain(), which releases the result set.
  EXPECT_EQ(rs->metaData()->columnCount(), 19);
  Rows rows = drain(rs, 19);
  // COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, DECIMAL_DIGITS,
  // NULLABLE, CHAR_OCTET_LENGTH, ORDINAL_POSITION, IS_NULLABLE, INDEX
  const std::vector<std::vector<std::string>> expected = {
      {"NAME", "1", "CHAR(30)", "30", "0", "1", "30", "1", "YES", "1"},
      {"AGE", "4", "NUMERIC(5)", "5", "0", "1", "5", "2", "YES", "0"},
      {"PRICE", "2", "NUMERIC(10,2)", "10", "2", "1", "10", "3", "YES", "0"},
      {"BORN", "91", "DATE", "0", "0", "1", "0", "4", "YES", "1"},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    // AGE was declared as an integer of width 5: its type code is 4, but its type name reads
    // NUMERIC(5). BORN was declared with length 8 and still reports size 0.
    EXPECT_EQ((std::vector<std::string>{r[3], r[4], r[5], r[6], r[8], r[10], r[15], r[16], r[17], r[18]}), expected[i]);
    EXPECT_EQ(r[0] + r[1] + r[2] + r[11] + r[12], "") << i;
    // The cells are "0", "10", "0" and "0", which join to "01000"; the two literals are one
    // string.
    EXPECT_EQ(r[7] + r[9] + r[13] + r[14], "010" "00") << i;
  }
}

TEST_F(Catalog, ColumnsAndIndexInfoAnswerNothingForWhatIsNoTable) {
  for (const char* name : {"NOSUCH", "two words", "people;", "../people", "/tmp/people", "a.b", "", "1PEOPLE",
                           "NOTES"}) {
    // The answer must be null and not an empty result set, so nothing is left to release.
    EXPECT_EQ(metaData_->getColumns(name), nullptr) << name;
    EXPECT_EQ(metaData_->getIndexInfo(name), nullptr) << name;
  }
}

TEST_F(Catalog, IndexInfoHasASummaryRowFirstAndOneRowPerIndexedColumn) {
  // The summary row repeats the table name in the caller's spelling, hence "People" below.
  Rows rows = drain(metaData_->getIndexInfo("People"), 15);
  ASSERT_EQ(rows.size(), 3u);
  // TABLE_NAME, NON_UNIQUE, TYPE, ORDINAL_POSITION, COLUMN_NAME, ASC_OR_DESC, CARDINALITY
  EXPECT_EQ((std::vector<std::string>{rows[0][2], rows[0][3], rows[0][6], rows[0][7], rows[0][8], rows[0][9], rows[0][10]}),
            (std::vector<std::string>{"People", "1", "0", "0", "", "", "-1"}));
  EXPECT_EQ((std::vector<std::string>{rows[1][6], rows[1][7], rows[1][8], rows[1][9]}),
            (std::vector<std::string>{"3", "1", "NAME", "A"}));
  // The ordinal is the column's place in the table: BORN is the fourth column, though only the
  // second indexed one.
  EXPECT_EQ((std::vector<std::string>{rows[2][6], rows[2][7], rows[2][8], rows[2][9]}),
            (std::vector<std::string>{"3", "4", "BORN", "A"}));
  uint32_t pages = 0, minimum = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    const uint32_t p = std::stoul(rows[i][11]), m = std::stoul(rows[i][13]);
    EXPECT_GE(p, m);
    EXPECT_GT(m, 0u) << "40 keys need a page";
    EXPECT_EQ(rows[i][14], std::to_string(indexFragmentation(p, m)));
    pages += p;
    minimum += m;
  }
  EXPECT_EQ(rows[0][11], std::to_string(pages));
  EXPECT_EQ(rows[0][13], std::to_string(minimum));
  // The summary share comes from the summed pages, not from an average of the rows: 2 pages with
  // minimum 1 (50) and 8 with minimum 8 (0) make 10 with minimum 9, so 10 and not 25.
  EXPECT_EQ(rows[0][14], std::to_string(indexFragmentation(pages, minimum)));
  // A table without index tags: the summary row alone, all zero.
  Rows plain = drain(metaData_->getIndexInfo("ORDERS"), 15);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0][11] + plain[0][13] + plain[0][14], "000");
}

TEST(IndexFragmentation, IsTheUsedShareBeyondTheMinimum) {
  // 10 pages with minimum 7 give 3 / 10 = 30 percent, and 2 / 3 gives 67, so the share is not cut
  // off. No pages give 0 without a division by zero, and a minimum above the pages gives 0 instead
  // of wrapping. In the case of 4000000000 pages the difference times 100 no longer fits 32 bits.
  struct Case {
    uint32_t pages, minimum, percent;
  } cases[] = {{10, 7, 30}, {3, 1, 67}, {0, 0, 0}, {5, 5, 0}, {1, 0, 100}, {4000000000u, 3000000000u, 25},
               {2, 3, 0}};
  for (const Case& c : cases) EXPECT_EQ(indexFragmentation(c.pages, c.minimum), c.percent) << c.pages << "/" << c.minimum;
}

TEST_F(Catalog, TypeInfoAnswersTheTenSharedTypesByTypeCode) {
  Rows rows = drain(metaData_->getTypeInfo(), 18);
  // TYPE_NAME, DATA_TYPE, FIXED_PREC_SCALE, AUTO_INCREMENT
  const Rows expected = {{"BIT", "-7", "0", "0"},     {"CHAR", "1", "0", "1"},   {"NUMERIC", "2", "1", "1"},
                         {"NUMERIC", "4", "1", "1"},  {"NUMERIC", "4", "1", "1"}, {"NUMERIC", "4", "1", "1"},
                         {"FLOAT", "8", "0", "1"},    {"DATE", "91", "0", "0"},   {"TIME", "92", "0", "0"},
                         {"TIMESTAMP", "93", "0", "0"}};
  // Stops here on a wrong count, since the loop indexes expected by the row number.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    EXPECT_EQ((std::vector<std::string>{r[0], r[1], r[10], r[11]}), expected[i]) << i;
    // PRECISION, the three texts, NULLABLE, CASE_SENSITIVE, SEARCHABLE,
    // UNSIGNED_ATTRIBUTE, LOCAL_TYPE_NAME, the scales and sub-codes, RADIX
    EXPECT_EQ(r[2] + "|" + r[3] + r[4] + r[5] + "|" + r[6] + r[7] + r[8] + r[9] + "|" + r[12] + "|" + r[13] + r[14] +
                  r[15] + r[16] + r[17],
              "0||0030||000010")
        << i;
  }
}

TEST(FunctionLists, NameEveryCatalogueFunctionByItsClasses) {
  String text;
  // The whole text is compared, so the order counts too, and it is not strictly alphabetical: pi
  // stands after power.
  SQLDatabaseMetaData::numericFunctions(text);
  EXPECT_STREQ(text.data(),
               "abs,acos,asin,atan,atan2,bitand,ceiling,cos,cot,exp,floor,log,log10,mod,power,pi,rand,round,sign,"
               "sin,sqrt,tan,truncate");
  // The same String is passed again, so each call must replace the earlier list and not append to
  // it.
  SQLDatabaseMetaData::stringFunctions(text);
  EXPECT_STREQ(text.data(),
               "ascii,concat,char,insert,instr,locate,lower,left,length,ltrim,repeat,replace,right,rtrim,space,"
               "substring,upper");
  SQLDatabaseMetaData::timeDateFunctions(text);
  EXPECT_STREQ(text.data(),
               "curdate,curtime,dayname,dayofmonth,dayofweek,dayofyear,hour,minute,month,monthname,now,quarter,"
               "second,timestampadd,timestampdiff,week,year");
}

}  // namespace
}  // namespace lomasql
