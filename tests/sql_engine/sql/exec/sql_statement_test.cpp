// The statement base: parameter cells bound afresh, pending errors, flags
// and the progress range.
#include <gtest/gtest.h>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/expr/placeholder.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql {
namespace {

// Exercises a bare SQLStatement, with no parser, tables or session behind it. Each test creates
// its own statement, drives it through its setters and releases it at the end, so no statement
// state passes between tests. The fixture supplies the parameter lists that bindParameters() takes
// and turns a cell back into text, which is how the tests see what value a cell holds.
class StatementBase : public ::testing::Test {
 protected:
  // Runs before each test, so the three initializers must tolerate repeated calls in one process.
  void SetUp() override {
    foundationInitialize();
    valuesInitialize();
    sqlInitialize();
  }
  // Indexes run from 0 in list order. Callers hand the list to bindParameters() and do not release
  // it themselves.
  static SQLTerms* placeholders(int n) {
    auto* list = new SQLTerms(0, 10);
    for (int i = 0; i < n; ++i) list->append(new SQLPlaceHolder(i));
    return list;
  }
  // A cell prints its bound value, or "?" while it has none.
  static std::string text(SQLExpr* e) {
    String s;
    e->toSQL(s);
    return s.data();
  }
};

TEST_F(StatementBase, ParameterCellsAreBoundAfreshOnEveryExecution) {
  auto* st = new SQLStatement();
  st->bindParameters(placeholders(2));
  ASSERT_EQ(st->parameterCount(), 2u);
  EXPECT_EQ(st->parameter(0)->index(), 0);
  EXPECT_EQ(st->parameter(1)->index(), 1);
  EXPECT_EQ(st->parameter(2), nullptr);

  SQLConst* first[3] = {SQLIntConst::fromInt(7), SQLIntConst::fromInt(8), SQLIntConst::fromInt(9)};
  st->setParameterValues(3, first);  // three values on two cells: the first two
  EXPECT_EQ(text(st->parameter(0)), "7");
  EXPECT_EQ(text(st->parameter(1)), "8");
  SQLConst* second[2] = {SQLIntConst::fromInt(5), nullptr};
  st->setParameterValues(2, second);  // no value: the old one does not stay
  EXPECT_EQ(text(st->parameter(0)), "5");
  EXPECT_EQ(text(st->parameter(1)), "?");
  EXPECT_EQ(st->parameter(1)->evaluate(), nullptr);
  // No cell took first[2] above; it is still usable because the test holds its references until
  // the end.
  SQLConst* third[1] = {first[2]};
  st->setParameterValues(1, third);  // one value: only the first cell
  EXPECT_EQ(text(st->parameter(0)), "9");
  for (SQLConst* c : first) SQLTerm::release(c);
  SQLTerm::release(second[0]);
  SQLTerm::release(st);
}

TEST_F(StatementBase, BindingRefusesListsWithOtherEntries) {
  auto* st = new SQLStatement();
  auto* list = placeholders(1);
  // One foreign entry rejects the whole list: the count stays 0, not 1 for the valid placeholder
  // before it.
  list->append(SQLIntConst::fromInt(3));
  st->bindParameters(list);
  EXPECT_EQ(st->parameterCount(), 0u);
  st->bindParameters(new SQLTerms(0, 10));
  EXPECT_EQ(st->parameterCount(), 0u);
  st->bindParameters(nullptr);
  SQLConst* v[1] = {nullptr};
  st->setParameterValues(1, v);  // no cells: ignored
  SQLTerm::release(st);
}

TEST_F(StatementBase, ErrorsFlagsAndProgress) {
  auto* st = new SQLStatement();
  EXPECT_EQ(st->setError(new SQLErr(-131, "first")), 1);
  // A later error replaces the pending one instead of being chained to it, hence the null next().
  EXPECT_EQ(st->setError(new SQLErr(-143, "second")), 1);
  ASSERT_NE(st->pendingError(), nullptr);
  EXPECT_EQ(st->pendingError()->code(), -143);
  EXPECT_EQ(st->pendingError()->next(), nullptr);
  // takeError() passes ownership to the caller and leaves nothing pending.
  delete st->takeError();
  EXPECT_EQ(st->pendingError(), nullptr);

  EXPECT_EQ(st->isCancelled(), 0);
  st->setCancelled(1);
  st->setPrepared(1);
  EXPECT_EQ(st->isCancelled(), 1);
  EXPECT_EQ(st->isPrepared(), 1);
  // Clearing one flag must leave the other set.
  st->setCancelled(0);
  EXPECT_EQ(st->isCancelled(), 0);
  EXPECT_EQ(st->isPrepared(), 1);

  EXPECT_EQ(st->scalePercent(37), 37u);
  st->setProgress(nullptr, nullptr, 0, 33);
  // The percentage is scaled into the range and truncated: 37 * 33 / 100 = 12.21 gives 12.
  EXPECT_EQ(st->scalePercent(37), 12u);
  st->setProgress(nullptr, nullptr, 34, 66);
  // With a lower bound it is 34 + 50 * (66 - 34) / 100 = 50; input above 100 stops at the upper
  // bound.
  EXPECT_EQ(st->scalePercent(50), 50u);
  EXPECT_EQ(st->scalePercent(100), 66u);
  EXPECT_EQ(st->scalePercent(0), 34u);
  EXPECT_EQ(st->scalePercent(250), 66u);
  EXPECT_EQ(st->isDDL(), 0);
  String plan;
  EXPECT_EQ(st->explain(plan, 0, 1), 0);
  SQLTerm::release(st);
}

}  // namespace
}  // namespace lomasql
