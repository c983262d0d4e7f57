// DATE values searched among TIMESTAMP values, through SQL text: a
// timestamp equals a date at that day's midnight, and the index of a
// TIMESTAMP column finds what the table without it finds, for dates given
// as constants, IN lists and ranges, and for the dates of another table
// joined, looked up by IN and = ANY or outer-joined. No date of the tables
// falls on the day of a timestamp later than midnight, so the rows do not
// hang on which side of an equality the date stands.
#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

TEST(TimestampIndexDates, FindWhatTheTableWithoutTheIndexFinds) {
  testing::SqlSession db;
  // TP without indexes, TK with one on both columns.
  for (const char* table : {"TP", "TK"}) {
    const std::string x = std::string(table) == "TK" ? " INDEX" : "";
    const std::string create =
        std::string("CREATE TABLE ") + table + " (K INTEGER, TM TIMESTAMP" + x + ", DT DATE" + x + ")";
    ASSERT_EQ(db.run(create).error, "");
    for (const char* values : {"(1, {ts '2000-01-02 00:00:00'}, {d '2000-01-02'})",
                               "(2, {ts '2000-01-05 10:00:00'}, {d '2000-01-03'})", "(3, NULL, NULL)",
                               "(4, {ts '2000-01-03 00:00:00'}, {d '1999-12-31'})"}) {
      ASSERT_EQ(db.run(std::string("INSERT INTO ") + table + " (K, TM, DT) VALUES " + values).error, "") << values;
    }
  }
  const struct {
    const char* sql;
    Lines rows;  // in the query's order
  } cases[] = {
      {"SELECT K FROM {p} WHERE TM = {d '2000-01-02'}", {"1"}},
      {"SELECT K FROM {p} WHERE TM = {d '2000-01-05'}", {}},
      {"SELECT K FROM {p} WHERE TM IN ({d '2000-01-02'}, {d '2000-01-03'}) ORDER BY 1", {"1", "4"}},
      {"SELECT K FROM {p} WHERE TM BETWEEN {d '2000-01-02'} AND {d '2000-01-05'} ORDER BY 1", {"1", "4"}},
      {"SELECT K FROM {p} WHERE TM >= {d '2000-01-03'} ORDER BY 1", {"2", "4"}},
      {"SELECT K FROM {p} WHERE TM < {d '2000-01-03'} ORDER BY 1", {"1", "3"}},
      {"SELECT P.K, Q.K FROM {p} P, {q} Q WHERE Q.TM = P.DT ORDER BY 1", {"1|1", "2|4", "3|3"}},
      {"SELECT P.K, Q.K FROM {p} P, {q} Q WHERE P.DT = Q.TM ORDER BY 1", {"1|1", "2|4", "3|3"}},
      {"SELECT P.K, Q.K FROM {p} P, {q} Q WHERE P.DT = Q.TM(+) ORDER BY 1", {"1|1", "2|4", "3|3", "4|NULL"}},
      {"SELECT P.K FROM {p} P WHERE P.TM IN (SELECT Q.DT FROM {q} Q) ORDER BY 1", {"1", "3", "4"}},
      {"SELECT P.K FROM {p} P WHERE P.TM = ANY (SELECT Q.DT FROM {q} Q) ORDER BY 1", {"1", "3", "4"}},
      {"SELECT P.K FROM {p} P WHERE P.DT IN (SELECT Q.TM FROM {q} Q) ORDER BY 1", {"1", "2", "3"}},
  };
  for (const char* p : {"TP", "TK"}) {
    for (const char* q : {"TP", "TK"}) {
      for (const auto& c : cases) {
        const std::string sql = replaceMarks(c.sql, {{"{p}", p}, {"{q}", q}});
        EXPECT_EQ(db.rowsOrError(sql), c.rows) << sql;
      }
    }
  }
}

}  // namespace
}  // namespace lomasql::querytest
