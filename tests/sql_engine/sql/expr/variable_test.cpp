// Common-subexpression cells: interning shares one cell per structurally
// equal expression, a cell computes its expression once until its cache is
// emptied, a cell without a value computes again, a tested cell caches its
// truth, and binding unwraps or shares cells.
#include "condition_test_support.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/sql/expr/variable.h"

namespace condtest {
namespace {

using Variables = ConditionTest;

TEST_F(Variables, InterningSharesOneCellPerEqualExpression) {
  FakeTable* table = new FakeTable();
  TestColumn* a = new TestColumn(table, "A", 0);
  TestColumn* b = new TestColumn(table, "B", 0);
  auto* cells = new SQLTerms(deleteObjects, 4);
  auto upper = [](SQLExpr* column) { return new SQLTuple(list({column})); };
  SQLExpr* first = internVariable(cells, upper(ref(a)), false);
  SQLExpr* second = internVariable(cells, upper(ref(a)), false);
  SQLExpr* third = internVariable(cells, upper(ref(b)), false);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, third);
  EXPECT_EQ(cells->count(), 2u);
  EXPECT_EQ(internVariable(cells, upper(ref(b)), true), third);
  SQLTerm::release(third);
  EXPECT_EQ(internVariable(cells, cmp(ref(a), cmpop::kEq, I(9)), true), nullptr) << "lookup only adds nothing";
  // Binding: unwrapping gives the expression, sharing gives the list's cell.
  SQLExpr* unwrapped = first->bind(cells, nullptr, 1);
  EXPECT_EQ(unwrapped->asVariable(), nullptr);
  SQLTerm::release(unwrapped);
  auto* stray = new SQLVariable(upper(ref(a)), 0);
  SQLExpr* shared = stray->bind(cells, nullptr, 0);
  EXPECT_EQ(shared, first);
  for (SQLTerm* t : {static_cast<SQLTerm*>(shared), static_cast<SQLTerm*>(stray), static_cast<SQLTerm*>(first),
                     static_cast<SQLTerm*>(second), static_cast<SQLTerm*>(third), static_cast<SQLTerm*>(cells),
                     static_cast<SQLTerm*>(a), static_cast<SQLTerm*>(b), static_cast<SQLTerm*>(table)}) {
    SQLTerm::release(t);
  }
}

TEST_F(Variables, ACellComputesOnceUntilItsCacheIsEmptied) {
  auto* counted = new functest::RowCell("R", SQLType::integer10());
  counted->set(I(4));
  auto* cell = new SQLVariable(ref(counted), 0);
  auto* cells = list({ref(cell)});
  for (int i = 0; i < 3; ++i) SQLTerm::release(cell->evaluate());
  EXPECT_EQ(counted->evaluations(), 1);
  clearVariableCache(cells);
  SQLTerm::release(cell->evaluate());
  EXPECT_EQ(counted->evaluations(), 2);
  // Without a value the expression is asked again every time.
  counted->set(nullptr);
  clearVariableCache(cells);
  EXPECT_EQ(cell->evaluate(), nullptr);
  EXPECT_EQ(cell->evaluate(), nullptr);
  EXPECT_EQ(counted->evaluations(), 4);
  SQLTerm::release(cells);
  SQLTerm::release(cell);
  SQLTerm::release(counted);
}

TEST_F(Variables, ATestedCellCachesItsTruth) {
  FakeTable* table = new FakeTable();
  TestColumn* a = new TestColumn(table, "A", 0);
  a->set(I(1));
  auto* cell = new SQLVariable(cmp(ref(a), cmpop::kEq, I(1)), 0);
  EXPECT_EQ(cell->test(0), 1);
  a->set(I(2));
  EXPECT_EQ(cell->test(0), 1) << "cached until the cache is emptied";
  SQLConst* value = cell->evaluate();
  EXPECT_EQ(value, SQLBitConst::trueValue());
  SQLTerm::release(value);
  cell->clearCache();
  EXPECT_EQ(cell->test(0), 0);
  a->set(nullptr);
  SQLTerm::release(cell);
  SQLTerm::release(a);
  SQLTerm::release(table);
}

}  // namespace
}  // namespace condtest
