// The calling thread's innermost run and its cancel bit.
#include "sql_engine/sql/exec/run_cancel.h"

#include "sql_engine/foundation/platform/hot_tls.h"

namespace lomasql::run_cancel {
namespace {

struct RunWord {
  const std::atomic<uint32_t>* word = nullptr;
  uint32_t bit = 0;
};
LOMASQL_HOT_TLS thread_local RunWord t_run;

}  // namespace

bool currentRunCancelled() {
  const RunWord& run = t_run;
  return run.word != nullptr && (run.word->load(std::memory_order_acquire) & run.bit) != 0;
}

bool inRun() { return t_run.word != nullptr; }

Scope::Scope(const std::atomic<uint32_t>* word, uint32_t bit) : outerWord_(t_run.word), outerBit_(t_run.bit) {
  t_run = RunWord{word, bit};
}

Scope::~Scope() { t_run = RunWord{outerWord_, outerBit_}; }

}  // namespace lomasql::run_cancel
