// Subquery predicates over a fake query: the ANY/ALL truth table, whole-row
// membership with and without an index, the same membership answer for
// few and many rows (collation and numeric types included), a failing
// subquery failing the statement, EXISTS honouring HAVING, and the rewrites
// into EXISTS with the tested value pushed into the subquery.
#include "condition_test_support.h"

#include <thread>

#include "sql_engine/sql/expr/data_epoch.h"

namespace condtest {
namespace {

// A FakeQuery takes one term list per row, even when the row has a single column. These two
// helpers build such lists for one and two columns.
SQLTerms* r1(SQLConst* v) { return list({v}); }
SQLTerms* r2(SQLConst* v, SQLConst* w) { return list({v, w}); }

// The conditions under test refer to the shared columns x_ and y_ and read their values when
// tested. A test can therefore build a condition once and probe it with several values by calling
// set between evaluations.
class Subqueries : public ConditionTest {
 protected:
  // The base fixture is set up before the table and columns are created and torn down after they
  // are released, so the terms live entirely within its lifetime.
  void SetUp() override {
    ConditionTest::SetUp();
    t_ = new FakeTable();
    x_ = new TestColumn(t_, "X", 0);
    y_ = new TestColumn(t_, "Y", 0);
  }
  void TearDown() override {
    // The columns were built on the table, so they are released before it.
    SQLTerm::release(x_);
    SQLTerm::release(y_);
    SQLTerm::release(t_);
    ConditionTest::TearDown();
  }
  SQLExpr* x() { return ref(x_); }
  SQLExpr* y() { return ref(y_); }

  FakeTable* t_ = nullptr;
  TestColumn* x_ = nullptr;
  TestColumn* y_ = nullptr;
};

// An empty list gives a query that runs and yields no rows, which is the case where ANY and ALL
// differ most.
FakeQuery* ints(std::initializer_list<int> values) {
  auto* q = new FakeQuery({});
  for (int v : values) q->addRow(r1(I(v)));
  return q;
}

TEST_F(Subqueries, AnyAllTruthTable) {
  struct Row {
    std::initializer_list<int> values;
    int32_t op;
    int all;
    int x;
    bool expected;
  };
  // The column all is 0 for ANY and 1 for ALL. Over no rows ANY is false and ALL is true, whatever
  // the operator. Over 5 and 6, 5 <> ANY is true because the 6 differs, while 5 = ALL is false for
  // the same reason. Over 1, 2 and 3, 4 > ALL holds, but 3 > ALL fails on the last row.
  const Row rows[] = {
      {{}, cmpop::kEq, 0, 5, false},     {{}, cmpop::kEq, 1, 5, true},      {{}, cmpop::kNe, 1, 5, true},
      {{}, cmpop::kLt, 0, 5, false},     {{}, cmpop::kGt, 1, 5, true},      {{5, 5}, cmpop::kEq, 1, 5, true},
      {{5, 6}, cmpop::kEq, 1, 5, false}, {{5, 6}, cmpop::kEq, 1, 6, false}, {{5, 6}, cmpop::kNe, 0, 5, true},
      {{5, 5}, cmpop::kNe, 0, 5, false}, {{1, 2, 3}, cmpop::kGt, 1, 4, true}, {{1, 2, 3}, cmpop::kGt, 1, 3, false},
      {{1, 2, 3}, cmpop::kLt, 0, 2, true}, {{1, 2, 3}, cmpop::kLt, 0, 3, false}, {{1, 2, 3}, cmpop::kLe, 1, 1, true},
      {{1, 2, 3}, cmpop::kGe, 0, 1, true}, {{1, 2, 3}, cmpop::kNe, 1, 2, false}, {{1, 2, 3}, cmpop::kNe, 1, 4, true},
  };
  for (const Row& r : rows) {
    x_->set(I(r.x));
    auto* q = ints(r.values);
    auto* c = new SQLQuantified(x(), r.op, r.all, members(q), 0);
    EXPECT_EQ(c->test(0) != 0, r.expected) << textOf(c) << " for " << r.x << " over " << r.values.size() << " rows";
    // The mark is toggled on the condition that has just been tested, so the second evaluation
    // must not be influenced by what the first one left behind.
    c->toggleNot();
    EXPECT_EQ(c->test(0) != 0, !r.expected) << "NOT " << textOf(c);
    SQLTerm::release(c);
  }
  // A column without a value breaks the symmetry of the loop above: there NOT gave the exact
  // opposite, here both forms are false. The one row in the subquery rules out that the result
  // comes from an empty set.
  x_->set(nullptr);
  auto* c = new SQLQuantified(x(), cmpop::kEq, 0, members(ints({1})), 0);
  EXPECT_EQ(c->test(0), 0) << "a left side without value is false";
  c->toggleNot();
  EXPECT_EQ(c->test(0), 0) << "whatever its NOT mark";
  SQLTerm::release(c);
}

// The operator and quantifier are written without a blank between them, and ANY is written as
// SOME.
TEST_F(Subqueries, QuantifiedTextJoinsOperatorAndQuantifier) {
  auto* c = new SQLQuantified(x(), cmpop::kGe, 1, members(ints({})), 0);
  EXPECT_EQ(textOf(c), "X >=ALL (SELECT Y FROM U)");
  SQLTerm::release(c);
  c = new SQLQuantified(x(), cmpop::kEq, 0, members(ints({})), 0);
  EXPECT_EQ(textOf(c), "X =SOME (SELECT Y FROM U)");
  // The mark is set before binding, so the bound condition has to carry over both NOT and the
  // quantifier. It has its own reference and is released separately from c.
  c->toggleNot();
  SQLExpr* bound = c->bind(nullptr, nullptr, 1);
  ASSERT_NE(bound->asCondition()->asQuantified(), nullptr) << "binding keeps the quantifier";
  EXPECT_EQ(textOf(bound), "NOT X =SOME (SELECT Y FROM U)");
  SQLTerm::release(bound);
  SQLTerm::release(c);
}

// (a, b) IN over rows (1, 2) and (3, 4) in every way it can be evaluated:
// with an index (IN kept), without (= ANY), and over a simple subquery
// (EXISTS with the values pushed into its WHERE).
TEST_F(Subqueries, RowValueMembershipTestsWholeRowsWithOrWithoutAnIndex) {
  FakeTable* u = new FakeTable();
  TestColumn* k = new TestColumn(u, "K", SQLColumn::kIndexed);
  struct Probe {
    int a;
    int b;
    bool in;
  };
  // The last two probes mix columns of different rows: 1 and 4 both occur in their columns, but
  // never in one row. A test that checked the columns independently would accept them.
  const Probe probes[] = {{1, 2, true}, {3, 4, true}, {1, 4, false}, {3, 2, false}};
  // Way 0 offers an index column, way 1 offers neither an index nor a simple query, and way 2
  // marks the query as simple.
  for (int way = 0; way < 3; ++way) {
    auto* q = new FakeQuery({r2(I(1), I(2)), r2(I(3), I(4))}, "SELECT P, Q FROM U");
    q->simple = way == 2;
    q->indexColumn = way == 0 ? k : nullptr;
    SQLIn* in = new SQLIn(row({x(), y()}), members(q), 0);
    // The original is released before the normal form is used, so the normal form must hold its
    // own references to everything it evaluates.
    SQLCondition* normal = in->normalize(0);
    SQLTerm::release(in);
    ASSERT_NE(normal, nullptr);
    for (const Probe& p : probes) {
      x_->set(I(p.a));
      y_->set(I(p.b));
      EXPECT_EQ(normal->test(0) != 0, p.in) << "way " << way << ": " << textOf(normal) << " for (" << p.a << ", "
                                            << p.b << ")";
    }
    SQLTerm::release(normal);
  }
  SQLTerm::release(k);
  SQLTerm::release(u);
}

TEST_F(Subqueries, MembershipIsTheSameForFewAndManyRows) {
  struct Row {
    SQLConst* probe;
    SQLConst* stored;
    bool in;
  };
  const Row rows[] = {
      {C("abc"), C("ABC"), true},                   // without regard to case
      {C("M\x81ller"), C("MUELLER"), true},         // an umlaut equals its expansion
      {C("Stra\xE1" "e"), C("STRASSE"), true},      // sharp s equals "SS"
      {I(1), N("1.00"), true},                      // numbers by value across types
      {F("2.5"), N("2.5"), true},
      {NUL(), NUL(), true},                         // NULL equals NULL
      {C("abd"), C("ABC"), false},
  };
  for (const Row& r : rows) {
    // The fillers make subqueries of 3 and 10 rows. The stored value is added last, so it is found
    // only if the rows before it do not end the search.
    for (int filler : {2, 9}) {
      auto* q = new FakeQuery({});
      for (int i = 0; i < filler; ++i) {
        // Fillers follow the kind of the stored value, texts among texts and otherwise numbers
        // from 1000 up. None equals a probe, so only the last row can decide the answer.
        if (r.stored->asCharConst() != nullptr) {
          q->addRow(r1(C(("filler" + std::to_string(i)).c_str())));
        } else {
          q->addRow(r1(I(1000 + i)));
        }
      }
      // The query and the column each take a reference in both rounds. The table keeps its own
      // references until the inner loop is done, hence addRef here and the two releases after it.
      q->addRow(r1(static_cast<SQLConst*>(r.stored->addRef())));
      x_->set(static_cast<SQLConst*>(r.probe->addRef()));
      SQLIn* in = new SQLIn(x(), members(q), 0);
      EXPECT_EQ(in->test(0) != 0, r.in) << textOf(r.probe) << " IN ... " << textOf(r.stored) << " with "
                                        << filler + 1 << " rows";
      SQLTerm::release(in);
    }
    SQLTerm::release(r.probe);
    SQLTerm::release(r.stored);
  }
  x_->set(nullptr);
}

TEST_F(Subqueries, AFailingSubqueryFailsTheStatement) {
  x_->set(I(1));
  // Each condition gets a fresh query of its own. Its single row equals the value of x_, so a
  // condition that used the row in spite of the failure could become true.
  auto failing = [] {
    auto* q = new FakeQuery({r1(I(1))});
    q->failing = true;
    return q;
  };
  // The negated forms and the ALL forms matter most. If a failure were read as an empty result,
  // NOT IN, NOT EXISTS and both ALL conditions would be true, and the statement would go on with
  // rows it must not touch.
  std::vector<SQLCondition*> conditions = {
      new SQLIn(x(), members(failing()), 0),
      notOf(new SQLIn(x(), members(failing()), 0)),
      new SQLQuantified(x(), cmpop::kGt, 1, members(failing()), 0),
      new SQLQuantified(x(), cmpop::kNe, 1, members(failing()), 0),
      new SQLExists(failing(), SQLExists::kExists, 0),
      notOf(new SQLExists(failing(), SQLExists::kExists, 0)),
  };
  for (SQLCondition* c : conditions) {
    EXPECT_EQ(c->test(0), 0) << textOf(c);
    // Taking the error also hands it over to the test, which deletes it. The next condition then
    // has to raise its own error and cannot pass on a leftover one.
    SQLErr* err = takeConditionError();
    ASSERT_NE(err, nullptr) << textOf(c) << " must not read a failure as no rows";
    EXPECT_EQ(err->code(), -143);
    EXPECT_STREQ(err->text(), "Undefined table");
    delete err;
    SQLTerm::release(c);
  }
  // Ranges of a failing subquery add nothing and leave the error.
  RecordingTarget target(t_);
  SQLIn* in = new SQLIn(x(), members(failing()), 0);
  EXPECT_EQ(in->addRanges(&target, rangemode::kPush, ojmode::kAll), 0);
  EXPECT_TRUE(conditionErrorPending());
  SQLTerm::release(in);
}

TEST_F(Subqueries, ExistsOverAnAggregateSubqueryEvaluatesItsHaving) {
  // A grouped query whose HAVING keeps no group: its first scanned row
  // exists, but the query yields none.
  auto* grouped = new FakeQuery({});
  grouped->simple = false;
  // The first-row answer contradicts the empty result on purpose. An EXISTS that took the shortcut
  // for this query would return 1; only running the query gives 0.
  grouped->firstRowAnswer = 1;
  SQLExists* exists = new SQLExists(grouped, SQLExists::kExists, 0);
  EXPECT_EQ(exists->test(0), 0);
  exists->toggleNot();
  EXPECT_EQ(exists->test(0), 1);
  SQLTerm::release(exists);
  // A simple query stops at its first row.
  auto* simple = new FakeQuery({r1(I(1))});
  simple->firstRowAnswer = 1;
  exists = new SQLExists(simple, SQLExists::kExists, 0);
  EXPECT_EQ(exists->test(0), 1);
  // No full run has happened, which proves that the answer came from the first-row check.
  EXPECT_EQ(simple->runs, 0);
  SQLTerm::release(exists);
}

TEST_F(Subqueries, RewritesIntoExists) {
  auto query = [](bool simple) {
    auto* q = new FakeQuery({r1(I(1))});
    q->simple = simple;
    return q;
  };
  struct Row {
    SQLCondition* condition;
    const char* expected;
  };
  // Two separate empty queries are needed because two conditions are built below and each takes
  // its own.
  FakeQuery* empty = query(true);
  empty->provablyEmpty = true;
  FakeQuery* empty2 = query(true);
  empty2->provablyEmpty = true;
  // A simple query can take the comparison into its WHERE; the others keep a quantifier. X >ALL
  // fails as soon as one item has X <= item, so it becomes NOT EXISTS with the inverse operator.
  // NOT over =SOME first turns into <>ALL, and for a simple query that becomes NOT EXISTS with X =
  // item. A provably empty query settles EXISTS without being run.
  const Row rows[] = {
      {notOf(new SQLQuantified(x(), cmpop::kEq, 0, members(query(false)), 0)), "X <>ALL (SELECT Y FROM U)"},
      {notOf(new SQLQuantified(x(), cmpop::kEq, 0, members(query(true)), 0)),
       "NOT EXISTS (SELECT Y FROM U WHERE X = item)"},
      {new SQLQuantified(x(), cmpop::kGt, 1, members(query(true)), 0), "NOT EXISTS (SELECT Y FROM U WHERE X <= item)"},
      {new SQLIn(x(), members(query(true)), 0), "EXISTS (SELECT Y FROM U WHERE X = item)"},
      {new SQLIn(x(), members(query(false)), 0), "X =SOME (SELECT Y FROM U)"},
      {new SQLExists(empty, SQLExists::kExists, 0), "FALSE"},
      {notOf(new SQLExists(empty2, SQLExists::kExists, 0)), "TRUE"},
  };
  for (const Row& r : rows) EXPECT_EQ(normalText(r.condition), r.expected);
}

TEST_F(Subqueries, RangesOfInOverASubquery) {
  FakeTable* u = new FakeTable();
  TestColumn* k = new TestColumn(u, "K", SQLColumn::kIndexed);
  TestColumn* a = new TestColumn(t_, "A", SQLColumn::kIndexed);
  auto* q = new FakeQuery({r1(I(4)), r1(I(8))});
  q->indexColumn = k;
  SQLIn* in = new SQLIn(ref(a), members(q), 0);
  EXPECT_EQ(in->indexesTable(t_), 1);
  RecordingTarget target(t_);
  in->addRanges(&target, rangemode::kIntersect, ojmode::kAll);
  // The two rows become point ranges on A, the first added with m1 and the later one with m2, and
  // a single combine closes the group.
  EXPECT_EQ(target.calls, std::vector<std::string>({"add A [4,4] m1", "add A [8,8] m2", "combine 3"}));
  SQLTerm::release(in);
  auto* none = new FakeQuery({});
  none->indexColumn = k;
  in = new SQLIn(ref(a), members(none), 0);
  RecordingTarget empty(t_);
  in->addRanges(&empty, rangemode::kPush, ojmode::kAll);
  // Without rows there is no range to add, but the combine still comes. An IN over nothing matches
  // no row, and the target has to learn that.
  EXPECT_EQ(empty.calls, std::vector<std::string>({"combine 4"}));
  SQLTerm::release(in);
  SQLTerm::release(a);
  SQLTerm::release(k);
  SQLTerm::release(u);
}

// The stamp kept rows are checked against: a run or binding moves the
// stamp of its own thread only, a data change every thread's, and no two
// threads ever read the same stamp (a statement run on one thread after
// another must not find the other's kept rows current).
TEST(DataStamp, RunsMoveTheirThreadsStampDataChangesEveryThreads) {
  const data_epoch::Stamp before = data_epoch::current();
  EXPECT_FALSE(before.none());
  EXPECT_EQ(data_epoch::current(), before);
  data_epoch::Stamp other, afterOthersRun, afterOthersChange;
  // The thread is joined at once, so its steps fall between the reads of the main thread in a
  // fixed order, and the captured stamps can be compared without locking.
  std::thread([&] {
    other = data_epoch::current();
    data_epoch::advanceRun();
    afterOthersRun = data_epoch::current();
  }).join();
  // The other thread had done nothing before this read, so the difference comes from the thread
  // alone and not from a run or a change.
  EXPECT_NE(other, before);
  EXPECT_NE(afterOthersRun, other);
  EXPECT_EQ(data_epoch::current(), before) << "another thread's run";
  std::thread([&] {
    data_epoch::advance();
    afterOthersChange = data_epoch::current();
  }).join();
  const data_epoch::Stamp changed = data_epoch::current();
  EXPECT_NE(changed, before) << "another thread's data change";
  // Both stamps were read after the same data change, yet they still differ, because a change
  // moves the stamps without making threads share one.
  EXPECT_NE(changed, afterOthersChange);
  data_epoch::advanceRun();
  EXPECT_NE(data_epoch::current(), changed);
}

}  // namespace
}  // namespace condtest
