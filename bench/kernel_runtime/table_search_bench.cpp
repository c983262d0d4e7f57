// table_search on the two largest table shapes of the current tariff: an
// 8,246-row table of one key and one result column, and a 2,382-row table
// of two key columns and one result column. Each search resets the row
// flags and scans forward, so the cost grows with the position of the hit;
// the argument is that position in percent of the table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kernel_runtime/table_search.h"

namespace {

constexpr int kLargeRows = 8246;
constexpr int kWideRows = 2382;
constexpr int kWideGroups = 38;   // distinct values of the first key column

// Upper bounds 10, 20, ...: one row per bound.
std::vector<double> large_table() {
  std::vector<double> t;
  for (int r = 0; r < kLargeRows; ++r) {
    t.push_back(10.0 * (r + 1));
    t.push_back(100.0 + r);
  }
  return t;
}

// First key: a class 1..38, second key: ascending bounds inside each class.
std::vector<double> wide_table() {
  std::vector<double> t;
  for (int r = 0; r < kWideRows; ++r) {
    const int group = r * kWideGroups / kWideRows;
    t.push_back(group + 1.0);
    t.push_back(5.0 * r);
    t.push_back(1000.0 + r);
  }
  return t;
}

void BM_LargeTable_GE(benchmark::State& state) {
  const std::vector<double> table = large_table();
  std::vector<uint8_t> flags(kLargeRows);
  const int row = static_cast<int>(state.range(0) * (kLargeRows - 1) / 100);
  const table_key key{10.0 * (row + 1) - 5.0, OP_GE};
  error_record error;
  double out = 0;
  for (auto _ : state) {
    const int status =
        table_search(table.data(), kLargeRows, 2, &key, 1, 1, &out, flags.data(), &error);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out);
  }
  if (out != 100.0 + row) state.SkipWithError("wrong row");
}
BENCHMARK(BM_LargeTable_GE)->Arg(0)->Arg(50)->Arg(100);

void BM_LargeTable_EQ(benchmark::State& state) {
  const std::vector<double> table = large_table();
  std::vector<uint8_t> flags(kLargeRows);
  const int row = static_cast<int>(state.range(0) * (kLargeRows - 1) / 100);
  const table_key key{10.0 * (row + 1), OP_EQ};
  error_record error;
  double out = 0;
  for (auto _ : state) {
    const int status =
        table_search(table.data(), kLargeRows, 2, &key, 1, 1, &out, flags.data(), &error);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out);
  }
  if (out != 100.0 + row) state.SkipWithError("wrong row");
}
BENCHMARK(BM_LargeTable_EQ)->Arg(0)->Arg(50)->Arg(100);

// The common shape of a tariff lookup: class by OP_EQ, then bound by OP_GE.
void BM_WideTable_EQ_GE(benchmark::State& state) {
  const std::vector<double> table = wide_table();
  std::vector<uint8_t> flags(kWideRows);
  const int row = static_cast<int>(state.range(0) * (kWideRows - 1) / 100);
  const table_key keys[2] = {{table[row * 3], OP_EQ}, {table[row * 3 + 1] - 1.0, OP_GE}};
  error_record error;
  double out = 0;
  for (auto _ : state) {
    const int status =
        table_search(table.data(), kWideRows, 3, keys, 1, 1, &out, flags.data(), &error);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out);
  }
  if (out != 1000.0 + row) state.SkipWithError("wrong row");
}
BENCHMARK(BM_WideTable_EQ_GE)->Arg(0)->Arg(50)->Arg(100);

// OP_LE walks the runs of the first column up to the key's class.
void BM_WideTable_LE_LE(benchmark::State& state) {
  const std::vector<double> table = wide_table();
  std::vector<uint8_t> flags(kWideRows);
  const int row = static_cast<int>(state.range(0) * (kWideRows - 1) / 100);
  const table_key keys[2] = {{table[row * 3] + 0.5, OP_LE}, {table[row * 3 + 1] + 1.0, OP_LE}};
  error_record error;
  double out = 0;
  for (auto _ : state) {
    const int status =
        table_search(table.data(), kWideRows, 3, keys, 1, 1, &out, flags.data(), &error);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out);
  }
  if (out != 1000.0 + row) state.SkipWithError("wrong row");
}
BENCHMARK(BM_WideTable_LE_LE)->Arg(0)->Arg(50)->Arg(100);

void BM_LargeTable_Miss(benchmark::State& state) {
  const std::vector<double> table = large_table();
  std::vector<uint8_t> flags(kLargeRows);
  const table_key key{1e9, OP_GE};
  error_record error;
  double out = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        table_search(table.data(), kLargeRows, 2, &key, 1, 1, &out, flags.data(), &error));
  }
}
BENCHMARK(BM_LargeTable_Miss);

}  // namespace
