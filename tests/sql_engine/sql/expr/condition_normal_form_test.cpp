// Normal forms of conditions: NOT pushed to the leaves, OR distributed over
// AND, constants folded and absorbed, row values split, comparisons turned
// so that a lone column stands left, OR of equalities turned into IN, and
// the normal forms of IN, LIKE and intervals. Each table row is a condition
// and the SQL text of its normal form.
#include "condition_test_support.h"

namespace condtest {
namespace {

// Supplies three columns of one table. The fixture keeps one reference to each, and every
// condition built from them receives its own.
class NormalForm : public ConditionTest {
 protected:
  void SetUp() override {
    // The base class clears the pending condition error first, so nothing left by an earlier test
    // can leak in.
    ConditionTest::SetUp();
    table_ = new FakeTable();
    a_ = new TestColumn(table_, "A", 0);
    b_ = new TestColumn(table_, "B", 0);
    c_ = new TestColumn(table_, "C", 0);
  }
  // Teardown runs in reverse: columns before their table, and the base class last.
  void TearDown() override {
    SQLTerm::release(a_);
    SQLTerm::release(b_);
    SQLTerm::release(c_);
    SQLTerm::release(table_);
    ConditionTest::TearDown();
  }
  // Each call adds a reference, because the condition built around it takes one over. Passing a_
  // directly would use up the fixture's own reference.
  SQLExpr* a() { return ref(a_); }
  SQLExpr* b() { return ref(b_); }
  SQLExpr* c() { return ref(c_); }

  FakeTable* table_ = nullptr;
  TestColumn* a_ = nullptr;
  TestColumn* b_ = nullptr;
  TestColumn* c_ = nullptr;
};

using cmpop::kEq;
using cmpop::kGe;
using cmpop::kGt;
using cmpop::kLe;
using cmpop::kLt;
using cmpop::kNe;

// The label is printed when a row fails; expected is the text of the normal form.
struct Case {
  const char* what;
  std::string expected;
};

TEST_F(NormalForm, NotIsPushedToTheLeaves) {
  // The conditions are built together with the list, and normalText() releases each one, so a row
  // can be used only once. In the first row 5 < A reads as A > 5, whose negation is A <= 5. In the
  // last, NOT turns 1 = 1 into a FALSE branch of an OR, which leaves A <> 2 alone.
  const std::vector<std::pair<SQLCondition*, Case>> cases = {
      {notOf(cmp(I(5), kLt, a())), {"NOT (5 < a) turns the column left and negates", "A <= 5"}},
      {notOf(cmp(a(), kEq, I(1))), {"NOT (a = 1)", "A <> 1"}},
      {notOf(notOf(cmp(a(), kLt, I(1)))), {"double NOT", "A < 1"}},
      {notOf(andOf(cmp(a(), kEq, I(1)), cmp(b(), kEq, I(2)))), {"De Morgan over AND", "A <> 1 OR B <> 2"}},
      {notOf(orOf(cmp(a(), kEq, I(1)), cmp(b(), kEq, I(2)))), {"De Morgan over OR", "A <> 1 AND B <> 2"}},
      {notOf(andOf(cmp(I(1), kEq, I(1)), cmp(a(), kEq, I(2)))), {"a TRUE part drops out", "A <> 2"}},
  };
  for (const auto& [condition, c] : cases) EXPECT_EQ(normalText(condition), c.expected) << c.what;
}

TEST_F(NormalForm, OrIsDistributedOverAnd) {
  EXPECT_EQ(normalText(orOf(andOf(cmp(a(), kEq, I(1)), cmp(b(), kEq, I(2))), cmp(c(), kEq, I(3)))),
            "(A = 1 OR C = 3) AND (B = 2 OR C = 3)");
  // Two ANDs of two parts give 2 x 2 = 4 ORs. The parts are put in order within each OR as well: B
  // = 2 paired with A > 7 is printed as A > 7 OR B = 2.
  EXPECT_EQ(normalText(orOf(andOf(cmp(a(), kEq, I(1)), cmp(b(), kEq, I(2))),
                            andOf(cmp(c(), kEq, I(3)), cmp(a(), kGt, I(7))))),
            "(A = 1 OR A > 7) AND (A = 1 OR C = 3) AND (A > 7 OR B = 2) AND (B = 2 OR C = 3)");
}

TEST_F(NormalForm, TheOrderOfAndPartsIsCanonical) {
  // Both spellings must give one text, so that conditions differing only in the order of their
  // parts can be recognised as the same.
  EXPECT_EQ(normalText(andOf(cmp(a(), kEq, I(1)), cmp(b(), kEq, I(2)))),
            normalText(andOf(cmp(b(), kEq, I(2)), cmp(a(), kEq, I(1)))));
}

TEST_F(NormalForm, ConstantsFoldAndAbsorb) {
  const std::vector<std::pair<SQLCondition*, Case>> cases = {
      {cmp(I(1), kEq, I(1)), {"1 = 1", "TRUE"}},
      {cmp(I(1), kEq, I(2)), {"1 = 2", "FALSE"}},
      {notOf(cmp(I(1), kEq, I(2))), {"NOT (1 = 2)", "TRUE"}},
      {new SQLFalse(0, 0), {"FALSE", "FALSE"}},
      {andOf(cmp(a(), kEq, I(1)), cmp(I(1), kEq, I(2))), {"x AND FALSE", "FALSE"}},
      {orOf(cmp(a(), kEq, I(1)), cmp(I(1), kEq, I(1))), {"x OR TRUE", "TRUE"}},
      {andOf(cmp(a(), kEq, I(1)), cmp(I(1), kEq, I(1))), {"x AND TRUE", "A = 1"}},
      {orOf(cmp(a(), kEq, I(1)), cmp(I(1), kEq, I(2))), {"x OR FALSE", "A = 1"}},
      {cmp(a(), kLt, functest::unboundPlaceholder()), {"a placeholder never folds", "A < ?"}},
  };
  for (const auto& [condition, c] : cases) EXPECT_EQ(normalText(condition), c.expected) << c.what;
  // A negation from outside flips the constant. With a first argument of 1 the node already stands
  // for TRUE, so the two negations cancel out and FALSE remains.
  EXPECT_EQ(normalText(new SQLFalse(0, 0), 1), "TRUE");
  EXPECT_EQ(normalText(new SQLFalse(1, 0), 1), "FALSE");
}

TEST_F(NormalForm, RowValuesSplitItemByItem) {
  // Equality of rows needs every item equal, hence AND; inequality needs one differing item, hence
  // OR. In the last row 1 = 2 folds to FALSE but stays beside A = B, whereas an AND written out in
  // the condition collapses to FALSE altogether.
  const std::vector<std::pair<SQLCondition*, Case>> cases = {
      {cmp(row({a(), b()}), kEq, row({I(1), I(2)})), {"(a, b) = (1, 2)", "A = 1 AND B = 2"}},
      {cmp(row({a(), b()}), kNe, row({I(1), I(2)})), {"(a, b) <> (1, 2)", "A <> 1 OR B <> 2"}},
      {notOf(cmp(row({a(), b()}), kEq, row({I(1), I(2)}))), {"NOT ((a, b) = (1, 2))", "A <> 1 OR B <> 2"}},
      {cmp(row({a(), I(1)}), kEq, row({b(), I(2)})), {"(a, 1) = (b, 2)", "A = B AND FALSE"}},
  };
  for (const auto& [condition, c] : cases) EXPECT_EQ(normalText(condition), c.expected) << c.what;
}

TEST_F(NormalForm, EqualitiesJoinedByOrBecomeOneIn) {
  auto in = [](SQLExpr* left, std::initializer_list<SQLTerm*> items) { return new SQLIn(left, list(items), 0); };
  // notOf() toggles the mark on the new node and returns that same node, so no further reference
  // arises.
  auto notIn = [&](SQLExpr* left, std::initializer_list<SQLTerm*> items) { return notOf(in(left, items)); };
  // Joining the lists is right for IN but not for NOT IN. The value 1 fails A NOT IN (1,2) but
  // passes A NOT IN (3,4), so the OR holds, while NOT IN (1,2,3,4) would refuse it. A list of one
  // item goes back to a plain comparison.
  const std::vector<std::pair<SQLCondition*, Case>> cases = {
      {orOf(cmp(a(), kEq, I(1)), cmp(a(), kEq, I(2))), {"a = 1 OR a = 2", "A IN (1,2)"}},
      {orOf(orOf(cmp(a(), kEq, I(1)), cmp(a(), kEq, I(2))), cmp(a(), kEq, I(3))), {"three equalities", "A IN (1,2,3)"}},
      {orOf(cmp(a(), kEq, I(1)), in(a(), {I(3), I(2)})), {"a = 1 OR a IN (3, 2)", "A IN (1,2,3)"}},
      {orOf(in(a(), {I(1), I(2)}), in(a(), {I(4)})), {"two lists", "A IN (1,2,4)"}},
      {orOf(cmp(a(), kEq, I(1)), cmp(b(), kEq, I(2))), {"different columns stay an OR", "A = 1 OR B = 2"}},
      {orOf(notIn(a(), {I(1), I(2)}), notIn(a(), {I(3), I(4)})), {"NOT IN lists stay an OR", "A NOT IN (1,2) OR A NOT IN (3,4)"}},
      {in(a(), {I(3)}), {"a IN (3)", "A = 3"}},
      {notIn(a(), {I(3)}), {"a NOT IN (3)", "A <> 3"}},
      {in(a(), {I(3), I(1), I(2)}), {"a list is sorted", "A IN (1,2,3)"}},
  };
  for (const auto& [condition, c] : cases) EXPECT_EQ(normalText(condition), c.expected) << c.what;
}

TEST_F(NormalForm, BoundsMergeIntoIntervalsThatStayApartFromOtherParts) {
  // An equality with NULL plays the part of IS NULL. NULL ranks below every value, so A > 3
  // already rules it out and the IS NOT NULL part can go. Bounds that meet leave an equality,
  // bounds that cross leave FALSE. Negating an interval also swaps inclusive and exclusive ends:
  // NOT [1, 5] is A < 1 OR A > 5, with 1 and 5 themselves left out.
  const std::vector<std::pair<SQLCondition*, Case>> cases = {
      {andOf(cmp(a(), kGe, I(1)), cmp(a(), kLe, I(5))), {"BETWEEN 1 AND 5", "A >= 1 AND A <= 5"}},
      {andOf(cmp(a(), kGe, I(5)), cmp(a(), kLe, I(5))), {"BETWEEN 5 AND 5", "A = 5"}},
      {andOf(cmp(a(), kGe, I(6)), cmp(a(), kLe, I(5))), {"BETWEEN 6 AND 5", "FALSE"}},
      {andOf(cmp(a(), kEq, I(1)), andOf(cmp(b(), kEq, I(2)), cmp(a(), kLt, I(5)))),
       {"the merge finds a part inside a conjunction", "A = 1 AND B = 2"}},
      {andOf(cmp(a(), kEq, NUL()), cmp(a(), kEq, I(5))), {"IS NULL AND = 5", "FALSE"}},
      {andOf(notOf(cmp(a(), kEq, NUL())), cmp(a(), kGt, I(3))), {"IS NOT NULL AND > 3", "A > 3"}},
      {notOf(new SQLInterval(a(), I(1), I(5), 1, 1, 0)), {"NOT [1, 5]", "A < 1 OR A > 5"}},
      {notOf(new SQLInterval(a(), I(1), I(5), 0, 0, 0)), {"NOT (1, 5)", "A <= 1 OR A >= 5"}},
  };
  for (const auto& [condition, c] : cases) EXPECT_EQ(normalText(condition), c.expected) << c.what;
  // An interval is merged no further, whichever side it stands on.
  SQLCondition* between = andOf(cmp(a(), kGe, I(1)), cmp(a(), kLe, I(5)));
  // The value 3 lies inside 1 to 5, so neither part implies the other and both must survive.
  EXPECT_EQ(normalText(andOf(between, cmp(a(), kNe, I(3)))), "A <> 3 AND A >= 1 AND A <= 5");
  // The first interval was released by normalText(), so a new one is built for the other side.
  between = andOf(cmp(a(), kGe, I(1)), cmp(a(), kLe, I(5)));
  EXPECT_EQ(normalText(andOf(cmp(a(), kNe, I(3)), between)), "A <> 3 AND A >= 1 AND A <= 5");
}

// A pattern without wildcards stays a LIKE (it was an equality, which
// compares by the collation: 'M\x81ller' LIKE 'MUELLER' held).
TEST_F(NormalForm, LikeWithoutWildcardsStaysALikeAndConstantsFold) {
  // The sharp s literal is split in two because a hex escape takes in every hex digit that
  // follows, and the "e" is one. Only a to z fold to upper case: 'abc' matches 'ABC', but byte
  // 0x81 matches neither 0x9a nor the letters UE.
  const std::vector<std::pair<SQLCondition*, Case>> cases = {
      {new SQLLike(a(), C("ABC"), 0), {"x LIKE 'ABC'", "A LIKE 'ABC'"}},
      {notOf(new SQLLike(a(), C("ABC"), 0)), {"x NOT LIKE 'ABC'", "A NOT LIKE 'ABC'"}},
      {new SQLLike(C("ABC"), C("A%"), 0), {"two constants", "TRUE"}},
      {notOf(new SQLLike(C("ABC"), C("A%"), 0)), {"two constants under NOT", "FALSE"}},
      {new SQLLike(C("abc"), C("ABC"), 0), {"a-z folded", "TRUE"}},
      {new SQLLike(C("M\x81ller"), C("MUELLER"), 0), {"an umlaut against its spelling", "FALSE"}},
      {new SQLLike(C("M\x81ller"), C("M\x9aLLER"), 0), {"an umlaut against its upper case", "FALSE"}},
      {new SQLLike(C("Stra\xe1" "e"), C("STRASSE"), 0), {"sharp s against SS", "FALSE"}},
      {notOf(new SQLLike(C("MUELLER"), C("M\x81ller"), 0)), {"NOT LIKE of two spellings", "TRUE"}},
      {notOf(new SQLLike(a(), C("A%"), 0)), {"NOT LIKE keeps its mark", "A NOT LIKE 'A%'"}},
  };
  for (const auto& [condition, c] : cases) EXPECT_EQ(normalText(condition), c.expected) << c.what;
}

TEST_F(NormalForm, CombiningWithNoConditionGivesTheReceiver) {
  SQLCondition* x = cmp(a(), kEq, I(1));
  // With nothing to combine, the receiver itself comes back with an added reference. That makes
  // three references to one object, hence the three releases below.
  SQLCondition* andResult = x->andWith(nullptr);
  SQLCondition* orResult = x->orWith(nullptr);
  EXPECT_EQ(andResult, x);
  EXPECT_EQ(orResult, x);
  SQLTerm::release(andResult);
  SQLTerm::release(orResult);
  SQLTerm::release(x);
}

}  // namespace
}  // namespace condtest
