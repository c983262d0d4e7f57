// The state a driver keeps per database directory: lock file, logs,
// recovery.
#include "sql_engine/jdbc/database_directory.h"

#include <algorithm>
#include <string>
#include <vector>

#include "sql_engine/foundation/platform/os_file.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/file_swap.h"
#include "sql_engine/foundation/store/store_diag.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/jdbc/driver_url.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/directory_lock.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {

namespace {

bool logExists(const char* url, uint32_t number) {
  os::FileStatus st;
  return os::pathStatus(SQLRecoveryFile::nameFor(url, kUrlPrefix, number), &st);
}

// The change buffers read from the logs, freed on every path out.
struct LoadedBuffers {
  Vector buffers{keepObjects, 4};
  ~LoadedBuffers() {
    for (uint32_t i = 0; i < buffers.count(); ++i) delete static_cast<SQLVirtualFile*>(buffers.at(i));
  }
};

// The table directory recovery opens its tables through, released on every
// path out.
struct RecoveryTables {
  SQLTables* tables;
  ~RecoveryTables() { SQLTerm::release(tables); }
};

}  // namespace

DatabaseDirectory::DatabaseDirectory(const char* url)
    : url_(Heap::hpStrDup(url != nullptr ? url : "")), errors_(nullptr), logs_(new SQLTerms(deleteObjects, 2)),
      scanned_(0) {}

DatabaseDirectory::~DatabaseDirectory() {
  delete errors_;
  SQLTerm::release(logs_);
  Heap::hpDelete(url_);
}

void DatabaseDirectory::relocate() {
  SQLTerm::relocate();
  Heap::hpRelocate(&url_);
  Heap::hpRelocate(&errors_);
  Heap::hpRelocate(&logs_);
}

std::string DatabaseDirectory::path() const {
  std::string p = url_ + kUrlPrefixLength + 1;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

SQLErr* DatabaseDirectory::open() {
  if (lock_) return nullptr;
  auto* lock = new DirectoryLock;
  if (!lock->acquire(path())) {
    SQLErr* err = new SQLErr(jdbcerr::kDirectoryInUse, "database directory cannot be used:", lock->errorText().c_str());
    delete lock;
    return err;
  }
  lock_.reset(lock);
  // A file replacement a crash left half done is finished (or undone) before
  // any table of the directory is read. What cannot be settled now stays
  // marked for the next process; its tables keep their old or new files.
  // Then the temporary files of rewrites a crash cut off go: no rewrite of
  // the directory runs now, and none still needs them once every swap is
  // settled.
  if (finishSwaps(path())) removeLeftoverTemporaries(path());
  return nullptr;
}

void DatabaseDirectory::releaseLock() { lock_.reset(); }

bool DatabaseDirectory::replaced() const { return lock_ && !lock_->inPlace(path()); }

void DatabaseDirectory::scanLogs() {
  if (scanned_ != 0) return;
  scanned_ = 1;
  for (uint32_t n = 1;; ++n) {
    if (!logExists(url_, n)) return;
    auto* log = new SQLRecoveryFile(url_, kUrlPrefix, n);
    // A clear the last user left in the system's cache reaches the disk
    // before this driver changes any table the old log names.
    SQLErr* unsynced = log->syncExisting();
    const int clean = unsynced == nullptr ? log->isClean() : 0;
    SQLTerm::release(log);
    if (unsynced != nullptr) {
      addError(*unsynced);
      delete unsynced;
      return;
    }
    if (clean == 0) {
      SQLErr err(jdbcerr::kRecoveryNeeded, "recovery needed, error connecting");
      addError(err);
      return;
    }
  }
}

void DatabaseDirectory::clearErrors() {
  delete errors_;
  errors_ = nullptr;
}

bool DatabaseDirectory::idle() const {
  if (errors_ != nullptr || (unpacked_ && !unpacked_->empty())) return false;
  for (uint32_t i = 0; i < logs_->count(); ++i) {
    if (static_cast<SQLRecoveryFile*>(logs_->at(i))->inUse() != 0) return false;
  }
  return true;
}

SQLRecoveryFile* DatabaseDirectory::acquireRecoveryFile(std::vector<SQLRecoveryFile*>* toSettle,
                                                        const std::vector<std::string>* tables) {
  if (errors_ != nullptr) return nullptr;
  uint32_t highest = 0;
  SQLRecoveryFile* lowest = nullptr;         // the lowest-numbered free log
  SQLRecoveryFile* lowestSettled = nullptr;  // ... of those without a pending clear
  SQLRecoveryFile* log = nullptr;            // a free one whose pending clear names a table of the commit
  for (uint32_t i = 0; i < logs_->count(); ++i) {
    auto* candidate = static_cast<SQLRecoveryFile*>(logs_->at(i));
    if (candidate->number() > highest) highest = candidate->number();
    if (candidate->inUse() != 0) continue;
    if (lowest == nullptr || candidate->number() < lowest->number()) lowest = candidate;
    if (tables == nullptr) continue;
    if (candidate->clearPending() == 0) {
      if (lowestSettled == nullptr || candidate->number() < lowestSettled->number()) lowestSettled = candidate;
    } else if (log == nullptr && candidate->clearPendingFor(*tables) != 0) {
      log = candidate;
    }
  }
  if (log == nullptr) log = lowestSettled != nullptr ? lowestSettled : lowest;
  if (log == nullptr) {
    log = new SQLRecoveryFile(url_, kUrlPrefix, highest + 1);
    logs_->append(log);
  }
  // An older log of one of this commit's tables left behind in another
  // file must not replay after this commit's changes: its clear goes on
  // disk before this log is written. A clear that is not pending now cannot
  // become so for a log that names this commit's tables: only the holder
  // of a log clears it, and a holder at this moment holds its tables
  // exclusively, apart from ours.
  log->setInUse(1);
  for (uint32_t i = 0; i < logs_->count(); ++i) {
    auto* other = static_cast<SQLRecoveryFile*>(logs_->at(i));
    if (other == log || other->clearPending() == 0) continue;
    if (tables != nullptr && other->clearPendingFor(*tables) == 0) continue;
    toSettle->push_back(static_cast<SQLRecoveryFile*>(other->addRef()));
  }
  return log;
}

SQLErr* DatabaseDirectory::settleForCommit(std::vector<SQLRecoveryFile*>* toSettle) {
  SQLErr* first = nullptr;
  for (SQLRecoveryFile* other : *toSettle) {
    // A log its holder is writing anew waits here until that log is on
    // disk, which supersedes the old one as well.
    if (first == nullptr) first = other->settle();
    SQLTerm::release(other);
  }
  toSettle->clear();
  return first;
}

void DatabaseDirectory::abandonRecoveryFile(SQLRecoveryFile* log, const SQLErr& why) {
  addError(why);
  log->setInUse(0);
}

SQLErr* DatabaseDirectory::settleLogs() { return settleOtherLogs(nullptr); }

SQLErr* DatabaseDirectory::settleOtherLogs(const SQLRecoveryFile* keep) {
  for (uint32_t i = 0; i < logs_->count(); ++i) {
    auto* other = static_cast<SQLRecoveryFile*>(logs_->at(i));
    if (other == keep) continue;
    if (SQLErr* err = other->settle()) return err;
  }
  return nullptr;
}

void DatabaseDirectory::releaseRecoveryFile(SQLRecoveryFile* log, int clean) {
  if (log == nullptr) return;
  log->setInUse(0);
  // A log given back not clean is a commit's that failed after writing it.
  // The commit reported that before giving it back, but a recover in
  // between empties the errors and leaves the held log alone.
  if (errors_ == nullptr && clean == 0) {
    SQLErr err(jdbcerr::kRecoveryNeeded, "recovery needed, error committing", log->fileName());
    addError(err);
  }
}

bool DatabaseDirectory::heldByCommit(uint32_t number) const {
  for (uint32_t i = 0; i < logs_->count(); ++i) {
    auto* log = static_cast<SQLRecoveryFile*>(logs_->at(i));
    if (log->number() == number) return log->inUse() != 0;
  }
  return false;
}

int DatabaseDirectory::recover(SQLFiles* files, const SQLTerms* held, SQLTerms* wanted,
                               const std::vector<RecoveryPassphrase>* passphrases) {
  const int ok = replayLogs(files, held, wanted, passphrases);
  if (ok < 0) return ok;
  // A failure that reported nothing of its own still leaves logs that are
  // not clean: the directory stays closed until a recovery goes through.
  if (ok == 0 && errors_ == nullptr) {
    SQLErr err(jdbcerr::kRecoveryNeeded, "recovery needed, error during recovery");
    addError(err);
  }
  return ok;
}

int DatabaseDirectory::replayLogs(SQLFiles* files, const SQLTerms* held, SQLTerms* wanted,
                                  const std::vector<RecoveryPassphrase>* passphrases) {
  scanned_ = 1;  // what a scan would find is handled here
  // Packing renumbers records: no old log may be left to replay after it.
  if (SQLErr* err = settleLogs()) {
    clearErrors();
    addError(*err);
    delete err;
    return 0;
  }
  // A rewrite that a failing disk left half done on a held table is
  // settled before any log is read against its files or replayed into them.
  for (uint32_t i = 0; anySwapUnsettled() && held != nullptr && i < held->count(); ++i) {
    SQLSynchronizer* sync = held->at(i) != nullptr ? held->at(i)->asSynchronizer() : nullptr;
    SQLFile* file = sync != nullptr ? sync->takeFirstFile() : nullptr;
    SQLDBFFile* dbf = file != nullptr ? file->asDbfFile() : nullptr;
    std::string why;
    const bool settled = dbf == nullptr || dbf->settleSwap(&why) != 0;
    SQLTerm::release(file);
    if (!settled) {
      SQLErr err(812, "table files not settled after a failed rewrite", why.c_str());
      clearErrors();
      addError(err);
      return 0;
    }
  }
  RecoveryTables directory{new SQLTables(path().c_str(), 20, static_cast<SQLFiles*>(files->addRef()))};
  // After a restart no connection has opened an enciphered table yet, so
  // only the caller can give its key.
  if (passphrases != nullptr) {
    for (const RecoveryPassphrase& p : *passphrases) directory.tables->setPassphrase(p.passphrase, p.table);
  }
  LoadedBuffers loaded;
  std::vector<uint32_t> dirty;  // numbers of the logs that are not clean

  // Read every log before anything is applied: a damaged one stops recovery
  // with no table touched. A log a commit holds is that commit's: it is
  // writing those changes into the tables now, and holds them exclusively
  // (no log recover replays names them) until it has cleared the log or
  // failed and given it back.
  for (uint32_t n = 1; logExists(url_, n); ++n) {
    if (heldByCommit(n)) continue;
    auto* log = new SQLRecoveryFile(url_, kUrlPrefix, n);
    if (log->isClean() == 0) {
      dirty.push_back(n);
      SQLErr* err = log->read(&loaded.buffers, directory.tables);
      if (err != nullptr) {
        clearErrors();
        addError(*err);
        delete err;
        SQLTerm::release(log);
        return 0;
      }
    }
    SQLTerm::release(log);
  }

  // Every table a log names is written and packed under the caller's
  // exclusive hold: a statement of another connection reading it meanwhile
  // would read records being rewritten, and files swapped under it.
  auto wantHeld = [&](const char* name) {
    int wrong = 0;
    SQLFile* file = directory.tables->openTable(name, &wrong, 1);
    SQLSynchronizer* sync = file != nullptr ? file->synchronizer() : nullptr;
    if (sync != nullptr && held->contains(sync) == 0) wanted->insertUnique(sync->addRef());
    SQLTerm::release(file);
  };
  for (uint32_t i = 0; i < loaded.buffers.count(); ++i) {
    wantHeld(static_cast<SQLVirtualFile*>(loaded.buffers.at(i))->tableName());
  }
  if (!unpacked_) unpacked_.emplace();
  for (const std::string& name : *unpacked_) wantHeld(name.c_str());
  if (wanted->count() != 0) return -1;
  clearErrors();

  // Replay: apply each buffer and flush its table.
  std::vector<std::string> tables;  // each table involved once, in first-seen order
  for (uint32_t i = 0; i < loaded.buffers.count(); ++i) {
    auto* buffer = static_cast<SQLVirtualFile*>(loaded.buffers.at(i));
    int wrong = 0;
    SQLFile* file = directory.tables->openTable(buffer->tableName(), &wrong, 1);
    if (file == nullptr) {
      SQLErr err(jdbcerr::kRecoveryFailed, "Error reading recovery file",
                 (std::string("cannot open table ") + buffer->tableName()).c_str());
      addError(err);
      return 0;
    }
    // A change of a record beyond the 2 GiB a data file is written in (a
    // log that a commit met that limit with, written before commits were
    // refused at it) can never be applied: the replay leaves it out, so
    // that the directory serves again, and says so.
    SQLDBFFile* dbf = file->asDbfFile();
    if (dbf != nullptr && dbf->dbf().isOpen()) {
      if (const uint32_t dropped = buffer->dropBeyond(dbf->dbf().lastWritableRecord())) {
        store_diag::warning("recovery of " + dbf->dbf().name() + ": " + std::to_string(dropped) +
                            " changes of records beyond 2 GiB left out (the file cannot hold them)");
      }
    }
    const bool ok = file->applyTransaction(buffer, 1) == 1 && file->flush() == 1;
    // The file stays in the driver's registry for the connections: a
    // failure is this recovery's, not their next statement's.
    if (!ok) delete file->takeError();
    SQLTerm::release(file);
    if (!ok) return 0;
    bool seen = false;
    for (const std::string& t : tables) seen = seen || t == buffer->tableName();
    if (!seen) tables.emplace_back(buffer->tableName());
  }

  // Rebuilds a table's index from its records (pack 0: the record numbers
  // stay) or the whole table (pack 1), and flushes it.
  auto rebuild = [&](const std::string& name, int pack) {
    int wrong = 0;
    SQLFile* file = directory.tables->openTable(name.c_str(), &wrong, 1);
    if (file == nullptr) {
      SQLErr err(jdbcerr::kRecoveryFailed, "Error during database reorganization", ("cannot open table " + name).c_str());
      addError(err);
      return false;
    }
    // A data file holding records beyond 2 GiB (another program wrote
    // them) cannot be written anew: it keeps its records as they stand,
    // its index rebuilt (pack 0).
    SQLDBFFile* dbf = file->asDbfFile();
    const bool unwritable = pack == 1 && dbf != nullptr && dbf->dbf().isOpen() &&
                            dbf->dbf().recordCount() > dbf->dbf().lastWritableRecord();
    if (unwritable) store_diag::warning("recovery of " + dbf->dbf().name() + ": not packed, its records reach beyond 2 GiB");
    bool ok = unwritable || (file->reorganize(pack, 0) == 1 && file->flush() == 1);
    if (!ok) delete file->takeError();
    // A close that fails counts as a failed write of what was replayed:
    // the next recovery does the work again.
    if (file->close() == 0) ok = false;
    SQLTerm::release(file);
    return ok;
  };
  // The replay appends records without their index keys. Each table's
  // index is rebuilt while the logs still stand: from their clear on, no
  // crash can leave a replayed record out of its index, whether or not the
  // pack below has run. A crash before the clear replays the logs again,
  // over the same record numbers.
  for (const std::string& t : tables) {
    if (!rebuild(t, 0)) return 0;
  }
  // The logs are cleared before any table is packed: each stood for changes
  // that are on disk now, and a pack renumbers the records a log names, so
  // a log replayed again after a pack would change the wrong records.
  for (const std::string& t : tables) {
    if (std::find(unpacked_->begin(), unpacked_->end(), t) == unpacked_->end()) unpacked_->push_back(t);
  }
  for (uint32_t n : dirty) {
    auto* log = new SQLRecoveryFile(url_, kUrlPrefix, n);
    SQLErr* err = log->clear();
    SQLTerm::release(log);
    if (err != nullptr) {
      addError(*err);
      delete err;
      return 0;
    }
  }
  // Then each table is packed once and flushed. A crash or failure here
  // leaves every change in place, only not yet packed; the pack replaces
  // the table's files whole (file_swap.h).
  // A table whose pack fails stays to be packed by the next recovery.
  while (!unpacked_->empty()) {
    if (!rebuild(unpacked_->front(), 1)) return 0;
    unpacked_->erase(unpacked_->begin());
  }

  return 1;
}

}  // namespace lomasql
