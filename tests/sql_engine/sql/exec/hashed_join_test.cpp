// A join's inner table without an index on its join column: its records
// are grouped by that column once a run instead of read for every row of
// the tables before it. The rows, and their order, are those the scan of
// the table for every row gives (the grouping switched off), for every
// kind of join key, also for keys computed from the table's columns; the
// grouping follows changes of the table, also those of the statement that
// reads it.
#include <string>
#include <vector>

#include "sql_engine/sql/exec/sql_iterator.h"
#include "tests/sql_engine/sql/exec/differential_rows.h"
#include "tests/sql_engine/sql/exec/sql_session.h"
#include "tests/sql_engine/sql/exec/sqlite_reference.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

class HashedJoin : public ::testing::Test {
 protected:
  void TearDown() override { SQLIterator::setJoinHashing(true); }
  // Creates name (ID INTEGER, V type) with the values in this order.
  void fill(const std::string& name, const std::string& type, const std::vector<std::string>& values) {
    ASSERT_EQ(db.run("CREATE TABLE " + name + " (ID INTEGER, V " + type + ")").error, "");
    for (size_t i = 0; i < values.size(); ++i) {
      ASSERT_EQ(db.run("INSERT INTO " + name + " (ID, V) VALUES (" + std::to_string(i) + ", " + values[i] + ")").error,
                "")
          << values[i];
    }
  }
  Lines rows(const std::string& sql, std::string* plan = nullptr) {
    Lines out;
    EXPECT_EQ(db.query(sql, &out, plan).error, "") << sql;
    return out;
  }
  // The rows of sql, the same in the same order as the scan of the inner
  // table for every row gives; the plan holds planLine, the scan's not.
  void expectAsScanned(const std::string& sql, const std::string& planLine) {
    std::string plan, scanPlan;
    const Lines got = rows(sql, &plan);
    SQLIterator::setJoinHashing(false);
    EXPECT_EQ(got, rows(sql, &scanPlan)) << plan;
    SQLIterator::setJoinHashing(true);
    EXPECT_NE(plan.find(planLine), std::string::npos) << plan;
    EXPECT_EQ(scanPlan.find("hashed"), std::string::npos) << scanPlan;
  }
  // The table after the statement (@ names it) and the same of a copy
  // changed by the same statement with the scan.
  void expectChangeAsScanned(const std::string& statement, const char* table, const char* copy) {
    const auto changed = [&](const char* name) {
      std::string text = statement;
      for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, name);
      EXPECT_EQ(db.run(text).error, "") << text;
      return db.rows(name);
    };
    const Lines got = changed(table);
    SQLIterator::setJoinHashing(false);
    EXPECT_EQ(got, changed(copy)) << statement;
    SQLIterator::setJoinHashing(true);
  }

  testing::SqlSession db;
};

TEST_F(HashedJoin, EveryKindOfKeyFindsTheRowsTheScanFinds) {
  struct Case {
    const char* outerType;
    std::vector<std::string> outer;
    const char* innerType;
    std::vector<std::string> inner;  // more rows than outer: the inner table
  };
  const Case cases[] = {
      {"INTEGER", {"2", "1", "NULL", "7", "2"}, "INTEGER", {"1", "2", "NULL", "2", "9", "1", "0", "-3"}},
      {"SMALLINT", {"3", "-1"}, "INTEGER", {"3", "-1", "4", "3"}},
      {"NUMERIC(8,2)", {"1.5", "2", "0", "NULL"}, "NUMERIC(8,2)", {"1.50", "2.00", "0", "-0.01", "NULL", "1.5", "2.01"}},
      // A whole number equals the same NUMERIC, FLOAT equals both by value.
      {"INTEGER", {"3", "0", "-2"}, "NUMERIC(8,2)", {"3.00", "3.01", "0.00", "-2", "2.99", "3"}},
      {"NUMERIC(8,2)", {"3.00", "3.50", "-2.00"}, "INTEGER", {"3", "4", "-2", "3"}},
      {"INTEGER", {"3", "0"}, "FLOAT", {"3.0", "3.5", "0.0", "-0.0", "3"}},
      {"NUMERIC(6,2)", {"0.10", "2.50", "7"}, "FLOAT", {"0.1", "2.5", "0.25", "7.0"}},
      {"FLOAT", {"0.5", "1000.0"}, "NUMERIC(10,2)", {"0.50", "1000", "0.51"}},
      // Texts: the collation's equality, trailing blanks and the empty
      // text (the NULL of a text) included.
      {"CHAR(6)", {"'ab'", "'Ab'", "''", "NULL", "'\xE4' || 'b'", "'ss'"},
       "CHAR(6)", {"'ab '", "'ab'", "'AB'", "'aeb'", "''", "'\xE4' || 'b'", "'\xDF'", "' ab'", "NULL"}},
      {"CHAR(4)", {"'ab'", "'x'"}, "VARCHAR(8)", {"'ab  '", "'ab'", "'x '", "'abc'"}},
      {"DATE", {"{d '2020-01-31'}", "NULL", "{d '1999-12-31'}"},
       "DATE", {"{d '2020-01-31'}", "{d '2020-01-30'}", "NULL", "{d '1999-12-31'}", "{d '2020-01-31'}"}},
      {"TIMESTAMP", {"{ts '2024-02-29 10:11:12'}", "{ts '2024-02-29 00:00:00'}"},
       "TIMESTAMP", {"{ts '2024-02-29 10:11:12'}", "{ts '2024-02-29 10:11:13'}", "{ts '2024-02-29 00:00:00'}"}},
      {"TIME", {"{t '08:00:00'}", "{t '23:59:59'}"}, "TIME", {"{t '08:00:00'}", "{t '08:00:01'}", "{t '23:59:59'}"}},
      // Kinds whose equality is not the key's: the grouping answers no such
      // probe and the table is read as before.
      {"TIMESTAMP", {"{ts '2020-01-31 00:00:00'}", "{ts '2020-01-31 10:00:00'}"}, "DATE",
       {"{d '2020-01-31'}", "{d '2020-02-01'}", "{d '2020-01-31'}"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    SCOPED_TRACE(std::string(c.outerType) + " with " + c.innerType);
    const std::string a = "TA" + std::to_string(n), b = "TB" + std::to_string(n);
    fill(a, c.outerType, c.outer);
    fill(b, c.innerType, c.inner);
    const std::string select = "SELECT L.ID, R.ID, R.V FROM " + a + " L, " + b + " R";
    expectAsScanned(select + " WHERE R.V = L.V", "R hashed by R.V\n");
    // A filter puts R first: L is grouped, the kinds change sides.
    expectAsScanned(select + " WHERE R.V = L.V AND R.ID > 0", "L hashed by L.V\n");
    expectAsScanned(select + ", " + a + " M WHERE R.V = M.V AND L.ID = 0", "R hashed by R.V\n");
    // Filters on both: the inner one's records it refuses are not grouped.
    expectAsScanned(select + " WHERE R.V = L.V AND R.ID <> 1 AND L.ID <> 1", "hashed by");
  }
}

TEST_F(HashedJoin, OuterJoinsAndSelfJoinsKeepTheirRows) {
  fill("P", "INTEGER", {"1", "2", "NULL"});
  fill("Q", "INTEGER", {"2", "5", "2", "1", "NULL", "7"});
  std::string plan;
  // Every row of P, with NULLs where Q has no partner (NULL equals NULL).
  EXPECT_EQ(rows("SELECT P.ID, Q.ID FROM P, Q WHERE P.V = Q.V(+)", &plan),
            (Lines{"0|3", "1|0", "1|2", "2|4"}));
  EXPECT_NE(plan.find("Q (+) hashed by Q.V\n"), std::string::npos) << plan;
  fill("R", "INTEGER", {"5", "4", "7", "NULL", "2"});
  expectAsScanned("SELECT R.ID, Q.ID FROM R, Q WHERE R.V = Q.V(+)", "Q (+) hashed by Q.V\n");
  // A table joined with itself: two readers of one table file.
  expectAsScanned("SELECT Q1.ID, Q2.ID FROM Q Q1, Q Q2 WHERE Q2.V = Q1.V + 0", "Q2 hashed by Q2.V\n");
  expectAsScanned("SELECT Q1.ID, Q2.ID, Q3.ID FROM P Q1, Q Q2, Q Q3 WHERE Q2.V = Q1.V AND Q3.V = Q2.V",
                  "Q3 hashed by Q3.V\n");
}

// The grouping is of the table as it was read: a run after a change, a
// change of the running transaction and the statement's own changes all
// find the rows the scan finds.
TEST_F(HashedJoin, TheGroupingFollowsChangesOfTheTable) {
  fill("P", "INTEGER", {"1", "2"});
  fill("Q", "INTEGER", {"2", "5", "2", "1"});
  const std::string query = "SELECT P.ID, Q.ID FROM P, Q WHERE Q.V = P.V";
  ASSERT_TRUE(db.prepare(query));
  Lines got;
  ASSERT_EQ(db.executePrepared({}, &got).error, "");
  EXPECT_EQ(got, (Lines{"0|3", "1|0", "1|2"}));
  ASSERT_EQ(db.run("INSERT INTO Q (ID, V) VALUES (9, 1)").count, 1);
  ASSERT_EQ(db.run("UPDATE Q SET V = 7 WHERE ID = 0").count, 1);
  got.clear();
  ASSERT_EQ(db.executePrepared({}, &got).error, "");
  EXPECT_EQ(got, (Lines{"0|3", "0|9", "1|2"}));
  ASSERT_EQ(db.run("BEGIN TRANSACTION").error, "");
  ASSERT_EQ(db.run("DELETE FROM Q WHERE ID = 3").count, 1);
  ASSERT_EQ(db.run("INSERT INTO Q (ID, V) VALUES (10, 2)").count, 1);
  EXPECT_EQ(rows(query), (Lines{"0|9", "1|2", "1|10"}));
  ASSERT_EQ(db.run("ROLLBACK").error, "");
  got.clear();
  ASSERT_EQ(db.executePrepared({}, &got).error, "");
  EXPECT_EQ(got, (Lines{"0|3", "0|9", "1|2"}));

  // An UPDATE and a DELETE whose subquery joins the table they change:
  // each row's test sees the changes made before it, as the scan does.
  for (const char* table : {"SA", "SB"}) fill(table, "INTEGER", {"1", "2", "3", "2", "4", "1", "5"});
  expectChangeAsScanned("UPDATE @ SET V = V + 1 WHERE ID IN (SELECT W.ID FROM P, @ W WHERE W.V = P.V)", "SA", "SB");
  expectChangeAsScanned("DELETE FROM @ WHERE EXISTS (SELECT P.ID FROM P, @ W WHERE W.V = P.V + 1 AND W.ID = @.ID + 1)",
                        "SA", "SB");
  EXPECT_NE(db.rows("SA").size(), 7u);
}

// The key may be an expression of the inner table's columns (operators and
// UPPER/LOWER over them and constants): the rows are those the scan and
// SQLite give, with and without NULLs among the keys (the engine's own
// rule for NULL is the scan's; SQLite sees no NULL key).
TEST_F(HashedJoin, ExpressionKeysFindTheRowsTheScanAndSQLiteFind) {
  sqlite3* lite = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
  const auto both = [&](const std::string& sql) {
    ASSERT_EQ(db.run(sql).error, "") << sql;
    sqliteExec(lite, sql);
  };
  both("CREATE TABLE P (ID INTEGER, TX VARCHAR(8), NV INTEGER, DV NUMERIC(8,2))");
  both("CREATE TABLE Q (ID INTEGER, UX VARCHAR(8), MV INTEGER)");
  for (int i = 0; i < 30; ++i) {
    both("INSERT INTO P (ID, TX, NV, DV) VALUES (" + std::to_string(i) + ", 'a" + std::to_string(i % 7) + "', " +
         std::to_string(i % 9) + ", " + std::to_string(i % 5) + ".5)");
  }
  for (int i = 0; i < 8; ++i) {
    both("INSERT INTO Q (ID, UX, MV) VALUES (" + std::to_string(i) + ", 'A" + std::to_string(i) + "', " + std::to_string(i) +
         ")");
  }
  const struct {
    const char* sql;
    const char* sqlite;    // null: the same text
    const char* planLine;  // of the inner table
  } cases[] = {
      {"SELECT P.ID, Q.ID FROM P, Q WHERE UPPER(P.TX) = Q.UX AND Q.ID > 2", nullptr, "P hashed by upper(P.TX)\n"},
      {"SELECT P.ID, Q.ID FROM P, Q WHERE P.NV + 1 = Q.MV AND Q.ID > 2", nullptr, "P hashed by P.NV + 1\n"},
      {"SELECT P.ID, Q.ID FROM P, Q WHERE P.NV + 1 = Q.MV + 0", nullptr, "P hashed by P.NV + 1\n"},
      {"SELECT P.ID, Q.ID FROM P, Q WHERE P.TX || 'z' = LOWER(Q.UX) || 'z'", nullptr, "P hashed by P.TX || 'z'\n"},
      {"SELECT P.ID, Q.ID FROM P, Q WHERE P.DV * 2 = Q.MV AND Q.ID > 0", nullptr, "P hashed by P.DV * 2\n"},
      {"SELECT P.ID, Q.ID FROM P, Q WHERE 12 / (P.NV + 1) - 1 = Q.MV AND Q.ID > 0", nullptr,
       "P hashed by 12 / (P.NV + 1) - 1\n"},
      {"SELECT Q.ID, P.ID FROM Q, P WHERE Q.MV = P.NV(+) + 1", "SELECT Q.ID, P.ID FROM Q LEFT JOIN P ON Q.MV = P.NV + 1",
       "P (+) hashed by P.NV + 1\n"},
      {"SELECT Q.ID, P.ID FROM Q, P WHERE Q.UX = UPPER(P.TX(+))", "SELECT Q.ID, P.ID FROM Q LEFT JOIN P ON Q.UX = UPPER(P.TX)",
       "P (+) hashed by upper(P.TX)\n"},
      // A column is preferred to an expression; a function not listed
      // leaves the table to the scan.
      {"SELECT P.ID, Q.ID FROM P, Q WHERE P.NV + 1 = Q.MV AND P.ID = Q.ID + 17 AND Q.ID > 0", nullptr, "P hashed by P.ID\n"},
      {"SELECT P.ID, Q.ID FROM P, Q WHERE ABS(P.NV) = Q.MV AND Q.ID > 0", nullptr, "P\n"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.sql);
      expectAsScanned(c.sql, c.planLine);
      if (round > 0) continue;
      std::string error;
      const Rows lite_rows = sqliteRows(lite, c.sqlite != nullptr ? c.sqlite : c.sql, &error);
      ASSERT_EQ(error, "");
      Rows got = splitRows(rows(c.sql));
      for (auto& row : got) {
        for (std::string& cell : row) cell = cell.empty() ? "NULL" : cell;
      }
      EXPECT_EQ(normalised(got, false), normalised(lite_rows, false));
      EXPECT_FALSE(lite_rows.empty());
    }
    // NULL keys on both sides, and texts padded with blanks.
    ASSERT_EQ(db.run("INSERT INTO P (ID, TX, NV, DV) VALUES (40, NULL, NULL, NULL)").error, "");
    ASSERT_EQ(db.run("INSERT INTO P (ID, TX, NV, DV) VALUES (41, 'a1 ', 0, 0)").error, "");
    ASSERT_EQ(db.run("INSERT INTO Q (ID, UX, MV) VALUES (40, NULL, NULL)").error, "");
    ASSERT_EQ(db.run("INSERT INTO Q (ID, UX, MV) VALUES (41, 'A1  ', 1)").error, "");
  }
  sqlite3_close(lite);
}

// A view or a query in FROM that the join cannot merge makes its rows once
// a run; those rows are grouped as a table's records are, for inner and
// outer joins, and give the rows the scan gives in the same order. Rows
// made anew for every start (a query reading an enclosing query's row) are
// read as before.
TEST_F(HashedJoin, RowsOfViewsAndQueriesInFromAreGroupedAsRecordsAre) {
  fill("P", "INTEGER", {"1", "2", "NULL", "7", "2", "3"});
  fill("Q", "INTEGER", {"2", "5", "2", "1", "NULL", "7", "3", "2"});
  fill("R", "INTEGER", {"5", "2", "9", "NULL", "1", "2"});
  for (const char* view :
       {"CREATE VIEW VJ (PI, QI, QV) AS SELECT P.ID, Q.ID, Q.V FROM P, Q WHERE P.V = Q.V",
        "CREATE VIEW VO (PI, QV) AS SELECT P.ID, Q.V FROM P, Q WHERE P.V = Q.V(+)",
        "CREATE VIEW VG (K, N, S) AS SELECT V, COUNT(*), SUM(ID) FROM Q GROUP BY V",
        "CREATE VIEW VH (K, N) AS SELECT V, COUNT(*) FROM R GROUP BY V",
        "CREATE VIEW VF (E, F) AS SELECT Q.V, P.ID FROM P, Q WHERE P.V <= Q.V(+)"}) {
    ASSERT_EQ(db.run(view).error, "") << view;
  }
  const struct {
    const char* sql;
    const char* planLine;
  } cases[] = {
      {"SELECT R.ID, VJ.PI, VJ.QI FROM R, VJ WHERE R.V = VJ.QV(+)", "VJ (+) hashed by QV\n"},
      {"SELECT R.ID, VJ.PI FROM R, VJ WHERE VJ.QV = R.V", "hashed by"},
      {"SELECT VX.PI, VY.PI, VY.QI FROM VO VX, VJ VY WHERE VX.QV = VY.QV(+)", "VY (+) hashed by QV\n"},
      {"SELECT R.ID, VG.N, VG.S FROM R, VG WHERE R.V = VG.K(+)", "VG (+) hashed by K\n"},
      {"SELECT VG.K, VG.N, VH.N FROM VG, VH WHERE VG.K = VH.K", "hashed by K\n"},
      {"SELECT R.ID, DQ.C FROM R, (SELECT V AS K, COUNT(*) AS C FROM Q GROUP BY V) DQ WHERE DQ.K = R.V + 0",
       "hashed by"},
      {"SELECT R.ID, DQ.C FROM R, (SELECT V AS K, COUNT(*) AS C FROM Q GROUP BY V) DQ WHERE R.V = DQ.K(+)",
       "DQ (+) hashed by K\n"},
      {"SELECT COUNT(*), COUNT(VB.F) FROM VF VA, Q C, VF VB WHERE VA.E = C.V AND VA.E = VB.F(+)", "VB (+) hashed by F\n"},
      // A key computed from the view's columns, and a filter on them.
      {"SELECT R.ID, VG.N FROM R, VG WHERE R.V = VG.K(+) + 1", "VG (+) hashed by K + 1\n"},
      {"SELECT R.ID, VG.N FROM R, VG WHERE R.V = VG.K AND VG.N > 1", "hashed by"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    expectAsScanned(c.sql, c.planLine);
  }
  // Without a condition the join puts the one of fewer rows first; a view
  // counts by the rows it makes: more than R's six for the distinct pairs
  // of P and Q, fewer for the groups of VG.
  ASSERT_EQ(db.run("CREATE VIEW VD (PI, QI) AS SELECT DISTINCT P.ID, Q.ID FROM P, Q").error, "");
  for (const auto& [sql, head] : {std::pair{"SELECT COUNT(*) FROM VD, R", "R\n"}, {"SELECT COUNT(*) FROM R, VG", "VG\n"}}) {
    std::string plan;
    EXPECT_EQ(rows(sql, &plan).size(), 1u);
    EXPECT_EQ(plan.rfind(head, 0), 0u) << sql << "\n" << plan;
  }

  // Correlated to the row of an enclosing query: made anew for each, read
  // as before.
  std::string plan;
  const std::string correlated =
      "SELECT P.ID FROM P WHERE EXISTS (SELECT R.ID FROM R, (SELECT Q.ID AS K FROM Q WHERE Q.V = P.V) DQ "
      "WHERE DQ.K = R.ID)";
  const Lines got = rows(correlated, &plan);
  EXPECT_EQ(plan.find("hashed"), std::string::npos) << plan;
  SQLIterator::setJoinHashing(false);
  EXPECT_EQ(got, rows(correlated));
  SQLIterator::setJoinHashing(true);
  EXPECT_FALSE(got.empty());

  // A prepared query makes the view's rows anew at each run: changes of
  // its tables between the runs are found.
  ASSERT_TRUE(db.prepare("SELECT R.ID, VG.N FROM R, VG WHERE R.V = VG.K(+)"));
  Lines first, second;
  ASSERT_EQ(db.executePrepared({}, &first).error, "");
  ASSERT_EQ(db.run("INSERT INTO Q (ID, V) VALUES (20, 9)").count, 1);
  ASSERT_EQ(db.executePrepared({}, &second).error, "");
  EXPECT_NE(first, second);
  EXPECT_EQ(second, rows("SELECT R.ID, VG.N FROM R, VG WHERE R.V = VG.K(+)"));
  SQLIterator::setJoinHashing(false);
  EXPECT_EQ(second, rows("SELECT R.ID, VG.N FROM R, VG WHERE R.V = VG.K(+)"));
}

// A computed key that cannot be had for a record (a NUMERIC beyond its
// digits) fails the query as the scan does, also when the record's own
// test refuses it (the scan tests the equality first).
TEST_F(HashedJoin, AKeyThatCannotBeHadFailsTheQueryAsTheScanDoes) {
  fill("P", "INTEGER", {"0", "1", "2", "3"});
  fill("Q", "INTEGER", {"1", "2"});
  const std::string select = "SELECT Q.ID, P.ID FROM Q, P WHERE ";
  for (const char* own : {"", "100 < P.ID(+) AND "}) {
    for (const char* factor : {"4", "4000000000000000000"}) {
      const std::string text = select + own + "Q.V = P.V(+) * " + factor;
      SCOPED_TRACE(text);
      std::vector<std::string> hashed, scanned;
      std::string plan;
      const std::string error = db.query(text, &hashed, &plan).error;
      SQLIterator::setJoinHashing(false);
      EXPECT_EQ(db.query(text, &scanned).error, error);
      SQLIterator::setJoinHashing(true);
      EXPECT_EQ(hashed, scanned);
      EXPECT_EQ(error, factor[1] == '\0' ? "" : "Numeric Overflow [813]");
      if (error.empty()) { EXPECT_NE(plan.find("P (+) hashed by P.V * 4\n"), std::string::npos) << plan; }
    }
  }
}

}  // namespace
}  // namespace lomasql::querytest
