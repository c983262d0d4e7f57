// The native-call guard's cost per call: an empty call (enter and leave), a
// call that writes a row's worth of memory first (as a getter or next does,
// so the stores are pending when the call leaves), and both from several
// threads at once, where threads sharing one counter would contend.
#include <benchmark/benchmark.h>

#include <cstring>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"

namespace lomasql {
namespace {

void BM_EmptyCall(benchmark::State& state) {
  foundationInitialize();
  for (auto _ : state) {
    JniFrame frame;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyCall)->ThreadRange(1, 4)->UseRealTime();

void BM_CallWritingARow(benchmark::State& state) {
  foundationInitialize();
  alignas(64) char row[64];
  char fill = 0;
  for (auto _ : state) {
    JniFrame frame;
    std::memset(row, ++fill, sizeof row);
    benchmark::DoNotOptimize(row);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallWritingARow)->ThreadRange(1, 4)->UseRealTime();

}  // namespace
}  // namespace lomasql
