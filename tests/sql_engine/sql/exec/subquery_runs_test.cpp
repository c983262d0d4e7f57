// Subqueries from SQL text: nestings as deep as a statement may go answer
// at once (each level's query is reached along several paths of the
// statement's tree, and walking each path again per level cost a multiple
// per level); a subquery that reads nothing of the enclosing query runs
// once a run of its statement, one that reads the enclosing query once for
// each distinct combination of the values it reads there, with the rows
// SQLite gives.
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sql_engine/sql/exec/query_rows.h"
#include "tests/sql_engine/sql/exec/sql_session.h"
#include "tests/sql_engine/sql/exec/sqlite_reference.h"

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

// O: 40 rows, G = K % 4 and C = 'c' || K % 5 (20 combinations of both);
// I: 12 rows, G = V % 6.
class SubqueryRunCounts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &lite_), SQLITE_OK);
    for (const std::string create : {"CREATE TABLE O (K INTEGER, G INTEGER, C CHAR(8))", "CREATE TABLE I (G INTEGER, V INTEGER)"}) {
      ASSERT_EQ(db.run(create).error, "");
      sqliteExec(lite_, create);
    }
    for (int k = 0; k < 40; ++k) {
      both("INSERT INTO O (K, G, C) VALUES (" + std::to_string(k) + ", " + std::to_string(k % 4) + ", 'c" +
           std::to_string(k % 5) + "')");
    }
    for (int v = 0; v < 12; ++v) both("INSERT INTO I (G, V) VALUES (" + std::to_string(v % 6) + ", " + std::to_string(v) + ")");
  }
  void TearDown() override { sqlite3_close(lite_); }
  void both(const std::string& sql) {
    ASSERT_EQ(db.run(sql).count, 1) << sql;
    sqliteExec(lite_, sql);
  }

  testing::SqlSession db;
  sqlite3* lite_ = nullptr;
};

TEST_F(SubqueryRunCounts, EachSubqueryRunsOncePerDistinctValuesItReads) {
  struct Case {
    const char* sql;
    uint64_t runs;
  };
  const Case cases[] = {
      // Reading nothing of O: once.
      {"SELECT O.K FROM O WHERE O.G IN (SELECT I.G FROM I GROUP BY I.G HAVING SUM(I.V) > 12)", 1},
      {"SELECT O.K FROM O WHERE O.G NOT IN (SELECT DISTINCT I.G FROM I WHERE I.V > 4)", 1},
      {"SELECT O.K FROM O WHERE O.K > 35 OR EXISTS (SELECT I.V FROM I WHERE I.V > 100)", 1},
      {"SELECT O.K FROM O WHERE O.K < 2 OR NOT EXISTS (SELECT I.G FROM I GROUP BY I.G HAVING COUNT(*) > 5)", 1},
      {"SELECT O.G, COUNT(*) FROM O GROUP BY O.G HAVING MAX(O.K) - 36 IN (SELECT I.G FROM I GROUP BY I.G HAVING COUNT(*) > 1)", 1},
      // Reading O.G (4 values), O.G and O.C (20 combinations).
      {"SELECT O.K FROM O WHERE EXISTS (SELECT I.V FROM I WHERE I.G = O.G AND I.V > 6)", 4},
      {"SELECT O.K FROM O WHERE NOT EXISTS (SELECT I.V FROM I WHERE I.V = O.G + 1 AND O.C <> 'c1')", 20},
      {"SELECT O.K FROM O WHERE O.G IN (SELECT MAX(I.G) FROM I WHERE I.V >= O.G + 8)", 4},
      {"SELECT O.K FROM O WHERE EXISTS (SELECT I.G FROM I WHERE I.V > O.G GROUP BY I.G HAVING COUNT(*) > 1)", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> lines;
    const uint64_t before = SQLQueryRows::runsStarted();
    ASSERT_EQ(db.query(c.sql, &lines).error, "");
    EXPECT_EQ(SQLQueryRows::runsStarted() - before, c.runs);
    std::string error;
    Rows expected = sqliteRows(lite_, c.sql, &error);
    ASSERT_EQ(error, "");
    std::vector<std::string> want;
    for (const auto& row : expected) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) line += (i > 0 ? "|" : "") + row[i];
      want.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines, want);
  }
}

}  // namespace
}  // namespace lomasql::querytest
