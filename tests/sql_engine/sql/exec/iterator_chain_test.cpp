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
    makeSampleTables();
  }
};

TEST_F(IteratorChain, ScanWithoutConditionReadsEveryRecordInOrder) {
  RecordingFile* file = record("T1");
  from("T1");
  SQLIterator* head = chain("");
  file->log.clear();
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
      // A one-sided bound searches a range open at one end, which the file
      // gives up for a scan when it holds more records than the limit.
      {"A > 1 AND NM <> 'y'", {"3|z", "2|w"}, "T1\n  !A > 1\n  ?NM <> 'y'\n",
       {"combine 0", "search 0 [1,-] m3 up to 16", "firstHit"}},
      {"2 > A", {"1|x"}, "T1\n  !A < 2\n", {"combine 0", "search 0 [-,2] m3 up to 16", "firstHit"}},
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

// Outer joins: one row of NULLs per row without partner. A condition
// without the mark on the outer-joined table is tested on the joined row,
// the null row too (NULL differs from 'y', but lies below 'a').
TEST_F(IteratorChain, OuterJoinedTableSuppliesOneNullRowPerMissingPartner) {
  struct Case {
    const char* where;
    Rows rows;
  };
  const Case cases[] = {
      {"T2.C = T1.A(+)", {"2|2|y", "2|2|w", "3|3|z", "5|NULL|"}},
      {"T2.C = T1.A(+) AND T1.NM <> 'y'", {"2|2|w", "3|3|z", "5|NULL|"}},
      {"T2.C = T1.A(+) AND T1.NM > 'a'", {"2|2|y", "2|2|w", "3|3|z"}},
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

// The null row is not advanced: when the iterator after it has no row, the
// row of the tables before it is dropped.
TEST_F(IteratorChain, NullRowWhoseNextIteratorFailsGivesNoRow) {
  makeTable("t4", "E", "F", false, {{2, "u"}, {3, "v"}});
  from("T2");
  from("T1");
  from("T4");
  SQLIterator* head = chain("T2.C = T1.A(+) AND T1.A = T4.E(+) AND T4.F > 'a'");
  EXPECT_EQ(plan(head), "T2\n  ?TRUE\nT1 (+)\n  !(+) T1.A = T2.C\nT4 (+) hashed by T4.E\n  ?(+) T4.E = T1.A\n  ?T4.F > 'a'\n");
  EXPECT_EQ(rows(head, {"C", "NM", "F"}), (Rows{"2|y|u", "2|w|u", "3|z|v"}));
}

TEST_F(IteratorChain, OnTheNullRowEveryColumnIsNullTheRecordNumberToo) {
  from("T2");
  from("T1");
  SQLIterator* head = chain("T2.C = T1.A(+)");
  ASSERT_EQ(head->first(), 1);
  while (testing::textOf(column("C")->evaluate()) != "5") ASSERT_EQ(head->next(), 1);
  SQLIterator* outer = head->nextIterator();
  ASSERT_EQ(outer->isOnNullRow(), 1);
  for (const char* name : {"T1.A", "NM", "T1.OBJECTID"}) {
    SQLConst* v = column(name)->evaluate();
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->isEmpty(), 1) << name;
    SQLTerm::release(v);
  }
  EXPECT_EQ(head->next(), 0);
}

// A failed read is an error of the statement, never an empty result, and
// never a missing partner that would give a row of NULLs.
TEST_F(IteratorChain, AFileErrorEndsTheChainAndIsReportedNotNullFilled) {
  class FailingFile : public RecordingFile {
   public:
    int firstRecord() override {
      setErrorObject(new SQLErr(812, "read failed"));
      return 0;
    }
  };
  String path;
  ASSERT_GE(tables_->resolvePath("T1", path, 0, 0), 0);
  auto* f = new FailingFile();
  f->setDataFileName(path.data());
  f->setSynchronizer(new SQLSynchronizer());
  f->setNames("T1", path.data());
  tables_->files()->add(path.data(), f);
  from("T2");
  from("T1");
  SQLIterator* head = chain("T2.DS = T1.NM(+)");
  EXPECT_EQ(head->first(), 0);
  ASSERT_NE(head->chainError(1), nullptr);
  EXPECT_EQ(head->chainError(0), nullptr);
  String text;
  head->chainError(1)->toString(text);
  EXPECT_EQ(std::string(text.data()), "read failed [812]");
}

TEST_F(IteratorChain, ACancelledChainFindsNoRowsAndNoError) {
  from("T1");
  SQLIterator* head = chain("");
  ASSERT_EQ(head->first(), 1);
  head->setCancelled(1);
  EXPECT_EQ(head->next(), 0);
  EXPECT_EQ(head->first(), 0);
  EXPECT_EQ(head->chainError(1), nullptr);
  head->setCancelled(0);
  EXPECT_EQ(rows(head, {"A"}).size(), 4u);
  // An outer-joined table gives no row of NULLs for a cancelled run.
  head->setParent(1, nullptr);
  head->setCancelled(1);
  EXPECT_EQ(head->first(), 0);
  EXPECT_EQ(head->isOnNullRow(), 0);
}

TEST_F(IteratorChain, ARepeatedFromEntryIsOneIterator) {
  SQLIterator* it = from("T1");
  from_->append(it->addRef());
  SQLIterator* head = SQLIterator::buildChain(from_);
  EXPECT_EQ(head, it);
  EXPECT_EQ(head->nextIterator(), nullptr);
}

SQLIterator* g_head = nullptr;
void relocateHead() { Heap::hpRelocate(&g_head); }

// Between native calls the heap may slide every object: the chain's links,
// conditions, variables and open files must come along.
TEST_F(IteratorChain, TheChainKeepsItsPlaceAcrossHeapCompaction) {
  static ClsInitializer hook(relocateHead);
  // Close every hole first, so the garbage lands below the chain whatever
  // earlier tests left behind; freeing it then makes everything after it
  // move. The rest of the tile allocation goes on in is filled first, so
  // that the garbage and the chain share a fresh tile: a compaction walks
  // the newest tile first, and a block in a tile newer than the garbage's
  // would keep its place.
  Heap::hpCompact();
  std::vector<void*> filler;
  for (size_t left = Heap::tileSpaceLeft(); Heap::tileSpaceLeft() <= left;) {
    left = Heap::tileSpaceLeft();
    filler.push_back(Heap::hpNew(256));
  }
  auto* garbage = new SQLTerms(deleteObjects, 40);
  from("T3");
  from("T1");
  from("T2");
  g_head = chain("T1.A = T2.C AND T3.E > T1.A + 4 AND T1.NM <> 'w'");
  delete garbage;
  for (void* block : filler) Heap::hpDelete(block);
  EXPECT_EQ(plan(g_head, 4), "T1\n  ?T1.NM <> 'w'\nT2\n  $0 := T1.A + 4\n  !T2.C = T1.A\nT3\n  ?T3.E > $0\n");
  Rows seen;
  const void* before = g_head;
  for (int ok = g_head->first(); ok != 0; ok = g_head->next()) {
    Heap::hpCompact();
    seen.push_back(testing::textOf(column("T1.A")->evaluate()) + "|" + testing::textOf(column("DS")->evaluate()) + "|" +
                   testing::textOf(column("E")->evaluate()));
    Heap::hpCompact();
  }
  EXPECT_NE(static_cast<const void*>(g_head), before);
  EXPECT_EQ(seen, (Rows{"2|p|7", "2|p|8", "3|q|8"}));
  g_head = nullptr;
}

namespace progress {
std::vector<int32_t> reported;
int32_t record(void* /*context*/, int32_t percent) {
  reported.push_back(percent);
  return 1;
}
}  // namespace progress

// Progress goes out only when the percent changes; rows read against rows
// expected, where an index search expects its hits.
TEST_F(IteratorChain, ProgressReportsEachNewPercentScaledIntoTheRange) {
  struct Case {
    const char* where;
    uint32_t low, high;
    std::vector<int32_t> percents;
  };
  const Case cases[] = {
      {"", 0, 0, {25, 50, 75, 100}},
      {"NM <> 'y'", 0, 0, {25, 50, 75, 100}},
      {"A = 2", 0, 0, {50, 100}},
      {"", 10, 20, {12, 15, 17, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    restart();
    from("T1");
    SQLIterator* head = chain(c.where);
    head->setProgress(&progress::record, nullptr, c.low, c.high);
    progress::reported.clear();
    rows(head, {"A"});
    EXPECT_EQ(progress::reported, c.percents);
  }
}

TEST_F(IteratorChain, TextFormsShowTheConditionsOfEachIterator) {
  from("T1", "X1");
  from("T2");
  SQLIterator* head = chain("X1.A = T2.C AND X1.NM <> 'w' AND T2.DS <> 'r'");
  String comment;
  setTextFlag4(1);
  head->toSQL(comment);
  setTextFlag4(0);
  EXPECT_EQ(std::string(comment.data()),
            "X1/* \n      CHECK: X1.NM <> 'w' */\nT2/* \n   ITERATOR: T2.C = X1.A\n      CHECK: T2.DS <> 'r' */\n");
  String fromList;
  setTextFlag3(1);
  head->toSQL(fromList);
  setTextFlag3(0);
  EXPECT_EQ(std::string(fromList.data()), "T1 X1");
  String conditions;
  EXPECT_EQ(head->appendConditions(conditions), 1);
  EXPECT_EQ(std::string(conditions.data()), "[X1.NM <> 'w']T2.C = X1.A AND T2.DS <> 'r'");
  EXPECT_EQ(plan(head, 2),
            "X1\n  <structure>\n    A NUMERIC(5) INDEX\n    NM CHAR(10)\n    OBJECTID CHAR(28)\n  ?X1.NM <> 'w'\n"
            "T2\n  <structure>\n    C NUMERIC(5) INDEX\n    DS CHAR(10)\n    OBJECTID CHAR(28)\n"
            "  !T2.C = X1.A\n  ?T2.DS <> 'r'\n");
}

}  // namespace
}  // namespace lomasql::chaintest
