// Conditions beside an outer join: the conditions written with the mark
// decide which rows of the outer-joined table join a row of the tables
// before it (none: its row of NULLs); every other condition is then tested
// on the joined row, the null row's columns read as NULL under the engine's
// rules (NULL equals NULL and lies below every other value). Each case
// states its rows, which must not change with the FROM order, indexes, the
// grouping of a join's records, or the join standing in FROM as a query or
// a view with the condition outside it.
#include <algorithm>
#include <string>
#include <vector>

#include "sql_engine/sql/exec/sql_iterator.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

// A join of tables written FROM plain (the tables without indexes) or
// indexed (copies with an index on every column, under the same aliases),
// its marked conditions and the columns shown; where the names of the
// tables' columns differ, the join also stands in FROM, as a query and as
// a view.
struct Join {
  std::vector<std::string> plain, indexed;
  const char* marked;
  const char* columns;
  const char* all;   // every column of the tables: a query in FROM gives them
  const char* view;  // the name of a view of that query; "": no query in FROM
};

struct Case {
  const char* where;  // the conditions without the mark
  Lines rows;         // sorted
};

constexpr const char* kTwo = "OA.KA, OA.KB, OB.KC, OB.KD";

class OuterJoinConditions : public ::testing::Test {
 protected:
  void TearDown() override { SQLIterator::setJoinHashing(true); }

  void exec(const std::vector<std::string>& statements) {
    for (const std::string& s : statements) ASSERT_EQ(db.run(s).error, "") << s;
  }
  // Creates the table (and its copy NAME + "X", every column indexed).
  void table(const std::string& name, const std::string& columns, const std::vector<std::string>& rows) {
    std::string indexed = columns;
    for (size_t at = 0; (at = indexed.find("INTEGER", at)) != std::string::npos; at += 14) {
      indexed.replace(at, 7, "INTEGER INDEX");
    }
    std::string names = columns;
    for (size_t at; (at = names.find(" INTEGER")) != std::string::npos;) names.erase(at, 8);
    exec({"CREATE TABLE " + name + " (" + columns + ")", "CREATE TABLE " + name + "X (" + indexed + ")"});
    for (const std::string& row : rows) {
      exec({"INSERT INTO " + name + " (" + names + ") VALUES (" + row + ")",
            "INSERT INTO " + name + "X (" + names + ") VALUES (" + row + ")"});
    }
  }

  Lines sorted(const std::string& sql) {
    Lines out;
    const testing::Outcome o = db.query(sql, &out);
    if (!o.error.empty()) return {o.error};
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::string from(std::vector<std::string> tables, bool reversed = false) {
    if (reversed) std::reverse(tables.begin(), tables.end());
    std::string out;
    for (const std::string& t : tables) out += (out.empty() ? "" : ", ") + t;
    return out;
  }

  // The query over the join in every form: each must give the case's rows.
  void expectRows(const Join& join, const Case& c) {
    const std::string where = std::string(" WHERE ") + join.marked + (*c.where != '\0' ? " AND " : "") + c.where;
    for (bool indexed : {false, true}) {
      const std::vector<std::string>& tables = indexed ? join.indexed : join.plain;
      for (bool reversed : {false, true}) {
        const std::string sql = std::string("SELECT ") + join.columns + " FROM " + from(tables, reversed) + where;
        EXPECT_EQ(sorted(sql), c.rows) << sql;
      }
      const std::string sql = std::string("SELECT ") + join.columns + " FROM " + from(tables) + where;
      SQLIterator::setJoinHashing(false);
      EXPECT_EQ(sorted(sql), c.rows) << sql << " (records not grouped)";
      SQLIterator::setJoinHashing(true);
      if (*join.view == '\0') continue;
      // The join as a query in FROM and as a view, the condition outside.
      const std::string inner = std::string("SELECT ") + join.all + " FROM " + from(tables) + " WHERE " + join.marked;
      const std::string outside = *c.where != '\0' ? std::string(" WHERE ") + onSource(c.where, "Q") : "";
      const std::string derived = "SELECT " + onSource(join.columns, "Q") + " FROM (" + inner + ") Q" + outside;
      EXPECT_EQ(sorted(derived), c.rows) << derived;
      const std::string view = std::string(join.view) + (indexed ? "X" : "");
      const std::string viewed = "SELECT " + onSource(join.columns, view) + " FROM " + view +
                                 (*c.where != '\0' ? " WHERE " + onSource(c.where, view) : "");
      EXPECT_EQ(sorted(viewed), c.rows) << viewed;
    }
  }

  // The text with every column qualifier of the join's tables (OA. OB. OC.)
  // replaced by source.
  static std::string onSource(std::string text, const std::string& source) {
    for (const char* t : {"OA.", "OB.", "OC."}) {
      for (size_t at; (at = text.find(t)) != std::string::npos;) text.replace(at, 3, source + ".");
    }
    return text;
  }

  void makeViews(const Join& join) {
    for (bool indexed : {false, true}) {
      exec({std::string("CREATE VIEW ") + join.view + (indexed ? "X" : "") + " AS SELECT " + join.all + " FROM " +
            from(indexed ? join.indexed : join.plain) + " WHERE " + join.marked});
    }
  }

  testing::SqlSession db;
};

TEST_F(OuterJoinConditions, TheNullRowMeetsTheConditionsWithoutTheMark) {
  table("OA", "KA INTEGER, KB INTEGER", {"1, NULL"});
  table("OB", "KC INTEGER, KD INTEGER", {"2, NULL"});
  const Join join{{"OA", "OB"}, {"OAX OA", "OBX OB"}, "OA.KA = OB.KC(+)", "OA.KA, OB.KC", kTwo, "VJ"};
  makeViews(join);
  const Case cases[] = {
      {"", {"1|NULL"}},
      {"OB.KC IS NULL", {"1|NULL"}},
      {"(OA.KA = 1 OR OB.KD < 5)", {"1|NULL"}},
      {"IFNULL(OB.KC, 7) = 7", {"1|NULL"}},
      // One of p and NOT p holds for the row: NULL lies below 5.
      {"OB.KD < 5", {"1|NULL"}},
      {"NOT (OB.KD < 5)", {}},
      {"OB.KC IS NOT NULL", {}},
  };
  for (const Case& c : cases) expectRows(join, c);
}

TEST_F(OuterJoinConditions, APartnerRefusedByTheOtherConditionsLeavesNoNullRow) {
  table("OA", "KA INTEGER, KB INTEGER", {"1, NULL", "2, 5", "3, 7", "4, NULL"});
  table("OB", "KC INTEGER, KD INTEGER", {"2, NULL", "2, 4", "3, 9", "5, 1"});
  const Join join{{"OA", "OB"}, {"OAX OA", "OBX OB"}, "OA.KA = OB.KC(+)", "OA.KA, OB.KC, OB.KD", kTwo, "VJ"};
  makeViews(join);
  const Case cases[] = {
      {"", {"1|NULL|NULL", "2|2|4", "2|2|NULL", "3|3|9", "4|NULL|NULL"}},
      {"OB.KC IS NULL", {"1|NULL|NULL", "4|NULL|NULL"}},
      {"OB.KD IS NULL", {"1|NULL|NULL", "2|2|NULL", "4|NULL|NULL"}},
      {"OB.KD IS NOT NULL", {"2|2|4", "3|3|9"}},
      {"OB.KD < 5", {"1|NULL|NULL", "2|2|4", "2|2|NULL", "4|NULL|NULL"}},
      {"NOT (OB.KD < 5)", {"3|3|9"}},
      {"OB.KD > 4", {"3|3|9"}},
      {"OB.KD = 9", {"3|3|9"}},
      {"OB.KD <> 9", {"1|NULL|NULL", "2|2|4", "2|2|NULL", "4|NULL|NULL"}},
      {"OB.KD BETWEEN 0 AND 5", {"2|2|4"}},
      {"OB.KD NOT BETWEEN 0 AND 5", {"1|NULL|NULL", "2|2|NULL", "3|3|9", "4|NULL|NULL"}},
      {"OB.KD IN (4, 9)", {"2|2|4", "3|3|9"}},
      {"OB.KD NOT IN (4, 9)", {"1|NULL|NULL", "2|2|NULL", "4|NULL|NULL"}},
      {"NVL(OB.KD, 0) = 0", {"1|NULL|NULL", "2|2|NULL", "4|NULL|NULL"}},
      {"(OA.KB = 7 OR OB.KD = 4)", {"2|2|4", "3|3|9"}},
      {"(OA.KB IS NULL OR OB.KD = 4)", {"1|NULL|NULL", "2|2|4", "4|NULL|NULL"}},
      // A join without the mark: NULL equals NULL, so a row before whose
      // KB is NULL keeps the null row; with partners none of which fits,
      // the row goes.
      {"OB.KD = OA.KB", {"1|NULL|NULL", "4|NULL|NULL"}},
      {"OB.KD < OA.KB", {"2|2|4", "2|2|NULL"}},
      {"OB.KD > OA.KB", {"3|3|9"}},
      {"NOT EXISTS (SELECT XA.KA FROM OA XA WHERE XA.KB = OB.KD)", {"2|2|4", "3|3|9"}},
  };
  for (const Case& c : cases) expectRows(join, c);
}

// Two outer joins in a chain, conditions on both outer-joined tables.
TEST_F(OuterJoinConditions, EachOuterJoinOfAChainTestsTheJoinedRow) {
  table("OA", "KA INTEGER, KB INTEGER", {"1, NULL", "2, 5", "3, 7", "4, NULL"});
  table("OB", "KC INTEGER, KD INTEGER", {"2, NULL", "2, 4", "3, 9", "5, 1"});
  table("OC", "KE INTEGER, KF INTEGER", {"4, 40", "9, NULL"});
  const Join join{{"OA", "OB", "OC"},
                  {"OAX OA", "OBX OB", "OCX OC"},
                  "OA.KA = OB.KC(+) AND OB.KD = OC.KE(+)",
                  "OA.KA, OB.KD, OC.KE, OC.KF",
                  "OA.KA, OA.KB, OB.KC, OB.KD, OC.KE, OC.KF",
                  "VC"};
  makeViews(join);
  const Case cases[] = {
      {"", {"1|NULL|NULL|NULL", "2|4|4|40", "2|NULL|NULL|NULL", "3|9|9|NULL", "4|NULL|NULL|NULL"}},
      {"OC.KF IS NULL", {"1|NULL|NULL|NULL", "2|NULL|NULL|NULL", "3|9|9|NULL", "4|NULL|NULL|NULL"}},
      {"OC.KE IS NULL AND OB.KC IS NOT NULL", {"2|NULL|NULL|NULL"}},
      {"(OB.KD = 9 OR OC.KF > 10)", {"2|4|4|40", "3|9|9|NULL"}},
      {"NVL(OC.KF, OB.KD) = 9", {"3|9|9|NULL"}},
      {"OC.KF < OA.KA", {"1|NULL|NULL|NULL", "2|NULL|NULL|NULL", "3|9|9|NULL", "4|NULL|NULL|NULL"}},
  };
  for (const Case& c : cases) expectRows(join, c);
}

// A query in FROM that outer-joins tables of its own, itself outer-joined:
// its rows are made by its own joins, where its condition without the mark
// is tested on the rows they join (no row of OB with KC = 3 has a NULL KD,
// so the query has no row with KA = 3).
TEST_F(OuterJoinConditions, AQueryInFromOuterJoinedKeepsItsOwnOuterJoin) {
  table("OA", "KA INTEGER, KB INTEGER", {"1, NULL", "2, 5", "3, 7", "4, NULL"});
  table("OB", "KC INTEGER, KD INTEGER", {"2, NULL", "2, 4", "3, 9", "5, 1"});
  const Lines rows = {"1|1|NULL", "2|2|NULL", "3|NULL|NULL", "4|4|NULL"};
  const char* const inner = "SELECT OA.KA, OB.KD FROM OA, OB WHERE OA.KA = OB.KC(+) AND OB.KD IS NULL";
  exec({std::string("CREATE VIEW VQ AS ") + inner});
  for (const std::string& source : {"(" + std::string(inner) + ") Q", std::string("VQ Q")}) {
    const std::string sql = "SELECT XA.KA, Q.KA, Q.KD FROM OA XA, " + source + " WHERE XA.KA = Q.KA(+)";
    EXPECT_EQ(sorted(sql), rows) << sql;
  }
}

// On the null row of a query in FROM a computed text item reads the NULL
// of its type, as a text column's NULL, its empty text.
TEST_F(OuterJoinConditions, TheNullRowOfAQueryInFromReadsTheNullOfEachItem) {
  table("OA", "KA INTEGER, KB INTEGER", {"1, NULL", "2, 5", "3, 7"});
  exec({"CREATE TABLE OS (KS INTEGER, S CHAR(4))", "INSERT INTO OS (KS, S) VALUES (2, 'AB')"});
  const Case cases[] = {
      {"Q.SX IS NULL", {"1|NULL", "3|NULL"}},
      {"Q.SX IS NOT NULL", {"2|ABX"}},
      {"Q.SX = ''", {"1|NULL", "3|NULL"}},
      {"Q.SX < 'A'", {"1|NULL", "3|NULL"}},
  };
  for (const Case& c : cases) {
    const std::string sql = std::string("SELECT OA.KA, Q.SX FROM OA, (SELECT OS.KS, OS.S || 'X' AS SX FROM OS) Q ") +
                            "WHERE OA.KA = Q.KS(+) AND " + c.where;
    EXPECT_EQ(sorted(sql), c.rows) << sql;
  }
}

// The join's order and its indexes (M1.C1C and M2.C2D are indexed) must not
// decide: the OR holds by its first part for the row without partner.
TEST_F(OuterJoinConditions, ThreeTablesGiveTheNullRowWhateverThePlan) {
  exec({"CREATE TABLE M1 (C1A INTEGER, C1B INTEGER, C1C INTEGER INDEX, C1D NUMERIC(6,2))",
        "INSERT INTO M1 (C1A, C1B, C1C, C1D) VALUES (1, 4, 4, -1)", "CREATE TABLE M2 (C2C INTEGER, C2D FLOAT INDEX)",
        "INSERT INTO M2 (C2C, C2D) VALUES (2, 1.25)",
        "CREATE TABLE N1 (C1A INTEGER, C1B INTEGER, C1C INTEGER, C1D NUMERIC(6,2))",
        "INSERT INTO N1 (C1A, C1B, C1C, C1D) VALUES (1, 4, 4, -1)", "CREATE TABLE N2 (C2C INTEGER, C2D FLOAT)",
        "INSERT INTO N2 (C2C, C2D) VALUES (2, 1.25)"});
  const Join join{{"N1 M1", "N2 M2", "N1 M3"}, {"M1", "M2", "M1 M3"}, "M1.C1C = M3.C1D(+)", "M3.C1B", "", ""};
  const Case cases[] = {
      {"(M2.C2D >= M1.C1A OR M3.C1C BETWEEN 2 AND -1)", {"NULL"}},
      {"(M2.C2D >= M1.C1A OR M3.C1C = 7)", {"NULL"}},
      {"(M2.C2D < M1.C1A OR M3.C1C = 7)", {}},
      {"NOT (M2.C2D < M1.C1A OR M3.C1C = 7)", {"NULL"}},
      {"M3.C1C IS NULL", {"NULL"}},
  };
  for (const Case& c : cases) expectRows(join, c);
}

// The plan: a part the null row may meet is tested AFTER JOIN; one no null
// row meets searches the index among the marked ones, and the join's
// records may still be grouped by the marked equality.
TEST_F(OuterJoinConditions, ThePlanShowsWhatIsTestedAfterTheJoin) {
  table("OA", "KA INTEGER, KB INTEGER", {"1, NULL"});
  table("OB", "KC INTEGER, KD INTEGER", {"2, NULL"});
  const struct {
    const char* sql;
    const char* plan;
  } cases[] = {
      {"SELECT OA.KA FROM OA, OBX OB WHERE OA.KA = OB.KC(+) AND OB.KD IN (4, 9) AND (OA.KB = 5 OR OB.KD < 5)",
       "OA\n  ?TRUE\nOB (+)\n  !(+) OB.KC = OA.KA\n  !OB.KD IN (4,9)\n  AFTER JOIN\n    OA.KB = 5 OR OB.KD < 5\n"
       "      ?OA.KB = 5\n      ?OB.KD < 5\n"},
      {"SELECT OA.KA FROM OA, OB WHERE OA.KA = OB.KC(+) AND OB.KD IS NULL",
       "OA\n  ?TRUE\nOB (+) hashed by OB.KC\n  ?(+) OB.KC = OA.KA\n  AFTER JOIN\n    ?OB.KD = NULL\n"},
  };
  for (const auto& c : cases) {
    Lines rows;
    std::string plan;
    ASSERT_EQ(db.query(c.sql, &rows, &plan).error, "") << c.sql;
    EXPECT_EQ(plan, c.plan) << c.sql;
  }
}

// A condition with the mark and one without on the same column stay two:
// merged into one they would let the one without decide which rows join.
TEST_F(OuterJoinConditions, MarkedAndUnmarkedBoundsOfOneColumnDoNotMerge) {
  table("OA", "KA INTEGER, KB INTEGER", {"1, NULL", "2, 5"});
  table("OB", "KC INTEGER, KD INTEGER", {"2, 4", "3, 9"});
  const struct {
    const char* where;
    Lines rows;
  } cases[] = {
      // No row of OB has KD = 8: the null row, whose NULL differs from 8.
      {"8 = OB.KD(+) AND OB.KD <> 8", {"1|NULL", "2|NULL"}},
      {"9 = OB.KD(+) AND OB.KD <> 9", {}},
      // Rows above 1 join; none of them lies below 3, so no row stays.
      {"1 < OB.KD(+) AND OB.KD < 3", {}},
      {"1 < OB.KD(+) AND OB.KD < 5", {"1|2", "2|2"}},
      {"5 < OB.KD(+) AND OB.KD IN (4, 9)", {"1|3", "2|3"}},
  };
  for (const auto& c : cases) {
    for (const char* tables : {"OA, OB", "OAX OA, OBX OB"}) {
      const std::string sql = std::string("SELECT OA.KA, OB.KC FROM ") + tables + " WHERE " + c.where;
      EXPECT_EQ(sorted(sql), c.rows) << sql;
    }
  }
}

// The outer-joined side as a table, a DISTINCT query in FROM or view, a
// query in FROM or view that joins inside, or a grouped one: the rows are
// the same. Where no row of the side joins it gives its row of NULLs once,
// and only then: a row with NULL joins through NULL = NULL (and 5 > NULL
// holds), so it has its partner and no row of NULLs beside it.
TEST_F(OuterJoinConditions, EverySourceOfTheOptionalRowsJoinsAlike) {
  table("TA", "K INTEGER, V INTEGER", {"NULL, 5", "1, 6", "7, 8"});
  table("TB", "E INTEGER, F INTEGER", {"NULL, 2", "1, 3"});
  for (const char* x : {"", "X"}) {
    const std::string tb = std::string("TB") + x;
    exec({"CREATE VIEW VD" + std::string(x) + " (E, F) AS SELECT DISTINCT " + tb + ".E, " + tb + ".F FROM " + tb,
          "CREATE VIEW VJ" + std::string(x) + " AS SELECT B1.E, B1.F FROM " + tb + " B1, " + tb +
              " B2 WHERE B1.E = B2.E AND B1.F = B2.F"});
  }
  const struct {
    const char* where;
    Lines rows;
  } cases[] = {
      {"TA.K = Q.E(+)", {"5|NULL|2", "6|1|3", "8|NULL|NULL"}},
      {"TA.V > Q.E(+)", {"5|1|3", "5|NULL|2", "6|1|3", "6|NULL|2", "8|1|3", "8|NULL|2"}},
      {"TA.V < Q.E(+)", {"5|NULL|NULL", "6|NULL|NULL", "8|NULL|NULL"}},
      {"TA.K = Q.E(+) AND Q.F IS NULL", {"8|NULL|NULL"}},
      {"TA.K = Q.E(+) AND TA.V - 4 = Q.F(+)", {"5|NULL|NULL", "6|NULL|NULL", "8|NULL|NULL"}},
  };
  // {B}: the table of the optional rows, TB or its indexed copy TBX.
  const char* const sources[] = {
      "{B} Q",
      "(SELECT DISTINCT {B}.E, {B}.F FROM {B}) Q",
      "VD{X} Q",
      "(SELECT B1.E, B1.F FROM {B} B1, {B} B2 WHERE B1.E = B2.E AND B1.F = B2.F) Q",
      "VJ{X} Q",
      "(SELECT DISTINCT B1.E, B1.F FROM {B} B1, {B} B2 WHERE B1.E = B2.E) Q",
      "(SELECT {B}.E, {B}.F FROM {B} GROUP BY {B}.E, {B}.F) Q",
  };
  for (const auto& c : cases) {
    for (const char* source : sources) {
      for (const char* x : {"", "X"}) {
        std::string optional = source;
        for (const auto& [mark, by] : {std::pair<std::string, std::string>{"{B}", std::string("TB") + x}, {"{X}", x}}) {
          for (size_t at; (at = optional.find(mark)) != std::string::npos;) optional.replace(at, mark.size(), by);
        }
        const std::string ta = *x != '\0' ? "TAX TA" : "TA";
        for (bool reversed : {false, true}) {
          const std::string from = reversed ? optional + ", " + ta : ta + ", " + optional;
          const std::string sql = "SELECT TA.V, Q.E, Q.F FROM " + from + " WHERE " + c.where;
          EXPECT_EQ(sorted(sql), c.rows) << sql;
          SQLIterator::setJoinHashing(false);
          EXPECT_EQ(sorted(sql), c.rows) << sql << " (records not grouped)";
          SQLIterator::setJoinHashing(true);
        }
      }
    }
  }
}

// A marked condition in either operand of an OR has no outer join to give:
// refused, in a query, in a query in FROM and in a view. It ran as an inner
// join, rows of the optional table combined with every row.
TEST_F(OuterJoinConditions, MarkedConditionUnderAnOrIsRefused) {
  table("OA", "KA INTEGER, KB INTEGER", {"1, 5", "2, 6"});
  table("OB", "KC INTEGER, KD INTEGER", {"1, 2"});
  for (const char* where : {"OA.KA = OB.KC(+) OR OA.KB = 6", "OA.KB = 6 OR OA.KA = OB.KC(+)",
                            "(OA.KA = OB.KC(+) AND OA.KB = 5) OR OA.KB = 6", "NOT (OA.KA = OB.KC(+)) OR OA.KB = 6"}) {
    const std::string query = std::string("SELECT OA.KB, OB.KD FROM OA, OB WHERE ") + where;
    for (const std::string& sql : {query, "SELECT Q.KB FROM (" + query + ") Q", "CREATE VIEW VOR AS " + query}) {
      EXPECT_NE(db.run(sql).error.find("outer join not supported inside OR-condition [-131]"), std::string::npos)
          << sql;
    }
  }
  // Under an AND the OR of unmarked conditions is tested on the joined row.
  EXPECT_EQ(sorted("SELECT OA.KB, OB.KD FROM OA, OB WHERE OA.KA = OB.KC(+) AND (OA.KB = 6 OR OB.KD = 2)"),
            (Lines{"5|2", "6|NULL"}));
}

}  // namespace
}  // namespace lomasql::querytest
