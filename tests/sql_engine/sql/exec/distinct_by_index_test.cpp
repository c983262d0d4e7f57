// A DISTINCT over one indexed INTEGER column walks the column's index and
// reads one record a key: it must give the rows, values and order a table
// without the index gives for the same records. The cases are those where
// the two could part: NULL beside 0 and the lowest numbers (blank fields
// share a key with them), the highest numbers (their keys clamp), deleted
// records (the index keeps them until the table is packed), a key whose
// first record is deleted, the transaction's own uncommitted changes, tables
// past the size where the walk is worth it or past the page cache, and
// fields another program wrote with other spellings of a number.
#include <fstream>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/page_cache.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

class DistinctByIndex : public ::testing::Test {
 protected:
  // The same rows (K values as SQL literals, V a tag per row) into KEYED,
  // with an index on K, and into PLAIN, without.
  void fill(const std::vector<std::string>& values) {
    ASSERT_EQ(db.run("CREATE TABLE KEYED (K INTEGER INDEX, V INTEGER)").error, "");
    ASSERT_EQ(db.run("CREATE TABLE PLAIN (K INTEGER, V INTEGER)").error, "");
    ASSERT_EQ(db.run("BEGIN").error, "");
    for (size_t i = 0; i < values.size(); ++i) {
      for (const char* table : {"KEYED", "PLAIN"}) {
        const std::string insert = std::string("INSERT INTO ") + table + " (K, V) VALUES (" + values[i] + ", " +
                                   std::to_string(i + 1) + ")";
        ASSERT_EQ(db.run(insert).error, "") << insert;
      }
    }
    ASSERT_EQ(db.run("COMMIT").error, "");
  }
  // The change ("@" names the table) in both tables, committed unless a
  // transaction is open.
  void runBoth(const std::string& change, bool inTransaction = false) {
    for (const char* table : {"KEYED", "PLAIN"}) {
      std::string sql = change;
      for (size_t at = sql.find('@'); at != std::string::npos; at = sql.find('@')) sql.replace(at, 1, table);
      ASSERT_EQ(db.run(sql).error, "") << sql;
    }
    if (!inTransaction) {
      ASSERT_EQ(db.run("COMMIT").error, "");
    }
  }
  Lines rowsOf(const std::string& sql) { return db.rowsOrError(sql); }
  // DISTINCT K of both tables, grouped as rows arrive and with all rows
  // stored: all four the same, and expected when given.
  void expectSame(const Lines& expected = {}) {
    for (const bool arrival : {true, false}) {
      SQLQuery::setArrivalGrouping(arrival);
      const Lines keyed = rowsOf("SELECT DISTINCT K FROM KEYED");
      EXPECT_EQ(keyed, rowsOf("SELECT DISTINCT K FROM PLAIN")) << (arrival ? "as rows arrive" : "all rows stored");
      if (!expected.empty()) {
        EXPECT_EQ(keyed, expected);
      }
      EXPECT_EQ(rowsOf("SELECT DISTINCT K FROM KEYED ORDER BY K DESC"),
                rowsOf("SELECT DISTINCT K FROM PLAIN ORDER BY K DESC"));
    }
    SQLQuery::setArrivalGrouping(true);
  }
  // Writes text (right-aligned in the 10 bytes of K) into record recNo of
  // both tables' files, as another program would; the tables are closed
  // meanwhile, their index entries stay as they were.
  void spell(uint32_t recNo, const std::string& text) {
    ASSERT_LE(text.size(), 10u);
    db.reconnect();
    for (const char* file : {"keyed.dbf", "plain.dbf"}) {
      std::fstream f(db.dir().file(file), std::ios::binary | std::ios::in | std::ios::out);
      unsigned char header[64] = {};
      f.read(reinterpret_cast<char*>(header), sizeof header);
      const uint32_t headerLength = header[8] | (header[9] << 8);
      const uint32_t recordLength = header[10] | (header[11] << 8);
      const uint32_t fieldOffset = header[44] | (header[45] << 8);  // K, the first field
      ASSERT_EQ(header[48], 10) << "K is 10 bytes wide";
      f.seekp(headerLength + recordLength * (recNo - 1) + fieldOffset);
      std::string field(10, ' ');
      field.replace(10 - text.size(), text.size(), text);
      f.write(field.data(), 10);
    }
  }

  testing::SqlSession db;
};

TEST_F(DistinctByIndex, SmallTablesGiveWhatAScanGives) {
  const struct {
    const char* name;
    std::vector<std::string> values;
    std::vector<std::string> changes;
    Lines expected;
  } cases[] = {
      {"NULL beside 0, negatives and the limits",
       {"NULL", "0", "-1", "0", "NULL", "5", "-1", "2147483647", "-999999999", "2147483646", "5"},
       {},
       {"NULL", "-999999999", "-1", "0", "5", "2147483646", "2147483647"}},
      {"values only deleted records hold are gone",
       {"3", "NULL", "7", "3", "NULL", "-4", "7"},
       {"DELETE FROM @ WHERE K = 7 OR K IS NULL"},
       {"-4", "3"}},
      {"a key whose first records are deleted shows through a later one",
       {"8", "8", "8", "1", "1", "NULL", "NULL"},
       {"DELETE FROM @ WHERE V < 3 OR V = 6", "DELETE FROM @ WHERE V = 4"},
       {"NULL", "1", "8"}},
      {"every record deleted", {"1", "2", "NULL"}, {"DELETE FROM @ WHERE V > 0"}, {}},
      {"first records deleted, one other record live", {"3", "3", "9", "9", "4"}, {"DELETE FROM @ WHERE V = 1 OR V = 3"},
       {"3", "4", "9"}},
      {"a first record deleted, two others live", {"8", "8", "8", "1", "5", "5"}, {"DELETE FROM @ WHERE V = 1 OR V = 5"},
       {"1", "5", "8"}},
      {"a deleted record's number reused", {"1", "2", "3"}, {"DELETE FROM @ WHERE K = 2", "INSERT INTO @ (K, V) VALUES (9, 9)"},
       {"1", "3", "9"}},
      {"an update moves a record's key", {"4", "4", "6"}, {"UPDATE @ SET K = 5 WHERE V = 1"}, {"4", "5", "6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db.run("DROP TABLE KEYED");
    db.run("DROP TABLE PLAIN");
    fill(c.values);
    for (const std::string& change : c.changes) runBoth(change);
    expectSame(c.expected);
  }
}

TEST_F(DistinctByIndex, LargeTablesGiveWhatAScanGives) {
  // Few keys among many records (the walk), then nearly one key a record
  // (left to the scan); NULLs, deletes and a key held only by deleted
  // records among them.
  std::vector<std::string> values;
  for (int i = 0; i < 150; ++i) values.push_back(i % 97 == 0 ? "NULL" : std::to_string(i % 13 - 6));
  fill(values);
  for (const char* copy : {"INSERT INTO @ (K, V) SELECT K, V + 150 FROM @", "INSERT INTO @ (K, V) SELECT K, V + 300 FROM @",
                           "INSERT INTO @ (K, V) SELECT K, V + 600 FROM @"})
    runBoth(copy);
  ASSERT_EQ(rowsOf("SELECT COUNT(*) FROM KEYED"), (Lines{"1200"}));
  runBoth("DELETE FROM @ WHERE K = 6 OR (K = -6 AND V < 1100)");
  expectSame({"NULL", "-6", "-5", "-4", "-3", "-2", "-1", "0", "1", "2", "3", "4", "5"});
  runBoth("UPDATE @ SET K = V WHERE V > 200");
  expectSame();
}

TEST_F(DistinctByIndex, TablesPastThePageCacheGiveWhatAScanGives) {
  // Keys whose first records lie far apart (each read on its own), a key
  // whose first records are deleted (all its records read again), blanks;
  // with the data file held by the cache and with a cache far smaller than
  // the file (read past the cache).
  std::vector<std::string> values;
  for (int i = 0; i < 150; ++i) values.push_back(i % 50 == 0 ? "NULL" : std::to_string(i % 7));
  fill(values);
  for (const char* copy : {"INSERT INTO @ (K, V) SELECT K, V + 150 FROM @", "INSERT INTO @ (K, V) SELECT K, V + 300 FROM @",
                           "INSERT INTO @ (K, V) SELECT K, V + 600 FROM @", "INSERT INTO @ (K, V) SELECT K, V + 1200 FROM @"})
    runBoth(copy);
  runBoth("UPDATE @ SET K = 7 WHERE V > 200 AND V <= 1500");
  runBoth("UPDATE @ SET K = 1001 WHERE V > 1500 AND V <= 2390");
  runBoth("UPDATE @ SET K = 1002 WHERE V > 2390");
  runBoth("DELETE FROM @ WHERE V BETWEEN 1501 AND 1505");
  const Lines expected = {"NULL", "0", "1", "2", "3", "4", "5", "6", "7", "1001", "1002"};
  const uint32_t saved = page_cache::capacity();
  for (const uint32_t pages : {saved, 4u}) {
    SCOPED_TRACE(pages);
    page_cache::setCapacity(pages);
    expectSame(expected);
    // A change committed since is seen by the next run.
    runBoth("DELETE FROM @ WHERE K = 1002");
    expectSame({"NULL", "0", "1", "2", "3", "4", "5", "6", "7", "1001"});
    runBoth("INSERT INTO @ (K, V) VALUES (1002, 5000)");
  }
  page_cache::setCapacity(saved);
}

TEST_F(DistinctByIndex, RowsOfKeysMeetOtherValuesAsTheFieldsDo) {
  // Keys spelled once each give their rows' values without the fields being
  // decoded: those values must compare, compute and print as the decoded
  // ones in whatever the DISTINCT feeds.
  fill({"-7", "0", "3", "NULL", "3", "2147483646", "-999999999", "12", "0", "NULL"});
  const char* const queries[] = {
      "SELECT DISTINCT K FROM @",
      "SELECT DISTINCT K FROM @ ORDER BY K DESC",
      "SELECT V FROM PLAIN WHERE K IN (SELECT DISTINCT K FROM @) ORDER BY V",
      "SELECT DISTINCT K FROM @ UNION SELECT V FROM PLAIN",
      "SELECT COUNT(*) FROM PLAIN WHERE K > ALL (SELECT DISTINCT K FROM @ WHERE K < 3)",
      "SELECT COUNT(*) FROM (SELECT DISTINCT K FROM @) WHERE K IS NULL",
  };
  for (const char* query : queries) {
    std::string keyed = query, plain = query;
    keyed.replace(keyed.find('@'), 1, "KEYED");
    plain.replace(plain.find('@'), 1, "PLAIN");
    EXPECT_EQ(rowsOf(keyed), rowsOf(plain)) << query;
  }
  EXPECT_EQ(rowsOf("SELECT DISTINCT K FROM KEYED"), (Lines{"NULL", "-999999999", "-7", "0", "3", "12", "2147483646"}));
}

TEST_F(DistinctByIndex, SeeTheTransactionsOwnChanges) {
  fill({"1", "2", "2", "NULL", "3"});
  ASSERT_EQ(db.run("BEGIN").error, "");
  runBoth("INSERT INTO @ (K, V) VALUES (9, 9)", true);
  runBoth("DELETE FROM @ WHERE K = 1", true);
  runBoth("UPDATE @ SET K = 5 WHERE V = 2", true);
  expectSame({"NULL", "2", "3", "5", "9"});
  ASSERT_EQ(db.run("ROLLBACK").error, "");
  expectSame({"NULL", "1", "2", "3"});
}

TEST_F(DistinctByIndex, OtherSpellingsOfANumberAreReadAsTheyShow) {
  // The index keeps each record's key as first written; the fields then
  // hold what another program wrote: leading zeros, a plus sign, numbers
  // past the 32-bit range, a text that is no number.
  fill({"12", "12", "40", "40", "2147483647", "2147483647", "-999999999", "7", "7"});
  spell(1, "0000000012");
  spell(3, "+40");
  spell(5, "9999999999");
  spell(6, "2147483648");
  spell(8, "7x");
  expectSame();
  EXPECT_EQ(rowsOf("SELECT DISTINCT K FROM KEYED"),
            (Lines{"NULL", "-999999999", "7", "12", "40", "2147483648", "9999999999"}));
}

}  // namespace
}  // namespace lomasql::querytest
