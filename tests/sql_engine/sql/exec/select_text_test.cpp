// Queries from SQL text to rows: joins, outer joins, grouping, DISTINCT,
// ordering, set operations, subqueries, queries in FROM and views, with
// their plan texts, and the errors of the query grammar and of set
// operations.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "tests/sql_engine/sql/exec/company_tables.h"

namespace lomasql::querytest {
namespace {

class SelectText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new testing::SqlSession();
    loadTables(*session_, companyTables());
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  static std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    EXPECT_EQ(session_->query(sql, &out).error, "") << sql;
    return out;
  }
  static std::string error(const std::string& sql) { return session_->run(sql).error; }

  static testing::SqlSession* session_;
};

testing::SqlSession* SelectText::session_ = nullptr;

using Lines = std::vector<std::string>;

struct RowCase {
  const char* sql;
  Lines rows;  // in the query's order
};

TEST_F(SelectText, QueriesGiveTheirRowsInOrder) {
  const RowCase cases[] = {
      // The select list is read after FROM: a column of the second table resolves.
      {"SELECT DNAME, NAME FROM EMP, DEPT WHERE ID = 1 AND DNO = 10", {"SALES|ALICE"}},
      {"SELECT E.NAME, DP.DNAME FROM EMP E, DEPT DP WHERE E.DEPT = DP.DNO AND DP.LOC = 'BERLIN' ORDER BY 1",
       {"ALICE|SALES", "BOB|SALES", "EVA|HR"}},
      {"SELECT DP.DNAME, E.NAME FROM DEPT DP, EMP E WHERE DP.DNO = E.DEPT(+) ORDER BY 1, 2",
       {"HR|EVA", "IT|CARL", "IT|DORA", "IT|GRETA", "LEGAL|NULL", "SALES|ALICE", "SALES|BOB"}},
      {"SELECT DEPT, COUNT(*), SUM(SAL) FROM EMP GROUP BY DEPT HAVING SUM(SAL) > 5000 ORDER BY 3 DESC",
       {"20|3|11500", "10|2|9000", "30|1|6000"}},
      {"SELECT DISTINCT SAL FROM EMP ORDER BY SAL DESC", {"6000", "5000", "4500", "4000", "3500", "3000"}},
      {"SELECT ALL DEPT FROM EMP WHERE SAL = 4000 ORDER BY 1", {"10", "20"}},
      // Set operations: duplicates go, NULL sorts first and equals NULL.
      {"SELECT A FROM L1 UNION SELECT A FROM L2", {"NULL", "1"}},
      {"SELECT A FROM L1 UNION ALL SELECT A FROM L2", {"NULL", "NULL", "1", "1", "1"}},
      {"SELECT A FROM L1 WHERE A = 1 UNION ALL SELECT A FROM L2 WHERE A = 1", {"1", "1", "1"}},
      {"SELECT A FROM N1 INTERSECT SELECT A FROM N2", {"2", "3"}},
      {"SELECT A FROM N1 MINUS SELECT A FROM N2", {"1"}},
      {"(SELECT A FROM N1) MINUS (SELECT A FROM N2)", {"1"}},
      {"SELECT A FROM N1 UNION SELECT A FROM N2 MINUS SELECT A FROM L1", {"2", "3", "4"}},
      {"SELECT A FROM N1 MINUS (SELECT A FROM N2 MINUS SELECT A FROM L1)", {"1"}},
      {"SELECT A FROM N1 UNION SELECT A FROM N2 ORDER BY A DESC", {"4", "3", "2", "1"}},
      {"SELECT A FROM N1 UNION ALL SELECT A FROM N2 ORDER BY 1 DESC", {"4", "3", "3", "2", "2", "1"}},
      {"SELECT * FROM N1 UNION SELECT A FROM N2", {"1", "2", "3", "4"}},
      // Set operations as subqueries: EXISTS over an empty intersection is false.
      {"SELECT A FROM N1 WHERE EXISTS (SELECT W.A FROM L2 W WHERE W.A = 1 INTERSECT SELECT V.A FROM N2 V)", {}},
      {"SELECT A FROM N1 WHERE EXISTS (SELECT W.A FROM N2 W MINUS SELECT V.A FROM N1 V) ORDER BY 1", {"1", "2", "3"}},
      {"SELECT A FROM N2 WHERE A IN (SELECT W.A FROM N1 W MINUS SELECT V.A FROM L1 V) ORDER BY 1", {"2", "3"}},
      {"SELECT A FROM N1 WHERE EXISTS (SELECT N2.A FROM N2 WHERE N2.A = N1.A) ORDER BY 1", {"2", "3"}},
      // Subqueries in conditions.
      {"SELECT NAME FROM EMP WHERE EXISTS (SELECT PID FROM PROJ WHERE PROJ.EMPID = EMP.ID) ORDER BY NAME",
       {"ALICE", "BOB", "CARL", "FRED"}},
      {"SELECT NAME FROM EMP WHERE DEPT IN (SELECT DNO FROM DEPT WHERE LOC = 'BERLIN') ORDER BY 1",
       {"ALICE", "BOB", "EVA"}},
      {"SELECT NAME FROM EMP WHERE SAL >= ALL (SELECT W.SAL FROM EMP W WHERE W.DEPT = 20) ORDER BY 1",
       {"ALICE", "EVA", "GRETA"}},
      {"SELECT NAME FROM EMP WHERE SAL < ANY (SELECT W.SAL FROM EMP W WHERE W.DEPT = 10) ORDER BY 1",
       {"BOB", "CARL", "DORA", "FRED", "GRETA"}},
      {"SELECT NAME FROM EMP WHERE (DEPT, SAL) IN (SELECT W.DEPT, MAX(W.SAL) FROM EMP W GROUP BY W.DEPT) ORDER BY 1",
       {"ALICE", "EVA", "FRED", "GRETA"}},
      // Queries in FROM, with and without grouping.
      {"SELECT Q.DEPT, Q.N FROM (SELECT DEPT, COUNT(*) AS N FROM EMP GROUP BY DEPT) Q WHERE Q.N > 1 ORDER BY 1",
       {"10|2", "20|3"}},
      {"SELECT NAME FROM (SELECT NAME, SAL FROM EMP WHERE DEPT = 20) Q WHERE SAL > 3500 ORDER BY NAME",
       {"CARL", "GRETA"}},
      // A query in FROM reads the row of a table beside it, by that table's
      // name or by a column name nothing in the query itself has.
      {"SELECT E.NAME, Q.PID FROM EMP E, (SELECT P.PID FROM PROJ P WHERE P.EMPID = E.ID) Q ORDER BY 2",
       {"ALICE|100", "ALICE|101", "BOB|102", "CARL|103", "CARL|104", "FRED|105"}},
      {"SELECT E.NAME, Q.PID FROM EMP E, (SELECT PID FROM PROJ WHERE EMPID = ID) Q ORDER BY 2",
       {"ALICE|100", "ALICE|101", "BOB|102", "CARL|103", "CARL|104", "FRED|105"}},
      // Its own names come first: the same table beside it is no second
      // candidate.
      {"SELECT EMP.NAME, Q.ID FROM EMP, (SELECT ID FROM EMP WHERE ID < 3) Q WHERE EMP.MGR = Q.ID ORDER BY 1",
       {"BOB|1", "CARL|1"}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(rows(c.sql), c.rows);
  }
}

// A subquery that reads nothing of the enclosing query runs once and its
// rows serve every row tested; they are run again when a parameter gets a
// new value or a table changes, and a subquery that reads the enclosing
// row runs for each row.
TEST(SubqueryRows, KeptRowsFollowParametersAndChangesAndNeverCrossCorrelation) {
  testing::SqlSession db;
  loadTables(db, companyTables());
  std::vector<std::string> rows;
  // A query's rows are appended: each run starts from none.
  const auto run = [&](int32_t from) {
    rows.clear();
    return db.executePrepared({SQLIntConst::fromInt(from)}, &rows).error;
  };
  // EMP.ID searched through its index with the subquery's values.
  const std::string sql = "SELECT NAME FROM EMP WHERE ID IN (SELECT EMPID FROM PROJ WHERE EMPID >= ?) ORDER BY 1";
  ASSERT_TRUE(db.prepare(sql));
  EXPECT_EQ(run(2), "");
  EXPECT_EQ(rows, (std::vector<std::string>{"BOB", "CARL", "FRED"}));
  EXPECT_EQ(run(3), "");
  EXPECT_EQ(rows, (std::vector<std::string>{"CARL", "FRED"}));
  EXPECT_EQ(db.run("INSERT INTO PROJ (PID, EMPID, HOURS) VALUES (106, 7, 2)").error, "");
  EXPECT_EQ(run(3), "");
  EXPECT_EQ(rows, (std::vector<std::string>{"CARL", "FRED", "GRETA"}));
  // Correlated: each employee's own bookings decide.
  rows.clear();
  EXPECT_EQ(db.query("SELECT E.NAME FROM EMP E WHERE E.ID IN (SELECT P.EMPID FROM PROJ P WHERE P.EMPID = E.ID AND "
                     "P.HOURS > 5) ORDER BY 1",
                     &rows)
                .error,
            "");
  EXPECT_EQ(rows, (std::vector<std::string>{"ALICE", "CARL"}));
}

// An IN whose subquery filters on no index is tested as an EXISTS with the
// tested value pushed in; an uncorrelated one answers a value met again
// without searching again. Those answers follow a parameter bound anew and
// a changed table, a NULL value, texts that differ only in letter case, NOT
// IN, and never stand for a correlated subquery's.
TEST(SubqueryRows, AnswersKeptByValueFollowParametersChangesAndNeverCrossCorrelation) {
  testing::SqlSession db;
  loadTables(db, companyTables());
  std::vector<std::string> rows;
  const auto run = [&](const char* location) {
    rows.clear();
    return db.executePrepared({SQLCharConst::create(location, std::strlen(location))}, &rows).error;
  };
  ASSERT_TRUE(db.prepare("SELECT NAME FROM EMP WHERE DEPT IN (SELECT DNO FROM DEPT WHERE LOC = ?) ORDER BY 1"));
  EXPECT_EQ(run("BERLIN"), "");
  EXPECT_EQ(rows, (Lines{"ALICE", "BOB", "EVA"}));
  EXPECT_EQ(run("HAMBURG"), "");
  EXPECT_EQ(rows, (Lines{"CARL", "DORA", "GRETA"}));
  EXPECT_EQ(db.run("INSERT INTO DEPT (DNO, DNAME, LOC) VALUES (40, 'OPS', 'BERLIN')").error, "");
  ASSERT_TRUE(db.prepare("SELECT NAME FROM EMP WHERE DEPT NOT IN (SELECT DNO FROM DEPT WHERE LOC = ?) ORDER BY 1"));
  EXPECT_EQ(run("BERLIN"), "");
  EXPECT_EQ(rows, (Lines{"CARL", "DORA", "GRETA"}));
  ASSERT_EQ(db.run("CREATE TABLE CODES (C CHAR(5), F INTEGER)").error, "");
  for (const char* row : {"'ab', 1", "'AB', 0", "'Ab', 0", "'cd', 0", "'ab', 0", "NULL, 1"})
    ASSERT_EQ(db.run(std::string("INSERT INTO CODES (C, F) VALUES (") + row + ")").error, "") << row;
  const RowCase cases[] = {
      // MGR is NULL for two employees: no row holds them.
      {"SELECT NAME FROM EMP WHERE MGR IN (SELECT W.ID FROM EMP W WHERE W.SAL > 4000) ORDER BY 1",
       {"BOB", "CARL", "FRED"}},
      // Texts equal but for letter case are equal (sorted here as written); a
      // NULL among the subquery's values holds NULL.
      {"SELECT C FROM CODES WHERE C IN (SELECT K.C FROM CODES K WHERE K.F = 1)", {"AB", "Ab", "NULL", "ab", "ab"}},
      {"SELECT C FROM CODES WHERE C NOT IN (SELECT K.C FROM CODES K WHERE K.F = 1)", {"cd"}},
      // Each employee's own department decides: equal values, other answers.
      {"SELECT E.NAME FROM EMP E WHERE E.DEPT IN (SELECT W.DEPT FROM EMP W WHERE W.SAL > E.SAL) ORDER BY 1",
       {"BOB", "CARL", "DORA"}},
  };
  for (const RowCase& c : cases) {
    rows.clear();
    EXPECT_EQ(db.query(c.sql, &rows).error, "") << c.sql;
    if (std::strstr(c.sql, "ORDER BY") == nullptr) std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows) << c.sql;
  }
  // A change tests the table as it was before the statement: every row of
  // group 7 qualifies, though raising the first leaves none flagged.
  ASSERT_EQ(db.run("CREATE TABLE MARKS (ID INTEGER, GRP INTEGER, FLAG INTEGER)").error, "");
  for (const char* row : {"1, 7, 1", "2, 7, 0", "3, 7, 0", "4, 8, 0"})
    ASSERT_EQ(db.run(std::string("INSERT INTO MARKS (ID, GRP, FLAG) VALUES (") + row + ")").error, "") << row;
  EXPECT_EQ(db.run("UPDATE MARKS SET FLAG = FLAG + 10 WHERE GRP IN (SELECT W.GRP FROM MARKS W WHERE W.FLAG = 1)").count, 3);
  rows.clear();
  EXPECT_EQ(db.query("SELECT ID, FLAG FROM MARKS ORDER BY 1", &rows).error, "");
  EXPECT_EQ(rows, (Lines{"1|11", "2|10", "3|10", "4|0"}));
}

// A parsed statement run again opens its tables anew under their own names:
// an alias (in the main FROM, in an IN or EXISTS subquery, correlated or
// not, hiding an outer one) is never read as a table name, and every run
// gives the rows of the query written with its value, also through a query
// in FROM that makes its rows itself.
TEST(SubqueryRows, AliasedTablesOpenUnderTheirOwnNamesOnEveryRun) {
  testing::SqlSession db;
  loadTables(db, companyTables());
  const char* queries[] = {
      "SELECT E.NAME FROM EMP E WHERE E.ID > ? ORDER BY 1",
      "SELECT E.NAME FROM EMP E WHERE E.ID IN (SELECT P.EMPID FROM PROJ P WHERE P.HOURS > ?) ORDER BY 1",
      "SELECT NAME FROM EMP WHERE ID NOT IN (SELECT P.EMPID FROM PROJ P WHERE P.HOURS < ?) ORDER BY 1",
      "SELECT E.NAME FROM EMP E WHERE EXISTS (SELECT P.EMPID FROM PROJ P WHERE P.EMPID = E.ID AND P.HOURS > ?) "
      "ORDER BY 1",
      "SELECT NAME FROM EMP WHERE EXISTS (SELECT P.EMPID FROM PROJ P WHERE P.HOURS > ?) ORDER BY 1",
      "SELECT P.NAME FROM EMP P WHERE P.ID IN (SELECT P.EMPID FROM PROJ P WHERE P.HOURS > ?) ORDER BY 1",
      "SELECT E.NAME FROM EMP E, PROJ P WHERE P.EMPID = E.ID AND P.HOURS > ? ORDER BY 1",
      // Queries in FROM that make their rows themselves make them anew.
      "SELECT Q.N FROM (SELECT DISTINCT E.NAME AS N FROM EMP E WHERE E.ID > ?) Q ORDER BY 1",
      "SELECT Q.N, Q.C FROM (SELECT P.EMPID AS N, COUNT(*) AS C FROM PROJ P WHERE P.HOURS > ? GROUP BY P.EMPID) Q "
      "ORDER BY 1",
      "SELECT Q.N FROM (SELECT E.NAME AS N FROM EMP E WHERE E.ID > ? UNION SELECT E.NAME AS N FROM EMP E WHERE "
      "E.ID = 1) Q ORDER BY 1",
  };
  for (const char* sql : queries) {
    SCOPED_TRACE(sql);
    ASSERT_TRUE(db.prepare(sql));
    for (const int32_t value : {1, 5, 99, 1}) {
      SCOPED_TRACE(value);
      std::vector<std::string> got;
      EXPECT_EQ(db.executePrepared({SQLIntConst::fromInt(value)}, &got).error, "");
      std::string text = sql;
      text.replace(text.find('?'), 1, std::to_string(value));
      std::vector<std::string> want;
      EXPECT_EQ(db.query(text, &want).error, "");
      EXPECT_EQ(got, want);
    }
  }
}

// A parsed statement whose table cannot be opened on a later run fails
// with the table's error, wherever the table stands: in the main FROM, in a
// query in FROM, in a subquery or in a set operand.
TEST(SubqueryRows, TableThatCannotBeOpenedOnALaterRunGivesItsError) {
  const char* queries[] = {
      "SELECT NAME FROM GONE WHERE ID > ?",
      "SELECT Q.N FROM (SELECT G.NAME AS N, G.ID AS I FROM GONE G) Q WHERE Q.I > ?",
      "SELECT Q.N FROM (SELECT DISTINCT G.NAME AS N, G.ID AS I FROM GONE G) Q WHERE Q.I > ?",
      "SELECT E.NAME FROM EMP E WHERE E.ID IN (SELECT G.ID FROM GONE G WHERE G.ID > ?)",
      "SELECT E.NAME FROM EMP E WHERE E.ID > ? UNION SELECT G.NAME FROM GONE G",
  };
  testing::SqlSession db;
  loadTables(db, companyTables());
  for (const char* sql : queries) {
    SCOPED_TRACE(sql);
    ASSERT_EQ(db.run("CREATE TABLE GONE (ID INTEGER, NAME CHAR(8))"), testing::Outcome{});
    ASSERT_EQ(db.run("INSERT INTO GONE (ID, NAME) VALUES (1, 'EINS')"), (testing::Outcome{1, ""}));
    ASSERT_TRUE(db.prepare(sql));
    EXPECT_EQ(db.executePrepared({SQLIntConst::fromInt(0)}).error, "");
    ASSERT_EQ(db.run("DROP TABLE GONE"), testing::Outcome{});
    EXPECT_EQ(db.executeParsedAgain({SQLIntConst::fromInt(0)}).error,
              "cannot open table GONE (<dir>/gone.dbf, No such file or directory[2]) [-141]");
  }
}

struct PlanCase {
  const char* sql;
  const char* plan;
};

// The plans show the join order, where each part of WHERE is tested (!:
// through the index, ?: on each row), outer-joined tables, subqueries in
// their rewritten form, merged and stand-alone queries in FROM, and the
// operands of set operations.
// A NUMERIC or CHAR column of a stored table is tested in place, from the
// record's bytes; read through a query in FROM the same condition sees
// constants. Both must keep the same rows, also for the NULL row, rows the
// running transaction changed, and every kind of value compared against.
TEST_F(SelectText, ConditionsOnStoredFieldsKeepTheRowsOfTheirValues) {
  ASSERT_EQ(session_->run("CREATE TABLE prices (k INTEGER, amount NUMERIC(10,2), label CHAR(12), whole NUMERIC(6), "
                          "fine NUMERIC(14,4))"),
            testing::Outcome{});
  for (const char* row : {"1, 900.50, 'Customer 12', 7, 1.2345", "2, 900.00, 'customer 120', 8, 1.2344",
                          "3, -0.01, 'Order 7', 0, -0.0005", "4, NULL, NULL, NULL, NULL",
                          "5, 12345678.99, 'Cust_mer%', -3, 99999999.9999", "6, 0, 'x', 2, 0"}) {
    ASSERT_EQ(session_->run(std::string("INSERT INTO prices (k, amount, label, whole, fine) VALUES (") + row + ")"),
              (testing::Outcome{1, ""}))
        << row;
  }
  // The same rows with every column indexed, for joins that search an index
  // with the value of a stored field.
  ASSERT_EQ(session_->run("CREATE TABLE keyed (k INTEGER INDEX, amount NUMERIC(10,2) INDEX, label CHAR(12) INDEX, "
                          "whole NUMERIC(6) INDEX)"),
            testing::Outcome{});
  ASSERT_EQ(session_->run("INSERT INTO keyed (k, amount, label, whole) SELECT k, amount, label, whole FROM prices").count, 6);
  // Values with more decimals than NUMERIC arithmetic keeps compare rounded,
  // in place as through constants.
  const char* conditions[] = {
      "AMOUNT > 900", "AMOUNT >= 900", "AMOUNT = 900", "AMOUNT = 900.5", "AMOUNT < 0", "AMOUNT <> 900.5",
      "AMOUNT <= 0.00", "AMOUNT > 1.5E2", "AMOUNT > -1", "AMOUNT = NULL", "NOT AMOUNT > 900", "WHOLE > 2",
      "WHOLE = 0", "LABEL LIKE 'Customer 12%'", "LABEL LIKE 'CUSTOMER 12_'", "LABEL NOT LIKE 'Cust%'",
      "LABEL LIKE '%'", "LABEL LIKE '%7'", "LABEL LIKE 'x'", "LABEL LIKE NULL", "AMOUNT > 900 AND LABEL LIKE 'C%'",
      "AMOUNT > 900.0049", "AMOUNT = 900.5004", "AMOUNT < 12345679", "FINE > 1.234", "FINE = 1.235", "FINE < 0",
      "FINE = 0", "FINE >= 99999999.9999", "FINE < 1.2345", "WHOLE BETWEEN 0 AND 7", "WHOLE BETWEEN -3 AND 2",
      "WHOLE NOT BETWEEN 0 AND 7", "WHOLE BETWEEN 0.5 AND 7", "WHOLE BETWEEN 2 AND 1.5E1", "WHOLE > 2.5",
      "WHOLE = 7.0", "WHOLE <> -3", "WHOLE <= NULL", "K BETWEEN 2 AND 4", "K > 3 AND K < 6",
  };
  auto compare = [&](const char* when) {
    for (const char* condition : conditions) {
      const std::string inPlace = std::string("SELECT K FROM prices WHERE ") + condition + " ORDER BY 1";
      const std::string viaConstants =
          std::string("SELECT K FROM (SELECT DISTINCT K, AMOUNT, LABEL, WHOLE, FINE FROM prices) WHERE ") + condition +
          " ORDER BY 1";
      EXPECT_EQ(rows(inPlace), rows(viaConstants)) << condition << " " << when;
    }
    // Two stored fields of a join, each read in place; an index searched
    // with the value of the other.
    for (const char* condition : {"P.WHOLE = Q.K", "P.K = Q.WHOLE", "P.WHOLE < Q.K", "P.K >= Q.WHOLE",
                                  "P.AMOUNT = Q.K", "P.K = Q.AMOUNT", "P.WHOLE = Q.WHOLE", "P.K <> Q.WHOLE",
                                  "P.WHOLE = Q.AMOUNT"}) {
      for (const char* other : {"prices", "keyed"}) {
        const std::string inPlace = std::string("SELECT P.K, Q.K FROM prices P, ") + other + " Q WHERE " + condition +
                                    " ORDER BY 1, 2";
        const std::string viaConstants =
            std::string("SELECT P.K, Q.K FROM (SELECT DISTINCT R.K, R.AMOUNT, R.WHOLE FROM prices R) P, "
                        "(SELECT DISTINCT S.K, S.AMOUNT, S.WHOLE FROM ") +
            other + " S) Q WHERE " + condition + " ORDER BY 1, 2";
        EXPECT_EQ(rows(inPlace), rows(viaConstants)) << condition << " " << other << " " << when;
      }
    }
  };
  compare("as stored");
  // A parameter takes a new value on every run; each run keeps the rows of
  // the query written with that value.
  ASSERT_TRUE(session_->prepare("SELECT K FROM prices WHERE AMOUNT > ? ORDER BY 1"));
  for (const char* value : {"900", "900.4", "-1", "0.001", "900.4", "12345678.99"}) {
    Lines got;
    EXPECT_EQ(session_->executePrepared({SQLNumConst::fromString(value, 0)}, &got).error, "");
    EXPECT_EQ(got, rows(std::string("SELECT K FROM prices WHERE AMOUNT > ") + value + " ORDER BY 1")) << value;
  }
  Lines got;
  EXPECT_EQ(session_->executePrepared({SQLIntConst::fromInt(0)}, &got).error, "");
  EXPECT_EQ(got, (Lines{"1", "2", "5"}));
  ASSERT_TRUE(session_->prepare("SELECT K FROM prices WHERE WHOLE BETWEEN ? AND ? ORDER BY 1"));
  for (const auto& [low, high] : std::vector<std::pair<int32_t, int32_t>>{{0, 7}, {-3, -3}, {8, 0}, {-5, 100}}) {
    got.clear();
    EXPECT_EQ(session_->executePrepared({SQLIntConst::fromInt(low), SQLIntConst::fromInt(high)}, &got).error, "");
    EXPECT_EQ(got, rows("SELECT K FROM prices WHERE WHOLE BETWEEN " + std::to_string(low) + " AND " +
                       std::to_string(high) + " ORDER BY 1"))
        << low << ".." << high;
  }
  got.clear();
  EXPECT_EQ(session_->executePrepared({SQLIntConst::fromInt(0), nullptr}, &got).error, "");
  EXPECT_EQ(got, Lines{}) << "a bound without a value keeps no row";
  EXPECT_EQ(rows("SELECT K FROM prices WHERE AMOUNT > 900 ORDER BY 1"), (Lines{"1", "5"}));
  EXPECT_EQ(rows("SELECT K FROM prices WHERE LABEL LIKE 'customer 12%' ORDER BY 1"), (Lines{"1", "2"}));
  ASSERT_EQ(session_->run("BEGIN"), testing::Outcome{});
  ASSERT_EQ(session_->run("UPDATE prices SET amount = 950, label = 'Order 77' WHERE k = 2").count, 1);
  ASSERT_EQ(session_->run("UPDATE prices SET amount = NULL WHERE k = 1").count, 1);
  compare("with changed rows");
  EXPECT_EQ(rows("SELECT K FROM prices WHERE AMOUNT > 900 ORDER BY 1"), (Lines{"2", "5"}));
  EXPECT_EQ(rows("SELECT K FROM prices WHERE LABEL LIKE '%7' ORDER BY 1"), (Lines{"2", "3"}));
  ASSERT_EQ(session_->run("ROLLBACK"), testing::Outcome{});
  ASSERT_EQ(session_->run("DROP TABLE prices"), testing::Outcome{});
  ASSERT_EQ(session_->run("DROP TABLE keyed"), testing::Outcome{});
}

// A query keeps where its columns lie in the record from row to row. A
// statement prepared once, on the first layout of its table, reads each
// row's own fields on every later layout (a column dropped or added before
// them, the table dropped and made anew with other widths and order), and
// fails as the text does once a column it names is gone.
TEST(StoredFieldPlaces, FollowTheTableWhenItsFieldsMove) {
  const char* layouts[] = {
      "CREATE TABLE moving (pad CHAR(7), k INTEGER, amount NUMERIC(10,2), label CHAR(9))",
      "ALTER TABLE moving DROP COLUMN pad",
      "ALTER TABLE moving ADD wide CHAR(30)",
      "DROP TABLE moving",
      "CREATE TABLE moving (label CHAR(3), amount NUMERIC(15,3), k NUMERIC(9))",
      "ALTER TABLE moving DROP COLUMN label",
      "ALTER TABLE moving DROP COLUMN amount",
  };
  const char* rows[] = {"1, 900.50, 'a'", "2, -7, 'b'", "3, NULL, 'c'", "4, 901, NULL", "5, 12345678.99, 'e'"};
  const char* queries[] = {"SELECT K, AMOUNT FROM moving WHERE AMOUNT > ? ORDER BY 1",
                           "SELECT K FROM moving WHERE K > 1 AND AMOUNT < ? ORDER BY 1"};
  for (const char* query : queries) {
    testing::SqlSession db;
    for (const char* layout : layouts) {
      ASSERT_EQ(db.run(layout).error, "") << layout;
      if (std::strncmp(layout, "DROP TABLE", 10) == 0) continue;
      if (std::strncmp(layout, "CREATE", 6) == 0) {
        for (const char* row : rows) {
          ASSERT_EQ(db.run(std::string("INSERT INTO moving (k, amount, label) VALUES (") + row + ")").count, 1)
              << row << " " << layout;
        }
      }
      if (layout == layouts[0]) { ASSERT_TRUE(db.prepare(query)) << query; }
      const bool amountGone = std::strstr(layout, "DROP COLUMN amount") != nullptr;
      for (const char* bound : {"900", "-1", "900"}) {
        std::vector<std::string> got, want;
        const std::string error = db.executePrepared({SQLNumConst::fromString(bound, 0)}, &got).error;
        std::string text = query;
        text.replace(text.find('?'), 1, bound);
        EXPECT_EQ(error, db.query(text, &want).error) << query << " with " << bound << " after " << layout;
        EXPECT_EQ(got, want) << query << " with " << bound << " after " << layout;
        if (amountGone) {
          EXPECT_NE(error.find("AMOUNT undefined"), std::string::npos) << error;
        } else {
          EXPECT_FALSE(got.empty()) << query << " with " << bound << " after " << layout;
        }
      }
    }
  }
}

// A statement prepared and not yet run holds its table open (ALTER waits
// for it), but the table may still be dropped and made anew: its first run
// then reads the new definition, as the text read now would, or fails as
// that text fails when a column it names is gone.
TEST(StoredFieldPlaces, FirstRunReadsATableMadeAnewSinceThePrepare) {
  const struct {
    const char* remade;
    const char* columns;            // the new table's columns its rows fill
    std::vector<const char*> rows;  // the rows of the new table
  } cases[] = {
      {"CREATE TABLE moving (label CHAR(30), amount NUMERIC(15,3), k NUMERIC(9))", "k, amount, label",
       {"1, 900.5, 'a'", "2, -7, 'b'", "5, 12345678.99, 'e'"}},
      {"CREATE TABLE moving (amount INTEGER, k INTEGER)", "k, amount", {"1, 950", "2, -7", "3, 1000"}},
      {"CREATE TABLE moving (k INTEGER, label CHAR(9))", "k, label", {"1, 'a'"}},
  };
  const char* query = "SELECT K, AMOUNT FROM moving WHERE AMOUNT > ? ORDER BY 1";
  for (const auto& [remade, columns, rows] : cases) {
    testing::SqlSession db;
    ASSERT_EQ(db.run("CREATE TABLE moving (pad CHAR(7), k INTEGER, amount NUMERIC(10,2), label CHAR(9))").error, "");
    for (const char* row : {"7, 1000, 'x'", "8, 1, 'y'"}) {
      ASSERT_EQ(db.run(std::string("INSERT INTO moving (k, amount, label) VALUES (") + row + ")").count, 1);
    }
    ASSERT_TRUE(db.prepare(query));
    ASSERT_EQ(db.run("DROP TABLE moving").error, "");
    ASSERT_EQ(db.run(remade).error, "") << remade;
    for (const char* row : rows) {
      ASSERT_EQ(db.run(std::string("INSERT INTO moving (") + columns + ") VALUES (" + row + ")").count, 1) << row;
    }
    std::vector<std::string> got, want;
    const std::string error = db.executePrepared({SQLIntConst::fromInt(0)}, &got).error;
    EXPECT_EQ(error, db.query("SELECT K, AMOUNT FROM moving WHERE AMOUNT > 0 ORDER BY 1", &want).error) << remade;
    EXPECT_EQ(got, want) << remade;
    EXPECT_TRUE(!got.empty() || error.find("AMOUNT undefined") != std::string::npos) << remade << ": " << error;
  }
}

// A number field of a damaged file that holds a NUL reads as no value; a
// condition tested in place on the record's bytes must keep the rows the
// same condition keeps on the value read.
TEST(DamagedNumberFields, TestedInPlaceAsTheValueReads) {
  testing::SqlSession db;
  ASSERT_EQ(db.run("CREATE TABLE damaged (k INTEGER, amount NUMERIC(10,2))"), testing::Outcome{});
  for (const char* row : {"1, 1.5", "2, 2.5", "3, -4"}) {
    ASSERT_EQ(db.run(std::string("INSERT INTO damaged (k, amount) VALUES (") + row + ")").count, 1) << row;
  }
  db.reconnect();
  {
    std::fstream f(db.dir().file("damaged.dbf"), std::ios::binary | std::ios::in | std::ios::out);
    unsigned char header[96] = {};
    f.read(reinterpret_cast<char*>(header), sizeof header);
    const uint32_t headerLength = header[8] | (header[9] << 8);
    const uint32_t amountOffset = header[64 + 12] | (header[64 + 13] << 8), amountLength = header[64 + 16];
    ASSERT_GE(amountLength, 4u);
    std::string field(amountLength, ' ');
    field.replace(amountLength - 4, 4, std::string("1\0.5", 4));
    f.seekp(headerLength + amountOffset);  // record 1's amount
    f.write(field.data(), static_cast<std::streamsize>(field.size()));
  }
  for (const char* condition : {"AMOUNT > 0", "AMOUNT >= 1", "AMOUNT = 1", "AMOUNT < 2", "AMOUNT <> 2.5",
                                "AMOUNT IS NULL"}) {
    std::vector<std::string> inPlace, computed;
    EXPECT_EQ(db.query(std::string("SELECT K FROM damaged WHERE ") + condition + " ORDER BY 1", &inPlace).error, "");
    std::string viaValue = std::string("SELECT K FROM damaged WHERE ") + condition + " ORDER BY 1";
    viaValue.replace(viaValue.find("AMOUNT"), 6, "AMOUNT + 0");
    EXPECT_EQ(db.query(viaValue, &computed).error, "");
    EXPECT_EQ(inPlace, computed) << condition;
  }
  std::vector<std::string> got;
  EXPECT_EQ(db.query("SELECT K FROM damaged WHERE AMOUNT > 0 ORDER BY 1", &got).error, "");
  EXPECT_EQ(got, (std::vector<std::string>{"2"}));
}

// LIKE with a "?" on an indexed column searches the index with the prefix of
// the pattern bound for each run; a pattern without a literal prefix, or a
// value that is no text, reads the table instead. Every run keeps the rows
// of the query written with its pattern, on stored and on changed rows,
// alone and under AND and OR.
TEST(ParameterLike, KeepsTheRowsOfTheBoundPattern) {
  testing::SqlSession db;
  ASSERT_EQ(db.run("CREATE TABLE names (k INTEGER, label CHAR(12) INDEX)"), testing::Outcome{});
  for (const char* row : {"1, 'Customer 12'", "2, 'customer 120'", "3, 'Order 7'", "4, NULL", "5, 'Cust_mer%'",
                          "6, 'x'", "7, 'Customer 3'"}) {
    ASSERT_EQ(db.run(std::string("INSERT INTO names (k, label) VALUES (") + row + ")"), (testing::Outcome{1, ""}))
        << row;
  }
  // Each query with what it means for a number bound: no number is LIKE
  // anything, and every row is NOT LIKE one.
  const struct {
    const char* sql;
    const char* withNumber;
  } queries[] = {
      {"SELECT K FROM names WHERE LABEL LIKE ? ORDER BY 1", "SELECT K FROM names WHERE K < 0"},
      {"SELECT K FROM names WHERE LABEL NOT LIKE ? ORDER BY 1", "SELECT K FROM names ORDER BY 1"},
      {"SELECT K FROM names WHERE LABEL LIKE ? AND K > 1 ORDER BY 1", "SELECT K FROM names WHERE K < 0"},
      {"SELECT K FROM names WHERE LABEL LIKE ? OR LABEL = 'x' ORDER BY 1", "SELECT K FROM names WHERE LABEL = 'x'"},
  };
  const char* patterns[] = {"Customer 12%", "CUSTOMER 12_", "%7", "_ustomer%", "%", "x", "", "Z%"};
  auto check = [&](const char* when) {
    for (const auto& [sql, withNumber] : queries) {
      ASSERT_TRUE(db.prepare(sql));
      for (const char* pattern : patterns) {
        std::vector<std::string> got, want;
        EXPECT_EQ(db.executePrepared({SQLCharConst::create(pattern, std::strlen(pattern))}, &got).error, "");
        std::string text = sql;
        text.replace(text.find('?'), 1, std::string("'") + pattern + "'");
        EXPECT_EQ(db.query(text, &want).error, "");
        EXPECT_EQ(got, want) << sql << " with '" << pattern << "' " << when;
      }
      std::vector<std::string> got, want;
      EXPECT_EQ(db.executePrepared({SQLIntConst::fromInt(12)}, &got).error, "");
      EXPECT_EQ(db.query(withNumber, &want).error, "");
      EXPECT_EQ(got, want) << sql << " with a number " << when;
    }
  };
  check("as stored");
  std::vector<std::string> rows;
  ASSERT_TRUE(db.prepare("SELECT K FROM names WHERE LABEL LIKE ? ORDER BY 1"));
  EXPECT_EQ(db.executePrepared({SQLCharConst::create("customer 1%", 11)}, &rows).error, "");
  EXPECT_EQ(rows, (std::vector<std::string>{"1", "2"}));
  ASSERT_EQ(db.run("BEGIN"), testing::Outcome{});
  ASSERT_EQ(db.run("UPDATE names SET label = 'Order 77' WHERE k = 2").count, 1);
  ASSERT_EQ(db.run("INSERT INTO names (k, label) VALUES (8, 'customer 19')").count, 1);
  ASSERT_EQ(db.run("DELETE FROM names WHERE k = 1").count, 1);
  check("with changed rows");
  ASSERT_TRUE(db.prepare("SELECT K FROM names WHERE LABEL LIKE ? ORDER BY 1"));
  rows.clear();
  EXPECT_EQ(db.executePrepared({SQLCharConst::create("customer 1%", 11)}, &rows).error, "");
  EXPECT_EQ(rows, (std::vector<std::string>{"8"}));
  ASSERT_EQ(db.run("ROLLBACK"), testing::Outcome{});
}

// A long list of constants is looked up by value, a short one or one with
// a parameter read in order: both answer as comparing the value with every
// item would. Texts equal but for letter case (a trailing blank makes
// another text), numbers of other types and spellings, NULL and the empty
// text among the items, NOT IN, and a parameter bound anew.
TEST_F(SelectText, LongInListsAnswerAsEveryItemCompared) {
  testing::SqlSession& db = *session_;
  ASSERT_EQ(db.run("CREATE TABLE VALS (VC CHAR(6), VN NUMERIC(6,2), VI INTEGER)").error, "");
  for (const char* row : {"'ab', 1.50, 1", "'AB', 2.00, 2", "'cd', 0.00, 0", "'', NULL, NULL", "'Masse', -3.25, 7"})
    ASSERT_EQ(db.run(std::string("INSERT INTO VALS (VC, VN, VI) VALUES (") + row + ")").error, "") << row;
  const RowCase cases[] = {
      {"SELECT VI FROM VALS WHERE VC IN ('AB', 'zz', 'yy', 'xx', 'ww', 'vv', 'uu') ORDER BY 1", {"1", "2"}},
      {"SELECT VI FROM VALS WHERE VC IN ('cd  ', 'MASSE', 'yy', 'xx', 'ww', 'vv', 'uu') ORDER BY 1", {"7"}},
      {"SELECT VI FROM VALS WHERE VN IN (1.5, 9, 8, 7, 6, 5, -3.250) ORDER BY 1", {"1", "7"}},
      {"SELECT VI FROM VALS WHERE VI IN (2.0, 9, 8, 6, 5, 4, 3) ORDER BY 1", {"2"}},
      {"SELECT VI FROM VALS WHERE VN IN (0, 11, 12, 13, 14, 15) ORDER BY 1", {"0"}},
      {"SELECT VC FROM VALS WHERE VN IN (NULL, 1, 2, 3, 4, 5, 6) ORDER BY 1", {"NULL", "AB"}},
      {"SELECT VI FROM VALS WHERE VC IN ('', 'x', 'y', 'z', 'w', 'v', 'ab') ORDER BY 1", {"NULL", "1", "2"}},
      {"SELECT VI FROM VALS WHERE VI NOT IN (1, 3, 4, 5, 6, 8, 9) ORDER BY 1", {"NULL", "0", "2", "7"}},
      {"SELECT VI FROM VALS WHERE VI IN (1, 7) ORDER BY 1", {"1", "7"}},
  };
  std::vector<std::string> rows;
  for (const RowCase& c : cases) {
    rows.clear();
    EXPECT_EQ(db.query(c.sql, &rows).error, "") << c.sql;
    EXPECT_EQ(rows, c.rows) << c.sql;
  }
  ASSERT_TRUE(db.prepare("SELECT VI FROM VALS WHERE VI IN (?, 3, 4, 5, 6, 8, 9) ORDER BY 1"));
  for (const int32_t bound : {2, 7}) {
    rows.clear();
    EXPECT_EQ(db.executePrepared({SQLIntConst::fromInt(bound)}, &rows).error, "");
    EXPECT_EQ(rows, std::vector<std::string>{std::to_string(bound)});
  }
}

TEST_F(SelectText, PlansOfJoinsSubqueriesAndSetOperations) {
  const PlanCase cases[] = {
      {"SELECT E.NAME, DP.DNAME FROM EMP E, DEPT DP WHERE E.DEPT = DP.DNO AND DP.LOC = 'BERLIN'",
       "DP\n  ?DP.LOC = 'BERLIN'\nE\n  !E.DEPT = DP.DNO\n"},
      {"SELECT DP.DNAME, E.NAME FROM DEPT DP, EMP E WHERE DP.DNO = E.DEPT(+)",
       "DP\n  ?TRUE\nE (+)\n  !(+) E.DEPT = DP.DNO\n"},
      // An indexed column IN an uncorrelated subquery searches its values.
      {"SELECT NAME FROM EMP WHERE DEPT IN (SELECT DNO FROM DEPT WHERE LOC = 'BERLIN')",
       "EMP\n  !DEPT IN ((SELECT DEPT.DNO FROM DEPT WHERE DEPT.LOC = 'BERLIN'))\n"},
      {"SELECT NAME FROM EMP WHERE SAL IN (SELECT DP.DNO FROM DEPT DP WHERE DP.LOC = 'BERLIN')",
       "EMP\n  ?EXISTS (SELECT * FROM DEPT DP WHERE SAL = DP.DNO AND DP.LOC = 'BERLIN')\n"},
      // Values IN a column without an index: an uncorrelated subquery runs
      // once for all rows, where pushing the value in would read its table
      // again for each.
      {"SELECT NAME FROM EMP WHERE SAL IN (SELECT W.MGR FROM EMP W WHERE W.SAL > 4000)",
       "EMP\n  ?SAL =SOME (SELECT W.MGR FROM EMP W WHERE W.SAL > 4000)\n"},
      {"SELECT NAME FROM EMP WHERE SAL >= ALL (SELECT W.SAL FROM EMP W WHERE W.DEPT = 20)",
       "EMP\n  ?NOT EXISTS (SELECT * FROM EMP W WHERE SAL < W.SAL AND W.DEPT = 20)\n"},
      // A simple query in FROM is merged; a grouped one runs on its own.
      {"SELECT NAME FROM (SELECT NAME, SAL FROM EMP WHERE DEPT = 20) Q WHERE SAL > 3500",
       "EMP\n  !DEPT = 20\n  ?EMP.SAL > 3500\n"},
      {"SELECT Q.DEPT, Q.N FROM (SELECT DEPT, COUNT(*) AS N FROM EMP GROUP BY DEPT) Q WHERE Q.N > 1",
       "Q\n  EMP\n    ?TRUE\n  ?N > 1\n"},
      // Merged through two levels, also as the partner of an outer join.
      {"SELECT Q.K, P.HOURS FROM (SELECT R.K FROM (SELECT ID AS K FROM EMP) R) Q, PROJ P WHERE Q.K = P.EMPID(+)",
       "EMP\n  ?TRUE\nP (+)\n  !(+) P.EMPID = EMP.ID\n"},
      // Outer-joined with a WHERE part that reads no table: runs on its own.
      {"SELECT DP.DNO, Q.K FROM DEPT DP, (SELECT ID AS K, DEPT AS DN FROM EMP WHERE 1 = 2) Q WHERE DP.DNO = Q.DN(+)",
       "DP\n  ?TRUE\nQ (+) hashed by DN\n  EMP\n    ?FALSE\n  ?(+) DN = DP.DNO\n"},
      {"SELECT A FROM N1 UNION SELECT A FROM N2 MINUS SELECT A FROM L1",
       "SELECT DISTINCT A FROM N1 UNION SELECT DISTINCT A FROM N2 MINUS SELECT DISTINCT A FROM L1\n"
       "  SELECT DISTINCT A FROM N1 UNION SELECT DISTINCT A FROM N2\n"
       "    N1\n      ?TRUE\n    ------------ UNION\n    N2\n      ?TRUE\n"
       "  ------------ MINUS\n  L1\n    ?TRUE\n"},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> rows;
    std::string plan;
    EXPECT_EQ(session_->query(c.sql, &rows, &plan).error, "");
    EXPECT_EQ(plan, c.plan);
  }
}

TEST_F(SelectText, SetQueriesPrintTheirOperandsAndOrder) {
  EXPECT_EQ(session_->printed("SELECT A FROM N1 UNION ALL (SELECT A FROM N2 UNION SELECT A FROM L1)"),
            "SELECT A FROM N1 UNION ALL (SELECT A FROM N2 UNION SELECT A FROM L1)");
  EXPECT_EQ(session_->printed("(SELECT A FROM N1) MINUS SELECT A FROM N2 INTERSECT SELECT A FROM L1 ORDER BY 1 DESC"),
            "SELECT A FROM N1 MINUS SELECT A FROM N2 INTERSECT SELECT A FROM L1 ORDER BY 1 DESC");
}

struct ErrorCase {
  const char* sql;
  const char* error;
};

TEST_F(SelectText, GrammarAndSetOperationErrors) {
  const ErrorCase cases[] = {
      {"SELECT NAME FROM EMP ORDER BY SAL", "Invalid selection reference [-152] at line 1 col 31"},
      {"SELECT NAME FROM EMP GROUP BY SAL", "Invalid selection reference [-152] at line 1 col 31"},
      {"SELECT A FROM N1 INTERSECT ALL SELECT A FROM N2", "Expected Query, got ALL [-131] at line 1 col 28"},
      {"SELECT A FROM N1 UNION SELECT A, A FROM N2", "Expected FROM, got , [-131] at line 1 col 32"},
      {"SELECT A FROM N1 UNION SELECT * FROM N2", "Expected expression, got * [-131] at line 1 col 31"},
      {"SELECT NAME FROM EMP WHERE DEPT IN (SELECT DNO FROM DEPT ORDER BY DNO)",
       "ORDER BY not supported in subquery [-131] at line 1 col 58"},
      {"SELECT * FROM (SELECT SAL + 1 FROM EMP) Q", "Expected column name, got end of select list [-131] at line 1 col 30"},
      {"SELECT * FROM (SELECT * FROM EMP) Q", "Expected FROM, got * [-131] at line 1 col 23"},
      {"SELECT NAME,\n  SAL +\nFROM EMP", "Expected expression, got end of select list [-131] at line 2 col 8"},
      {"SELECT DEPT FROM EMP GROUP BY DEPT HAVING SAL > 1",
       "Column reference outside aggregate function not supported [-134] at line 1 col 43"},
      {"SELECT NAME FROM EMP WHERE COUNT(*) > 1", "Aggregate function not allowed [-150] at line 1 col 28"},
      {"SELECT * FROM NOPE", "cannot open table NOPE (<dir>/nope.dbf, No such file or directory[2]) [-141] at line 1 col 15"},
      // A column that a subquery's table and the enclosing query's table
      // both have is ambiguous in the subquery unless qualified.
      {"SELECT A FROM N1 WHERE A IN (SELECT A FROM N2)", "column name A ambiguous [-144] at line 1 col 37"},
      {"SELECT A FROM N1 WHERE EXISTS (SELECT N2.A FROM N2 WHERE A = 3)",
       "column name A ambiguous [-144] at line 1 col 58"},
      // A set operation over rows of different widths is refused.
      {"SELECT * FROM DEPT UNION SELECT A FROM N1", "set operands differ in width, 3 and 1 columns [-131]"},
      // ORDER BY before a set operation would be lost: refused.
      {"SELECT A FROM N1 ORDER BY A UNION SELECT A FROM N2",
       "ORDER BY not supported in a set operand [-131] at line 1 col 29"},
      {"SELECT A FROM N1 UNION (SELECT A FROM N2 ORDER BY A)",
       "ORDER BY not supported in a set operand [-131] at line 1 col 53"},
      // A set operation's columns carry the names of its last operand.
      {"SELECT Q.A FROM (SELECT A FROM N1 UNION SELECT A AS AB FROM N2) Q",
       "column name A undefined [-143] at line 1 col 10"},
      // A query in FROM that makes its rows as a whole has no row of a table
      // beside it to read: refused, never answered from another row.
      {"SELECT E.NAME, Q.W FROM EMP E, (SELECT DISTINCT P.HOURS AS W FROM PROJ P WHERE P.EMPID = E.ID) Q",
       "Reference to a table beside it not supported in a query in FROM with grouping, aggregates, DISTINCT or a set "
       "operation [-131]"},
      {"SELECT E.NAME, Q.N FROM EMP E, (SELECT COUNT(*) AS N FROM PROJ P WHERE P.EMPID = E.ID) Q",
       "Reference to a table beside it not supported in a query in FROM with grouping, aggregates, DISTINCT or a set "
       "operation [-131]"},
      {"SELECT E.NAME, Q.W FROM EMP E, (SELECT P.HOURS AS W FROM PROJ P UNION SELECT DP.DNO AS W FROM DEPT DP "
       "WHERE DP.DNO = DEPT) Q",
       "Reference to a table beside it not supported in a query in FROM with grouping, aggregates, DISTINCT or a set "
       "operation [-131]"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(error(c.sql), c.error);
  }
}

// A cycle of outer joins names its two tables as the statement writes them:
// by alias where it gives one (two aliases of one table told apart), else by
// name. Aliased tables were named "???".
TEST_F(SelectText, OuterJoinCyclesNameTheirTablesAsWritten) {
  const ErrorCase cases[] = {
      {"SELECT EMP.NAME FROM EMP, DEPT WHERE EMP.DEPT = DEPT.DNO(+) AND DEPT.DNO = EMP.DEPT(+)",
       "cyclic outer join involving EMP and DEPT [-131] at line 1 col 84"},
      {"SELECT E.NAME FROM EMP E, DEPT DP WHERE E.DEPT = DP.DNO(+) AND DP.DNO = E.DEPT(+)",
       "cyclic outer join involving E and DP [-131] at line 1 col 79"},
      {"SELECT E.NAME FROM EMP E, DEPT WHERE E.DEPT = DEPT.DNO(+) AND DEPT.DNO = E.DEPT(+)",
       "cyclic outer join involving E and DEPT [-131] at line 1 col 80"},
      {"SELECT A.NAME FROM EMP A, EMP W WHERE A.MGR = W.ID(+) AND W.ID = A.MGR(+)",
       "cyclic outer join involving A and W [-131] at line 1 col 71"},
      // Through a third table, and with a query in FROM.
      {"SELECT E.NAME FROM EMP E, DEPT DP, PROJ P WHERE E.DEPT = DP.DNO(+) AND DP.DNO = P.PID(+) AND P.EMPID = E.ID(+)",
       "cyclic outer join involving E and P [-131] at line 1 col 108"},
      {"SELECT Q.K FROM (SELECT ID AS K FROM EMP) Q, PROJ P WHERE Q.K = P.EMPID(+) AND P.EMPID = Q.K(+)",
       "cyclic outer join involving Q and P [-131] at line 1 col 93"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(error(c.sql), c.error);
  }
}

// A query in FROM without a FROM of its own, inside a statement with tables
// around it, is refused as it is alone: its aliases once went into the
// scope of a table around it and were found there after the failed query
// had freed them, which crashed the process.
TEST_F(SelectText, QueryInFromWithoutFromIsRefusedAsAloneWhereverItStands) {
  const ErrorCase cases[] = {
      {"SELECT Q FROM (SELECT 1 Q)",
       "Expected FROM, got end of text [-131] at line 1 col 27 / Expected FROM, got ) [-131] at line 1 col 26 / "
       "column name Q undefined [-143] at line 1 col 8"},
      {"SELECT A FROM N1 WHERE EXISTS (SELECT Q FROM (SELECT 1 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 59 / Expected FROM, got ) [-131] at line 1 col 57 / "
       "column name Q undefined [-143] at line 1 col 39"},
      {"SELECT A FROM N1 WHERE A IN (SELECT Q FROM (SELECT 1 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 57 / Expected FROM, got ) [-131] at line 1 col 55 / "
       "column name Q undefined [-143] at line 1 col 37"},
      {"SELECT A FROM N1 WHERE A = ANY (SELECT Q FROM (SELECT 1 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 60 / Expected FROM, got ) [-131] at line 1 col 58 / "
       "column name Q undefined [-143] at line 1 col 40"},
      {"SELECT A FROM N1 GROUP BY A HAVING EXISTS (SELECT Q FROM (SELECT 1 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 71 / Expected FROM, got ) [-131] at line 1 col 69 / "
       "column name Q undefined [-143] at line 1 col 51"},
      {"SELECT A FROM N1 WHERE EXISTS (SELECT Q FROM N2, (SELECT 1 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 63 / Expected FROM, got ) [-131] at line 1 col 61 / "
       "column name Q undefined [-143] at line 1 col 39"},
      {"SELECT A FROM N1 WHERE EXISTS (SELECT Q FROM (SELECT Q FROM (SELECT 1 Q)) W)",
       "Expected FROM, got end of text [-131] at line 1 col 77 / Expected FROM, got ) [-131] at line 1 col 72 / "
       "column name Q undefined [-143] at line 1 col 54 / column name Q undefined [-143] at line 1 col 39"},
      {"SELECT A FROM N1 WHERE EXISTS (SELECT Q FROM (SELECT 1 Q UNION SELECT 2 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 76 / "
       "Expected FROM, got UNION [-131] at line 1 col 58 / column name Q undefined [-143] at line 1 col 39"},
      {"SELECT A FROM N1 WHERE EXISTS (SELECT Q FROM (SELECT P.A Q FROM N2 P UNION SELECT 2 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 88 / Expected FROM, got ) [-131] at line 1 col 86 / "
       "column name Q undefined [-143] at line 1 col 39"},
      {"SELECT A FROM N1 WHERE EXISTS (SELECT Q FROM (SELECT 1 Q FROM))",
       "Expected table name, got ) [-131] at line 1 col 62 / column name Q undefined [-143] at line 1 col 39"},
      {"SELECT A FROM N1 K WHERE EXISTS (SELECT Q FROM (SELECT K.A Q))",
       "Expected FROM, got end of text [-131] at line 1 col 63 / Expected FROM, got ) [-131] at line 1 col 61 / "
       "column name Q undefined [-143] at line 1 col 41"},
      {"SELECT A FROM N1 WHERE EXISTS (SELECT A FROM (SELECT 1 A))",
       "Expected FROM, got end of text [-131] at line 1 col 59 / "
       "column name A defined twice [-110] at line 1 col 56 / Expected FROM, got ) [-131] at line 1 col 57"},
      {"UPDATE N1 SET A = 1 WHERE EXISTS (SELECT Q FROM (SELECT 1 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 62 / Expected FROM, got ) [-131] at line 1 col 60 / "
       "column name Q undefined [-143] at line 1 col 42"},
      {"UPDATE N1 SET A = (SELECT Q FROM (SELECT 1 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 47 / Expected FROM, got ) [-131] at line 1 col 45 / "
       "column name Q undefined [-143] at line 1 col 27"},
      {"DELETE FROM N1 WHERE EXISTS (SELECT Q FROM (SELECT 1 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 57 / Expected FROM, got ) [-131] at line 1 col 55 / "
       "column name Q undefined [-143] at line 1 col 37"},
      {"INSERT INTO N1 (A) SELECT A FROM N2 WHERE EXISTS (SELECT Q FROM (SELECT 1 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 78 / Expected FROM, got ) [-131] at line 1 col 76 / "
       "column name Q undefined [-143] at line 1 col 58"},
      {"CREATE VIEW VQ AS SELECT A FROM N1 WHERE EXISTS (SELECT Q FROM (SELECT 1 Q))",
       "Expected FROM, got end of text [-131] at line 1 col 77 / Expected FROM, got ) [-131] at line 1 col 75 / "
       "column name Q undefined [-143] at line 1 col 57"},
      // Texts cut inside the query in FROM.
      {"SELECT A FROM N1 WHERE EXISTS (SELECT Q FROM (SELECT 1 Q,",
       "Expected FROM, got end of text [-131] at line 1 col 58 / "
       "Expected expression, got end of select list [-131] at line 1 col 58 / "
       "column name Q undefined [-143] at line 1 col 39"},
      {"SELECT A FROM N1 WHERE EXISTS (SELECT Q FROM (SELECT 1 Q",
       "Expected FROM, got end of text [-131] at line 1 col 57 / column name Q undefined [-143] at line 1 col 39"},
      {"DELETE FROM N1 WHERE A IN (SELECT Q FROM (SELECT 1 Q, 2 R",
       "Expected FROM, got end of text [-131] at line 1 col 58 / column name Q undefined [-143] at line 1 col 35"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(error(c.sql), c.error);
    EXPECT_FALSE(session_->prepare(c.sql));
  }
  EXPECT_EQ(rows("SELECT A FROM N1 ORDER BY 1"), (Lines{"1", "2", "3"}));
}

// A text made out of a count, or grown by replacing, is refused past its
// limit before it is built: once, not once for every row of a join (which
// built a hundred megabytes a row and could take all memory). The
// Queries in FROM nest as deep as the parser's nesting bound lets them:
// from 97 levels on they failed with "column name X1 ambiguous", as their
// names had no scope of their own left.
TEST_F(SelectText, QueriesInFromNestUpToTheNestingBound) {
  const auto nested = [](int levels) {
    std::string q = "SELECT DNO AS X1 FROM DEPT WHERE DNO = 10";
    for (int i = 0; i < levels; ++i) q = "SELECT X1 FROM (" + q + ") Q" + std::to_string(i);
    return q;
  };
  for (const int levels : {96, 97, 150, 198}) EXPECT_EQ(rows(nested(levels)), Lines{"10"}) << levels;
  for (const int levels : {199, 400}) {
    EXPECT_EQ(error(nested(levels)).rfind("Statement nested too deeply [814]", 0), 0u) << levels;
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM EMP"), Lines{"7"});
}

// statement fails with the value's error and the session goes on.
TEST_F(SelectText, GrownTextsPastTheirLimitAreRefusedBeforeTheyAreBuilt) {
  const ErrorCase cases[] = {
      {"SELECT SPACE(100000000) FROM EMP, DEPT", "Result too large [814] at line 1 col 14"},
      {"SELECT REPEAT('x', 30000000) FROM DEPT", "Result too large [814] at line 1 col 15"},
      {"SELECT REPEAT(NAME, 20000000) FROM EMP", "Result too large [814]"},
      {"SELECT REPLACE(REPEAT('ab', 5000000), 'b', 'bbbb') FROM EMP", "Result too large [814] at line 1 col 16"},
      {"SELECT NAME FROM EMP WHERE SPACE(SAL * 10000) IS NULL", "Result too large [814]"},
      {"UPDATE EMP SET NAME = REPEAT(NAME, 100000000)", "Result too large [814]"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(error(c.sql), c.error);
  }
  // Up to the limit, and joining values grown to it, still works.
  EXPECT_EQ(rows("SELECT LENGTH(REPEAT('x', 16777216) || REPEAT('y', 16777216)) FROM DEPT WHERE DNO = 10"),
            Lines{"33554432"});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM EMP"), Lines{"7"});
}


// Views are written into a directory of their own for each test.
class ViewText : public ::testing::Test {
 protected:
  void SetUp() override { loadTables(session_, companyTables()); }
  std::string viewFile(const char* name) {
    std::ifstream in(session_.dir().file(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  testing::SqlSession session_;
};

TEST_F(ViewText, ViewsAreWrittenReadBackMergedAndNested) {
  EXPECT_EQ(session_.run("CREATE VIEW RICH (N, DNR) AS SELECT NAME, DEPT FROM EMP WHERE SAL > 4000").error, "");
  EXPECT_EQ(viewFile("rich.vw"), "CREATE VIEW RICH (N,DNR) AS (SELECT EMP.NAME,EMP.DEPT FROM EMP WHERE SAL > 4000)\n");
  EXPECT_EQ(session_.run("CREATE VIEW DSUM (DNR, TOTAL) AS SELECT DEPT, SUM(SAL) FROM EMP GROUP BY DEPT").error, "");
  EXPECT_EQ(session_.run("CREATE VIEW RICH20 AS SELECT N FROM RICH WHERE DNR = 20").error, "");
  EXPECT_EQ(session_.run("CREATE VIEW BOTH (A) AS SELECT A FROM N1 UNION SELECT A FROM N2").error, "");
  const RowCase cases[] = {
      {"SELECT N FROM RICH ORDER BY N", {"ALICE", "EVA", "GRETA"}},
      {"SELECT N FROM RICH WHERE DNR = 20", {"GRETA"}},
      {"SELECT * FROM RICH20", {"GRETA"}},
      {"SELECT R.N, DP.DNAME FROM RICH R, DEPT DP WHERE R.DNR = DP.DNO ORDER BY 1", {"ALICE|SALES", "EVA|HR", "GRETA|IT"}},
      {"SELECT DNR, TOTAL FROM DSUM WHERE TOTAL > 6000 ORDER BY 1", {"10|9000", "20|11500"}},
      {"SELECT A FROM BOTH WHERE A > 1 ORDER BY 1", {"2", "3", "4"}},
      {"SELECT Q.A FROM (SELECT A FROM N1 INTERSECT SELECT A FROM N2) Q ORDER BY 1", {"2", "3"}},
      // Without ORDER BY a union lists each left row before the right rows
      // that sort below it.
      {"SELECT N FROM RICH UNION SELECT NAME FROM EMP WHERE SAL < 3500", {"ALICE", "EVA", "DORA", "GRETA"}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> got;
    EXPECT_EQ(session_.query(c.sql, &got).error, "");
    EXPECT_EQ(got, c.rows);
  }
}

TEST_F(ViewText, OuterJoinCyclesNameAViewAsWritten) {
  ASSERT_EQ(session_.run("CREATE VIEW STAFF (K, DNR) AS SELECT ID, DEPT FROM EMP").error, "");
  const ErrorCase cases[] = {
      {"SELECT STAFF.K FROM STAFF, DEPT WHERE STAFF.DNR = DEPT.DNO(+) AND DEPT.DNO = STAFF.DNR(+)",
       "cyclic outer join involving STAFF and DEPT [-131] at line 1 col 87"},
      {"SELECT S.K FROM STAFF S, DEPT DP WHERE S.DNR = DP.DNO(+) AND DP.DNO = S.DNR(+)",
       "cyclic outer join involving S and DP [-131] at line 1 col 76"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(session_.run(c.sql).error, c.error);
  }
}

TEST_F(ViewText, BadViewsAreRefused) {
  EXPECT_EQ(session_.run("CREATE VIEW EMP AS SELECT NAME FROM EMP").error,
            "table EMP (<dir>/emp.dbf) already exists [-110]");
  EXPECT_EQ(session_.run("CREATE VIEW V AS SELECT SAL + 1 FROM EMP").error,
            "Expected column name, got end of select list [-131] at line 1 col 32");
  EXPECT_EQ(session_.run("CREATE VIEW V (A1, A2) AS SELECT NAME FROM EMP").error,
            "Expected ,, got end of select list [-131] at line 1 col 38");
  EXPECT_EQ(session_.run("CREATE VIEW V AS SELECT NAME FROM EMP").error, "");
  EXPECT_EQ(session_.run("CREATE VIEW V AS SELECT NAME FROM EMP").error,
            "view V (<dir>/v.vw) already exists [-110]");
  // A view file naming another view, and one reading itself.
  std::ofstream(session_.dir().file("other.vw")) << "CREATE VIEW V2 (A) AS (SELECT NAME FROM EMP)\n";
  EXPECT_EQ(session_.run("SELECT * FROM OTHER").error,
            "Invalid view OTHER (<dir>/other.vw) [-131] at line 1 col 15");
  // Without a column list a view must name its columns: "*" is refused,
  // in CREATE VIEW and in a view file.
  EXPECT_EQ(session_.run("CREATE VIEW V3 AS SELECT * FROM DEPT").error.find("Expected FROM, got *"), 0u);
  std::ofstream(session_.dir().file("alldept.vw")) << "CREATE VIEW ALLDEPT AS SELECT * FROM DEPT\n";
  EXPECT_NE(session_.run("SELECT * FROM ALLDEPT").error.find("Invalid view ALLDEPT"), std::string::npos);
  std::ofstream(session_.dir().file("loop.vw")) << "CREATE VIEW LOOP (A) AS (SELECT A FROM LOOP)\n";
  EXPECT_EQ(session_.run("SELECT * FROM LOOP").error.find("Invalid view LOOP"), 0u);
}

// Views over views nest at most 16 deep, the view a statement names or
// defines counted: past that a statement is refused for its nesting, at
// CREATE VIEW and at use, and the sound view files are not called invalid.
TEST_F(ViewText, ViewsOverViewsAreRefusedPastTheirDepthAsNestedTooDeeply) {
  ASSERT_EQ(session_.run("CREATE VIEW V0 AS SELECT DNO FROM DEPT").error, "");
  for (int i = 1; i < 16; ++i) {
    const std::string v = "V" + std::to_string(i);
    ASSERT_EQ(session_.run("CREATE VIEW " + v + " AS SELECT DNO FROM V" + std::to_string(i - 1)).error, "") << v;
  }
  EXPECT_EQ(session_.rowsOrError("SELECT COUNT(*) FROM V15"), (Lines{"4"}));
  EXPECT_EQ(session_.run("CREATE VIEW V16 AS SELECT DNO FROM V15").error,
            "Statement nested too deeply (views inside views from V15: more than 16 levels) [814] at line 1 col 36");
  EXPECT_FALSE(std::ifstream(session_.dir().file("v16.vw")).is_open());
  // A view made over another one beneath the chain: the top of the chain
  // is one level too deep now, at use.
  ASSERT_EQ(session_.run("CREATE VIEW BASE AS SELECT DNO FROM DEPT").error, "");
  ASSERT_EQ(session_.run("DROP VIEW V0").error, "");
  ASSERT_EQ(session_.run("CREATE VIEW V0 AS SELECT DNO FROM BASE").error, "");
  EXPECT_EQ(session_.rowsOrError("SELECT COUNT(*) FROM V14"), (Lines{"4"}));
  EXPECT_EQ(session_.run("SELECT DNO FROM V15").error,
            "Statement nested too deeply (views inside views from V15: more than 16 levels) [814] at line 1 col 17");
  EXPECT_EQ(session_.run("SELECT DP.DNO FROM DEPT DP WHERE DP.DNO IN (SELECT V15.DNO FROM V15)").error,
            "Statement nested too deeply (views inside views from V15: more than 16 levels) [814] at line 1 col 65");
  EXPECT_FALSE(session_.prepare("SELECT DNO FROM V15"));
}

}  // namespace
}  // namespace lomasql::querytest
