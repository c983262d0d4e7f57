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
//  - Writing puts the blocks on disk (fsync) before the header that makes
//    them a log, and the header on disk before write() returns: a log header
//    on disk always stands for complete blocks.
//  - read() sums the whole log and compares sum and length before it trusts
//    any count inside it, and bounds every count by the bytes left. A log
//    that never became complete (file shorter than its header or its length,
//    or a torn header whose sum does not match) was never applied: read()
//    loads nothing from it and reports it by discardedIncomplete(); a
//    complete log whose sum does not match is damaged (808).
//  - The file is created with mode 0600. Values of an enciphered table are
//    written enciphered with the table's encoder, never in clear.
//  - The object holds its store file through a SystemPtr (system memory) and
//    keeps it open until it is destroyed. No lock of its own: the driver
//    hands the object to one commit at a time (in-use flag).
#pragma once

#include <cstdint>
#include <string>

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
};

class SQLRecoveryFile : public SQLTerm {
 public:
  static constexpr uint32_t kHeaderSize = 32;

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

 private:
  int openFile();
  SQLErr* systemError(const char* text) const;

  uint32_t number_;
  char* url_;               // owned heap copy
  int32_t inUse_;
  int32_t discarded_;       // the last read() discarded an incomplete log
  SystemPtr<File> file_;    // the log file, in system memory
};

}  // namespace lomasql
