// A result set over a SELECT query built as the parser builds it: the
// metadata describes the query's select list, findColumn matches its
// columns by name and qualifier, the forward cursor reads its materialised
// rows.
#include <string>

#include "sql_engine/jdbc/result_set_meta_data_peer.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "tests/sql_engine/sql/exec/query_support.h"

namespace lomasql::testing {
namespace {

class QueryResultSet : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    createTable("T", {{"K", SQLType::kChar, 4, 0, SQLColumn::kIndexed}, {"V", SQLType::kInteger, 10}},
                {{C("k1"), I(10)}, {C("k2"), nullptr}, {C("k3"), I(30)}});
  }
  // An executed query opened in a new result set.
  static SQLResultSet* open(SQLQuery* query) {
    EXPECT_EQ(query->prepare(), 1);
    EXPECT_EQ(query->execute(), 1);
    auto* rs = new SQLResultSet();
    rs->open(query);
    return rs;
  }
};

TEST_F(QueryResultSet, DescribesAndReadsTheSelectList) {
  SQLIterator* t = iterator("T");
  SQLResultSet* rs = open(new SQLQuery(0, list({col(t, "K"), col(t, "V")}), list({t}), nullptr, nullptr, nullptr,
                                       list({new SQLOrder(col(t, "K"), 1, 1)})));
  SQLResultSetMetaData* md = rs->metaData();
  EXPECT_EQ(md->columnCount(), 2);
  int32_t precision = 0, scale = 0;
  EXPECT_EQ(md->typeInfo(1, &precision, &scale), 1);
  EXPECT_EQ(precision, 4);
  EXPECT_EQ(md->typeInfo(2, &precision, &scale), 4);
  ASSERT_NE(md->columnItem(2), nullptr);
  EXPECT_STREQ(md->columnItem(2)->name(), "V");
  EXPECT_EQ(md->item(3), nullptr);
  EXPECT_EQ(rs->findColumn("v"), 2);
  EXPECT_EQ(rs->findColumn("T.K"), 1);
  EXPECT_EQ(rs->error(), nullptr);
  EXPECT_EQ(rs->findColumn("U.K"), 0) << "a qualifier that is not the column's table";
  rs->close();
  EXPECT_EQ(md->columnCount(), 0) << "a closed result set describes nothing";
  SQLTerm::release(rs);
}

TEST_F(QueryResultSet, ForwardCursorOverTheQueryRows) {
  SQLIterator* t = iterator("T");
  SQLResultSet* rs = open(new SQLQuery(0, list({col(t, "K"), col(t, "V")}), list({t}), nullptr, nullptr, nullptr,
                                       list({new SQLOrder(col(t, "K"), 1, 0)})));
  std::string read;
  while (rs->next() != 0) {
    String k, v;
    rs->columnValue(1)->appendText(k);
    rs->columnValue(2)->appendText(v);
    read += std::string(k.data()) + "=" + v.data() + (rs->wasNull() != 0 ? "(null)" : "") + ";";
  }
  EXPECT_EQ(read, "k3=30;k2=(null);k1=10;");
  EXPECT_EQ(rs->error(), nullptr);
  SQLTerm::release(rs);
}

}  // namespace
}  // namespace lomasql::testing
