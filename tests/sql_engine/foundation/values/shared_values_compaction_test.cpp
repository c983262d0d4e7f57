// The shared values (types, NULLs, small integers, TRUE and FALSE, pi, the
// empty values) survive heap compaction: they are made behind garbage that
// is then freed, so compaction moves every one of them, and each accessor
// must answer the moved object. Then values computed inside native-call
// frames (which compact at every last leave in the engine's debug build)
// still find them.
#include <vector>

#include "sql_engine/foundation/terms/jni_guard.h"
#include "value_test_support.h"

namespace valuetest {
namespace {

struct Snapshot {
  std::vector<void*> cells;
  static Snapshot take() {
    return Snapshot{{SQLType::integer10(), SQLType::numeric15_4(), SQLType::char255(), SQLType::interval(),
                     SQLNullConst::defaultNull(), SQLIntConst::nullValue(), SQLFloatConst::nullValue(),
                     SQLFloatConst::pi(), SQLNumConst::nullValue(), SQLCharConst::empty(),
                     SQLBitConst::trueValue(), SQLBitConst::falseValue(), SQLBitConst::nullValue(),
                     SQLBinaryConst::empty(), SQLDateConst::nullValue(), SQLTimeConst::nullValue(),
                     SQLTimeStampConst::nullValue()}};
  }
};

TEST(SharedValuesCompaction, EverySharedCellFollowsItsObject) {
  foundationInitialize();
  std::vector<void*> garbage;
  for (int i = 0; i < 200; ++i) garbage.push_back(Heap::hpNew(40));
  ASSERT_EQ(valuesInitialize(), 1);
  SQLConst* three = SQLIntConst::fromInt(3);  // the shared small integers too
  SQLTerm::release(three);
  Snapshot before = Snapshot::take();
  for (void* g : garbage) Heap::hpDelete(g);
  Heap::hpCompact();
  Snapshot after = Snapshot::take();
  size_t moved = 0;
  for (size_t i = 0; i < before.cells.size(); ++i) moved += before.cells[i] != after.cells[i];
  EXPECT_EQ(moved, before.cells.size()) << "the shared values were expected to move";

  const int32_t live = SQLConst::liveCount();
  EXPECT_EQ(SQLType::integer10()->length(), 10);
  EXPECT_EQ(SQLType::numeric15_4()->scale(), 4);
  EXPECT_EQ(describe(SQLIntConst::fromInt(3)), "INTEGER 3");
  EXPECT_EQ(describe(SQLConst::shared(SQLFloatConst::pi())), "FLOAT 3.141593");
  EXPECT_EQ(describe(SQLNullConst::nullOf(SQLType::floatType())), "NULL:FLOAT ");
  EXPECT_EQ(describe(SQLNullConst::nullOf(SQLType::numeric15_4())), "NULL:NUMERIC(15,4) ");
  EXPECT_EQ(describe(SQLBitConst::fromInt(1)), "BIT 1");
  EXPECT_EQ(describe(SQLCharConst::create("", 0)), "CHAR ");
  EXPECT_EQ(describe(SQLNullConst::nullOf(SQLType::date())), "DATE ");
  EXPECT_EQ(SQLConst::liveCount(), live);
}

TEST(SharedValuesCompaction, ValuesComputedAcrossNativeCalls) {
  foundationInitialize();
  ASSERT_EQ(valuesInitialize(), 1);
  const int saved = FixedPoint::defaultDecimals();
  FixedPoint::setDefaultDecimals(6);
  const int32_t live = SQLConst::liveCount();
  for (int round = 0; round < 20; ++round) {
    JniFrame frame;
    // Each call makes and drops values, leaving holes for the next compaction.
    EXPECT_EQ(take(SQLNumConst::fromString("1.0", 0)->divide(SQLNumConst::fromString("3.0", 0))),
              "0.333333");
    EXPECT_EQ(take(SQLDateConst::create(31, 1, 2006)->addMonth(SQLIntConst::fromInt(1))), "03.03.2006");
    std::string repeated;
    for (int i = 0; i < round; ++i) repeated += "ab";
    EXPECT_EQ(take(SQLCharConst::create("ab", 2)->repeat(SQLIntConst::fromInt(round))), repeated);
    EXPECT_EQ(kind(SQLIntConst::fromInt(1)->plus(SQLNullConst::create(nullptr))), "NULL:NUMERIC(10)");
  }
  jniGc();
  EXPECT_EQ(SQLConst::liveCount(), live);
  FixedPoint::setDefaultDecimals(saved);
}

}  // namespace
}  // namespace valuetest
