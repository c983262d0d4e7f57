// Whole tarvo8 calculations of each tariff with a premium block, on the
// sample contracts of tools/samples: calls per second of calc_model.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/model_interface.h"
#include "tariff_gen8/model.h"

namespace {

// Reads numbers separated by white space into the slots in file order. Reading stops at the first
// item that is not a number or at the end of the file, and the remaining slots stay 0. A file that
// cannot be opened gives all zeros without a message.
std::vector<double> sample(const char* name) {
  std::vector<double> in(kInputSlots, 0.0);
  const std::string path = std::string(TARVO8_SAMPLES_DIR) + "/" + name;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    for (double& x : in) {
      if (std::fscanf(f, "%lf", &x) != 1) break;
    }
    std::fclose(f);
  }
  return in;
}

// The file is read once before the timed loop.
void BM_Tariff(benchmark::State& state, const char* file) {
  const std::vector<double> in = sample(file);
  double out[3];
  char message[kMessageBytes];
  int32_t code = 0;
  for (auto _ : state) benchmark::DoNotOptimize(calc_model(in.data(), out, &code, message));
  if (code != 0) state.SkipWithError("the sample contract must run to a premium");
  // A rate counter is divided by the measured time: 1,000,000 iterations in 2 seconds show as
  // 500,000 per second.
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Tariff, tariff_2004_full_own_damage, "tarvo8_2004.txt");
BENCHMARK_CAPTURE(BM_Tariff, tariff_2008_liability, "tarvo8_2008.txt");
BENCHMARK_CAPTURE(BM_Tariff, tariff_2009_liability, "tarvo8_2009.txt");

}  // namespace
