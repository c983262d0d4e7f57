// Lookups of the current tariff over its largest tables: the postcode table
// (8,246 rows, linear range search), the contribution-rate scale (2,382 rows,
// two keys), the fine-regional factors (8,209 records, binary search), and
// one call of every lookup as a model call might make them.
#include <benchmark/benchmark.h>

#include <memory>

#include "tariff_current/lookups/lookup_directory.h"

namespace {

struct lookup_args {
  double values[kTableKeyVarCount] = {};
  const double* key_vars[kTableKeyVarCount];
  std::unique_ptr<uint8_t[]> row_flags = std::make_unique<uint8_t[]>(kRowFlagsBytes);
  error_record error;
  lookup_args() {
    for (int i = 0; i < kTableKeyVarCount; ++i) key_vars[i] = &values[i];
  }
  double call(tariff_lookup_fn fn) { return fn(key_vars, row_flags.get(), &error); }
};

// Postcode identity table: the key of row `row` of 8,246 (the scan runs up to
// it); -1 an unknown postcode above every listed one (the scan runs to the end).
void BM_PostcodeRangeLookup(benchmark::State& state) {
  lookup_args a;
  const int row = static_cast<int>(state.range(0));
  a.values[KV_PLZ_HALTER] = row >= 0 ? tarvo_table_range_0980[2 * row] : 100000.0;
  for (auto _ : state) benchmark::DoNotOptimize(a.call(range_lookup_0980));
}
BENCHMARK(BM_PostcodeRangeLookup)->Arg(0)->Arg(4123)->Arg(8245)->Arg(-1);

void BM_ContributionRateTwoKeys(benchmark::State& state) {
  lookup_args a;
  a.values[KV_SF_KLASSEN_KEY] = 739;
  a.values[KV_SF_KLASSE] = 6;
  for (auto _ : state) benchmark::DoNotOptimize(a.call(range_lookup_0169));
}
BENCHMARK(BM_ContributionRateTwoKeys);

void BM_FineRegionalExactLookup(benchmark::State& state) {
  lookup_args a;
  a.values[KV_PLZ_HALTER] = tarvo_table_T_Fak_Feinregio_PKW_2015[4 * 4000];
  for (auto _ : state) benchmark::DoNotOptimize(a.call(T_Fak_Feinregio_PKW_2015_Faktor_KH));
}
BENCHMARK(BM_FineRegionalExactLookup);

// Every lookup once with all keys 0: most miss early, the row-flag reset
// over each table dominates. Reported per lookup.
void BM_EveryLookupOnce(benchmark::State& state) {
  lookup_args a;
  for (auto _ : state) {
    for (const auto& entry : kTariffLookups) benchmark::DoNotOptimize(a.call(entry.fn));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kTariffLookups)));
}
BENCHMARK(BM_EveryLookupOnce);

}  // namespace

BENCHMARK_MAIN();
