// The calling thread's innermost run, its cancel bit and its stop at the
// heap's limit.
#include "sql_engine/sql/exec/run_cancel.h"

#include <string>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/platform/hot_tls.h"
#include "sql_engine/foundation/terms/sql_err.h"

namespace lomasql::run_cancel {
namespace {

struct RunWord {
  const std::atomic<uint32_t>* word = nullptr;
  uint32_t bit = 0;
  bool atHeapLimit = false;  // stopped by the heap's limit: counted as pending until the run ends
};
LOMASQL_HOT_TLS thread_local RunWord t_run;

}  // namespace

bool currentRunCancelled() {
  const RunWord& run = t_run;
  return run.word != nullptr && (run.atHeapLimit || (run.word->load(std::memory_order_acquire) & run.bit) != 0);
}

bool inRun() { return t_run.word != nullptr; }

void stopRunAtHeapLimit() {
  RunWord& run = t_run;
  if (run.word == nullptr || run.atHeapLimit) return;
  run.atHeapLimit = true;
  raise();  // the run's cancel checks look at its thread from now on
}

bool currentRunAtHeapLimit() { return t_run.atHeapLimit; }

SQLErr* heapLimitError() {
  const std::string detail = "the statement would take the engine heap past its limit of " +
                             std::to_string(Heap::hpLimit() / 1024) + " KB (com.loma.sql.SQL.setHeapLimitKB)";
  return new SQLErr(sqlerr::kHeapLimit, "engine heap limit reached:", detail.c_str());
}

Scope::Scope(const std::atomic<uint32_t>* word, uint32_t bit)
    : outerWord_(t_run.word), outerBit_(t_run.bit), outerAtHeapLimit_(t_run.atHeapLimit) {
  t_run = RunWord{word, bit, false};
}

Scope::~Scope() {
  if (t_run.atHeapLimit) settle();
  t_run = RunWord{outerWord_, outerBit_, outerAtHeapLimit_};
}

}  // namespace lomasql::run_cancel
