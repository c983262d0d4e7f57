// Error codes the JDBC layer raises itself (their SQLSTATEs are in SQLErr's
// table). The texts are fixed where callers match them.
#pragma once

#include <cstdint>

namespace lomasql::jdbcerr {

constexpr int32_t kDeadlock = 807;           // 40001 "deadlock involving table" (raised by the locks)
constexpr int32_t kRecoveryFile = 808;       // the log cannot be written, read or cleared
constexpr int32_t kRecoveryFailed = 809;     // a table of a log cannot be opened
constexpr int32_t kRecoveryNeeded = 810;     // "recovery needed, error connecting/committing"
constexpr int32_t kCancelled = 820;          // HY008 "statement cancelled": the run failed and rolled back
constexpr int32_t kDirectoryInUse = 821;     // 55006 another driver or process holds the directory
constexpr int32_t kCommitFailed = 822;       // 40000 the commit could not begin; its changes rolled back
constexpr int32_t kNoQuery = 823;            // 07005 "the statement is no query": refused unrun (rows asked for)
constexpr int32_t kStatementClosed = 888;    // "statement is closed" (the code of "invalid object")

}  // namespace lomasql::jdbcerr
