// Logarithmic search of a numeric tariff table whose key columns are proven
// ascending, with the same answer as the forward scan of table_search.
// Contract: the caller may use it only for a table the packer accepted (its
// rows ascending by the key-column tuple and every cell a finite number) and
// only with the operators OP_EQ, OP_LT, OP_LE, OP_GT and OP_GE, over at most
// the table's sorted key columns. Any other operator code misses; the search
// reads no row flags and writes nothing but *out.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "table_search.h"

// The arguments and answer of table_search without the row flags and the
// error record: 0 on a hit with *out the selected result, 1 on a miss with
// *out = 0.0.
int sorted_table_search(const double* table, int rows, int cols, const table_key* keys,
                        int result_column, int result_columns, double* out);

// The search itself, inline so that a lookup reads its keys straight from
// its variables and runs the whole search in its own body. Binary search
// over a narrowing row range [lo, hi): within the range the current key
// column is ascending (the rows are sorted by the key tuple and every
// earlier step left one value of its column), so each forward-scan step of
// table_search stops where a monotone test turns false, and a partition
// point finds that row. With every row flag at 1
// (nothing clears one without OP_NE) the first row of the final range is
// the answer, as the first stored of equal key tuples.
namespace sorted_search {

struct column_view {
  const double* cell;  // the column's cell of row 0
  std::size_t stride;  // doubles per row
  double at(int r) const { return cell[static_cast<std::size_t>(r) * stride]; }
};

// The first row of [lo, hi) for which `test` is false; `test` must be true
// on a prefix of the range and false on the rest.
template <typename Test>
inline int partition_point(int lo, int hi, Test test) {
  int count = hi - lo;
  while (count > 0) {
    const int half = count / 2;
    if (test(lo + half)) {
      lo += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return lo;
}

// The end of the run of equal values that starts at `start`: galloping, so
// a short run costs a few probes whatever the size of the range.
inline int run_end(const column_view& column, int start, int hi) {
  const double v = column.at(start);
  int step = 1;
  while (start + step < hi && column.at(start + step) == v) step *= 2;
  const int end = start + step < hi ? start + step : hi;
  return partition_point(start + step / 2 + 1, end, [&](int r) { return column.at(r) == v; });
}

// The start of the run of equal values that ends at `last` (inclusive),
// galloping backwards; `lo` is the range's first row.
inline int run_start(const column_view& column, int lo, int last) {
  const double v = column.at(last);
  int step = 1;
  while (last - step >= lo && column.at(last - step) == v) step *= 2;
  const int begin = last - step >= lo ? last - step + 1 : lo;
  return partition_point(begin, last - step / 2, [&](int r) { return !(column.at(r) == v); });
}

// Narrows [lo, hi) as the forward scan does; false on a miss. For the last
// key column only lo, the answer's row, is needed: the run end is skipped.
// The range is never empty: every search starts from a table with rows, and
// every step that does not miss leaves at least the row it found.
[[gnu::always_inline]] inline bool narrow(const column_view& column, double key, int32_t op,
                                          bool last, int& lo, int& hi) {
  switch (op) {
    case OP_EQ:
      lo = partition_point(lo, hi, [&](int r) { return column.at(r) < key; });
      if (lo >= hi || !(column.at(lo) == key)) return false;
      if (!last) hi = run_end(column, lo, hi);
      return true;
    case OP_GT:
      lo = partition_point(lo, hi, [&](int r) { return column.at(r) <= key; });
      if (lo >= hi) return false;
      if (!last) hi = run_end(column, lo, hi);
      return true;
    case OP_GE:
      lo = partition_point(lo, hi, [&](int r) { return column.at(r) < key; });
      if (lo >= hi) return false;
      if (!last) hi = run_end(column, lo, hi);
      return true;
    case OP_LT:
    case OP_LE: {
      // The forward scan misses when the first row fails the test and else
      // ends at the run before the first run start that fails it; the test
      // is the same on every row of a run, so that start is the partition
      // point m, and the answer is the run that ends at row m - 1.
      const auto below = [&](int r) {
        return op == OP_LT ? column.at(r) < key : column.at(r) <= key;
      };
      const double first = column.at(lo);
      if (!(op == OP_LT ? std::isless(first, key) : std::islessequal(first, key))) [[unlikely]] {
        // The scan misses on a first row at or above the key (OP_LT) or
        // above it (OP_LE); no row is either for a NaN key, which walks to
        // the range's last run. The cells are finite, so the comparison just
        // made is unordered exactly for a NaN key.
        if (!std::isunordered(first, key)) return false;
        lo = run_start(column, lo, hi - 1);
        return true;
      }
      // A key at or above the last row's value is common (a lower bound such
      // as a tariff version): one probe settles it.
      const int m = below(hi - 1) ? hi : partition_point(lo + 1, hi - 1, below);
      lo = run_start(column, lo, m - 1);
      hi = m;
      return true;
    }
    default:
      return false;
  }
}

// The search over keys read through key(i) (a double) and op(i) (an
// operator code) for key column i; result_index is the 0-based column of the
// result within a row.
template <typename Key, typename Op>
inline int search(const double* table, int rows, int cols, int key_columns, Key key, Op op,
                  int result_index, double* out) {
  *out = 0.0;
  if (table == nullptr || rows <= 0 || key_columns < 0 || result_index < key_columns ||
      result_index >= cols) {
    return 1;
  }
  int lo = 0;
  int hi = rows;
  for (int i = 0; i < key_columns; ++i) {
    const column_view column{table + i, static_cast<std::size_t>(cols)};
    if (!narrow(column, key(i), op(i), i == key_columns - 1, lo, hi)) return 1;
  }
  *out = table[static_cast<std::size_t>(lo) * static_cast<std::size_t>(cols) + result_index];
  return 0;
}

}  // namespace sorted_search
