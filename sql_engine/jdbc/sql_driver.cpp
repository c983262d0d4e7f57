// The driver peer: connecting, the per-directory registry, recovery.
#include "sql_engine/jdbc/sql_driver.h"

#include <cstring>
#include <string>

#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/database_directory.h"
#include "sql_engine/jdbc/driver_url.h"
#include "sql_engine/jdbc/error_chain.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/sql/exec/table_lock.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"

namespace lomasql {

SQLDriver::SQLDriver()
    : connections_(new SQLTerms(keepObjects, 4)), directories_(new SQLTerms(deleteObjects, 2)),
      files_(new SQLFiles(300)) {
  // A program that reaches the engine through a driver computes NUMERICs
  // with six decimals (three is the bare engine's): values of a
  // NUMERIC(15,6) column keep every decimal through arithmetic and getDouble.
  FixedPoint::setDefaultDecimals(6);
}

SQLDriver::~SQLDriver() {
  dropHandle();
  // Connections hold a reference to the driver, so none is left here.
  SQLTerm::release(connections_);
  SQLTerm::release(directories_);
  SQLTerm::release(files_);
}

void SQLDriver::relocate() {
  JNIObject::relocate();
  Heap::hpRelocate(&connections_);
  Heap::hpRelocate(&directories_);
  Heap::hpRelocate(&files_);
}

DatabaseDirectory* SQLDriver::directoryFor(const char* normalizedUrl) {
  for (uint32_t i = 0; i < directories_->count(); ++i) {
    auto* d = static_cast<DatabaseDirectory*>(directories_->at(i));
    // Directory names are compared exactly: the file system tells case.
    if (std::strcmp(d->url(), normalizedUrl) == 0) return d;
  }
  auto* d = new DatabaseDirectory(normalizedUrl);
  directories_->append(d);
  return d;
}

namespace {

// The refusal of a URL whose directory the engine cannot take as named.
SQLErr* unusableDirectory(const char* url) {
  const std::string detail = std::string(url + kUrlPrefixLength + 1) +
                             ": '\\' is a character of a file name on this system, not a separator";
  return new SQLErr(jdbcerr::kDirectoryInUse, "database directory cannot be used:", detail.c_str());
}

}  // namespace

SQLConnection* SQLDriver::connect(const char* url, SQLErr** refused) {
  *refused = nullptr;
  String normalized;
  if (normalizeUrl(url, normalized) == 0) return nullptr;
  if (usableUrlDirectory(url) == 0) {
    *refused = unusableDirectory(url);
    return nullptr;
  }
  DatabaseDirectory* directory;
  {
    FastMutexLock hold(lock_);
    directory = directoryFor(normalized.data());
    if (directory->replaced()) {
      // A new directory at the old one's path. Its old files and logs go
      // once nothing uses them; until then the new one waits.
      if (hasConnections(directory)) {
        *refused = new SQLErr(jdbcerr::kDirectoryInUse, "database directory cannot be used:",
                              "it was removed or replaced while connections to it are open");
        return nullptr;
      }
      files_->removeUnusedIn(directory->path().c_str());
      directories_->remove(directory);
      directory = directoryFor(normalized.data());
    }
    if (SQLErr* err = directory->open()) {
      *refused = err;
      return nullptr;
    }
    directory->scanLogs();
    if (directory->needsRecovery()) {
      // Whatever failed last (a recover whose log could not be cleared,
      // say), the answer is the one an application recovers on; the causes
      // follow it.
      const SQLErr* chain = directory->errors();
      *refused = chain->code() == jdbcerr::kRecoveryNeeded
                     ? nullptr
                     : new SQLErr(jdbcerr::kRecoveryNeeded, "recovery needed, error connecting");
      joinErrorChains(refused, copyErrorChain(chain));
      return nullptr;
    }
    directory->addRef();
  }
  auto* connection = new SQLConnection(this, directory, url);
  SQLTerm::release(directory);
  return connection;
}

namespace {

// The tables a recover holds exclusively, by their synchronizers (one
// reference each); the list itself is the holder. Let go when the recover
// ends, after the driver's lock.
class RecoveryHolds {
 public:
  RecoveryHolds() : held_(new SQLTerms(deleteObjects, 4)) {}
  ~RecoveryHolds() {
    for (uint32_t i = 0; i < held_->count(); ++i) static_cast<SQLSynchronizer*>(held_->at(i))->unlockExclusive(held_);
    SQLTerm::release(held_);
  }
  RecoveryHolds(const RecoveryHolds&) = delete;
  RecoveryHolds& operator=(const RecoveryHolds&) = delete;

  const SQLTerms* held() const { return held_; }

  // Takes the wanted tables (references passed on) in their serial order,
  // the order of every statement's table locks; none, or why one cannot be
  // had, for the caller. Waits for the runs and commits that hold them; a
  // transaction that keeps one between its runs, or a run of this thread
  // reading one, refuses the recover: waiting for them could last for good.
  SQLErr* take(SQLTerms* wanted) {
    for (uint32_t i = 0; i < wanted->count(); ++i) {
      auto* sync = static_cast<SQLSynchronizer*>(wanted->at(i));
      const int granted = sync->lock()->lockExclusiveOutsideTransactions(held_);
      if (granted == 1) {
        held_->append(sync->addRef());
        continue;
      }
      if (granted == -2) return sync->makeError(jdbcerr::kDirectoryInUse, "table held by an open transaction");
      if (granted < 0) return new SQLErr(jdbcerr::kCancelled, "statement cancelled");
      return sync->makeError(jdbcerr::kDeadlock, "deadlock involving table");
    }
    return nullptr;
  }

 private:
  SQLTerms* held_;
};

}  // namespace

int SQLDriver::recover(const char* url, SQLErr** errors, const std::vector<RecoveryPassphrase>* passphrases) {
  *errors = nullptr;
  String normalized;
  if (normalizeUrl(url, normalized) == 0) return 0;
  if (usableUrlDirectory(url) == 0) {
    *errors = unusableDirectory(url);
    return 0;
  }
  const int ok = recoverHeld(normalized.data(), errors, passphrases);
  // With no connection open, a recovered directory is let go as after its
  // last connection (its tables held by the recover are free again here).
  FastMutexLock hold(lock_);
  for (uint32_t i = 0; i < directories_->count(); ++i) {
    auto* d = static_cast<DatabaseDirectory*>(directories_->at(i));
    if (std::strcmp(d->url(), normalized.data()) == 0) {
      forgetIfUnused(d, 0);
      break;
    }
  }
  return ok;
}

int SQLDriver::recoverHeld(const char* normalizedUrl, SQLErr** errors,
                           const std::vector<RecoveryPassphrase>* passphrases) {
  RecoveryHolds holds;  // let go after the driver's lock
  for (;;) {
    auto* wanted = new SQLTerms(deleteObjects, 4);
    {
      FastMutexLock hold(lock_);
      DatabaseDirectory* directory = directoryFor(normalizedUrl);
      // A directory another driver holds is not this driver's to recover:
      // the refusal answers this call alone, and the directory's state stays
      // as it was (its chain holds only what makes it need recovery).
      if (SQLErr* err = directory->open()) {
        SQLTerm::release(wanted);
        *errors = err;
        return 0;
      }
      const int ok = directory->recover(files_, holds.held(), wanted, passphrases);
      if (ok >= 0) {
        SQLTerm::release(wanted);
        *errors = copyErrorChain(directory->errors());
        return ok;
      }
    }
    // The tables its logs name are taken outside the driver's lock, which
    // a commit holding one of them needs to finish; then the logs are read
    // again, as what they name may have changed meanwhile. Every round holds
    // more tables, so the rounds end. A refusal answers this call alone.
    SQLErr* refusal = holds.take(wanted);
    SQLTerm::release(wanted);
    if (refusal != nullptr) {
      *errors = refusal;
      return 0;
    }
  }
}

SQLRecoveryFile* SQLDriver::acquireRecoveryFile(DatabaseDirectory* directory, const std::vector<std::string>* tables) {
  std::vector<SQLRecoveryFile*> toSettle;
  SQLRecoveryFile* log;
  {
    FastMutexLock hold(lock_);
    log = directory->acquireRecoveryFile(&toSettle, tables);
  }
  if (log == nullptr) return nullptr;
  // The log's header is read, and a new log's file made and synced, outside
  // the driver's lock: the log is marked in use, so no other commit takes
  // it and a recover leaves it alone. A log still holding changes is never
  // written over by a new commit: the directory needs recovery first.
  if (log->isClean() == 0) {
    for (SQLRecoveryFile* other : toSettle) SQLTerm::release(other);
    // A log file refused for what stands under its name says so.
    SQLErr* refused = log->openRefusal();
    const SQLErr err = refused != nullptr ? *refused
                                          : SQLErr(jdbcerr::kRecoveryNeeded, "recovery needed, error committing",
                                                   log->fileName());
    delete refused;
    FastMutexLock hold(lock_);
    directory->abandonRecoveryFile(log, err);
    return nullptr;
  }
  // The other logs' pending clears reach the disk outside the driver's
  // lock: the commits of other tables take and give back their logs
  // meanwhile.
  if (SQLErr* err = DatabaseDirectory::settleForCommit(&toSettle)) {
    FastMutexLock hold(lock_);
    directory->abandonRecoveryFile(log, *err);
    delete err;
    return nullptr;
  }
  return log;
}

void SQLDriver::releaseRecoveryFile(DatabaseDirectory* directory, SQLRecoveryFile* log) {
  if (log == nullptr) return;
  // Read while the log is still this holder's, before the driver's lock.
  const int clean = log->isClean();
  FastMutexLock hold(lock_);
  directory->releaseRecoveryFile(log, clean);
}

SQLErr* SQLDriver::settleLogs(DatabaseDirectory* directory) {
  FastMutexLock hold(lock_);
  // A directory that needs recovery may hold a log of changes not yet in
  // its tables, naming their records by number: a statement that rewrites
  // tables (a pack renumbers them) waits for recover, or the replay would
  // write those changes over other rows.
  if (directory->errors() != nullptr) return copyErrorChain(directory->errors());
  SQLErr* err = directory->settleLogs();
  if (err != nullptr) addError(directory, *err);
  return err;
}

void SQLDriver::addError(DatabaseDirectory* directory, const SQLErr& err) {
  FastMutexLock hold(lock_);
  directory->addError(err);
  // Under the driver's lock, so no connection is destroyed meanwhile; a
  // connection's error hand-over takes only its leaf list lock.
  for (uint32_t i = 0; i < connections_->count(); ++i) {
    auto* c = static_cast<SQLConnection*>(connections_->at(i));
    if (c->directory() == directory) c->addError(err, 1);
  }
}

SQLErr* SQLDriver::directoryErrors(DatabaseDirectory* directory) {
  FastMutexLock hold(lock_);
  return copyErrorChain(directory->errors());
}

bool SQLDriver::hasConnections(const DatabaseDirectory* directory) const {
  for (uint32_t i = 0; i < connections_->count(); ++i) {
    if (static_cast<SQLConnection*>(connections_->at(i))->directory() == directory) return true;
  }
  return false;
}

void SQLDriver::addConnection(SQLConnection* connection) {
  FastMutexLock hold(lock_);
  connections_->append(connection);
}

void SQLDriver::removeConnection(SQLConnection* connection) {
  FastMutexLock hold(lock_);
  connections_->remove(connection);
  DatabaseDirectory* directory = connection->directory();
  for (uint32_t i = 0; i < connections_->count(); ++i) {
    if (static_cast<SQLConnection*>(connections_->at(i))->directory() == directory) return;
  }
  // The directory's last user: a crash from now on finds its logs clean.
  if (directory != nullptr) {
    if (SQLErr* err = directory->settleLogs()) {
      directory->addError(*err);
      delete err;
    }
  }
}

void SQLDriver::leaveDirectory(DatabaseDirectory* directory) {
  if (directory == nullptr) return;
  FastMutexLock hold(lock_);
  forgetIfUnused(directory, 1);
}

void SQLDriver::forgetIfUnused(DatabaseDirectory* directory, int32_t holders) {
  // A connect under way holds a reference from the moment it found the
  // directory: the lock file stays for it.
  if (directory->extraRefs() > holders || hasConnections(directory) || !directory->idle()) return;
  if (directories_->contains(directory) == 0) return;  // forgotten already (replaced)
  const std::string path = directory->path();
  files_->removeUnusedIn(path.c_str());
  // A file still held (by a peer Java has not let go of yet) keeps its
  // cached pages, which another process's changes would leave stale.
  if (files_->countIn(path.c_str()) != 0) return;
  directory->releaseLock();
  directories_->remove(directory);  // its logs go with its last holder
}

uint32_t SQLDriver::connectionCount() {
  FastMutexLock hold(lock_);
  return connections_->count();
}

}  // namespace lomasql
