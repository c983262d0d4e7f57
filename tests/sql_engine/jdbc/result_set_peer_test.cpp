// The ResultSet peer's cursor and errors over a materialised result: the
// forward cursor releases the rows it leaves, setCurrent positions among the
// rows left and ends forward reading, a bad column or a missing value is
// recorded (the first error and the latest later one) and stays until
// close, and a closed or re-opened result set starts where its rows stand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/jdbc/catalog_table.h"
#include "sql_engine/jdbc/result_set_meta_data_peer.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

// Rows 1..n in column N; column HALF holds n / 2 for even n and no value
// (an empty slot) for odd n.
class Numbers : public SQLSysTable {
 public:
  explicit Numbers(int32_t count) : SQLSysTable(nullptr), count_(count) { defineColumns(); }
  int first() override {
    row_ = 1;
    return row_ <= count_ ? 1 : 0;
  }
  int next() override { return ++row_ <= count_ ? 1 : 0; }
  SQLConst* columnValue(int32_t i) override {
    if (i == 0) return SQLIntConst::fromInt(row_);
    return row_ % 2 == 0 ? SQLIntConst::fromInt(row_ / 2) : nullptr;
  }

 protected:
  void defineColumns() override {
    addColumn("N", SQLType::integer10());
    addColumn("HALF", SQLType::integer5());
    addOrder(0);
  }

 private:
  int32_t count_;
  int32_t row_ = 0;
};

// A result set opened on an executed Numbers query.
SQLResultSet* openNumbers(int32_t count) {
  auto* query = new Numbers(count);
  EXPECT_EQ(query->prepare(), 1);
  EXPECT_EQ(query->execute(), 1);
  auto* rs = new SQLResultSet();
  rs->open(query);
  return rs;
}

int32_t n(SQLResultSet* rs) {
  SQLConst* v = rs->columnValue(1);
  return v != nullptr ? v->asInt() : -1;
}

// "code text" of every pending error, in chain order.
std::vector<std::string> errors(SQLResultSet* rs) {
  std::vector<std::string> out;
  for (SQLErr* e = rs->error(); e != nullptr; e = e->next()) {
    String text;
    e->toString(text);
    out.push_back(text.data());
  }
  return out;
}

class ResultSetPeer : public ::testing::Test {
 protected:
  void SetUp() override { testing::startEngine(); }
};

TEST_F(ResultSetPeer, ForwardCursorReleasesEveryRowItLeaves) {
  SQLResultSet* rs = openNumbers(5);
  EXPECT_EQ(rs->rowCount(), 5u);
  ASSERT_EQ(rs->next(), 1);
  ASSERT_EQ(rs->next(), 1);
  EXPECT_EQ(n(rs), 2);
  EXPECT_EQ(rs->rowCount(), 4u) << "the current row and the three after it";
  // Re-opening starts at the first row not yet released.
  rs->open(static_cast<SQLStatement*>(rs->query()->addRef()));
  ASSERT_EQ(rs->next(), 1);
  EXPECT_EQ(n(rs), 2);
  for (int expected = 3; expected <= 5; ++expected) {
    ASSERT_EQ(rs->next(), 1);
    EXPECT_EQ(n(rs), expected);
  }
  EXPECT_EQ(rs->next(), 0);
  EXPECT_EQ(rs->state(), SQLResultSet::kAfterLast);
  EXPECT_EQ(rs->next(), 0);
  EXPECT_EQ(rs->rowCount(), 0u);
  EXPECT_EQ(rs->error(), nullptr);
  SQLTerm::release(rs);
}

TEST_F(ResultSetPeer, EmptyAndSingleRowResults) {
  SQLResultSet* empty = openNumbers(0);
  EXPECT_EQ(empty->next(), 0);
  EXPECT_EQ(empty->state(), SQLResultSet::kAfterLast);
  SQLTerm::release(empty);
  SQLResultSet* one = openNumbers(1);
  EXPECT_EQ(one->next(), 1);
  EXPECT_EQ(one->next(), 0);
  SQLTerm::release(one);
}

TEST_F(ResultSetPeer, SetCurrentPositionsAmongTheRowsLeftAndEndsForwardReading) {
  SQLResultSet* rs = openNumbers(5);
  rs->next();
  rs->next();
  ASSERT_EQ(rs->setCurrent(0), 1);
  EXPECT_EQ(n(rs), 2) << "row 0 is the row that was current";
  ASSERT_EQ(rs->setCurrent(3), 1);
  EXPECT_EQ(n(rs), 5);
  EXPECT_EQ(rs->next(), 0) << "no forward reading after positioning";
  EXPECT_EQ(n(rs), 5) << "the chosen row stays readable";
  EXPECT_EQ(rs->setCurrent(4), 0) << "four rows are left";
  EXPECT_EQ(rs->state(), SQLResultSet::kAfterLast);
  EXPECT_EQ(rs->columnValue(1), nullptr);
  EXPECT_EQ(rs->setCurrent(-1), 0);
  EXPECT_EQ(errors(rs), (std::vector<std::string>{"invalid column number 1 [-159]"}));
  SQLTerm::release(rs);
}

TEST_F(ResultSetPeer, ColumnErrorsAreKeptUntilClose) {
  SQLResultSet* rs = openNumbers(3);
  EXPECT_EQ(rs->columnValue(1), nullptr) << "before the first row";
  rs->next();
  struct Case {
    int32_t column;
    const char* error;
  } cases[] = {
      {0, "invalid column number 0 [-159]"},
      {3, "invalid column number 3 [-159]"},
      {-1, "invalid column number -1 [-159]"},
      {2, "expression evaluates to NULL, column number 2 [-134]"},
  };
  const std::string first = "invalid column number 1 [-159]";
  for (const Case& c : cases) {
    EXPECT_EQ(rs->columnValue(c.column), nullptr) << c.column;
    EXPECT_EQ(errors(rs), (std::vector<std::string>{first, c.error})) << "the first and the latest error";
  }
  EXPECT_EQ(rs->wasNull(), 1) << "a missing value reads as NULL";
  EXPECT_EQ(rs->findColumn("half"), 2) << "any letter case";
  EXPECT_EQ(rs->findColumn("T.N"), 0);
  EXPECT_EQ(errors(rs).back(), "invalid column name T.N [-143]");
  rs->next();
  EXPECT_EQ(rs->columnValue(2)->asInt(), 1);
  EXPECT_EQ(rs->wasNull(), 0);
  EXPECT_EQ(errors(rs).size(), 2u) << "a good read keeps the pending errors";
  rs->close();
  EXPECT_EQ(rs->error(), nullptr);
  EXPECT_EQ(rs->state(), SQLResultSet::kClosed);
  EXPECT_EQ(rs->columnValue(1), nullptr) << "a closed result set has no row";
  EXPECT_EQ(rs->metaData()->columnCount(), 0);
  SQLTerm::release(rs);
}

TEST_F(ResultSetPeer, MetaDataDescribesTheSelectListWhileOpen) {
  SQLResultSet* rs = openNumbers(2);
  SQLResultSetMetaData* md = rs->metaData();
  EXPECT_EQ(md->columnCount(), 2);
  int32_t precision = -1, scale = -1;
  EXPECT_EQ(md->typeInfo(2, &precision, &scale), 4);
  EXPECT_EQ(precision, 5);
  EXPECT_EQ(scale, 0);
  for (int32_t column : {0, 3, -1}) {
    precision = scale = -1;
    EXPECT_EQ(md->typeInfo(column, &precision, &scale), 0) << column;
    EXPECT_EQ(precision + scale, -2) << "nothing written";
    EXPECT_EQ(md->item(column), nullptr);
  }
  SQLTerm::release(rs);
}

}  // namespace
}  // namespace lomasql
