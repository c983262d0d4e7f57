// A DISTINCT over an indexed INTEGER column run again: any
// change made in between, through this connection or another, must show in
// the next run. Each case runs the DISTINCT, makes
// its changes, and runs it again, next to the same query over an unindexed
// copy of the rows (which reads every row); with the data file held by the
// page cache and read past a cache far smaller than it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/page_cache.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

using testing_jdbc::Connection;
using querytest::Rows;

// A change as a connection makes it: "@" names the table (both tables in
// turn); alone, "!" commits, "~" rolls back, "-" and "+" turn auto-commit
// off and on.
struct Change {
  int by;  // 0: the reader, 1: the other connection
  const char* sql;
};

class DistinctReruns : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = testing_jdbc::makeDriver();
    reader_ = std::make_unique<Connection>(driver_, dir_.path());
    other_ = std::make_unique<Connection>(driver_, dir_.path());
    ASSERT_TRUE(reader_->open() && other_->open());
  }
  void TearDown() override {
    reader_.reset();
    other_.reset();
    testing_jdbc::inFrame([&] { return JNIObject::release(driver_), 0; });
    page_cache::setCapacity(saved_);
  }
  // KEYED (K indexed) and PLAIN with the same rows: a few values, each in
  // many records spread over the file, NULLs among them.
  void fill() {
    for (const char* table : {"KEYED", "PLAIN"}) {
      reader_->run(std::string("DROP TABLE ") + table);
      const std::string index = table == std::string("KEYED") ? " INDEX" : "";
      ASSERT_EQ(reader_->run(std::string("CREATE TABLE ") + table + " (K INTEGER" + index + ", V INTEGER, TX CHAR(40))"), "");
    }
    reader_->setAutoCommit(0);
    for (int i = 0; i < 120; ++i) {
      const std::string k = i % 53 == 0 ? "NULL" : std::to_string(i % 17 - 8);
      for (const char* table : {"KEYED", "PLAIN"})
        ASSERT_EQ(reader_->run(std::string("INSERT INTO ") + table + " (K, V, TX) VALUES (" + k + ", " +
                               std::to_string(i) + ", 'row " + std::to_string(i) + "')"),
                  "");
    }
    ASSERT_EQ(reader_->commit(), "");
    reader_->setAutoCommit(1);
  }
  void apply(const Change& c) {
    Connection& by = c.by == 0 ? *reader_ : *other_;
    const std::string sql = c.sql;
    if (sql == "!") {
      ASSERT_EQ(by.commit(), "");
      return;
    }
    if (sql == "~") {
      by.rollback();
      return;
    }
    if (sql == "-" || sql == "+") {
      by.setAutoCommit(sql == "+" ? 1 : 0);
      return;
    }
    for (const char* table : {"KEYED", "PLAIN"}) {
      const std::string text = testing_jdbc::withTable(sql, table);
      ASSERT_EQ(by.run(text), "") << text;
    }
  }
  // The reader's DISTINCT of both tables, plain and prepared, twice over.
  void expectSame(const Rows& expected) {
    for (int round = 0; round < 2; ++round) {
      const Rows keyed = reader_->runQuery("SELECT DISTINCT K FROM KEYED");
      EXPECT_EQ(keyed, reader_->runQuery("SELECT DISTINCT K FROM PLAIN"));
      EXPECT_EQ(keyed, expected);
      const jint prepared = reader_->prepared(0, "SELECT DISTINCT K FROM KEYED ORDER BY K DESC");
      EXPECT_EQ(reader_->runPrepared(prepared, true, nullptr),
                reader_->runQuery("SELECT DISTINCT K FROM PLAIN ORDER BY K DESC"));
    }
  }
  static Rows column(const std::vector<std::string>& values) {
    Rows rows;
    for (const std::string& v : values) rows.push_back({v});
    return rows;
  }

  testing::TempDir dir_;
  jint driver_ = 0;
  std::unique_ptr<Connection> reader_;
  std::unique_ptr<Connection> other_;
  const uint32_t saved_ = page_cache::capacity();
};

TEST_F(DistinctReruns, SeeEveryChangeMadeBetweenRuns) {
  const std::vector<std::string> all = {"NULL", "-8", "-7", "-6", "-5", "-4", "-3", "-2", "-1",
                                        "0",    "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8"};
  auto without = [&](std::initializer_list<const char*> gone) {
    std::vector<std::string> left;
    for (const std::string& v : all) {
      bool drop = false;
      for (const char* g : gone) drop = drop || v == g;
      if (!drop) left.push_back(v);
    }
    return column(left);
  };
  auto with = [&](const char* added) {
    std::vector<std::string> more = all;
    more.push_back(added);
    return column(more);
  };
  const struct {
    const char* name;
    std::vector<Change> changes;
    Rows expected;  // after the changes
  } cases[] = {
      {"another connection adds a value", {{1, "INSERT INTO @ (K, V) VALUES (99, 1000)"}}, with("99")},
      {"another connection deletes every record of a value", {{1, "DELETE FROM @ WHERE K = 3 OR K IS NULL"}},
       without({"3", "NULL"})},
      {"another connection deletes the first records of a value",
       {{1, "DELETE FROM @ WHERE K = 5 AND V < 100"}}, column(all)},
      {"another connection moves every record of a value to another",
       {{1, "UPDATE @ SET K = 4 WHERE K = -4"}}, without({"-4"})},
      {"another connection's change rolled back",
       {{1, "-"}, {1, "DELETE FROM @ WHERE K = 2"}, {1, "~"}, {1, "+"}}, column(all)},
      {"the reader's own committed change", {{0, "DELETE FROM @ WHERE K = -8"}}, without({"-8"})},
      {"deleted records packed away", {{1, "DELETE FROM @ WHERE K = 0"}, {1, "ALTER TABLE @ PACK"}}, without({"0"})},
      {"the index made again", {{1, "DELETE FROM @ WHERE K = 1"}, {1, "ALTER TABLE @ REINDEX"}}, without({"1"})},
  };
  for (const uint32_t pages : {saved_, 2u}) {
    page_cache::setCapacity(pages);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", cache of " + std::to_string(pages) + " pages");
      fill();
      expectSame(column(all));
      for (const Change& change : c.changes) apply(change);
      expectSame(c.expected);
    }
  }
}

TEST_F(DistinctReruns, SeeTheReadersOwnUncommittedChangesAndTheirRollback) {
  fill();
  const Rows before = reader_->runQuery("SELECT DISTINCT K FROM PLAIN");
  expectSame(before);
  reader_->setAutoCommit(0);
  apply({0, "INSERT INTO @ (K, V) VALUES (-99, 2000)"});
  apply({0, "DELETE FROM @ WHERE K = 6"});
  Rows changed = before;
  changed.erase(std::find(changed.begin(), changed.end(), std::vector<std::string>{"6"}));
  changed.insert(changed.begin() + 1, {"-99"});
  expectSame(changed);
  reader_->rollback();
  reader_->setAutoCommit(1);
  expectSame(before);
}

}  // namespace
}  // namespace lomasql
