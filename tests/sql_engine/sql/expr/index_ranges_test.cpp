// Index conditions and their ranges, checked on a target that records every
// call: which conditions can search an index of which table, the one-value
// range of an equality, the closed range of an interval, the prefix range
// of LIKE, the union of point ranges of IN, and how AND and OR combine the
// record sets of their parts in each range mode.
#include "condition_test_support.h"

namespace condtest {
namespace {

class IndexRanges : public ConditionTest {
 protected:
  void SetUp() override {
    ConditionTest::SetUp();
    t_ = new FakeTable();
    u_ = new FakeTable();
    a_ = new TestColumn(t_, "A", SQLColumn::kIndexed);
    b_ = new TestColumn(t_, "B", SQLColumn::kIndexed);
    c_ = new TestColumn(t_, "C", 0);
    y_ = new TestColumn(u_, "Y", 0);
    y_->set(I(7));
    auto typed = [](SQLType* shared) { return static_cast<SQLType*>(shared->addRef()); };
    n_ = new TestColumn(t_, "N", SQLColumn::kIndexed, typed(SQLType::integer10()));
    d_ = new TestColumn(t_, "D", SQLColumn::kIndexed, typed(SQLType::date()));
    s_ = new TestColumn(t_, "S", SQLColumn::kIndexed, typed(SQLType::char255()));
  }
  void TearDown() override {
    for (SQLTerm* t : {static_cast<SQLTerm*>(a_), static_cast<SQLTerm*>(b_), static_cast<SQLTerm*>(c_),
                       static_cast<SQLTerm*>(y_), static_cast<SQLTerm*>(n_), static_cast<SQLTerm*>(d_),
                       static_cast<SQLTerm*>(s_), static_cast<SQLTerm*>(t_), static_cast<SQLTerm*>(u_)}) {
      SQLTerm::release(t);
    }
    ConditionTest::TearDown();
  }
  // The calls of addRanges(mode) on t's target, the condition released.
  std::vector<std::string> ranges(SQLCondition* c, int32_t mode = rangemode::kPush) {
    RecordingTarget target(t_);
    c->addRanges(&target, mode, ojmode::kAll);
    SQLTerm::release(c);
    return target.calls;
  }
  SQLExpr* a() { return ref(a_); }
  SQLExpr* b() { return ref(b_); }
  SQLExpr* c() { return ref(c_); }
  SQLExpr* y() { return ref(y_); }
  SQLExpr* n() { return ref(n_); }
  SQLExpr* d() { return ref(d_); }
  SQLExpr* s() { return ref(s_); }

  FakeTable* t_ = nullptr;
  FakeTable* u_ = nullptr;
  TestColumn* a_ = nullptr;
  TestColumn* b_ = nullptr;
  TestColumn* c_ = nullptr;
  TestColumn* y_ = nullptr;
  TestColumn* n_ = nullptr;  // indexed INTEGER
  TestColumn* d_ = nullptr;  // indexed DATE
  TestColumn* s_ = nullptr;  // indexed CHAR
};

using V = std::vector<std::string>;

TEST_F(IndexRanges, WhichConditionsSearchWhichTable) {
  struct Row {
    SQLCondition* condition;
    bool indexesT;
    const char* what;
  };
  SQLCondition* notEq = cmp(a(), cmpop::kEq, I(1));
  notEq->toggleNot();
  SQLCondition* joined = cmp(y(), cmpop::kEq, a());
  joined->orientToTable(t_);
  const Row rows[] = {
      {cmp(a(), cmpop::kEq, I(1)), true, "indexed column = constant"},
      {cmp(c(), cmpop::kEq, I(1)), false, "column without index"},
      {cmp(n(), cmpop::kLt, I(1)), true, "a one-sided bound of an indexed number"},
      {cmp(d(), cmpop::kGe, unboundPlaceholder()), true, "a one-sided bound of a date by a parameter"},
      {cmp(s(), cmpop::kLt, C("x")), false, "a one-sided bound of a character column"},
      {cmp(n(), cmpop::kLt, y()), false, "a one-sided bound by a column"},
      {cmp(n(), cmpop::kNe, I(1)), false, "<> searches nothing"},
      {notEq, false, "a NOT mark"},
      {cmp(a(), cmpop::kEq, y()), true, "a join column of another table"},
      {cmp(a(), cmpop::kEq, b()), false, "the right side reads the same table"},
      {joined, true, "oriented to t"},
      {new SQLInterval(a(), I(1), I(5), 1, 1, 0), true, "interval on an indexed column"},
      {new SQLInterval(c(), I(1), I(5), 1, 1, 0), false, "interval without index"},
      {new SQLLike(a(), C("AB%"), 0), true, "LIKE with a prefix"},
      {new SQLLike(a(), C("%B"), 0), false, "LIKE starting with %"},
      {new SQLLike(a(), C("_B"), 0), false, "LIKE starting with _"},
      {new SQLIn(a(), list({I(1), I(2)}), 0), true, "IN list"},
      {new SQLIn(a(), list({I(1), b()}), 0), false, "IN list reading its own table"},
      {orOf(cmp(a(), cmpop::kEq, I(1)), cmp(b(), cmpop::kEq, I(2))), true, "OR: both sides index t"},
      {orOf(cmp(a(), cmpop::kEq, I(1)), cmp(c(), cmpop::kEq, I(2))), false, "OR: one side does not"},
      {andOf(cmp(a(), cmpop::kEq, I(1)), cmp(c(), cmpop::kEq, I(2))), true, "AND: one side suffices"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.condition->indexesTable(t_) != 0, r.indexesT) << r.what << ": " << textOf(r.condition);
    EXPECT_EQ(r.condition->indexesTable(u_), 0) << r.what;
    SQLTerm::release(r.condition);
  }
}

TEST_F(IndexRanges, OrientationPutsTheSearchedTablesColumnLeft) {
  SQLComparison* turned = cmp(y(), cmpop::kLt, a());
  turned->orientToTable(t_);
  EXPECT_EQ(textOf(turned), "A > Y");
  turned->orientToTable(u_);
  EXPECT_EQ(textOf(turned), "Y < A");
  SQLTerm::release(turned);
  SQLComparison* neither = cmp(c(), cmpop::kEq, y());
  FakeTable other;
  neither->orientToTable(&other);
  EXPECT_EQ(textOf(neither), "C = Y");
  SQLTerm::release(neither);
}

// The high bound after a LIKE prefix: the highest byte, for longer than a
// stored text, so that a text going on with that byte lies below it.
std::string prefixTop() {
  std::string out;
  for (int i = 0; i < 256; ++i) out += "\\FF";
  return out;
}

TEST_F(IndexRanges, LeafRanges) {
  EXPECT_EQ(ranges(cmp(a(), cmpop::kEq, y())), V({"add A [7,7] m1"}));
  EXPECT_EQ(ranges(new SQLInterval(a(), I(1), I(5), 0, 1, 0), rangemode::kIntersect), V({"add A [1,5] m3"}));
  EXPECT_EQ(ranges(new SQLInterval(a(), nullptr, I(5), 0, 0, 0)), V({"add A [-,5] m1"}));
  EXPECT_EQ(ranges(new SQLLike(a(), C("AB%"), 0)), V({"add A [AB,AB" + prefixTop() + "] m1"}));
  EXPECT_EQ(ranges(new SQLLike(a(), C("A_C"), 0)), V({"add A [A\\1C,A\\FFC] m1"}));
  EXPECT_EQ(ranges(cmp(a(), cmpop::kLt, I(3))), V({}));
}

// A "?" pattern searches the index of an indexed column whatever it will
// be; each run ranges over the prefix of the value bound then, and a value
// without a literal prefix (or no text) reads every record, which narrows
// nothing under AND and widens an OR to every record.
TEST_F(IndexRanges, LikeOfAParameterRangesOverTheBoundPrefix) {
  auto like = [&](SQLExpr* column, SQLConst* bound) {
    auto* parameter = new SQLPlaceHolder(0);
    parameter->setValue(bound);
    return new SQLLike(column, parameter, 0);
  };
  SQLLike* unbound = like(a(), nullptr);
  EXPECT_EQ(unbound->indexesTable(t_), 1);
  SQLTerm::release(unbound);
  SQLLike* notLike = like(a(), C("AB%"));
  notLike->toggleNot();
  EXPECT_EQ(notLike->indexesTable(t_), 0);
  SQLTerm::release(notLike);
  SQLLike* unindexed = like(c(), C("AB%"));
  EXPECT_EQ(unindexed->indexesTable(t_), 0);
  SQLTerm::release(unindexed);

  struct Row {
    SQLConst* bound;
    int32_t mode;
    V calls;
  };
  const Row rows[] = {
      {C("AB%"), rangemode::kPush, {"add A [AB,AB" + prefixTop() + "] m1"}},
      {C("A_C"), rangemode::kIntersect, {"add A [A\\1C,A\\FFC] m3"}},
      {C("%B"), rangemode::kPush, {"combine 1"}},
      {C("_B"), rangemode::kStart, {"combine 0", "combine 1"}},
      {C(""), rangemode::kPush, {"combine 1"}},
      {I(12), rangemode::kUnite, {"combine 1", "combine 2"}},
      {nullptr, rangemode::kIntersect, {}},
  };
  for (const Row& r : rows) {
    SQLLike* c = like(a(), r.bound);
    const std::string text = textOf(c);
    EXPECT_EQ(ranges(c, r.mode), r.calls) << text << " in mode " << r.mode;
  }
}

// A one-sided bound searches a range open at one end (which the target may
// give up for a scan), with the bound fitted to the column's keys.
TEST_F(IndexRanges, OneSidedBoundsSearchOpenRanges) {
  struct Row {
    SQLCondition* condition;
    int32_t mode;
    V calls;
  };
  const Row rows[] = {
      {cmp(n(), cmpop::kGt, I(3)), rangemode::kPush, {"wide N [3,-] m1"}},
      {cmp(n(), cmpop::kLe, I(3)), rangemode::kIntersect, {"wide N [-,3] m3"}},
      // A FLOAT against whole-number keys is rounded outwards.
      {cmp(n(), cmpop::kGt, F("1.5")), rangemode::kPush, {"wide N [1,-] m1"}},
      {cmp(n(), cmpop::kLt, F("-1.5")), rangemode::kPush, {"wide N [-,-1] m1"}},
      {cmp(n(), cmpop::kLt, F("1e300")), rangemode::kPush, {"wide N [-,-] m1"}},
      // NULL sorts below every value: its side stays open.
      {cmp(n(), cmpop::kGe, NUL()), rangemode::kPush, {"wide N [-,-] m1"}},
      {cmp(d(), cmpop::kLt, D(1, 2, 2020)), rangemode::kPush, {"wide D [-,01.02.2020] m1"}},
      // A bound whose keys would not order as it compares takes every record.
      {cmp(n(), cmpop::kGt, C("5")), rangemode::kPush, {"combine 1"}},
      {cmp(d(), cmpop::kGt, TS("2020-01-01 10:00:00")), rangemode::kIntersect, {}},
      {cmp(n(), cmpop::kGt, unboundPlaceholder()), rangemode::kUnite, {"combine 1", "combine 2"}},
      {cmp(s(), cmpop::kGt, C("a")), rangemode::kPush, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(ranges(r.condition, r.mode), r.calls);
  // An equality goes before a one-sided bound.
  SQLComparison* point = cmp(n(), cmpop::kEq, I(1));
  SQLComparison* range = cmp(a(), cmpop::kGt, I(1));
  EXPECT_LT(range->selectivity(point), 0);
  EXPECT_GT(point->selectivity(range), 0);
  SQLTerm::release(point);
  SQLTerm::release(range);
}

TEST_F(IndexRanges, InUnitesOnePointPerValue) {
  SQLCondition* in = new SQLIn(a(), list({I(3), I(1), I(2)}), 0);
  SQLCondition* sorted = in->normalize(0);
  SQLTerm::release(in);
  EXPECT_EQ(ranges(sorted), V({"add A [1,1] m1", "add A [2,2] m2", "add A [3,3] m2"}));
  EXPECT_EQ(ranges(new SQLIn(a(), list({I(1), I(2)}), 0), rangemode::kIntersect),
            V({"add A [1,1] m1", "add A [2,2] m2", "combine 3"}));
}

TEST_F(IndexRanges, ConnectivesCombineTheirPartsSets) {
  auto eq = [&](SQLExpr* column, int v) { return cmp(column, cmpop::kEq, I(v)); };
  // AND: the right part intersects; under "unite" the parts' sets are
  // intersected first, then united with the set before them.
  EXPECT_EQ(ranges(andOf(eq(a(), 1), eq(b(), 2))), V({"add A [1,1] m1", "add B [2,2] m3"}));
  EXPECT_EQ(ranges(andOf(eq(a(), 1), eq(b(), 2)), rangemode::kUnite),
            V({"add A [1,1] m1", "add B [2,2] m3", "combine 2"}));
  // OR: the right part unites; under "intersect" the union is intersected
  // with the set before it.
  EXPECT_EQ(ranges(orOf(eq(a(), 1), eq(b(), 2))), V({"add A [1,1] m1", "add B [2,2] m2"}));
  EXPECT_EQ(ranges(orOf(eq(a(), 1), eq(b(), 2)), rangemode::kIntersect),
            V({"add A [1,1] m1", "add B [2,2] m2", "combine 3"}));
  // (a = 1 OR b = 2) AND (a = 3 OR b = 4)
  EXPECT_EQ(ranges(andOf(orOf(eq(a(), 1), eq(b(), 2)), orOf(eq(a(), 3), eq(b(), 4)))),
            V({"add A [1,1] m1", "add B [2,2] m2", "add A [3,3] m1", "add B [4,4] m2", "combine 3"}));
}

TEST_F(IndexRanges, OuterJoinModesSkipLeaves) {
  SQLCondition* marked = cmp(a(), cmpop::kEq, I(1), 1);
  RecordingTarget target(t_);
  EXPECT_EQ(marked->addRanges(&target, rangemode::kPush, ojmode::kSkipMarked), 0);
  EXPECT_EQ(marked->test(ojmode::kSkipMarked), 1);
  EXPECT_EQ(marked->addRanges(&target, rangemode::kPush, ojmode::kSkipPlain), 1);
  EXPECT_EQ(target.calls, V({"add A [1,1] m1"}));
  SQLTerm::release(marked);
}

TEST_F(IndexRanges, OfferingAsksTheFileForTheIndexColumn) {
  RecordingTarget target(t_);
  SQLCondition* both = andOf(cmp(a(), cmpop::kEq, I(1)), cmp(c(), cmpop::kEq, I(1)));
  EXPECT_EQ(both->offerToTable(&target), 1);
  EXPECT_EQ(target.calls, V({"accept A"}));
  target.refuse = true;
  EXPECT_EQ(both->offerToTable(&target), 0);
  SQLTerm::release(both);
}

TEST_F(IndexRanges, PlanLines) {
  String out;
  SQLCondition* c = cmp(a(), cmpop::kEq, I(1), 1);
  c->explain(out, 2, 1, nullptr);
  SQLCondition* d = orOf(cmp(a(), cmpop::kEq, I(1)), cmp(b(), cmpop::kLt, I(2)));
  d->explain(out, 0, 0, nullptr);
  EXPECT_EQ(std::string(out.data()), "    !(+) A = 1\nA = 1 OR B < 2\n  ?A = 1\n  ?B < 2\n");
  String deep;
  SQLCondition* e = cmp(a(), cmpop::kEq, I(1));
  e->explain(deep, 40, 0, nullptr);
  EXPECT_EQ(std::string(deep.data()), std::string(64, ' ') + "?A = 1\n");
  SQLTerm::release(e);
  SQLTerm::release(c);
  SQLTerm::release(d);
}

}  // namespace
}  // namespace condtest
