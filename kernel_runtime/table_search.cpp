// Linear table search by key columns. The state is a narrowing row range
// [lo, hi) plus the caller's row flags; both variants share one algorithm
// written over a "column view" that compares a row's cell with the key.
#include "table_search.h"

#include <cstring>

namespace {

// The operator steps over one key column. `View` provides, for the current
// column: less(r) (T(r) < K), equal(r) (T(r) == K), less_equal(r)
// (T(r) <= K), at_least(r) (T(r) >= K), above(r) (T(r) > K) and same(r, s)
// (T(r) == T(s)). Each step tests exactly the comparison it is defined by:
// with a NaN key every comparison is false, so OP_LT and OP_LE, which stop
// at a row at or above the key, walk to the last run of the range.
template <typename View>
int run_end(const View& view, int start, int hi) {
  int j = start + 1;
  while (j < hi && view.same(j, start)) ++j;
  return j;
}

// Returns false on a miss.
template <typename View>
bool apply_operator(const View& view, int32_t op, const uint8_t* flags, uint8_t* writable_flags,
                    int& lo, int& hi) {
  switch (op) {
    case OP_EQ:
      while (lo < hi && (view.less(lo) || flags[lo] == 0)) ++lo;
      if (lo >= hi || !view.equal(lo)) return false;
      hi = run_end(view, lo, hi);
      return true;
    case OP_NE:
      for (int r = lo; r < hi; ++r) {
        if (flags[r] == 1) writable_flags[r] = view.equal(r) ? 0 : 1;
      }
      return true;
    case OP_LT:
    case OP_LE: {
      // T(lo) >= K misses for OP_LT, T(lo) > K for OP_LE.
      auto beyond = [&](int r) { return op == OP_LT ? view.at_least(r) : view.above(r); };
      if (lo >= hi || beyond(lo)) return false;
      int start = lo;
      for (;;) {
        const int j = run_end(view, start, hi);
        if (j >= hi || beyond(j)) {
          lo = start;
          hi = j;
          return true;
        }
        start = j;
      }
    }
    case OP_GT:
      while (lo < hi && (view.less_equal(lo) || flags[lo] == 0)) ++lo;
      if (lo >= hi) return false;
      hi = run_end(view, lo, hi);
      return true;
    case OP_GE:
      while (lo < hi && (view.less(lo) || flags[lo] == 0)) ++lo;
      if (lo >= hi) return false;
      hi = run_end(view, lo, hi);
      return true;
    default:
      return false;   // no generated lookup passes another code
  }
}

int first_flagged(const uint8_t* flags, int lo, int hi) {
  for (int r = lo; r < hi; ++r) {
    if (flags[r] == 1) return r;
  }
  return -1;
}

struct numeric_view {
  const double* table;
  int cols;
  int column;
  double key;
  double cell(int r) const { return table[static_cast<std::size_t>(r) * cols + column]; }
  bool less(int r) const { return cell(r) < key; }
  bool equal(int r) const { return cell(r) == key; }
  bool less_equal(int r) const { return cell(r) <= key; }
  bool at_least(int r) const { return cell(r) >= key; }
  bool above(int r) const { return cell(r) > key; }
  bool same(int r, int s) const { return cell(r) == cell(s); }
};

// Cells are fetched as shallow copies; they are only compared, never owned.
struct field_view {
  field_fetch_fn fetch;
  int column;
  const field* key;
  field cell(int r) const {
    field f;
    std::memset(&f, 0, sizeof f);
    fetch(r, column, &f);
    return f;
  }
  bool less(int r) const {
    const field c = cell(r);
    return field_less(&c, key) != 0;
  }
  bool equal(int r) const {
    const field c = cell(r);
    return field_equal(&c, key) != 0;
  }
  bool less_equal(int r) const {
    const field c = cell(r);
    return field_less_equal(&c, key) != 0;
  }
  // The typed comparisons know no "greater": at or above is not below.
  bool at_least(int r) const { return !less(r); }
  bool above(int r) const { return !less_equal(r); }
  bool same(int r, int s) const {
    const field a = cell(r);
    const field b = cell(s);
    return field_equal(&a, &b) != 0;
  }
};

bool valid_shape(int rows, int cols, int result_column, int result_columns) {
  return rows > 0 && result_columns >= 1 && cols >= result_columns && result_column >= 1 &&
         result_column <= result_columns;
}

}  // namespace

int table_search(const double* table, int rows, int cols, const table_key* keys,
                 int result_column, int result_columns, double* out, uint8_t* row_flags,
                 error_record* /*error: a miss is reported by the return value only*/) {
  if (out != nullptr) *out = 0.0;
  if (table == nullptr || row_flags == nullptr || out == nullptr ||
      !valid_shape(rows, cols, result_column, result_columns)) {
    return 1;
  }
  std::memset(row_flags, 1, static_cast<std::size_t>(rows));
  int lo = 0;
  int hi = rows;
  const int key_columns = cols - result_columns;
  if (key_columns > 0 && keys == nullptr) return 1;
  for (int i = 0; i < key_columns; ++i) {
    const numeric_view view{table, cols, i, keys[i].value};
    if (!apply_operator(view, keys[i].op, row_flags, row_flags, lo, hi)) return 1;
  }
  const int r = first_flagged(row_flags, lo, hi);
  if (r < 0) return 1;
  *out = table[static_cast<std::size_t>(r) * cols + key_columns + (result_column - 1)];
  return 0;
}

int field_table_search(int rows, int cols, const field* keys, const int* ops, int result_column,
                       int result_columns, field* out, uint8_t* row_flags,
                       field_fetch_fn fetch) {
  if (out == nullptr) return 1;
  // *out owns the text of an earlier result; it is freed before the new
  // result (or the cleared payload of a miss) takes its place.
  field_free_text(out);
  const auto miss = [out] {
    std::memset(out->payload, 0, sizeof out->payload);
    return 1;
  };
  if (fetch == nullptr || row_flags == nullptr ||
      !valid_shape(rows, cols, result_column, result_columns)) {
    return miss();
  }
  std::memset(row_flags, 1, static_cast<std::size_t>(rows));
  int lo = 0;
  int hi = rows;
  const int key_columns = cols - result_columns;
  if (key_columns > 0 && (keys == nullptr || ops == nullptr)) return miss();
  for (int i = 0; i < key_columns; ++i) {
    const field_view view{fetch, i, &keys[i]};
    if (!apply_operator(view, ops[i], row_flags, row_flags, lo, hi)) return miss();
  }
  const int r = first_flagged(row_flags, lo, hi);
  if (r < 0) return miss();
  fetch(r, key_columns + (result_column - 1), out);
  if (out->type == FIELD_TEXT) field_dup_text(out);
  return 0;
}
