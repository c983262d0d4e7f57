// Aggregate nodes: COUNT, SUM, AVG, MIN and MAX with and without DISTINCT
// over a table of groups (NULLs, repeated values, empty groups, the mean of
// integers), the phases a query switches, and the argument check, type and
// text of the nodes.
#include <functional>
#include <string>
#include <vector>

#include "function_test_support.h"
#include "sql_engine/sql/expr/set_function.h"

namespace functest {
namespace {

// A group value by its written form: "N" a NULL, "1.5f" a FLOAT, "2.5n" a
// NUMERIC, "'a'" a CHAR, else an INTEGER.
SQLConst* valueOf(const std::string& v) {
  if (v == "N") return NUL();
  if (v.front() == '\'') return C(v.substr(1, v.size() - 2).c_str());
  if (v.back() == 'f') return F(v.substr(0, v.size() - 1).c_str());
  if (v.back() == 'n') return N(v.substr(0, v.size() - 1).c_str());
  return I(std::stoi(v));
}

struct AggregateCase {
  const char* name;
  int32_t kind;
  bool distinct;
  bool countStar;
  std::vector<std::string> values;  // one group
  const char* result;               // describe() of the result
};

class Aggregate : public FunctionTest {};

TEST_F(Aggregate, GroupResults) {
  const int32_t kCount = SQLSetFunc::kCount, kSum = SQLSetFunc::kSum, kAvg = SQLSetFunc::kAvg,
                kMin = SQLSetFunc::kMin, kMax = SQLSetFunc::kMax;
  const std::vector<AggregateCase> cases = {
      {"count(*) counts every row", kCount, false, true, {"N", "N", "N"}, "INTEGER 3"},
      {"count(*) of no row", kCount, false, true, {}, "INTEGER 0"},
      {"count skips NULL", kCount, false, false, {"5", "N", "7"}, "INTEGER 2"},
      {"count distinct", kCount, true, false, {"1", "1", "2", "N"}, "INTEGER 2"},
      {"count of NULLs only", kCount, false, false, {"N", "N"}, "INTEGER 0"},
      {"sum of NULLs only", kSum, false, false, {"N", "N"}, "NULL:INTEGER"},
      {"sum of no row", kSum, false, false, {}, "NULL:INTEGER"},
      {"sum", kSum, false, false, {"1", "1", "2"}, "INTEGER 4"},
      {"sum distinct", kSum, true, false, {"1", "1", "2"}, "INTEGER 3"},
      {"sum skips NULL", kSum, false, false, {"N", "4", "N", "5"}, "INTEGER 9"},
      {"sum past the INTEGER range is exact", kSum, false, false, {"2147483647", "1", "1"}, "NUMERIC 2147483649.0"},
      {"sum below the INTEGER range is exact", kSum, false, false, {"-2147483648", "-1"}, "NUMERIC -2147483649.0"},
      {"sum past the INTEGER range and back stays exact", kSum, false, false, {"2147483647", "1", "-5"},
       "NUMERIC 2147483643.0"},
      {"sum of integers, then a NUMERIC", kSum, false, false, {"1", "2", "2.5n"}, "NUMERIC 5.500000"},
      {"sum of a NUMERIC, then integers", kSum, false, false, {"2.5n", "1", "2"}, "NUMERIC 5.500000"},
      {"sum of NUMERICs", kSum, false, false, {"1.5n", "2.25n", "-0.75n"}, "NUMERIC 3.0"},
      {"sum of NUMERICs and integers", kSum, false, false, {"1.5n", "2", "0.25n", "-1"}, "NUMERIC 2.750000"},
      {"sum of NUMERICs, then a FLOAT", kSum, false, false, {"1.5n", "1.5n", "0.5f"}, "FLOAT 3.5"},
      {"sum of NUMERICs, then a FLOAT, then a NUMERIC", kSum, false, false, {"1.5n", "0.5f", "1n"}, "FLOAT 3.0"},
      // Past 64 bits the sum is the overflow (no value), not a sum started over.
      {"sum of NUMERICs past 64 bits stays an overflow", kSum, false, false,
       {"10000000000000n", "10000000000000n", "3n"}, "<none>"},
      {"avg of NUMERICs", kAvg, false, false, {"1.5n", "2n"}, "FLOAT 1.75"},
      // AVG of values in range is their mean, though their exact sum is not
      // in range: the sum goes on in doubles.
      {"avg of NUMERICs past 64 bits is their mean", kAvg, false, false,
       {"10000000000000n", "10000000000000n", "4n"}, "FLOAT 6666666666668.0"},
      {"avg goes on after the sum has passed 64 bits", kAvg, false, false,
       {"10000000000000n", "10000000000000n", "1", "-20000000000000n"}, "FLOAT 0.25"},
      {"avg distinct past 64 bits", kAvg, true, false,
       {"10000000000000n", "9000000000000n", "10000000000000n", "9000000000000n"}, "FLOAT 9500000000000.0"},
      {"avg of FLOATs past the double's range", kAvg, false, false, {"1.5E308f", "1.5E308f", "-1.5E308f"}, "FLOAT 5.0E307"},
      {"sum of integers, then a FLOAT", kSum, false, false, {"1", "2", "0.5f"}, "FLOAT 3.5"},
      {"sum of integers, then a FLOAT, then integers", kSum, false, false, {"1", "0.5f", "2"}, "FLOAT 3.5"},
      {"sum distinct past the INTEGER range", kSum, true, false, {"2147483647", "2147483647", "1"},
       "NUMERIC 2147483648.0"},
      // A sum changing its form keeps the values seen before.
      {"sum distinct, a repeat after the INTEGER range", kSum, true, false, {"2147483647", "1", "2147483647", "1"},
       "NUMERIC 2147483648.0"},
      {"avg distinct, a repeat after the sum went on in doubles", kAvg, true, false,
       {"10000000000000n", "9000000000000n", "2", "10000000000000n", "2"}, "FLOAT 6333333333334.0"},
      {"avg past the INTEGER range", kAvg, false, false, {"2147483647", "2147483647", "1"}, "FLOAT 1431655765.0"},
      {"avg of integers keeps the fraction", kAvg, false, false, {"1", "2"}, "FLOAT 1.5"},
      {"avg of integers, negative", kAvg, false, false, {"-1", "-2"}, "FLOAT -1.5"},
      {"avg of floats", kAvg, false, false, {"1.0f", "2.0f"}, "FLOAT 1.5"},
      {"avg distinct", kAvg, true, false, {"1", "1", "4"}, "FLOAT 2.5"},
      {"avg of no row", kAvg, false, false, {}, "NULL:INTEGER"},
      {"min", kMin, false, false, {"3", "1", "2"}, "INTEGER 1"},
      {"max", kMax, false, false, {"3", "1", "2"}, "INTEGER 3"},
      {"max skips NULL", kMax, false, false, {"N", "2", "N"}, "INTEGER 2"},
      {"min of texts", kMin, false, false, {"'b'", "'a'", "'c'"}, "CHAR a"},
      {"max of texts", kMax, false, false, {"'b'", "'a'", "'c'"}, "CHAR c"},
      {"min distinct is min", kMin, true, false, {"2", "2", "3"}, "INTEGER 2"},
  };
  RowCell* x = new RowCell("x", SQLType::integer10());
  for (const AggregateCase& c : cases) {
    SCOPED_TRACE(c.name);
    SQLExpr* argument = nullptr;
    if (!c.countStar) {
      x->addRef();
      argument = x;
    }
    auto* f = new SQLSetFunc(c.kind, argument, c.distinct);
    f->start();
    f->startGroup();
    for (const std::string& v : c.values) f->accumulate(valueOf(v));
    f->finish();
    EXPECT_EQ(describe(f->evaluate()), c.result);
    SQLTerm::release(f);
  }
  SQLTerm::release(x);
}

TEST_F(Aggregate, PhasesPassValuesThroughThenRestartPerGroup) {
  RowCell* x = new RowCell("x", SQLType::integer10());
  x->addRef();
  auto* count = new SQLSetFunc(SQLSetFunc::kCount, x, true);
  auto* star = new SQLSetFunc(SQLSetFunc::kCount, nullptr, false);
  // A plain expression between them is skipped; the walk ends at an entry
  // that is no expression, so the last aggregate is never switched.
  x->addRef();
  auto* untouched = new SQLSetFunc(SQLSetFunc::kSum, x, false);
  SQLTerms* list = args({count, x, star, new SQLTerms(deleteObjects, 1), untouched});
  x->addRef();  // the list's reference to x

  EXPECT_EQ(setFuncPhase(nullptr, SQLSetFunc::kStart), 1);
  EXPECT_EQ(setFuncPhase(list, SQLSetFunc::kStart), 1);
  x->set(I(42));
  EXPECT_EQ(describe(count->evaluate()), "INTEGER 42");  // passed through for the row
  EXPECT_EQ(describe(star->evaluate()), "<none>");

  // Two groups: the distinct set and the count start afresh in each.
  for (int group = 0; group < 2; ++group) {
    SCOPED_TRACE(group);
    setFuncPhase(list, SQLSetFunc::kStartGroup);
    // Without a group context evaluate accumulates nothing.
    EXPECT_EQ(count->evaluate(), nullptr);
    count->accumulate(I(7));
    count->accumulate(I(7));
    star->accumulate(nullptr);
    setFuncPhase(list, SQLSetFunc::kFinish);
    EXPECT_EQ(describe(count->evaluate()), "INTEGER 1");
    EXPECT_EQ(describe(star->evaluate()), "INTEGER 1");
  }
  x->set(I(5));
  EXPECT_EQ(describe(untouched->evaluate()), "INTEGER 5");  // still passing through
  SQLTerm::release(list);
  SQLTerm::release(x);
}

// A finished group's results need no more of its distinct values: the set
// lets go of them when the group finishes, in the node's own state and in a
// group's state taken over from a query that runs many groups at once, and
// the results stay.
TEST_F(Aggregate, FinishedGroupLetsGoOfItsDistinctValues) {
  RowCell* x = new RowCell("x", SQLType::integer10());
  x->addRef();
  auto* count = new SQLSetFunc(SQLSetFunc::kCount, x, true);
  SQLConst* a = C("abc");
  SQLConst* b = I(7);
  const int32_t heldA = a->extraRefs(), heldB = b->extraRefs();
  const auto feed = [&](const std::function<void(SQLConst*)>& accumulate) {
    for (SQLConst* v : {a, b, a, b, a}) accumulate(static_cast<SQLConst*>(v->addRef()));
  };
  count->start();
  count->startGroup();
  feed([&](SQLConst* v) { count->accumulate(v); });
  EXPECT_GT(a->extraRefs(), heldA);  // the set and the accumulator keep a
  count->finish();
  EXPECT_EQ(describe(count->evaluate()), "INTEGER 2");
  EXPECT_EQ(b->extraRefs(), heldB);
  count->startGroup();
  SQLSetFunc::Accumulation group;
  feed([&](SQLConst* v) { count->accumulate(group, v); });
  EXPECT_GT(b->extraRefs(), heldB);
  count->finish();
  count->swapAccumulation(group);
  count->dropDistinctSet();
  group.release();
  EXPECT_EQ(describe(count->evaluate()), "INTEGER 2");
  EXPECT_EQ(b->extraRefs(), heldB);
  SQLTerm::release(count);
  EXPECT_EQ(a->extraRefs(), heldA);
  SQLTerm::release(a);
  SQLTerm::release(b);
}

TEST_F(Aggregate, ArgumentCheckTypeAndText) {
  RowCell* a = new RowCell("a", SQLType::char255());
  RowCell* n = new RowCell("n", SQLType::integer10());
  auto make = [](int32_t kind, SQLExpr* arg, bool distinct) {
    if (arg != nullptr) arg->addRef();
    return new SQLSetFunc(kind, arg, distinct);
  };
  SQLSetFunc* sum = make(SQLSetFunc::kSum, n, false);
  SQLSetFunc* max = make(SQLSetFunc::kMax, a, false);
  SQLSetFunc* avg = make(SQLSetFunc::kAvg, n, false);
  SQLSetFunc* minDistinct = make(SQLSetFunc::kMin, n, true);
  SQLSetFunc* countDistinct = make(SQLSetFunc::kCount, a, true);
  SQLSetFunc* countStar = make(SQLSetFunc::kCount, nullptr, false);

  EXPECT_EQ(sum->checkArgTypes(0, a, 1), 0);  // SUM over a text is refused
  EXPECT_NE(sum->checkArgTypes(0, n, 1), 0);
  EXPECT_NE(max->checkArgTypes(0, a, 1), 0);
  EXPECT_EQ(max->checkArgTypes(1, a, 1), 0);

  EXPECT_EQ(sum->type(), n->type());
  EXPECT_EQ(max->type(), a->type());
  EXPECT_EQ(avg->type(), SQLType::floatType());
  EXPECT_EQ(countStar->type(), SQLType::integer10());

  EXPECT_EQ(textOf(countStar), "count(*)");
  EXPECT_EQ(textOf(countDistinct), "count(DISTINCT a)");
  EXPECT_EQ(textOf(minDistinct), "min(n)");
  EXPECT_FALSE(minDistinct->isDistinct());
  EXPECT_TRUE(countStar->isCountStar());
  EXPECT_EQ(countStar->setGroupContext(nullptr, 3), 1);
  EXPECT_EQ(countStar->resultIndex(), 3);

  for (SQLTerm* t : std::initializer_list<SQLTerm*>{sum, max, avg, minDistinct, countDistinct, countStar, a, n}) {
    SQLTerm::release(t);
  }
}

}  // namespace
}  // namespace functest
