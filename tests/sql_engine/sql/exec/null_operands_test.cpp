// NULL as the operand of arithmetic and functions, through SQL text: a
// difference of a NULL (and any other result over one) is NULL wherever it
// goes: shown, tested with IS NULL, compared with a constant on either side,
// joined on (NULL equals NULL), combined by UNION, looked up by IN and
// NOT IN, sorted (NULL first). Each family of operands (INTEGER, NUMERIC,
// FLOAT, DATE and TIMESTAMP moved back by an interval) runs over a table
// without indexes and over the same table with an index on every column.
#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

// The text with every '#' replaced by the alias.
std::string over(const char* text, const std::string& alias) {
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) out += *c == '#' ? alias : std::string(1, *c);
  return out;
}

class NullOperands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new testing::SqlSession();
    // The tables of the report: RA = (NULL, 1), RB = (NULL, 5), RC's KA =
    // NULL, 5, -9.
    loadTables(*session_, {{"RA", {{"KA", 0}, {"KB", 0}}, {{null(), num(1)}}},
                           {"RB", {{"KC", 0}, {"KD", 0}}, {{null(), num(5)}}},
                           {"RC", {{"KA", 0}}, {{null()}, {num(5)}, {num(-9)}}}});
    // NV and NX (indexed): row 1 holds NULLs; the difference of row 2 is
    // 0 (or the day or hour before), that of row 3 the value of row 2.
    for (const char* table : {"NV", "NX"}) {
      const std::string index = std::string(table) == "NX" ? " INDEX" : "";
      ASSERT_EQ(session_->run(std::string("CREATE TABLE ") + table + " (ID INTEGER, I INTEGER" + index +
                              ", N NUMERIC(6,2)" + index + ", F FLOAT" + index + ", DT DATE" + index +
                              ", TM TIMESTAMP" + index + ", C CHAR(4)" + index + ")")
                    .error,
                "");
      const std::string insert = std::string("INSERT INTO ") + table + " (ID, I, N, F, DT, TM, C) VALUES ";
      for (const char* values : {"(1, NULL, NULL, NULL, NULL, NULL, NULL)",
                                 "(2, 2, 0.5, 0.5, {d '2000-03-01'}, {ts '2000-03-01 12:00:00'}, 'ab')",
                                 "(3, 4, 1.0, 1.0, {d '2000-03-02'}, {ts '2000-03-01 13:00:00'}, 'Cd')"}) {
        ASSERT_EQ(session_->run(insert + values).error, "") << values;
      }
    }
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  static Lines rows(const std::string& sql) { return session_->rowsOrError(sql); }

  static testing::SqlSession* session_;
};

testing::SqlSession* NullOperands::session_ = nullptr;

TEST_F(NullOperands, DifferenceOfANullIsNullOutsideTheSelectList) {
  const struct {
    const char* sql;
    Lines rows;  // in the query's order
  } cases[] = {
      {"SELECT RA.KA - 2 FROM RA", {"NULL"}},
      {"SELECT RA.KB FROM RA WHERE RA.KA - 2 IS NULL", {"1"}},
      {"SELECT RA.KB FROM RA WHERE RA.KA - 2 IS NOT NULL", {}},
      {"SELECT RA.KB FROM RA WHERE 0 = RA.KA - 2", {}},
      {"SELECT RA.KB FROM RA WHERE RA.KA - 2 = 0", {}},
      {"SELECT RA.KB FROM RA, RB WHERE RA.KA - 2 = RB.KC", {"1"}},
      {"SELECT RA.KB FROM RA, RB WHERE RB.KC = RA.KA - 2", {"1"}},
      {"SELECT RA.KB FROM RA, RB WHERE RA.KA + 2 = RB.KC", {"1"}},
      {"SELECT RA.KA - 1 FROM RA UNION SELECT RA.KA FROM RA", {"NULL"}},
      {"SELECT RB.KD FROM RB WHERE RB.KC IN (SELECT RA.KA - 2 FROM RA)", {"5"}},
      {"SELECT RB.KD FROM RB WHERE RB.KC NOT IN (SELECT RA.KA - 2 FROM RA)", {}},
      {"SELECT RA.KA - 2 + 0 FROM RA", {"NULL"}},
      {"SELECT KA - 2 FROM RC ORDER BY 1", {"NULL", "-11", "3"}},
      {"SELECT KA - 2 FROM RC ORDER BY 1 DESC", {"3", "-11", "NULL"}},
      {"SELECT NULL - 2, NULL - NULL FROM RA", {"NULL|NULL"}},
      {"SELECT RA.KB FROM RA WHERE NULL - 2 IS NULL", {"1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

// Each family's difference against the column it is taken from.
struct Family {
  const char* column;
  const char* difference;  // '#' stands for the table's name or alias
  const char* ofRow2;      // the difference of row 2 as a literal
  Lines sorted;            // SELECT ID, difference ... ORDER BY 2
};

TEST_F(NullOperands, EveryFamilyWithAndWithoutIndexes) {
  const Family families[] = {
      {"I", "#.I - 2", "0", {"1|NULL", "2|0", "3|2"}},
      {"N", "#.N - 0.5", "0", {"1|NULL", "2|0.0", "3|0.500"}},
      {"F", "#.F - 0.5", "0", {"1|NULL", "2|0.0", "3|0.5"}},
      {"DT", "TIMESTAMPADD(SQL_TSI_DAY, -1, #.DT)", "{d '2000-02-29'}", {"1|NULL", "2|29.02.2000", "3|01.03.2000"}},
      {"TM", "TIMESTAMPADD(SQL_TSI_HOUR, -1, #.TM)", "{ts '2000-03-01 11:00:00'}",
       {"1|NULL", "2|2000-03-01 11:00:00", "3|2000-03-01 12:00:00"}},
  };
  for (const std::string table : {"NV", "NX"}) {
    for (const Family& f : families) {
      const std::string e = over(f.difference, table), p = over(f.difference, "P"), z = over(f.difference, "Z");
      const std::string from = " FROM " + table, column = f.column, k = f.ofRow2;
      const std::string pq = " FROM " + table + " P, " + table + " Q WHERE ";
      const struct {
        std::string sql;
        Lines rows;
      } cases[] = {
          {"SELECT ID" + from + " WHERE " + e + " IS NULL", {"1"}},
          {"SELECT ID" + from + " WHERE " + e + " IS NOT NULL ORDER BY 1", {"2", "3"}},
          {"SELECT ID" + from + " WHERE " + k + " = " + e, {"2"}},
          {"SELECT ID" + from + " WHERE " + e + " = " + k, {"2"}},
          {"SELECT ID" + from + " WHERE " + e + " <= " + k + " ORDER BY 1", {"1", "2"}},
          {"SELECT ID" + from + " WHERE " + k + " < " + e, {"3"}},
          {"SELECT P.ID, Q.ID" + pq + p + " = Q." + column + " ORDER BY 1", {"1|1", "3|2"}},
          {"SELECT P.ID, Q.ID" + pq + "Q." + column + " = " + p + " ORDER BY 1", {"1|1", "3|2"}},
          {"SELECT " + e + from + " WHERE ID = 1 UNION SELECT " + column + from + " WHERE ID = 1", {"NULL"}},
          {"SELECT P.ID FROM " + table + " P WHERE P." + column + " IN (SELECT " + z + " FROM " + table +
               " Z) ORDER BY 1",
           {"1", "2"}},
          {"SELECT P.ID FROM " + table + " P WHERE P." + column + " NOT IN (SELECT " + z + " FROM " + table + " Z)",
           {"3"}},
          {"SELECT ID, " + e + from + " ORDER BY 2", f.sorted},
      };
      for (const auto& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
    }
  }
}

// The other operators and functions over a NULL give NULL too: every one
// is NULL on row 1 alone, and equals itself there (NULL equals NULL).
TEST_F(NullOperands, OtherOperatorsAndFunctionsOverNull) {
  const char* const expressions[] = {
      "#.I + 2", "2 - #.I", "#.I * 2", "#.I / 2", "MOD(#.I, 3)", "ABS(#.I)", "#.I - #.N", "#.N - #.I",
      "#.F - #.I", "#.I - #.F", "#.N - #.F", "#.F - #.N", "#.N * #.F", "ROUND(#.N, 1)", "TRUNCATE(#.N, 0)",
      "SIGN(#.N)", "FLOOR(#.F)", "CEILING(#.N)", "POWER(#.N, 2)", "CAST(#.I AS NUMERIC(8,2))", "CAST(#.N AS FLOAT)",
      "CAST(#.F AS INTEGER)", "TIMESTAMPADD(SQL_TSI_MONTH, -1, #.DT)", "TIMESTAMPADD(SQL_TSI_DAY, -1, #.TM)",
      "TIMESTAMPADD(SQL_TSI_YEAR, 1, #.TM)", "TIMESTAMPDIFF(SQL_TSI_DAY, #.DT, {d '2000-01-01'})",
      "TIMESTAMPDIFF(SQL_TSI_HOUR, #.TM, {ts '2000-01-01 00:00:00'})", "YEAR(#.DT)", "HOUR(#.TM)", "UPPER(#.C)",
      "LTRIM(#.C)", "SUBSTRING(#.C, 1, 1)", "LEFT(#.C, 1)", "REPLACE(#.C, 'a', 'b')", "NVL(#.I, NULL) - 1",
  };
  for (const std::string table : {"NV", "NX"}) {
    for (const char* expression : expressions) {
      const std::string e = over(expression, table), p = over(expression, "P"), q = over(expression, "Q");
      EXPECT_EQ(rows("SELECT ID FROM " + table + " WHERE " + e + " IS NULL"), Lines{"1"}) << e;
      EXPECT_EQ(rows("SELECT P.ID, Q.ID FROM " + table + " P, " + table + " Q WHERE " + p + " = " + q +
                     " AND Q.ID = 1"),
                Lines{"1|1"})
          << e;
    }
  }
}

// The NULL a difference gives carries the type of its operand, as the NULL
// of a sum does, and goes on through further arithmetic as a NULL.
TEST_F(NullOperands, DifferenceOfANullKeepsTheOperandsType) {
  session_->setTypedCells(true);
  // INTEGER, NUMERIC, FLOAT and TIMESTAMP NULLs (their type codes).
  EXPECT_EQ(rows("SELECT I - 2, I - 2 + 0, N - 0.5, F - 0.5, TIMESTAMPADD(SQL_TSI_HOUR, -1, TM), I + 2, N + 0.5 "
                 "FROM NV WHERE ID = 1"),
            (Lines{"NULL:268435457|NULL:268435457|NULL:268435464|NULL:268435472|NULL:1073743872|NULL:268435457|"
                   "NULL:268435464"}));
  session_->setTypedCells(false);
}

}  // namespace
}  // namespace lomasql::querytest
