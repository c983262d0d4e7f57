// A load by prepared INSERTs, as an application loads a table: two
// statements (one naming a memo column, one without it) run row by row with
// their values bound afresh or partly kept from the run before, commits
// every few hundred rows, a batch rolled back and a DELETE whose numbers the
// next rows take. The indexed table must hold the rows an unindexed twin
// loaded by plain INSERT texts holds, and its keys must find them, before
// and after the files are read afresh.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

using testing_jdbc::Connection;

struct Value {
  bool text;
  int32_t number;
  std::string chars;
  SQLConst* make() const {
    if (text) return SQLCharConst::create(chars.data(), chars.size());
    return SQLIntConst::fromInt(number);
  }
};
Value I(int32_t v) { return {false, v, {}}; }
Value S(const std::string& v) { return {true, 0, v}; }

constexpr int kRows = 3000;
constexpr int kCommitEvery = 500;
constexpr int kKeys = 400;     // distinct K: several records a key
constexpr int kTexts = 90;     // distinct S
constexpr int kRolledBack = 2;  // the batch rolled back
constexpr int kDeleteBefore = 3;  // the batch after a DELETE in its transaction

TEST(PreparedLoad, RowsAndKeysAreThoseOfPlainInserts) {
  testing::TempDir dir;
  testing_jdbc::DriverHolder driver;
  driver.renew();
  auto c = std::make_unique<Connection>(driver.handle(), dir.path());
  ASSERT_TRUE(c->open());
  ASSERT_EQ(c->run("CREATE TABLE KEYED (K INTEGER INDEX, G INTEGER, S CHAR(12) INDEX, M TEXT)"), "");
  ASSERT_EQ(c->run("CREATE TABLE PLAIN (K INTEGER, G INTEGER, S CHAR(12), M TEXT)"), "");
  c->setAutoCommit(0);
  const jint withMemo = c->prepared(0, "INSERT INTO KEYED (K, G, S, M) VALUES (?, ?, ?, ?)");
  const jint plain = c->prepared(1, "INSERT INTO KEYED (K, G, S) VALUES (?, ?, ?)");
  std::string boundS[2];  // the text each statement holds bound
  for (int i = 0; i < kRows; ++i) {
    const int batch = i / kCommitEvery;
    if (i % kCommitEvery == 0 && batch == kDeleteBefore) {
      for (const char* t : {"KEYED", "PLAIN"})
        ASSERT_EQ(c->run(std::string("DELETE FROM ") + t + " WHERE G < 1500 AND K < 90"), "");
    }
    const int32_t k = (i * 37) % kKeys;
    const bool memo = i % 4 == 0;
    const jint statement = memo ? withMemo : plain;
    std::string& s = boundS[memo ? 0 : 1];
    // Every tenth run without a memo binds K and G alone: its text is the
    // one bound by the statement's run before.
    const bool keepS = !memo && i % 10 == 5 && !s.empty();
    if (!keepS) s = "S" + std::to_string((i * 11) % kTexts);
    std::vector<Value> values{I(k), I(i)};
    if (!keepS) values.push_back(S(s));
    if (memo) values.push_back(S("memo of row " + std::to_string(i) + std::string(i % 3 * 40, 'x')));
    int count = 0;
    ASSERT_EQ(c->runPrepared(statement, values, false, &count), querytest::Rows{}) << i;
    ASSERT_EQ(count, 1);
    if (batch != kRolledBack) {
      const std::string m = memo ? "'memo of row " + std::to_string(i) + std::string(i % 3 * 40, 'x') + "'" : "NULL";
      ASSERT_EQ(c->run("INSERT INTO PLAIN (K, G, S, M) VALUES (" + std::to_string(k) + ", " + std::to_string(i) + ", '" +
                       s + "', " + m + ")"),
                "");
    }
    if ((i + 1) % kCommitEvery == 0) {
      if (batch == kRolledBack) {
        c->rollback();
      } else {
        ASSERT_EQ(c->commit(), "");
      }
    }
  }
  ASSERT_EQ(c->commit(), "");
  c->setAutoCommit(1);

  const auto same = [&](const std::string& query) {
    SCOPED_TRACE(query);
    const querytest::Rows keyed = c->runQuery(testing_jdbc::withTable(query, "KEYED"));
    EXPECT_EQ(keyed, c->runQuery(testing_jdbc::withTable(query, "PLAIN")));
    return keyed.size();
  };
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "as loaded" : "read afresh");
    EXPECT_GT(same("SELECT K, G, S, M FROM @ ORDER BY G"), 2000u);
    std::string plan;
    c->runQuery("SELECT G FROM KEYED WHERE K = 5", &plan);
    EXPECT_NE(plan.find('!'), std::string::npos) << plan;  // the key finds them
    size_t found = 0;
    for (int k = 0; k < kKeys; ++k) found += same("SELECT G, S FROM @ WHERE K = " + std::to_string(k) + " ORDER BY G");
    for (int t = 0; t < kTexts; ++t) found += same("SELECT G FROM @ WHERE S = 'S" + std::to_string(t) + "' ORDER BY G");
    EXPECT_GT(found, 4000u);
    same("SELECT K, G FROM @ WHERE K BETWEEN 17 AND 260 ORDER BY K, G");
    c.reset();
    driver.renew();
    c = std::make_unique<Connection>(driver.handle(), dir.path());
    ASSERT_TRUE(c->open());
  }
}

}  // namespace
}  // namespace lomasql
