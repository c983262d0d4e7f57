// INSERT, UPDATE and DELETE from SQL text to the table files: update counts,
// rows read back through the table directory inside and outside a
// transaction, indexed, memo and enciphered tables, and the errors.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>

#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql {
namespace {

using testing::Outcome;
using testing::SqlSession;
using Rows = std::vector<std::string>;

// Runs SQL texts through a session and compares three things: the outcome of each statement, the
// rows the session itself reads, and the rows found in the files. Inside a transaction the last
// two differ until COMMIT, and most of the transaction tests rest on that difference. VERIFY TABLE
// follows many of the changes, so that an index out of step with its table is noticed even where
// no query would use it. Tests share the table made in SetUp and add their own where they need
// other columns; several case tables are cumulative, so the order of their entries matters.
class ChangeStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT that fails in SetUp keeps the test body from running. A default Outcome is what a
    // statement gives that reports neither changed rows nor an error.
    ASSERT_EQ(db_.run("CREATE TABLE emp (id INTEGER INDEX, name CHAR(8), note VARCHAR(255))"), Outcome{});
  }
  struct QueryRows {
    const char* query;
    Rows rows;
  };
  // Each query gives its rows inside the open transaction, and after its
  // commit again.
  void expectInsideAndAfterCommit(std::initializer_list<QueryRows> cases) {
    // The caller must have opened a transaction. The first pass queries inside it and ends with
    // the COMMIT, the second repeats the same queries on the committed rows, and no transaction is
    // open on return.
    for (const bool committed : {false, true}) {
      const char* moment = committed ? "after the commit" : "inside the transaction";
      for (const QueryRows& c : cases) {
        Rows rows;
        EXPECT_EQ(db_.query(c.query, &rows), Outcome{}) << c.query << " " << moment;
        EXPECT_EQ(rows, c.rows) << c.query << " " << moment;
      }
      if (!committed) {
        // A failing ASSERT returns from this helper only; the test that called it goes on.
        ASSERT_EQ(db_.run("COMMIT"), Outcome{});
      }
    }
  }
  SqlSession db_;
};

SQLConst* chars(const char* text) { return SQLCharConst::create(text, std::strlen(text)); }

TEST_F(ChangeStatements, InsertValuesOutsideATransaction) {
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (1, 'eins')"), (Outcome{1, ""}));
  // INTO may be left out, and the values follow the order of the column list, not that of the
  // table. The row still reads in table order: 1 + 1 gives 2, and the joined text ends up in note.
  EXPECT_EQ(db_.run("INSERT emp (name, id, note) VALUES ('zwei', 1 + 1, 'a memo' || ' text')"), (Outcome{1, ""}));
  // An alias may qualify the target columns. The NULL number reads back as the word NULL, the NULL
  // name as an empty text, hence the expected row NULL||.
  EXPECT_EQ(db_.run("INSERT INTO emp e (e.id, name) VALUES (NULL, NULL)"), (Outcome{1, ""}));
  const Rows expected = {"1|eins|", "2|zwei|a memo text", "NULL||"};
  EXPECT_EQ(db_.rows("EMP"), expected);
  // With no transaction open each INSERT is already in the files when it returns, so both ways of
  // reading give the same rows.
  EXPECT_EQ(db_.rowsOnDisk("EMP"), expected);
  // The index holds the new keys.
  EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{});
}

TEST_F(ChangeStatements, InsertInsideATransaction) {
  ASSERT_EQ(db_.run("BEGIN TRANSACTION"), Outcome{});
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (1, 'eins')"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("INSERT INTO emp (id, note) VALUES (2, 'Memo')"), (Outcome{1, ""}));
  // The connection reads its own changes; the files do not hold them yet.
  EXPECT_EQ(db_.rows("EMP"), (Rows{"1|eins|", "2||Memo"}));
  EXPECT_EQ(db_.rowsOnDisk("EMP"), Rows{});
  ASSERT_EQ(db_.run("ROLLBACK"), Outcome{});
  EXPECT_EQ(db_.rows("EMP"), Rows{});
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (3, 'drei')"), (Outcome{1, ""}));
  // A failing statement rolls the whole transaction back.
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (4, 'zu lang fuer acht')"),
            (Outcome{0, "constant ''zu lang fuer acht'' too large for column NAME in table EMP (<dir>/emp.dbf) [811]"}));
  // Row 3 is gone although its own INSERT succeeded. No ROLLBACK is sent, and the BEGIN that
  // follows opens a new transaction, so the failure has ended the old one.
  EXPECT_EQ(db_.rows("EMP"), Rows{});
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (5, 'fuenf')"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  EXPECT_EQ(db_.rowsOnDisk("EMP"), Rows{"5|fuenf|"});
  EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{});
}

// A text in a CHAR column is stored without its leading blanks and read
// without its trailing ones; its transaction reads it so before the commit
// too (' Mab' and 'Mab  ' equal 'Mab', match LIKE 'M%', sort as 'Mab').
// A memo keeps its blanks.
TEST_F(ChangeStatements, TextsReadInsideTheirTransactionAsAfterIt) {
  // Row 1 has a leading blank, row 2 trailing ones, and row 3 starts as blanks only before it is
  // updated. Together they cover inserted and updated values that are still buffered.
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name, note) VALUES (1, ' Mab', ' m ')"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (2, 'Mab  ')"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (3, '   ')"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("UPDATE emp SET name = '  Aa' WHERE id = 3"), (Outcome{1, ""}));
  // The third select item carries its own bar, so in 3|2|Aa||0 the first bar after Aa belongs to
  // the value and the second is the separator. A trailing blank left in the name would show before
  // that bar. The final 0 is the LENGTH of a NULL note, while the memo ' m ' keeps its length of
  // 3.
  expectInsideAndAfterCommit({
      {"SELECT id FROM emp WHERE name = 'Mab'", {"1", "2"}},
      {"SELECT id FROM emp WHERE name LIKE 'M%'", {"1", "2"}},
      {"SELECT id, LENGTH(name), name || '|', LENGTH(note) FROM emp ORDER BY 3, 1",
       {"3|2|Aa||0", "1|3|Mab||3", "2|3|Mab||0"}},
  });
}

// A DATE, TIMESTAMP or TIME column given a value of another of these kinds
// reads it inside the transaction as its field holds it after the commit:
// a TIMESTAMP in a DATE column as its date, a DATE in a TIMESTAMP column
// as its midnight, a TIMESTAMP or DATE in a TIME column as no value.
TEST_F(ChangeStatements, MomentsReadInsideTheirTransactionAsAfterIt) {
  ASSERT_EQ(db_.run("CREATE TABLE td (id INTEGER, da DATE, st TIMESTAMP, ti TIME)"), Outcome{});
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  // Row 1 gives each column a value of another kind, row 2 gives each its own kind as a control,
  // and row 3 sets only the TIME column, from a DATE.
  const char* changes[] = {
      "INSERT INTO td (id, da, st, ti) "
      "VALUES (1, {ts '2024-02-29 10:11:12'}, {d '2024-02-29'}, {ts '2024-02-29 10:11:12'})",
      "INSERT INTO td (id, da, st, ti) VALUES (2, {d '2024-03-01'}, {ts '2024-03-01 08:00:00'}, {t '08:00:00'})",
      "INSERT INTO td (id, ti) VALUES (3, {d '2024-03-01'})",
  };
  for (const char* change : changes) EXPECT_EQ(db_.run(change), (Outcome{1, ""})) << change;
  // The timestamp 10:11:12 in the DATE column must equal the plain date, and the date in the
  // TIMESTAMP column must equal midnight. Rows 1 and 3 count as NULL in ti, which a comparison on
  // the unconverted buffered value would miss.
  expectInsideAndAfterCommit({
      {"SELECT id FROM td WHERE da = {d '2024-02-29'}", {"1"}},
      {"SELECT id FROM td WHERE st = {ts '2024-02-29 00:00:00'}", {"1"}},
      {"SELECT id FROM td WHERE ti IS NULL", {"1", "3"}},
      {"SELECT id, da, st, ti FROM td",
       {"1|29.02.2024|2024-02-29 00:00:00|NULL", "2|01.03.2024|2024-03-01 08:00:00|08:00:00", "3|NULL|NULL|NULL"}},
  });
}

// The texts fail on a missing column list, too few or too many values, a wrong type, and unknown
// or repeated names. Names are compared without regard to case, so id and ID clash. The missing
// table yields two errors, which the session joins with a slash, because parsing goes on to the
// column list after the first one.
TEST_F(ChangeStatements, InsertRefusals) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"INSERT INTO emp VALUES (1, 2)", "Expected (, got VALUES [-131] at line 1 col 17"},
      {"INSERT INTO emp (id, name) VALUES (1)", "Expected ,, got ) [-131] at line 1 col 37"},
      {"INSERT INTO emp (id) VALUES (1, 2)", "Expected ), got , [-131] at line 1 col 31"},
      {"INSERT INTO emp (id) VALUES ('x')", "Type mismatch, expected NUMERIC(10), got CHAR(255) [-131] at line 1 col 30"},
      {"INSERT INTO emp (nix) VALUES (1)", "column name NIX undefined [-143] at line 1 col 18"},
      {"INSERT INTO emp (id, name, ID) VALUES (1, 'a', 2)", "column name ID given twice [-110] at line 1 col 28"},
      {"INSERT INTO nope (a) VALUES (1)",
       "cannot open table NOPE (<dir>/nope.dbf, No such file or directory[2]) [-141] at line 1 col 13 / "
       "column name A undefined [-143] at line 1 col 19"},
      {"INSERT INTO emp (id) SELECT 1", "Expected FROM, got end of text [-131] at line 1 col 30"},
  };
  for (const Case& c : cases) EXPECT_EQ(db_.run(c.text), (Outcome{0, c.error})) << c.text;
  // None of the refused statements may leave a row behind, not even one whose first values were
  // acceptable.
  EXPECT_EQ(db_.rows("EMP"), Rows{});
}

TEST_F(ChangeStatements, PreparedInsertRunsAgainWithNewValues) {
  ASSERT_TRUE(db_.prepare("INSERT INTO emp (id, name) VALUES (?, ?)"));
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(1), chars("eins")}), (Outcome{1, ""}));
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(2), chars("zwei")}), (Outcome{1, ""}));
  // The text has 12 characters for a CHAR(8) column, so this run changes nothing. Only the count
  // is compared here.
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(3), chars("viel zu lang")}).count, 0);
  // The failing third run does not undo the first two: with no transaction open, each run stands
  // for itself.
  EXPECT_EQ(db_.rows("EMP"), (Rows{"1|eins|", "2|zwei|"}));
  EXPECT_EQ(db_.rowsOnDisk("EMP"), (Rows{"1|eins|", "2|zwei|"}));
}

// Every run of a prepared change joins the transaction that is running:
// rolled back with it, or committed to the files with it, also when the
// statement is kept from a run in an earlier transaction.
TEST_F(ChangeStatements, PreparedChangesJoinEachTransaction) {
  ASSERT_TRUE(db_.prepare("INSERT INTO emp (id, name) VALUES (?, ?)"));
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(1), chars("eins")}), (Outcome{1, ""}));
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(2), chars("zwei")}), (Outcome{1, ""}));
  EXPECT_EQ(db_.rows("EMP"), (Rows{"1|eins|", "2|zwei|"}));
  EXPECT_EQ(db_.rowsOnDisk("EMP"), Rows{});
  ASSERT_EQ(db_.run("ROLLBACK"), Outcome{});
  EXPECT_EQ(db_.rows("EMP"), Rows{});
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  // The statement is not prepared again after the ROLLBACK. This run has to enter the new
  // transaction and must not stay tied to the one that ended.
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(3), chars("drei")}), (Outcome{1, ""}));
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(4), chars("vier")}), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  EXPECT_EQ(db_.rowsOnDisk("EMP"), (Rows{"3|drei|", "4|vier|"}));

  struct Case {
    const char* text;
    int32_t id;
    Rows committed;
  } cases[] = {
      {"UPDATE emp SET note = 'neu' WHERE id = ?", 3, {"3|drei|neu", "4|vier|"}},
      {"DELETE FROM emp WHERE id = ?", 4, {"3|drei|neu"}},
  };
  // The second case builds on the first: by the time the DELETE runs, row 3 already holds the note
  // that the UPDATE committed.
  for (const Case& c : cases) {
    ASSERT_TRUE(db_.prepare(c.text));
    // ROLLBACK comes first on purpose. The same id must count 1 again in the second round, which
    // for the DELETE is possible only if the rollback brought row 4 back.
    for (const char* end : {"ROLLBACK", "COMMIT"}) {
      ASSERT_EQ(db_.run("BEGIN"), Outcome{});
      EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(c.id)}), (Outcome{1, ""})) << c.text;
      // A second run in the same transaction with an id that no row has must count 0, so the new
      // parameter is used and not the row found before.
      EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(99)}), (Outcome{0, ""})) << c.text;
      ASSERT_EQ(db_.run(end), Outcome{});
    }
    EXPECT_EQ(db_.rowsOnDisk("EMP"), c.committed) << c.text;
  }
  EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{});
}


TEST_F(ChangeStatements, DeleteAndUpdateFromText) {
  for (int i = 1; i <= 4; ++i) {
    const std::string insert = "INSERT INTO emp (id, name) VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')";
    ASSERT_EQ(db_.run(insert), (Outcome{1, ""}));
  }
  // The cases run in order on the same table, and each row list is the state left by all the cases
  // up to it. A case that is moved or removed changes what the later ones must expect.
  struct Case {
    const char* text;
    int32_t count;
    Rows rows;
  } cases[] = {
      {"DELETE FROM emp WHERE id = 2", 1, {"1|n1|", "3|n3|", "4|n4|"}},
      {"DELETE emp WHERE id > 100", 0, {"1|n1|", "3|n3|", "4|n4|"}},
      {"UPDATE emp SET name = name || '!' WHERE id >= 3", 2, {"1|n1|", "3|n3!|", "4|n4!|"}},
      {"UPDATE emp e SET e.note = 'Memo ' || e.name WHERE e.id = 1", 1, {"1|n1|Memo n1", "3|n3!|", "4|n4!|"}},
      // Every row is changed once, also when the change moves it along the
      // index the walk follows.
      {"UPDATE emp SET id = id + 1 WHERE id >= 1", 3, {"2|n1|Memo n1", "4|n3!|", "5|n4!|"}},
      {"UPDATE emp SET note = NULL, name = 'x' WHERE id = 99", 0, {"2|n1|Memo n1", "4|n3!|", "5|n4!|"}},
      {"DELETE FROM emp WHERE name LIKE 'n%!'", 2, {"2|n1|Memo n1"}},
      {"UPDATE emp SET note = NULL", 1, {"2|n1|"}},
      {"DELETE FROM emp", 1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db_.run(c.text), (Outcome{c.count, ""})) << c.text;
    // The rows are compared in the files, because each statement here runs outside a transaction.
    // The check of the index follows every case, also those that change no row.
    EXPECT_EQ(db_.rowsOnDisk("EMP"), c.rows) << c.text;
    EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{}) << c.text;
  }
}

TEST_F(ChangeStatements, DeleteAndUpdateInsideATransaction) {
  for (const char* insert : {"INSERT INTO emp (id, name) VALUES (1, 'eins')", "INSERT INTO emp (id, name) VALUES (2, 'zwei')"}) {
    ASSERT_EQ(db_.run(insert), (Outcome{1, ""}));
  }
  const Rows before = {"1|eins|", "2|zwei|"};
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  EXPECT_EQ(db_.run("DELETE FROM emp WHERE id = 1"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (3, 'drei')"), (Outcome{1, ""}));
  // Two rows match: row 2 from the file and row 3, which exists only in this transaction. Row 1
  // would not match anyway, and is already deleted.
  EXPECT_EQ(db_.run("UPDATE emp SET note = 'neu' WHERE id >= 2"), (Outcome{2, ""}));
  // A row inserted by this transaction is deleted again before commit.
  EXPECT_EQ(db_.run("DELETE FROM emp WHERE name = 'drei'"), (Outcome{1, ""}));
  EXPECT_EQ(db_.rows("EMP"), Rows{"2|zwei|neu"});
  // The files still show both rows unchanged after a delete, an insert and updates, since
  // everything so far is held by the transaction.
  EXPECT_EQ(db_.rowsOnDisk("EMP"), before);
  ASSERT_EQ(db_.run("ROLLBACK"), Outcome{});
  EXPECT_EQ(db_.rows("EMP"), before);

  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  EXPECT_EQ(db_.run("UPDATE emp SET name = 'one' WHERE id = 1"), (Outcome{1, ""}));
  // The search is for the name that the statement before has just set, so it succeeds only if the
  // condition is tested against the buffered value. The row then carries two changes from two
  // statements into one commit.
  EXPECT_EQ(db_.run("UPDATE emp SET note = 'Memo' WHERE name = 'one'"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("DELETE FROM emp WHERE id = 2"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (4, 'vier')"), (Outcome{1, ""}));
  // The updated row was inserted by this transaction, so the commit must write it with the note
  // already in place.
  EXPECT_EQ(db_.run("UPDATE emp SET note = 'neu' WHERE id = 4"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  // The new row took the number the deleted one freed.
  EXPECT_EQ(db_.rowsOnDisk("EMP"), (Rows{"1|one|Memo", "4|vier|neu"}));
  EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{});
}

// UPDATE of indexed columns over every row of a table in one transaction,
// and a DELETE found through the changed keys: the transaction reads its
// rows through the indexes, a rollback leaves the table and its indexes as
// they were, and the commit leaves them holding exactly the new keys.
TEST_F(ChangeStatements, IndexedUpdateAndDeleteOfEveryRowInOneTransaction) {
  constexpr int kRows = 1500;
  ASSERT_EQ(db_.run("CREATE TABLE big (id INTEGER INDEX, grp INTEGER INDEX, name CHAR(8), note VARCHAR(255))"),
            Outcome{});
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  Rows before;
  Rows texts;  // name|note of each row
  for (int i = 1; i <= kRows; ++i) {
    const std::string name = "n" + std::to_string(i);
    // Every fifth row gets a memo, the others NULL, so rows with and without a memo pass through
    // the same update, rollback and commit.
    const std::string note = i % 5 == 0 ? "memo " + std::to_string(i) : "";
    ASSERT_EQ(db_.run("INSERT INTO big (id, grp, name, note) VALUES (" + std::to_string(i) + ", " +
                      std::to_string(i % 7) + ", '" + name + "', " + (note.empty() ? "NULL" : "'" + note + "'") + ")"),
              (Outcome{1, ""}));
    // Name and note are kept apart from the keys because the update leaves them alone. The rows
    // expected later are built from these texts and the new keys.
    texts.push_back(name + "|" + note);
    before.push_back(std::to_string(i) + "|" + std::to_string(i % 7) + "|" + texts.back());
  }
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  // The shift by 100000 puts every new id above all the old ones, which run from 1 to 1500, so the
  // range conditions tell changed rows from unchanged ones exactly. grp moves from 0 to 6 up to 1
  // to 7, which leaves no row in group 0.
  const char* update = "UPDATE big SET id = id + 100000, grp = grp + 1";
  struct Count {
    const char* query;
    std::string count;
  };
  // Each query must give exactly one row with one value. That value is usually a count, but the
  // same comparison serves for the name of a single row.
  auto expectCounts = [&](std::initializer_list<Count> counts, const char* moment) {
    for (const Count& c : counts) {
      Rows rows;
      EXPECT_EQ(db_.query(c.query, &rows), Outcome{}) << c.query;
      EXPECT_EQ(rows, Rows{c.count}) << c.query << " " << moment;
    }
  };

  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  EXPECT_EQ(db_.run(update), (Outcome{kRows, ""}));
  expectCounts({{"SELECT COUNT(*) FROM big WHERE id > 100000", std::to_string(kRows)},
                {"SELECT COUNT(*) FROM big WHERE id <= 100000", "0"},
                {"SELECT COUNT(*) FROM big WHERE grp = 0", "0"},
                {"SELECT name FROM big WHERE id = 100007", "n7"}},
               "inside the transaction");
  ASSERT_EQ(db_.run("ROLLBACK"), Outcome{});
  // The files must hold the old rows in the old order, and the table check shows that no new key
  // stayed behind in an index.
  EXPECT_EQ(db_.rowsOnDisk("BIG"), before);
  EXPECT_EQ(db_.run("VERIFY TABLE big"), Outcome{});
  expectCounts({{"SELECT COUNT(*) FROM big WHERE id > 100000", "0"}, {"SELECT name FROM big WHERE id = 7", "n7"}},
               "after the rollback");

  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  EXPECT_EQ(db_.run(update), (Outcome{kRows, ""}));
  int deleted = 0;
  Rows after;
  for (int i = 1; i <= kRows; ++i) {
    // The DELETE runs after the update, so its group 3 is made of rows whose old group was 2.
    // Since 1500 is 7 * 214 + 2, the remainders 1 and 2 occur 215 times each, so 215 rows go and
    // 1285 stay.
    if ((i % 7) + 1 == 3) {
      ++deleted;
      continue;
    }
    // Ids start at 1 and texts at 0, hence the i - 1.
    after.push_back(std::to_string(i + 100000) + "|" + std::to_string(i % 7 + 1) + "|" + texts[i - 1]);
  }
  EXPECT_EQ(db_.run("DELETE FROM big WHERE grp = 3"), (Outcome{deleted, ""}));
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  EXPECT_EQ(db_.rowsOnDisk("BIG"), after);
  EXPECT_EQ(db_.run("VERIFY TABLE big"), Outcome{});
  // New group 1 holds the rows whose number is divisible by 7, which are 1500 / 7 = 214. Row 7 is
  // one of them, so it survives the DELETE and is still found under 100007.
  expectCounts({{"SELECT COUNT(*) FROM big WHERE id > 100000", std::to_string(kRows - deleted)},
                {"SELECT COUNT(*) FROM big WHERE grp = 3", "0"},
                {"SELECT COUNT(*) FROM big WHERE grp = 1", std::to_string(kRows / 7)},
                {"SELECT name FROM big WHERE id = 100007", "n7"}},
               "after the commit");
}

// UPDATEs of an indexed key over many rows, in one transaction and over
// several: keys moving past each other, onto keys other rows hold or take,
// to NULL and back, one transaction rolled back. After each end every key
// finds exactly its rows through the index (the rows of one key, of a
// range, of NULL) and the table verifies.
TEST_F(ChangeStatements, IndexedKeysMovedPastEachOtherOntoEqualKeysAndToNull) {
  constexpr int kRows = 1200;
  ASSERT_EQ(db_.run("CREATE TABLE mv (id INTEGER, k INTEGER INDEX)"), Outcome{});
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  // Entry 0 is unused, so an id is its own index.
  std::vector<int> model(kRows + 1);  // the key of each id; kNull: NULL
  // The marker must lie outside every key the steps can produce, and outside the keys that the
  // checks below search for.
  constexpr int kNull = -1000000;
  for (int i = 1; i <= kRows; ++i) {
    // 101 is a prime, so the keys run through 0 to 100 evenly. With 1200 rows each key is held by
    // 11 or 12 of them, which gives the index long runs of equal keys from the start.
    model[i] = (i * 37) % 101;
    ASSERT_EQ(db_.run("INSERT INTO mv (id, k) VALUES (" + std::to_string(i) + ", " + std::to_string(model[i]) + ")"),
              (Outcome{1, ""}));
  }
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  const auto expectKeys = [&](const std::vector<int>& keys, const std::string& moment) {
    std::map<int, Rows> byKey;
    // Ids are added in ascending order, so each list is already in the order that ORDER BY id
    // returns.
    for (int i = 1; i <= kRows; ++i) byKey[keys[i]].push_back(std::to_string(i));
    // The range reaches a little past both ends of the keys in use, which stay between 0 and 200.
    for (int v = -5; v <= 205; v += 1) {
      // A key without rows is searched only when it is divisible by 3, such as -3, and must then
      // give no row. The other absent keys are skipped to keep the number of queries down.
      if (v % 3 != 0 && byKey.count(v) == 0) continue;  // some absent keys too
      Rows rows;
      ASSERT_EQ(db_.query("SELECT id FROM mv WHERE k = " + std::to_string(v) + " ORDER BY id", &rows), Outcome{});
      EXPECT_EQ(rows, byKey.count(v) != 0 ? byKey[v] : Rows{}) << "k = " << v << " " << moment;
    }
    Rows nulls, range, want;
    ASSERT_EQ(db_.query("SELECT id FROM mv WHERE k IS NULL ORDER BY id", &nulls), Outcome{});
    // NULL keys remain only after the third step; the fourth gives each of them a number again. At
    // the other checks this list must be empty.
    EXPECT_EQ(nulls, byKey.count(kNull) != 0 ? byKey[kNull] : Rows{}) << moment;
    ASSERT_EQ(db_.query("SELECT id FROM mv WHERE k BETWEEN 20 AND 60 ORDER BY id", &range), Outcome{});
    for (int i = 1; i <= kRows; ++i) {
      // BETWEEN includes both of its ends, so 20 and 60 belong to the expected rows.
      if (keys[i] >= 20 && keys[i] <= 60) want.push_back(std::to_string(i));
    }
    EXPECT_EQ(range, want) << moment;
    EXPECT_EQ(db_.run("VERIFY TABLE mv"), Outcome{}) << moment;
  };
  // The function repeats in C++ what the SQL text does to one row. The two must be changed
  // together, or the model drifts from the table. NULL stays NULL in arithmetic, so the functions
  // pass the marker through.
  struct Step {
    const char* update;
    int (*key)(int id, int k);  // the key the update leaves
  };
  // Id 5 starts with key 185 % 101 = 84. The steps turn it into 116, then 6, then NULL, then 5 % 7
  // = 5, and finally 6. Id 3 starts with 10 and becomes 190, is left alone by the next two steps,
  // then gets 3 and ends with 4.
  const Step steps[] = {
      {"UPDATE mv SET k = 200 - k", [](int, int k) { return k == kNull ? k : 200 - k; }},       // past each other
      {"UPDATE mv SET k = MOD(k, 10) WHERE MOD(id, 3) <> 0",  // onto keys others hold
       [](int id, int k) { return id % 3 != 0 && k != kNull ? k % 10 : k; }},
      {"UPDATE mv SET k = NULL WHERE MOD(id, 5) = 0", [](int id, int k) { return id % 5 == 0 ? kNull : k; }},
      {"UPDATE mv SET k = MOD(id, 7) WHERE k IS NULL OR k > 150", [](int id, int k) { return k == kNull || k > 150 ? id % 7 : k; }},
      {"UPDATE mv SET k = k + 1", [](int, int k) { return k == kNull ? k : k + 1; }},
  };
  const auto apply = [&](const Step& step, std::vector<int>* keys) {
    // Rows can be updated one by one, because a new key depends only on the id and the old key of
    // the same row.
    for (int i = 1; i <= kRows; ++i) (*keys)[i] = step.key(i, (*keys)[i]);
  };
  // All the steps in one transaction, rolled back: nothing moved.
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  // The steps work on a copy, since model must keep the keys that the rollback restores. The copy
  // is used again as the expected result once the same steps are committed.
  std::vector<int> inside = model;
  for (const Step& step : steps) {
    // Only the error is compared; how many rows a step changes is not part of this test.
    ASSERT_EQ(db_.run(step.update).error, "") << step.update;
    apply(step, &inside);
  }
  ASSERT_EQ(db_.run("ROLLBACK"), Outcome{});
  expectKeys(model, "after the rollback");
  // The same in one transaction committed, then a commit each.
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  for (const Step& step : steps) ASSERT_EQ(db_.run(step.update).error, "") << step.update;
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  expectKeys(inside, "after one commit of every step");
  // The single steps start from the committed state, so the second round runs over keys that have
  // already been moved once.
  model = inside;
  for (const Step& step : steps) {
    ASSERT_EQ(db_.run("BEGIN"), Outcome{});
    ASSERT_EQ(db_.run(step.update).error, "") << step.update;
    ASSERT_EQ(db_.run("COMMIT"), Outcome{});
    apply(step, &model);
    // Checking after each commit also covers the states between the steps, among them the one in
    // which every fifth row has a NULL key.
    expectKeys(model, std::string("after a commit of ") + step.update);
  }
}

// A transaction of statements that change one row each, found by its key:
// a key search reads a changed row's buffered values, misses its deleted
// rows and finds its new ones, whether the change touched the searched
// column or not, and whether a new row took a deleted row's number.
TEST_F(ChangeStatements, RowByRowChangesReadThroughTheIndexes) {
  ASSERT_EQ(db_.run("CREATE TABLE kv (id INTEGER INDEX, grp INTEGER INDEX, name CHAR(8))"), Outcome{});
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  for (int i = 1; i <= 120; ++i) {
    ASSERT_EQ(db_.run("INSERT INTO kv (id, grp, name) VALUES (" + std::to_string(i) + ", " + std::to_string(i % 10) +
                      ", 'n" + std::to_string(i) + "')"),
              (Outcome{1, ""}));
  }
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  // The new rows come before the changes to the old ones, so the transaction already holds
  // inserted rows in group 3 while the key searches below run.
  for (int id = 1001; id <= 1003; ++id) {
    EXPECT_EQ(db_.run("INSERT INTO kv (id, grp, name) VALUES (" + std::to_string(id) + ", 3, 'new')"),
              (Outcome{1, ""}));
  }
  // Keys in a scrambled order: the rows arrive out of their numbers' order.
  for (int k = 0; k < 120; ++k) {
    // 37 and 120 have no common divisor, so each id from 1 to 120 comes up exactly once: 1, 38,
    // 75, 112, 29 and so on.
    const int id = (k * 37) % 120 + 1;
    const std::string key = std::to_string(id);
    if (id % 3 == 0) {
      EXPECT_EQ(db_.run("UPDATE kv SET name = 'u" + key + "' WHERE id = " + key), (Outcome{1, ""}));
    }
    // Ids divisible by 15 pass through both branches, so their DELETE has to find a row that the
    // transaction has just updated. Both statements must count 1.
    if (id % 5 == 0) {
      EXPECT_EQ(db_.run("DELETE FROM kv WHERE id = " + key), (Outcome{1, ""}));
    }
  }
  // Up to this point the updates have touched only name, which has no index. AND binds closer than
  // OR in the last query, so 1002 and 1003 match through their id alone, and 1001 does not.
  const std::vector<QueryRows> unbuffered = {
      {"SELECT name FROM kv WHERE id = 3", {"u3"}},
      {"SELECT name FROM kv WHERE id = 4", {"n4"}},
      {"SELECT COUNT(*) FROM kv WHERE id = 15", {"0"}},
      {"SELECT id, name FROM kv WHERE id > 100 AND id <> 102",
       {"101|n101", "103|n103", "104|n104", "106|n106", "107|n107", "108|u108", "109|n109", "111|u111", "112|n112",
        "113|n113", "114|u114", "116|n116", "117|u117", "118|n118", "119|n119", "1001|new", "1002|new", "1003|new"}},
      {"SELECT id, name FROM kv WHERE grp = 3 AND id < 40 OR id > 1001",
       {"3|u3", "13|n13", "23|n23", "33|u33", "1002|new", "1003|new"}},
  };
  for (const QueryRows& c : unbuffered) {
    Rows rows;
    EXPECT_EQ(db_.query(c.query, &rows), Outcome{}) << c.query;
    EXPECT_EQ(rows, c.rows) << c.query;
  }
  // A searched column changed, and a new row in a deleted row's number.
  EXPECT_EQ(db_.run("UPDATE kv SET grp = 77 WHERE id = 7"), (Outcome{1, ""}));
  // The row leaves key 8 and is found under 7000, with its group and name unchanged. For the group
  // changed just before, the ids 7, 17 and so on to 117 are 12 rows, of which 11 remain in group
  // 7.
  EXPECT_EQ(db_.run("UPDATE kv SET id = 7000 WHERE id = 8"), (Outcome{1, ""}));
  expectInsideAndAfterCommit({
      {"SELECT id FROM kv WHERE grp = 77", {"7"}},
      {"SELECT COUNT(*) FROM kv WHERE grp = 7", {"11"}},
      {"SELECT grp, name FROM kv WHERE id = 7000", {"8|n8"}},
      {"SELECT COUNT(*) FROM kv WHERE id = 8", {"0"}},
      {"SELECT id, name FROM kv WHERE id = 3 OR grp = 77", {"3|u3", "7|n7"}},
  });
  // The helper has committed the transaction before, so another one is needed here.
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  EXPECT_EQ(db_.run("DELETE FROM kv WHERE id = 4"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("INSERT INTO kv (id, grp, name) VALUES (4000, 4, 'again')"), (Outcome{1, ""}));
  expectInsideAndAfterCommit({
      {"SELECT name FROM kv WHERE id = 4000", {"again"}},
      {"SELECT id FROM kv WHERE grp = 4 AND id > 100", {"4000", "104", "114"}},  // 4000 took number 4
      {"SELECT name FROM kv WHERE id = 3", {"u3"}},
  });
  EXPECT_EQ(db_.run("VERIFY TABLE kv"), Outcome{});
}

TEST_F(ChangeStatements, UpdateAndDeleteRefusals) {
  // The one row gives the statements something to change, and the last check shows that none of
  // them did.
  ASSERT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (1, 'eins')"), (Outcome{1, ""}));
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"UPDATE emp SET name = 'zu lang fuer acht'",
       "constant ''zu lang fuer acht'' too large for column NAME in table EMP (<dir>/emp.dbf) [811]"},
      {"UPDATE emp SET name = 'a', NAME = 'b'", "column name NAME given twice [-110] at line 1 col 28"},
      {"UPDATE emp SET (name, note) = ('a', 'b')", "Expected SELECT, got string constant [-131] at line 1 col 32"},
      {"UPDATE emp SET (name, note) = 'a'", "Expected (, got string constant [-131] at line 1 col 31"},
      {"UPDATE emp SET id = 'a'", "Type mismatch, expected NUMERIC(10), got CHAR(255) [-131] at line 1 col 21"},
      {"UPDATE emp SET nix = 1", "column name NIX undefined [-143] at line 1 col 16"},
      {"UPDATE emp name = 1", "Expected SET, got = [-131] at line 1 col 17"},  // NAME is read as an alias
      {"DELETE FROM emp WHERE nix = 1", "column name NIX undefined [-143] at line 1 col 23"},
      {"DELETE FROM emp WHERE emp.id (+) = 1", "outer join not supported outside WHERE-clause [-131] at line 1 col 30"},
      {"DELETE FROM nope", "cannot open table NOPE (<dir>/nope.dbf, No such file or directory[2]) [-141] at line 1 col 13"},
  };
  // The first message has no position, unlike the others: it names the column and the table file
  // that the constant did not fit.
  for (const Case& c : cases) EXPECT_EQ(db_.run(c.text), (Outcome{0, c.error})) << c.text;
  EXPECT_EQ(db_.rowsOnDisk("EMP"), Rows{"1|eins|"});
}

TEST_F(ChangeStatements, CancelledWalkFailsAndChangesNothing) {
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  for (int i = 1; i <= 20; ++i) {
    ASSERT_EQ(db_.run("INSERT INTO emp (id) VALUES (" + std::to_string(i) + ")"), (Outcome{1, ""}));
  }
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  for (const char* text : {"DELETE FROM emp", "UPDATE emp SET name = 'x'", "DELETE FROM emp WHERE id > 3"}) {
    // The second argument runs the statement as cancelled.
    const Outcome o = db_.run(text, true);
    EXPECT_EQ(o.error, "statement cancelled [820]") << text;
    // The count may be above 0, since rows can have been handled before the walk stopped. The
    // files are what must not show it.
    EXPECT_LT(o.count, 20) << text;
    EXPECT_EQ(db_.rowsOnDisk("EMP").size(), 20u) << text;
    // The first row still has an empty name, so the UPDATE has left no partial change either.
    EXPECT_EQ(db_.rowsOnDisk("EMP")[0], "1||") << text;
  }
}

TEST_F(ChangeStatements, PreparedDeleteAndUpdateRunAgain) {
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(db_.run("INSERT INTO emp (id) VALUES (" + std::to_string(i) + ")"), (Outcome{1, ""}));
  }
  ASSERT_TRUE(db_.prepare("UPDATE emp SET name = ? WHERE id = ?"));
  // The parameters are given in the order of the question marks: first the new name, then the id.
  EXPECT_EQ(db_.executePrepared({chars("eins"), SQLIntConst::fromInt(1)}), (Outcome{1, ""}));
  EXPECT_EQ(db_.executePrepared({chars("drei"), SQLIntConst::fromInt(3)}), (Outcome{1, ""}));
  ASSERT_TRUE(db_.prepare("DELETE FROM emp WHERE id = ?"));
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(2)}), (Outcome{1, ""}));
  // The same id again finds nothing, which is a count of 0 and not an error.
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(2)}), (Outcome{0, ""}));
  EXPECT_EQ(db_.rowsOnDisk("EMP"), (Rows{"1|eins|", "3|drei|"}));
}

TEST_F(ChangeStatements, EncipheredTable) {
  ASSERT_EQ(db_.run("CREATE ENCODED ('geheim1', 'AES') TABLE sec (k INT INDEX, v CHAR(20), m VARCHAR(300))"), Outcome{});
  for (const char* text : {"INSERT INTO sec (k, v, m) VALUES (1, 'eins', 'Memo eins')",
                           "INSERT INTO sec (k, v) VALUES (2, 'zwei')", "UPDATE sec SET m = 'Memo zwei' WHERE k = 2",
                           "DELETE FROM sec WHERE k = 1"}) {
    // The statements do not name the key; the session that created the table goes on using it. Row
    // 2 gets its memo only through the UPDATE, so memo text is written both by an insert and by a
    // change.
    EXPECT_EQ(db_.run(text), (Outcome{1, ""})) << text;
  }
  // Reading the files directly needs the key as an argument.
  EXPECT_EQ(db_.rowsOnDisk("SEC", "geheim1"), Rows{"2|zwei|Memo zwei"});
  EXPECT_EQ(db_.run("VERIFY TABLE sec"), Outcome{});
}

// Statement texts cut, doubled and spliced at random: each is refused with
// an error or runs, and the table stays sound throughout.
TEST_F(ChangeStatements, MangledTextsLeaveTheTableSound) {
  const std::vector<std::string> seeds = {
      "INSERT INTO emp (id, name, note) VALUES (7, 'sieben', 'Memo')",
      "UPDATE emp SET name = name || 'x', note = 'n' WHERE id >= 2 AND name LIKE 's%'",
      "DELETE FROM emp WHERE id = 7 OR note IS NULL",
      "UPDATE emp e SET (name, note) = (SELECT name, note FROM emp WHERE id = 1) WHERE e.id = 2",
      "ALTER TABLE emp MODIFY name CHAR(9) SET name",
      "INSERT emp (id) VALUES (?)",
  };
  // Row 7 is there from the start, so that mangled updates and deletes can find something to
  // change.
  ASSERT_EQ(db_.run(seeds[0]), (Outcome{1, ""}));
  // The fixed start makes the same build produce the same texts in every run, so a failing round
  // can be repeated.
  uint32_t state = 12345;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the result is taken from the
    // higher ones. n must not be 0, which holds because no seed is empty.
    return (state >> 8) % n;
  };
  for (int round = 0; round < 300; ++round) {
    std::string text = seeds[next(static_cast<uint32_t>(seeds.size()))];
    const std::string other = seeds[next(static_cast<uint32_t>(seeds.size()))];
    // The position is below the length, so erase, insert and substr stay in range. Position 0 is
    // possible, and the last case then gives an empty text.
    const size_t at = next(static_cast<uint32_t>(text.size()));
    switch (next(4)) {
      case 0: text.erase(at, 1 + next(8)); break;
      case 1: text.insert(at, text.substr(next(static_cast<uint32_t>(text.size())), 1 + next(8))); break;
      case 2: text = text.substr(0, at) + other.substr(next(static_cast<uint32_t>(other.size()))); break;
      default: text = text.substr(0, at); break;
    }
    // The outcome is ignored, because a mangled text may be refused or may still be valid SQL.
    db_.run(text);
  }
  EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{});
  // No seed opens a transaction, so what the session reads must equal what the files hold.
  EXPECT_EQ(db_.rows("EMP"), db_.rowsOnDisk("EMP"));
}

TEST_F(ChangeStatements, InsertFromAQuery) {
  ASSERT_EQ(db_.run("CREATE TABLE src (k INT, txt CHAR(20))"), Outcome{});
  for (const char* text : {"INSERT INTO src (k, txt) VALUES (1, 'eins')", "INSERT INTO src (k, txt) VALUES (2, 'zwei')",
                           "INSERT INTO src (k, txt) VALUES (3, 'drei')"}) {
    ASSERT_EQ(db_.run(text), (Outcome{1, ""}));
  }
  // The keys 2 and 3 pass the condition and arrive as 20 and 30. The name column is not in the
  // list and stays empty.
  EXPECT_EQ(db_.run("INSERT INTO emp (id, note) SELECT k * 10, txt FROM src WHERE k >= 2"), (Outcome{2, ""}));
  // A query without rows inserts nothing and is no error.
  EXPECT_EQ(db_.run("INSERT emp (id) SELECT k FROM src WHERE k > 100"), (Outcome{0, ""}));
  // The query is read whole before the first row goes in: a table copied
  // into itself doubles once.
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) SELECT id + 1, 'kopie' FROM emp"), (Outcome{2, ""}));
  EXPECT_EQ(db_.rowsOnDisk("EMP"), (Rows{"20||zwei", "30||drei", "21|kopie|", "31|kopie|"}));
  // The select list is held against the column list while the text is parsed, in number and in
  // type, so both refusals carry a position.
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) SELECT k FROM src"),
            (Outcome{0, "Expected ,, got end of select list [-131] at line 1 col 36"}));
  EXPECT_EQ(db_.run("INSERT INTO emp (id) SELECT txt FROM src"),
            (Outcome{0, "Type mismatch, expected NUMERIC(10), got CHAR(20) [-131] at line 1 col 29"}));
  // The printed form has names in upper case and leaves out the optional INTO.
  EXPECT_EQ(db_.printed("INSERT INTO emp (id) SELECT k FROM src"), "INSERT EMP (ID) SELECT K FROM SRC");
}

TEST_F(ChangeStatements, SetFromASubquery) {
  ASSERT_EQ(db_.run("CREATE TABLE src (k INT, txt CHAR(8), m VARCHAR(255))"), Outcome{});
  for (const char* text : {"INSERT INTO src (k, txt, m) VALUES (1, 'eins', 'Memo eins')",
                           "INSERT INTO src (k, txt) VALUES (2, 'zwei')", "INSERT INTO src (k, txt) VALUES (2, 'deux')",
                           "INSERT INTO emp (id, name) VALUES (1, 'a')", "INSERT INTO emp (id, name) VALUES (3, 'c')"}) {
    ASSERT_EQ(db_.run(text), (Outcome{1, ""}));
  }
  // The cases are cumulative, and a failing one repeats the rows of the case before it. In the
  // first, row 3 has no partner in src, so both targets become NULL and its name 'c' is lost, yet
  // the row counts as changed. Key 2 occurs twice in src, which makes the two later subqueries
  // ambiguous.
  struct Case {
    const char* text;
    int32_t count;
    const char* error;
    Rows rows;
  } cases[] = {
      {"UPDATE emp SET (name, note) = (SELECT txt, m FROM src WHERE src.k = emp.id)", 2, "",
       {"1|eins|Memo eins", "3||"}},
      {"UPDATE emp SET name = (SELECT MAX(txt) FROM src)", 2, "", {"1|zwei|Memo eins", "3|zwei|"}},
      {"UPDATE emp SET name = (SELECT txt FROM src WHERE k = 2) WHERE id = 1", 0,
       "subquery result is not unique for column(s) NAME [-186]", {"1|zwei|Memo eins", "3|zwei|"}},
      {"UPDATE emp SET (name, note) = (SELECT txt, m FROM src WHERE k = 2)", 0,
       "subquery result is not unique for column(s) NAME, NOTE [-186]", {"1|zwei|Memo eins", "3|zwei|"}},
      {"UPDATE emp SET (name, note) = (SELECT txt FROM src)", 0,
       "Expected ,, got end of select list [-131] at line 1 col 42", {"1|zwei|Memo eins", "3|zwei|"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db_.run(c.text), (Outcome{c.count, c.error})) << c.text;
    EXPECT_EQ(db_.rowsOnDisk("EMP"), c.rows) << c.text;
  }
}

TEST_F(ChangeStatements, ThroughViews) {
  for (int i = 1; i <= 4; ++i) {
    const std::string insert = "INSERT INTO emp (id, name) VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')";
    ASSERT_EQ(db_.run(insert), (Outcome{1, ""}));
  }
  // The view shows rows 3 and 4 at first. Its condition is added to that of the statement, so id <
  // 4 reaches row 3 alone and leaves rows 1 and 2 as they are.
  ASSERT_EQ(db_.run("CREATE VIEW big AS SELECT id, name FROM emp WHERE id > 2"), Outcome{});
  // A row of this view stands for a group of rows, so there is no single record to change, and all
  // three kinds of statement are refused.
  ASSERT_EQ(db_.run("CREATE VIEW per_name (nm, n) AS SELECT name, COUNT(*) FROM emp GROUP BY name"), Outcome{});
  struct Case {
    const char* text;
    int32_t count;
    const char* error;
  } cases[] = {
      // Only rows the view shows are changed: row 1 is not one of them.
      {"DELETE FROM big WHERE name = 'n1'", 0, ""},
      {"UPDATE big SET name = 'x' WHERE id < 4", 1, ""},
      {"DELETE FROM big WHERE name = 'x'", 1, ""},
      {"UPDATE big SET name = name || '!'", 1, ""},
      {"INSERT INTO big (id, name) VALUES (9, 'neun')", 1, ""},
      {"DELETE FROM per_name", 0, "Cannot modify view PER_NAME [-192] at line 1 col 13"},
      {"UPDATE per_name SET n = 1", 0, "Cannot modify view PER_NAME [-192] at line 1 col 8"},
      {"INSERT INTO per_name (nm) VALUES ('a')", 0, "Cannot modify view PER_NAME [-192] at line 1 col 13"},
  };
  for (const Case& c : cases) EXPECT_EQ(db_.run(c.text), (Outcome{c.count, c.error})) << c.text;
  // The new row took the number of the one deleted.
  EXPECT_EQ(db_.rowsOnDisk("EMP"), (Rows{"1|n1|", "2|n2|", "9|neun|", "4|n4!|"}));
  EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{});
  // Tables and views share their names, so a table cannot be created while the view exists.
  EXPECT_EQ(db_.run("CREATE TABLE big (a INT)"), (Outcome{0, "view BIG (<dir>/big.vw) already exists [-110]"}));
  EXPECT_EQ(db_.run("DROP VIEW big"), Outcome{});
  // Dropping the view leaves the rows of emp in place.
  EXPECT_EQ(db_.rowsOnDisk("EMP").size(), 4u);
  // With the view gone the name is looked up as a table, and the error speaks of a missing table
  // file.
  EXPECT_EQ(db_.run("DELETE FROM big"),
            (Outcome{0, "cannot open table BIG (<dir>/big.dbf, No such file or directory[2]) [-141] at line 1 col 13"}));
}

}  // namespace
}  // namespace lomasql
