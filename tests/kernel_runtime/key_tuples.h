// Key tuples that probe a sorted numeric table from every side, for the
// differential tests of the kernels' lookups: every stored key tuple, each of
// its keys moved to its neighbours (next double, +-1, +-half the gap to the
// next stored value) or to a special value (NaN, +-inf, +-0, below the first
// and above the last value of its column), and random tuples mixed from the
// columns' values. Deterministic, and bounded by `limit` tuples per table
// (rows are then taken at an even stride, first and last always included).
// written_search gives the row the defined search selects, so that a fault
// the fast and the forward search share (say, in how a NaN compares) shows.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace key_tuples {

inline constexpr int kMaxKeys = 8;
using tuple = std::array<double, kMaxKeys>;

// Variations of one stored value of a column.
inline std::vector<double> neighbours(double v, double next) {
  std::vector<double> out = {std::nextafter(v, -INFINITY), std::nextafter(v, INFINITY), v - 1,
                             v + 1};
  if (std::isfinite(next) && next != v) out.push_back(v + (next - v) / 2);
  return out;
}

inline std::vector<tuple> for_table(const double* table, int rows, int cols, int keys,
                                    std::size_t limit, unsigned seed) {
  std::vector<tuple> out;
  if (rows <= 0 || keys <= 0) return out;
  const auto cell = [&](int r, int c) { return table[static_cast<std::size_t>(r) * cols + c]; };
  std::vector<std::vector<double>> values(keys);   // distinct values of each key column
  for (int c = 0; c < keys; ++c) {
    std::set<double> distinct;
    for (int r = 0; r < rows; ++r) distinct.insert(cell(r, c));
    values[c].assign(distinct.begin(), distinct.end());
  }
  const auto specials = [&](int c) {
    return std::vector<double>{std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, 0.0,
                               -0.0, values[c].front() - 1, values[c].back() + 1};
  };
  const std::size_t per_row = 1 + static_cast<std::size_t>(keys) * 12;
  const std::size_t budget_rows = std::max<std::size_t>(2, limit * 3 / 4 / per_row);
  const int stride = static_cast<int>(std::max<std::size_t>(1, rows / budget_rows));
  for (int r = 0; r < rows; r += stride) {
    for (const int row : {r, std::min(r + stride, rows) - 1}) {
      tuple stored{};
      for (int c = 0; c < keys; ++c) stored[c] = cell(row, c);
      out.push_back(stored);
      for (int c = 0; c < keys; ++c) {
        const auto at = std::upper_bound(values[c].begin(), values[c].end(), stored[c]);
        const double next = at == values[c].end() ? INFINITY : *at;
        std::vector<double> moved = neighbours(stored[c], next);
        for (double s : specials(c)) moved.push_back(s);
        for (double m : moved) {
          tuple t = stored;
          t[c] = m;
          out.push_back(t);
        }
      }
    }
  }
  std::mt19937 random(seed);
  const std::size_t mixed = std::max<std::size_t>(limit / 4, 16);
  for (std::size_t i = 0; i < mixed; ++i) {
    tuple t{};
    for (int c = 0; c < keys; ++c) {
      const auto& column = values[c];
      const double v = column[random() % column.size()];
      switch (random() % 8) {
        case 0: t[c] = std::nextafter(v, INFINITY); break;
        case 1: t[c] = std::nextafter(v, -INFINITY); break;
        case 2: t[c] = specials(c)[random() % 7]; break;
        default: t[c] = v;
      }
    }
    out.push_back(t);
  }
  return out;
}

// The row a key tuple selects, found exactly as the search is defined, one
// comparison per step and no other (a NaN key makes every one false): for
// each key column, over the range [lo, hi) left by the columns before it,
//   OP_EQ  skips rows with T < K, misses unless T == K, keeps that run;
//   OP_LT  misses if T(lo) >= K, else walks the runs and keeps the one
//          followed by the range's end or by a run with T >= K;
//   OP_LE  the same with T > K;
//   OP_GT  skips rows with T <= K and keeps the run reached;
//   OP_GE  skips rows with T < K and keeps the run reached.
// A run is a stretch of equal values. The answer is the range's first row;
// -1 on a miss. op(i) gives the operator code of key column i.
template <typename Op>
int written_search(const double* table, int rows, int cols, int keys, Op op, const tuple& key) {
  int lo = 0;
  int hi = rows;
  for (int i = 0; i < keys; ++i) {
    const double k = key[i];
    const auto t = [&](int r) { return table[static_cast<std::size_t>(r) * cols + i]; };
    const auto run_end = [&](int start) {
      int j = start + 1;
      while (j < hi && t(j) == t(start)) ++j;
      return j;
    };
    switch (op(i)) {
      case 0:   // OP_EQ
        while (lo < hi && t(lo) < k) ++lo;
        if (lo >= hi || t(lo) != k) return -1;
        hi = run_end(lo);
        break;
      case 2:   // OP_LT
      case 3: { // OP_LE
        const auto stops = [&](int r) { return op(i) == 2 ? t(r) >= k : t(r) > k; };
        if (lo >= hi || stops(lo)) return -1;
        int start = lo;
        int j = run_end(start);
        while (j < hi && !stops(j)) {
          start = j;
          j = run_end(start);
        }
        lo = start;
        hi = j;
        break;
      }
      case 4:   // OP_GT
        while (lo < hi && t(lo) <= k) ++lo;
        if (lo >= hi) return -1;
        hi = run_end(lo);
        break;
      case 5:   // OP_GE
        while (lo < hi && t(lo) < k) ++lo;
        if (lo >= hi) return -1;
        hi = run_end(lo);
        break;
      default:
        return -1;
    }
  }
  return lo < hi ? lo : -1;
}

// Bit-for-bit equality of two doubles (a NaN equals only the same NaN).
inline bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace key_tuples
