// Long chains of one operator from SQL text to their rows: a chain within
// the bound runs, a longer one is refused with an error of its own, also
// where it stands inside a subquery (a set operation of 30,000 operands in
// IN took the process down while it was released; 1,000 operands ran out of
// a thread stack of 256 KiB, 500 do not).
#include <gtest/gtest.h>

#include <string>

#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql {
namespace {

using testing::Outcome;
using testing::SqlSession;

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(OperatorChains, WithinTheBoundTheyRunBeyondItTheyAreRefused) {
  SqlSession db;
  ASSERT_EQ(db.run("CREATE TABLE tq (k INTEGER INDEX)"), Outcome{});
  ASSERT_EQ(db.run("INSERT INTO tq (k) VALUES (1)"), (Outcome{1, ""}));
  ASSERT_EQ(db.run("CREATE TABLE tr (j INTEGER)"), Outcome{});
  ASSERT_EQ(db.run("INSERT INTO tr (j) VALUES (1)"), (Outcome{1, ""}));
  const std::string refused = "Statement nested too deeply [814]";
  struct Case {
    std::string query;
    bool runs;
  } cases[] = {
      {"SELECT k FROM tq WHERE k = 0" + repeated(" OR k = 1", 2000), true},
      {"SELECT k FROM tq WHERE k = 0" + repeated(" OR k = 1", 30000), false},
      {"SELECT k FROM tq WHERE k = 1" + repeated(" AND k = 1", 30000), false},
      {"SELECT k" + repeated(" * 1", 2000) + " FROM tq", true},
      {"SELECT k" + repeated(" + 0", 30000) + " FROM tq", false},
      {"SELECT k FROM tq" + repeated(" UNION SELECT k FROM tq", 500), true},
      {"SELECT k FROM tq" + repeated(" UNION ALL SELECT k FROM tq", 501), false},
      {"SELECT k FROM tq WHERE k IN (SELECT j FROM tr" + repeated(" UNION SELECT j FROM tr", 400) + ")", true},
      {"SELECT k FROM tq WHERE k IN (SELECT j FROM tr" + repeated(" UNION SELECT j FROM tr", 30000) + ")", false},
      {"SELECT k FROM tq WHERE k IN (0" + repeated(", 1", 30000) + ")", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows;
    const Outcome outcome = db.query(c.query, &rows);
    const std::string head = c.query.substr(0, 60);
    if (c.runs) {
      EXPECT_EQ(outcome, Outcome{}) << head;
      EXPECT_EQ(rows, std::vector<std::string>{"1"}) << head;
    } else {
      EXPECT_EQ(outcome.error.rfind(refused, 0), 0u) << head << ": " << outcome.error.substr(0, 200);
    }
  }
}

}  // namespace
}  // namespace lomasql
