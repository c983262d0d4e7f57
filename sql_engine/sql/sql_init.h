// Load-time work of the SQL layer: makes its shared nodes and registers the
// relocation hook that re-points them (and every other static heap pointer
// of the layer) after each heap compaction. Runs from the library's load
// after the foundation and values layers; tests call it after theirs.
#pragma once

namespace lomasql {

// 1 on success. Idempotent: the hook is registered once.
int sqlInitialize();

}  // namespace lomasql
