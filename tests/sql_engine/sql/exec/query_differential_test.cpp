// Differential test: a corpus of queries runs over the same small tables in
// this engine and in SQLite, and both must give the same rows (as multisets,
// or in order where the query's ORDER BY fixes it). SQLite's text is derived
// from the engine's (MINUS -> EXCEPT, NVL -> IFNULL) or written beside it
// where the forms differ (the outer-join mark, quantified comparisons).
// The data keeps clear of what the two engines define differently: no NULL
// is compared or sorted, and no two texts differ only in letter case.
#include <regex>

#include "tests/sql_engine/sql/exec/company_tables.h"
#include "tests/sql_engine/sql/exec/differential_rows.h"
#include "tests/sql_engine/sql/exec/sqlite_reference.h"

namespace lomasql::querytest {
namespace {

// One corpus entry. Entries are filled by position, as in {"SELECT * FROM DEPT", nullptr, false},
// so a change in the order of the fields must be carried through the whole table. Both pointers
// refer to string literals, which live as long as the program, so nothing here is owned or freed.
struct Case {
  // Goes to the engine unchanged, and also labels the failures of this entry. It is written in the
  // engine's dialect even where SQLite would reject it, as with DP.DNO(+).
  const char* sql;
  // Text given here reaches SQLite exactly as written, so it must already use SQLite's words. It
  // must also mean the same on this data: SAL > ALL (...) is written as SAL > (SELECT MAX(...)),
  // which holds only while the subquery has rows. Over no rows, > ALL is true for every employee,
  // whereas MAX gives NULL and the comparison keeps none.
  const char* sqlite;  // null: derived from sql
  // Set it only when the ORDER BY leaves no tie between differing rows, since two engines may put
  // tied rows in different orders and both be right. ORDER BY SAL DESC, NAME settles equal
  // salaries by name. Left false on a sorted query, it would let a wrong order pass, because only
  // the multiset of rows is then compared.
  bool ordered;
};

// clang-format off
const Case kCorpus[] = {
  {"SELECT ID, NAME FROM EMP", nullptr, false},
  {"SELECT * FROM DEPT", nullptr, false},
  {"SELECT NAME FROM EMP WHERE SAL > 3500", nullptr, false},
  {"SELECT NAME, SAL FROM EMP WHERE DEPT = 10 AND SAL >= 4000", nullptr, false},
  {"SELECT NAME FROM EMP WHERE DEPT = 10 OR DEPT = 30", nullptr, false},
  {"SELECT NAME FROM EMP WHERE SAL BETWEEN 3000 AND 4500", nullptr, false},
  {"SELECT NAME FROM EMP WHERE NAME LIKE 'D%' OR NAME LIKE '%E%'", nullptr, false},
  {"SELECT NAME FROM EMP WHERE DEPT IN (10, 30, 99)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE NOT (DEPT = 20)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE MGR IS NULL", nullptr, false},
  {"SELECT NAME FROM EMP WHERE MGR IS NOT NULL AND ID > 2", nullptr, false},
  {"SELECT NAME, NVL(MGR, 0) FROM EMP", nullptr, false},
  {"SELECT NAME, SAL + 100, SAL * 2 AS TWICE FROM EMP WHERE SAL < 4000", nullptr, false},
  {"SELECT E.NAME, DP.DNAME FROM EMP E, DEPT DP WHERE E.DEPT = DP.DNO", nullptr, false},
  {"SELECT E.NAME, DP.DNAME FROM EMP E, DEPT DP WHERE E.DEPT = DP.DNO AND DP.LOC = 'BERLIN'", nullptr, false},
  {"SELECT E.NAME, DP.DNAME FROM EMP E, DEPT DP WHERE E.DEPT = DP.DNO(+)",
   "SELECT E.NAME, DP.DNAME FROM EMP E LEFT JOIN DEPT DP ON E.DEPT = DP.DNO", false},
  {"SELECT DP.DNAME, E.NAME FROM DEPT DP, EMP E WHERE DP.DNO = E.DEPT(+)",
   "SELECT DP.DNAME, E.NAME FROM DEPT DP LEFT JOIN EMP E ON DP.DNO = E.DEPT", false},
  {"SELECT E.NAME, P.PID, DP.LOC FROM EMP E, PROJ P, DEPT DP WHERE E.ID = P.EMPID AND E.DEPT = DP.DNO", nullptr, false},
  {"SELECT E.NAME, M.NAME FROM EMP E, EMP M WHERE E.MGR = M.ID", nullptr, false},
  {"SELECT DP.DNAME, P.PID FROM DEPT DP, PROJ P WHERE DP.DNO > 20", nullptr, false},
  {"SELECT DEPT, COUNT(*) FROM EMP GROUP BY DEPT", nullptr, false},
  {"SELECT DEPT, SUM(SAL), MIN(SAL), MAX(SAL) FROM EMP GROUP BY DEPT", nullptr, false},
  {"SELECT DEPT, AVG(SAL) FROM EMP GROUP BY DEPT", nullptr, false},
  {"SELECT DEPT, COUNT(*) FROM EMP GROUP BY DEPT HAVING COUNT(*) > 1", nullptr, false},
  {"SELECT DEPT, MAX(SAL) FROM EMP WHERE SAL < 6000 GROUP BY DEPT HAVING MAX(SAL) > 3000 ORDER BY 2", nullptr, true},
  {"SELECT DP.LOC, COUNT(*), SUM(E.SAL) FROM EMP E, DEPT DP WHERE E.DEPT = DP.DNO GROUP BY DP.LOC", nullptr, false},
  {"SELECT DEPT, DEPT, SUM(DEPT), COUNT(DEPT) FROM EMP GROUP BY DEPT", nullptr, false},
  {"SELECT DP.DNAME, COUNT(E.SAL), SUM(E.SAL), MAX(E.SAL) FROM DEPT DP, EMP E WHERE DP.DNO = E.DEPT(+) GROUP BY DP.DNAME",
   "SELECT DP.DNAME, COUNT(E.SAL), SUM(E.SAL), MAX(E.SAL) FROM DEPT DP LEFT JOIN EMP E ON DP.DNO = E.DEPT "
   "GROUP BY DP.DNAME", false},
  {"SELECT DISTINCT DEPT FROM EMP", nullptr, false},
  {"SELECT DISTINCT SAL, DEPT FROM EMP WHERE SAL > 3000", nullptr, false},
  {"SELECT COUNT(DISTINCT SAL) FROM EMP", nullptr, false},
  {"SELECT DISTINCT MGR FROM EMP", nullptr, false},
  {"SELECT DISTINCT DEPT, MGR FROM EMP", nullptr, false},
  {"SELECT DISTINCT P.EMPID FROM PROJ P", nullptr, false},
  {"SELECT DISTINCT DEPT FROM EMP ORDER BY DEPT DESC", nullptr, true},
  {"SELECT DISTINCT P.EMPID FROM PROJ P ORDER BY 1", nullptr, true},
  {"SELECT COUNT(*) FROM EMP", nullptr, false},
  {"SELECT COUNT(*), SUM(SAL) FROM EMP WHERE SAL > 9999", nullptr, false},
  {"SELECT COUNT(*) FROM EMP, DEPT", nullptr, false},
  {"SELECT NAME, SAL FROM EMP ORDER BY SAL DESC, NAME", nullptr, true},
  {"SELECT NAME FROM EMP ORDER BY 1", nullptr, true},
  {"SELECT NAME, DEPT FROM EMP WHERE SAL > 3000 ORDER BY DEPT, NAME DESC", nullptr, true},
  {"SELECT DEPT FROM EMP UNION SELECT DNO FROM DEPT", nullptr, false},
  {"SELECT DEPT FROM EMP UNION ALL SELECT DNO FROM DEPT", nullptr, false},
  {"SELECT DNO FROM DEPT INTERSECT SELECT DEPT FROM EMP", nullptr, false},
  {"SELECT DNO FROM DEPT MINUS SELECT DEPT FROM EMP", nullptr, false},
  {"SELECT DEPT FROM EMP UNION SELECT DNO FROM DEPT MINUS SELECT DNO FROM DEPT WHERE LOC = 'BERLIN'", nullptr, false},
  {"SELECT DEPT FROM EMP UNION SELECT DNO FROM DEPT ORDER BY 1 DESC", nullptr, true},
  {"SELECT NAME, SAL FROM EMP WHERE DEPT = 10 UNION ALL SELECT DNAME, DNO FROM DEPT ORDER BY 2, 1", nullptr, true},
  {"SELECT NAME FROM EMP WHERE DEPT IN (SELECT DNO FROM DEPT WHERE LOC = 'BERLIN')", nullptr, false},
  {"SELECT DNAME FROM DEPT WHERE DNO NOT IN (SELECT W.DEPT FROM EMP W)", nullptr, false},
  // IN over a subquery's values: repeated values, NULLs beside the matches,
  // NUMERIC values equal to INTEGER ones, no values at all, correlated.
  {"SELECT NAME FROM EMP WHERE SAL IN (SELECT W.SAL FROM EMP W WHERE W.ID > 1)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE ID IN (SELECT W.MGR FROM EMP W WHERE W.ID > 0)", nullptr, false},
  {"SELECT PID FROM PROJ WHERE HOURS IN (SELECT W.MGR FROM EMP W WHERE W.ID > 0)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE DEPT IN (SELECT DNO + 0.0 FROM DEPT WHERE DNO > 0)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE SAL IN (SELECT W.SAL / 2.0 * 2 FROM EMP W WHERE W.DEPT = 20)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE SAL IN (SELECT W.SAL FROM EMP W WHERE W.DEPT = 99)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE ID IN (SELECT W.ID FROM EMP W WHERE W.DEPT = 99)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE SAL NOT IN (SELECT W.SAL FROM EMP W WHERE W.DEPT = 99)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE SAL NOT IN (SELECT W.SAL FROM EMP W WHERE W.DEPT = 20)", nullptr, false},
  {"SELECT E.NAME FROM EMP E WHERE E.SAL IN (SELECT W.SAL FROM EMP W WHERE W.DEPT <> E.DEPT)", nullptr, false},
  {"SELECT E.NAME FROM EMP E WHERE E.ID IN (SELECT P.EMPID FROM PROJ P WHERE P.HOURS > E.ID)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE EXISTS (SELECT PID FROM PROJ WHERE PROJ.EMPID = EMP.ID)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE NOT EXISTS (SELECT PID FROM PROJ WHERE PROJ.EMPID = EMP.ID)", nullptr, false},
  {"SELECT NAME FROM EMP WHERE SAL > ALL (SELECT W.SAL FROM EMP W WHERE W.DEPT = 20)",
   "SELECT NAME FROM EMP WHERE SAL > (SELECT MAX(W.SAL) FROM EMP W WHERE W.DEPT = 20)", false},
  {"SELECT NAME FROM EMP WHERE SAL = ANY (SELECT W.SAL FROM EMP W WHERE W.DEPT = 10)",
   "SELECT NAME FROM EMP WHERE SAL IN (SELECT W.SAL FROM EMP W WHERE W.DEPT = 10)", false},
  {"SELECT NAME FROM EMP WHERE SAL < SOME (SELECT W.SAL FROM EMP W WHERE W.DEPT = 20)",
   "SELECT NAME FROM EMP WHERE SAL < (SELECT MAX(W.SAL) FROM EMP W WHERE W.DEPT = 20)", false},
  {"SELECT Q.DEPT, Q.N FROM (SELECT DEPT, COUNT(*) AS N FROM EMP GROUP BY DEPT) Q WHERE Q.N > 1", nullptr, false},
  {"SELECT NAME FROM (SELECT NAME, SAL FROM EMP WHERE DEPT = 20) Q WHERE SAL > 3500", nullptr, false},
  {"SELECT Q.NAME, DP.DNAME FROM (SELECT NAME, DEPT FROM EMP WHERE SAL > 3500) Q, DEPT DP WHERE Q.DEPT = DP.DNO", nullptr, false},
  // Each query in FROM is a scope of its own: the same unaliased table in
  // two of them, or also in the outer FROM, names its own rows.
  {"SELECT A.ID, Y.ID FROM (SELECT ID FROM EMP WHERE ID < 5) A, (SELECT ID FROM EMP WHERE ID > 2) Y WHERE A.ID = Y.ID",
   nullptr, false},
  {"SELECT A.ID, Y.NAME FROM (SELECT ID FROM EMP) A, (SELECT ID, NAME FROM EMP) Y WHERE A.ID = Y.ID", nullptr, false},
  {"SELECT A.ID, Y.DEPT FROM (SELECT ID FROM EMP WHERE SAL > 3500) A, (SELECT ID, DEPT FROM EMP) Y", nullptr, false},
  {"SELECT A.NAME, Y.DNAME FROM (SELECT E.NAME, DP.DNAME FROM EMP E, DEPT DP WHERE E.DEPT = DP.DNO) A, "
   "(SELECT DP.DNAME, DP.LOC FROM DEPT DP, EMP E WHERE DP.DNO = E.DEPT AND E.SAL > 4000) Y WHERE A.DNAME = Y.DNAME",
   nullptr, false},
  {"SELECT A.NAME, Y.DNAME FROM (SELECT NAME, DNAME FROM EMP, DEPT DP WHERE EMP.DEPT = DNO) A, "
   "(SELECT DNAME, LOC FROM DEPT DP, EMP WHERE DNO = EMP.DEPT AND SAL > 4000) Y WHERE A.DNAME = Y.DNAME", nullptr, false},
  {"SELECT A.ID, Y.ID FROM (SELECT ID FROM EMP WHERE ID < 5) A, (SELECT ID FROM EMP WHERE ID > 2) Y WHERE A.ID = Y.ID(+)",
   "SELECT A.ID, Y.ID FROM (SELECT ID FROM EMP WHERE ID < 5) A LEFT JOIN (SELECT ID FROM EMP WHERE ID > 2) Y "
   "ON A.ID = Y.ID", false},
  {"SELECT A.DEPT, A.N, Y.M FROM (SELECT DEPT, COUNT(*) AS N FROM EMP GROUP BY DEPT) A, "
   "(SELECT DEPT, MAX(SAL) AS M FROM EMP WHERE SAL < 5000 GROUP BY DEPT) Y WHERE A.DEPT = Y.DEPT", nullptr, false},
  {"SELECT A.ID, Y.ID FROM (SELECT ID FROM EMP WHERE DEPT = 20) A, "
   "(SELECT ID FROM EMP WHERE DEPT = 10 UNION SELECT ID FROM EMP WHERE DEPT = 20) Y WHERE A.ID = Y.ID", nullptr, false},
  {"SELECT S.ID, Y.A FROM (SELECT ID FROM EMP WHERE ID < 4) S, (SELECT A FROM N1 MINUS SELECT A FROM N2) Y", nullptr, false},
  {"SELECT EMP.NAME, A.ID FROM EMP, (SELECT ID FROM EMP WHERE ID < 4) A WHERE EMP.MGR = A.ID", nullptr, false},
  {"SELECT NAME, A.ID FROM EMP, (SELECT ID FROM EMP WHERE ID < 4) A WHERE MGR = A.ID", nullptr, false},
  {"SELECT EMP.NAME, A.ID, Y.ID FROM EMP, (SELECT ID FROM EMP WHERE ID < 5) A, (SELECT ID FROM EMP WHERE ID > 2) Y "
   "WHERE EMP.ID = A.ID AND A.ID = Y.ID", nullptr, false},
  // A query in FROM of a subquery that reads the enclosing query's row is
  // read anew for each of its rows: merged into the subquery or making its
  // rows itself, under EXISTS, NOT EXISTS and IN.
  {"SELECT E.NAME FROM EMP E WHERE EXISTS (SELECT Q.W FROM (SELECT P.PID AS W FROM PROJ P WHERE P.EMPID = E.ID) Q)",
   nullptr, false},
  {"SELECT E.NAME FROM EMP E WHERE NOT EXISTS (SELECT Q.W FROM (SELECT P.PID AS W FROM PROJ P WHERE P.HOURS = E.ID) Q)",
   nullptr, false},
  {"SELECT E.NAME FROM EMP E WHERE EXISTS "
   "(SELECT Q.W FROM (SELECT DISTINCT P.HOURS AS W FROM PROJ P WHERE P.EMPID = E.ID) Q)", nullptr, false},
  {"SELECT E.NAME FROM EMP E WHERE E.DEPT IN (SELECT Q.W FROM (SELECT DP.DNO AS W FROM DEPT DP WHERE DP.DNO < E.SAL / 200) Q)",
   nullptr, false},
  {"SELECT E.NAME FROM EMP E WHERE E.DEPT IN "
   "(SELECT Q.W FROM (SELECT DISTINCT DP.DNO AS W FROM DEPT DP WHERE DP.DNO < E.SAL / 200) Q)", nullptr, false},
  {"SELECT E.NAME FROM EMP E WHERE E.DEPT IN (SELECT Q.W FROM (SELECT DP.DNO AS W FROM DEPT DP WHERE DP.DNO < E.SAL / 200 "
   "UNION SELECT DP.DNO AS W FROM DEPT DP WHERE DP.DNO = 50) Q)", nullptr, false},
};
// clang-format on

// SQLite's spelling of the engine's words.
std::string sqliteText(const Case& c) {
  // The null test has to come before the conversion, because building a std::string from a null
  // pointer is undefined. Returning here also keeps the replacements below away from text written
  // by hand.
  if (c.sqlite != nullptr) return c.sqlite;
  // Turns "SELECT DNO FROM DEPT MINUS SELECT DEPT FROM EMP" into the same query with EXCEPT. The
  // \b on both sides limits the match to the whole word, so a longer name such as MINUS_X would
  // stay as it is. The match is case-sensitive and knows nothing of SQL quoting: a text literal
  // holding the word MINUS would be changed too, and such a query needs its own SQLite text.
  std::string text = std::regex_replace(c.sql, std::regex("\\bMINUS\\b"), "EXCEPT");
  // The parenthesis is part of the match and is put back by the replacement, so NVL(MGR, 0)
  // becomes IFNULL(MGR, 0). A column merely called NVL, or a function whose name goes on after
  // those letters, is left alone. With a space before the parenthesis the call would not match and
  // would reach SQLite as NVL.
  return std::regex_replace(text, std::regex("\\bNVL\\("), "IFNULL(");
}

// Tables are loaded once and shared by all entries, which works because the corpus holds nothing
// but SELECT statements. An entry that changed data would alter what later entries see, and the
// result would then depend on the order of the table.
TEST(QueryDifferential, EveryQueryOfTheCorpusGivesSqlitesRows) {
  testing::SqlSession session;
  loadTables(session, companyTables());
  // Built from the same companyTables() as the engine's session, so a difference in rows points to
  // how a query was run and not to differing data. A table that a new entry needs has to be added
  // there, where both sides get it.
  SqliteReference reference(companyTables());
  for (const Case& c : kCorpus) {
    // All entries share the same assertions below, so a failure's position alone would not tell
    // which query caused it. The trace lasts until the end of this pass of the loop and adds the
    // query's text to any failure within it.
    SCOPED_TRACE(c.sql);
    // Declared inside the loop so that each entry starts with an empty message and cannot inherit
    // one from the entry before.
    std::string referenceError;
    const Rows expected = reference.query(sqliteText(c), &referenceError);
    // An assertion that ends the test: once SQLite has refused a query there are no reference rows
    // to judge the engine by, and the entries after it are not run. A failure here concerns the
    // corpus text or its derivation, not the engine.
    ASSERT_EQ(referenceError, "");
    std::vector<std::string> got;
    // Unlike the check above, this one lets the loop go on, so a single run reports every entry
    // the engine fails. It must stay ahead of the comparison, since this call is what fills got.
    EXPECT_EQ(session.query(c.sql, &got).error, "");
    // The engine's output is first split into the form the reference already has, then both sides
    // are normalised with the same flag. Repeated rows count: UNION ALL of DEPT and DNO must give
    // each number as often as SQLite does, not merely the same set of numbers.
    EXPECT_EQ(normalised(splitRows(got), c.ordered), normalised(expected, c.ordered));
  }
}

}  // namespace
}  // namespace lomasql::querytest
