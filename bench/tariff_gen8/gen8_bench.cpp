// Speed of the tarvo8 kernel: a range accessor over a long table, the exact
// search of the largest premium table, and whole calculations in both forms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gen8_tables.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/model.h"
#include "tariff_gen8/model_run.h"

namespace {

// Arguments for one accessor call. The pointers lead into this object's own `values`, so writing a
// value is enough to change a key. Do not copy a `keys`: the pointers of the copy would still lead
// to the values of the first object.
struct keys {
  double values[KEY_SLOT_COUNT] = {};
  const double* pointers[KEY_SLOT_COUNT];
  std::vector<uint8_t> flags = std::vector<uint8_t>(kRowFlagsBytes);
  error_record error;
  keys() {
    for (int i = 0; i < KEY_SLOT_COUNT; ++i) pointers[i] = &values[i];
  }
};

void BM_RangeLookupLongTable(benchmark::State& state) {
  keys k;
  const int rows = gen8_tables::range_lookup8_0013_rows;
  int r = 0;
  for (auto _ : state) {
    // Rows are three values wide and the first one serves as the key, so row 2 takes its key from
    // index 6.
    k.values[KS_AUFBAUART_NORK] = tarvo8_table_range_lookup8_0013[3 * r];
    benchmark::DoNotOptimize(range_lookup8_0014(k.pointers, k.flags.data(), &k.error));
    // Stepping by 97 scatters the keys over the table instead of repeating one scan length. As 97
    // is prime, each row gets its turn unless the row count is a multiple of 97.
    r = (r + 97) % rows;
  }
}
BENCHMARK(BM_RangeLookupLongTable);

void BM_ExactLookupLargestTable(benchmark::State& state) {
  // The order must match the first eight columns of the table, because the loop below pairs slot i
  // with column i.
  keys k;
  const key_slot slots[] = {KS_SPARTE, KS_DA, KS_WKZ, KS_TARIFGRUPPE_NUM, KS_REGIONALKLASSE_MOD,
                            KS_WAGNISSTAeRKE, KS_WOHNEIGENTUMS_FAKTOR, KS_FAHRLEISTUNG};
  const int rows = gen8_tables::VKSatzart451PKW_rows;
  int r = 0;
  for (auto _ : state) {
    // A row has nine values, of which the first eight are keys. For r = 2 the loop reads indexes
    // 18 to 25 and leaves 26 out, so the search is given the keys of an existing row.
    for (int i = 0; i < 8; ++i) k.values[slots[i]] = tarvo8_table_VKSatzart451PKW[9 * r + i];
    benchmark::DoNotOptimize(VKSatzart451PKW_Basispraemie(k.pointers, k.flags.data(), &k.error));
    r = (r + 7919) % rows;
  }
}
BENCHMARK(BM_ExactLookupLargestTable);

// A tariff-2009 liability contract that passes every rule.
std::vector<double> base_case() {
  // Slots not listed stay 0, which the adjustment case relies on when it adds slot 106.
  std::vector<double> in(kInputSlots, 0.0);
  const std::pair<int, double> values[] = {{0, 15}, {1, 5}, {2, 50}, {3, 10}, {4, 5}, {6, 12000}, {8, 2},
                                           {10, 5}, {13, 61}, {15, 1}, {47, 1}, {48, 20100101}, {27, 291},
                                           {28, 79}, {55, 19700101}, {57, 20050101}, {89, 250}, {96, 8}};
  for (const auto& [slot, v] : values) in[slot] = v;
  return in;
}

void BM_CalculationNumeric(benchmark::State& state) {
  std::vector<double> in = base_case();
  double out[3];
  char message[kMessageBytes];
  int32_t code = 0;
  for (auto _ : state) benchmark::DoNotOptimize(calc_model(in.data(), out, &code, message));
  // Checked once after the loop, so a rejected contract is reported as an error and its shorter
  // run is not taken for a full calculation.
  if (code != 0) state.SkipWithError("the benchmark case must pass");
}
BENCHMARK(BM_CalculationNumeric);

// Differs from the numeric case in three slots, so the gap between the two timings reflects all of
// them: 48 goes from 20100101 to 20190101, 106 from 0 to 28, and 4 from 5 to 3.
void BM_CalculationWithAdjustment2019(benchmark::State& state) {
  std::vector<double> in = base_case();
  in[48] = 20190101;   // premium date 2019
  in[106] = 28;        // change reason: the yearly adjustment runs
  in[4] = 3;
  double out[3];
  char message[kMessageBytes];
  int32_t code = 0;
  for (auto _ : state) benchmark::DoNotOptimize(calc_model(in.data(), out, &code, message));
}
BENCHMARK(BM_CalculationWithAdjustment2019);

// The same contract as in the numeric case, passed as fields. The conversion happens before the
// timed loop, so only the calculation is measured.
void BM_CalculationFields(benchmark::State& state) {
  const std::vector<double> numbers = base_case();
  std::vector<field> in(kInputSlots);
  for (int i = 0; i < kInputSlots; ++i) {
    // Clearing the whole field first leaves its type and capacity 0; the bits of the double then
    // go into the payload unconverted.
    std::memset(&in[i], 0, sizeof(field));
    std::memcpy(in[i].payload, &numbers[i], 8);
  }
  field out[3] = {};
  char message[kMessageBytes];
  int32_t code = 0;
  for (auto _ : state) benchmark::DoNotOptimize(calc_model_fields(in.data(), out, &code, message));
}
BENCHMARK(BM_CalculationFields);

}  // namespace
