// ClsInitializer: relocation hook registration and class initialisers.
#include "sql_engine/foundation/heap/cls_initializer.h"

#include <cstdlib>

#include "sql_engine/foundation/heap/diag_stream.h"

namespace lomasql {

// The heap links hook_ itself into its list, newest first, so a hook registered later runs earlier
// in a compaction.
ClsInitializer::ClsInitializer(void (*hook)()) : hook_{nullptr, hook} { Heap::hpAddHook(&hook_); }

ClsInitializer::ClsInitializer(const char* className, int (*initializer)()) : hook_{nullptr, nullptr} {
  if (initializer() == 0) reportFailure("initialize failed", className);
}

void ClsInitializer::reportFailure(const char* text, const char* className) {
  // endLine already ends the process for kFatal; the abort behind it keeps the noreturn promise,
  // which endLine's declaration does not make.
  diag().write("ClsInitializer::ct, ").write(className).write(" : ").write(text).endLine(DiagStream::kFatal);
  std::abort();
}

}  // namespace lomasql
