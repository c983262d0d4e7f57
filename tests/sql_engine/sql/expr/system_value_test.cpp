// System values, interval units and the placeholder: shared nodes, texts,
// order, values, and the survival of the shared nodes across compaction.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/const_table.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/expr/placeholder.h"
#include "sql_engine/sql/expr/system_value.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql {
namespace {

// The returned string is a copy, so it outlives the local String buffer.
std::string text(SQLExpr* e) {
  String s;
  e->toSQL(s);
  return s.data();
}

class SystemValues : public ::testing::Test {
 protected:
  // This runs before every test of the fixture, so the three calls must tolerate repetition within
  // one process. They go from the foundation up to the SQL layer.
  void SetUp() override {
    foundationInitialize();
    valuesInitialize();
    sqlInitialize();
  }
};

TEST_F(SystemValues, SharedNodesTextsTypesAndOrder) {
  EXPECT_EQ(SQLSysConst::now(), SQLSysConst::of(SQLSysConst::kNow));
  // This kind has a number but no shared node, so callers of the lookup must expect null.
  EXPECT_EQ(SQLSysConst::of(SQLSysConst::kUser), nullptr);
  EXPECT_EQ(text(SQLSysConst::now()), "NOW()");
  EXPECT_EQ(text(SQLSysConst::of(SQLSysConst::kQuarter)), "SQL_TSI_QUARTER");
  // The kind is the index into this array, so the order must follow the kind constants. The null
  // entry keeps the later texts in step and is skipped by the loop; a new kind needs an entry
  // here.
  const char* texts[] = {"CURDATE()", "CURTIME()", "NOW()", nullptr, "RAND()", "SQL_TSI_SECOND",
                         "SQL_TSI_MINUTE", "SQL_TSI_HOUR", "SQL_TSI_DAY", "SQL_TSI_WEEK", "SQL_TSI_MONTH",
                         "SQL_TSI_QUARTER", "SQL_TSI_YEAR"};
  for (int32_t k = 0; k < SQLSysConst::kKinds; ++k) {
    if (texts[k] == nullptr) continue;
    EXPECT_EQ(text(SQLSysConst::of(k)), texts[k]);
    EXPECT_EQ(SQLSysConst::of(k)->kind(), k);
  }
  EXPECT_EQ(SQLSysConst::curtime()->compare(SQLSysConst::now()), -1);
  EXPECT_EQ(SQLSysConst::now()->compare(SQLSysConst::now()), 0);
  SQLConst* one = SQLIntConst::fromInt(1);
  // Compared with an ordinary constant, the system value sorts after it.
  EXPECT_EQ(SQLSysConst::now()->compare(one), 1);
  SQLTerm::release(one);
  EXPECT_EQ(SQLSysConst::curdate()->type()->code(), SQLType::kDate);
  EXPECT_EQ(SQLSysConst::curtime()->type()->code(), SQLType::kTime);
  EXPECT_EQ(SQLSysConst::now()->type()->code(), SQLType::kTimeStamp);
  EXPECT_EQ(SQLSysConst::rand()->type()->code(), SQLType::kFloat);
  SQLSysConst* day = SQLSysConst::of(SQLSysConst::kDay);
  EXPECT_EQ(day->type()->code(), SQLType::kInterval);
  // An interval unit has a type but no value of its own, so evaluating it gives null. The clock
  // values below return a constant that the caller must release.
  EXPECT_EQ(day->evaluate(), nullptr);
  for (SQLSysConst* s : {SQLSysConst::curdate(), SQLSysConst::curtime(), SQLSysConst::now()}) {
    SQLConst* v = s->evaluate();
    ASSERT_NE(v, nullptr);
    SQLTerm::release(v);
  }
}

TEST_F(SystemValues, RandomSequencePerThread) {
  std::vector<int32_t> seen;
  // The sequence is kept per thread, and the thread running the tests may already have drawn from
  // it. Only a new thread is sure to start at the beginning.
  std::thread t([&] {
    for (int i = 0; i < 5; ++i) seen.push_back(SQLSysConst::nextRandom());
  });
  t.join();
  EXPECT_EQ(seen, (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
  std::thread u([&] {
    SQLConst* v = SQLSysConst::rand()->evaluate();
    String s;
    v->toSQL(s);
    // RAND evaluates to a FLOAT, so the value is cast back for comparison. It must be 41 again:
    // with a state shared between threads, this draw would continue after the five numbers above.
    seen.assign(1, static_cast<int32_t>(v->asDouble()));
    SQLTerm::release(v);
  });
  u.join();
  EXPECT_EQ(seen[0], 41);
}

TEST_F(SystemValues, SharedNodesFollowCompaction) {
  std::vector<void*> garbage;
  // Allocating blocks and then freeing them leaves gaps for the compaction to close. The nodes are
  // looked up again through of() afterwards, since a pointer taken before hpCompact could be
  // stale.
  for (int i = 0; i < 100; ++i) garbage.push_back(Heap::hpNew(48));
  for (void* g : garbage) Heap::hpDelete(g);
  Heap::hpCompact();
  EXPECT_EQ(text(SQLSysConst::of(SQLSysConst::kYear)), "SQL_TSI_YEAR");
  EXPECT_EQ(SQLSysConst::of(SQLSysConst::kYear)->type()->code(), SQLType::kInterval);
}

// The comparison with 5 is made from both sides, before and after the marker is given that value.
// A result of 0 would let the marker be treated as the constant, and a later execution would then
// see the old value.
TEST(PlaceHolder, NeverFoldedOrMergedAsAConstant) {
  foundationInitialize();
  valuesInitialize();
  auto* p = new SQLPlaceHolder(0);
  auto* q = new SQLPlaceHolder(1);
  SQLConst* five = SQLIntConst::fromInt(5);
  EXPECT_EQ(text(p), "?");
  EXPECT_EQ(p->compare(q), -1);
  EXPECT_EQ(q->compare(p), 1);
  EXPECT_NE(p->compare(five), 0);
  EXPECT_NE(five->compare(p), 0);
  p->setValue(SQLIntConst::fromInt(5));
  EXPECT_NE(p->compare(five), 0);  // a bound value still is no constant
  EXPECT_EQ(text(p), "5");
  // Binding keeps the marker, so the next execution's value is read.
  SQLExpr* bound = p->bind(nullptr, nullptr, 0);
  EXPECT_EQ(bound, p);
  p->setValue(SQLIntConst::fromInt(6));
  // The value was changed from 5 to 6 after binding, so reading 6 shows that bind did not copy the
  // value in.
  SQLConst* v = bound->evaluate();
  EXPECT_EQ(v->asInt(), 6);
  SQLTerm::release(v);
  SQLTerm::release(bound);
  // The intern table never shares a marker.
  SQLConstTable table(2000);
  // intern takes over the reference passed to it, so one is added first for each argument and the
  // test's own references stay valid until the releases at the end.
  five->addRef();
  SQLConst* held = table.intern(five);
  p->addRef();
  EXPECT_EQ(table.intern(p), p);
  SQLTerm::release(p);
  SQLTerm::release(held);
  SQLTerm::release(five);
  SQLTerm::release(p);
  SQLTerm::release(q);
}

}  // namespace
}  // namespace lomasql
