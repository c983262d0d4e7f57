// SQLRecoveryFile: the redo log of a commit, "sql" + five digits + ".rcv" in
// the database directory. A commit writes every change buffer of its
// transaction into it, then applies the buffers to the table files, then
// clears it; while a log is present the directory stays closed until the
// recover operation has replayed it.
//
// Layout: a 32-byte header (all zero: clean; 24 bytes 0xFF, the big-endian
// byte sum and total length of the blocks: a log), then one block per change
// buffer from offset 32, each padded to a multiple of 16 bytes. The file is
// never truncated: bytes behind the log are leftovers and never read.
//
// Contracts:
//  - A log on disk always stands for complete blocks, and is on disk before
//    write() returns. A log that fits in one 512-byte sector, header
//    included, is written as that one sector and synced once (a sector
//    reaches the disk whole or not at all); a longer one puts its blocks on
//    disk before the header that makes them a log.
//  - clear() puts the zero header on disk before it returns.
//    clearApplied() only writes it, for a log whose changes are already on
//    disk in the tables: a crash before settle() may leave the log, whose
//    replay then writes those same changes again, which redo does without
//    harm as long as nothing else changed those tables since. The caller
//    (the directory's log registry) settles such a clear before anything
//    else may write those tables: a commit of one of them through another
//    log file, statements that rewrite tables outside the log, recovery,
//    closing. The next write() of the same file supersedes it. The object
//    keeps the names of the tables the cleared log named (as its blocks
//    name them, which is what a replay would open) for that test; a clear
//    of a log not written through this object names every table.
//  - The file is kept at least kPreallocated bytes long, so that small logs
//    never change its size.
//  - read() sums the whole log and compares sum and length before it trusts
//    any count inside it, and bounds every count by the bytes left. A log
//    that never became complete (file shorter than its header or its length,
//    or a torn header whose sum does not match) was never applied: read()
//    loads nothing from it and reports it by discardedIncomplete(); a
//    complete log whose sum does not match is damaged (808).
//  - The file is created with mode 0600. Values of an enciphered table are
//    written enciphered with the table's encoder, never in clear.
//  - The object holds its store file through a SystemPtr (system memory) and
//    keeps it open until it is destroyed. The driver hands the object to one
//    commit at a time (in-use flag); its own mutex only lets another commit
//    settle a pending clear while the holder works. Whether a clear may be
//    pending reads without the mutex (clearPending()), so a commit that
//    finds none never waits for the file's holder.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/heap/system_ptr.h"
#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {

class File;
class SQLEncoder;
class SQLErr;
class SQLTables;
class SQLTerms;
class SQLVirtualFile;
class Vector;

// What replaying a log needs of the table directory: the tables named in its
// blocks, opened for replay. Lives in the caller's frame.
class ReplayTables {
 public:
  virtual ~ReplayTables() = default;
  // Opens the table of that (upper-case) name for replay and lends its
  // column list (the hidden record-number column included) and its encoder
  // (none for a plain table) until closeTable(); false when it cannot.
  virtual bool openTable(const char* name, SQLTerms** columns, SQLEncoder** encoder) = 0;
  virtual void closeTable() = 0;
  // The record count of the open table: a block naming more base records
  // than the table holds is damaged. The default knows no bound.
  virtual uint32_t recordCount() { return UINT32_MAX; }
};

class SQLRecoveryFile : public SQLTerm {
 public:
  static constexpr uint32_t kHeaderSize = 32;
  static constexpr uint32_t kPreallocated = 4096;

  // A closed file for the directory of url (prefix + ":" + directory).
  SQLRecoveryFile(const char* url, const char* prefix, uint32_t number);
  ~SQLRecoveryFile() override;  // closes the file
  SQLRecoveryFile(const SQLRecoveryFile&) = delete;
  SQLRecoveryFile& operator=(const SQLRecoveryFile&) = delete;
  void relocate() override;

  // The file's path: the URL's directory (the part after the prefix and its
  // colon), a separator, "sql", the number in five or more digits, ".rcv";
  // the file-name part lower-cased.
  static std::string nameFor(const char* url, const char* prefix, uint32_t number);

  const char* fileName() const;
  uint32_t number() const { return number_; }
  const char* url() const { return url_ != nullptr ? url_ : ""; }
  int32_t inUse() const { return inUse_; }
  void setInUse(int32_t flag) { inUse_ = flag; }
  // 1 when url equals the stored URL ignoring case.
  int isFor(const char* url) const;

  // 1 when the header is all zero (or the file is empty), else 0.
  int isClean();
  // After isClean() or another operation failed to open the file for what
  // stands under its name (a link, no regular file: see os_file.h), the
  // 808 that says so; else none.
  SQLErr* openRefusal();
  // Writes the log of the change buffers of the synchronizers in the list
  // (those without buffer are skipped); none when it is on disk, else 808.
  SQLErr* write(SQLTerms* synchronizers);
  // The same for a Vector of SQLVirtualFile (borrowed), in order.
  SQLErr* writeBuffers(Vector* buffers);
  // Reads the log into new change buffers appended to out (owned by the
  // caller); none when the whole log was read (also for a clean or
  // discarded file), else 808 or 809.
  SQLErr* read(Vector* out, ReplayTables* tables);
  // The same, opening the tables through a table directory (each opened
  // afresh without its index, as replay needs).
  SQLErr* read(Vector* out, SQLTables* tables);
  // Whether the last read() found a log that never became complete.
  int discardedIncomplete() const { return discarded_; }
  // Makes the header all zero on disk; none, or 808.
  SQLErr* clear();
  // Makes the header all zero for every reader at once but leaves putting
  // it on disk to settle() (see the contracts); none, or 808.
  SQLErr* clearApplied();
  // Whether a clearApplied() is not yet on disk, read without the file's
  // mutex: a clear made by a commit that gave the log back before the
  // caller's look (under the driver's lock) is seen.
  int clearPending() const { return clearPending_.load(std::memory_order_acquire); }
  // Whether a clearApplied() not yet on disk is of a log naming one of
  // tables (table names, compared as the file system opens them, ignoring
  // case). Read without the file's mutex, as clearPending().
  int clearPendingFor(const std::vector<std::string>& tables);
  // The names of the tables whose change buffers write() puts into a log,
  // in its order.
  static std::vector<std::string> tablesOf(SQLTerms* synchronizers);
  // Puts a pending clear on disk; none, or 808.
  SQLErr* settle();
  // Puts what the file holds on disk, whoever wrote it (a process that
  // ended before its clear reached the disk); nothing for a missing file.
  SQLErr* syncExisting();

 private:
  int openFile();
  SQLErr* systemError(const char* text) const;

  uint32_t number_;
  char* url_;               // owned heap copy
  int32_t inUse_;
  int32_t discarded_;       // the last read() discarded an incomplete log
  std::atomic<int32_t> clearPending_;  // a clearApplied() not yet on disk; set and reset under mutex_
  FastMutexSem mutex_;      // file operations; the clear bookkeeping
  // The tables of the last log written (under mutex_), and of the log whose
  // clear is pending (set with clearPending_ under pendingMutex_ as well,
  // which is never held across a file operation).
  SystemPtr<std::vector<std::string>> written_;
  SystemPtr<std::vector<std::string>> pendingTables_;
  bool writtenKnown_;       // written_ holds what the file's log names
  bool pendingAnyTable_;    // the pending clear's log named unknown tables
  FastMutexSem pendingMutex_;
  SystemPtr<File> file_;    // the log file, in system memory
};

}  // namespace lomasql
