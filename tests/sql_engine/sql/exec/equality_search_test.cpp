// A table reached through an equality on an indexed column that finds a
// few rows, beside a range on another indexed column that keeps a good
// share of the table: the equality alone searches the index, the range is
// tested on the rows it finds (the plan shows it as a test), and the rows
// are those of the same query with the range kept off every index. An
// indexed column IN a subquery that reads nothing of the enclosing query
// searches the subquery's values in its index.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

class EqualitySearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // L: 10,000 rows, four to a key K, S running 0..999 (indexes on both);
    // O: 20 keys.
    for (const char* create : {"CREATE TABLE N (V INTEGER)", "CREATE TABLE L (K INTEGER INDEX, S INTEGER INDEX)",
                               "CREATE TABLE O (K INTEGER INDEX, C CHAR(4))"}) {
      ASSERT_EQ(db.run(create).error, "");
    }
    for (int v = 0; v < 10; ++v) ASSERT_EQ(db.run("INSERT INTO N (V) VALUES (" + std::to_string(v) + ")").count, 1);
    ASSERT_EQ(db.run("INSERT INTO L (K, S) SELECT (N1.V * 1000 + N2.V * 100 + N3.V * 10 + N4.V) / 4, "
                     "MOD(N1.V * 1000 + N2.V * 100 + N3.V * 10 + N4.V, 1000) FROM N N1, N N2, N N3, N N4"),
              (testing::Outcome{10000, ""}));
    for (int k = 0; k < 20; ++k) {
      ASSERT_EQ(db.run("INSERT INTO O (K, C) VALUES (" + std::to_string(k * 97) + ", 'o" + std::to_string(k) + "')").count, 1);
    }
  }
  Lines rows(const std::string& sql, std::string* plan = nullptr) {
    Lines out;
    EXPECT_EQ(db.query(sql, &out, plan).error, "") << sql;
    std::sort(out.begin(), out.end());
    return out;
  }

  testing::SqlSession db;
};

TEST_F(EqualitySearch, AnEqualityFindingFewRowsSearchesAloneAndTheRangeIsTested) {
  struct Case {
    const char* where;      // over O, L, after the keys of O
    const char* offIndex;   // the same with the range kept off every index
    const char* planOfL;    // the plan lines of L
  };
  const Case cases[] = {
      {"L.K = O.K AND L.S > 500", "L.K = O.K AND L.S + 0 > 500", "L\n  !L.K = O.K\n  ?L.S > 500\n"},
      {"L.K = O.K AND L.S BETWEEN 100 AND 800 AND O.C <> 'o3'", "L.K = O.K AND L.S + 0 BETWEEN 100 AND 800 AND O.C <> 'o3'",
       "L\n  !L.K = O.K\n  ?L.S >= 100 AND L.S <= 800\n"},
      // The values of a subquery are not searched at every start either.
      {"L.K = O.K AND L.S IN (SELECT O2.K FROM O O2 WHERE O2.C <> 'o1')",
       "L.K = O.K AND L.S + 0 IN (SELECT O2.K FROM O O2 WHERE O2.C <> 'o1')",
       "L\n  !L.K = O.K\n  ?L.S IN ((SELECT O2.K FROM O O2 WHERE O2.C <> 'o1'))\n"},
      // An IN list finds few rows itself: both search.
      {"L.K = O.K AND L.S IN (388, 389, 776)", "L.K = O.K AND L.S + 0 IN (388, 389, 776)", "L\n  !L.K = O.K\n  !L.S IN (388,389,776)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    std::string plan;
    const std::string select = "SELECT O.K, L.S FROM O, L WHERE O.K IN (0, 97, 194, 388, 485, 1843) AND ";
    const Lines got = rows(select + c.where, &plan);
    EXPECT_EQ(got, rows(select + c.offIndex));
    EXPECT_FALSE(got.empty());
    EXPECT_NE(plan.find(c.planOfL), std::string::npos) << plan;
  }
}

TEST_F(EqualitySearch, AnIndexedColumnInAnUncorrelatedSubquerySearchesItsValues) {
  struct Case {
    const char* sql;
    const char* offIndex;  // the same with the column kept off its index
    const char* plan;      // the start of the plan
  };
  const Case cases[] = {
      {"SELECT L.K, L.S FROM L WHERE L.K IN (SELECT O.K FROM O WHERE O.C <> 'o3')",
       "SELECT L.K, L.S FROM L WHERE L.K + 0 IN (SELECT O.K FROM O WHERE O.C <> 'o3')",
       "L\n  !L.K IN ((SELECT O.K FROM O WHERE O.C <> 'o3'))\n"},
      {"SELECT L.K, L.S FROM L WHERE L.S IN (SELECT DISTINCT O.K FROM O WHERE O.C <> 'o0') AND L.K < 100",
       "SELECT L.K, L.S FROM L WHERE L.S + 0 IN (SELECT DISTINCT O.K FROM O WHERE O.C <> 'o0') AND L.K + 0 < 100",
       "L\n  !L.S IN ((SELECT"},
      // NOT IN searches nothing.
      {"SELECT L.K FROM L WHERE L.K NOT IN (SELECT O.K FROM O) AND L.S = 5",
       "SELECT L.K FROM L WHERE L.K + 0 NOT IN (SELECT O.K FROM O) AND L.S + 0 = 5", "L\n  !L.S = 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::string plan;
    const Lines got = rows(c.sql, &plan);
    EXPECT_EQ(got, rows(c.offIndex));
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(plan.rfind(c.plan, 0), 0u) << plan;
  }
}

}  // namespace
}  // namespace lomasql::querytest
