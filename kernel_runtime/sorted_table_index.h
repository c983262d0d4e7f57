// The runs of a sorted tariff table's key columns as a tree, so that a range
// lookup narrows each key column with one search over that column's distinct
// values instead of searching and re-measuring runs of rows.
// Contracts: the same as sorted_table_search (a table the packer accepted:
// rows ascending by the key tuple, every cell finite; operators OP_EQ, OP_LT,
// OP_LE, OP_GT and OP_GE only; any other code misses). An index answers
// exactly as sorted_search::search, and so as the forward scan. A
// lazy_table_index is built on its first use and then shared read-only by
// every thread; its tree lives as long as the process.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "sorted_table_search.h"

// Level c of the tree holds one node for every run of rows with equal
// values in key columns 0..c, in row order; a node's value is its column-c
// value, and the children of node i are the nodes [first[i], first[i + 1])
// of level c + 1, or on the last level the rows [first[i], first[i + 1]).
// The last key column of a lookup is searched in the rows themselves.
class sorted_table_index {
 public:
  static constexpr int kMaxLevels = 7;

  // Indexes the first `levels` columns (0 .. kMaxLevels) of the table.
  sorted_table_index(const double* table, int rows, int cols, int levels);

  int levels() const { return levels_; }

  // The search of sorted_search::search for a lookup with levels() + 1 key
  // columns, keys read through key(i) and operators through op(i); 0 on a
  // hit with *out the cell result_index of the row found, 1 on a miss with
  // *out = 0.0. result_index must lie after the key columns, within a row.
  // The same search with the operators fixed at compile time (Ops, one per
  // key column; sizeof...(Ops) == levels() + 1), so that no operator is
  // dispatched at run time.
  template <int32_t... Ops, typename Key>
  [[gnu::always_inline]] int search_as(Key key, int result_index, double* out) const {
    constexpr int32_t kOps[] = {Ops...};
    constexpr int kLevels = static_cast<int>(sizeof...(Ops)) - 1;
    *out = 0.0;
    if (rows_ <= 0) return 1;
    int lo = 0;
    int hi = rows_;
    if constexpr (kLevels > 0) {
      hi = static_cast<int>(level_[0].value.size());
      const bool hit = [&]<std::size_t... C>(std::index_sequence<C...>) {
        return (descend(static_cast<int>(C), key(static_cast<int>(C)), kOps[C], lo, hi) && ...);
      }(std::make_index_sequence<static_cast<std::size_t>(kLevels)>{});
      if (!hit) return 1;
    }
    const sorted_search::column_view column{table_ + kLevels, static_cast<std::size_t>(cols_)};
    if (!sorted_search::narrow(column, key(kLevels), kOps[kLevels], true, lo, hi)) return 1;
    *out = table_[static_cast<std::size_t>(lo) * static_cast<std::size_t>(cols_) +
                  static_cast<std::size_t>(result_index)];
    return 0;
  }

  template <typename Key, typename Op>
  int search(Key key, Op op, int result_index, double* out) const {
    *out = 0.0;
    int lo = 0;
    int hi = rows_;
    if (rows_ <= 0) return 1;
    if (levels_ > 0) {
      lo = 0;
      hi = static_cast<int>(level_[0].value.size());
      for (int c = 0; c < levels_; ++c) {
        if (!descend(c, key(c), op(c), lo, hi)) return 1;
      }
    }
    const sorted_search::column_view column{table_ + levels_, static_cast<std::size_t>(cols_)};
    if (!sorted_search::narrow(column, key(levels_), op(levels_), true, lo, hi)) return 1;
    *out = table_[static_cast<std::size_t>(lo) * static_cast<std::size_t>(cols_) +
                  static_cast<std::size_t>(result_index)];
    return 0;
  }

 private:
  struct level {
    std::vector<double> value;    // one per node, ascending within a parent
    std::vector<int32_t> first;   // one per node plus the end of the last
  };

  // Narrows [lo, hi) from the nodes of level c to the children of the node
  // the operator selects; false on a miss.
  [[gnu::always_inline]] bool descend(int c, double key, int32_t op, int& lo, int& hi) const {
    const level& l = level_[c];
    const int pick = choose(l.value.data(), key, op, lo, hi);
    if (pick < 0) return false;
    lo = l.first[static_cast<std::size_t>(pick)];
    hi = l.first[static_cast<std::size_t>(pick) + 1];
    return true;
  }

  // The node of [lo, hi) (strictly ascending values) the operator selects
  // as the forward scan selects a run; -1 on a miss.
  [[gnu::always_inline]] static int choose(const double* value, double key, int32_t op, int lo, int hi) {
    int pick;
    switch (op) {
      case OP_EQ:
        pick = sorted_search::partition_point(lo, hi, [&](int i) { return value[i] < key; });
        return pick < hi && value[pick] == key ? pick : -1;
      case OP_GT:
        pick = sorted_search::partition_point(lo, hi, [&](int i) { return value[i] <= key; });
        return pick < hi ? pick : -1;
      case OP_GE:
        pick = sorted_search::partition_point(lo, hi, [&](int i) { return value[i] < key; });
        return pick < hi ? pick : -1;
      // No value is at or above a NaN key, so the scan walks to the last
      // run; the values are finite, so the first comparison is unordered
      // exactly for a NaN key, and only a key that would miss is tested.
      case OP_LT:
        if (lo >= hi) return -1;
        if (!std::isless(value[lo], key)) return std::isunordered(value[lo], key) ? hi - 1 : -1;
        if (value[hi - 1] < key) return hi - 1;
        return sorted_search::partition_point(lo + 1, hi - 1,
                                              [&](int i) { return value[i] < key; }) - 1;
      case OP_LE:
        if (lo >= hi) return -1;
        if (!std::islessequal(value[lo], key)) return std::isunordered(value[lo], key) ? hi - 1 : -1;
        if (value[hi - 1] <= key) return hi - 1;
        return sorted_search::partition_point(lo + 1, hi - 1,
                                              [&](int i) { return value[i] <= key; }) - 1;
      default:
        return -1;
    }
  }

  const double* table_;   // not owned
  int rows_;
  int cols_;
  int levels_;
  level level_[kMaxLevels];
};

// An index built on first use. Constant-initialised and trivially
// destructible, so that a generated table of lookups can point at one and no
// code runs for it when the library is loaded; get() is safe from any number
// of threads. An index, once built, lives as long as the process, and the
// kernel library stays loaded from then on: nothing frees it, so a call made
// while the process ends (from an exit handler, or on a thread still running)
// still finds it.
class lazy_table_index {
 public:
  constexpr lazy_table_index() = default;
  lazy_table_index(const lazy_table_index&) = delete;
  lazy_table_index& operator=(const lazy_table_index&) = delete;

  // The index of the first `levels` columns of the table; every call for one
  // object passes the same table and shape.
  [[gnu::always_inline]] const sorted_table_index& get(const double* table, int rows, int cols,
                                                       int levels) const {
    const sorted_table_index* index = index_.load(std::memory_order_acquire);
    return index != nullptr ? *index : build(table, rows, cols, levels);
  }

  // sorted_table_index::search_as on the index of a lookup with one key
  // column for each of Ops, answering result column `result_column` (1-based
  // among the columns after the keys).
  template <int32_t... Ops, typename Key>
  [[gnu::always_inline]] int search_as(const double* table, int rows, int cols, Key key,
                                       int result_column, double* out) const {
    constexpr int kKeys = static_cast<int>(sizeof...(Ops));
    return get(table, rows, cols, kKeys - 1)
        .template search_as<Ops...>(key, kKeys + result_column - 1, out);
  }

 private:
  const sorted_table_index& build(const double* table, int rows, int cols, int levels) const;

  // Published once; kept for the process's lifetime by the list of built
  // indexes.
  mutable std::atomic<const sorted_table_index*> index_{nullptr};
};
static_assert(std::is_trivially_destructible_v<lazy_table_index>);
