// DatabaseDirectory: what a driver knows of one database directory: its
// lock file (so no second driver, in this process or another, works in it),
// its recovery files and whether it needs recovery. Needing recovery is a
// state of the directory alone: a log that is not clean in one directory
// never stops connections or commits in another.
//
// Contracts:
//  - Every operation runs under the owning driver's lock (the driver takes
//    it); the object has no lock of its own.
//  - The error chain holds only errors that make the directory need
//    recovery (810 and the log's 808/809); while it is not empty no
//    connection is made and no recovery file is handed to a commit. It
//    keeps its first error and the most recent one; only clearErrors(),
//    which the recover operation runs first, empties it.
//  - Recovery replays every log of the directory (apply, flush), then packs
//    each table involved once (flush), and only then clears the logs: a cut
//    at any point leaves a log that replays to the same tables. A log that
//    a commit holds (in use) is left to that commit; given back not clean,
//    it makes the directory need recovery again.
//  - A commit clears its log without syncing the clear (clearApplied): the
//    log may survive a crash and replay onto tables that already hold it,
//    which is harmless while no later change of those tables could be
//    undone by it. So before a commit writes its log, every other log whose
//    pending clear is of a log naming one of the commit's tables is put on
//    disk (a later commit in the same file overwrites the old log itself;
//    the commit does this outside the driver's lock, each clear under its
//    own log's mutex), and settleLogs() does the same for all logs before
//    anything else rewrites tables (DDL, recovery) and when the directory's
//    last connection closes. A pending clear of other tables' log is left:
//    its replay after a crash writes changes those tables hold already, and
//    any later change of them settles it first. So no two logs that are
//    not clean on disk ever name one table, and the order in which a
//    recovery replays them does not matter. The first scan also syncs every
//    log file, for a process that ended before its clear reached the disk.
//  - A commit takes, of the logs no commit holds, one whose pending clear
//    names one of its tables (writing it supersedes that clear, so the
//    commits of one table keep to one log, and so do those of a connection
//    with tables of its own), else the lowest-numbered one without a pending
//    clear, else the lowest-numbered one, else a new one after the highest.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/system_ptr.h"
#include "sql_engine/foundation/terms/sql_term.h"
#include "sql_engine/jdbc/error_chain.h"

namespace lomasql {

class DirectoryLock;
class SQLErr;
class SQLFiles;
class SQLRecoveryFile;

// A passphrase a recovery opens an enciphered table with, as PASSPHRASE
// 'text' FOR table sets it for a connection (table none: the passphrase of
// every table without one of its own). The caller owns and wipes the texts.
struct RecoveryPassphrase {
  const char* table;
  const char* passphrase;
};

class DatabaseDirectory : public SQLTerm {
 public:
  // url: the normalised URL, "JDBC:ODBC:LOMA:" + directory with '/'
  // separators and one trailing '/'.
  explicit DatabaseDirectory(const char* url);
  ~DatabaseDirectory() override;  // releases the lock file and the logs
  DatabaseDirectory(const DatabaseDirectory&) = delete;
  DatabaseDirectory& operator=(const DatabaseDirectory&) = delete;
  void relocate() override;

  const char* url() const { return url_; }
  // The directory for the file system: the URL's path without its trailing
  // separator ("/" stays "/").
  std::string path() const;

  // Takes the directory's lock file once; later calls answer at once.
  // None, or error 821 saying why the directory cannot be used.
  SQLErr* open();
  // open() took the lock file, and it is no longer the directory's: the
  // directory was removed, replaced or moved away since (its open files and
  // logs are the old directory's).
  bool replaced() const;
  // Looks for logs that are not clean, once (the first connect); a log
  // found puts 810 "recovery needed, error connecting" into the chain.
  void scanLogs();

  const SQLErr* errors() const { return errors_; }
  bool needsRecovery() const { return errors_ != nullptr; }
  void addError(const SQLErr& err) { addToErrorChain(&errors_, err); }
  void clearErrors();
  // Nothing of the directory is due: no recovery, no pack a recovery left
  // to do, no log a commit holds. Its lock file may then be let go.
  bool idle() const;
  // Lets the lock file go at once, for a directory the driver forgets: a
  // connect right after makes the directory anew and takes the lock again,
  // while the last user may still hold this object for a moment.
  void releaseLock();

  // A log for one commit, marked in use, chosen as the contracts say (for
  // tables none: the lowest free number, or a new one after the highest);
  // none while the directory needs recovery. tables: the names of the
  // tables the commit writes, or none for any. Every other log whose clear
  // may not be on disk and whose log names one of them goes into *toSettle
  // (a reference each): the caller puts those clears on disk after the
  // driver's lock, before it writes the log (settleForCommit), so that the
  // device waits of one commit hold up no other commit's taking or giving
  // back of a log. The caller also reads the log's header after the lock
  // (a new log's file is made then, with its syncs): a log that still
  // holds changes is given back unused (abandonRecoveryFile), never
  // written over.
  SQLRecoveryFile* acquireRecoveryFile(std::vector<SQLRecoveryFile*>* toSettle,
                                       const std::vector<std::string>* tables = nullptr);
  // The clears acquireRecoveryFile() left to the caller, put on disk
  // outside the driver's lock; their references go. None, or the first
  // error (808): the caller then gives the log back unused
  // (abandonRecoveryFile) and the directory needs recovery.
  static SQLErr* settleForCommit(std::vector<SQLRecoveryFile*>* toSettle);
  // A log taken for a commit that writes nothing, with the reason the
  // directory now needs recovery; under the driver's lock.
  void abandonRecoveryFile(SQLRecoveryFile* log, const SQLErr& why);

  // Gives the log back; one that is not clean (clean: what its holder read
  // of it before the driver's lock) makes the directory need recovery
  // (810) if nothing else does.
  void releaseRecoveryFile(SQLRecoveryFile* log, int clean);
  // Puts every pending clear of the directory's logs on disk; none, or the
  // error (808) for the caller, who hands it to the chain.
  SQLErr* settleLogs();

  // Replays, packs and clears every log of the directory (numbers 1, 2, ...
  // up to the first missing file), emptying the chain first. 1 when all
  // went through; otherwise 0, with the reason in the chain (810 when the
  // failing step reported none), so a failed recovery leaves the directory
  // closed. files: the driver's open-file registry. The directory is open
  // (open() went through).
  // held: the tables the caller holds exclusively, by their synchronizers.
  // A log naming a table not among them changes nothing, the chain
  // included: the answer is -1, with the synchronizers of the tables to be
  // held first in *wanted (a new reference each). passphrases: those the
  // enciphered tables of the logs open with (a log's values of such a table
  // cannot be read without its key), or none.
  int recover(SQLFiles* files, const SQLTerms* held, SQLTerms* wanted,
              const std::vector<RecoveryPassphrase>* passphrases = nullptr);

 private:
  int replayLogs(SQLFiles* files, const SQLTerms* held, SQLTerms* wanted,
                 const std::vector<RecoveryPassphrase>* passphrases);
  // Whether the log of that number is in use by a commit.
  bool heldByCommit(uint32_t number) const;
  // Settles the pending clear of every log but keep (none: all of them);
  // none, or the first error.
  SQLErr* settleOtherLogs(const SQLRecoveryFile* keep);

  char* url_;                     // owned heap copy of the normalised URL
  SQLErr* errors_;                // owned chain, or null
  SQLTerms* logs_;                // recovery files, one reference each, by number
  int32_t scanned_;               // scanLogs() has run
  SystemPtr<DirectoryLock> lock_; // the lock file while held, in system memory
  // Tables a recovery replayed into and has not yet packed, once their logs
  // are cleared: the replay appends records without their index keys, which
  // only the pack puts in, so the next recovery packs them still.
  SystemPtr<std::vector<std::string>> unpacked_;
};

}  // namespace lomasql
