// Syncs of several descriptors at once, for a commit whose files the device
// can put on the disk together. The calling thread syncs the first
// descriptor; the others go to helper threads that live as long as the
// process, so that a commit starts no thread of its own (a thread start
// and its teardown cost more than a sync's wait on a busy machine).
//
// Contracts:
//  - syncAtOnce returns when every sync has returned; ok[i] says whether
//    descriptor i reached the disk. No sync is left running behind it.
//  - When no helper is free the caller runs the waiting syncs itself, so a
//    commit never waits behind another connection's syncs, and it is never
//    slower than syncing one descriptor after the other.
//  - The helpers are made on first use, at most kMaxHelpers, and never end;
//    they hold no descriptor between requests. Safe from any thread.
#pragma once

#include <cstdint>

namespace lomasql::sync_helpers {

// Puts one descriptor's data on the disk; true on success.
using SyncFunction = bool (*)(int fd);

constexpr uint32_t kMaxHelpers = 4;

// sync(fds[i]) for i < count, overlapping; the outcomes in ok[0..count).
void syncAtOnce(const int* fds, bool* ok, uint32_t count, SyncFunction sync);

}  // namespace lomasql::sync_helpers
