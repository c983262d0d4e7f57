// Building the run tree of a sorted table (see sorted_table_index.h).
#include "sorted_table_index.h"

#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Every index this library has built. They live as long as the process and
// are never freed: a call may still run while the process ends (from an exit
// handler, or on a thread that exit() does not stop), after the library's
// statics are destroyed, and it must find its index as it was. The list stays
// reachable from a static, so no leak checker counts it. Made by the first
// build: a function's static runs no code when the library is loaded.
class built_indexes {
 public:
  built_indexes() = default;
  built_indexes(const built_indexes&) = delete;
  built_indexes& operator=(const built_indexes&) = delete;
  void keep(const sorted_table_index* index) {
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.push_back(index);
  }

 private:
  std::mutex mutex_;
  std::vector<const sorted_table_index*> kept_;  // owned, for the process's lifetime
};

built_indexes& built() {
  static built_indexes* const indexes = [] {
#ifdef _WIN32
    // Pinned, as the ELF libraries are by -z nodelete: a FreeLibrary would
    // strand the indexes.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&built), &self);
#endif
    return new built_indexes;
  }();
  return *indexes;
}

}  // namespace

sorted_table_index::sorted_table_index(const double* table, int rows, int cols, int levels)
    : table_(table), rows_(rows), cols_(cols), levels_(levels) {
  if (levels_ < 0) levels_ = 0;
  if (levels_ > kMaxLevels) levels_ = kMaxLevels;
  if (levels_ > cols_ - 1) levels_ = cols_ > 0 ? cols_ - 1 : 0;
  if (table_ == nullptr || rows_ <= 0) {
    rows_ = 0;
    levels_ = 0;
    return;
  }
  const auto cell = [&](int r, int c) {
    return table_[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) +
                  static_cast<std::size_t>(c)];
  };
  for (int r = 0; r < rows_; ++r) {
    // The first column in which this row leaves the previous row's run;
    // runs are measured with == as the search measures them, so -0.0 and
    // 0.0 share a run.
    int from = 0;
    if (r > 0) {
      from = levels_;
      for (int c = 0; c < levels_; ++c) {
        if (!(cell(r, c) == cell(r - 1, c))) {
          from = c;
          break;
        }
      }
    }
    // A new run in column `from` opens a new run in every later column.
    for (int c = from; c < levels_; ++c) {
      level& l = level_[c];
      l.value.push_back(cell(r, c));
      l.first.push_back(c + 1 < levels_ ? static_cast<int32_t>(level_[c + 1].value.size())
                                        : static_cast<int32_t>(r));
    }
  }
  for (int c = 0; c < levels_; ++c) {
    level_[c].first.push_back(c + 1 < levels_ ? static_cast<int32_t>(level_[c + 1].value.size())
                                              : static_cast<int32_t>(rows_));
  }
}

const sorted_table_index& lazy_table_index::build(const double* table, int rows, int cols,
                                                  int levels) const {
  const sorted_table_index* fresh = new sorted_table_index(table, rows, cols, levels);
  const sorted_table_index* expected = nullptr;
  if (index_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
    built().keep(fresh);
    return *fresh;
  }
  // Another thread published its index first: both are the same.
  delete fresh;
  return *expected;
}
