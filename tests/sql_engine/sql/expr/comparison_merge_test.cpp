// The AND merge of two comparisons of one expression with constants: every
// cell of the 6x6 table (each operator pair with c1 below, equal to and
// above c2) is checked for its meaning (the merged condition accepts
// exactly the values both comparisons accept, NULL included) and for its
// shape (one comparison, an interval, FALSE, or a conjunction of both
// where no single condition says the same).
#include <set>
#include <tuple>

#include "condition_test_support.h"

namespace condtest {
namespace {

using Merge = ConditionTest;

// The cells that keep both comparisons: (op1, op2, sign of c1 - c2).
const std::set<std::tuple<int, int, int>> kBoth = {
    {cmpop::kLt, cmpop::kNe, 1},  {cmpop::kLe, cmpop::kNe, 1},  {cmpop::kGt, cmpop::kNe, -1},
    {cmpop::kGe, cmpop::kNe, -1}, {cmpop::kNe, cmpop::kEq, -1}, {cmpop::kNe, cmpop::kEq, 1},
    {cmpop::kNe, cmpop::kLt, -1}, {cmpop::kNe, cmpop::kLe, -1}, {cmpop::kNe, cmpop::kGt, 1},
    {cmpop::kNe, cmpop::kGe, 1},  {cmpop::kNe, cmpop::kNe, -1}, {cmpop::kNe, cmpop::kNe, 1},
};

TEST_F(Merge, EveryCellMeansTheConjunctionAndHasItsShape) {
  FakeTable* table = new FakeTable();
  TestColumn* x = new TestColumn(table, "X", 0);
  const std::pair<int, int> bounds[] = {{3, 5}, {5, 5}, {5, 3}};
  for (int op1 = 0; op1 < 6; ++op1) {
    for (int op2 = 0; op2 < 6; ++op2) {
      for (const auto& [c1, c2] : bounds) {
        const int sign = c1 < c2 ? -1 : (c1 == c2 ? 0 : 1);
        SQLComparison* first = cmp(ref(x), op1, I(c1));
        SQLCondition* merged = first->andWith(cmp(ref(x), op2, I(c2)));
        const std::string what = "X " + std::string(comparisonOpName(op1)) + " " + std::to_string(c1) + " AND X " +
                                 comparisonOpName(op2) + " " + std::to_string(c2) + " -> " + textOf(merged);
        ASSERT_NE(merged, nullptr) << what;
        const bool both = kBoth.count({op1, op2, sign}) != 0;
        EXPECT_EQ(merged->asConjunction() != nullptr, both) << what;
        for (int v = 0; v <= 8; ++v) {
          x->set(I(v));
          const bool expected = SQLComparison::holds(op1, v < c1 ? -1 : (v > c1)) &&
                                SQLComparison::holds(op2, v < c2 ? -1 : (v > c2));
          EXPECT_EQ(merged->test(0) != 0, expected) << what << " at " << v;
        }
        x->set(NUL());  // NULL lies below every value
        EXPECT_EQ(merged->test(0) != 0, SQLComparison::holds(op1, -1) && SQLComparison::holds(op2, -1)) << what;
        x->set(nullptr);
        SQLTerm::release(merged);
        SQLTerm::release(first);
      }
    }
  }
  SQLTerm::release(x);
  SQLTerm::release(table);
}

TEST_F(Merge, TheTextsOfTypicalMerges) {
  FakeTable* table = new FakeTable();
  TestColumn* a = new TestColumn(table, "A", 0);
  struct Row {
    int op1;
    int c1;
    int op2;
    int c2;
    const char* expected;
  };
  const Row rows[] = {
      {cmpop::kGt, 1, cmpop::kLt, 3, "A > 1 AND A < 3"},   // an open interval
      {cmpop::kGe, 1, cmpop::kLt, 1, "FALSE"},
      {cmpop::kNe, 2, cmpop::kLe, 2, "A < 2"},
      {cmpop::kEq, 1, cmpop::kEq, 1, "A = 1"},
      {cmpop::kEq, 1, cmpop::kEq, 2, "FALSE"},
      {cmpop::kLe, 5, cmpop::kGe, 1, "A >= 1 AND A <= 5"},
      {cmpop::kLt, 2, cmpop::kLt, 4, "A < 2"},
  };
  for (const Row& r : rows) {
    SQLComparison* first = cmp(ref(a), r.op1, I(r.c1));
    SQLCondition* merged = first->andWith(cmp(ref(a), r.op2, I(r.c2)));
    EXPECT_EQ(textOf(merged), r.expected);
    if (std::string(r.expected) == "A > 1 AND A < 3") { EXPECT_NE(merged->asInterval(), nullptr); }
    SQLTerm::release(merged);
    SQLTerm::release(first);
  }
  SQLTerm::release(a);
  SQLTerm::release(table);
}

TEST_F(Merge, IntervalBoundsAndNull) {
  FakeTable* table = new FakeTable();
  TestColumn* a = new TestColumn(table, "A", 0);
  struct Row {
    int lowInclusive;
    int highInclusive;
    int value;
    bool expected;
  };
  const Row rows[] = {{1, 1, 1, true},  {1, 1, 3, true},  {1, 1, 5, true},   {0, 0, 1, false},
                      {0, 0, 5, false}, {0, 0, 3, true},  {1, 0, 1, true},   {1, 0, 5, false}};
  for (const Row& r : rows) {
    SQLInterval* interval = new SQLInterval(ref(a), I(1), I(5), r.lowInclusive, r.highInclusive, 0);
    a->set(I(r.value));
    EXPECT_EQ(interval->test(0) != 0, r.expected) << r.lowInclusive << r.highInclusive << " " << r.value;
    a->set(NUL());
    EXPECT_EQ(interval->test(0), 0) << "NULL lies below the low bound";
    SQLTerm::release(interval);
  }
  a->set(nullptr);
  SQLTerm::release(a);
  SQLTerm::release(table);
}

}  // namespace
}  // namespace condtest
