// What threads at once pay for the locks of a point select: the shared hold
// of its table taken and given back (each thread a connection of its own,
// all on one table, as the users of a connection pool reading one table),
// and a FastMutexSem that every thread holds for a few list operations (a
// registry's or a file's mutex). A lock that makes threads take turns falls
// behind as threads are added; one that scales keeps the per-thread rate.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/sql/exec/table_lock.h"

namespace lomasql {
namespace {

SQLLock* g_lock = nullptr;
FastMutexSem* g_mutex = nullptr;
uint64_t g_guarded = 0;

void BM_SharedTableLock(benchmark::State& state) {
  if (state.thread_index() == 0) {
    foundationInitialize();
    g_lock = new SQLLock;
  }
  SQLTerm connection;  // the thread's own; the lock keeps no reference
  for (auto _ : state) {
    if (g_lock->lockShared(&connection) != 1) state.SkipWithError("refused");
    g_lock->releaseShared(&connection);
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    SQLTerm::release(g_lock);
    g_lock = nullptr;
  }
}
BENCHMARK(BM_SharedTableLock)->ThreadRange(1, 8)->UseRealTime();

// A hold of a few list operations, then some work of the thread's own (the
// rest of a run) before it comes again.
void BM_ContendedFastMutexSem(benchmark::State& state) {
  if (state.thread_index() == 0) g_mutex = new FastMutexSem;
  uint64_t own = 0;
  for (auto _ : state) {
    g_mutex->enter();
    for (int i = 0; i < 8; ++i) benchmark::DoNotOptimize(++g_guarded);
    g_mutex->leave();
    for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(++own);
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    delete g_mutex;
    g_mutex = nullptr;
  }
}
BENCHMARK(BM_ContendedFastMutexSem)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
}  // namespace lomasql
