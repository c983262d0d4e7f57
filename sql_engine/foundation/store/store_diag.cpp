// The store layer's warning lines go through the foundation's diagnostic
// stream; repair lines are written to standard error as they are.
#include "sql_engine/foundation/store/store_diag.h"

#include <cstdio>

#include "sql_engine/foundation/heap/diag_stream.h"

namespace lomasql::store_diag {

void warning(const std::string& line) {
  diag().writeBytes(line.data(), line.size());
  diag().endLine(DiagStream::kWarning);
}

void repair(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace lomasql::store_diag
