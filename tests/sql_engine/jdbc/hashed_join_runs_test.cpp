// A join step over a table without an index on its join column groups the
// table's records once a run (plan "hashed by"). As a connection meets it:
// a cancel that comes while the grouping reads the table fails that run
// alone and leaves the connection, the table and the next run as they
// were; a table beyond the grouping's bound is read for every row instead,
// with the same rows, and its plan and join order say so.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql_engine/sql/exec/join_hash.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

using querytest::Rows;
using testing_jdbc::Connection;

// What the grouping watch saw of a run; at cancelAt records read it
// cancels the statement, as a cancel from another thread marks it.
struct Watch {
  jint statement = 0;
  uint32_t cancelAt = 0;
  int groupings = 0;       // groupings that read 256 records or more
  uint32_t lastRead = 0;   // records read at the last call
  static void seen(void* context, uint32_t read) {
    auto* w = static_cast<Watch*>(context);
    if (read == 256) ++w->groupings;
    w->lastRead = read;
    if (read == w->cancelAt) testing_jdbc::peer<SQLStmt>(w->statement)->cancel();
  }
};

class HashedJoinRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = testing_jdbc::makeDriver();
    conn_ = std::make_unique<Connection>(driver_, dir_.path());
    ASSERT_TRUE(conn_->open());
    SQLIterator::setGroupingWatch(&Watch::seen, &watch_);
  }
  void TearDown() override {
    SQLIterator::setGroupingWatch(nullptr, nullptr);
    SQLIterator::setJoinHashing(true);
    JoinHash::setMaxRows(0);
    conn_.reset();
    testing_jdbc::inFrame([&] { return JNIObject::release(driver_), 0; });
  }
  // name (K INTEGER, V INTEGER) of 12 << doublings records: V = K % 5 for
  // the first 12, each doubling's copies one more than their originals.
  void fill(const std::string& name, int doublings) {
    ASSERT_EQ(conn_->run("CREATE TABLE " + name + " (K INTEGER, V INTEGER)"), "");
    for (int k = 0; k < 12; ++k) {
      ASSERT_EQ(conn_->run("INSERT INTO " + name + " (K, V) VALUES (" + std::to_string(k) + ", " +
                           std::to_string(k % 5) + ")"),
                "");
    }
    for (int d = 0, n = 12; d < doublings; ++d, n *= 2) {
      ASSERT_EQ(conn_->run("INSERT INTO " + name + " (K, V) SELECT K + " + std::to_string(n) + ", V + 1 FROM " + name), "");
    }
  }
  // The rows of a run, plain or prepared (kept in slot 0), with its plan
  // for the plain one.
  Rows rows(const std::string& text, bool prepared, std::string* plan = nullptr) {
    if (!prepared) return conn_->runQuery(text, plan);
    const jint p = conn_->prepared(0, text);
    watch_.statement = p;
    Rows out = conn_->runPrepared(p, true, nullptr);
    watch_.statement = 0;
    return out;
  }
  std::string codes() const {
    std::string out;
    for (const auto& e : conn_->lastErrors()) out += (out.empty() ? "" : " ") + std::to_string(e.code);
    return out;
  }
  // The rows the scan of the inner table for every row gives.
  Rows scanned(const std::string& text) {
    SQLIterator::setJoinHashing(false);
    Rows out = conn_->runQuery(text);
    SQLIterator::setJoinHashing(true);
    return out;
  }

  testing::TempDir dir_;
  jint driver_ = 0;
  std::unique_ptr<Connection> conn_;
  Watch watch_;
};

TEST_F(HashedJoinRuns, ACancelDuringTheGroupingFailsThatRunAloneAndTheNextRunGroupsAgain) {
  fill("OT", 2);  // 48
  fill("IT", 7);  // 1,536
  const struct {
    const char* text;
    const char* planLine;  // null: the step's plan is not shown (a subquery's)
  } cases[] = {
      {"SELECT OT.K, COUNT(*), SUM(IT.K) FROM OT, IT WHERE IT.V = OT.V GROUP BY OT.K", "IT hashed by IT.V\n"},
      {"SELECT OT.K, COUNT(IT.K), MIN(IT.K) FROM OT, IT WHERE OT.V = IT.V(+) GROUP BY OT.K", "IT (+) hashed by IT.V\n"},
      {"SELECT OT.K FROM OT WHERE OT.K IN (SELECT IT.K FROM OT O2, IT WHERE IT.V = O2.V AND O2.K = 3)", nullptr},
  };
  for (const auto& c : cases) {
    const Rows expected = scanned(c.text);
    ASSERT_GT(expected.size(), 2u) << c.text;
    for (const bool prepared : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (prepared ? " (prepared)" : ""));
      std::string plan;
      ASSERT_EQ(conn_->runQuery(c.text, &plan), expected);
      if (c.planLine != nullptr) { EXPECT_NE(plan.find(c.planLine), std::string::npos) << plan; }

      watch_ = Watch{conn_->statementHandle(), 512};
      EXPECT_EQ(rows(c.text, prepared), (Rows{{"<failed: statement cancelled [820];>"}}));
      EXPECT_EQ(codes(), "820");
      // The grouping stopped where the cancel came.
      EXPECT_EQ(watch_.groupings, 1);
      EXPECT_EQ(watch_.lastRead, 512u);

      // At once: the table takes a change and is read through this
      // connection, and the next run groups it again.
      watch_ = Watch{conn_->statementHandle(), 0};
      ASSERT_EQ(conn_->run("INSERT INTO IT (K, V) VALUES (-1, 99)"), "");
      ASSERT_EQ(conn_->run("DELETE FROM IT WHERE K = -1"), "");
      EXPECT_EQ(conn_->runQuery("SELECT COUNT(*) FROM IT"), (Rows{{"1536"}}));
      EXPECT_EQ(rows(c.text, prepared), expected);
      EXPECT_EQ(watch_.groupings, 1);
      EXPECT_EQ(watch_.lastRead, 1536u);
    }
  }
}

// A table of more records than the grouping's bound is read for every row
// before it: the same rows, no grouping made, a plan without "hashed by",
// and a join order that puts it first when the other table can be
// grouped instead.
TEST_F(HashedJoinRuns, ATableBeyondTheBoundIsReadForEveryRowAndGoesFirst) {
  fill("OT", 2);  // 48
  fill("IT", 7);  // 1,536
  const std::string text = "SELECT OT.K, COUNT(*), SUM(IT.K) FROM OT, IT WHERE IT.V = OT.V GROUP BY OT.K";
  const Rows expected = scanned(text);
  const struct {
    uint32_t bound;
    const char* plan;
    int groupings;  // of IT, the one read 256 records and more
  } cases[] = {
      {0, "OT\n  ?TRUE\nIT hashed by IT.V\n  ?IT.V = OT.V\n", 1},
      {1536, "OT\n  ?TRUE\nIT hashed by IT.V\n  ?IT.V = OT.V\n", 1},
      {1535, "IT\n  ?TRUE\nOT hashed by OT.V\n  ?OT.V = IT.V\n", 0},
      {47, "OT\n  ?TRUE\nIT\n  ?IT.V = OT.V\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("bound " + std::to_string(c.bound));
    JoinHash::setMaxRows(c.bound);
    for (const bool prepared : {false, true}) {
      watch_ = Watch{};
      std::string plan;
      EXPECT_EQ(prepared ? rows(text, true) : conn_->runQuery(text, &plan), expected);
      EXPECT_EQ(watch_.groupings, c.groupings);
      if (!prepared) { EXPECT_EQ(plan, c.plan); }
    }
  }
}

}  // namespace
}  // namespace lomasql
