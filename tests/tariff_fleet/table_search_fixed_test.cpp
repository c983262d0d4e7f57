// The fixed-arity searches: keys as plain arguments, the width derived from
// the key count, truncation of the integer form.
#include "tariff_fleet/table_search_fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "kernel_runtime/table_search.h"

namespace {

// Runs table_search_1, _2 and _9 and the _int forms on small in-memory tables. An operator reads
// as stored value against key, and the first row that meets every condition wins. A hit returns 0
// and a miss returns 1 with the output set to 0. The fixture supplies the output, row flags and
// error record, fresh for each test.
const double kTable[] = {1, 10, 100,  //
                         1, 20, 200,  //
                         2, 10, 300};

class FixedSearch : public ::testing::Test {
 protected:
  uint8_t flags_[16] = {};
  error_record error_{};
  double out_ = -1;
};

// Neighbouring cases expect different values, so a search that left out_ alone would fail. For 1
// EQ, 15 GE, row (1, 10) fails because 10 is below 15, and row (1, 20) gives 200.
TEST_F(FixedSearch, TwoKeys) {
  struct {
    double v1;
    int32_t o1;
    double v2;
    int32_t o2;
    int32_t result;
    double found;
  } cases[] = {
      {1, OP_EQ, 15, OP_GE, 0, 200}, {1, OP_EQ, 5, OP_LE, 1, 0},  {1, OP_EQ, 20, OP_LT, 0, 100},
      {2, OP_EQ, 15, OP_LE, 0, 300}, {3, OP_EQ, 10, OP_EQ, 1, 0},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(table_search_2(kTable, 3, t.v1, t.o1, t.v2, t.o2, 1, 1, &out_, flags_, &error_),
              t.result);
    EXPECT_EQ(out_, t.found);
  }
}

TEST_F(FixedSearch, NotEqualAndResultColumns) {
  const double two_rows[] = {1, 10, 2, 20};
  EXPECT_EQ(table_search_1(two_rows, 2, 1, OP_NE, 1, 1, &out_, flags_, &error_), 0);
  EXPECT_EQ(out_, 20);
  // One key and three result columns make a width of 4; result column 3, counted from 1, is the
  // last value of the row, 23.
  const double wide[] = {1, 11, 12, 13,  //
                         2, 21, 22, 23};
  EXPECT_EQ(table_search_1(wide, 2, 2, OP_EQ, 3, 3, &out_, flags_, &error_), 0);
  EXPECT_EQ(out_, 23);
}

TEST_F(FixedSearch, NineKeys) {
  const double row[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 42};
  EXPECT_EQ(table_search_9(row, 1, 1, OP_EQ, 2, OP_EQ, 3, OP_EQ, 4, OP_EQ, 5, OP_EQ, 6, OP_EQ, 7,
                           OP_EQ, 8, OP_EQ, 9, OP_GE, 1, 1, &out_, flags_, &error_),
            0);
  EXPECT_EQ(out_, 42);
}

TEST_F(FixedSearch, IntegerFormTruncates) {
  // Key and value pairs. Values beyond int32_t saturate and NaN becomes 0, so keys 5 and 6 both
  // give 0 and only the return value tells the miss.
  const double values[] = {1,    2.75, 2,     -2.75, 3,
                           3e10, 4,    -3e10, 5,     std::numeric_limits<double>::quiet_NaN()};
  struct {
    double key;
    int32_t expected;
  } cases[] = {{1, 2}, {2, -2}, {3, INT32_MAX}, {4, INT32_MIN}, {5, 0}, {6, 0}};
  for (const auto& t : cases) {
    int32_t out = -7;
    const int32_t result = table_search_1_int(values, 5, t.key, OP_EQ, 1, 1, &out, flags_, &error_);
    EXPECT_EQ(out, t.expected) << t.key;
    EXPECT_EQ(result, t.key == 6 ? 1 : 0);
  }
}

TEST_F(FixedSearch, ErrorRecordUntouched) {
  error_.code = 2;
  std::strcpy(error_.message, "vorher");
  // The first call hits and the second misses, as no row starts with 9; neither may clear or
  // replace the pending error.
  table_search_2(kTable, 3, 1, OP_EQ, 15, OP_GE, 1, 1, &out_, flags_, &error_);
  int32_t out = 0;
  table_search_2_int(kTable, 3, 9, OP_EQ, 15, OP_GE, 1, 1, &out, flags_, &error_);
  EXPECT_EQ(error_.code, 2);
  EXPECT_STREQ(error_.message, "vorher");
}

}  // namespace
