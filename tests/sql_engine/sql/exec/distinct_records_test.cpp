// A DISTINCT over columns of one whole table reads one record of each
// distinct stored content instead of every row: it must give the rows,
// values, types and order that reading every row gives. The cases are those
// where the two could part: NULL beside 0 (a blank field and a zero have
// different bytes and both must show), numbers whose stored texts differ
// but whose values are equal, texts equal under the collation, deleted
// records whose contents no live record has, the transaction's own
// uncommitted inserts, deletes and updates, an enciphered table, and
// queries the shortcut must leave alone (a WHERE, a join, aggregates).
#include "sql_engine/sql/exec/sql_query.h"
#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::querytest {
namespace {

const std::vector<TableSpec>& distinctTables() {
  static const std::vector<TableSpec> tables = {
      {"DS",
       {{"K", 0, true}, {"N", 0, false, "NUMERIC(8,2)"}, {"TX", 6}, {"DATUM", 0, false, "DATE"}},
       {{num(0), dec("1.5"), str("a"), null()},
        {null(), dec("0"), str("A"), null()},
        {num(3), dec("1.50"), str("b"), null()},
        {num(0), null(), str("a"), null()},
        {num(-2), dec("-0.5"), str("B"), null()},
        {null(), dec("1.5"), str("c"), null()},
        {num(3), dec("0.00"), str("a"), null()},
        {num(7), null(), str("C"), null()},
        {num(-2), dec("2"), str("b"), null()},
        {num(7), dec("-0.50"), str("c"), null()}}},
  };
  return tables;
}

struct DistinctCase {
  const char* sql;
  std::vector<std::string> rows;  // in the query's order
};

// Runs each case both ways, expecting the rows given.
void expectBothWays(testing::SqlSession& session, const std::vector<DistinctCase>& cases) {
  for (const bool arrival : {false, true}) {
    SQLQuery::setArrivalGrouping(arrival);
    for (const DistinctCase& c : cases) {
      SCOPED_TRACE(std::string(c.sql) + (arrival ? " (grouped as rows arrive)" : " (all rows stored)"));
      std::vector<std::string> rows;
      EXPECT_EQ(session.query(c.sql, &rows).error, "");
      EXPECT_EQ(rows, c.rows);
    }
  }
  SQLQuery::setArrivalGrouping(true);
}

TEST(DistinctRecords, GiveTheRowsOfReadingEveryRow) {
  testing::SqlSession session;
  loadTables(session, distinctTables());
  expectBothWays(session, {
      {"SELECT DISTINCT K FROM DS", {"NULL", "-2", "0", "3", "7"}},
      // 1.5 and 1.50, 0 and 0.00 are one value each, shown as first read.
      {"SELECT DISTINCT N FROM DS", {"NULL", "-0.50", "0.00", "1.5", "2"}},
      // Texts equal but for the case are one value under the collation:
      // the last one read shows.
      {"SELECT DISTINCT TX FROM DS", {"a", "b", "c"}},
      {"SELECT DISTINCT K, TX FROM DS", {"NULL|A", "NULL|c", "-2|b", "0|a", "3|a", "3|b", "7|c"}},
      {"SELECT DISTINCT TX, K FROM DS ORDER BY K DESC", {"c|7", "a|3", "b|3", "a|0", "b|-2", "A|NULL", "c|NULL"}},
      {"SELECT DISTINCT DATUM FROM DS", {"NULL"}},
      {"SELECT DISTINCT K, K FROM DS", {"NULL|NULL", "-2|-2", "0|0", "3|3", "7|7"}},
      // What reads more than the table's columns is no case for the shortcut.
      {"SELECT DISTINCT K FROM DS WHERE N > 0", {"NULL", "-2", "0", "3"}},
      {"SELECT DISTINCT K + 1 FROM DS", {"NULL", "-1", "1", "4", "8"}},
      {"SELECT DISTINCT D1.K FROM DS D1, DS D2 WHERE D1.K = D2.K + 5", {"NULL", "3"}},
  });
}

TEST(DistinctRecords, SkipDeletedRecordsAndSeeTheTransactionsOwnChanges) {
  testing::SqlSession session;
  loadTables(session, distinctTables());
  // A value only deleted records hold is gone; deleted records stay in the
  // file until it is packed.
  ASSERT_EQ(session.run("DELETE FROM DS WHERE K = 7 OR K IS NULL").error, "");
  expectBothWays(session, {{"SELECT DISTINCT K FROM DS", {"-2", "0", "3"}},
                           {"SELECT DISTINCT TX FROM DS", {"a", "b"}}});

  ASSERT_EQ(session.run("BEGIN").error, "");
  ASSERT_EQ(session.run("INSERT INTO DS (K, TX) VALUES (9, 'z')").error, "");
  ASSERT_EQ(session.run("DELETE FROM DS WHERE K = -2").error, "");
  ASSERT_EQ(session.run("UPDATE DS SET K = 5 WHERE K = 3 AND TX = 'b'").error, "");
  expectBothWays(session, {{"SELECT DISTINCT K FROM DS", {"0", "3", "5", "9"}}});
  ASSERT_EQ(session.run("ROLLBACK").error, "");
  expectBothWays(session, {{"SELECT DISTINCT K FROM DS", {"-2", "0", "3"}}});
}

TEST(DistinctRecords, ReadAnEncipheredTable) {
  testing::SqlSession session;
  ASSERT_EQ(session.run("CREATE ENCODED ('geheim1', 'AES') TABLE S (K INT INDEX, V CHAR(8), N INT)").error, "");
  for (const char* row : {"(4, 'x', 4)", "(NULL, 'y', NULL)", "(4, 'x', 4)", "(0, 'y', 0)", "(2, 'x', -2)", "(0, 'x', 0)"})
    ASSERT_EQ(session.run(std::string("INSERT INTO S (K, V, N) VALUES ") + row).error, "");
  expectBothWays(session, {{"SELECT DISTINCT K FROM S", {"NULL", "0", "2", "4"}},
                           {"SELECT DISTINCT N FROM S", {"NULL", "-2", "0", "4"}},
                           {"SELECT DISTINCT V, K FROM S", {"x|0", "x|2", "x|4", "y|NULL", "y|0"}}});
}

// One INTEGER column without a tag: its numbers are gathered in one read
// of the file and sorted by their bits. Enough numbers that the sort counts
// instead of comparing, negative and positive, some only in deleted
// records, with blanks: the rows and their order are those of reading every
// row, in both directions.
TEST(DistinctRecords, ManyNumbersOfOneIntegerColumn) {
  testing::SqlSession session;
  ASSERT_EQ(session.run("CREATE TABLE NR (K INTEGER, V INTEGER)").error, "");
  ASSERT_EQ(session.run("INSERT INTO NR (K, V) VALUES (0, 0)").error, "");
  for (int32_t n = 1; n < 65536; n *= 2) {
    const std::string s = "INSERT INTO NR (K, V) SELECT K + " + std::to_string(n) + ", V + 1 FROM NR";
    ASSERT_EQ(session.run(s).error, "") << s;
  }
  for (const char* s : {"INSERT INTO NR (K, V) SELECT -3 * K - 7, V FROM NR WHERE K < 20000",
                        "INSERT INTO NR (K, V) SELECT K * 2, V FROM NR WHERE K > 60000",
                        "INSERT INTO NR (K, V) VALUES (NULL, 1)", "DELETE FROM NR WHERE K BETWEEN 500 AND 600"}) {
    ASSERT_EQ(session.run(s).error, "") << s;
  }
  for (const char* sql : {"SELECT DISTINCT K FROM NR", "SELECT DISTINCT K FROM NR ORDER BY 1 DESC"}) {
    EXPECT_EQ(expectSameRowsBothWays(session, sql).size(), 65536u + 20000u + 5535u + 1u - 101u) << sql;
  }
  std::vector<std::string> rows;
  ASSERT_EQ(session.query("SELECT DISTINCT K FROM NR", &rows).error, "");
  rows.resize(3);
  EXPECT_EQ(rows, (std::vector<std::string>{"NULL", "-60004", "-60001"}));
}

}  // namespace
}  // namespace lomasql::querytest
