// Random differential test: seeded random tables and queries run in this
// engine and in SQLite, and both must give the same rows. Without arguments
// it is the bounded run of the test suite; a longer run is one command:
//   sql_random_differential_tests --seed 1 --seeds 50 --queries 1000
// Each disagreement is printed as a self-contained reproduction (the
// tables, cut down to the rows that still show it, both query texts and
// both answers); the cases found so far stay below as fixed cases.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

#include "sql_engine/sql/exec/sql_query.h"
#include "tests/sql_engine/sql/exec/differential_rows.h"
#include "tests/sql_engine/sql/exec/random_query_generator.h"
#include "tests/sql_engine/sql/exec/random_run_settings.h"
#include "tests/sql_engine/sql/exec/sqlite_reference.h"

namespace lomasql::querytest {
namespace {

// Both answers of one query over one set of tables; empty when they agree.
std::string disagreement(testing::SqlSession& session, SqliteReference& reference, const GeneratedQuery& q) {
  std::string liteError;
  const Rows expected = reference.query(q.sqlite, &liteError);
  if (!liteError.empty()) return "SQLite refused its text: " + liteError;
  std::vector<std::string> got;
  const std::string error = session.query(q.sql, &got).error;
  const std::vector<std::string> mine = normalised(splitRows(got), q.ordered);
  const std::vector<std::string> theirs = normalised(expected, q.ordered);
  if (error.empty() && mine == theirs) return "";
  std::ostringstream out;
  out << "-- this engine gives " << (error.empty() ? "" : "the error " + error + " and ") << mine.size() << " rows\n";
  for (const std::string& row : mine) out << "   " << row << "\n";
  out << "-- SQLite gives " << theirs.size() << " rows\n";
  for (const std::string& row : theirs) out << "   " << row << "\n";
  return out.str();
}

// The generator's views, made in both engines after the tables.
void loadViews(testing::SqlSession& session, SqliteReference* reference, const std::vector<GeneratedView>& views) {
  for (const GeneratedView& v : views) {
    EXPECT_EQ(session.run(v.sql).error, "") << v.sql;
    if (reference != nullptr) reference->exec(v.sqlite);
  }
}

std::string disagreementOver(const std::vector<TableSpec>& tables, const GeneratedQuery& q,
                             const std::vector<GeneratedView>& views = {}) {
  testing::SqlSession session;
  loadTables(session, tables);
  SqliteReference reference(tables);
  loadViews(session, &reference, views);
  return disagreement(session, reference, q);
}

// The tables with every row dropped that the disagreement does not need.
std::vector<TableSpec> minimised(std::vector<TableSpec> tables, const GeneratedQuery& q,
                                 const std::vector<GeneratedView>& views) {
  for (TableSpec& table : tables) {
    for (size_t r = table.rows.size(); r-- > 0;) {
      const std::vector<Cell> row = table.rows[r];
      table.rows.erase(table.rows.begin() + static_cast<std::ptrdiff_t>(r));
      if (disagreementOver(tables, q, views).empty()) {
        table.rows.insert(table.rows.begin() + static_cast<std::ptrdiff_t>(r), row);
      }
    }
  }
  return tables;
}

std::string reproduction(const std::vector<TableSpec>& tables, const GeneratedQuery& q, const std::string& answers,
                         const std::vector<GeneratedView>& views = {}) {
  std::ostringstream out;
  out << "-- tables (SQLite gets them without the INDEX clauses)\n";
  for (const TableSpec& table : tables) {
    for (const std::string& statement : tableStatements(table, true)) out << statement << ";\n";
  }
  for (const GeneratedView& v : views) {
    out << v.sql << ";\n";
    if (v.sqlite != v.sql) out << "-- SQLite: " << v.sqlite << ";\n";
  }
  out << "-- this engine" << (q.ordered ? " (rows in order)" : "") << "\n" << q.sql << ";\n";
  out << "-- SQLite\n" << q.sqlite << ";\n" << answers;
  return out.str();
}

// Disagreements the random run found, cut down: the engine now gives
// SQLite's rows.
struct FoundCase {
  const char* what;
  std::vector<TableSpec> tables;
  GeneratedQuery query;
};

TEST(RandomDifferential, FoundCasesGiveSqlitesRows) {
  const std::vector<TableSpec> charNulls = {
      {"TC", {{"K", 0}, {"S", 3}}, {{num(1), null()}, {num(1), str("B")}, {num(2), null()}, {num(2), null()}}}};
  const std::vector<TableSpec> indexed = {{"TI", {{"C0", 0, true}}, {{num(5)}, {num(4)}}}};
  const std::vector<TableSpec> twoTables = {
      {"TE0", {{"C0", 0}}, {{num(6)}}}, {"TE1", {{"C0", 0}}, {{num(3)}}}, {"TE2", {{"C0", 0}}, {}}};
  const std::vector<TableSpec> threeColumns = {
      {"T0", {{"C0", 0}, {"C1", 0}}, {{num(1), num(4)}, {num(2), num(7)}}},
      {"T1", {{"C0", 0}, {"C1", 0}, {"C3", 0}}, {{num(1), num(1), num(4)}, {num(2), num(3), num(9)}, {num(1), num(-1), num(5)}}}};
  const std::vector<TableSpec> outerJoined = {{"TA", {{"K", 0}}, {{num(1)}, {num(2)}}},
                                               {"TB", {{"K", 0, true}, {"V", 0}}, {{num(1), num(10)}}}};
  const std::vector<TableSpec> charNullsJoined = {{"TC", {{"K", 0}, {"S", 6}}, {{num(2), null()}}},
                                                   {"TJ", {{"K", 0}, {"S", 4}}, {{num(-1), str("A")}, {num(2), str("BA")}}}};
  const std::vector<TableSpec> emptyJoined = {{"TN", {{"C0", 6}, {"C1", 0, true, "NUMERIC(6,1)"}}, {{null(), dec("2.5")}}},
                                              {"TM", {{"C0", 0, true}, {"C2", 0}}, {}}};
  const std::vector<TableSpec> wideIntegers = {{"TW", {{"K", 0}}, {{num(2147483646)}, {num(-999999999)}}}};
  // One NUMERIC column of numbers written with more or fewer zeros.
  const std::vector<TableSpec> zeros = {{"TD", {{"K", 0}, {"N", 0, false, "NUMERIC(8,2)"}},
                                         {{num(1), dec("0.5")}, {num(1), dec("1.5")}, {num(1), dec("1.50")},
                                          {num(2), dec("0.0")}, {num(2), dec("0.00")}, {num(2), dec("2.0")}}}};
  const std::vector<TableSpec> besideEmpty = {{"TA", {{"K", 0}}, {{num(1)}, {num(2)}}}, {"TZ", {{"V", 0}}, {}}};
  const std::vector<TableSpec> outerText = {{"T1", {{"C0", 0}, {"C1", 0, true}}, {{num(2), num(5)}}},
                                            {"T2", {{"C0", 0, true}, {"C3", 5}}, {{num(5), str("AB")}}}};
  const FoundCase cases[] = {
      {"aggregates pass over the NULLs of a CHAR column", charNulls,
       {"SELECT K, COUNT(S), COUNT(DISTINCT S), MIN(S), MAX(S) FROM TC GROUP BY K",
        "SELECT K, COUNT(S), COUNT(DISTINCT S), MIN(S), MAX(S) FROM TC GROUP BY K", false}},
      {"MIN of a CHAR column over NULLs alone", charNulls,
       {"SELECT MIN(S), COUNT(S) FROM TC WHERE K = 2", "SELECT MIN(S), COUNT(S) FROM TC WHERE K = 2", false}},
      // The subquery names the outer table only in its select list; it used
      // to be taken for a constant one and searched through the index.
      {"IN over a subquery correlated through its select item", indexed,
       {"SELECT A2.C0 FROM TI A2 WHERE A2.C0 IN (SELECT DISTINCT A2.C0 FROM TI A3)",
        "SELECT A2.C0 FROM TI A2 WHERE A2.C0 IN (SELECT DISTINCT A2.C0 FROM TI A3)", false}},
      {"= ALL over a subquery correlated through its select item", indexed,
       {"SELECT A2.C0 FROM TI A2 WHERE A2.C0 = ALL (SELECT DISTINCT A2.C0 + 0 FROM TI A3)",
        "SELECT A2.C0 FROM TI A2 WHERE NOT EXISTS (SELECT 1 FROM TI A3 WHERE NOT (A2.C0 = A2.C0 + 0))", false}},
      // A DISTINCT subquery that stays alive across the native call; its
      // sort keys were moved as if they were blocks of the compacting heap
      // (seen by the sanitizer build, which compacts after every call).
      {"nested IN over a DISTINCT subquery correlated through its select item", indexed,
       {"SELECT A2.C0 FROM TI A2 WHERE A2.C0 IN (SELECT A3.C0 FROM TI A3 WHERE A3.C0 IN (SELECT DISTINCT A3.C0 FROM TI A5))",
        "SELECT A2.C0 FROM TI A2 WHERE A2.C0 IN (SELECT A3.C0 FROM TI A3 WHERE A3.C0 IN (SELECT DISTINCT A3.C0 FROM TI A5))",
        false}},
      // Two uncorrelated EXISTS over equal subqueries share one cached
      // value; the NOT of the second was lost with it.
      {"EXISTS and NOT EXISTS over equal subqueries", twoTables,
       {"SELECT A0.C0 FROM TE1 A0 WHERE EXISTS (SELECT A4.C0 FROM TE0 A4) AND NOT EXISTS (SELECT A5.C0 FROM TE0 A5)",
        "SELECT A0.C0 FROM TE1 A0 WHERE EXISTS (SELECT A4.C0 FROM TE0 A4) AND NOT EXISTS (SELECT A5.C0 FROM TE0 A5)", false}},
      {"EXISTS over a grouped subquery beside EXISTS over an empty table", twoTables,
       {"SELECT A0.C0 FROM TE1 A0 WHERE EXISTS (SELECT COUNT(*) FROM TE1 A1) AND EXISTS (SELECT DISTINCT A3.C0 FROM TE2 A3)",
        "SELECT A0.C0 FROM TE1 A0 WHERE EXISTS (SELECT COUNT(*) FROM TE1 A1) AND EXISTS (SELECT DISTINCT A3.C0 FROM TE2 A3)",
        false}},
      // OR of equalities merges into IN, which did not register its
      // aggregate with the grouped query.
      {"HAVING with an OR of counts", charNulls,
       {"SELECT K FROM TC GROUP BY K HAVING (COUNT(*) = -1 OR COUNT(*) = 2)",
        "SELECT K FROM TC GROUP BY K HAVING (COUNT(*) = -1 OR COUNT(*) = 2)", false}},
      {"HAVING with IN over aggregates", charNulls,
       {"SELECT K, MIN(S) FROM TC GROUP BY K HAVING COUNT(*) IN (1, 2) AND 2 IN (COUNT(*), 5)",
        "SELECT K, MIN(S) FROM TC GROUP BY K HAVING COUNT(*) IN (1, 2) AND 2 IN (COUNT(*), 5)", false}},
      // A grouped query in FROM must live as long as the query using it,
      // whatever else is merged beside it or refers to it (seen by the
      // sanitizer build, which compacts after every call).
      {"grouped query in FROM beside a query in FROM with a WHERE", threeColumns,
       {"SELECT Q7.D6 FROM (SELECT MIN(A1.C1) AS D2 FROM T0 A1) Q4, (SELECT A5.C3 AS D6 FROM T1 A5 WHERE A5.C1 > 0) Q7 "
        "WHERE Q7.D6 <> Q4.D2",
        "SELECT Q7.D6 FROM (SELECT MIN(A1.C1) AS D2 FROM T0 A1) Q4, (SELECT A5.C3 AS D6 FROM T1 A5 WHERE A5.C1 > 0) Q7 "
        "WHERE Q7.D6 <> Q4.D2",
        false}},
      {"subquery correlated to a grouped query in FROM", threeColumns,
       {"SELECT Q5.D3 FROM (SELECT COUNT(A0.C0) AS D3 FROM T1 A0) Q5 WHERE Q5.D3 IN (SELECT A7.C0 FROM T0 A7 WHERE Q5.D3 > 0)",
        "SELECT Q5.D3 FROM (SELECT COUNT(A0.C0) AS D3 FROM T1 A0) Q5 WHERE Q5.D3 IN (SELECT A7.C0 FROM T0 A7 WHERE Q5.D3 > 0)",
        false}},
      // Merging the inner query made the outer one count two tables, so it
      // stopped being mergeable halfway: its table then stood in two
      // chains, which gave no rows and a plan printed without end.
      {"query in FROM inside a query in FROM, partner of an outer join", outerJoined,
       {"SELECT Q1.D1, A4.V FROM (SELECT Q2.D2 AS D1 FROM (SELECT A2.K AS D2 FROM TA A2) Q2) Q1, TB A4 "
        "WHERE Q1.D1 = A4.K(+)",
        "SELECT Q1.D1, A4.V FROM (SELECT Q2.D2 AS D1 FROM (SELECT A2.K AS D2 FROM TA A2) Q2) Q1 LEFT JOIN TB A4 "
        "ON Q1.D1 = A4.K",
        false}},
      // A WHERE that folds into FALSE swallowed the join condition and was
      // tested on the tables before the outer join.
      {"outer join to a query in FROM whose WHERE is an empty range", outerJoined,
       {"SELECT A1.K, Q1.D1 FROM TA A1, (SELECT A2.V AS D1, A2.K AS D2 FROM TB A2 WHERE A2.V BETWEEN 6 AND -1) Q1 "
        "WHERE A1.K = Q1.D2(+)",
        "SELECT A1.K, Q1.D1 FROM TA A1 LEFT JOIN (SELECT A2.V AS D1, A2.K AS D2 FROM TB A2 WHERE A2.V BETWEEN 6 AND -1) "
        "Q1 ON A1.K = Q1.D2",
        false}},
      {"outer join to a query in FROM whose WHERE is a false constant", outerJoined,
       {"SELECT A1.K, Q1.D1 FROM TA A1, (SELECT A2.V AS D1, A2.K AS D2 FROM TB A2 WHERE NOT (1 = 1)) Q1 "
        "WHERE A1.K = Q1.D2(+)",
        "SELECT A1.K, Q1.D1 FROM TA A1 LEFT JOIN (SELECT A2.V AS D1, A2.K AS D2 FROM TB A2 WHERE NOT (1 = 1)) Q1 "
        "ON A1.K = Q1.D2",
        false}},
      {"outer join to a query in FROM over one whose WHERE has a constant part", outerJoined,
       {"SELECT A1.K, Q1.D1 FROM TA A1, (SELECT Q2.D3 AS D1, Q2.D4 AS D2 FROM (SELECT A2.V AS D3, A2.K AS D4 FROM TB A2 "
        "WHERE A2.V > 5 AND 1 = 1) Q2) Q1 WHERE A1.K = Q1.D2(+)",
        "SELECT A1.K, Q1.D1 FROM TA A1 LEFT JOIN (SELECT Q2.D3 AS D1, Q2.D4 AS D2 FROM (SELECT A2.V AS D3, A2.K AS D4 "
        "FROM TB A2 WHERE A2.V > 5 AND 1 = 1) Q2) Q1 ON A1.K = Q1.D2",
        false}},
      // A condition without the mark on the outer-joined table was tested
      // among its records: the row without partner was dropped, not joined
      // to NULLs.
      {"IS NULL on the outer-joined table", outerJoined,
       {"SELECT A1.K FROM TA A1, TB A2 WHERE A1.K = A2.K(+) AND A2.V IS NULL",
        "SELECT A1.K FROM TA A1 LEFT JOIN TB A2 ON A1.K = A2.K WHERE A2.V IS NULL", false}},
      // Merged, a computed item was computed over the NULLs of the missing
      // partner (NVL(NULL, 4) is 4) instead of reading NULL.
      {"a computed item of an outer-joined query in FROM", outerJoined,
       {"SELECT A1.K, Q1.D1 FROM TA A1, (SELECT NVL(A2.V, 4) AS D1, A2.K AS D2 FROM TB A2) Q1 WHERE A1.K = Q1.D2(+)",
        "SELECT A1.K, Q1.D1 FROM TA A1 LEFT JOIN (SELECT IFNULL(A2.V, 4) AS D1, A2.K AS D2 FROM TB A2) Q1 "
        "ON A1.K = Q1.D2",
        false}},
      // Running on its own, such a query outer-joined its own table: with no
      // row of it qualifying, that table's row of NULLs made a row of the
      // query (NVL(NULL, 1) = 1), which then found a partner.
      {"a computed item of an outer-joined query in FROM without rows", outerJoined,
       {"SELECT A1.K, Q1.D1 FROM TA A1, (SELECT NVL(A2.V, 1) AS D1 FROM TB A2 WHERE A2.V > 100) Q1 WHERE A1.K = Q1.D1(+)",
        "SELECT A1.K, Q1.D1 FROM TA A1 LEFT JOIN (SELECT IFNULL(A2.V, 1) AS D1 FROM TB A2 WHERE A2.V > 100) Q1 "
        "ON A1.K = Q1.D1",
        false}},
      {"COUNT(DISTINCT) of a computed item of an outer-joined query in FROM", outerJoined,
       {"SELECT COUNT(DISTINCT Q1.D1) FROM TA A1, (SELECT NVL(A2.V, 4) AS D1, A2.K AS D2 FROM TB A2 WHERE A2.K > 5) Q1 "
        "WHERE A1.K = Q1.D2(+)",
        "SELECT COUNT(DISTINCT Q1.D1) FROM TA A1 LEFT JOIN (SELECT IFNULL(A2.V, 4) AS D1, A2.K AS D2 FROM TB A2 "
        "WHERE A2.K > 5) Q1 ON A1.K = Q1.D2",
        false}},
      // The value tested against a subquery was pushed into its WHERE as a
      // comparison with the select item, which then dropped the rows the
      // subquery's outer join adds.
      {"IN over a select item of an outer-joined table", outerJoined,
       {"SELECT A0.K FROM TA A0 WHERE A0.K IN (SELECT NVL(A2.V, 2) FROM TA A1, TB A2 WHERE A1.K = A2.K(+))",
        "SELECT A0.K FROM TA A0 WHERE A0.K IN (SELECT IFNULL(A2.V, 2) FROM TA A1 LEFT JOIN TB A2 ON A1.K = A2.K)",
        false}},
      {"NOT IN over a select item of an outer-joined table", outerJoined,
       {"SELECT A0.K FROM TA A0 WHERE A0.K NOT IN (SELECT NVL(A2.V, 2) FROM TA A1, TB A2 WHERE A1.K = A2.K(+))",
        "SELECT A0.K FROM TA A0 WHERE A0.K NOT IN (SELECT IFNULL(A2.V, 2) FROM TA A1 LEFT JOIN TB A2 ON A1.K = A2.K)",
        false}},
      {"a row IN over select items of an outer-joined table", outerJoined,
       {"SELECT A0.K FROM TA A0 WHERE (A0.K, A0.K) IN (SELECT NVL(A2.V, 2), A1.K FROM TA A1, TB A2 WHERE A1.K = A2.K(+))",
        "SELECT A0.K FROM TA A0 WHERE (A0.K, A0.K) IN (SELECT IFNULL(A2.V, 2), A1.K FROM TA A1 LEFT JOIN TB A2 "
        "ON A1.K = A2.K)",
        false}},
      {">= ALL over a select item of an outer-joined table", outerJoined,
       {"SELECT A0.K FROM TA A0 WHERE A0.K >= ALL (SELECT NVL(A2.V, 2) FROM TA A1, TB A2 WHERE A1.K = A2.K(+) "
        "AND A1.K > 1)",
        "SELECT A0.K FROM TA A0 WHERE NOT EXISTS (SELECT 1 FROM TA A1 LEFT JOIN TB A2 ON A1.K = A2.K WHERE A1.K > 1 "
        "AND NOT (A0.K >= IFNULL(A2.V, 2)))",
        false}},
      {"IN over a select item of an outer-joined query in FROM", outerJoined,
       {"SELECT A0.K FROM TA A0 WHERE A0.K IN (SELECT NVL(Q5.D3, 2) FROM TA A1, (SELECT A2.K AS D3 FROM TB A2) Q5 "
        "WHERE A1.K = Q5.D3(+))",
        "SELECT A0.K FROM TA A0 WHERE A0.K IN (SELECT IFNULL(Q5.D3, 2) FROM TA A1 LEFT JOIN (SELECT A2.K AS D3 FROM TB "
        "A2) Q5 ON A1.K = Q5.D3)",
        false}},
      // The row of NULLs of an outer-joined query in FROM gave an untyped
      // NULL, which a NULL of a CHAR column does not equal.
      {"GROUP BY a CHAR column of an outer-joined query in FROM", charNullsJoined,
       {"SELECT MAX(A1.S), Q5.D4 FROM TJ A1, (SELECT DISTINCT A2.K AS D3, A2.S AS D4 FROM TC A2) Q5 "
        "WHERE A1.K = Q5.D3(+) GROUP BY Q5.D4",
        "SELECT MAX(A1.S), Q5.D4 FROM TJ A1 LEFT JOIN (SELECT DISTINCT A2.K AS D3, A2.S AS D4 FROM TC A2) Q5 "
        "ON A1.K = Q5.D3 GROUP BY Q5.D4",
        false}},
      {"DISTINCT over a CHAR column of an outer-joined query in FROM", charNullsJoined,
       {"SELECT DISTINCT Q5.D4 FROM TJ A1, (SELECT DISTINCT A2.K AS D3, A2.S AS D4 FROM TC A2) Q5 WHERE A1.K = Q5.D3(+)",
        "SELECT DISTINCT Q5.D4 FROM TJ A1 LEFT JOIN (SELECT DISTINCT A2.K AS D3, A2.S AS D4 FROM TC A2) Q5 "
        "ON A1.K = Q5.D3",
        false}},
      {">= ALL over a select item of an outer-joined query in FROM over two tables", outerJoined,
       {"SELECT A0.K FROM TA A0 WHERE A0.K >= ALL (SELECT NVL(Q7.D6, 5) FROM TA A2, (SELECT A4.K AS D6 FROM TA A3, TB A4 "
        "WHERE A3.K = A4.K) Q7 WHERE A2.K = Q7.D6(+))",
        "SELECT A0.K FROM TA A0 WHERE NOT EXISTS (SELECT 1 FROM TA A2 LEFT JOIN (SELECT A4.K AS D6 FROM TA A3, TB A4 "
        "WHERE A3.K = A4.K) Q7 ON A2.K = Q7.D6 WHERE NOT (A0.K >= IFNULL(Q7.D6, 5)))",
        false}},
      {"IN over a select item of a table outer-joined inside a query in FROM", outerJoined,
       {"SELECT A0.K FROM TA A0 WHERE A0.K IN (SELECT NVL(Q5.D3, 2) FROM (SELECT A2.K AS D3 FROM TA A1, TB A2 "
        "WHERE A1.K = A2.K(+)) Q5)",
        "SELECT A0.K FROM TA A0 WHERE A0.K IN (SELECT IFNULL(Q5.D3, 2) FROM (SELECT A2.K AS D3 FROM TA A1 LEFT JOIN TB "
        "A2 ON A1.K = A2.K) Q5)",
        false}},
      // An item written Q.c AS d was found only by its alias.
      {"GROUP BY a column of a query in FROM that a select item aliases", outerJoined,
       {"SELECT Q1.D1 AS D5, COUNT(*) FROM (SELECT A2.K AS D1 FROM TA A2) Q1 GROUP BY Q1.D1",
        "SELECT Q1.D1 AS D5, COUNT(*) FROM (SELECT A2.K AS D1 FROM TA A2) Q1 GROUP BY Q1.D1", false}},
      {"the same inside a query in FROM", outerJoined,
       {"SELECT Q7.D6 FROM (SELECT Q3.D2 AS D6 FROM (SELECT A1.K AS D2 FROM TA A1) Q3 GROUP BY Q3.D2) Q7",
        "SELECT Q7.D6 FROM (SELECT Q3.D2 AS D6 FROM (SELECT A1.K AS D2 FROM TA A1) Q3 GROUP BY Q3.D2) Q7", false}},
      // An IN over a subquery without rows, on the second side of an OR
      // driving the index, emptied the other side's ranges.
      {"indexed OR with an IN over an empty joined subquery", emptyJoined,
       {"SELECT A0.C0 FROM TN A0 WHERE A0.C1 > 1.0 OR A0.C1 IN (SELECT A1.C0 FROM TM A1, TM A2 WHERE A1.C0 = A2.C2)",
        "SELECT A0.C0 FROM TN A0 WHERE A0.C1 > 1.0 OR A0.C1 IN (SELECT A1.C0 FROM TM A1, TM A2 WHERE A1.C0 = A2.C2)",
        false}},
      // Merged into the outer query, the two WHEREs folded into FALSE there,
      // which then dropped the rows of the table before the join.
      {"contradiction across nested queries in FROM on the outer side", outerJoined,
       {"SELECT A0.K, Q5.D4 FROM TA A0, (SELECT Q3.D2 AS D4 FROM (SELECT A1.K AS D2 FROM TB A1 WHERE A1.K IS NULL) Q3 "
        "WHERE Q3.D2 = 4) Q5 WHERE A0.K = Q5.D4(+)",
        "SELECT A0.K, Q5.D4 FROM TA A0 LEFT JOIN (SELECT Q3.D2 AS D4 FROM (SELECT A1.K AS D2 FROM TB A1 WHERE A1.K IS "
        "NULL) Q3 WHERE Q3.D2 = 4) Q5 ON A0.K = Q5.D4",
        false}},
      // Read as a 32-bit value, a whole number past 32 bits gave the
      // remainder of the saturated value.
      {"MOD of INTEGER arithmetic past 32 bits", wideIntegers,
       {"SELECT K, MOD(K * 5, 4), MOD(K + 2, 3), MOD(K * 6, -1) FROM TW",
        "SELECT K, (K * 5) % 4, (K + 2) % 3, (K * 6) % -1 FROM TW", false}},
      // A part of the WHERE that reads only the enclosing query's row was
      // tested before the outer join, dropping the rows without partner.
      {"outer join to a query in FROM whose WHERE reads only the enclosing row", outerJoined,
       {"SELECT A0.K FROM TA A0 WHERE NOT EXISTS (SELECT A1.K FROM TA A1, (SELECT A2.K AS D1 FROM TB A2 "
        "WHERE A0.K = 5) Q1 WHERE A1.K = Q1.D1(+))",
        "SELECT A0.K FROM TA A0 WHERE NOT EXISTS (SELECT A1.K FROM TA A1 LEFT JOIN (SELECT A2.K AS D1 FROM TB A2 "
        "WHERE A0.K = 5) Q1 ON A1.K = Q1.D1)",
        false}},
      // A select item that is a column of the enclosing query's row was
      // merged as that column itself, joined as if it were the view's.
      {"outer join on a query in FROM's item that is the enclosing row's column", besideEmpty,
       {"SELECT A0.K FROM TA A0 WHERE EXISTS (SELECT A1.K FROM TA A1, (SELECT A2.V AS D1, A0.K AS D2 FROM TZ A2) Q1 "
        "WHERE A1.K = Q1.D2(+) AND A1.K <> A0.K)",
        "SELECT A0.K FROM TA A0 WHERE EXISTS (SELECT A1.K FROM TA A1 LEFT JOIN (SELECT A2.V AS D1, A0.K AS D2 FROM TZ A2) "
        "Q1 ON A1.K = Q1.D2 WHERE A1.K <> A0.K)",
        false}},
      // The set of an aggregate over DISTINCT values told numbers apart by
      // their text: 1.5 and 1.50 were counted and summed twice.
      {"aggregates over DISTINCT numbers written with more zeros", zeros,
       {"SELECT COUNT(DISTINCT N), SUM(DISTINCT N), AVG(DISTINCT N) FROM TD",
        "SELECT COUNT(DISTINCT N), SUM(DISTINCT N), AVG(DISTINCT N) FROM TD", false}},
      {"the same per group", zeros,
       {"SELECT K, COUNT(DISTINCT N), SUM(DISTINCT N) FROM TD GROUP BY K",
        "SELECT K, COUNT(DISTINCT N), SUM(DISTINCT N) FROM TD GROUP BY K", false}},
      {"the same, the IN first", emptyJoined,
       {"SELECT A0.C0 FROM TN A0 WHERE A0.C1 IN (SELECT A1.C0 FROM TM A1, TM A2 WHERE A1.C0 = A2.C2) OR A0.C1 > 1.0",
        "SELECT A0.C0 FROM TN A0 WHERE A0.C1 IN (SELECT A1.C0 FROM TM A1, TM A2 WHERE A1.C0 = A2.C2) OR A0.C1 > 1.0",
        false}},
      // A condition on the enclosing row is kept in a cell that every equal
      // condition shares; NOT LIKE and NOT IN were taken for the LIKE and IN
      // beside them, and read their value.
      {"LIKE and NOT LIKE of one pattern on the enclosing row", outerText,
       {"SELECT A0.C0, A1.C3 FROM T1 A0, T2 A1 WHERE A0.C1 = A1.C0 AND NVL(A0.C0, 4) <= ALL (SELECT NVL(A0.C0 + -1, 0) "
        "AS D3 FROM T1 A2 WHERE (A1.C3 LIKE 'A_' AND A1.C3 NOT LIKE 'A_'))",
        "SELECT A0.C0, A1.C3 FROM T1 A0, T2 A1 WHERE A0.C1 = A1.C0 AND NOT EXISTS (SELECT 1 FROM (SELECT IFNULL(A0.C0 + "
        "-1, 0) AS D3 FROM T1 A2 WHERE (A1.C3 LIKE 'A_' AND A1.C3 NOT LIKE 'A_')) Z4 WHERE NOT (IFNULL(A0.C0, 4) <= "
        "Z4.D3))",
        false}},
      {"IN and NOT IN of one list on the enclosing row", outerText,
       {"SELECT A1.C3 FROM T2 A1 WHERE EXISTS (SELECT 1 FROM T1 A2 WHERE A1.C0 IN (5, 7) AND A1.C0 NOT IN (5, 7))",
        "SELECT A1.C3 FROM T2 A1 WHERE EXISTS (SELECT 1 FROM T1 A2 WHERE A1.C0 IN (5, 7) AND A1.C0 NOT IN (5, 7))",
        false}},
  };
  for (const FoundCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(disagreementOver(c.tables, c.query), "") << c.query.sql;
  }
}

// A difference of a NULL was the empty text: it sorted after the numbers,
// merged with 0 in a set operation and equalled 0 in a condition. SQLite
// is told this engine's NULL rules (NULL equals NULL and lies below every
// value) through IFNULL with a value below every other.
TEST(RandomDifferential, DifferencesOfNullGiveSqlitesRows) {
  const std::vector<TableSpec> tables = {
      {"TN", {{"K", 0}, {"N", 0, false, "NUMERIC(8,2)"}, {"I", 0, true}},
       {{num(1), null(), null()}, {num(2), dec("0.5"), num(6)}}}};
  const char* const low = "-9000000000000000000";
  const GeneratedQuery cases[] = {
      {"SELECT K, N - 6 FROM TN ORDER BY 2", "SELECT K, N - 6 FROM TN ORDER BY 2", true},
      {"SELECT K, I - 6 FROM TN ORDER BY 2 DESC", "SELECT K, I - 6 FROM TN ORDER BY 2 DESC", true},
      {"SELECT N - 0.5 FROM TN UNION SELECT N - 0.5 FROM TN", "SELECT N - 0.5 FROM TN UNION SELECT N - 0.5 FROM TN", false},
      {"SELECT I - 6 FROM TN UNION SELECT I FROM TN", "SELECT I - 6 FROM TN UNION SELECT I FROM TN", false},
      {"SELECT K FROM TN WHERE 0 = N - 0.5", "SELECT K FROM TN WHERE 0 = N - 0.5", false},
      {"SELECT K FROM TN WHERE I - 6 IS NULL", "SELECT K FROM TN WHERE I - 6 IS NULL", false},
      {"SELECT P.K, Q.K FROM TN P, TN Q WHERE P.I - 6 = Q.N - 0.5",
       std::string("SELECT P.K, Q.K FROM TN P, TN Q WHERE IFNULL(P.I - 6, ") + low + ") = IFNULL(Q.N - 0.5, " + low + ")",
       false},
      {"SELECT P.K FROM TN P WHERE P.I IN (SELECT Q.I - 6 FROM TN Q)",
       std::string("SELECT P.K FROM TN P WHERE IFNULL(P.I, ") + low + ") IN (SELECT IFNULL(Q.I - 6, " + low + ") FROM TN Q)",
       false},
  };
  testing::SqlSession session;
  loadTables(session, tables);
  SqliteReference reference(tables);
  for (const GeneratedQuery& q : cases) EXPECT_EQ(disagreement(session, reference, q), "") << q.sql;
}

// Where this engine's own rules give other rows than SQLite, the generator
// keeps clear of the shape; the engine's rows are pinned here.
struct RuleCase {
  const char* what;
  const char* sql;
  std::vector<std::string> rows;  // in the query's order
  const char* sqlite;             // what SQLite answers instead
};

TEST(RandomDifferential, EngineRulesWhereSqliteDiffers) {
  testing::SqlSession session;
  loadTables(session, {{"TC", {{"K", 0}, {"S", 3}}, {{num(1), str("B")}, {num(2), null()}}},
                       {"TO1", {{"K", 0}}, {{num(1)}, {num(2)}}},
                       {"TO2", {{"K", 0}, {"V", 0}}, {{num(1), num(10)}}},
                       {"TN", {{"K", 0}, {"N", 0, false, "NUMERIC(8,2)"}}, {{num(1), null()}, {num(2), dec("0.5")}}}});
  const RuleCase cases[] = {
      // Aggregates beside other items without GROUP BY: one row per input
      // row, each with the aggregates over all of them.
      {"aggregates beside a constant", "SELECT 'C', COUNT(*) FROM TO1", {"C|2", "C|2"}, "C|2"},
      {"aggregates beside a constant over no row", "SELECT 'C', COUNT(*) FROM TO1 WHERE K > 5", {}, "C|0"},
      // COUNT(DISTINCT) counts the values new to a set that keeps values of
      // different types apart, as the INTEGER 1 and the NUMERIC 1.0 are.
      {"COUNT(DISTINCT) over an INTEGER and an equal NUMERIC",
       "SELECT COUNT(DISTINCT Q.V) FROM (SELECT K AS V FROM TO1 WHERE K = 1 UNION ALL SELECT N + 0.5 AS V FROM TN "
       "WHERE K = 2) Q",
       {"2"}, "1"},
      // A set operation's columns carry the names of its last operand (the
      // first operand's names are unknown outside it).
      {"a query in FROM over a set operation", "SELECT Q.VV FROM (SELECT K AS KK FROM TO1 UNION SELECT V AS VV FROM TO2) Q",
       {"1", "2", "10"}, "no such column: Q.VV"},
      // NULL equals NULL and sorts below every value, in a condition with a
      // constant and in a join alike: the generators compare a column that
      // may be NULL through IFNULL with a value below every other.
      {"a comparison with NULL", "SELECT K FROM TN WHERE N = NULL", {"1"}, "no row"},
      {"NULL below every value", "SELECT K FROM TN WHERE N < -5", {"1"}, "no row"},
      {"a join of NULLs", "SELECT A.K FROM TN A, TN O WHERE A.N = O.N ORDER BY 1", {"1", "2"}, "2"},
      // NUMERIC arithmetic keeps the default decimals, 3 in a process
      // without a JDBC driver (6 with one): an operand with more is rounded
      // half up to them first.
      {"NUMERIC arithmetic at three decimals", "SELECT N + 0.0625, N - 0.0625 FROM TN WHERE K = 2", {"0.563|0.437"},
       "0.5625|0.4375"},
      // MOD takes the whole numbers of its operands, a NUMERIC rounded half
      // up (SQLite's % cuts the fraction off).
      {"MOD of a NUMERIC", "SELECT MOD(N + 2.0, 2), MOD(N - 3.0, 2) FROM TN WHERE K = 2", {"1|-1"}, "0|0"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> rows;
    EXPECT_EQ(session.query(c.sql, &rows).error, "");
    EXPECT_EQ(rows, c.rows) << "SQLite gives " << c.sqlite;
  }
}

TEST(RandomDifferential, GeneratedQueriesGiveSqlitesRows) {
  const RunSettings& run = settings();
  int total = 0, failed = 0;
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + run.seeds; ++seed) {
    RandomQueryGenerator generator(seed);
    std::vector<std::pair<int, GeneratedQuery>> found;
    {
      testing::SqlSession session;
      loadTables(session, generator.tables());
      SqliteReference reference(generator.tables());
      loadViews(session, &reference, generator.views());
      for (int i = 0; i < run.queries; ++i) {
        const GeneratedQuery q = generator.next();
        ++total;
        if (!disagreement(session, reference, q).empty()) found.emplace_back(i, q);
      }
    }
    // One session at a time: the reproductions are cut down afterwards.
    for (size_t f = 0; f < found.size(); ++f) {
      ++failed;
      const GeneratedQuery& q = found[f].second;
      if (f >= 3) {
        ADD_FAILURE() << "seed " << seed << " query " << found[f].first << ":\n" << q.sql;
        continue;
      }
      const std::vector<TableSpec> tables = minimised(generator.tables(), q, generator.views());
      ADD_FAILURE() << "seed " << seed << " query " << found[f].first << ":\n"
                    << reproduction(tables, q, disagreementOver(tables, q, generator.views()), generator.views());
    }
  }
  std::printf("%d queries over %llu seeds from %llu, %d disagreements\n", total,
              static_cast<unsigned long long>(run.seeds), static_cast<unsigned long long>(run.firstSeed), failed);
}

// Grouping the rows as they arrive gives what storing and sorting every row
// gives: the same rows in the same order, or the same error, for every
// generated query (grouped, DISTINCT, aggregates alone, in subqueries and
// set operations alike).
// Runs check over every generated query of the run's seeds, each seed's
// queries in a session over that seed's tables; where names the query.
void forEachGeneratedQuery(
    const std::function<void(testing::SqlSession&, const GeneratedQuery&, const std::string& where)>& check) {
  const RunSettings& run = settings();
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + run.seeds; ++seed) {
    RandomQueryGenerator generator(seed);
    testing::SqlSession session;
    loadTables(session, generator.tables());
    loadViews(session, nullptr, generator.views());
    for (int i = 0; i < run.queries; ++i) {
      const GeneratedQuery q = generator.next();
      check(session, q, "seed " + std::to_string(seed) + " query " + std::to_string(i) + ": " + q.sql);
    }
  }
}

TEST(RandomDifferential, GroupingAsRowsArriveGivesTheStoredRows) {
  forEachGeneratedQuery([](testing::SqlSession& session, const GeneratedQuery& q, const std::string& where) {
    std::vector<std::string> stored, arrived;
    SQLQuery::setArrivalGrouping(false);
    const std::string storedError = session.query(q.sql, &stored).error;
    SQLQuery::setArrivalGrouping(true);
    const std::string arrivedError = session.query(q.sql, &arrived).error;
    EXPECT_EQ(arrivedError, storedError) << where;
    EXPECT_EQ(arrived, stored) << where;
  });
}

// A view is stored as its query's text form and read back from that text:
// every generated query the engine takes as a view gives, read through the
// view, the rows it gives itself, and the view drops again. The engine
// refuses some queries as views (items without a name, a name twice); a
// refusal leaves no view.
TEST(RandomDifferential, GeneratedQueriesReadThroughAViewGiveTheirRows) {
  int views = 0;
  forEachGeneratedQuery([&views](testing::SqlSession& session, const GeneratedQuery& q, const std::string& where) {
    if (q.ordered || !session.run("CREATE VIEW QV AS " + q.sql).error.empty()) return;
    ++views;
    std::vector<std::string> direct, viewed;
    const std::string directError = session.query(q.sql, &direct).error;
    const std::string viewedError = session.query("SELECT * FROM QV", &viewed).error;
    std::sort(direct.begin(), direct.end());
    std::sort(viewed.begin(), viewed.end());
    EXPECT_EQ(viewedError, directError) << where;
    EXPECT_EQ(viewed, direct) << where;
    EXPECT_EQ(session.run("DROP VIEW QV").error, "") << where;
  });
  std::printf("%d queries read through a view\n", views);
}

}  // namespace
}  // namespace lomasql::querytest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto& run = lomasql::querytest::settings();
  for (int i = 1; i + 1 < argc; i += 2) {
    const long long value = std::atoll(argv[i + 1]);
    run.given = true;
    if (std::strcmp(argv[i], "--seed") == 0 && value > 0) {
      run.firstSeed = static_cast<uint64_t>(value);
    } else if (std::strcmp(argv[i], "--seeds") == 0 && value > 0) {
      run.seeds = static_cast<uint64_t>(value);
    } else if (std::strcmp(argv[i], "--queries") == 0 && value > 0) {
      run.queries = static_cast<int>(value);
    } else {
      std::fprintf(stderr, "usage: %s [--seed S] [--seeds K] [--queries N] [gtest flags]\n", argv[0]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
