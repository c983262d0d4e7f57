// The per-thread pending condition error (condition_fault.h). Kept as plain
// text, not as an engine-heap object, so that a compaction between calls
// cannot leave it dangling.
#include "sql_engine/sql/expr/condition_fault.h"

#include <cstdint>
#include <string>

namespace lomasql {

namespace {
struct PendingError {
  bool pending = false;
  int32_t code = 0;
  std::string text;
  std::string detail;
};
thread_local PendingError t_pending;
}  // namespace

void setConditionError(const SQLErr* error) {
  if (t_pending.pending) return;
  t_pending.pending = true;
  t_pending.code = error != nullptr ? error->code() : -1;
  t_pending.text = error != nullptr && error->text() != nullptr ? error->text() : "subquery failed";
  t_pending.detail = error != nullptr && error->detail() != nullptr ? error->detail() : "";
}

SQLErr* takeConditionError() {
  if (!t_pending.pending) return nullptr;
  auto* err = new SQLErr(t_pending.code, t_pending.text.c_str(),
                         t_pending.detail.empty() ? nullptr : t_pending.detail.c_str());
  clearConditionError();
  return err;
}

bool conditionErrorPending() { return t_pending.pending; }

// Most walks begin and end with nothing pending: then nothing is built and
// assigned (the texts are read only while one is pending).
void clearConditionError() {
  PendingError& pending = t_pending;
  if (pending.pending) pending = PendingError{};
}

}  // namespace lomasql
