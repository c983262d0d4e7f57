// SUM, AVG, MIN and MAX over no value (an empty table, a filter no row
// passes, a column of NULLs, an empty join, a GROUP BY group of NULLs) give
// a NULL that equals the NULL their type's columns hold: it is NULL
// wherever it goes (HAVING, a query in FROM, a view, IN, a join,
// UNION), not only where it is shown. The texts', the binaries' and the
// DATE's NULL is their empty value, so a NULL of another type would miss
// them. Every type a column may have, over a table without and one with
// indexes.
#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

class EmptyAggregate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new testing::SqlSession();
    // Row 1 holds NULLs only, row 2 a value in every column. ET and EX stay
    // empty; XT and EX have an index on every column that may have one.
    for (const char* table : {"NT", "XT", "ET", "EX"}) {
      const std::string x = table[1] == 'X' ? " INDEX" : "";
      const std::string create = std::string("CREATE TABLE ") + table + " (G INTEGER, DT DATE" + x +
                                 ", TM TIMESTAMP" + x + ", TI TIME" + x + ", I INTEGER" + x + ", N NUMERIC(6,2)" + x +
                                 ", F FLOAT" + x + ", C CHAR(4)" + x + ", V VARCHAR(8)" + x + ", TX TEXT, BT BIT" + x +
                                 ", BN BINARY(2)" + x + ", IM BLOB)";
      ASSERT_EQ(session_->run(create).error, "");
      if (table[0] == 'E') continue;
      const std::string insert =
          std::string("INSERT INTO ") + table + " (G, DT, TM, TI, I, N, F, C, V, TX, BT, BN, IM) VALUES ";
      for (const char* values :
           {"(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
            "(2, {d '2000-01-02'}, {ts '2001-05-05 10:00:00'}, {t '10:00:00'}, 1, 2.5, 3.25, 'ab', 'cd', 'ef', B'1', "
            "CAST('0102' AS BINARY(2)), CAST('0304' AS BINARY(2)))"}) {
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

testing::SqlSession* EmptyAggregate::session_ = nullptr;

TEST_F(EmptyAggregate, IsTheNullOfItsTypeWhereverItGoes) {
  // {f}({c}) over {src}, whose rows R give no value of column {c}; {t} is
  // the table of rows, whose row 1 holds the NULLs.
  const struct {
    const char* sql;
    Lines rows;
  } cases[] = {
      {"SELECT {f}(R.{c}) FROM {src} HAVING {f}(R.{c}) IS NULL", {"NULL"}},
      {"SELECT {f}(R.{c}) FROM {src} HAVING {f}(R.{c}) IS NOT NULL", {}},
      {"SELECT Q.M FROM (SELECT {f}(R.{c}) AS M FROM {src}) Q WHERE Q.M IS NOT NULL", {}},
      {"SELECT Q.M FROM (SELECT {f}(R.{c}) AS M FROM {src}) Q WHERE Q.M IS NULL", {"NULL"}},
      {"SELECT Q.M FROM (SELECT {f}(R.{c}) AS M FROM {src}) Q WHERE NVL(Q.M, Q.M) IS NULL", {"NULL"}},
      {"SELECT A.G FROM {t} A WHERE A.{c} IN (SELECT {f}(R.{c}) FROM {src})", {"1"}},
      {"SELECT A.G FROM {t} A WHERE A.{c} NOT IN (SELECT {f}(R.{c}) FROM {src})", {"2"}},
      {"SELECT A.G FROM {t} A, (SELECT {f}(R.{c}) AS M FROM {src}) Q WHERE A.{c} = Q.M", {"1"}},
      {"SELECT A.G FROM (SELECT {f}(R.{c}) AS M FROM {src}) Q, {t} A WHERE Q.M = A.{c}", {"1"}},
      {"SELECT Q.M FROM (SELECT {f}(R.{c}) AS M FROM {src}) Q UNION SELECT A.{c} FROM {t} A WHERE A.G = 1",
       {"NULL"}},
      {"SELECT Q.M FROM (SELECT {f}(R.{c}) AS M FROM {src}) Q INTERSECT SELECT A.{c} FROM {t} A", {"NULL"}},
      {"SELECT {f}(R.{c}) FROM {src} MINUS SELECT A.{c} FROM {t} A", {}},
  };
  // One grouped: the group of row 1 only.
  const char* const grouped = "SELECT A.G FROM {t} A GROUP BY A.G HAVING {f}(A.{c}) IS NULL";
  const char* const sources[] = {"{e} R", "{t} R WHERE R.G = 1", "{t} R WHERE R.G > 5",
                                 "{t} R, {e} S WHERE R.G = S.G", "{t} R, {t} S WHERE R.G = S.G AND S.G = 1"};
  const struct {
    const char* column;
    bool numeric;
  } columns[] = {{"DT", false}, {"TM", false}, {"TI", false}, {"I", true},  {"N", true},  {"F", true},   {"C", false},
                 {"V", false},  {"TX", false}, {"BT", false}, {"BN", false}, {"IM", false}};
  int view = 0;
  for (const auto& [t, e] : {std::pair{"NT", "ET"}, std::pair{"XT", "EX"}}) {
    for (const auto& [c, numeric] : columns) {
      for (const char* f : {"MIN", "MAX", "SUM", "AVG"}) {
        if (!numeric && f[0] != 'M') continue;
        const auto marks = [&](const char* text, const char* src) {
          const std::string s = replaceMarks(text, {{"{src}", src}});
          return replaceMarks(s, {{"{f}", f}, {"{c}", c}, {"{t}", t}, {"{e}", e}});
        };
        for (const char* src : sources) {
          for (const auto& k : cases) {
            const std::string sql = marks(k.sql, src);
            EXPECT_EQ(session_->rowsOrError(sql), k.rows) << sql;
          }
          // As a view, read through its column.
          const std::string name = "VE" + std::to_string(++view);
          ASSERT_EQ(session_->run("CREATE VIEW " + name + " (M) AS " + marks("SELECT {f}(R.{c}) FROM {src}", src)).error,
                    "");
          EXPECT_EQ(session_->rowsOrError("SELECT " + name + ".M FROM " + name + " WHERE " + name + ".M IS NULL"),
                    Lines{"NULL"})
              << name << ": " << marks("{f}(R.{c}) FROM {src}", src);
          EXPECT_EQ(session_->rowsOrError("SELECT " + name + ".M FROM " + name + " WHERE " + name + ".M IS NOT NULL"),
                    Lines{})
              << name << ": " << marks("{f}(R.{c}) FROM {src}", src);
        }
        const std::string sql = marks(grouped, "");
        EXPECT_EQ(session_->rowsOrError(sql), Lines{"1"}) << sql;
      }
    }
  }
}

// COUNT over no value is 0, not NULL.
TEST_F(EmptyAggregate, CountOfNoValueIsZero) {
  for (const char* sql : {"SELECT COUNT(R.C) FROM ET R HAVING COUNT(R.C) = 0",
                          "SELECT COUNT(R.DT) FROM NT R WHERE R.G = 1 HAVING COUNT(R.DT) = 0",
                          "SELECT Q.M FROM (SELECT COUNT(R.BN) AS M FROM XT R WHERE R.G = 1) Q WHERE Q.M = 0"}) {
    EXPECT_EQ(session_->rowsOrError(sql), Lines{"0"}) << sql;
  }
}

}  // namespace
}  // namespace lomasql::querytest
