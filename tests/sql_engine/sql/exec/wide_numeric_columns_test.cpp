// NUMERIC columns wide enough for 20 whole digits hold values beyond NUMERIC
// arithmetic. Conditions through an index on such a column find what a scan
// finds (the index key of such a number is the key of zero); arithmetic on
// them fails with "Numeric Overflow", in a query and in an UPDATE, and leaves
// the row as it was; conversions, comparisons and AVG take the written value.
#include <string>
#include <vector>

#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

const char* const kValues[] = {
    "12345678901234567890", "99999999999999999999", "-9999999999999999999", "0", "100", "-5", "18446744073709551616",
};

class WideNumericColumns : public ::testing::Test {
 protected:
  void fill(const std::string& table, const char* column) {
    ASSERT_EQ(db.run("CREATE TABLE " + table + " (K INTEGER, N " + column + ")"), testing::Outcome{});
    int k = 0;
    for (const char* v : kValues) {
      // A negative literal would be arithmetic on the number: a parameter.
      ASSERT_TRUE(db.prepare("INSERT INTO " + table + " (K, N) VALUES (?, ?)"));
      EXPECT_EQ(db.executePrepared({SQLIntConst::fromInt(++k), SQLNumConst::fromString(v, 0)}).count, 1) << v;
    }
  }
  Lines rowsOf(const std::string& sql) { return db.rowsOrError(sql); }
  testing::SqlSession db;
};

TEST_F(WideNumericColumns, IndexedConditionsFindWhatAScanFinds) {
  const char* const conditions[] = {
      "N > 100",     "N >= 0",      "N < 0",      "N > -1",
      "N <> 0",      "N = 0",       "N = 12345678901234567890",
      "N BETWEEN 1 AND 99999999999999999999", "N BETWEEN -10 AND 10",
      "N BETWEEN 100 AND 12345678901234567890", "N IN (0, 99999999999999999999)",
  };
  fill("plain", "NUMERIC(20)");
  fill("keyed", "NUMERIC(20) INDEX");
  for (const char* where : conditions) {
    const std::string tail = std::string(" WHERE ") + where + " ORDER BY 1";
    EXPECT_EQ(rowsOf("SELECT K FROM keyed" + tail), rowsOf("SELECT K FROM plain" + tail)) << tail;
  }
  EXPECT_EQ(rowsOf("SELECT K FROM keyed WHERE N > 100 ORDER BY 1"), (Lines{"1", "2", "7"}));
}

TEST_F(WideNumericColumns, ArithmeticOverflowsConversionsTakeTheWrittenValue) {
  fill("wide", "NUMERIC(20)");
  const struct {
    const char* sql;
    Lines rows;
  } cases[] = {
      {"SELECT N + 1 FROM wide WHERE K = 1", {"Numeric Overflow [813]"}},
      {"SELECT N * 1 FROM wide WHERE K = 1", {"Numeric Overflow [813]"}},
      {"SELECT SUM(N) FROM wide", {"Numeric Overflow [813]"}},
      // AVG is a FLOAT: the mean of the written values.
      {"SELECT AVG(N) FROM wide WHERE K = 2", {"1.0E20"}},
      {"SELECT AVG(N) FROM wide WHERE K < 3", {"5.617283945061728E19"}},
      {"SELECT MAX(N), MIN(N) FROM wide", {"99999999999999999999|-9999999999999999999"}},
      // An INTEGER beyond 64 bits is an overflow, one beyond 32 bits goes on as its digits.
      {"SELECT CAST(N AS INTEGER) FROM wide WHERE K = 1", {"Numeric Overflow [813]"}},
      {"SELECT CAST(N AS INTEGER) FROM wide WHERE K = 3", {"Numeric Overflow [813]"}},
      {"SELECT CAST(N AS INTEGER) FROM wide WHERE K = 7", {"Numeric Overflow [813]"}},
      {"SELECT CAST(N AS INTEGER) FROM wide WHERE K > 3 AND K < 7 ORDER BY 1", {"-5", "0", "100"}},
      {"SELECT CAST(N AS FLOAT) FROM wide WHERE K = 1", {"1.2345678901234567E19"}},
      {"SELECT K FROM wide WHERE N > 1.5E19 ORDER BY 1", {"2", "7"}},
      {"SELECT CAST(N AS CHAR(30)) FROM wide WHERE K = 3", {"-9999999999999999999"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rowsOf(c.sql), c.rows) << c.sql;
  EXPECT_EQ(db.run("UPDATE wide SET N = N + 1 WHERE K = 1").error, "Numeric Overflow [813]");
  EXPECT_EQ(rowsOf("SELECT N FROM wide WHERE K = 1"), (Lines{"12345678901234567890"}));
  EXPECT_EQ(db.run("UPDATE wide SET N = N + 1 WHERE K = 5"), (testing::Outcome{1, ""}));
}

}  // namespace
}  // namespace lomasql::querytest
