// Calls per second per thread of each kernel library's tarvo_msg on every
// sample contract of tools/samples (<library>_*.txt, and kin.txt on all
// three), on 1, 2, 4 and 8 threads. Calls share nothing, so the rate per
// thread shows how well the kernels scale. A contract the placeholder tables
// reject is still measured and named "(rejected, code N)".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel_library.h"

namespace {

struct kernel {
  const char* prefix;  // sample files of this kernel start with prefix + '_'
  const char* library;
};

constexpr kernel kKernels[] = {
    {"tarvo", TARVO_LIBRARY}, {"tarvo8", TARVO8_LIBRARY}, {"tarvokf", TARVOKF_LIBRARY}};

void calls(benchmark::State& state, kernel_msg_fn call, std::array<double, 121> in) {
  double out[3];
  char message[401];
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(in.data(), 121, out, 3, message, sizeof message));
    benchmark::ClobberMemory();
  }
  // Summed over the threads and divided by their summed time: the rate of
  // one thread.
  state.counters["calls/s/thread"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void register_sample(const kernel& k, kernel_msg_fn call, const std::filesystem::path& file) {
  std::array<double, 121> in{};
  if (!read_sample(file.string(), in)) return;
  double out[3];
  char message[401];
  const int32_t code = call(in.data(), 121, out, 3, message, sizeof message);
  std::string name = std::string(k.prefix) + "/" + file.stem().string();
  if (code != 0) name += " (rejected, code " + std::to_string(code) + ")";
  benchmark::RegisterBenchmark(name.c_str(), calls, call, in)
      ->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
}

const int registered = [] {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(KERNEL_SAMPLES_DIR)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const kernel& k : kKernels) {
    const kernel_msg_fn call = load_kernel_msg(k.library);
    if (call == nullptr) continue;
    const std::string own = std::string(k.prefix) + "_";
    for (const auto& file : files) {
      const std::string name = file.filename().string();
      if (name.rfind(own, 0) == 0 || name == "kin.txt") register_sample(k, call, file);
    }
  }
  return 0;
}();

}  // namespace
