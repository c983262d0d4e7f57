// table_search: the operator rules on small named tables, then every
// operator against a set-based oracle on random sorted tables with
// repeated key tuples; and the typed variant over field cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kernel_runtime/field.h"
#include "kernel_runtime/table_search.h"

namespace {

// A stray 0 or 1 written behind the flags would change this byte.
constexpr uint8_t kGuard = 0xAB;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Status 0 is a hit and 1 a miss, with value 0 on a miss. The search wrapper and the oracle both
// return it, so their answers compare member by member.
struct search_result {
  int status;
  double value;
};

// Runs a search with guard bytes behind the flags and checks they stay.
search_result search(const std::vector<double>& table, int cols, std::vector<table_key> keys,
                     int result_column = 1, int result_columns = 1) {
  // The row count follows from the table's size: 8 values in 2 columns make 4 rows, and an empty
  // table makes 0.
  const int rows = static_cast<int>(table.size()) / cols;
  std::vector<uint8_t> flags(rows + 8, kGuard);
  error_record error;
  error.code = 99;
  // Starts at a value no case expects, so a miss passes only if the search itself writes 0.
  double out = -1.0;
  const int status = table_search(table.data(), rows, cols, keys.data(), result_column,
                                  result_columns, &out, flags.data(), &error);
  for (int i = rows; i < rows + 8; ++i) EXPECT_EQ(flags[i], kGuard) << "flag byte " << i;
  EXPECT_EQ(error.code, 99) << "the record is never written";
  return {status, out};
}

// Upper bounds 18, 21, 25 and an open bound; result = bound * 10.
const std::vector<double> kUpperBounds = {18, 180, 21, 210, 25, 250, 9999999, 99};

// Keys must hold cols - result_columns entries, since the search takes its number of key columns
// from that difference. The result column counts from 1 behind the keys: with 3 columns, 2 of them
// results, result column 2 is the last column.
struct named_case {
  const char* name;
  std::vector<double> table;
  int cols;
  std::vector<table_key> keys;
  int result_column, result_columns;
  int status;
  double value;
};

TEST(TableSearchTest, OperatorRules) {
  // Rows (0, 1), (10, 2), (20, 3). OP_LE with 15 stops before 20 and keeps the run of 10, giving
  // 2.
  const std::vector<double> lower_bounds = {0, 1, 10, 2, 20, 3};
  // Two key columns; (1, 5) exists, (2, 5) does not.
  const std::vector<double> two_keys = {1, 5, 100, 1, 7, 101, 2, 6, 102, 2, 8, 103};
  // The two rows with key 4 differ only in their result, so 1 rather than 2 shows that the first
  // stored row was taken.
  const std::vector<double> duplicates = {4, 1, 4, 2, 5, 3};
  const std::vector<double> two_results = {1, 10, 11, 2, 20, 21};
  // Two-key cases show that a column narrows the rows for the next. In two_keys, OP_GE with 1
  // keeps second keys 5 and 7, so OP_EQ with 6 misses although the row (2, 6) exists. OP_LE with 9
  // keeps the run of 2 with second keys 6 and 8, where OP_GE with 7 reaches 8 and gives 103.
  const std::vector<named_case> cases = {
      {"GE on a bound selects it", kUpperBounds, 2, {{21, OP_GE}}, 1, 1, 0, 210},
      {"GE between bounds selects the next", kUpperBounds, 2, {{22, OP_GE}}, 1, 1, 0, 250},
      {"GE beyond finite bounds hits the open one", kUpperBounds, 2, {{30, OP_GE}}, 1, 1, 0, 99},
      {"GE beyond every bound misses", {18, 1, 21, 2}, 2, {{22, OP_GE}}, 1, 1, 1, 0},
      {"GT on a bound selects the next", kUpperBounds, 2, {{21, OP_GT}}, 1, 1, 0, 250},
      {"LE below the first row misses", lower_bounds, 2, {{-1, OP_LE}}, 1, 1, 1, 0},
      {"LE above all selects the last run", lower_bounds, 2, {{99, OP_LE}}, 1, 1, 0, 3},
      {"LE between rows selects the lower", lower_bounds, 2, {{15, OP_LE}}, 1, 1, 0, 2},
      {"LT equal to the first row misses", lower_bounds, 2, {{0, OP_LT}}, 1, 1, 1, 0},
      {"LT on a value selects the one below", lower_bounds, 2, {{10, OP_LT}}, 1, 1, 0, 1},
      {"EQ hit", lower_bounds, 2, {{10, OP_EQ}}, 1, 1, 0, 2},
      {"EQ miss", lower_bounds, 2, {{11, OP_EQ}}, 1, 1, 1, 0},
      {"next key only within the chosen run", two_keys, 3, {{1, OP_GE}, {6, OP_EQ}}, 1, 1, 1, 0},
      {"next key found within the run", two_keys, 3, {{1, OP_LE}, {7, OP_EQ}}, 1, 1, 0, 101},
      {"LE then GE inside run 2", two_keys, 3, {{9, OP_LE}, {7, OP_GE}}, 1, 1, 0, 103},
      {"equal tuples give the first stored", duplicates, 2, {{4, OP_EQ}}, 1, 1, 0, 1},
      {"second of two result columns", two_results, 3, {{2, OP_EQ}}, 2, 2, 0, 21},
      {"first of two result columns", two_results, 3, {{2, OP_EQ}}, 1, 2, 0, 20},
      {"no key columns gives the first row", {7, 70, 8, 80}, 2, {}, 2, 2, 0, 70},
      {"NE then EQ skips excluded rows", {1, 1, 10, 2, 1, 20}, 3,
       {{1, OP_NE}, {1, OP_EQ}}, 1, 1, 0, 20},
      {"NE excluding everything misses", {1, 1, 10, 1, 2, 20}, 3,
       {{1, OP_NE}, {1, OP_GE}}, 1, 1, 1, 0},
      {"NE as last key skips to the next row", duplicates, 2, {{4, OP_NE}}, 1, 1, 0, 3},
      {"operator outside 0..5 misses", lower_bounds, 2, {{1, 6}}, 1, 1, 1, 0},
      {"empty table misses", {}, 2, {{1, OP_EQ}}, 1, 1, 1, 0},
      {"empty table misses for LT", {}, 2, {{1, OP_LT}}, 1, 1, 1, 0},
      // Each step tests the comparison that defines it; a NaN key fails all.
      {"LT with NaN walks to the last run", lower_bounds, 2, {{kNaN, OP_LT}}, 1, 1, 0, 3},
      {"LE with NaN walks to the last run", lower_bounds, 2, {{kNaN, OP_LE}}, 1, 1, 0, 3},
      {"LE with NaN, then EQ in the last run", two_keys, 3, {{kNaN, OP_LE}, {8, OP_EQ}}, 1, 1, 0, 103},
      {"GE with NaN selects the first run", kUpperBounds, 2, {{kNaN, OP_GE}}, 1, 1, 0, 180},
      {"GT with NaN selects the first run", kUpperBounds, 2, {{kNaN, OP_GT}}, 1, 1, 0, 180},
      {"EQ with NaN misses", lower_bounds, 2, {{kNaN, OP_EQ}}, 1, 1, 1, 0},
      {"LT with +inf selects the last run", lower_bounds, 2, {{INFINITY, OP_LT}}, 1, 1, 0, 3},
      {"LE with -inf misses", lower_bounds, 2, {{-INFINITY, OP_LE}}, 1, 1, 1, 0},
      {"GE with +inf misses", kUpperBounds, 2, {{INFINITY, OP_GE}}, 1, 1, 1, 0},
      {"GT with -inf selects the first run", kUpperBounds, 2, {{-INFINITY, OP_GT}}, 1, 1, 0, 180},
      {"EQ with -0.0 finds 0", lower_bounds, 2, {{-0.0, OP_EQ}}, 1, 1, 0, 1},
      {"LT with -0.0 misses on 0", lower_bounds, 2, {{-0.0, OP_LT}}, 1, 1, 1, 0},
      {"LE with -0.0 selects 0", lower_bounds, 2, {{-0.0, OP_LE}}, 1, 1, 0, 1},
  };
  for (const named_case& c : cases) {
    // The checks below are non-fatal, so every case runs and a failure carries the name of its
    // case.
    SCOPED_TRACE(c.name);
    const search_result r = search(c.table, c.cols, c.keys, c.result_column, c.result_columns);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.value, c.value);
  }
}

TEST(TableSearchTest, FlagsAreResetOnEverySearch) {
  const std::vector<double> table = {1, 10, 2, 20};
  // The flags come in as 0 here, while search() fills them with the guard value. Getting the same
  // kind of hit from both shows that the answer does not depend on what the buffer held.
  std::vector<uint8_t> flags = {0, 0, kGuard};
  double out = 0;
  table_key key{1, OP_EQ};
  // The null error record is accepted for a search that hits.
  EXPECT_EQ(table_search(table.data(), 2, 2, &key, 1, 1, &out, flags.data(), nullptr), 0);
  EXPECT_EQ(out, 10);
  EXPECT_EQ(flags[2], kGuard);
}

// ---- oracle --------------------------------------------------------------

// Selection semantics stated over sets of rows rather than scans: each
// comparison picks a value among the rows still in range.
search_result oracle(const std::vector<double>& t, int rows, int cols,
                     const std::vector<table_key>& keys, int result_column, int result_columns) {
  // Rows still in play, in stored order. Each operator except OP_NE replaces this list with one
  // run of equal values.
  std::vector<int> range;
  for (int r = 0; r < rows; ++r) range.push_back(r);
  // OP_NE marks rows here instead of removing them from the range, so later columns still see the
  // neighbours of an excluded row when they collect a run.
  std::vector<bool> excluded(rows, false);
  const int key_columns = cols - result_columns;
  auto cell = [&](int r, int c) { return t[r * cols + c]; };
  for (int i = 0; i < key_columns; ++i) {
    const double k = keys[i].value;
    // Serves the operators that scan upwards. The first row that is not excluded and meets the
    // predicate fixes the value; the range then becomes the stretch from that row on with this
    // value. Returns false, with the range untouched, if no row qualifies.
    auto keep_run_of_first = [&](auto predicate) -> bool {
      auto it = std::find_if(range.begin(), range.end(),
                             [&](int r) { return !excluded[r] && predicate(cell(r, i)); });
      if (it == range.end()) return false;
      const double v = cell(*it, i);
      std::vector<int> run;
      // The run ends at the first different value. After OP_NE the range can span several runs of
      // the column before, so a value may come back later: in 5, 6, 5 the run of the first 5 is
      // one row. Excluded rows may be part of the run, and the final loop skips them.
      for (auto j = it; j != range.end() && cell(*j, i) == v; ++j) run.push_back(*j);
      range = run;
      return true;
    };
    // Serves OP_LT and OP_LE, where the greatest value on the allowed side wins. It does not look
    // at the excluded rows, so it holds only while no OP_NE came before, which the random test
    // ensures.
    auto keep_greatest_value = [&](auto predicate) -> bool {
      std::vector<double> candidates;
      for (int r : range) {
        if (predicate(cell(r, i))) candidates.push_back(cell(r, i));
      }
      if (candidates.empty()) return false;
      const double v = *std::max_element(candidates.begin(), candidates.end());
      std::vector<int> run;
      // Collects all rows with the chosen value, so the next key column can choose among them.
      for (int r : range) {
        if (cell(r, i) == v) run.push_back(r);
      }
      range = run;
      return true;
    };
    // Stays true for OP_NE, which cannot miss by itself; whether a row is left is decided after
    // the last column.
    bool ok = true;
    switch (keys[i].op) {
      case OP_EQ: {
        // The first row not below the key must equal it. For key 2.5 over 2, 3 the row found holds
        // 3, a miss. A NaN key finds the first remaining row, but the equality then fails.
        auto it = std::find_if(range.begin(), range.end(),
                               [&](int r) { return !excluded[r] && !(cell(r, i) < k); });
        ok = it != range.end() && cell(*it, i) == k &&
             keep_run_of_first([&](double v) { return !(v < k); });
        break;
      }
      case OP_NE:
        for (int r : range) {
          // A NaN key equals no cell, so it excludes nothing.
          if (cell(r, i) == k) excluded[r] = true;
        }
        break;
      // Below the key: not at or above it (every row is below a NaN key).
      case OP_LT: ok = keep_greatest_value([&](double v) { return !(v >= k); }); break;
      // Key 1.5 over 0, 1, 1, 3 leaves 0, 1, 1 as candidates; the greatest is 1, and both of its
      // rows stay.
      case OP_LE: ok = keep_greatest_value([&](double v) { return !(v > k); }); break;
      // The first row not below (not at or below) the key.
      case OP_GT: ok = keep_run_of_first([&](double v) { return !(v <= k); }); break;
      // Key 1.5 over 0, 1, 1, 3 reaches 3. A NaN key makes the comparison false, so the first
      // remaining row already qualifies.
      case OP_GE: ok = keep_run_of_first([&](double v) { return !(v < k); }); break;
    }
    if (!ok) return {1, 0.0};
  }
  // Among equal tuples the first stored row that is not excluded answers. With 2 key columns,
  // result column 1 is read from zero-based column 2.
  for (int r : range) {
    if (!excluded[r]) return {0, cell(r, key_columns + result_column - 1)};
  }
  // Reached when OP_NE has excluded every remaining row, or when the table is empty and only OP_NE
  // was applied.
  return {1, 0.0};
}

TEST(TableSearchTest, MatchesTheOracleOnRandomSortedTables) {
  // The fixed seed repeats the same trials on each run, so a reported trial number can be
  // reproduced.
  std::mt19937 random(20240601);
  int hits = 0;
  int misses = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int key_columns = 1 + static_cast<int>(random() % 3);
    const int result_columns = 1 + static_cast<int>(random() % 2);
    const int cols = key_columns + result_columns;
    // 0 to 24 rows, so empty tables are drawn as well.
    const int rows = static_cast<int>(random() % 25);
    // Few distinct key values, so tuples and runs repeat.
    std::vector<std::vector<double>> tuples(rows);
    for (auto& tuple : tuples) {
      for (int c = 0; c < key_columns; ++c) tuple.push_back(static_cast<double>(random() % 4));
    }
    // Vectors compare lexicographically, which gives the key order that the search expects. The
    // results are appended afterwards and take no part in it.
    std::sort(tuples.begin(), tuples.end());
    std::vector<double> table;
    for (int r = 0; r < rows; ++r) {
      for (double v : tuples[r]) table.push_back(v);
      // Results name their row and column: row 7 gives 70 and 71. A search that picks the wrong
      // one of two equal tuples therefore returns a different value.
      for (int c = 0; c < result_columns; ++c) table.push_back(r * 10.0 + c);
    }
    // The walk of OP_LT and OP_LE relies on the column being sorted in the
    // range, which OP_NE (range unchanged) does not preserve; the tariff
    // never combines them, so OP_NE is followed only by scanning operators.
    std::vector<table_key> keys;
    bool after_ne = false;
    for (int c = 0; c < key_columns; ++c) {
      int op = static_cast<int>(random() % 6);
      // Tested before the flag takes in the current operator, so OP_NE affects only the columns
      // after it.
      if (after_ne && (op == OP_LT || op == OP_LE)) op = OP_EQ;
      after_ne = after_ne || op == OP_NE;
      const double specials[] = {kNaN, INFINITY, -INFINITY, -0.0};
      // One key in eight is special. The others run from -1 to 4, a quarter of them raised by 0.5,
      // so against stored values 0 to 3 they fall below, on, between and above.
      const double value = random() % 8 == 0 ? specials[random() % 4]
                                              : static_cast<double>(random() % 6) - 1.0 + (random() % 4 == 0 ? 0.5 : 0);
      keys.push_back({value, op});
    }
    const int result_column = 1 + static_cast<int>(random() % result_columns);
    const search_result expected =
        oracle(table, rows, cols, keys, result_column, result_columns);
    const search_result actual = search(table, cols, keys, result_column, result_columns);
    // Stops at the first mismatch. If the statuses differ, comparing the values would add nothing.
    ASSERT_EQ(actual.status, expected.status) << "trial " << trial;
    ASSERT_EQ(actual.value, expected.value) << "trial " << trial;
    (expected.status == 0 ? hits : misses)++;
  }
  // Requires a fair share of both outcomes, so that the agreement is not won on misses alone.
  EXPECT_GT(hits, 2000);
  EXPECT_GT(misses, 2000);
}

// ---- typed variant ---------------------------------------------------------

// A two-column table: text key, integer result.
struct typed_table {
  // Sorted, as the search needs, with TK stored twice so that its results 30 and 31 tell which of
  // the two rows was chosen.
  std::vector<std::string> keys = {"KH", "TK", "TK", "VK"};
  std::vector<int32_t> results = {10, 30, 31, 20};
};
// Global because the fetch callback receives only row, column and cell, with no argument for a
// table. Its strings must also outlive every cell that points into them.
typed_table g_typed;

void fetch_cell(int row, int column, field* cell) {
  // Clears whatever the cell held from an earlier fetch, so members not set below are zero.
  std::memset(cell, 0, sizeof *cell);
  if (column == 0) {
    cell->type = FIELD_TEXT;
    cell->capacity = 13;
    // The cell borrows the string's buffer, and the cast only fits the member's type. Nobody may
    // write through this pointer or free it.
    cell->text = const_cast<char*>(g_typed.keys[row].c_str());
  } else {
    cell->type = FIELD_INTEGER;
    cell->integer = g_typed.results[row];
  }
}

// Ignores the column, so the key text also serves as the result and the search has to deliver a
// text.
void fetch_text_result(int row, int, field* cell) { fetch_cell(row, 0, cell); }

TEST(FieldTableSearchTest, TypedComparisonsSelectLikeTheNumericSearch) {
  field key;
  field_init(&key, FIELD_TEXT);
  field_from_text(&key, "TK");
  struct typed_case {
    int op;
    int status;
    int32_t value;
  };
  // For key TK over KH, TK, TK, VK: OP_EQ, OP_GE and OP_LE settle on the TK run and give its first
  // row, 30. OP_GT moves on to VK with 20, OP_LT falls back to KH with 10, and OP_NE takes the
  // first row that is not TK, again KH.
  for (const typed_case& c : {typed_case{OP_EQ, 0, 30}, typed_case{OP_GT, 0, 20},
                              typed_case{OP_GE, 0, 30}, typed_case{OP_LT, 0, 10},
                              typed_case{OP_LE, 0, 30}, typed_case{OP_NE, 0, 10}}) {
    SCOPED_TRACE(c.op);
    std::vector<uint8_t> flags(4 + 4, kGuard);
    field out;
    // A new output for each case keeps a result of the case before from passing as this one's.
    field_init(&out, FIELD_INTEGER);
    EXPECT_EQ(field_table_search(4, 2, &key, &c.op, 1, 1, &out, flags.data(), fetch_cell),
              c.status);
    EXPECT_EQ(out.integer, c.value);
    EXPECT_EQ(flags[4], kGuard);
  }
  field_release(&key);
}

TEST(FieldTableSearchTest, KeysOfAnotherTypeMissAndClearTheOutput) {
  field key;
  field_set_number(30, &key);   // a number never equals a text cell
  const int op = OP_EQ;
  std::vector<uint8_t> flags(4);
  field out;
  field_init(&out, FIELD_INTEGER);
  // A nonzero start value, so the 0 expected below must come from the miss.
  out.integer = 5;
  EXPECT_EQ(field_table_search(4, 2, &key, &op, 1, 1, &out, flags.data(), fetch_cell), 1);
  EXPECT_EQ(out.integer, 0);
}

TEST(FieldTableSearchTest, TextResultsAreCopiedIntoTheOutput) {
  field key;
  field_init(&key, FIELD_TEXT);
  field_from_text(&key, "VK");
  const int op = OP_EQ;
  std::vector<uint8_t> flags(4);
  field out;
  field_init(&out, FIELD_TEXT);
  field_from_text(&out, "an earlier result");   // freed by the search
  ASSERT_EQ(field_table_search(4, 2, &key, &op, 1, 1, &out, flags.data(), fetch_text_result), 0);
  // The second search finds an output that holds the copy made by the first, so replacing a text
  // is exercised on the search's own result too.
  ASSERT_EQ(field_table_search(4, 2, &key, &op, 1, 1, &out, flags.data(), fetch_text_result), 0);
  EXPECT_STREQ(out.text, "VK");
  // Compares addresses, not characters; the texts themselves were compared above.
  EXPECT_NE(out.text, g_typed.keys[3].c_str()) << "the output owns its own copy";
  field_release(&out);
  field_release(&key);
}

}  // namespace
