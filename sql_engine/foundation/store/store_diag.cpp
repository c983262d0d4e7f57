// Standard-error output of the store layer's warnings.
#include "sql_engine/foundation/store/store_diag.h"

#include <cstdio>

namespace lomasql::store_diag {

void warning(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void repair(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace lomasql::store_diag
