// Process-wide counters behind the file layer's fault injection.
#include "sql_engine/foundation/store/file_faults.h"

#include <atomic>

namespace lomasql::file_faults {
namespace {
std::atomic<uint32_t> armedOps{0};
std::atomic<int64_t> seen{0};
std::atomic<int64_t> failNumber{0};
std::atomic<bool> failSticky{false};
}  // namespace

void arm(uint32_t ops, int64_t failAt, bool sticky) {
  seen = 0;
  failNumber = failAt;
  failSticky = sticky;
  armedOps = ops;
}

void disarm() { armedOps = 0; }

int64_t count() { return seen.load(); }

bool shouldFail(Op op) {
  if ((armedOps.load(std::memory_order_relaxed) & op) == 0) return false;
  int64_t n = ++seen;
  int64_t at = failNumber.load();
  if (at <= 0) return false;
  return n == at || (failSticky.load() && n > at);
}

}  // namespace lomasql::file_faults
