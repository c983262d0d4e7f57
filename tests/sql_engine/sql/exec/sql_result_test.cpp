// Materialised results: the cursor in list and array mode, absolute
// positioning, sorting with keys and nulls, the UNION/INTERSECT/MINUS
// merges, membership with and without value sets, the SQL text, and a
// result that survives heap compaction. Every case gives back every
// constant it made.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/record_items.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/exec/packed_rows.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql {
namespace {

// A cell value of a test row: an integer (a value object, or its number
// held in the slot itself), a NULL constant, or an empty slot.
struct V {
  enum Kind { kInt, kNullConst, kEmpty, kInPlace } kind;
  int32_t n;
};
V I(int32_t n) { return {V::kInt, n}; }
// Held in place where the slot can hold it, else a value object.
V P(int32_t n) { return {DBSQLItem::holdsInPlace(n) ? V::kInPlace : V::kInt, n}; }
const V kNul{V::kNullConst, 0};
const V kNone{V::kEmpty, 0};

SQLConst* make(const V& v) {
  switch (v.kind) {
    case V::kInt: return SQLIntConst::fromInt(v.n);
    case V::kNullConst: return SQLNullConst::create(nullptr);
    case V::kEmpty:
    case V::kInPlace: return nullptr;
  }
  return nullptr;
}

// Stores v in column c of r's current row (new, so the slot is empty).
void store(SQLResult* r, uint32_t c, const V& v) {
  if (v.kind == V::kInPlace) {
    r->currentRow()->fillNumber(c, v.n);
    return;
  }
  SQLConst* k = make(v);
  if (k != nullptr) {
    EXPECT_EQ(r->setCurrentValue(c, k), 1);
  }
}

void addRow(SQLResult* r, std::initializer_list<V> values) {
  ASSERT_NE(r->newRow(), nullptr);
  uint32_t c = 0;
  for (const V& v : values) store(r, c++, v);
}

// A result of one column per row value list entry.
SQLResult* resultOf(uint32_t columns, uint32_t hidden, std::vector<std::vector<V>> rows) {
  auto* r = new SQLResult(columns, hidden);
  for (auto& row : rows) {
    EXPECT_NE(r->newRow(), nullptr);
    for (uint32_t c = 0; c < row.size(); ++c) store(r, c, row[c]);
  }
  return r;
}

std::string textOf(SQLTerm* t) {
  if (t == nullptr) return "-";
  String s;
  if (t->toSQL(s) == 0) return "<failed>";
  return std::string(s.data(), s.length());
}

// The rows as "a|b;c|d" (an empty slot as "-"), walking the list.
std::string rowsOf(SQLResult* r) {
  std::string out;
  for (DBSQLItem* row = r->firstRow(); !r->atEnd(); row = r->nextRow()) {
    if (!out.empty()) out += ';';
    for (uint32_t c = 0; c < row->count(); ++c) {
      if (c != 0) out += '|';
      out += textOf(row->at(c));
    }
  }
  return out;
}

class SQLResultTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    foundationInitialize();
    ASSERT_EQ(valuesInitialize(), 1);
    ASSERT_EQ(sqlInitialize(), 1);
  }
  void SetUp() override { live_ = SQLConst::liveCount(); }
  void TearDown() override {
    EXPECT_EQ(SQLConst::liveCount(), live_) << "a constant was leaked or released once too often";
    Heap::hpCompact();
  }

 private:
  int32_t live_ = 0;
};

TEST_F(SQLResultTest, ListCursorWalksBothWaysAndMarksTheEnds) {
  SQLResult* r = resultOf(1, 0, {{I(10)}, {I(11)}, {I(12)}});
  EXPECT_EQ(r->rowCount(), 3u);
  EXPECT_EQ(r->currentIndex(), 2);  // newRow leaves the cursor on the last row
  EXPECT_EQ(textOf(r->firstRow()->at(0)), "10");
  EXPECT_FALSE(r->atEnd());
  EXPECT_EQ(textOf(r->nextRow()->at(0)), "11");
  EXPECT_EQ(textOf(r->nextRow()->at(0)), "12");
  EXPECT_FALSE(r->atEnd());
  EXPECT_EQ(textOf(r->nextRow()->at(0)), "12");  // past the last: the last again, at the end
  EXPECT_TRUE(r->atEnd());
  EXPECT_EQ(textOf(r->lastRow()->at(0)), "12");
  EXPECT_FALSE(r->atEnd());
  EXPECT_EQ(textOf(r->previousRow()->at(0)), "11");
  EXPECT_EQ(textOf(r->previousRow()->at(0)), "10");
  EXPECT_EQ(textOf(r->previousRow()->at(0)), "10");  // before the first: the first again
  EXPECT_TRUE(r->atEnd());
  EXPECT_EQ(r->setCurrentValue(5, SQLIntConst::fromInt(77)), 0);  // no such column: consumed
  SQLTerm::release(r);
}

TEST_F(SQLResultTest, EmptyResultHasNoRowsInEitherMode) {
  auto* r = new SQLResult(2, 0);
  EXPECT_EQ(r->firstRow(), nullptr);
  EXPECT_TRUE(r->atEnd());
  EXPECT_EQ(r->nextRow(), nullptr);
  EXPECT_EQ(r->previousRow(), nullptr);
  EXPECT_EQ(r->lastRow(), nullptr);
  EXPECT_EQ(r->currentIndex(), -1);
  EXPECT_EQ(r->setCurrentValue(0, SQLIntConst::fromInt(1)), 0);
  EXPECT_EQ(textOf(r), "()");

  EXPECT_EQ(r->absolute(0), 0);
  EXPECT_TRUE(r->isArrayMode());
  EXPECT_EQ(r->currentRow(), nullptr);
  EXPECT_EQ(r->currentIndex(), -1);
  EXPECT_EQ(r->newRow(), nullptr);
  SQLTerm::release(r);
}

TEST_F(SQLResultTest, AbsolutePositionsInArrayModeAndRefusesOutOfRange) {
  SQLResult* r = resultOf(1, 0, {{I(10)}, {I(11)}, {I(12)}});
  EXPECT_EQ(r->absolute(2), 1);
  EXPECT_TRUE(r->isArrayMode());
  EXPECT_EQ(r->rowCount(), 3u);
  EXPECT_EQ(textOf(r->currentRow()->at(0)), "12");
  EXPECT_EQ(r->currentIndex(), 2);
  EXPECT_EQ(r->absolute(3), 0);
  EXPECT_EQ(r->absolute(-1), 0);
  EXPECT_EQ(r->currentIndex(), 2);  // unchanged by a refused position
  EXPECT_EQ(r->absolute(0), 1);
  EXPECT_EQ(textOf(r->currentRow()->at(0)), "10");
  // Array mode is for good: the list is empty and no row can be added.
  EXPECT_EQ(r->newRow(), nullptr);
  EXPECT_EQ(r->firstRow(), nullptr);
  EXPECT_EQ(r->setCurrentValue(0, SQLIntConst::fromInt(20)), 1);  // the row at the array cursor
  EXPECT_EQ(textOf(r->currentRow()->at(0)), "20");
  SQLTerm::release(r);
}

TEST_F(SQLResultTest, SeekRowJumpsAmongTheRowsInListModeAndFollowsEveryChange) {
  SQLResult* r = resultOf(1, 0, {{I(10)}, {I(11)}, {I(12)}, {I(13)}});
  const auto at = [r](int32_t i) { return r->seekRow(i) != 0 ? textOf(r->currentRow()->at(0)) : "refused"; };
  EXPECT_EQ(at(2), "12");
  EXPECT_EQ(r->currentIndex(), 2);
  EXPECT_FALSE(r->isArrayMode());
  EXPECT_EQ(textOf(r->nextRow()->at(0)), "13");  // the walk goes on from there
  EXPECT_EQ(at(0), "10");
  EXPECT_FALSE(r->atEnd());
  EXPECT_EQ(at(4), "refused");
  EXPECT_EQ(at(-1), "refused");
  EXPECT_EQ(r->currentIndex(), 0);  // unchanged by a refused position
  // Each change lists the places anew: an added row, a sort, a removal.
  const uint32_t before = r->changes();
  ASSERT_NE(r->newRow(), nullptr);
  EXPECT_EQ(r->setCurrentValue(0, SQLIntConst::fromInt(9)), 1);
  EXPECT_NE(r->changes(), before);
  EXPECT_EQ(at(4), "9");
  r->sort(nullptr, 0, 0);
  EXPECT_EQ(at(0), "9");
  EXPECT_EQ(at(4), "13");
  ASSERT_EQ(r->seekRow(1), 1);
  r->removeCurrent();
  EXPECT_EQ(at(1), "11");
  EXPECT_EQ(at(3), "13");
  EXPECT_EQ(at(4), "refused");
  // Array mode takes no such position; identity tells two results apart.
  SQLResult* other = resultOf(1, 0, {{I(1)}});
  EXPECT_NE(other->identity(), r->identity());
  EXPECT_EQ(other->absolute(0), 1);
  EXPECT_EQ(other->seekRow(0), 0);
  SQLTerm::release(other);
  SQLTerm::release(r);
}

TEST_F(SQLResultTest, SortKeysPutNullSlotsFirstAscendingAndLastDescending) {
  const int32_t asc[] = {1, 1, 0, -1, 0, 0};
  const int32_t desc[] = {1, 0, 0, -1, 0, 0};
  SQLResult* r = resultOf(2, 0, {{I(1), I(5)}, {I(2), kNone}, {I(3), I(4)}, {I(4), kNul}});
  r->sort(asc, 0, 0);
  // An empty slot sorts before a NULL constant, which sorts before values.
  EXPECT_EQ(rowsOf(r), "2|-;4|NULL;3|4;1|5");
  r->sort(desc, 0, 0);
  EXPECT_EQ(rowsOf(r), "1|5;3|4;4|NULL;2|-");
  SQLTerm::release(r);

  // The ends of the INTEGER range, and columns that hold no value at all:
  // equal keys keep the rows' order (the tag in column 0).
  struct Case {
    std::vector<std::vector<V>> rows;
    bool ascending;
    const char* sorted;
  };
  const Case cases[] = {
      {{{I(1), I(INT32_MAX)}, {I(2), I(INT32_MIN)}, {I(3), I(0)}, {I(4), I(-1)}, {I(5), I(INT32_MIN)}}, true,
       "2|-2147483648;5|-2147483648;4|-1;3|0;1|2147483647"},
      {{{I(1), I(INT32_MAX)}, {I(2), kNul}, {I(3), I(INT32_MIN)}, {I(4), kNone}, {I(5), I(INT32_MAX)}}, false,
       "1|2147483647;5|2147483647;3|-2147483648;2|NULL;4|-"},
      {{{I(1), kNul}, {I(2), kNone}, {I(3), kNul}, {I(4), kNone}}, true, "2|-;4|-;1|NULL;3|NULL"},
      {{{I(1), kNul}, {I(2), kNone}, {I(3), kNul}, {I(4), kNone}}, false, "1|NULL;3|NULL;2|-;4|-"},
      {{{I(1), kNul}, {I(2), kNul}}, false, "1|NULL;2|NULL"},
      // NULLs among values without an empty slot: the NULLs take the first
      // rank, ahead of the smallest value.
      {{{I(1), I(7)}, {I(2), kNul}, {I(3), I(INT32_MIN)}, {I(4), kNul}}, true,
       "2|NULL;4|NULL;3|-2147483648;1|7"},
      {{{I(1), I(7)}, {I(2), kNul}, {I(3), I(INT32_MIN)}, {I(4), kNul}}, false,
       "1|7;3|-2147483648;2|NULL;4|NULL"},
      // Numbers held in place among value objects, NULLs and empty slots.
      {{{I(1), P(7)}, {I(2), kNul}, {I(3), I(-3)}, {I(4), P(INT32_MIN)}, {I(5), kNone}, {I(6), P(-3)}, {I(7), P(INT32_MAX)}},
       true, "5|-;2|NULL;4|-2147483648;3|-3;6|-3;1|7;7|2147483647"},
      {{{I(1), P(7)}, {I(2), kNul}, {I(3), I(-3)}, {I(4), P(INT32_MIN)}, {I(5), kNone}, {I(6), P(-3)}, {I(7), P(INT32_MAX)}},
       false, "7|2147483647;1|7;3|-3;6|-3;4|-2147483648;2|NULL;5|-"},
      {{{I(1), kNone}, {I(2), kNone}}, true, "1|-;2|-"},
  };
  for (const Case& c : cases) {
    SQLResult* rows = resultOf(2, 0, c.rows);
    rows->sort(c.ascending ? asc : desc, 0, 0);
    EXPECT_EQ(rowsOf(rows), c.sorted);
    SQLTerm::release(rows);
  }
}

TEST_F(SQLResultTest, SortSkipsAggregateKeysAndColumnsBeyondTheWidth) {
  // Column 0 is a group key, column 1 an aggregate result; column 2 hidden.
  const int32_t keys[] = {1, 0, 1, 0, 1, 0, 2, 1, 0, -1, 0, 0};
  SQLResult* r = resultOf(3, 1, {{I(2), I(9), I(1)}, {I(1), I(8), I(2)}, {I(1), I(7), I(1)}});
  r->sort(keys, 1, 0);  // aggregate skipped, hidden column beyond the visible width skipped
  EXPECT_EQ(rowsOf(r), "1|8|2;1|7|1;2|9|1");
  r->sort(keys, 0, 0);
  EXPECT_EQ(rowsOf(r), "2|9|1;1|8|2;1|7|1");
  r->sort(keys, 1, 3);  // the hidden column counts within an explicit width
  EXPECT_EQ(rowsOf(r), "1|7|1;1|8|2;2|9|1");
  SQLTerm::release(r);
}

TEST_F(SQLResultTest, SortKeepsEqualRowsInOrderBelowNineAndSortsLargeInputs) {
  const int32_t keys[] = {0, 1, 0, -1, 0, 0};
  // Equal keys, a tag in the second column: below nine rows the order stays.
  SQLResult* small = new SQLResult(2, 0);
  for (int32_t i = 0; i < 8; ++i) addRow(small, {I(i % 2), I(i)});
  small->sort(keys, 0, 0);
  EXPECT_EQ(rowsOf(small), "0|0;0|2;0|4;0|6;1|1;1|3;1|5;1|7");
  SQLTerm::release(small);

  std::mt19937 rng(7);
  std::vector<int32_t> values;
  SQLResult* big = new SQLResult(1, 0);
  for (int i = 0; i < 1000; ++i) {
    values.push_back(static_cast<int32_t>(rng() % 200) - 100);
    addRow(big, {I(values.back())});
  }
  big->sort(nullptr, 0, 0);
  std::sort(values.begin(), values.end());
  std::vector<int32_t> got;
  for (DBSQLItem* row = big->firstRow(); !big->atEnd(); row = big->nextRow()) {
    got.push_back(row->at(0)->asExpr()->asConst()->asInt());
  }
  EXPECT_EQ(got, values);
  SQLTerm::release(big);
}

// Random rows against a plain stable sort by compareRows: integer, text
// and NUMERIC columns with NULL constants, empty slots, shared and unshared
// equal values, numbers held in place, a column that mixes classes, every
// key list shape. The last
// column (hidden) tags each row, so the order of equal rows shows.
TEST_F(SQLResultTest, SortAgreesWithAStableSortByCompareRows) {
  std::mt19937 rng(11);
  SQLConst* shared[] = {SQLIntConst::fromInt(40), SQLCharConst::create("Müller", 7), SQLNullConst::create(nullptr)};
  auto intCell = [&](uint32_t r) -> SQLConst* {
    if (r % 11 == 0) return nullptr;
    if (r % 11 == 1) return SQLNullConst::create(nullptr);
    if (r % 11 == 2 && r % 3 != 0) return SQLIntConst::fromInt(r % 3 == 1 ? INT32_MIN : INT32_MAX);
    if (r % 5 == 0) return static_cast<SQLConst*>(shared[0]->addRef());
    return SQLIntConst::fromInt(static_cast<int32_t>(r % 23) - 11);
  };
  auto textCell = [&](uint32_t r) -> SQLConst* {
    // Code page 850 umlauts and sharp s, texts equal only under the
    // collation, and texts that agree beyond their eighth byte or where one
    // ends.
    static const char* const kTexts[] = {"Meier", "meier", "Mueller", "Müller", "", "Zander", "Abel",
                                         "M\x81ller", "MUELLER", "Stra\xE1" "e", "Strasse", "Strass",
                                         "Schmidt-Rottluff", "schmidt-rottluff", "Schmidt-Rott", "Schmidt-Rottlufz",
                                         "Schmidt-", "Schmidt", "\x84rger", "Aerger", "Aerger "};
    if (r % 13 == 0) return nullptr;
    if (r % 13 == 1) return static_cast<SQLConst*>(shared[2]->addRef());
    if (r % 4 == 0) return static_cast<SQLConst*>(shared[1]->addRef());
    const char* t = kTexts[r % (sizeof kTexts / sizeof kTexts[0])];
    return SQLCharConst::create(t, std::strlen(t));
  };
  auto numCell = [&](uint32_t r) -> SQLConst* {
    static const char* const kNums[] = {"1.50", "1.5", "-2", "0", "12345678901.25"};
    if (r % 9 == 0) return SQLNullConst::create(nullptr);
    return SQLNumConst::fromString(kNums[r % 5], 0);
  };
  // Texts of their own objects only (no value shared), NULLs among them:
  // a long column of them is ranked row by row.
  auto ownTextCell = [&](uint32_t r) -> SQLConst* {
    static const char* const kTexts[] = {"Meier", "meier", "M\x81ller", "Mueller", "", "Schmidt-Rottluff",
                                         "Schmidt-Rottlufz", "Schmidt-", "Schmidt", "Stra\xE1" "e", "Strasse"};
    if (r % 29 == 0) return nullptr;
    if (r % 29 == 1) return SQLNullConst::create(nullptr);
    const char* t = kTexts[r % (sizeof kTexts / sizeof kTexts[0])];
    return SQLCharConst::create(t, std::strlen(t));
  };
  auto mixedCell = [&](uint32_t r) -> SQLConst* {
    if (r % 3 == 0) return SQLIntConst::fromInt(static_cast<int32_t>(r % 7));
    if (r % 3 == 1) return SQLNumConst::fromString(r % 2 == 0 ? "3" : "2.5", 0);
    return SQLNullConst::create(nullptr);
  };
  // Columns: 0 integer, 1 text, 2 NUMERIC, 3 mixed, 4 texts of their own, 5 hidden tag.
  const std::vector<std::vector<int32_t>> keyLists = {
      {},  // no keys: every visible column ascending
      {0, 1, 0}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0},
      {0, 1, 0, 1, 0, 0}, {1, 1, 0, 0, 0, 0, 2, 1, 0}, {3, 0, 0, 0, 1, 0}, {0, 1, 1, 1, 1, 0},
      {4, 1, 0}, {4, 0, 0, 2, 1, 0}, {2, 0, 0, 4, 1, 0},
      {5, 1, 0, 0, 1, 0},  // the hidden column lies beyond the visible width: skipped
  };
  for (const uint32_t rows : {2u, 9u, 300u, 3000u}) {
    for (size_t k = 0; k < keyLists.size(); ++k) {
      for (const int skipAggregates : {0, 1}) {
        SQLResult* r = new SQLResult(6, 1);
        for (uint32_t i = 0; i < rows; ++i) {
          ASSERT_NE(r->newRow(), nullptr);
          SQLConst* cells[] = {intCell(rng()),     textCell(rng()),    numCell(rng()),
                               mixedCell(rng()),   ownTextCell(rng()), SQLIntConst::fromInt(static_cast<int32_t>(i))};
          for (uint32_t c = 0; c < 6; ++c) {
            if (cells[c] == nullptr) continue;
            // Half the INTEGERs of the keys' columns held in place.
            const int32_t n = cells[c]->asIntConst() != nullptr ? cells[c]->asInt() : 0;
            if (c != 5 && cells[c]->asIntConst() != nullptr && DBSQLItem::holdsInPlace(n) && rng() % 2 == 0) {
              SQLTerm::release(cells[c]);
              r->currentRow()->fillNumber(c, n);
              continue;
            }
            r->setCurrentValue(c, cells[c]);
          }
        }
        std::vector<int32_t> keys = keyLists[k];
        keys.insert(keys.end(), {-1, 0, 0});
        const int32_t* spec = keyLists[k].empty() ? nullptr : keys.data();
        std::vector<DBSQLItem*> expected;
        for (DBSQLItem* row = r->firstRow(); !r->atEnd(); row = r->nextRow()) expected.push_back(row);
        std::stable_sort(expected.begin(), expected.end(), [&](DBSQLItem* a, DBSQLItem* b) {
          return compareRows(a, b, spec, skipAggregates, r->visibleWidth()) < 0;
        });
        std::string want;
        for (DBSQLItem* row : expected) want += textOf(row->at(5)) + ",";
        r->sort(spec, skipAggregates, 0);
        std::string got;
        for (DBSQLItem* row = r->firstRow(); !r->atEnd(); row = r->nextRow()) got += textOf(row->at(5)) + ",";
        EXPECT_EQ(got, want) << rows << " rows, key list " << k << ", skipAggregates " << skipAggregates;
        SQLTerm::release(r);
      }
    }
  }
  for (SQLConst* c : shared) SQLTerm::release(c);
}

struct MergeCase {
  const char* name;
  std::vector<std::vector<V>> left;
  uint32_t leftColumns;
  std::vector<std::vector<V>> right;
  int op;  // 0 UNION, 1 UNION ALL, 2 INTERSECT, 3 MINUS
  const char* rows;
};

TEST_F(SQLResultTest, MergesOfSortedSides) {
  const std::vector<MergeCase> cases = {
      {"union", {{I(1)}, {I(3)}}, 1, {{I(2)}, {I(3)}, {I(4)}}, 0, "1;3;2;4"},
      {"union all keeps duplicates", {{I(1)}}, 1, {{I(1)}}, 1, "1;1"},
      {"union all of repeated rows", {{I(1)}, {I(1)}}, 1, {{I(1)}, {I(2)}}, 1, "1;1;1;2"},
      {"union with an empty left", {}, 1, {{I(1)}, {I(2)}}, 0, "1;2"},
      {"union with an empty right", {{I(1)}}, 1, {}, 0, "1"},
      {"intersect", {{I(1)}, {I(2)}, {I(5)}}, 1, {{I(2)}, {I(3)}, {I(5)}}, 2, "2;5"},
      {"intersect with an empty side", {{I(1)}}, 1, {}, 2, ""},
      {"minus", {{I(1)}, {I(2)}, {I(5)}}, 1, {{I(2)}, {I(3)}, {I(5)}}, 3, "1"},
      {"minus of repeated right rows", {{I(2)}, {I(4)}}, 1, {{I(2)}, {I(2)}, {I(3)}}, 3, "4"},
      {"NULL constants are equal", {{kNul}, {I(1)}}, 1, {{kNul}}, 2, "NULL"},
      // Numbers held in place meet value objects and each other.
      {"union of numbers in place", {{P(1)}, {I(3)}, {P(5)}}, 1, {{I(1)}, {P(3)}, {P(4)}}, 0, "1;3;5;4"},
      {"intersect of numbers in place", {{P(2)}, {P(5)}, {I(7)}}, 1, {{I(2)}, {P(5)}, {P(7)}}, 2, "2;5;7"},
      {"minus of numbers in place", {{P(-2)}, {P(5)}}, 1, {{P(-2)}}, 3, "5"},
      // Left rows are two visible columns wide, right rows one: only the first column counts.
      {"widths differ", {{I(1), I(9)}, {I(2), I(8)}}, 2, {{I(2)}}, 3, "1|9"},
  };
  for (const MergeCase& m : cases) {
    SCOPED_TRACE(m.name);
    SQLResult* left = resultOf(m.leftColumns, 0, m.left);
    SQLResult* right = resultOf(1, 0, m.right);
    left->sort(nullptr, 0, 0);
    right->sort(nullptr, 0, 0);
    switch (m.op) {
      case 0: EXPECT_EQ(left->unionWith(right, false), 1); break;
      case 1: EXPECT_EQ(left->unionWith(right, true), 1); break;
      case 2: EXPECT_EQ(left->intersect(right), 1); break;
      default: EXPECT_EQ(left->minusWith(right), 1); break;
    }
    EXPECT_FALSE(left->isArrayMode());
    EXPECT_EQ(rowsOf(left), m.rows);
    EXPECT_EQ(left->newRow() != nullptr, true);  // list mode again: rows can be added
    SQLTerm::release(left);
  }
  SQLResult* alone = resultOf(1, 0, {{I(1)}});
  EXPECT_EQ(alone->unionWith(nullptr, false), 1);
  EXPECT_EQ(rowsOf(alone), "1");
  SQLTerm::release(alone);
}

TEST_F(SQLResultTest, MembershipWalksFewRowsAndHashesMany) {
  SQLResult* r = resultOf(2, 0, {{I(1), kNone}, {I(2), kNul}, {I(3), kNone}, {I(4), kNone}, {I(5), kNone}});
  SQLConst* five = SQLNumConst::fromString("5", 0);
  SQLConst* nul = SQLNullConst::create(nullptr);
  // Up to five rows the probe's own comparison decides: NUMERIC 5 equals
  // INTEGER 5, and a NULL constant equals a NULL constant.
  EXPECT_EQ(r->containsValue(five, 0), 1);
  EXPECT_EQ(r->containsValue(nul, 1), 1);
  EXPECT_FALSE(r->hasValueSets());
  EXPECT_EQ(r->containsValue(nullptr, 0), 0);
  EXPECT_EQ(r->containsValue(five, 2), 0);

  addRow(r, {I(6), kNone});
  SQLConst* six = SQLIntConst::fromInt(6);
  EXPECT_EQ(r->containsValue(six, 0), 1);
  EXPECT_TRUE(r->hasValueSets());
  // Above five rows only the same type with an equal value matches.
  EXPECT_EQ(r->containsValue(five, 0), 0);
  addRow(r, {I(7), kNone});
  EXPECT_FALSE(r->hasValueSets());  // a new row drops them
  EXPECT_EQ(r->containsValue(six, 0), 1);
  EXPECT_TRUE(r->hasValueSets());
  SQLConst::drop(five, nul, six);
  SQLTerm::release(r);
}

TEST_F(SQLResultTest, DistinctCountCountsEachNonNullValueOnce) {
  SQLResult* r = resultOf(3, 1, {{I(1), kNone, I(7)}, {I(1), kNone, I(7)}, {I(2), kNone, I(8)}});
  EXPECT_EQ(r->distinctCount(0), 2u);
  EXPECT_EQ(r->distinctCount(1), 0u);  // only empty slots
  EXPECT_EQ(r->distinctCount(2), 2u);  // hidden columns have sets too
  EXPECT_EQ(r->distinctCount(3), 0u);
  SQLTerm::release(r);  // the sets give back their references (checked by the fixture)
}

TEST_F(SQLResultTest, SqlTextOfRowsAndTheConstantProtocol) {
  SQLResult* one = resultOf(1, 0, {{I(5)}});
  EXPECT_EQ(textOf(one), "5");
  SQLResult* two = resultOf(2, 0, {{I(1), I(2)}, {I(3), kNone}});
  EXPECT_EQ(textOf(two), "((1,2),(3,))");
  String s;
  EXPECT_EQ(two->appendText(s), 1);
  EXPECT_EQ(std::string(s.data(), s.length()), "((1,2),(3,))");

  EXPECT_EQ(one->compare(two), 0);
  SQLConst* i = SQLIntConst::fromInt(5);
  EXPECT_EQ(one->compare(i), 1);
  SQLTerm::release(i);
  EXPECT_EQ(one->hash(), 991u);
  EXPECT_EQ(one->type(), nullptr);
  EXPECT_EQ(one->asResult(), one);
  EXPECT_EQ(one->asConst(), one);
  EXPECT_EQ(one->displaySize(), 0);
  SQLTerm::release(one);
  SQLTerm::release(two);
}

// Results kept across compactions, re-pointed the way engine statics are.
SQLResult* g_kept[2];
void relocateKept() {
  for (SQLResult*& r : g_kept) Heap::hpRelocate(&r);
}

TEST_F(SQLResultTest, SurvivesCompactionInBothModesWithValueSets) {
  static ClsInitializer hook(relocateKept);
  // Garbage around the results so that they move.
  std::vector<void*> filler;
  for (int i = 0; i < 64; ++i) filler.push_back(Heap::hpNew(40));
  g_kept[0] = resultOf(2, 1, {{I(3), I(30)}, {I(1), I(10)}, {I(2), I(20)}, {I(9), I(90)},
                              {I(8), I(80)}, {I(7), I(70)}});
  g_kept[1] = resultOf(1, 0, {{I(4)}, {I(5)}, {I(6)}});
  g_kept[0]->buildValueSets();
  g_kept[1]->absolute(1);
  ASSERT_EQ(g_kept[0]->seekRow(2), 1);  // the row places, listed before the move
  for (void* p : filler) Heap::hpDelete(p);
  Heap::hpCompact();

  ASSERT_EQ(g_kept[0]->seekRow(4), 1);
  EXPECT_EQ(textOf(g_kept[0]->currentRow()->at(0)), "8");
  EXPECT_EQ(textOf(g_kept[0]->nextRow()->at(0)), "7");

  g_kept[0]->sort(nullptr, 0, 0);
  EXPECT_EQ(rowsOf(g_kept[0]), "1|10;2|20;3|30;7|70;8|80;9|90");
  SQLConst* v = SQLIntConst::fromInt(80);
  EXPECT_EQ(g_kept[0]->containsValue(v, 1), 1);
  SQLTerm::release(v);
  EXPECT_EQ(textOf(g_kept[1]->currentRow()->at(0)), "5");
  EXPECT_EQ(g_kept[1]->absolute(2), 1);
  EXPECT_EQ(textOf(g_kept[1]->currentRow()->at(0)), "6");
  for (SQLResult*& r : g_kept) {
    SQLTerm::release(r);
    r = nullptr;
  }
}

// Rows whose INTEGERs are held in place, read by every kind of reader:
// the cursor forward and scrolled, the row count, membership with value
// sets, the SQL text, across compactions before and after their values
// were made.
TEST_F(SQLResultTest, NumbersHeldInPlaceServeEveryReader) {
  // Each reader meets the numbers still in place: a result of its own.
  auto fresh = [] {
    return resultOf(2, 0, {{P(3), P(-30)}, {P(1), kNul}, {P(2), I(20)}, {P(9), kNone}, {P(8), P(80)}, {P(7), P(0)}});
  };
  SQLResult* r = fresh();
  SQLConst* eighty = SQLIntConst::fromInt(80);
  SQLConst* seven = SQLIntConst::fromInt(7);
  EXPECT_EQ(r->containsValue(eighty, 1), 1);  // above five rows: the value sets
  EXPECT_EQ(r->containsValue(seven, 1), 0);
  EXPECT_EQ(r->distinctCount(0), 6u);
  SQLTerm::release(r);
  r = resultOf(1, 0, {{P(5)}, {P(6)}});
  EXPECT_EQ(r->containsValue(seven, 0), 0);  // up to five rows: the probe's comparison
  EXPECT_EQ(r->containsValue(eighty, 0), 0);
  SQLConst* six = SQLIntConst::fromInt(6);
  EXPECT_EQ(r->containsValue(six, 0), 1);
  SQLConst::drop(eighty, seven, six);
  SQLTerm::release(r);
  r = fresh();
  EXPECT_EQ(textOf(r), "((3,-30),(1,NULL),(2,20),(9,),(8,80),(7,0))");
  SQLTerm::release(r);
  r = fresh();
  EXPECT_EQ(r->absolute(4), 1);  // scrolled before any other reader
  EXPECT_EQ(r->rowCount(), 6u);
  EXPECT_EQ(textOf(r->currentRow()->at(1)), "80");
  SQLTerm::release(r);

  static ClsInitializer hook(relocateKept);
  std::vector<void*> filler;
  for (int i = 0; i < 64; ++i) filler.push_back(Heap::hpNew(40));
  g_kept[0] = fresh();
  for (void* p : filler) Heap::hpDelete(p);
  Heap::hpCompact();  // moved with the numbers still in place
  const int32_t desc[] = {0, 0, 0, -1, 0, 0};
  g_kept[0]->sort(desc, 0, 0);
  EXPECT_EQ(rowsOf(g_kept[0]), "9|-;8|80;7|0;3|-30;2|20;1|NULL");
  Heap::hpCompact();  // moved again, with the values the reader made
  EXPECT_EQ(g_kept[0]->absolute(1), 1);
  EXPECT_EQ(textOf(g_kept[0]->currentRow()->at(0)), "8");
  EXPECT_EQ(textOf(g_kept[0]->currentRow()->at(1)), "80");
  SQLTerm::release(g_kept[0]);
  g_kept[0] = nullptr;
}

// A cell of a packed-rows case: what the query stores for a field.
struct Cell {
  // kShared: one CHAR value object of the result, "common", in every such cell.
  enum Kind { kNumber, kText, kNullConst, kEmpty, kNumeric, kEmptyText, kShared } kind;
  int32_t n = 0;
  std::string text;
};
Cell N(int32_t n) { return {Cell::kNumber, n, {}}; }
Cell T(std::string t) { return {Cell::kText, 0, std::move(t)}; }
Cell D(std::string t) { return {Cell::kNumeric, 0, std::move(t)}; }
const Cell kNullCell{Cell::kNullConst, 0, {}};
const Cell kEmptyCell{Cell::kEmpty, 0, {}};
const Cell kEmptyText{Cell::kEmptyText, 0, {}};
const Cell kShared{Cell::kShared, 0, {}};

// The same rows as list rows (the values as objects, numbers held in place
// where they hold) and as packed rows.
SQLResult* listRowsOf(uint32_t width, const std::vector<std::vector<Cell>>& rows) {
  auto* r = new SQLResult(width, 0);
  SQLConst* shared = SQLCharConst::create("common", 6);
  for (const auto& row : rows) {
    DBSQLItem* item = r->newRow();
    for (uint32_t c = 0; c < width; ++c) {
      const Cell& cell = row[c];
      switch (cell.kind) {
        case Cell::kNumber:
          if (DBSQLItem::holdsInPlace(cell.n)) {
            item->fillNumber(c, cell.n);
          } else {
            item->fill(c, SQLIntConst::fromInt(cell.n));
          }
          break;
        case Cell::kText: item->fill(c, SQLCharConst::create(cell.text.data(), cell.text.size())); break;
        case Cell::kNullConst: item->fill(c, SQLNullConst::create(nullptr)); break;
        case Cell::kEmpty: break;
        case Cell::kNumeric:
          item->fill(c, SQLNumConst::fromText(cell.text.data(), static_cast<uint32_t>(cell.text.size())));
          break;
        case Cell::kEmptyText: item->fill(c, SQLCharConst::create("", 0)); break;
        case Cell::kShared: item->fill(c, shared->addRef()); break;
      }
    }
  }
  SQLTerm::release(shared);
  return r;
}

SQLResult* packedRowsOf(uint32_t width, const std::vector<std::vector<Cell>>& rows) {
  auto* r = new SQLResult(width, 0);
  EXPECT_TRUE(r->startPacked());
  SQLConst* shared = SQLCharConst::create("common", 6);
  for (const auto& row : rows) {
    PackedRows* p = r->packedRows();
    p->beginRow();
    for (uint32_t c = 0; c < width; ++c) {
      const Cell& cell = row[c];
      switch (cell.kind) {
        case Cell::kNumber: p->addInteger(cell.n); break;
        case Cell::kText: p->addText(cell.text.data(), static_cast<uint32_t>(cell.text.size())); break;
        case Cell::kNullConst: p->addValue(SQLNullConst::create(nullptr)); break;
        case Cell::kEmpty: p->addEmpty(); break;
        case Cell::kNumeric:
          p->addValue(SQLNumConst::fromText(cell.text.data(), static_cast<uint32_t>(cell.text.size())));
          break;
        case Cell::kEmptyText: p->addValue(SQLCharConst::create("", 0)); break;
        case Cell::kShared: p->addValue(static_cast<SQLConst*>(shared->addRef())); break;
      }
    }
    r->endPackedRow();
  }
  SQLTerm::release(shared);
  return r;
}

// A row as its values' SQL text and class: what every reader of a slot can
// tell apart.
std::string described(DBSQLItem* row) {
  if (row == nullptr) return "(none)";
  std::string out;
  for (uint32_t c = 0; c < row->count(); ++c) {
    // Whether a number is held in place is the row's own affair: a reader
    // sees its value either way.
    SQLTerm* t = row->slot(c);
    SQLConst* k = t != nullptr && t->asExpr() != nullptr ? t->asExpr()->asConst() : nullptr;
    out += textOf(t);
    if (k != nullptr) {
      out += k->asIntConst() != nullptr ? ":I" : k->asCharConst() != nullptr ? ":C" : k->asNullConst() != nullptr ? ":0" : "";
      out += k->asNumConst() != nullptr ? ":N" : "";
      out += k->isEmpty() != 0 ? ":e" : "";
    }
    out += '|';
  }
  return out;
}

// The cursor's answers along a walk: each row, atEnd, the index and the count.
std::string walked(SQLResult* r) {
  std::string out;
  for (DBSQLItem* row = r->firstRow(); !r->atEnd(); row = r->nextRow()) {
    out += std::to_string(r->currentIndex()) + "/" + std::to_string(r->rowCount()) + " " + described(row) + "\n";
  }
  out += "end " + described(r->currentRow()) + " " + std::to_string(r->currentIndex()) + "\n";
  return out;
}

// Packed rows read as the list rows of the same values read, in every use:
// the cursor's walk, sorts by numbers, texts (trailing blanks, bytes above
// 127, long texts of each length form, empty texts), NULLs, empty slots and
// mixed columns (which turn the rows into list rows), a forward reader
// dropping rows, scrolling, the SQL text, membership, a merge, and a
// compaction in between.
TEST_F(SQLResultTest, PackedRowsReadAsListRowsOfTheSameValues) {
  const std::string longText(300, 'x');
  // The last column holds short texts only (equal under the collation but
  // not in their bytes among them, one value object shared by rows), NULLs
  // and empty slots; the numbers take each width.
  const std::vector<std::vector<Cell>> rows = {
      {N(5), T("b  "), N(-129), kEmptyCell, T("zz")},
      {N(INT32_MIN), T("\xE4pfel"), N(32767), T("m1"), kNullCell},
      {N(0), T("b"), kNullCell, D("12.50"), kShared},
      {N(127), T(longText + "b"), N(-32769), kEmptyText, kShared},
      {N(-128), kNullCell, N(128), T("Zebra"), kShared},
      {N(INT32_MAX), T(longText + "a"), N(-8388609), kNullCell, T("ae")},
      {N(5), kEmptyText, N(-8388608), T("m1"), kShared},
      {N(65536), T("Apfel"), N(8388607), D("-3"), T("a")},
      {N(-65536), T("\x84"), N(8388608), kEmptyCell, T("COMMON")},
      {N(2), T("zz"), N(INT32_MIN), kShared, T("ZZ")},
      // Texts on either side of the longest whose length the tag holds.
      {N(7), T(std::string(246, 'y')), N(1), T(std::string(247, 'y')), kEmptyCell},
      {N(7), T(std::string(247, 'y')), N(2), T(std::string(246, 'y')), T("b")},
  };
  const int32_t byText[] = {1, 1, 0, 0, 0, 0, -1, 0, 0};
  const int32_t byNumberDesc[] = {2, 0, 0, 0, 1, 0, -1, 0, 0};
  const int32_t mixed[] = {3, 1, 0, -1, 0, 0};
  const int32_t numbersThenText[] = {0, 1, 0, 1, 0, 0, -1, 0, 0};
  const int32_t shortTextsDesc[] = {4, 0, 0, 0, 1, 0, -1, 0, 0};
  using Use = std::function<std::string(SQLResult*&)>;
  const std::pair<const char*, Use> uses[] = {
      {"walk", [](SQLResult*& r) { return walked(r); }},
      {"sort by text", [&](SQLResult*& r) {
         std::vector<uint32_t> from;
         r->sort(byText, 0, 0, &from);
         std::string places;
         for (uint32_t f : from) places += std::to_string(f) + ",";
         return places + "\n" + walked(r);
       }},
      {"sort by aggregate keys skipped", [](SQLResult*& r) {
         const int32_t aggregateOnly[] = {1, 1, 1, -1, 0, 0};
         std::vector<uint32_t> from;
         r->sort(aggregateOnly, 1, 0, &from);
         std::string places;
         for (uint32_t f : from) places += std::to_string(f) + ",";
         return places + "\n" + walked(r);
       }},
      {"sort by a number descending", [&](SQLResult*& r) { r->sort(byNumberDesc, 0, 0); return walked(r); }},
      {"sort by numbers then text", [&](SQLResult*& r) { r->sort(numbersThenText, 0, 0); return walked(r); }},
      {"sort by short texts descending", [&](SQLResult*& r) { r->sort(shortTextsDesc, 0, 0); return walked(r); }},
      {"sort by a mixed column", [&](SQLResult*& r) { r->sort(mixed, 0, 0); return walked(r); }},
      {"sort by every column", [&](SQLResult*& r) { r->sort(nullptr, 0, 0); return walked(r); }},
      {"forward reader dropping rows", [](SQLResult*& r) {
         std::string out;
         r->firstRow();
         while (!r->atEnd() && r->rowCount() != 0) {
           out += std::to_string(r->rowCount()) + " " + described(r->currentRow()) + "\n";
           r->removeCurrent();
         }
         return out + std::to_string(r->rowCount()) + (r->atEnd() ? " end" : "");
       }},
      {"drop two, step, go back", [](SQLResult*& r) {
         r->firstRow();
         r->removeCurrent();
         r->removeCurrent();
         r->nextRow();
         std::string out = described(r->currentRow()) + std::to_string(r->currentIndex()) + "\n";
         out += described(r->previousRow()) + std::to_string(r->currentIndex()) + "\n";
         return out + walked(r);
       }},
      {"to the end, then back", [](SQLResult*& r) {
         for (r->firstRow(); !r->atEnd(); r->nextRow()) {
         }
         std::string out = described(r->currentRow());
         return out + described(r->previousRow()) + std::to_string(r->rowCount());
       }},
      {"scrolled", [](SQLResult*& r) {
         std::string out;
         for (int32_t i : {3, 0, 9, 10, -1, 5}) {
           out += std::to_string(r->absolute(i));
           out += " " + described(r->currentRow()) + "\n";
         }
         return out + std::to_string(r->rowCount());
       }},
      {"sql text", [](SQLResult*& r) {
         String s;
         r->toSQL(s);
         return std::string(s.data(), s.length());
       }},
      {"membership", [](SQLResult*& r) {
         SQLConst* v = SQLCharConst::create("Apfel", 5);
         SQLConst* w = SQLIntConst::fromInt(-32769);
         const std::string out = std::to_string(r->containsValue(v, 1)) + std::to_string(r->containsValue(w, 2)) +
                                 std::to_string(r->distinctCount(3));
         SQLTerm::release(v);
         SQLTerm::release(w);
         return out + "\n" + walked(r);
       }},
      {"merged", [](SQLResult*& r) {
         r->sort(nullptr, 0, 0);
         SQLResult* other = resultOf(5, 0, {{I(5), kNone, kNone, kNone, kNone}});
         r->unionWith(other, false);
         return walked(r);
       }},
      {"after a compaction", [&](SQLResult*& r) {
         g_kept[0] = r;
         Heap::hpCompact();
         r = g_kept[0];
         g_kept[0] = nullptr;
         r->sort(byText, 0, 0);
         return walked(r);
       }},
  };
  static ClsInitializer hook(relocateKept);
  // A use takes the result by reference: a compaction may move it (where a
  // result is a small block, as with 32-bit pointers), and the caller
  // releases it where it is then.
  for (const auto& [name, use] : uses) {
    SCOPED_TRACE(name);
    // One result at a time: a compaction moves the results it is not told of.
    SQLResult* list = listRowsOf(5, rows);
    const std::string want = use(list);
    SQLTerm::release(list);
    SQLResult* packed = packedRowsOf(5, rows);
    EXPECT_TRUE(packed->isPacked());
    EXPECT_EQ(use(packed), want);
    EXPECT_FALSE(want.empty());
    SQLTerm::release(packed);
  }
}

// Sorts of packed rows by whole numbers that span fewer values than there
// are rows (ranked by their distance from the least), or more (sorted),
// with gaps, ties, NULLs, empty slots and numbers that are each row's own,
// in both directions: the order list rows take.
TEST_F(SQLResultTest, PackedRowsSortByNumbersOfNarrowAndWideSpans) {
  const std::vector<std::vector<std::vector<Cell>>> tables = {
      // Narrow, with a gap, ties, a NULL and an empty slot.
      {{N(3), T("a")}, {kNullCell, T("b")}, {N(1), T("c")}, {kEmptyCell, T("d")}, {N(3), T("e")},
       {N(5), T("f")}, {N(-1), T("g")}, {N(1), T("h")}},
      // Each row's own number, scrambled: the ranks are the rows' places.
      {{N(2), T("a")}, {N(0), T("b")}, {N(3), T("c")}, {N(1), T("d")}},
      // Wide, with a NULL among them.
      {{N(INT32_MAX), T("a")}, {N(-7), T("b")}, {kNullCell, T("c")}, {N(INT32_MIN), T("d")}, {N(-7), T("e")}},
  };
  const int32_t ascending[] = {0, 1, 0, 1, 0, 0, -1, 0, 0};
  const int32_t descending[] = {0, 0, 0, 1, 1, 0, -1, 0, 0};
  for (size_t t = 0; t < tables.size(); ++t) {
    for (const int32_t* keys : {ascending, descending}) {
      SCOPED_TRACE(std::to_string(t) + (keys == ascending ? " ascending" : " descending"));
      SQLResult* list = listRowsOf(2, tables[t]);
      list->sort(keys, 0, 0);
      const std::string want = walked(list);
      SQLTerm::release(list);
      SQLResult* packed = packedRowsOf(2, tables[t]);
      packed->sort(keys, 0, 0);
      EXPECT_TRUE(packed->isPacked());
      EXPECT_EQ(walked(packed), want);
      SQLTerm::release(packed);
    }
  }
}

}  // namespace
}  // namespace lomasql
