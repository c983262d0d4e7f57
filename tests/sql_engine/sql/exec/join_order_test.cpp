// Join order, condition placement and cached subexpressions: the chain a
// WHERE condition orders, shown by its plan, and the rows it still yields.
#include <gtest/gtest.h>

#include "sql_engine/sql/expr/variable.h"
#include "tests/sql_engine/sql/exec/chain_test_support.h"

namespace lomasql::chaintest {
namespace {

using Rows = std::vector<std::string>;

class JoinOrder : public ChainTest {
 protected:
  void SetUp() override {
    ChainTest::SetUp();
    makeSampleTables();
    makeTable("t5", "G", "H", false, {{1, "m"}, {4, "n"}});
  }
};

// FROM order, WHERE text, the plan of the ordered chain.
TEST_F(JoinOrder, IteratorsAreOrderedByTheirConditionsThenByRowCount) {
  struct Case {
    std::vector<const char*> from;
    const char* where;
    const char* plan;
  };
  const Case cases[] = {
      // An equality on an indexed column goes first; the join part then
      // searches the other table's index, turned to stand on its left.
      {{"T1", "T2"}, "T2.C = 2 AND T1.A = T2.C", "T2\n  !T2.C = 2\nT1\n  !T1.A = T2.C\n"},
      {{"T2", "T1"}, "T1.A = 3 AND T1.A = T2.C", "T1\n  !T1.A = 3\nT2\n  !T2.C = T1.A\n"},
      // Without index or filter the smaller table first; a tie keeps the
      // FROM order.
      {{"T1", "T3"}, "", "T3\n  ?TRUE\nT1\n  ?TRUE\n"},
      {{"T3", "T5"}, "", "T3\n  ?TRUE\nT5\n  ?TRUE\n"},
      {{"T5", "T3"}, "", "T5\n  ?TRUE\nT3\n  ?TRUE\n"},
      // A filtered table before an unfiltered one.
      {{"T3", "T1"}, "T1.NM <> 'x'", "T1\n  ?T1.NM <> 'x'\nT3\n  ?TRUE\n"},
      // The outer-joined table after its parent, though it has fewer rows.
      {{"T3", "T1"}, "T1.A = T3.E(+)", "T1\n  ?TRUE\nT3 (+) hashed by T3.E\n  ?(+) T3.E = T1.A\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    restart();
    for (const char* name : c.from) from(name);
    EXPECT_EQ(plan(chain(c.where)), c.plan);
  }
}

// Tables of some size, joined on a column only the smaller one indexes.
// The larger one's records are grouped by the join column once a run, so
// the smaller table goes first as it would without any index. Read again
// for every row instead (grouping switched off), the larger one would be
// scanned in full for each row of the smaller: the order that probes the
// index for every row of the larger table wins then. An outer join still
// keeps its parent first.
class JoinOrderBySize : public ChainTest {
 protected:
  static constexpr int kBig = 1000;
  static constexpr int kSmall = 200;
  void SetUp() override {
    ChainTest::SetUp();
    // BIG.K (not indexed) refers to SMALL.ID (indexed): each BIG row has
    // one partner.
    filledTable("big", "K", false, kBig, kSmall);
    filledTable("small", "ID", true, kSmall, kSmall);
  }
  void filledTable(const char* file, const char* key, bool indexed, int rows, int modulo) {
    SQLDBFFile* f = testing::createTable(
        dir_, file,
        testing::columnList({{key, SQLType::kInteger, 5, 0, indexed ? SQLColumn::kIndexed : 0}, {"NM", SQLType::kChar, 4}}));
    for (int i = 0; i < rows; ++i) testing::appendRow(f, {SQLIntConst::fromInt(i % modulo), SQLCharConst::create("t", 1)});
    SQLTerm::release(f);
  }
  static int count(SQLIterator* head) {
    int n = 0;
    for (int ok = head->first(); ok != 0; ok = head->next()) ++n;
    return n;
  }
};

TEST_F(JoinOrderBySize, TheSmallerTableGoesFirstWhenTheLargerIsGroupedByTheJoinColumn) {
  struct Case {
    std::vector<const char*> from;
    const char* where;
    const char* plan;          // the larger table grouped
    const char* scannedPlan;   // read for every row
  };
  const Case cases[] = {
      {{"BIG", "SMALL"}, "BIG.K = SMALL.ID", "SMALL\n  ?TRUE\nBIG hashed by BIG.K\n  ?BIG.K = SMALL.ID\n",
       "BIG\n  ?TRUE\nSMALL\n  !SMALL.ID = BIG.K\n"},
      {{"SMALL", "BIG"}, "BIG.K = SMALL.ID", "SMALL\n  ?TRUE\nBIG hashed by BIG.K\n  ?BIG.K = SMALL.ID\n",
       "BIG\n  ?TRUE\nSMALL\n  !SMALL.ID = BIG.K\n"},
      // Scanned, a filter on the smaller table is no reason to scan the
      // larger one once per row it keeps.
      {{"SMALL", "BIG"}, "BIG.K = SMALL.ID AND SMALL.NM <> 'x'",
       "SMALL\n  ?SMALL.NM <> 'x'\nBIG hashed by BIG.K\n  ?BIG.K = SMALL.ID\n",
       "BIG\n  ?TRUE\nSMALL\n  !SMALL.ID = BIG.K\n  ?SMALL.NM <> 'x'\n"},
      // The outer-joined table stays after its parent, index or not.
      {{"BIG", "SMALL"}, "SMALL.ID = BIG.K(+)", "SMALL\n  ?TRUE\nBIG (+) hashed by BIG.K\n  ?(+) BIG.K = SMALL.ID\n",
       "SMALL\n  ?TRUE\nBIG (+)\n  ?(+) BIG.K = SMALL.ID\n"},
  };
  for (const bool grouped : {true, false}) {
    SQLIterator::setJoinHashing(grouped);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.where) + (grouped ? "" : ", scanned"));
      restart();
      for (const char* name : c.from) from(name);
      SQLIterator* head = chain(c.where);
      EXPECT_EQ(plan(head), grouped ? c.plan : c.scannedPlan);
      EXPECT_EQ(count(head), kBig);
    }
  }
  SQLIterator::setJoinHashing(true);
}

// A table file serves one statement after another: what the last one
// searched must not pass for the table's size when the next is ordered.
TEST_F(JoinOrder, AnEarlierStatementsIndexSearchDoesNotChangeTheOrder) {
  const char* where = "T1.A = T2.C";
  const char* expected = "T2\n  ?TRUE\nT1\n  !T1.A = T2.C\n";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    from_->clear();  // the files stay registered and are handed out again
    from("T1");
    from("T2");
    SQLIterator* head = chain(where);
    EXPECT_EQ(plan(head), expected);
    EXPECT_EQ(rows(head, {"T1.A", "DS"}), (Rows{"2|p", "2|p", "3|q"}));
  }
}

// A row source that is no stored table (a view, a query) never gets an
// index-driven condition.
TEST_F(JoinOrder, ARowSourceThatIsNoPlainTableFiltersInsteadOfSearching) {
  class NotPlain : public SQLIterator {
   public:
    using SQLIterator::SQLIterator;
    int isPlainTable() override { return 0; }
  };
  auto* table = new SQLTable("T2", nullptr, static_cast<SQLTables*>(tables_->addRef()), 1, 0);
  from_->append(new NotPlain(table, 1));
  SQLIterator* head = chain("T2.C = 3");
  EXPECT_EQ(plan(head), "T2\n  ?T2.C = 3\n");
  EXPECT_EQ(rows(head, {"DS"}), Rows{"q"});
}

// A part that uses no table of the chain is a variable tested once, before
// the first record of the head; a part whose other tables come first is
// placed at its last table.
TEST_F(JoinOrder, PartsGoToTheIteratorWhereTheyCanFirstBeEvaluated) {
  from("T3");
  from("T2");
  SQLIterator* head = chain("CURDATE() > {d '2000-01-01'} AND T3.E > T2.C AND T2.DS <> 'q'");
  EXPECT_EQ(plan(head, 4), "T2\n  $0 := CURDATE() > D'2000-1-1'\n  ?$0\n  ?T2.DS <> 'q'\nT3\n  ?T3.E > T2.C\n");
  EXPECT_EQ(rows(head, {"C", "E"}), (Rows{"2|7", "2|8", "5|7", "5|8"}));
}

// Equal subexpressions over the first table of three, used at the third,
// are one variable held by the second: computed once per row of the first.
TEST_F(JoinOrder, SharedSubexpressionsMoveToTheIteratorAfterTheirLastTable) {
  from("T1");
  from("T2");
  from("T3");
  SQLIterator* head = chain("T1.A = 2 AND T2.C = T1.A AND T3.E > T1.A + 5 AND T3.E <> T1.A + 5");
  EXPECT_EQ(plan(head, 4),
            "T1\n  !T1.A = 2\nT2\n  $0 := T1.A + 5\n  !T2.C = T1.A\nT3\n  ?T3.E > $0\n  ?T3.E <> $0\n");
  SQLTerms* cells = head->nextIterator()->variables();
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->count(), 1u);
  EXPECT_EQ(head->nextIterator()->nextIterator()->variables(), nullptr);
  EXPECT_EQ(rows(head, {"NM", "E"}), (Rows{"y|8", "w|8"}));
}

// A query that takes the chain's variables into its own list: a cell equal
// to one the list holds already gives way to it, and every condition that
// used the duplicate now uses the list's cell.
TEST_F(JoinOrder, VariablesMovedIntoAQueryListMergeWithEqualCells) {
  from("T1");
  from("T2");
  from("T3");
  SQLIterator* head = chain("T1.A = 2 AND T2.C = T1.A AND T3.E > T1.A + 5 AND T3.E <> T1.A + 5");
  SQLIterator* second = head->nextIterator();
  SQLIterator* third = second->nextIterator();
  SQLVariable* cell = second->variables()->at(0)->asVariable();
  auto* list = new SQLTerms(deleteObjects, 2);
  auto* kept = new SQLVariable(static_cast<SQLExpr*>(cell->expression()->addRef()), 0);
  list->append(kept);
  auto* tables = new SQLTerms(keepObjects, 2);
  tables->append(third);
  head->bindVariables(list, tables, 0);
  EXPECT_EQ(list->count(), 1u);
  EXPECT_EQ(second->variables(), nullptr);
  EXPECT_EQ(third->checkCondition()->refersTo(list), 1);
  int32_t counter = 0;
  kept->number(counter);  // the query numbers the cells of its own list
  EXPECT_EQ(plan(head, 4), "T1\n  !T1.A = 2\nT2\n  !T2.C = T1.A\nT3\n  ?T3.E > $0\n  ?T3.E <> $0\n");
  SQLTerm::release(tables);
  SQLTerm::release(list);
}

}  // namespace
}  // namespace lomasql::chaintest
