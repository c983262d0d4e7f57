// The iterator chain over real tables: scans with and without index ranges
// (the file calls recorded where their order matters), joins of two and
// three tables, outer-join null rows, PRECHECK, plan texts and progress.
#include <gtest/gtest.h>

#include "tests/sql_engine/sql/exec/chain_test_support.h"

namespace lomasql::chaintest {
namespace {

using Rows = std::vector<std::string>;
using Log = std::vector<std::string>;

class IteratorChain : public ChainTest {
 protected:
  void SetUp() override {
    ChainTest::SetUp();
    makeTable("t1", "A", "NM", true, {{1, "x"}, {2, "y"}, {3, "z"}, {2, "w"}});
    makeTable("t2", "C", "DS", true, {{2, "p"}, {3, "q"}, {5, "r"}});
    makeTable("t3", "E", "F", false, {{7, "s"}, {8, "t"}});
  }
};

TEST_F(IteratorChain, ScanWithoutConditionReadsEveryRecordInOrder) {
  RecordingFile* file = record("T1");
  from("T1");
  SQLIterator* head = chain("");
  EXPECT_EQ(rows(head, {"A", "NM", "OBJECTID"}), (Rows{"1|x|1", "2|y|2", "3|z|3", "2|w|4"}));
  EXPECT_EQ(file->log, (Log{"firstRecord"}));
  EXPECT_EQ(plan(head), "T1\n  ?TRUE\n");
  EXPECT_EQ(head->chainRowProduct(), 4u);
  EXPECT_EQ(head->chainError(1), nullptr);
}

// Single-table WHERE parts: which become the index-driven ITERATOR
// condition, what the file is asked, and which rows survive the re-test.
TEST_F(IteratorChain, SingleTableConditionsDriveTheIndexOrFilter) {
  struct Case {
    const char* where;
    Rows rows;
    const char* plan;
    Log log;
  };
  const Case cases[] = {
      {"A = 2", {"2|y", "2|w"}, "T1\n  !A = 2\n", {"combine 0", "search 0 [2,2] m3", "firstHit"}},
      {"A > 1 AND NM <> 'y'", {"3|z", "2|w"}, "T1\n  ?A > 1\n  ?NM <> 'y'\n", {"firstRecord"}},
      {"A BETWEEN 2 AND 3 AND NM <> 'y'", {"3|z", "2|w"}, "T1\n  !A >= 2 AND A <= 3\n  ?NM <> 'y'\n",
       {"combine 0", "search 0 [2,3] m3", "firstHit"}},
      // Two ranges: the second unites with the first.
      {"A = 1 OR A = 3", {"1|x", "3|z"}, "T1\n  !A IN (1,3)\n",
       {"combine 0", "search 0 [1,1] m3", "search 0 [3,3] m1", "firstHit"}},
      {"NM = 'z'", {"3|z"}, "T1\n  ?NM = 'z'\n", {"firstRecord"}},
      {"A = 7", {}, "T1\n  !A = 7\n", {"combine 0", "search 0 [7,7] m3", "firstHit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    restart();
    RecordingFile* file = record("T1");
    from("T1");
    SQLIterator* head = chain(c.where);
    file->log.clear();
    EXPECT_EQ(rows(head, {"A", "NM"}), c.rows);
    EXPECT_EQ(plan(head), c.plan);
    EXPECT_EQ(file->log, c.log);
  }
}

TEST_F(IteratorChain, FalsePrecheckReadsNoRecord) {
  RecordingFile* file = record("T1");
  from("T1");
  SQLIterator* head = chain("1 = 2 AND A = 2");
  file->log.clear();
  EXPECT_EQ(rows(head, {"A"}), Rows{});
  EXPECT_EQ(file->log, Log{});
}

TEST_F(IteratorChain, TwoTableJoinScansTheSmallerTableFirstAndSearchesTheOther) {
  from("T1");
  from("T2");
  SQLIterator* head = chain("T1.A = T2.C");
  EXPECT_EQ(head->chainRowProduct(), 12u);
  EXPECT_EQ(plan(head), "T2\n  ?TRUE\nT1\n  !T1.A = T2.C\n");
  EXPECT_EQ(rows(head, {"T1.A", "NM", "DS"}), (Rows{"2|y|p", "2|w|p", "3|z|q"}));
}

TEST_F(IteratorChain, ThreeTableJoinYieldsEveryCombinationLastTableFastest) {
  from("T3");
  from("T1");
  from("T2");
  SQLIterator* head = chain("T1.A = T2.C AND T1.NM <> 'w'");
  // The filtered table first, then the one its join part can search, then
  // the rest.
  EXPECT_EQ(plan(head), "T1\n  ?T1.NM <> 'w'\nT2\n  !T2.C = T1.A\nT3\n  ?TRUE\n");
  EXPECT_EQ(rows(head, {"E", "T1.A", "DS"}), (Rows{"7|2|p", "8|2|p", "7|3|q", "8|3|q"}));
}

// Outer joins: one row of NULLs per row without partner; a condition
// without the mark on the outer-joined table drops the row instead.
TEST_F(IteratorChain, OuterJoinedTableSuppliesOneNullRowPerMissingPartner) {
  struct Case {
    const char* where;
    Rows rows;
  };
  const Case cases[] = {
      {"T2.C = T1.A(+)", {"2|2|y", "2|2|w", "3|3|z", "5|NULL|"}},
      {"T2.C = T1.A(+) AND T1.NM <> 'y'", {"2|2|w", "3|3|z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    restart();
    from("T2");
    from("T1");
    SQLIterator* head = chain(c.where);
    EXPECT_EQ(rows(head, {"C", "T1.A", "NM"}), c.rows);
  }
}

}  // namespace
}  // namespace lomasql::chaintest
