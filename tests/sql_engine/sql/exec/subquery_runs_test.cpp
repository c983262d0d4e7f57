// Subqueries from SQL text: nestings as deep as a statement may go answer
// at once (each level's query is reached along several paths of the
// statement's tree, and walking each path again per level cost a multiple
// per level).
#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

class SubqueryRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db.run("CREATE TABLE NS (ID INTEGER)").error, "");
    ASSERT_EQ(db.run("INSERT INTO NS (ID) VALUES (1)").count, 1);
  }
  // The rows, then the error when there is one.
  Lines answerOf(const std::string& sql) {
    Lines got;
    got.push_back(db.query(sql, &got).error);
    return got;
  }

  testing::SqlSession db;
};

// A0.ID IN (SELECT A1.ID FROM NS A1 WHERE A1.ID IN (... FROM NS An)).
std::string nestedIn(int depth) {
  std::string sql = "SELECT A0.ID FROM NS A0";
  std::string tail;
  for (int d = 1; d <= depth; ++d) {
    const std::string a = "A" + std::to_string(d);
    sql += " WHERE A" + std::to_string(d - 1) + ".ID IN (SELECT " + a + ".ID FROM NS " + a;
    tail += ")";
  }
  return sql + tail;
}

// EXISTS (SELECT A1.ID FROM NS A1 WHERE A1.ID = A0.ID AND EXISTS (...)).
std::string nestedExists(int depth) {
  std::string sql = "SELECT A0.ID FROM NS A0";
  std::string tail;
  for (int d = 1; d <= depth; ++d) {
    const std::string a = "A" + std::to_string(d);
    const std::string outer = "A" + std::to_string(d - 1);
    sql += std::string(d == 1 ? " WHERE" : " AND") + " EXISTS (SELECT " + a + ".ID FROM NS " + a + " WHERE " + a +
           ".ID = " + outer + ".ID";
    tail += ")";
  }
  return sql + tail;
}

TEST_F(SubqueryRuns, DeepNestingsAnswer) {
  struct Case {
    std::string sql;
    Lines answer;
  };
  const Case cases[] = {
      {nestedIn(199), {"1", ""}},
      {nestedIn(200), {"Statement nested too deeply [814] at line 1 col 8859"}},
      {nestedExists(150), {"1", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql.substr(0, 80));
    EXPECT_EQ(answerOf(c.sql), c.answer);
  }
}

}  // namespace
}  // namespace lomasql::querytest
