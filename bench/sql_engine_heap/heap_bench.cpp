// Heap benchmarks: hpNew/hpDelete of small blocks against malloc/free, and
// a compaction that moves 100,000 live objects (each with a raw buffer and a
// link to re-point) after every other object of 200,000 was freed; the
// small blocks also from 2 to 8 threads at once, outside native calls (each
// through the heap mutex) and inside them (each thread's own cache), and
// the thousands of blocks of a query's rows made in one call and dropped in
// the next.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/heap/heap_object.h"
#include "sql_engine/foundation/terms/jni_guard.h"

namespace lomasql {
namespace {

void BM_HpNewDelete(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(64);
  for (auto _ : state) {
    for (void*& b : blocks) b = Heap::hpNew(size);
    for (void* b : blocks) Heap::hpDelete(b);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
}
BENCHMARK(BM_HpNewDelete)->Arg(8)->Arg(24)->Arg(64)->Arg(200);
// The same from several threads at once: outside a native call every
// allocation and release takes the heap's one mutex, so threads that
// allocate together take turns.
BENCHMARK(BM_HpNewDelete)->Arg(24)->ThreadRange(2, 8)->UseRealTime();

// As a native does: the blocks of each round made and dropped inside one
// native call (the guard's enter and leave counted in).
void BM_HpNewDeleteInCall(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(64);
  for (auto _ : state) {
    JniFrame call;
    for (void*& b : blocks) b = Heap::hpNew(size);
    for (void* b : blocks) Heap::hpDelete(b);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
}
BENCHMARK(BM_HpNewDeleteInCall)->Arg(24)->ThreadRange(1, 8)->UseRealTime();

// A query's rows as a range of keys makes them: thousands of blocks made in
// one call and dropped in a later one. 4,000 of 24 bytes stay within what a
// thread's cache keeps; 40,000 pass in part through the heap in batches.
void BM_HpBurstInCalls(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    {
      JniFrame call;
      for (void*& b : blocks) b = Heap::hpNew(size);
    }
    JniFrame call;
    for (void* b : blocks) Heap::hpDelete(b);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
}
BENCHMARK(BM_HpBurstInCalls)->Args({24, 4000})->Args({24, 40000})->ThreadRange(1, 8)->UseRealTime();

void BM_MallocFree(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(64);
  for (auto _ : state) {
    for (void*& b : blocks) {
      b = std::malloc(size);
      benchmark::DoNotOptimize(b);
    }
    for (void* b : blocks) std::free(b);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
}
BENCHMARK(BM_MallocFree)->Arg(8)->Arg(24)->Arg(64)->Arg(200);
BENCHMARK(BM_MallocFree)->Arg(24)->ThreadRange(2, 8)->UseRealTime();

class BenchNode : public HeapObject {
 public:
  BenchNode(BenchNode* next) : next_(next), text_(static_cast<char*>(Heap::hpNew(16))) { text_[0] = 'x'; }
  ~BenchNode() override { Heap::hpDelete(text_); }
  void relocate() override {
    Heap::hpRelocate(&next_);
    Heap::hpRelocate(&text_);
  }
  BenchNode* next_;
  char* text_;
};

BenchNode* g_chain = nullptr;
void relocateChain() { Heap::hpRelocate(&g_chain); }

void BM_Compact100kLiveObjects(benchmark::State& state) {
  static ClsInitializer hook(relocateChain);
  const int live = 100000;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<BenchNode*> doomed;
    doomed.reserve(live);
    for (int i = 0; i < live; ++i) {
      doomed.push_back(new BenchNode(nullptr));
      g_chain = new BenchNode(g_chain);
    }
    for (BenchNode* d : doomed) delete d;
    state.ResumeTiming();
    Heap::hpCompact();
    state.PauseTiming();
    while (g_chain != nullptr) {
      BenchNode* next = g_chain->next_;
      delete g_chain;
      g_chain = next;
    }
    Heap::hpCompact();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * live);
}
BENCHMARK(BM_Compact100kLiveObjects)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lomasql
