// A query over one stored table may read its records in place (the record
// loop) instead of through the iterator chain: it must give the rows,
// values, types and order the chain gives. Each case runs both ways and the
// rows are compared with their types; the cases are where the two could
// part: blank fields (NULL, which sorts below every value), negative and
// zero numbers, whole and decimal fields against INTEGER and NUMERIC
// constants and parameters, DATE fields against dates as stored, AND/OR, deleted records, the record number and
// memo columns (read from the positioned record), conditions the loop
// leaves to the chain, the transaction's own changes, an enciphered table,
// and a prepared query run again after a commit.
#include <algorithm>

#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::querytest {
namespace {

// Enough rows for several runs of records, with deleted ones among them;
// the session is left in a transaction of its own (no change yet).
void loadRecords(testing::SqlSession& session, const char* create) {
  ASSERT_EQ(session.run(create).error, "");
  ASSERT_EQ(session.run("BEGIN").error, "");
  for (int i = 0; i < 1500; ++i) {
    const std::string n = i % 17 == 0 ? "NULL" : std::to_string(i % 300 - 150);
    const std::string a = i % 13 == 0 ? "NULL" : std::to_string(i % 41 - 20) + "." + std::to_string(i % 4 * 25);
    const std::string c = i % 11 == 0 ? "NULL" : "'c" + std::to_string(i % 7) + "'";
    const std::string m = i % 5 == 0 ? "NULL" : "'memo " + std::to_string(i) + "'";
    ASSERT_EQ(session.run("INSERT INTO RL (N, A, W, C, M) VALUES (" + n + ", " + a + ", " + std::to_string(i) + ", " + c +
                          ", " + m + ")")
                  .error,
              "");
  }
  ASSERT_EQ(session.run("DELETE FROM RL WHERE W > 700 AND W < 760").error, "");
  ASSERT_EQ(session.run("COMMIT").error, "");
}

constexpr const char* kCreate =
    "CREATE TABLE RL (N INTEGER, A NUMERIC(8,2), W NUMERIC(12,0), C CHAR(6), M TEXT, K INTEGER INDEX)";

struct LoopCase {
  const char* sql;
  bool loops;  // whether the record loop reads it
};

// The rows a query gives with the record loop off (the chain) and on; the
// loop (counted by runs: the record loop or the aggregate loop) must have
// run exactly when expected.
void expectSameRows(testing::SqlSession& session, const std::vector<LoopCase>& cases,
                    uint64_t (*runs)() = &SQLQuery::recordLoopRuns) {
  session.setTypedCells(true);
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> chain;
    SQLQuery::setRecordLoop(false);
    ASSERT_EQ(session.query(c.sql, &chain).error, "");
    SQLQuery::setRecordLoop(true);
    const uint64_t before = runs();
    std::vector<std::string> looped;
    ASSERT_EQ(session.query(c.sql, &looped).error, "");
    EXPECT_EQ(runs() - before, c.loops ? 1u : 0u);
    EXPECT_EQ(looped, chain);
    EXPECT_FALSE(chain.empty());
  }
}

// The INTEGERs a query reads from records are held as numbers in the
// result rows until a reader asks for their values: every query shape reads
// them back exactly, with their type (4), the widest a field holds, NULLs,
// values beyond 32 bits (NUMERIC, 2) and a column read twice; sorted, as a
// subquery's rows, merged, grouped and made distinct.
TEST(RecordLoop, StoredIntegersReadBackInEveryQueryShape) {
  testing::SqlSession session;
  ASSERT_EQ(session.run("CREATE TABLE HELD (K INTEGER, G INTEGER, S CHAR(4))").error, "");
  const char* const rows[] = {"1, 2147483647, 'a'", "2, -999999999, 'b'", "3, 0, 'a'",        "4, NULL, 'c'",
                              "5, 3000000000, 'b'", "6, 4, 'a'",          "7, 2147483647, 'c'", "-8, -7, NULL"};
  for (const char* r : rows) ASSERT_EQ(session.run(std::string("INSERT INTO HELD (K, G, S) VALUES (") + r + ")").error, "");
  session.setTypedCells(true);
  struct Case {
    const char* sql;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT K, G FROM HELD WHERE K > 0 OR K < 0",
       {"1:I|2147483647:I", "2:I|-999999999:I", "3:I|0:I", "4:I|NULL:I", "5:I|3000000000:N", "6:I|4:I",
        "7:I|2147483647:I", "-8:I|-7:I"}},
      {"SELECT G, K, S FROM HELD ORDER BY G DESC, K",
       {"3000000000:N|5:I|b:C", "2147483647:I|1:I|a:C", "2147483647:I|7:I|c:C", "4:I|6:I|a:C", "0:I|3:I|a:C",
        "-7:I|-8:I|NULL:C", "-999999999:I|2:I|b:C", "NULL:I|4:I|c:C"}},
      {"SELECT K, K FROM HELD ORDER BY 1 DESC", {"7:I|7:I", "6:I|6:I", "5:I|5:I", "4:I|4:I", "3:I|3:I", "2:I|2:I", "1:I|1:I",
                                               "-8:I|-8:I"}},
      {"SELECT K FROM HELD WHERE K IN (SELECT H.G FROM HELD H) ORDER BY K", {"4:I"}},
      {"SELECT K FROM HELD WHERE K > ALL (SELECT H.G FROM HELD H WHERE H.G < 5) ORDER BY K", {"5:I", "6:I", "7:I"}},
      {"SELECT K FROM HELD WHERE K > 5 UNION SELECT G FROM HELD WHERE G < 5",
       {"6:I", "NULL:I", "-999999999:I", "-7:I", "0:I", "4:I", "7:I"}},
      {"SELECT G FROM HELD INTERSECT SELECT K + 0 FROM HELD", {"4:I"}},
      {"SELECT DISTINCT G FROM HELD ORDER BY 1",
       {"NULL:I", "-999999999:I", "-7:I", "0:I", "4:I", "2147483647:I", "3000000000:N"}},
      {"SELECT S, COUNT(*), MAX(K) FROM HELD GROUP BY S", {"NULL:C|1:I|-8:I", "a:C|3:I|6:I", "b:C|2:I|5:I", "c:C|2:I|7:I"}},
  };
  // The type codes: I an INTEGER, N a NUMERIC, C a CHAR.
  auto typed = [](std::vector<std::string> lines) {
    const std::pair<const char*, const char*> codes[] = {{":I", ":268435457"}, {":N", ":268435464"}, {":C", ":536870976"}};
    for (std::string& line : lines) {
      for (const auto& [mark, code] : codes) {
        for (size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at + 1)) {
          line.replace(at, 2, code);
        }
      }
    }
    return lines;
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    ASSERT_EQ(session.query(c.sql, &got).error, "") << c.sql;
    EXPECT_EQ(got, typed(c.rows)) << c.sql;
  }
}

// The rows of a plain query read by the loop for a result set are held
// packed (numbers and texts as bytes, other values as their objects) and
// read back through a window row: every field kind reads back as the
// chain's rows give it, with its type, sorted by each kind of column, also
// beside a subquery (whose own rows are list rows).
TEST(RecordLoop, PackedRowsOfEveryFieldKindReadAsTheChainsRows) {
  testing::SqlSession session;
  ASSERT_EQ(session.run("CREATE TABLE PK (I INTEGER, W NUMERIC(12,0), N NUMERIC(10,3), C CHAR(8), SHIPPED DATE, FLAG BIT, "
                        "STAMP TIMESTAMP, M TEXT)")
                .error,
            "");
  const char* const ints[] = {"0", "-1", "127", "-128", "128", "32767", "-32769", "2147483647", "-999999999", "NULL"};
  const char* const wides[] = {"3000000000", "-5", "NULL", "99999999999", "0"};
  const char* const texts[] = {"'a  '", "'a'", "''", "NULL", "'\x84rger'", "'aerger'", "'ZEBRA'", "'zebra'",
                               "'x y'", "'\xE1'"};
  const std::string longMemo = "'" + std::string(300, 'm') + "'";
  for (int i = 0; i < 60; ++i) {
    const std::string memo = i % 4 == 0 ? "NULL" : i % 4 == 1 ? "''" : i % 4 == 2 ? longMemo + " || '" + std::to_string(i) + "'" : "'memo " + std::to_string(i % 7) + "'";
    const std::string sql = std::string("INSERT INTO PK (I, W, N, C, SHIPPED, FLAG, STAMP, M) VALUES (") + ints[i % 10] + ", " +
                            wides[i % 5] + ", " + (i % 6 == 0 ? "NULL" : std::to_string(i % 9 - 4) + ".125") + ", " +
                            texts[(i * 7) % 10] + ", " + (i % 8 == 0 ? "NULL" : "{d '2001-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + "'}") +
                            ", " + (i % 3 == 0 ? "NULL" : i % 2 == 0 ? "B'0'" : "B'1'") + ", " +
                            (i % 5 == 0 ? "NULL" : "{ts '2001-01-0" + std::to_string(1 + i % 9) + " 10:0" + std::to_string(i % 10) + ":00'}") + ", " + memo + ")";
    ASSERT_EQ(session.run(sql).error, "") << sql;
  }
  expectSameRows(session, {
      {"SELECT * FROM PK", true},
      {"SELECT I, W, C FROM PK ORDER BY C, I", true},
      {"SELECT C, I FROM PK ORDER BY C DESC, I DESC", true},
      {"SELECT I, M FROM PK ORDER BY M, I", true},
      {"SELECT SHIPPED, I, C FROM PK ORDER BY SHIPPED, I", true},
      {"SELECT N, W, I FROM PK ORDER BY N DESC, W, I", true},
      {"SELECT W, I FROM PK ORDER BY W, I", true},
      {"SELECT FLAG, STAMP, I FROM PK ORDER BY FLAG, STAMP, I", true},
      {"SELECT I, 'k', 7 FROM PK WHERE I > 0 ORDER BY I DESC", true},
      {"SELECT C FROM PK WHERE C IN (SELECT P.C FROM PK P WHERE P.I > 0) ORDER BY C", true},
      {"SELECT DISTINCT C FROM PK ORDER BY 1", false},
  });
}

TEST(RecordLoop, GivesTheRowsOfTheChain) {
  testing::SqlSession session;
  loadRecords(session, kCreate);
  expectSameRows(session, {
      {"SELECT W FROM RL WHERE A > 1.5", true},
      {"SELECT N, A, W, C FROM RL WHERE A >= -3.25 AND A < 4", true},
      {"SELECT * FROM RL WHERE N = 7 OR A <= -19.75", true},
      {"SELECT W, N FROM RL WHERE N <> 3 AND (A = 0 OR A > 19)", true},
      {"SELECT A, N FROM RL WHERE NOT (N > -140)", true},
      {"SELECT C, A, W FROM RL WHERE A > 1 ORDER BY C, W DESC", true},
      // Blank fields read as NULL, which is below every value.
      {"SELECT W, A FROM RL WHERE A < 100", true},
      {"SELECT W FROM RL WHERE N <= -150 OR N > 148", true},
      {"SELECT W, N FROM RL WHERE W > 1400", true},
      // Whole fields against a NUMERIC constant are left to the chain.
      {"SELECT W FROM RL WHERE N > 140.5", false},
      {"SELECT W, A FROM RL WHERE A > 19", true},
      {"SELECT W, 'x', 5 FROM RL WHERE A = 1.25", true},
      {"SELECT W, N, A FROM RL", true},
      // The record number and memo fields come from the positioned record.
      {"SELECT OBJECTID, W FROM RL WHERE N > 140", true},
      {"SELECT M, W FROM RL WHERE A > 18", true},
      // Left to the chain: a text condition, an expression, an index, DISTINCT,
      // aggregates.
      {"SELECT W FROM RL WHERE C = 'c3'", false},
      {"SELECT W + 1 FROM RL WHERE A > 18", false},
      {"SELECT W FROM RL WHERE K IS NULL AND A > 19", false},
      {"SELECT DISTINCT N FROM RL WHERE A > 18", false},
      {"SELECT COUNT(*), SUM(A) FROM RL WHERE A > 1", false},
  });
}

// Aggregates alone read in place give the chain's one row: NULLs (blank
// fields) skipped by COUNT, MIN and MAX and counted by COUNT(*), exact
// sums of whole and decimal fields, MIN and MAX of numbers, texts, memos
// and the record number, filters the records' bytes answer and those the
// condition decides, no record passing, a node listed twice.
TEST(RecordLoop, AggregatesAloneGiveTheRowOfTheChain) {
  testing::SqlSession session;
  loadRecords(session, kCreate);
  expectSameRows(session,
                 {
                     {"SELECT COUNT(*), COUNT(N), COUNT(A), COUNT(W), COUNT(C), COUNT(M) FROM RL", true},
                     {"SELECT SUM(N), SUM(A), SUM(W), AVG(N), AVG(A), AVG(W) FROM RL", true},
                     {"SELECT MIN(N), MAX(N), MIN(A), MAX(A), MIN(W), MAX(W) FROM RL", true},
                     {"SELECT MIN(C), MAX(C), MIN(M), MAX(M), MAX(OBJECTID), COUNT(OBJECTID) FROM RL", true},
                     {"SELECT COUNT(*), SUM(A), MIN(N), MAX(A) FROM RL WHERE A > 1", true},
                     {"SELECT COUNT(N), SUM(N), MAX(W) FROM RL WHERE N < -100 OR A >= 19.5", true},
                     {"SELECT COUNT(*), SUM(A), MIN(A), MAX(N) FROM RL WHERE A > 100", true},
                     {"SELECT SUM(A) AS S, COUNT(*), SUM(A), COUNT(1), SUM(2), MAX('x') FROM RL", true},
                     // Left to the chain: a text condition, DISTINCT, an expression, grouping.
                     {"SELECT COUNT(*), SUM(A) FROM RL WHERE C = 'c3'", false},
                     {"SELECT COUNT(DISTINCT N), SUM(A) FROM RL", false},
                     {"SELECT SUM(A + 1), COUNT(*) FROM RL", false},
                     {"SELECT N, SUM(A) FROM RL GROUP BY N", false},
                     {"SELECT SUM(A) FROM RL HAVING COUNT(*) > 1", false},
                 },
                 &SQLQuery::aggregateLoopRuns);
}

// Sums and extremes where a number's reading could part from its
// constant's: INTEGER sums past 32 bits (which go on as exact NUMERIC
// values), fractions summed exactly, negative zero, equal extremes and
// texts equal but for case (the first one stays), a first record without
// a value, and a NUMERIC sum past its bound, which fails the query in both
// ways with the same error.
TEST(RecordLoop, AggregateSumsAndExtremesAreTheConstantsOwn) {
  testing::SqlSession session;
  ASSERT_EQ(session.run("CREATE TABLE RS (I INTEGER, A NUMERIC(8,2), Y NUMERIC(17,2), S CHAR(4))").error, "");
  const char* const rows[] = {
      "NULL, NULL, NULL, NULL", "2147483647, 0.10, 1.5, 'ab'", "2147483647, 0.20, 123456789012345.67, 'AB'",
      "-5, -0.00, -0.01, 'Ab'", "-5, 0.30, NULL, 'b'", "NULL, 99999.99, 2.25, NULL", "7, -99999.99, -1.5, 'aB'",
  };
  for (const char* values : rows) {
    ASSERT_EQ(session.run(std::string("INSERT INTO RS (I, A, Y, S) VALUES (") + values + ")").error, "") << values;
  }
  expectSameRows(session,
                 {
                     {"SELECT SUM(I), AVG(I), COUNT(I), SUM(A), AVG(A), SUM(Y) FROM RS", true},
                     {"SELECT MIN(I), MAX(I), MIN(A), MAX(A), MIN(Y), MAX(Y), MIN(S), MAX(S) FROM RS", true},
                     {"SELECT SUM(I), MIN(A), MAX(Y) FROM RS WHERE A >= -0.001", true},
                 },
                 &SQLQuery::aggregateLoopRuns);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(session.run("INSERT INTO RS (I, A, Y) VALUES (1, 1, 999999999999999.99)").error, "");
  }
  session.setTypedCells(true);
  for (const bool loop : {false, true}) {
    SQLQuery::setRecordLoop(loop);
    const uint64_t before = SQLQuery::aggregateLoopRuns();
    std::vector<std::string> sum;
    EXPECT_EQ(session.query("SELECT SUM(Y), COUNT(*) FROM RS", &sum).error, "Numeric Overflow [813]") << loop;
    EXPECT_EQ(SQLQuery::aggregateLoopRuns() - before, loop ? 1u : 0u);
    SQLQuery::setRecordLoop(true);
  }
}

TEST(RecordLoop, LeavesTheTransactionsOwnChangesToTheChain) {
  testing::SqlSession session;
  loadRecords(session, kCreate);
  ASSERT_EQ(session.run("BEGIN").error, "");
  ASSERT_EQ(session.run("INSERT INTO RL (N, A, W) VALUES (5, 7.5, 9001)").error, "");
  ASSERT_EQ(session.run("UPDATE RL SET A = 8.5 WHERE W = 20").error, "");
  ASSERT_EQ(session.run("DELETE FROM RL WHERE W = 21").error, "");
  expectSameRows(session, {{"SELECT W, A FROM RL WHERE A > 7", false}});
  ASSERT_EQ(session.run("COMMIT").error, "");
  expectSameRows(session, {{"SELECT W, A FROM RL WHERE A > 7", true}});
  ASSERT_EQ(session.run("BEGIN").error, "");
  ASSERT_EQ(session.run("UPDATE RL SET A = 9.5 WHERE W = 30").error, "");
  expectSameRows(session, {{"SELECT COUNT(*), SUM(A), MAX(A) FROM RL WHERE A > 7", false}}, &SQLQuery::aggregateLoopRuns);
  ASSERT_EQ(session.run("COMMIT").error, "");
  expectSameRows(session, {{"SELECT COUNT(*), SUM(A), MAX(A) FROM RL WHERE A > 7", true}}, &SQLQuery::aggregateLoopRuns);
}

TEST(RecordLoop, ReadsAnEncipheredTable) {
  testing::SqlSession session;
  loadRecords(session,
              "CREATE ENCODED ('geheim1', 'AES') TABLE RL (N INTEGER, A NUMERIC(8,2), W NUMERIC(12,0), C CHAR(6), M TEXT)");
  expectSameRows(session, {{"SELECT W, N, C, M FROM RL WHERE A > 10 OR N < -100", true}});
}

TEST(RecordLoop, PreparedQuerySeesParametersAndLaterCommits) {
  testing::SqlSession session;
  loadRecords(session, kCreate);
  session.setTypedCells(true);
  ASSERT_TRUE(session.prepare("SELECT W, A FROM RL WHERE A > ? AND N < ?"));
  const auto run = [&](bool loop, const char* bound, int32_t below) {
    SQLQuery::setRecordLoop(loop);
    std::vector<std::string> rows;
    EXPECT_EQ(session.executePrepared({SQLNumConst::fromString(bound, 0), SQLIntConst::fromInt(below)}, &rows).error, "");
    SQLQuery::setRecordLoop(true);
    return rows;
  };
  const uint64_t before = SQLQuery::recordLoopRuns();
  EXPECT_EQ(run(true, "19.5", 0), run(false, "19.5", 0));
  EXPECT_EQ(run(true, "-2", 100), run(false, "-2", 100));
  ASSERT_EQ(session.run("UPDATE RL SET A = 99 WHERE W < 50").error, "");
  ASSERT_EQ(session.run("DELETE FROM RL WHERE W > 1000").error, "");
  ASSERT_EQ(session.run("COMMIT").error, "");
  const std::vector<std::string> after = run(true, "19.5", 0);
  EXPECT_EQ(after, run(false, "19.5", 0));
  // The update shows: W = 0 now has A = 99.
  EXPECT_NE(std::find_if(after.begin(), after.end(), [](const std::string& row) { return row.rfind("0:", 0) == 0 && row.find("|99:") != std::string::npos; }), after.end());
  EXPECT_EQ(SQLQuery::recordLoopRuns() - before, 3u);
}

// Numbers at the edges of what a field's last eight bytes can hold: a
// fraction below zero, a point right behind the sign, whole parts that fill
// or overflow the eight bytes, fields of 8 to 16 bytes and wider, so that
// the filter's readers meet every form they take or leave to the general
// reading.
TEST(RecordLoop, NumbersAtTheEdgesOfAFieldsLastBytesFilterAsInTheChain) {
  testing::SqlSession session;
  ASSERT_EQ(session.run("CREATE TABLE RE (A NUMERIC(8,2), Q NUMERIC(14,3), R NUMERIC(17,1), I INTEGER, "
                        "J NUMERIC(16,0), W INTEGER)").error,
            "");
  const char* const numbers[][5] = {
      {"-0.25", "-0.001", "-0.5", "-7", "-1"},
      {"0", "0", "0", "0", "0"},
      {"0.01", "0.5", "123456.7", "9", "99999999"},
      {"-9999.99", "-9999.999", "-999999.9", "-9999999", "-9999999"},
      {"99999.99", "99999.5", "1234567.8", "99999999", "100000000"},
      {"-1234.5", "1234567.891", "-12345678.9", "-100000000", "-99999999"},
      {"12345.67", "-1234.567", "1", "2147483647", "12345678901"},
      {"5", "12", "-123456.5", "-214748364", "-123456789012"},
  };
  int w = 0;
  for (const auto& row : numbers) {
    ASSERT_EQ(session.run(std::string("INSERT INTO RE (A, Q, R, I, J, W) VALUES (") + row[0] + ", " + row[1] + ", " +
                          row[2] + ", " + row[3] + ", " + row[4] + ", " + std::to_string(w++) + ")")
                  .error,
              "");
  }
  expectSameRows(session, {
                              {"SELECT W, A FROM RE WHERE A > -0.3", true},
                              {"SELECT W, A FROM RE WHERE A < 0 OR A >= 12345.67", true},
                              {"SELECT W, Q FROM RE WHERE Q >= -0.001 AND Q < 99999.5", true},
                              {"SELECT W, Q FROM RE WHERE Q > 1000 OR Q < -1000", true},
                              {"SELECT W, R FROM RE WHERE R > -999999.9", true},
                              {"SELECT W, R FROM RE WHERE R BETWEEN -0.5 AND 123456.7", true},
                              {"SELECT W, I FROM RE WHERE I > -10000000 AND I < 100000000", true},
                              {"SELECT W, I FROM RE WHERE I = -7 OR I >= 99999999", true},
                              {"SELECT W, J FROM RE WHERE J < 0", true},
                              {"SELECT W, J FROM RE WHERE J > 99999998", true},
                              {"SELECT W, I, J, A FROM RE", true},
                          });
}

// DATE fields against dates, also where a field's bytes are no date the
// engine writes: a day past its month's end or 0, a month 0 (which may run
// on into a year before the first a date holds), blanks (NULL) and other
// bytes among the digits, a leap day in a year without one. A timestamp
// leaves the condition to the chain.
TEST(RecordLoop, DatesAsStoredFilterAsInTheChain) {
  testing::SqlSession session;
  ASSERT_EQ(session.run("CREATE TABLE RD (W INTEGER, SHIPPED DATE)").error, "");
  const char* const stored[] = {"19940230", "19940100", "10000100", "10000001", "1994 101", "        ", "1994010a",
                                "00000000", "19930229", "19960229", "99991231", "10000101", "19941231", "19950101",
                                " 9940601", "1994-6-1"};
  const int rows = static_cast<int>(std::size(stored)) * 2;
  for (int w = 0; w < rows; ++w) {
    const std::string day = std::to_string(1 + w % 28);
    ASSERT_EQ(session.run("INSERT INTO RD (W, SHIPPED) VALUES (" + std::to_string(w) + ", {d '1994-0" + std::to_string(1 + w % 9) +
                          "-" + (day.size() == 1 ? "0" : "") + day + "'})")
                  .error,
              "");
  }
  session.reconnect();
  // Every second record's date takes its bytes (the date is the last field).
  ASSERT_TRUE(testing::writeOverEverySecondRecord(session.dir().path() + "/rd.dbf", stored, 8));
  expectSameRows(session, {
                              {"SELECT W, SHIPPED FROM RD WHERE SHIPPED >= {d '1994-01-01'} AND SHIPPED < {d '1995-01-01'}", true},
                              {"SELECT W, SHIPPED FROM RD WHERE SHIPPED BETWEEN {d '1994-03-01'} AND {d '1994-03-02'}", true},
                              {"SELECT W, SHIPPED FROM RD WHERE SHIPPED < {d '1000-01-02'} OR SHIPPED > {d '9999-12-30'}", true},
                              {"SELECT W, SHIPPED FROM RD WHERE SHIPPED <> {d '1994-01-31'}", true},
                              {"SELECT W, SHIPPED FROM RD WHERE NOT (SHIPPED < {d '1994-12-31'})", true},
                              {"SELECT W, SHIPPED FROM RD WHERE SHIPPED <= {d '1996-02-29'} AND W > 3", true},
                              {"SELECT W, SHIPPED FROM RD WHERE SHIPPED = {d '1993-03-01'} OR SHIPPED > {d '1996-02-28'}", true},
                              {"SELECT W, SHIPPED FROM RD WHERE SHIPPED >= {ts '1994-03-01 00:00:00'}", false},
                          });
}

// A search by key reads its columns from the bytes of each record it finds
// (with the loop switched on): the rows are the chain's, also where a
// column needs the positioned record (memo, record number), a slot repeats
// another, and the transaction's own changes stand in for stored records.
TEST(RecordLoop, KeySearchesGiveTheRowsOfTheChain) {
  testing::SqlSession session;
  loadRecords(session, "CREATE TABLE RL (N INTEGER INDEX, A NUMERIC(8,2), W NUMERIC(12,0), C CHAR(6), M TEXT)");
  const std::vector<LoopCase> searches = {
      {"SELECT N, A, W, C FROM RL WHERE N = 7", false},
      {"SELECT A, A, N FROM RL WHERE N = -150", false},
      {"SELECT M, OBJECTID, A FROM RL WHERE N = 7", false},
      {"SELECT W + 1, C FROM RL WHERE N = 7", false},
      {"SELECT W, N FROM RL WHERE N BETWEEN 140 AND 149", false},
  };
  expectSameRows(session, searches);
  ASSERT_EQ(session.run("BEGIN").error, "");
  ASSERT_EQ(session.run("UPDATE RL SET A = 8.5, C = 'u', M = 'changed' WHERE N = 7").error, "");
  ASSERT_EQ(session.run("INSERT INTO RL (N, A, W, C) VALUES (7, 1.25, 9001, 'new')").error, "");
  ASSERT_EQ(session.run("DELETE FROM RL WHERE N = -150 AND W < 300").error, "");
  expectSameRows(session, searches);
  ASSERT_EQ(session.run("COMMIT").error, "");
  expectSameRows(session, searches);
}

// A key whose records lie far apart (each a long record, 23 records from
// the next) gives many hits a search, read a batch ahead at a time: the
// rows of the search are those of a scan, deleted records and the
// transaction's own changes among them, and an outer join counts them as
// the rows loaded make them.
TEST(RecordLoop, ManySparseKeyHitsGiveTheRowsOfAScan) {
  testing::SqlSession session;
  ASSERT_EQ(session.run("CREATE TABLE SP (K INTEGER INDEX, W INTEGER, PAD CHAR(200))").error, "");
  ASSERT_EQ(session.run("CREATE TABLE CK (K INTEGER INDEX)").error, "");
  ASSERT_EQ(session.run("BEGIN").error, "");
  constexpr int kRows = 2300;
  constexpr int kKeys = 23;
  for (int i = 0; i < kRows; ++i) {
    const std::string w = i % 10 == 0 ? "NULL" : std::to_string(i);
    ASSERT_EQ(session.run("INSERT INTO SP (K, W, PAD) VALUES (" + std::to_string(i % kKeys) + ", " + w + ", 'p')").error,
              "");
  }
  for (int k = 0; k < kKeys + 3; ++k) ASSERT_EQ(session.run("INSERT INTO CK (K) VALUES (" + std::to_string(k) + ")").error, "");
  ASSERT_EQ(session.run("DELETE FROM SP WHERE W >= 500 AND W < 560").error, "");
  ASSERT_EQ(session.run("COMMIT").error, "");
  const auto expectSearchesAsScans = [&session] {
    for (int k : {0, 5, 22}) {
      const std::string key = std::to_string(k);
      SCOPED_TRACE(key);
      std::vector<std::string> searched, scanned;
      ASSERT_EQ(session.query("SELECT W, K FROM SP WHERE K = " + key + " ORDER BY W", &searched).error, "");
      ASSERT_EQ(session.query("SELECT W, K FROM SP WHERE K + 0 = " + key + " ORDER BY W", &scanned).error, "");
      EXPECT_EQ(searched, scanned);
      EXPECT_GT(searched.size(), 50u);
    }
  };
  expectSearchesAsScans();
  std::vector<std::string> expected;
  for (int k = 0; k < kKeys + 3; ++k) {
    int values = 0, rows = 0;
    for (int i = k; k < kKeys && i < kRows; i += kKeys) {
      if (i >= 500 && i < 560 && i % 10 != 0) continue;  // deleted
      ++rows;
      values += i % 10 == 0 ? 0 : 1;
    }
    expected.push_back(std::to_string(k) + "|" + std::to_string(values) + "|" + std::to_string(rows == 0 ? 1 : rows));
  }
  std::vector<std::string> counted;
  ASSERT_EQ(session.query("SELECT CK.K, COUNT(SP.W), COUNT(*) FROM CK, SP WHERE CK.K = SP.K(+) GROUP BY CK.K "
                          "ORDER BY CK.K",
                          &counted)
                .error,
            "");
  EXPECT_EQ(counted, expected);
  ASSERT_EQ(session.run("BEGIN").error, "");
  ASSERT_EQ(session.run("DELETE FROM SP WHERE W > 1000 AND W < 1400").error, "");
  ASSERT_EQ(session.run("UPDATE SP SET K = 5 WHERE W > 1900 AND W < 1950").error, "");
  ASSERT_EQ(session.run("INSERT INTO SP (K, W, PAD) VALUES (22, 9000, 'n')").error, "");
  expectSearchesAsScans();
  ASSERT_EQ(session.run("ROLLBACK").error, "");
  expectSearchesAsScans();
}

}  // namespace
}  // namespace lomasql::querytest
