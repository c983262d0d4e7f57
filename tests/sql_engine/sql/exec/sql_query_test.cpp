// SELECT queries built as the parser builds them, run over real tables:
// materialisation, grouping, aggregates, HAVING, DISTINCT and ORDER BY; the
// COUNT(*) shortcut; reading rows (null row, progress); text forms; the
// services subquery conditions and views call; subqueries in WHERE.
#include <functional>
#include <string>
#include <vector>

#include "query_support.h"
#include "sql_engine/foundation/values/record_items.h"
#include "sql_engine/foundation/values/value_fault.h"
#include "sql_engine/sql/exec/query_rows.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/expr/in_condition.h"
#include "sql_engine/sql/expr/row_value.h"
#include "sql_engine/sql/expr/subquery_conditions.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"

namespace lomasql::testing {
namespace {

constexpr int32_t kCount = SQLSetFunc::kCount, kSum = SQLSetFunc::kSum, kAvg = SQLSetFunc::kAvg,
                  kMin = SQLSetFunc::kMin, kMax = SQLSetFunc::kMax;

// A select item that cannot be computed: it leaves a value fault, as a
// numeric overflow does.
class OverflowingItem : public SQLExpr {
 public:
  // Equal only to itself, so two such items never pass for the same expression.
  int compare(SQLExpr* other) override { return other == this ? 0 : 1; }
  // The null result alone does not say what went wrong; the fault left beside it carries the text
  // that the failing tests expect as "Numeric Overflow [813]".
  SQLConst* evaluate() override {
    setValueFault(valuefault::kNumericOverflow, "Numeric Overflow");
    return nullptr;
  }
  int toSQL(String& /*out*/) override { return 0; }  // cannot print either
};

// Fixture with two small tables built anew for each test. Expected rows throughout are worked out
// from these records, so changing one value here changes the results of many tests.
class Query : public QueryTest {
 protected:
  // V holds 10, 20, 5 and 7 besides its NULL, so SUM is 42 and AVG 10.5. By G the rows form three
  // groups: NULL with 5 and 7, 1 with 20, 2 with 10 and NULL. The trailing {2} of U names the
  // record deleted, kx, which leaves k1, k3 and k9; of these k9 has no partner in T.
  void SetUp() override {
    QueryTest::SetUp();
    // T: K (indexed), G the group, V the value; NULLs in G and V.
    createTable("T",
                {{"K", SQLType::kChar, 4, 0, SQLColumn::kIndexed}, {"G", SQLType::kInteger, 10},
                 {"V", SQLType::kInteger, 10}},
                {{C("k1"), I(2), I(10)},
                 {C("k2"), I(1), I(20)},
                 {C("k3"), I(2), nullptr},
                 {C("k4"), nullptr, I(5)},
                 {C("k5"), nullptr, I(7)}});
    // U: K (indexed) and W; its second record is deleted.
    createTable("U", {{"K", SQLType::kChar, 4, 0, SQLColumn::kIndexed}, {"W", SQLType::kInteger, 10}},
                {{C("k1"), I(100)}, {C("kx"), I(0)}, {C("k3"), I(300)}, {C("k9"), I(900)}}, {2});
  }

  // SELECT <items> FROM T [WHERE] [GROUP BY] [HAVING] [ORDER BY], the items
  // built over T's iterator.
  struct Clauses {
    // The one clause that must be given: overT() calls it without a test, while the others may
    // stay null. Cases fill the struct by position, so the order of these members matters and a
    // skipped clause needs its nullptr.
    std::function<std::vector<SQLTerm*>(SQLIterator*)> select;
    std::function<SQLCondition*(SQLIterator*)> where = nullptr;
    std::function<std::vector<SQLTerm*>(SQLIterator*)> groupBy = nullptr;
    std::function<SQLCondition*(SQLIterator*)> having = nullptr;
    std::function<std::vector<SQLTerm*>(SQLIterator*)> orderBy = nullptr;
    bool distinct = false;
  };
  // The list is made with deleteObjects, so the terms go with it and a test releases the query
  // alone.
  static SQLTerms* listOf(const std::vector<SQLTerm*>& items) {
    auto* l = new SQLTerms(deleteObjects, 10);
    for (SQLTerm* t : items) l->append(t);
    return l;
  }
  // Each clause gets the same iterator, so columns in SELECT, WHERE and the rest all refer to the
  // one scan of T in the FROM list. The caller releases the returned query.
  SQLQuery* overT(const Clauses& c) {
    SQLIterator* t = iterator("T");
    // C++ does not fix the order in which these arguments are evaluated, so a clause function must
    // not rely on another having run before it.
    return new SQLQuery(c.distinct ? 1 : 0, listOf(c.select(t)), list({t}), c.where ? c.where(t) : nullptr,
                        c.groupBy ? listOf(c.groupBy(t)) : nullptr, c.having ? c.having(t) : nullptr,
                        c.orderBy ? listOf(c.orderBy(t)) : nullptr);
  }
};

// Each case is one query with the rows it must give, in order. A row is written as its values
// joined by '|', with NULL spelled out.
TEST_F(Query, GroupingAggregatesDistinctAndOrder) {
  using Items = std::vector<SQLTerm*>;
  struct Case {
    const char* name;
    Clauses clauses;
    std::vector<std::string> rows;
  };
  // Group 2 tells the two counts apart: COUNT(*) is 2 for k1 and k3, but COUNT(V) is 1 because k3
  // has no V. The sums by group are 12 for NULL, 20 for 1 and 10 for 2, so HAVING SUM(V) > 10
  // drops just group 2. The maxima are 7, 20 and 10, so ordering by the second column descending
  // gives 1, 2, NULL, which differs from the group order.
  const std::vector<Case> cases = {
      {"rows come in chain order without ORDER BY",
       {[](SQLIterator* t) { return Items{col(t, "K"), col(t, "V")}; }},
       {"k1|10", "k2|20", "k3|NULL", "k4|5", "k5|7"}},
      {"ORDER BY DESC puts NULL last",
       {[](SQLIterator* t) { return Items{col(t, "K"), col(t, "V")}; }, nullptr, nullptr, nullptr,
        [](SQLIterator* t) { return Items{by(col(t, "V"), false)}; }},
       {"k2|20", "k1|10", "k5|7", "k4|5", "k3|NULL"}},
      {"GROUP BY: one row per group, NULL keys one group sorted first",
       {[](SQLIterator* t) { return Items{col(t, "G"), agg(kCount, nullptr), agg(kCount, col(t, "V"))}; },
        nullptr, [](SQLIterator* t) { return Items{by(col(t, "G"))}; }},
       {"NULL|2|2", "1|1|1", "2|2|1"}},
      {"GROUP BY descending by select position",
       {[](SQLIterator* t) { return Items{col(t, "G"), agg(kSum, col(t, "V"))}; }, nullptr,
        [](SQLIterator*) { return Items{byPosition(1, false)}; }},
       {"2|10", "1|20", "NULL|12"}},
      {"HAVING rejects the groups it is false for",
       {[](SQLIterator* t) { return Items{col(t, "G"), agg(kCount, nullptr)}; }, nullptr,
        [](SQLIterator* t) { return Items{by(col(t, "G"))}; },
        [](SQLIterator*) { return cmp(agg(kCount, nullptr), cmpop::kGt, I(1)); }},
       {"NULL|2", "2|2"}},
      {"HAVING rejecting every group leaves no row",
       {[](SQLIterator* t) { return Items{col(t, "G"), agg(kCount, nullptr)}; }, nullptr,
        [](SQLIterator* t) { return Items{by(col(t, "G"))}; },
        [](SQLIterator*) { return cmp(agg(kCount, nullptr), cmpop::kGt, I(5)); }},
       {}},
      {"HAVING over an aggregate no select item computes",
       {[](SQLIterator* t) { return Items{col(t, "G"), agg(kCount, nullptr)}; }, nullptr,
        [](SQLIterator* t) { return Items{by(col(t, "G"))}; },
        [](SQLIterator* t) { return cmp(agg(kSum, col(t, "V")), cmpop::kGt, I(10)); }},
       {"NULL|2", "1|1"}},
      {"GROUP BY with ORDER BY sorts the groups again",
       {[](SQLIterator* t) { return Items{col(t, "G"), agg(kMax, col(t, "V"))}; }, nullptr,
        [](SQLIterator* t) { return Items{by(col(t, "G"))}; }, nullptr,
        [](SQLIterator*) { return Items{byPosition(2, false)}; }},
       {"1|20", "2|10", "NULL|7"}},
      {"aggregates over no row: one row, COUNT 0 and NULLs",
       {[](SQLIterator* t) {
          // G = 99 matches no row of T, yet a query of aggregates without GROUP BY still has its
          // one row. In the next case that row exists too, but 0 > 0 is false and HAVING removes
          // it.
          return Items{agg(kCount, nullptr), agg(kSum, col(t, "V")), agg(kAvg, col(t, "V")), agg(kMin, col(t, "V")),
                       agg(kMax, col(t, "V"))};
        },
        [](SQLIterator* t) { return cmp(col(t, "G"), cmpop::kEq, I(99)); }},
       {"0|NULL|NULL|NULL|NULL"}},
      {"aggregates over no row with HAVING COUNT(*) > 0: no row",
       {[](SQLIterator*) { return Items{agg(kCount, nullptr)}; },
        [](SQLIterator* t) { return cmp(col(t, "G"), cmpop::kEq, I(99)); }, nullptr,
        [](SQLIterator*) { return cmp(agg(kCount, nullptr), cmpop::kGt, I(0)); }},
       {}},
      {"HAVING without GROUP BY tests the one row",
       {[](SQLIterator* t) { return Items{agg(kSum, col(t, "V"))}; }, nullptr, nullptr,
        [](SQLIterator*) { return cmp(agg(kCount, nullptr), cmpop::kEq, I(5)); }},
       {"42"}},
      {"AVG of integers keeps its fraction",
       {[](SQLIterator* t) { return Items{agg(kAvg, col(t, "V")), agg(kAvg, col(t, "G"))}; }},
       {"10.5|1.666667"}},
      {"DISTINCT does not change MIN and MAX; it does COUNT",
       {[](SQLIterator* t) {
          // G holds 2, 1 and 2 besides its NULLs: a plain COUNT(G) would be 3, the distinct one is
          // 2, while the smallest and largest value stay the same.
          return Items{agg(kMin, col(t, "G"), true), agg(kMax, col(t, "G"), true), agg(kCount, col(t, "G"), true)};
        }},
       {"1|2|2"}},
      {"a plain item with COUNT(*) and no GROUP BY: every row with the total",
       {[](SQLIterator* t) { return Items{col(t, "K"), agg(kCount, nullptr)}; }},
       {"k1|5", "k2|5", "k3|5", "k4|5", "k5|5"}},
      {"DISTINCT sorts and removes equal rows",
       {[](SQLIterator* t) { return Items{col(t, "G")}; }, nullptr, nullptr, nullptr, nullptr, true},
       {"NULL", "1", "2"}},
      {"DISTINCT merges rows that differ only in an aggregate column",
       {[](SQLIterator* t) { return Items{col(t, "G"), agg(kCount, nullptr)}; }, nullptr, nullptr, nullptr, nullptr,
        true},
       {"NULL|5", "1|5", "2|5"}},
      {"DISTINCT a, b ORDER BY a keeps rows that differ in b",
       {[](SQLIterator* t) { return Items{col(t, "G"), col(t, "V")}; }, nullptr, nullptr, nullptr,
        [](SQLIterator* t) { return Items{by(col(t, "G"))}; }, true},
       {"NULL|5", "NULL|7", "1|20", "2|NULL", "2|10"}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since all cases share the assertion below.
    SCOPED_TRACE(c.name);
    SQLQuery* q = overT(c.clauses);
    // EXPECT rather than ASSERT: after a mismatch the query is still released and the remaining
    // cases still run.
    EXPECT_EQ(rows(q), c.rows);
    SQLTerm::release(q);
  }
}

// A null select list stands for *. The query joins T and U on K, and both tables have a column of
// that name, so the test also shows that neither K is dropped.
TEST_F(Query, StarSelectsTheColumnsOfEveryTableInOrder) {
  SQLIterator* t = iterator("T");
  SQLIterator* u = iterator("U");
  // Position 1 in ORDER BY refers to a column that * supplies, here the K of T.
  auto* q = new SQLQuery(0, nullptr, list({t, u}), cmp(col(t, "K"), cmpop::kEq, col(u, "K")), nullptr, nullptr,
                         list({byPosition(1)}));
  // Only k1 and k3 are live in both tables: kx is deleted, and k9 has no row in T.
  EXPECT_EQ(rows(q), (std::vector<std::string>{"k1|2|10|k1|100", "k3|2|NULL|k3|300"}));
  // The join condition drives the index of the table scanned second.
  String plan;
  int32_t counter = 0;
  ASSERT_EQ(q->printPlan(plan, 0, 0, &counter), 1);
  // U is scanned first, without a condition, and T is reached through its index on K. The columns
  // still follow the FROM list, T before U, so scan order must not leak into the select order.
  EXPECT_STREQ(plan.data(), "U\n  ?TRUE\nT\n  !K = K\n");
  std::string names;
  // By now the * has been replaced by real select items, which can be read one by one.
  for (int32_t i = 0; i < q->selectCount(); ++i) names += std::string(q->selectItem(i)->asColumn()->name()) + " ";
  EXPECT_EQ(names, "K G V K W ");  // no record-number column
  String text;
  ASSERT_EQ(q->toSQL(text), 1);
  // The text keeps the * although the items were filled in. rfind() with position 0 can match only
  // at the start, so this tests the prefix.
  EXPECT_EQ(std::string(text.data()).rfind("SELECT * FROM ", 0), 0u) << text.data();
  SQLTerm::release(q);
}

// Two queries: one where the count may be taken from the tables, and one where that would give a
// wrong number.
TEST_F(Query, CountStarShortcutCountsTheLiveRowsOfEveryTable) {
  SQLIterator* t = iterator("T");
  SQLIterator* u = iterator("U");
  auto* q = new SQLQuery(0, list({agg(kCount, nullptr)}), list({t, u}), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(rows(q), std::vector<std::string>{"15"});  // 5 x 3: U's deleted record does not count
  // The total alone would be the same from a full join, so the flag is what proves that the
  // shortcut was taken.
  EXPECT_NE(q->queryFlags() & SQLQuery::kCountStarShortcut, 0u);
  SQLTerm::release(q);

  // Over a query in FROM the rows are counted, not the tables under it.
  SQLIterator* inner = iterator("T");
  auto* distinct = new SQLQuery(1, list({col(inner, "G")}), list({inner}), nullptr, nullptr, nullptr, nullptr);
  // The inner query stands in FROM where a table would. It yields the distinct G values NULL, 1
  // and 2, hence 3; counting the live records of T instead would give 5.
  auto* count = new SQLQuery(0, list({agg(kCount, nullptr)}), list({distinct}), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(rows(count), std::vector<std::string>{"3"});
  SQLTerm::release(count);
}

// SUM(V) appears in HAVING but not in the select list, so the result needs a place to compute it
// without showing it. The group sums 12, 20 and 10 all pass > 0, so no group is lost.
TEST_F(Query, HavingArgumentIsAHiddenColumn) {
  SQLQuery* q = overT({[](SQLIterator* t) { return std::vector<SQLTerm*>{col(t, "G"), agg(kCount, nullptr)}; },
                       nullptr, [](SQLIterator* t) { return std::vector<SQLTerm*>{by(col(t, "G"))}; },
                       [](SQLIterator* t) { return cmp(agg(kSum, col(t, "V")), cmpop::kGt, I(0)); }});
  ASSERT_EQ(rows(q).size(), 3u);
  // Two visible columns plus the one added for SUM(V). Code that shows rows must go by
  // visibleWidth(), not columnCount().
  EXPECT_EQ(q->result()->columnCount(), 3u);
  EXPECT_EQ(q->result()->visibleWidth(), 2u);
  EXPECT_EQ(q->selectCount(), 2);
  SQLTerm::release(q);
}

// Compares pointers, not values: k1 and k3 both have G = 2 and must hold the very same constant in
// the result.
TEST_F(Query, EqualValuesOfOneRunShareOneConstant) {
  SQLQuery* q = overT({[](SQLIterator* t) { return std::vector<SQLTerm*>{col(t, "G")}; }});
  ASSERT_EQ(rows(q).size(), 5u);
  SQLResult* r = q->result();
  DBSQLItem* first = r->firstRow();  // G = 2
  SQLTerm* two = first->at(0);
  // Steps over the second row, k2 with G = 1, to reach the third.
  r->nextRow();
  DBSQLItem* third = r->nextRow();  // G = 2 again
  EXPECT_EQ(third->at(0), two);
  SQLTerm::release(q);
}

// No row of T has G = 99, but a query with a parent set this way must still deliver one row, as an
// outer join does for a row without a partner.
TEST_F(Query, OuterJoinedQueryWithoutRowsShowsOneRowOfNulls) {
  SQLQuery* q = overT({[](SQLIterator* t) { return std::vector<SQLTerm*>{col(t, "G"), col(t, "K")}; },
                       [](SQLIterator* t) { return cmp(col(t, "G"), cmpop::kEq, I(99)); }});
  SQLIterator* parent = iterator("U");
  // The parent is set before prepare() and execute(), so both run with the query already known as
  // outer joined.
  ASSERT_EQ(q->setParent(1, parent), 1);
  ASSERT_EQ(q->prepare(), 1);
  ASSERT_EQ(q->execute(), 1);
  ASSERT_EQ(q->first(), 1);
  EXPECT_EQ(textOf(q->columnValue(0)), "NULL");
  // The constant obtained here is released by the test below. It must be a real constant that is
  // empty and has a type, not a null pointer.
  SQLConst* k = q->columnValue(1);
  ASSERT_NE(k, nullptr);
  EXPECT_NE(k->type(), nullptr);  // typed like the select item
  EXPECT_EQ(k->isEmpty(), 1);
  SQLTerm::release(k);
  // The row of NULLs comes once; the next move finds the end.
  EXPECT_EQ(q->next(), 0);
  SQLTerm::release(q);
  // The parent was never in the query's FROM list, so the test gives up its own reference, after
  // the query that was given the pointer.
  SQLTerm::release(parent);
}

TEST_F(Query, ReadingRowsReportsTheShareDelivered) {
  SQLQuery* q = overT({[](SQLIterator* t) { return std::vector<SQLTerm*>{col(t, "K")}; }});
  // Zero means that no row has been read yet; the rows themselves are numbered from 1.
  EXPECT_EQ(q->currentRowNumber(), 0u);
  // Static so that the callback can reach it without a capture, which keeps the lambda convertible
  // to a plain function pointer. It outlives the test body, so it is cleared in case the test is
  // repeated in one process.
  static std::vector<int32_t> seen;
  seen.clear();
  ASSERT_EQ(q->prepare(), 1);
  ASSERT_EQ(q->execute(), 1);
  // Installed after execute(), so the list holds only reports made while rows are read. The
  // callback returns 1 each time and the reading goes on.
  q->setProgress([](void*, int32_t percent) -> int32_t {
    seen.push_back(percent);
    return 1;
  }, nullptr, 0, 0);
  std::vector<uint32_t> numbers;
  // Five rows take six moves: first() and five calls of next(), the last returning 0. With 5 rows
  // each one adds 20 percent.
  for (int ok = q->first(); ok != 0; ok = q->next()) numbers.push_back(q->currentRowNumber());
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  // One report per move; the last move (past the end) reports the last row again.
  EXPECT_EQ(seen, (std::vector<int32_t>{20, 40, 60, 80, 100, 100}));
  SQLTerm::release(q);
}

// The text is taken from the query as built, without prepare(). ORDER BY 2 stays a position and is
// not turned into the item it refers to.
TEST_F(Query, TextForms) {
  SQLQuery* q = overT({[](SQLIterator* t) { return std::vector<SQLTerm*>{col(t, "G"), agg(kCount, nullptr)}; },
                       [](SQLIterator* t) { return cmp(col(t, "V"), cmpop::kGt, I(1)); },
                       [](SQLIterator* t) { return std::vector<SQLTerm*>{by(col(t, "G"))}; },
                       [](SQLIterator*) { return cmp(agg(kCount, nullptr), cmpop::kGt, I(0)); },
                       [](SQLIterator*) { return std::vector<SQLTerm*>{byPosition(2, false)}; }, true});
  String text;
  ASSERT_EQ(q->toSQL(text), 1);
  EXPECT_STREQ(text.data(),
               "SELECT DISTINCT G,count(*) FROM T WHERE V > 1 GROUP BY G HAVING count(*) > 0 ORDER BY 2 DESC");
  SQLTerm::release(q);

  // A select item that cannot print fails the text; the full-definition
  // switch comes back as it was.
  SQLIterator* t = iterator("T");
  auto* broken = new SQLQuery(0, list({new OverflowingItem()}), list({t}), nullptr, nullptr, nullptr, nullptr);
  // Set to 1 first, so that a failing toSQL() that left the switch at 0 would be noticed.
  setFullText(1);
  String partial;
  EXPECT_EQ(broken->toSQL(partial), 0);
  EXPECT_EQ(isFullText(), 1);
  // Put back to 0, since the switch is not part of the query and would otherwise stay on for later
  // tests.
  setFullText(0);
  SQLTerm::release(broken);
}

// K can be read for every row, but one item that fails is enough: the outcome is the error alone,
// with no partial rows before it.
TEST_F(Query, AValueThatCannotBeComputedFailsTheQuery) {
  SQLIterator* t = iterator("T");
  auto* q = new SQLQuery(0, list({col(t, "K"), new OverflowingItem()}), list({t}), nullptr, nullptr, nullptr,
                         nullptr);
  EXPECT_EQ(rows(q), std::vector<std::string>{"error: Numeric Overflow [813]"});
  SQLTerm::release(q);
}

// A failed read fails the query with a copy of the chain's error: never an
// empty or short result.
TEST_F(Query, AChainErrorFailsTheQueryWithACopyOfIt) {
  // A table file whose first read fails: it leaves an error object and returns 0, so whoever reads
  // the 0 must look at the error too.
  class FailingFile : public SQLDBFFile {
   public:
    int firstRecord() override {
      setErrorObject(new SQLErr(812, "read failed"));
      return 0;
    }
  };
  // The failing file is registered under the path that U resolves to, before the iterator on U is
  // made, so that the query reads this object instead of the table built in SetUp().
  String path;
  ASSERT_GE(tables_->resolvePath("U", path, 0, 0), 0);
  auto* f = new FailingFile();
  f->setDataFileName(path.data());
  f->setSynchronizer(new SQLSynchronizer());
  f->setNames("U", path.data());
  tables_->files()->add(path.data(), f);
  SQLIterator* it = iterator("U");
  // COUNT(*) >= 0 holds even for a count of 0. If the read error were lost, the query would
  // succeed with a plausible row, so this condition cannot hide the mistake.
  auto* q = new SQLQuery(0, list({agg(kCount, nullptr)}), list({it}), nullptr, nullptr,
                         cmp(agg(kCount, nullptr), cmpop::kGe, I(0)), nullptr);
  ASSERT_EQ(q->prepare(), 1);
  // Preparing does not touch the records, so the failure shows up only here.
  EXPECT_EQ(q->execute(), 0);
  EXPECT_EQ(errorText(q), "read failed [812]");
  ASSERT_NE(it->chainError(1), nullptr);
  // The text matches but the pointers differ: the query holds its own error object and does not
  // share the iterator's.
  EXPECT_NE(q->pendingError(), it->chainError(1));
  SQLTerm::release(q);
}

// 2147483647 + 2147483647 + 3 = 4294967297, which is 2^32 + 1. A sum kept in 32 bits would wrap
// round to 1, and the average over three rows would be wrong with it.
TEST_F(Query, SumPastTheIntegerRangeIsExact) {
  createTable("BIG", {{"X", SQLType::kInteger, 10}}, {{I(2147483647)}, {I(2147483647)}, {I(3)}});
  SQLIterator* b = iterator("BIG");
  auto* q = new SQLQuery(0, list({agg(kSum, col(b, "X")), agg(kAvg, col(b, "X"))}), list({b}), nullptr, nullptr,
                         nullptr, nullptr);
  const std::vector<std::string> got = rows(q);
  ASSERT_EQ(got.size(), 1u);
  // Compares only the start of the first column, so the way the sum is printed after its last
  // whole digit is left open.
  EXPECT_EQ(got[0].substr(0, got[0].find('|')).rfind("4294967297", 0), 0u) << got[0];
  EXPECT_EQ(got[0].substr(got[0].find('|') + 1), "1431655765.666667");
  SQLTerm::release(q);
}

// ---- services for subqueries and views ----

TEST_F(Query, ExistenceEmptinessAndSimplicity) {
  using Items = std::vector<SQLTerm*>;
  // Every select item an aggregate: a row even when HAVING rejects it.
  SQLQuery* allAggregates = overT({[](SQLIterator*) { return Items{agg(kCount, nullptr)}; }, nullptr, nullptr,
                                   [](SQLIterator*) { return cmp(agg(kCount, nullptr), cmpop::kGt, I(99)); }});
  ASSERT_EQ(allAggregates->prepare(), 1);
  // Asked after prepare() alone, without execute(). COUNT(*) is 5, so HAVING > 99 is false, and
  // the answer is still 1.
  EXPECT_EQ(allAggregates->hasResultRows(), 1);
  EXPECT_EQ(allAggregates->isSimple(), 0);
  SQLTerm::release(allAggregates);

  // Without HAVING the chain stops at its first row: nothing materialised.
  SQLQuery* plain = overT({[](SQLIterator* t) { return Items{col(t, "K")}; },
                           [](SQLIterator* t) { return cmp(col(t, "G"), cmpop::kEq, I(1)); }});
  ASSERT_EQ(plain->prepare(), 1);
  EXPECT_EQ(plain->hasResultRows(), 1);
  // No result was built: the row k2, the only one with G = 1, was enough to answer.
  EXPECT_EQ(plain->result(), nullptr);
  EXPECT_EQ(plain->isSimple(), 1);
  SQLTerm::release(plain);

  SQLQuery* none = overT({[](SQLIterator* t) { return Items{col(t, "K")}; },
                          [](SQLIterator* t) { return cmp(col(t, "G"), cmpop::kEq, I(99)); }});
  ASSERT_EQ(none->prepare(), 1);
  // The same shape as the query above, with a WHERE that nothing meets, so the early stop does not
  // turn into a constant yes.
  EXPECT_EQ(none->hasResultRows(), 0);
  SQLTerm::release(none);

  // isSimple() needs no prepare(); GROUP BY alone is enough to make it 0.
  SQLQuery* grouped = overT({[](SQLIterator* t) { return Items{col(t, "G")}; }, nullptr,
                             [](SQLIterator* t) { return Items{by(col(t, "G"))}; }});
  EXPECT_EQ(grouped->isSimple(), 0);
  SQLTerm::release(grouped);
}

// Turns "value IN (query)" into a query whose WHERE also compares the value with the select items.
// Parts pair by position, 5 with V and 1 with K. Equality needs all parts to match, hence AND; two
// tuples differ as soon as one part does, hence OR, in parentheses so that G = 1 still applies to
// both. The exact text is compared, so the order of the terms counts too.
TEST_F(Query, MembershipRewriteJoinsTheComparisonsIntoWhere) {
  using Items = std::vector<SQLTerm*>;
  struct Case {
    const char* name;
    int columns;
    int32_t op;
    const char* where;
  };
  const std::vector<Case> cases = {
      {"one column", 1, cmpop::kEq, "G = 1 AND 5 = V"},
      {"two columns with = by AND", 2, cmpop::kEq, "5 = V AND 1 = K AND G = 1"},
      {"two columns with <> by OR", 2, cmpop::kNe, "G = 1 AND (5 <> V OR 1 <> K)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQLQuery* q = overT({[&](SQLIterator* t) {
                           return c.columns == 1 ? Items{col(t, "V")} : Items{col(t, "V"), col(t, "K")};
                         },
                         [](SQLIterator* t) { return cmp(col(t, "G"), cmpop::kEq, I(1)); }});
    // Only the text of the condition is checked and the rewritten query is never run, so comparing
    // the number 1 with the character column K does no harm here.
    SQLExpr* value = c.columns == 1 ? static_cast<SQLExpr*>(I(5)) : new SQLTuple(list({I(5), I(1)}));
    SQLQuery* m = q->membershipCondition(value, c.op);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->selectList(), nullptr);  // selects *
    String text;
    ASSERT_NE(m->where(), nullptr);
    m->where()->toSQL(text);
    EXPECT_STREQ(text.data(), c.where);
    // The rewrite is a query object of its own, released separately from the one it was made from.
    SQLTerm::release(m);
    SQLTerm::release(q);
  }
}

TEST_F(Query, ModifiabilityAndComparisons) {
  using Items = std::vector<SQLTerm*>;
  // Asks a freshly built query, without preparing it. The answer is 1 for plain columns of one
  // table and 0 once DISTINCT, GROUP BY or an aggregate is present.
  auto modifiable = [&](const Clauses& c) {
    SQLQuery* q = overT(c);
    const int m = q->isModifiable();
    SQLTerm::release(q);
    return m;
  };
  EXPECT_EQ(modifiable({[](SQLIterator* t) { return Items{col(t, "K"), col(t, "V")}; }}), 1);
  EXPECT_EQ(modifiable({[](SQLIterator* t) { return Items{col(t, "K")}; }, nullptr, nullptr, nullptr, nullptr,
                        true}),
            0);
  EXPECT_EQ(modifiable({[](SQLIterator* t) { return Items{col(t, "G")}; }, nullptr,
                        [](SQLIterator* t) { return Items{by(col(t, "G"))}; }}),
            0);
  EXPECT_EQ(modifiable({[](SQLIterator*) { return Items{agg(kCount, nullptr)}; }}), 0);

  // Differ only in the select list: equal in the canonical order, not equal.
  SQLIterator* t = iterator("T");
  // Both queries below share this condition and the iterator t. Each releases what it was given,
  // so each shared object needs one extra reference.
  SQLCondition* where = cmp(col(t, "G"), cmpop::kEq, I(1));
  where->addRef();
  auto* a = new SQLQuery(0, list({col(t, "K")}), list({t->addRef()}), where, nullptr, nullptr, nullptr);
  auto* b = new SQLQuery(0, list({col(t, "V")}), list({t}), where, nullptr, nullptr, nullptr);
  // The two results read in opposite ways: compareQuery() gives 0 for equal, equals() gives 1.
  EXPECT_EQ(a->compareQuery(b), 0);
  EXPECT_EQ(a->equals(b), 0);
  // Differ only in GROUP BY: equal, but not in the canonical order.
  a->setSelectList(list({col(t, "V")}));
  // The select lists are now the same, so GROUP BY is the only difference left between the two
  // queries.
  b->setGroupBy(list({by(col(t, "V"))}));
  EXPECT_EQ(a->equals(b), 1);
  EXPECT_NE(a->compareQuery(b), 0);
  SQLTerm::release(a);
  SQLTerm::release(b);
}

// The subquery reads U but compares with a column of T, which is not in its FROM list.
TEST_F(Query, CorrelatedSubqueryReportsItsOuterTable) {
  SQLIterator* t = iterator("T");
  SQLIterator* u = iterator("U");
  auto* sub = new SQLQuery(0, list({col(u, "W")}), list({u}), cmp(col(u, "K"), cmpop::kEq, col(t, "K")), nullptr,
                           nullptr, nullptr);
  // The list is made with keepObjects: it only points at the iterators, so releasing it leaves t
  // alive.
  auto* found = new SQLTerms(keepObjects, 4);
  EXPECT_EQ(sub->dependsOnlyOn(found, 0), 1);
  ASSERT_EQ(found->count(), 1u);
  EXPECT_EQ(found->at(0), t);  // the outer table, never its own
  auto* outer = new SQLTerms(keepObjects, 4);
  outer->append(t);
  EXPECT_EQ(sub->dependsOnlyOn(outer, 1), 0);
  SQLTerm::release(found);
  SQLTerm::release(outer);
  SQLTerm::release(sub);
  // No FROM list took t, so the test releases it, after the subquery whose condition refers to it.
  SQLTerm::release(t);
}

TEST_F(Query, SubqueriesInWhere) {
  // T rows with a U row of the same key: EXISTS over a correlated query.
  SQLIterator* t = iterator("T");
  SQLIterator* u = iterator("U");
  // The condition uses t, which belongs to the outer query, so the answer changes with each row of
  // T and cannot be computed once for all. k1 and k3 have a live partner in U.
  auto* sub = new SQLQuery(0, list({col(u, "W")}), list({u}), cmp(col(u, "K"), cmpop::kEq, col(t, "K")), nullptr,
                           nullptr, nullptr);
  // The condition holds the wrapped subquery and the outer query holds the condition, so releasing
  // q is all that is needed.
  auto* exists = new SQLExists(new SQLQueryRows(sub), SQLExists::kExists, 0);
  auto* q = new SQLQuery(0, list({col(t, "K")}), list({t}), exists, nullptr, nullptr, nullptr);
  EXPECT_EQ(rows(q), (std::vector<std::string>{"k1", "k3"}));
  SQLTerm::release(q);

  // IN over a grouped subquery: groups of T whose count is 2.
  SQLIterator* t2 = iterator("T");
  SQLIterator* inner = iterator("T");
  // COUNT(*) is 2 for the groups NULL and 2, and 1 for group 1, so the subquery yields NULL and 2.
  auto* groups = new SQLQuery(0, list({col(inner, "G")}), list({inner}), nullptr, list({by(col(inner, "G"))}),
                              cmp(agg(kCount, nullptr), cmpop::kEq, I(2)), nullptr);
  auto* in = new SQLIn(col(t2, "G"), new SQLExists(new SQLQueryRows(groups), SQLExists::kMembership, 0), 0);
  auto* q2 = new SQLQuery(0, list({col(t2, "K")}), list({t2}), in, nullptr, nullptr, list({byPosition(1)}));
  // k1 and k3 match through G = 2. k4 and k5 are here because a NULL G matches the NULL that the
  // subquery yields; k2 has G = 1 and is left out.
  EXPECT_EQ(rows(q2), (std::vector<std::string>{"k1", "k3", "k4", "k5"}));
  SQLTerm::release(q2);

  // A subquery that fails fails the statement: never read as "no rows".
  SQLIterator* t3 = iterator("T");
  SQLIterator* u3 = iterator("U");
  // DISTINCT: the subquery is run, not just asked for a first row.
  auto* failing = new SQLQuery(1, list({new OverflowingItem()}), list({u3}), nullptr, nullptr, nullptr, nullptr);
  auto* notExists = new SQLExists(new SQLQueryRows(failing), SQLExists::kExists, 0);
  // NOT is what makes the test strict: if the failure were taken for an empty subquery, NOT EXISTS
  // would be true and all five rows of T would come back.
  notExists->toggleNot();
  auto* q3 = new SQLQuery(0, list({col(t3, "K")}), list({t3}), notExists, nullptr, nullptr, nullptr);
  EXPECT_EQ(rows(q3), std::vector<std::string>{"error: Numeric Overflow [813]"});
  SQLTerm::release(q3);
}

}  // namespace
}  // namespace lomasql::testing
