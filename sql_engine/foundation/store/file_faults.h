// Fault injection for the file layer, for tests: makes the n-th write, flush,
// rename, copy or remove (counted from arm()) fail as a full disk would.
// Contract: process-wide and not meant for concurrent use; disarmed by default,
// when it costs one relaxed atomic load per operation.
#pragma once

#include <cstdint>

namespace lomasql::file_faults {

enum Op : uint32_t { kWrite = 1, kFlush = 2, kRename = 4, kCopy = 8, kRemove = 16, kCreate = 32,
                     kAll = 63 };

// From now on count operations of the kinds in ops; operation number failAt
// (1-based) fails, and with sticky every later one too. failAt 0 only counts.
void arm(uint32_t ops, int64_t failAt, bool sticky);
void disarm();
// Operations of the armed kinds seen since arm().
int64_t count();
// Called by the file layer before an operation: true when it must fail.
bool shouldFail(Op op);

}  // namespace lomasql::file_faults
