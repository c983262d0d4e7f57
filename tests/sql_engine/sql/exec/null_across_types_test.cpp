// The NULLs of two types that compare with each other are one NULL, through
// SQL text: a NULL DATE equals a NULL TIMESTAMP or TIME, a NULL BIT a NULL
// BINARY, as the NULLs of two number or two text types do, wherever they
// meet: compared in one row or across a join (the inner table searched by
// its index, grouped by its join column or read for every row), looked up
// by IN, = ANY and EXISTS, combined by the set operations, grouped, made
// distinct and sorted (below every value, together). Every pair of columns runs both
// ways round over a table without indexes and one with an index on every
// column. The tables' values differ from every value of the other columns,
// so each case holds only what NULL decides.
#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

class NullAcrossTypes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new testing::SqlSession();
    // NT without indexes, XT with one on every column but the TEXT.
    for (const char* table : {"NT", "XT"}) {
      const std::string x = std::string(table) == "XT" ? " INDEX" : "";
      const std::string create = std::string("CREATE TABLE ") + table + " (ID INTEGER, DT DATE" + x +
                                 ", TM TIMESTAMP" + x + ", TI TIME" + x + ", I INTEGER" + x + ", N NUMERIC(6,2)" + x +
                                 ", F FLOAT" + x + ", C CHAR(4)" + x + ", V VARCHAR(8)" + x + ", TX TEXT, BT BIT" + x +
                                 ", BN BINARY(2)" + x + ")";
      ASSERT_EQ(session_->run(create).error, "");
      const std::string insert =
          std::string("INSERT INTO ") + table + " (ID, DT, TM, TI, I, N, F, C, V, TX, BT, BN) VALUES ";
      for (const char* values :
           {"(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
            "(2, {d '2000-01-02'}, {ts '2001-05-05 10:00:00'}, {t '10:00:00'}, 1, 2.5, 3.25, 'ab', 'cd', 'ef', B'1', "
            "CAST('0102' AS BINARY(2)))",
            "(3, {d '2000-01-03'}, {ts '2001-05-06 11:00:00'}, {t '11:00:00'}, 4, 5.5, 6.25, 'gh', 'ij', 'kl', B'1', "
            "CAST('01' AS BINARY(2)))"}) {
        ASSERT_EQ(session_->run(insert + values).error, "") << values;
      }
    }
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  static testing::SqlSession* session_;
};

testing::SqlSession* NullAcrossTypes::session_ = nullptr;

TEST_F(NullAcrossTypes, EveryPairOfComparableTypes) {
  // Column a of P against column b of Q; both ways round where the types
  // differ in how they hold NULL.
  const char* const pairs[][2] = {{"DT", "TM"}, {"TM", "DT"}, {"DT", "TI"}, {"TI", "DT"}, {"TM", "TI"},
                                  {"I", "N"},   {"N", "F"},   {"F", "I"},   {"C", "V"},   {"V", "TX"},
                                  {"TX", "C"},  {"BT", "BN"}, {"BN", "BT"}};
  const struct {
    const char* sql;
    Lines rows;  // in the query's order
  } cases[] = {
      {"SELECT P.ID, Q.ID FROM {p} P, {q} Q WHERE P.{a} = Q.{b}", {"1|1"}},
      {"SELECT P.ID, Q.ID FROM {p} P, {q} Q WHERE Q.{b} = P.{a}", {"1|1"}},
      {"SELECT P.ID, Q.ID FROM {p} P, {q} Q WHERE P.{a} IN (Q.{b}, Q.{b})", {"1|1"}},
      {"SELECT P.ID, Q.ID FROM {p} P, {q} Q WHERE P.{a} = Q.{b}(+) ORDER BY 1", {"1|1", "2|NULL", "3|NULL"}},
      {"SELECT P.ID, Q.ID FROM {p} P, {q} Q WHERE P.ID = 1 AND P.{a} < Q.{b} ORDER BY 2", {"1|2", "1|3"}},
      {"SELECT P.ID, Q.ID FROM {p} P, {q} Q WHERE Q.ID = 1 AND P.{a} > Q.{b} ORDER BY 1", {"2|1", "3|1"}},
      {"SELECT P.ID, Q.ID FROM {p} P, {q} Q WHERE Q.ID = 1 AND P.{a} <= Q.{b}", {"1|1"}},
      {"SELECT P.ID FROM {p} P WHERE P.{a} IN (SELECT Q.{b} FROM {q} Q)", {"1"}},
      {"SELECT P.ID FROM {p} P WHERE P.{a} NOT IN (SELECT Q.{b} FROM {q} Q) ORDER BY 1", {"2", "3"}},
      {"SELECT P.ID FROM {p} P WHERE P.{a} = ANY (SELECT Q.{b} FROM {q} Q)", {"1"}},
      {"SELECT P.ID FROM {p} P WHERE EXISTS (SELECT Q.ID FROM {q} Q WHERE Q.{b} = P.{a})", {"1"}},
      {"SELECT P.ID FROM {p} P WHERE P.{a} = P.{b}", {"1"}},
      {"SELECT P.ID FROM {p} P WHERE P.{b} IN (P.{a}, P.{a})", {"1"}},
      {"SELECT P.{a} FROM {p} P WHERE P.ID = 1 UNION SELECT Q.{b} FROM {q} Q WHERE Q.ID = 1", {"NULL"}},
      {"SELECT P.{a} FROM {p} P WHERE P.ID = 1 INTERSECT SELECT Q.{b} FROM {q} Q WHERE Q.ID = 1", {"NULL"}},
      {"SELECT P.{a} FROM {p} P WHERE P.ID = 1 MINUS SELECT Q.{b} FROM {q} Q WHERE Q.ID = 1", {}},
      // One column holding the NULLs of both types.
      {"SELECT DISTINCT DECODE(Q.ID, 1, P.{a}, P.{b}) FROM {p} P, {q} Q WHERE P.ID = 1 AND Q.ID < 3", {"NULL"}},
      {"SELECT U.K, COUNT(*) FROM (SELECT DECODE(Q.ID, 1, P.{a}, P.{b}) AS K FROM {p} P, {q} Q "
       "WHERE P.ID = 1 AND Q.ID < 3) U GROUP BY U.K",
       {"NULL|2"}},
      {"SELECT 10 * P.ID + Q.ID, DECODE(Q.ID, 1, P.{a}, P.{b}) FROM {p} P, {q} Q WHERE P.ID = 1 AND Q.ID < 3 "
       "ORDER BY 2, 1",
       {"11|NULL", "12|NULL"}},
      {"SELECT 10 * P.ID + Q.ID, DECODE(Q.ID, 1, P.{a}, P.{b}) FROM {p} P, {q} Q WHERE P.ID = 1 AND Q.ID < 3 "
       "ORDER BY 2 DESC, 1",
       {"11|NULL", "12|NULL"}},
  };
  for (const char* p : {"NT", "XT"}) {
    for (const char* q : {"NT", "XT"}) {
      for (const auto& [a, b] : pairs) {
        for (const auto& c : cases) {
          const std::string sql = replaceMarks(c.sql, {{"{p}", p}, {"{q}", q}, {"{a}", a}, {"{b}", b}});
          EXPECT_EQ(session_->rowsOrError(sql), c.rows) << sql;
        }
      }
    }
  }
}

}  // namespace
}  // namespace lomasql::querytest
