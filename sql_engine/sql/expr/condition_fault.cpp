// The per-thread pending condition error (condition_fault.h). Kept as plain
// text, not as an engine-heap object, so that a compaction between calls
// cannot leave it dangling.
#include "sql_engine/sql/expr/condition_fault.h"

#include <cstdint>
#include <string>

#include "sql_engine/foundation/platform/thread_end.h"

namespace lomasql {

namespace {
struct PendingError {
  bool pending = false;
  int32_t code = 0;
  std::string text;
  std::string detail;
};
PendingError& pending() { return PerThread<PendingError>::get(); }
}  // namespace

void setConditionError(const SQLErr* error) {
  PendingError& p = pending();
  if (p.pending) return;
  p.pending = true;
  p.code = error != nullptr ? error->code() : -1;
  p.text = error != nullptr && error->text() != nullptr ? error->text() : "subquery failed";
  p.detail = error != nullptr && error->detail() != nullptr ? error->detail() : "";
}

SQLErr* takeConditionError() {
  PendingError& p = pending();
  if (!p.pending) return nullptr;
  auto* err = new SQLErr(p.code, p.text.c_str(), p.detail.empty() ? nullptr : p.detail.c_str());
  clearConditionError();
  return err;
}

bool conditionErrorPending() { return pending().pending; }

// Most walks begin and end with nothing pending: then nothing is built and
// assigned (the texts are read only while one is pending).
void clearConditionError() {
  PendingError& p = pending();
  if (p.pending) p = PendingError{};
}

}  // namespace lomasql
