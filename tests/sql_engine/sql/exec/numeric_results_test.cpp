// NUMERIC arithmetic and aggregates over stored edge values, pinned as
// exact result texts with their type codes: mixed scales (2, 4 and 0
// decimals), a stored negative zero, magnitudes near the most NUMERIC
// arithmetic holds at six decimals, INTEGER extremes, NULLs, literals with
// more decimals than the arithmetic keeps, sums and averages per group and
// their overflow errors. The table runs at the engine's own 3 decimals and
// at the 6 of a process with a JDBC driver. Any change to how a value is
// computed, kept or printed shows here as a changed text.
#include <string>
#include <vector>

#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

struct Case {
  const char* sql;
  Lines at3;  // rows at 3 decimals
  Lines at6;  // rows at 6 decimals
};

class NumericResults : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FixedPoint::defaultDecimals();
    ASSERT_EQ(db.run("CREATE TABLE LINES (K INTEGER, G INTEGER, AMT NUMERIC(15,2), RATE NUMERIC(15,4), WHOLE NUMERIC(10,0), QTY INTEGER)"),
              testing::Outcome{});
    // Negative values are parameters: a minus before a literal is arithmetic.
    // K, G, AMT, RATE, WHOLE, QTY; 200 times RATE's largest value is
    // beyond NUMERIC arithmetic at six decimals (2^64 millionths), not at
    // three.
    const char* const rows[][6] = {
        {"1", "1", "1.25", "0.0001", "3", "2"},
        {"2", "2", "-0.00", "-0.0005", "-0", "-1"},
        {"3", "1", "999999999999.99", "99999999999.9999", "9999999999", "2147483647"},
        {"4", "2", nullptr, nullptr, nullptr, nullptr},
        {"5", "1", "-12.50", "0.5000", "-7", "0"},
        {"6", "2", "0.01", "2.9999", "1", "-999999999"},
        {"7", "1", "0.05", "0.0049", "0", "3"},
        {"8", "1", "0.10", "99999999999.9999", "2", "5"},
    };
    for (const auto& r : rows) {
      ASSERT_TRUE(db.prepare("INSERT INTO LINES (K, G, AMT, RATE, WHOLE, QTY) VALUES (?, ?, ?, ?, ?, ?)"));
      std::vector<SQLConst*> values;
      for (int c = 0; c < 6; ++c) {
        const bool integer = c < 2 || c == 5;
        if (r[c] == nullptr) values.push_back(SQLConst::shared(integer ? SQLIntConst::nullValue() : SQLNumConst::nullValue()));
        else if (integer) values.push_back(SQLIntConst::fromText(r[c]));
        else values.push_back(SQLNumConst::fromString(r[c], 0));
      }
      const testing::Outcome o = db.executePrepared(values);
      ASSERT_EQ(o.count, 1) << r[0] << o.error;
    }
    db.setTypedCells(true);
  }
  void TearDown() override { FixedPoint::setDefaultDecimals(saved_); }
  Lines rowsOf(const std::string& sql) { return db.rowsOrError(sql); }
  testing::SqlSession db;
  int saved_ = 3;
};

const Case kCases[] = {
#include "tests/sql_engine/sql/exec/numeric_results_cases.inc"
};

TEST_F(NumericResults, EdgeValuesGiveTheirPinnedTexts) {
  for (int d : {3, 6}) {
    FixedPoint::setDefaultDecimals(d);
    for (const Case& c : kCases) EXPECT_EQ(rowsOf(c.sql), d == 3 ? c.at3 : c.at6) << c.sql << " at " << d << " decimals";
  }
}

// DATE fields tested against DATE values, with and without an index on the
// field: the first and last years a DATE holds, both sides of a bound, a
// field without a date (NULL sorts below every date), literals, a date
// function, timestamps, and values of other types, which are refused.
TEST(DateFieldComparisons, GiveThePinnedRows) {
  const char* const conditions[] = {
      "SHIPPED <= {d '1998-09-02'}", "SHIPPED < {d '1998-09-02'}",  "SHIPPED = {d '1998-09-02'}", "SHIPPED <> {d '1998-09-02'}",
      "SHIPPED > {d '1998-09-02'}",  "SHIPPED >= {d '1998-09-03'}", "NOT (SHIPPED < {d '1998-09-03'})",
      "SHIPPED BETWEEN {d '1000-01-01'} AND {d '1582-10-15'}", "SHIPPED >= {d '1994-01-01'} AND SHIPPED < {d '1999-01-01'}",
      "SHIPPED < {d '1000-01-02'}", "SHIPPED >= {d '9999-12-31'}", "SHIPPED > {fn CURDATE()}",
      "SHIPPED = {ts '1998-09-02 00:00:00'}", "SHIPPED <= {ts '1998-09-02 12:00:00'}", "SHIPPED < '1998-09-03'", "SHIPPED > 19980902",
  };
  const char* const expected[][2] = {
#include "tests/sql_engine/sql/exec/date_comparison_cases.inc"
  };
  testing::SqlSession db;
  for (const char* table : {"PLAIN_DATES", "KEYED_DATES"}) {
    const std::string index = std::string(table) == "KEYED_DATES" ? " INDEX" : "";
    ASSERT_EQ(db.run(std::string("CREATE TABLE ") + table + " (K INTEGER, SHIPPED DATE" + index + ")"), testing::Outcome{});
    const char* const dates[] = {"{d '1000-01-01'}", "{d '1998-09-02'}", "{d '1998-09-03'}", "NULL",
                                 "{d '9999-12-31'}", "{d '1582-10-15'}", "{d '1998-09-01'}"};
    int k = 0;
    for (const char* d : dates) {
      ASSERT_EQ(db.run(std::string("INSERT INTO ") + table + " (K, SHIPPED) VALUES (" + std::to_string(++k) + ", " + d + ")").error, "");
    }
  }
  size_t i = 0;
  for (const char* where : conditions) {
    for (int t = 0; t < 2; ++t) {
      std::vector<std::string> rows;
      const std::string sql = std::string("SELECT K FROM ") + (t == 0 ? "PLAIN_DATES" : "KEYED_DATES") + " WHERE " + where + " ORDER BY K";
      const testing::Outcome o = db.query(sql, &rows);
      std::string got = o.error;
      for (const std::string& r : rows) got += (got.empty() ? "" : ",") + r;
      ASSERT_LT(i, std::size(expected));
      EXPECT_STREQ(got.c_str(), expected[i][1]) << sql;
      EXPECT_STREQ(where, expected[i][0]);
      ++i;
    }
  }
}

// Number fields as a data file may hold them, written over the field's
// bytes: right- and left-aligned, signs before and after the digits and
// apart from them, a point without digits on one side, more decimals than
// the field declares or the arithmetic keeps, leading zeros, blanks, the
// overflow mark of stars, texts that are no number. Each text stands second
// in a group of its own (the first value starts the sums, the next is added
// to them) and in a group of all rows, read by plain selects, by sums and
// averages of the field and of arithmetic over it, by COUNT, MIN and MAX,
// and by a HAVING of its own. Pinned at 3 and 6 decimals.
TEST(StoredNumberTexts, GiveThePinnedValuesAndAggregates) {
  const char* const texts[] = {
      "     1.25", "    -1.25", "-    1.25", "    1.25-", "1.25     ", "   +1.25 ", "      .50", "      12.",
      "    -0.00", "*********", "         ", "  1 2.50 ", "999999.99", "   12.345", "  12.3456", "      1e3",
      "0000012.5", "     -.5 ", "    12,50", "      -  ", "  1.2.3  ", "    - 1.5", "000000000", "9999999.9",
  };
  constexpr uint32_t kWidth = 9;  // NUMERIC(8,2): 8 digits, the point, no room for the sign's own column
  testing::SqlSession db;
  ASSERT_EQ(db.run("CREATE TABLE STORED (G CHAR(2), K INTEGER, N NUMERIC(8,2))"), testing::Outcome{});
  int k = 0;
  for (size_t t = 0; t < std::size(texts); ++t) {
    for (int first = 1; first >= 0; --first) {
      const std::string g = std::string(1, static_cast<char>('A' + t % 26)) + (t >= 26 ? "2" : "");
      ASSERT_EQ(db.run("INSERT INTO STORED (G, K, N) VALUES ('" + g + "', " + std::to_string(++k) + ", 2.50)").error, "");
    }
  }
  db.reconnect();
  // Every second record's field takes its text.
  ASSERT_TRUE(testing::writeOverEverySecondRecord(db.dir().path() + "/stored.dbf", texts, kWidth));
  const Case cases[] = {
#include "tests/sql_engine/sql/exec/stored_number_texts_cases.inc"
  };
  const int saved = FixedPoint::defaultDecimals();
  db.setTypedCells(true);
  for (int d : {3, 6}) {
    FixedPoint::setDefaultDecimals(d);
    for (const Case& c : cases) EXPECT_EQ(db.rowsOrError(c.sql), d == 3 ? c.at3 : c.at6) << c.sql << " at " << d << " decimals";
  }
  FixedPoint::setDefaultDecimals(saved);
}

}  // namespace
}  // namespace lomasql::querytest
