// The value interner of a query's rows: equal values of one type share the
// constant met first, before and after the interner outgrows its short list,
// and values of different types or different values are never merged; values
// entered as their holders keep them count as met first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/sql/exec/value_interner.h"
#include "tests/sql_engine/foundation/values/value_test_support.h"

namespace lomasql {
namespace {

class ValueInternerTest : public valuetest::ValuesTest {
 protected:
  void TearDown() override {
    for (SQLConst* c : held_) SQLTerm::release(c);
    held_.clear();
    ValuesTest::TearDown();
  }
  // Interns a value as a stored row would and keeps the result's reference.
  SQLConst* intern(ValueInterner& interner, SQLConst* c) {
    SQLConst* kept = interner.intern(c);
    held_.push_back(kept);
    return kept;
  }
  static SQLConst* text(const std::string& s) { return SQLCharConst::create(s.data(), s.size()); }

  std::vector<SQLConst*> held_;
};

// Values named by texts: each must come back as the constant of the first
// equal text, whether that one sits in the short list or in the table it
// grew into, across a few hundred values.
TEST_F(ValueInternerTest, EqualTextsShareTheFirstConstantAcrossGrowth) {
  struct Case {
    const char* name;
    uint32_t distinct;  // distinct values, met twice in two rounds
  };
  for (const Case& c : {Case{"one", 1}, Case{"short list full", 8}, Case{"one past the list", 9},
                        Case{"table grows", 300}}) {
    SCOPED_TRACE(c.name);
    ValueInterner interner;
    std::vector<SQLConst*> first;
    for (uint32_t i = 0; i < c.distinct; ++i) first.push_back(intern(interner, text("v" + std::to_string(i))));
    for (uint32_t i = 0; i < c.distinct; ++i) {
      SQLConst* again = intern(interner, text("v" + std::to_string(i)));
      EXPECT_EQ(again, first[i]) << i;
    }
    for (uint32_t i = 1; i < c.distinct; ++i) EXPECT_NE(first[i], first[i - 1]);
  }
}

// An equal value of another type stays its own constant.
TEST_F(ValueInternerTest, ValuesOfDifferentTypesAreNotMerged) {
  ValueInterner interner;
  SQLConst* number = intern(interner, SQLNumConst::fromString("12", 0));
  SQLConst* chars = intern(interner, text("12"));
  EXPECT_NE(number, chars);
  EXPECT_EQ(intern(interner, SQLNumConst::fromString("12", 0)), number);
  EXPECT_EQ(intern(interner, text("12")), chars);
}

// Values entered while a row still holds them (the first row, stored before
// interning began) are what later equal values share; an entered value
// equal to a known one is reported and left alone, its holder keeps it.
TEST_F(ValueInternerTest, EnteredValuesAreSharedByLaterEqualValuesAndStayWithTheirHolders) {
  for (uint32_t distinct : {1u, 300u}) {
    SCOPED_TRACE(distinct);
    ValueInterner interner;
    std::vector<SQLConst*> entered;
    for (uint32_t i = 0; i < distinct; ++i) {
      entered.push_back(text("v" + std::to_string(i)));
      held_.push_back(entered.back());
      EXPECT_FALSE(interner.enter(entered.back())) << i;
    }
    SQLConst* duplicate = text("v0");
    held_.push_back(duplicate);
    EXPECT_TRUE(interner.enter(duplicate));
    for (uint32_t i = 0; i < distinct; ++i) EXPECT_EQ(intern(interner, text("v" + std::to_string(i))), entered[i]) << i;
  }
}

// A slot's INTEGERs: a number met again gives the constant interned for it
// first, never the one of another number sharing its remembered position
// (n and n + 1024), and the value is the number's, from the first row on.
// A slot of all-distinct numbers over a wide range gives new values once it
// stops interning; one whose numbers lie in a narrow range keeps giving the
// constant of each number's first meeting.
TEST_F(ValueInternerTest, SlotIntegersShareTheFirstConstantOfTheirNumber) {
  SlotInterner slots(3);
  std::vector<SQLConst*> first(4096, nullptr);
  for (int round = 0; round < 3; ++round) {
    for (int32_t n : {7, 1031, -5, 0, 2055, 4095}) {
      SQLConst* kept = slots.internInteger(0, n);
      held_.push_back(kept);
      ASSERT_NE(kept, nullptr);
      ASSERT_NE(kept->asIntConst(), nullptr) << n;
      EXPECT_EQ(kept->asInt(), n);
      SQLConst*& seen = first[static_cast<uint32_t>(n + 8) % 4096];
      if (seen == nullptr) seen = kept;
      EXPECT_EQ(kept, seen) << n << " round " << round;
    }
  }
  // Slot 1: every number new, seven apart; past the sample nothing is
  // shared any more, and a number met again is simply made again.
  for (int32_t n = 100; n < 100 + 5000; ++n) held_.push_back(slots.internInteger(1, 7 * n));
  SQLConst* again = slots.internInteger(1, 7 * 4500);
  held_.push_back(again);
  EXPECT_EQ(again->asInt(), 7 * 4500);
  EXPECT_NE(again, held_[held_.size() - 1 - (5100 - 4500)]);
  // Slot 2: every number new too, but all within a few thousand: a number
  // met again past the sample is the constant made for it first.
  for (int32_t n = 100; n < 100 + 5000; ++n) held_.push_back(slots.internInteger(2, n));
  SQLConst* shared = slots.internInteger(2, 4500);
  held_.push_back(shared);
  EXPECT_EQ(shared->asInt(), 4500);
  EXPECT_EQ(shared, held_[held_.size() - 1 - (5100 - 4500)]);
}

// Numbers over ranges wider than the slot's first table, met in a scrambled
// order (twice in a row in the first round, so that the slot stays
// interned) and met again, so that the table grows while it holds numbers:
// every number keeps giving the constant of its first meeting and its own
// value, also for the ends of the 32-bit range, whose low bits equal those
// of small numbers.
TEST_F(ValueInternerTest, SlotIntegersKeepTheirConstantsWhileTheSlotRemembersMore) {
  struct Case {
    const char* name;
    int32_t low;
    uint32_t width;  // numbers low .. low + width - 1
  };
  for (const Case& c : {Case{"within the first table", 0, 1000}, Case{"a few thousand codes", 0, 9000},
                        Case{"around zero", -6000, 12000}, Case{"wider than the most kept", 1000, 40000},
                        Case{"at the top of the range", INT32_MAX - 2999, 3000},
                        Case{"at the bottom of the range", INT32_MIN, 3000}}) {
    SCOPED_TRACE(c.name);
    SlotInterner slots(1);
    std::vector<SQLConst*> first(c.width, nullptr);
    for (int round = 0; round < 2; ++round) {
      // 7919 is prime and no factor of the widths: every number once a round.
      for (uint32_t k = 0; k < c.width; ++k) {
        const uint32_t offset = static_cast<uint32_t>((uint64_t{k} * 7919u) % c.width);
        const int32_t n = static_cast<int32_t>(static_cast<int64_t>(c.low) + offset);
        for (int meeting = 0; meeting < (round == 0 ? 2 : 1); ++meeting) {
          SQLConst* kept = slots.internInteger(0, n);
          held_.push_back(kept);
          ASSERT_NE(kept, nullptr);
          ASSERT_EQ(kept->asInt(), n);
          if (first[offset] == nullptr) first[offset] = kept;
          ASSERT_EQ(kept, first[offset]) << n << " round " << round;
        }
      }
    }
    // Edges of the range against numbers of the same low bits.
    for (int32_t n : {INT32_MIN, INT32_MAX, 0, -1, 16383, 16384}) {
      SQLConst* kept = slots.internInteger(0, n);
      held_.push_back(kept);
      EXPECT_EQ(kept->asInt(), n);
    }
  }
}

}  // namespace
}  // namespace lomasql
