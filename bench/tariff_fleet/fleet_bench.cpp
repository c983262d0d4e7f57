// Calls per second of calc_model for an accepted contract of each fleet
// group. Each benchmark takes the first of its candidate contracts that the
// model accepts (the stand-in base premiums decide which), and reports an
// error when none is.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/model_interface.h"
#include "tariff_fleet/model.h"

namespace {

using contract = std::vector<std::pair<int, double>>;

// Builds the full input from a short list of slot and value pairs. The order of the two loops
// matters: the base goes in first, so a change wins over it. With {28, 58}, slot 28 ends as 58
// instead of 800, while slot 47 keeps 47. Slots named in neither list are 0.
std::array<double, kInputSlots> inputs_of(const contract& changes) {
  std::array<double, kInputSlots> in{};
  // full own-damage cover 34, generation 9, 2011, tariff group 10
  const contract base = {{0, 34},        {2, 10},  {3, 10},   {4, 999}, {28, 800}, {47, 47},
                         {48, 20110101}, {87, 10}, {89, 250}, {96, 9},  {107, 22}};
  for (const auto& [slot, value] : base) in[slot] = value;
  // Within one list the last pair for a slot wins, which is what lets with_magnitudes append its
  // pair without looking for an earlier one.
  for (const auto& [slot, value] : changes) in[slot] = value;
  return in;
}

// Searches the candidates in order before the timed loop, so rejected contracts cost no measured
// time. The order of the list therefore decides which contract is measured when several would be
// accepted.
void fleet_calls(benchmark::State& state, std::vector<contract> candidates) {
  std::array<double, kInputSlots> in{};
  bool accepted = false;
  for (const contract& c : candidates) {
    in = inputs_of(c);
    double out[kOutputSlots];
    int32_t code = -1;
    char message[kMessageBytes];
    // The return value decides acceptance. On a hit, `in` already holds the accepted contract and
    // must not be touched again before the timed loop.
    if (calc_model(in.data(), out, &code, message) == 0) {
      accepted = true;
      break;
    }
  }
  // Also reached with an empty candidate list, since `accepted` then never becomes true.
  if (!accepted) {
    state.SkipWithError("no candidate contract is accepted with these tables");
    return;
  }
  double out[kOutputSlots];
  int32_t code = 0;
  char message[kMessageBytes];
  for (auto _ : state) {
    calc_model(in.data(), out, &code, message);
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

// Returns ten copies of the contract, each with one more pair for the magnitude slot. By default
// that is slot 2, so the appended value replaces the 10 of the base. As the magnitudes ascend,
// fleet_calls settles on the smallest one that the model accepts.
std::vector<contract> with_magnitudes(const contract& c, int slot_magnitude = 2) {
  std::vector<contract> out;
  for (double m : {10.0, 13.0, 44.0, 55.0, 99.0, 100.0, 500.0, 999.0, 5000.0, 99999.0}) {
    contract v = c;
    v.push_back({slot_magnitude, m});
    out.push_back(v);
  }
  return out;
}

// The variable exists so that its initialiser runs the registrations during static initialisation,
// before the benchmarks are started; its value 0 carries no meaning.
const int registered = [] {
  // The inner braces make one candidate with no changes, so the base contract itself is measured.
  // A list without them would hold no candidate and the benchmark would be skipped.
  benchmark::RegisterBenchmark("premium_basis", fleet_calls, std::vector<contract>{{}});
  benchmark::RegisterBenchmark("agricultural", fleet_calls,
                               std::vector<contract>{{{28, 62},
                                                      {71, 3},
                                                      {96, 10},
                                                      {48, 20120101},
                                                      {107, 45},
                                                      {4, 999},
                                                      {106, 28},
                                                      {13, 1},
                                                      {99, 50001},
                                                      {18, 5}}});
  benchmark::RegisterBenchmark("car_dealer", fleet_calls,
                               std::vector<contract>{{{107, 4}, {4, 112}, {0, 14}}});
  benchmark::RegisterBenchmark(
      "zor_small_fleet", fleet_calls,
      std::vector<contract>{{{28, 59}, {107, 9}, {71, 7}, {4, 112}, {58, 25000}, {102, 5}}});
  // Twenty candidates in all: ten magnitudes with 34 in slot 0, then ten with 64. The second group
  // is tried only if the model rejects the whole first group.
  std::vector<contract> zor = with_magnitudes({{28, 58}, {71, 6}, {4, 112}, {0, 34}, {102, 5}});
  for (const contract& c : with_magnitudes({{28, 58}, {71, 6}, {4, 401}, {0, 64}}))
    zor.push_back(c);
  benchmark::RegisterBenchmark("zor", fleet_calls, zor);
  benchmark::RegisterBenchmark(
      "quorvane", fleet_calls,
      std::vector<contract>{{{107, 101}, {71, 12}, {4, 420}, {96, 7}, {48, 20090101}}});
  benchmark::RegisterBenchmark("small_fleet", fleet_calls,
                               std::vector<contract>{{{28, 5},
                                                      {71, 2},
                                                      {107, 45},
                                                      {96, 13},
                                                      {48, 20130101},
                                                      {4, 3},
                                                      {0, 14},
                                                      {2, 1},
                                                      {13, 1},
                                                      {18, 5},
                                                      {99, 10002}}});
  benchmark::RegisterBenchmark(
      "kravendo", fleet_calls,
      std::vector<contract>{{{28, 85}, {71, 11}, {107, 12}, {4, 712}, {6, 20000}, {88, 100}}});
  benchmark::RegisterBenchmark("zepho", fleet_calls,
                               with_magnitudes({{107, 7}, {71, 8}, {4, 251}}));
  return 0;
}();

}  // namespace
