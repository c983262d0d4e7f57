// INSERT, UPDATE and DELETE from SQL text to the table files: update counts,
// rows read back through the table directory inside and outside a
// transaction, indexed, memo and enciphered tables, and the errors.
#include <gtest/gtest.h>

#include <cstring>

#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql {
namespace {

using testing::Outcome;
using testing::SqlSession;
using Rows = std::vector<std::string>;

class ChangeStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_.run("CREATE TABLE emp (id INTEGER INDEX, name CHAR(8), note VARCHAR(255))"), Outcome{});
  }
  SqlSession db_;
};

SQLConst* chars(const char* text) { return SQLCharConst::create(text, std::strlen(text)); }

TEST_F(ChangeStatements, InsertValuesOutsideATransaction) {
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (1, 'eins')"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("INSERT emp (name, id, note) VALUES ('zwei', 1 + 1, 'a memo' || ' text')"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("INSERT INTO emp e (e.id, name) VALUES (NULL, NULL)"), (Outcome{1, ""}));
  const Rows expected = {"1|eins|", "2|zwei|a memo text", "NULL||"};
  EXPECT_EQ(db_.rows("EMP"), expected);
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
  EXPECT_EQ(db_.rows("EMP"), Rows{});
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  EXPECT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (5, 'fuenf')"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  EXPECT_EQ(db_.rowsOnDisk("EMP"), Rows{"5|fuenf|"});
  EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{});
}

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
      {"INSERT INTO emp (id) VALUES (id)", "no value for column ID [-131]"},
      {"INSERT INTO nope (a) VALUES (1)",
       "cannot open table NOPE (<dir>/nope.dbf, No such file or directory[2]) [-141] at line 1 col 13 / "
       "column name A undefined [-143] at line 1 col 19"},
      {"INSERT INTO emp (id) SELECT 1", "Expected VALUES, got SELECT [-131] at line 1 col 22"},
  };
  for (const Case& c : cases) EXPECT_EQ(db_.run(c.text), (Outcome{0, c.error})) << c.text;
  EXPECT_EQ(db_.rows("EMP"), Rows{});
}

TEST_F(ChangeStatements, PreparedInsertRunsAgainWithNewValues) {
  ASSERT_TRUE(db_.prepare("INSERT INTO emp (id, name) VALUES (?, ?)"));
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(1), chars("eins")}), (Outcome{1, ""}));
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(2), chars("zwei")}), (Outcome{1, ""}));
  EXPECT_EQ(db_.executePrepared({SQLIntConst::fromInt(3), chars("viel zu lang")}).count, 0);
  EXPECT_EQ(db_.rows("EMP"), (Rows{"1|eins|", "2|zwei|"}));
}

}  // namespace
}  // namespace lomasql
