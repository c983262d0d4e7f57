// Warning and repair lines of the store layer, written to standard error.
// Contract: warning() ends its line with a line feed and never stops the
// process; repair() writes the text as given (it carries its own line end).
#pragma once

#include <string>

namespace lomasql::store_diag {

void warning(const std::string& line);
void repair(const std::string& text);

}  // namespace lomasql::store_diag
