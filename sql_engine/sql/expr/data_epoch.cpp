// The stamp of data_epoch.h.
#include "sql_engine/sql/expr/data_epoch.h"

#include <atomic>

#include "sql_engine/foundation/platform/hot_tls.h"

namespace lomasql::data_epoch {

namespace {
std::atomic<uint64_t> count{1};

// Run numbers: each thread takes blocks of kRunBlock from one shared
// count, one step of it a kRunBlock runs, and gives them out in turn.
constexpr uint64_t kRunBlock = 1024;
std::atomic<uint64_t> runBlocks{0};
LOMASQL_HOT_TLS thread_local uint64_t t_run = 0;     // the thread's last number, 0 before its first
LOMASQL_HOT_TLS thread_local uint64_t t_runEnd = 0;  // the last number of its block
}  // namespace

void advanceRun() {
  if (t_run == t_runEnd) {
    t_run = runBlocks.fetch_add(kRunBlock, std::memory_order_relaxed);
    t_runEnd = t_run + kRunBlock;
  }
  ++t_run;
}

Stamp current() {
  if (t_run == 0) advanceRun();  // no two threads share a number, not even the first
  return Stamp{count.load(std::memory_order_acquire), t_run};
}

void advance() { count.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace lomasql::data_epoch
