// Per-thread cell of the pending value fault (see value_fault.h).
#include "sql_engine/foundation/values/value_fault.h"

#include "sql_engine/foundation/platform/hot_tls.h"

namespace lomasql {

namespace {
LOMASQL_HOT_TLS thread_local ValueFault t_fault = {0, nullptr};
}  // namespace

// Only the pointer is stored, so the text must outlive the fault. A later fault replaces a pending
// one.
void setValueFault(int32_t code, const char* text) { t_fault = {code, text}; }

ValueFault takeValueFault() {
  // Copied before the reset, so a fault is handed out once.
  ValueFault f = t_fault;
  t_fault = {0, nullptr};
  return f;
}

ValueFault peekValueFault() { return t_fault; }

void clearValueFault() { t_fault = {0, nullptr}; }

void faultNumericOverflow() { setValueFault(valuefault::kNumericOverflow, "Numeric Overflow"); }

void faultResultTooLarge() { setValueFault(valuefault::kResultTooLarge, "Result too large"); }

bool grownTextFits(uint64_t resultBytes, uint64_t operandBytes) {
  // The second test lets an operand already over the limit keep its size: 20 MiB may become 18
  // MiB, but 12 MiB may not become 17 MiB.
  if (resultBytes <= kMaxGrownTextBytes || resultBytes <= operandBytes) return true;
  faultResultTooLarge();
  return false;
}

void faultInternal(const char* text) { setValueFault(valuefault::kInternalError, text); }

}  // namespace lomasql
