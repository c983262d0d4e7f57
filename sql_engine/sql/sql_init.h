// Load-time work of the SQL layer: makes its shared nodes and registers the
// relocation hook that re-points them (and every other static heap pointer
// of the layer) after each heap compaction, and the heap's limit hook that
// stops a statement taking the heap past its limit. Runs from the library's
// load after the foundation and values layers; tests call it after theirs.
#pragma once

namespace lomasql {

// 1 on success. Idempotent: the hook is registered once.
int sqlInitialize();

}  // namespace lomasql
