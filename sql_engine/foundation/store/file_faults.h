// Fault injection for the file layer, for tests: makes the n-th write, flush,
// rename, copy, remove, create or close (counted from arm()) fail as a full
// disk would. A close that fails has released its descriptor all the same,
// as a POSIX close that reports an error has.
//
// Power-cut mode (armPowerCut) simulates the machine losing power: writes
// and flushes are counted, and from operation number cutAt on every file
// operation fails, as nothing runs any more. Until then each write is
// journalled with the bytes it replaced, and a flush of a file forgets the
// file's journal (its content is on disk). applyPowerCut() then leaves every
// file as a disk may after such a cut: what was flushed, plus a prefix of
// the later writes in their order, the first write left out torn at 512-byte
// sectors (each of its sectors either written or not); or, in any order,
// each 512-byte sector on its own with any prefix of its later writes.
//
// Kill mode (armKill) simulates the process being killed: every operation
// (write-backs of cached pages included) is counted, and the process kills
// itself just before operation number killAt; what it wrote before stays in
// the system's cache, as after a real kill.
//
// Contract: process-wide and not meant for concurrent use; disarmed by default,
// when it costs one relaxed atomic load per operation. Renames, removals and
// file creations count as durable at once in power-cut mode.
#pragma once

#include <cstdint>
#include <string>

namespace lomasql::file_faults {

// kWriteBack: a transfer of cached pages to their file (page_cache.h); it is
// not part of kAll and is never counted in power-cut mode, where it fails
// only once the power is cut (the cut points are the callers' writes and flushes).
// kClose: the close of a descriptor of a File (or of a copy's target); not
// part of kAll either.
enum Op : uint32_t { kWrite = 1, kFlush = 2, kRename = 4, kCopy = 8, kRemove = 16, kCreate = 32,
                     kAll = 63, kWriteBack = 64, kClose = 128 };

// From now on count operations of the kinds in ops; operation number failAt
// (1-based) fails, and with sticky every later one too. failAt 0 only counts.
void arm(uint32_t ops, int64_t failAt, bool sticky);
void disarm();
// Operations of the armed kinds seen since arm().
int64_t count();
// Those of them of one kind.
int64_t countOf(Op op);
// Called by the file layer before an operation: true when it must fail.
bool shouldFail(Op op);

// ---- power-cut mode ----
constexpr uint32_t kSectorSize = 512;

// Counts the operations of the kinds in cutOps (writes and flushes unless
// told) from now on; operation number cutAt (1-based) and every file
// operation after it fail. cutAt 0 only counts and journals. Counting
// renames, removals, copies and creations too puts a cut before each of them.
void armPowerCut(int64_t cutAt, uint32_t cutOps = kWrite | kFlush);
bool powerIsCut();
// The file layer: before a write of count bytes at offset (-1: the
// descriptor's position) to the open descriptor fd of the named file, and
// after a successful flush of it. Both do nothing outside power-cut mode.
void journalWrite(int fd, const std::string& name, int64_t offset, const void* data, int32_t count);
void journalFlush(const std::string& name);

struct PowerCutResult {
  uint32_t files = 0;        // files that had unflushed writes
  uint32_t writesKept = 0;   // unflushed writes that reached the disk whole
  uint32_t writesLost = 0;   // unflushed writes that did not (the torn one included)
  uint32_t tornSectors = 0;  // sectors of the torn write that reached the disk
};
// How the writes since a file's last flush reach its disk.
enum class Order {
  kInOrder,   // a prefix of them, the first one left out torn at sectors
  kAnyOrder,  // sector by sector: each sector keeps the bytes of its last
              // flush or of a prefix of the later writes to it (a disk that
              // writes back its cache in any order)
  kFlushedOnly,  // none of them: each file as its last flush left it
};

// Rewrites each file that had unflushed writes to what the disk may hold
// after the cut, choosing the prefix and the torn sectors from seed; then
// forgets the journals and disarms. Call it with every File of those files
// closed or no longer written.
PowerCutResult applyPowerCut(uint64_t seed, Order order = Order::kInOrder);

// ---- kill mode ----
// Counts every operation from now on (count() tells how many); just before
// operation number killAt (1-based) the process kills itself with SIGKILL.
// killAt 0 only counts. For a child process of a test.
void armKill(int64_t killAt);

}  // namespace lomasql::file_faults
