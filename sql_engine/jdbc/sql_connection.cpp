// The connection peer: parsing, the transaction, commit and rollback.
#include "sql_engine/jdbc/sql_connection.h"

#include <string>
#include <vector>

#include "sql_engine/jdbc/database_meta_data_peer.h"

#include "sql_engine/foundation/store/file_swap.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/jdbc/database_directory.h"
#include "sql_engine/jdbc/database_meta_data_peer.h"
#include "sql_engine/jdbc/error_chain.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "sql_engine/jdbc/sql_driver.h"
#include "sql_engine/jdbc/sql_stmt.h"
#include "sql_engine/sql/exec/run_cancel.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/exec/table_lock.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"

namespace lomasql {
namespace {

constexpr const char* kEndOfText = "end of text";

SQLSynchronizer* synchronizerAt(SQLTerms* list, uint32_t i) {
  SQLTerm* t = list->at(i);
  return t != nullptr ? t->asSynchronizer() : nullptr;
}

}  // namespace

SQLConnection::SQLConnection(SQLDriver* driver, DatabaseDirectory* directory, const char* url)
    : driver_(static_cast<SQLDriver*>(driver->addRef())),
      directory_(static_cast<DatabaseDirectory*>(directory->addRef())),
      errors_(nullptr),
      parser_(nullptr),
      statements_(new SQLTerms(deleteObjects, 4)),
      transaction_(nullptr),
      tables_(new SQLTables(directory->path().c_str(), 300, static_cast<SQLFiles*>(driver->files()->addRef()))),
      url_(Heap::hpStrDup(url != nullptr ? url : "")),
      metaData_(nullptr),
      autoCommit_(1),
      flags_(0) {
  parser_ = new SQLParser(tables_->addRef(), nullptr, nullptr);
  metaData_ = new SQLDatabaseMetaData(this);
  driver_->addConnection(this);
}

SQLConnection::~SQLConnection() {
  dropHandle();
  // First out of the driver's list: no error hand-over reaches a connection
  // that is going away.
  driver_->removeConnection(this);
  close();
  // Java may still hold the metadata peer's handle: it answers "invalid
  // object" from now on, and Java's reference goes with the handle (Java
  // never lets go of a metadata object itself). A native of another thread
  // still holding the peer sees no connection once it is detached.
  metaData_->detachConnection();
  if (const jint handle = metaData_->currentHandle(); handle != 0) JNIObject::release(handle);
  SQLTerm::release(metaData_);
  SQLTerm::release(parser_);
  SQLTerm::release(statements_);
  SQLTerm::release(transaction_);
  SQLTerm::release(tables_);
  delete errors_;
  Heap::hpDelete(url_);
  // Its open files are let go now: a directory nobody else uses gives up
  // its lock file here.
  driver_->leaveDirectory(directory_);
  SQLTerm::release(directory_);
  SQLTerm::release(driver_);
}

void SQLConnection::relocate() {
  JNIObject::relocate();
  Heap::hpRelocate(&driver_);
  Heap::hpRelocate(&directory_);
  Heap::hpRelocate(&errors_);
  Heap::hpRelocate(&parser_);
  Heap::hpRelocate(&statements_);
  Heap::hpRelocate(&transaction_);
  Heap::hpRelocate(&tables_);
  Heap::hpRelocate(&url_);
  Heap::hpRelocate(&metaData_);
}

SQLStatement* SQLConnection::parse(const char* text, ParseErrorHandler handler, void* context, bool prepared) {
  FastMutexLock hold(lock_);
  parser_->setErrorHandler(handler, context);
  SQLStatement* statement = prepared ? parser_->parsePrepared(text, kEndOfText) : parser_->parse(text, kEndOfText);
  parser_->setFailed(0);
  // The context is the caller's for this parse only.
  parser_->setErrorHandler(nullptr, nullptr);
  return statement;
}

SQLErr* SQLConnection::joinTransaction(SQLTerms* tables, Vector* marks) {
  FastMutexLock hold(lock_);
  for (uint32_t i = 0; tables != nullptr && i < tables->count(); ++i) {
    if (marks != nullptr && marks->at(i) != nullptr) continue;  // only read
    SQLSynchronizer* s = synchronizerAt(tables, i);
    if (s == nullptr) continue;
    if (transaction_ == nullptr) transaction_ = new SQLTerms(deleteObjects, 4);
    if (transaction_->contains(s) != 0) continue;
    if (SQLErr* err = s->lockUpdate(this)) return err;
    transaction_->insertUnique(s->addRef());
  }
  return nullptr;
}

int SQLConnection::hasTransaction() const { return transaction_ != nullptr && transaction_->count() != 0 ? 1 : 0; }

void SQLConnection::endTransaction(bool exclusiveHeld) {
  if (transaction_ == nullptr) return;
  if (exclusiveHeld) unlockTablesExclusive(transaction_, this);
  releaseUpdateLocks(transaction_, this);
  SQLTerm::release(transaction_);
  transaction_ = nullptr;
}

SQLErr* SQLConnection::commit() {
  FastMutexLock hold(lock_);
  if (hasTransaction() == 0) {
    endTransaction(false);
    return nullptr;
  }
  bool changes = false;
  for (uint32_t i = 0; i < transaction_->count(); ++i) changes = changes || synchronizerAt(transaction_, i)->hasChanges() != 0;
  if (!changes) {
    // Buffers left empty (rows inserted and deleted again) go too: they hold
    // the record counts the tables had when they were made, and a later
    // change buffered in one would number its rows from those after a pack
    // or a restructure has renumbered the table.
    for (uint32_t i = 0; i < transaction_->count(); ++i) synchronizerAt(transaction_, i)->dropBuffer();
    endTransaction(false);
    return nullptr;
  }

  if (SQLErr* err = lockTablesExclusive(transaction_, this)) {
    rollback(0);
    endTransaction(false);
    return err;
  }
  // First phase: every appended record gets its final number. A table that
  // cannot place its records fails the commit before anything is written;
  // so does one whose files a failed rewrite left unsettled, which the
  // next open of the directory would replace (its statements settle it
  // before they read it, so no change of it should come this far).
  for (uint32_t i = 0; i < transaction_->count(); ++i) {
    SQLSynchronizer* s = synchronizerAt(transaction_, i);
    if (anySwapUnsettled()) {
      SQLFile* file = s->takeFirstFile();
      const bool unsettled = file != nullptr && file->asDbfFile() != nullptr && file->asDbfFile()->swapUnsettled();
      SQLTerm::release(file);
      if (unsettled) {
        SQLErr* err = s->makeError(jdbcerr::kCommitFailed, "commit failed, changes rolled back: table files not settled");
        rollback(0);
        endTransaction(true);
        return err;
      }
    }
    if (s->prepareCommit() == 0) {
      SQLErr* err = s->makeError(jdbcerr::kCommitFailed, "commit failed, changes rolled back:");
      rollback(0);
      endTransaction(true);
      return err;
    }
    // A change past a file's limit would fail its write after the log is
    // on the disk, and so every replay of that log.
    if (SQLErr* full = s->roomForCommit()) {
      rollback(0);
      endTransaction(true);
      return full;
    }
  }

  // The last moment a cancel of the run committing (its statement's, a
  // query timeout, a close, the heap's limit) can take effect: from the
  // log's write on the commit goes through and the run reports it.
  if (run_cancel::anyPending() && run_cancel::currentRunCancelled()) {
    rollback(0);
    endTransaction(true);
    if (run_cancel::currentRunAtHeapLimit()) return run_cancel::heapLimitError();
    return new SQLErr(jdbcerr::kCancelled, "statement cancelled");
  }
  const std::vector<std::string> tables = SQLRecoveryFile::tablesOf(transaction_);
  SQLRecoveryFile* log = driver_->acquireRecoveryFile(directory_, &tables);
  if (log == nullptr) {
    SQLErr* err = driver_->directoryErrors(directory_);
    if (err == nullptr) err = new SQLErr(jdbcerr::kRecoveryNeeded, "recovery needed, error committing");
    rollback(0);
    endTransaction(true);
    return err;
  }
  if (SQLErr* err = log->write(transaction_)) {
    // Nothing was applied. A log that could be cleared again leaves the
    // directory as it was; one that cannot might replay, so the directory
    // needs recovery.
    if (SQLErr* stuck = log->clear()) {
      needsRecovery(log);
      delete stuck;
    }
    rollback(0);
    driver_->releaseRecoveryFile(directory_, log);
    endTransaction(true);
    return err;
  }

  // Every table is written first and then all of them are put on the disk
  // together: the log already holds the whole transaction, so the order in
  // which the tables reach the disk does not matter, and a commit of
  // several tables waits for the device once instead of once a table.
  SQLErr* failure = nullptr;
  std::vector<SQLFile*> applied;
  std::vector<SQLSynchronizer*> appliedBy;
  for (uint32_t i = 0; i < transaction_->count(); ++i) {
    SQLSynchronizer* s = synchronizerAt(transaction_, i);
    SQLFile* file = nullptr;
    if (s->applyBuffer(&file) == 0) {
      failure = s->makeError(jdbcerr::kRecoveryNeeded, "recovery needed, error committing");
      driver_->addError(directory_, *failure);
      rollback(0);  // the buffers not yet applied; the log replays them all
      break;
    }
    if (file != nullptr) {
      applied.push_back(file);
      appliedBy.push_back(s);
    }
  }
  if (!applied.empty()) {
    const int32_t unflushed = SQLDBFFile::flushTogether(applied.data(), static_cast<uint32_t>(applied.size()));
    if (unflushed >= 0 && failure == nullptr) {
      failure = appliedBy[static_cast<size_t>(unflushed)]->makeError(jdbcerr::kRecoveryNeeded,
                                                                    "recovery needed, error committing");
      driver_->addError(directory_, *failure);
    }
    for (SQLFile* file : applied) {
      delete file->takeError();  // reported as the commit's own failure
      SQLTerm::release(file);
    }
  }
  // The log is cleared while the exclusive locks are still held: a later
  // commit of these tables cannot be overwritten by a replay of this log.
  // The tables are on disk, so the clear need not be yet: until it is, a
  // crash replays changes the tables already hold, and the directory puts
  // it on disk before anything could make that replay wrong (a later
  // commit of one of these tables through another log, a rewrite, the
  // last connection's close). Commits of other tables never wait for it.
  if (failure == nullptr) {
    failure = log->clearApplied();
    if (failure != nullptr) needsRecovery(log);
  }
  // The log goes back before the tables: a log given back not clean makes
  // the directory need recovery before another commit can take them.
  driver_->releaseRecoveryFile(directory_, log);
  endTransaction(true);
  return failure;
}

SQLErr* SQLConnection::settleLogs() { return driver_->settleLogs(directory_); }

void SQLConnection::needsRecovery(SQLRecoveryFile* log) {
  // The commit reports the log's own failure (808); the directory, whose
  // log still holds the commit, asks for a recovery as after a crash (810):
  // an application that recovers on 810 gets the directory back.
  SQLErr err(jdbcerr::kRecoveryNeeded, "recovery needed, error committing", log->fileName());
  driver_->addError(directory_, err);
}

SQLErr* SQLConnection::settleTableSwap(SQLSynchronizer* table) {
  // The lock itself: the settling is no change of a transaction, whose
  // file the synchronizer would pin.
  const int granted = table->lock()->lockExclusive(this);
  if (granted < 0) return new SQLErr(jdbcerr::kCancelled, "statement cancelled");
  if (granted == 0) return table->makeError(jdbcerr::kDeadlock, "deadlock involving table");
  SQLErr* failed = nullptr;
  SQLFile* file = table->takeFirstFile();
  SQLDBFFile* dbf = file != nullptr ? file->asDbfFile() : nullptr;
  std::string why;
  if (dbf != nullptr && dbf->settleSwap(&why) == 0) {
    failed = new SQLErr(812, "table files not settled after a failed rewrite", why.c_str());
  }
  SQLTerm::release(file);
  table->lock()->releaseExclusive(this);
  return failed;
}

void SQLConnection::settleUnsettledTables() {
  if (!anySwapUnsettled()) return;
  for (SQLSynchronizer* table : tables_->unsettledTables()) {
    delete settleTableSwap(table);
    SQLTerm::release(table);
  }
}

void SQLConnection::rollback(int withLocks) {
  FastMutexLock hold(lock_);
  if (hasTransaction() == 0) {
    if (withLocks != 0) endTransaction(false);
    return;
  }
  bool exclusive = false;
  if (withLocks != 0) {
    if (SQLErr* err = lockTablesExclusive(transaction_, this)) {
      addError(*err, 0);
      delete err;
    } else {
      exclusive = true;
    }
  }
  for (uint32_t i = 0; i < transaction_->count(); ++i) synchronizerAt(transaction_, i)->dropBuffer();
  if (withLocks != 0) endTransaction(exclusive);
}

SQLErr* SQLConnection::setAutoCommit(int on) {
  FastMutexLock hold(lock_);
  on = on != 0 ? 1 : 0;
  if (on == autoCommit_) return nullptr;
  autoCommit_ = on;
  return on != 0 ? commit() : nullptr;
}

void SQLConnection::close() {
  {
    // Under the list lock: a statement made meanwhile is either listed
    // before (and closed below) or refused.
    FastMutexLock list(listLock_);
    if ((flags_.fetch_or(kClosed) & kClosed) != 0) return;
    // Every run is cancelled before any is waited for: a run waiting for
    // the turn of another that waits for a table lock ends as soon as that
    // one, and none is left to commit meanwhile.
    for (uint32_t i = 0; i < statements_->count(); ++i) static_cast<SQLStmt*>(statements_->at(i))->cancel();
  }
  for (;;) {
    SQLStmt* statement;
    {
      FastMutexLock list(listLock_);
      if (statements_->count() == 0) break;
      statement = static_cast<SQLStmt*>(statements_->at(0)->addRef());
      statements_->removeAt(0);
    }
    statement->close();  // cancels a run and waits for it
    statement->detachConnection();
    // Java's reference goes too: later natives on it answer "invalid object".
    const jint handle = statement->currentHandle();
    if (handle != 0) JNIObject::release(handle);
    SQLTerm::release(statement);
  }
  rollback(1);
}

void SQLConnection::addError(const SQLErr& err, int own) {
  FastMutexLock list(listLock_);
  if (own != 0) addToErrorChain(&errors_, err);
  for (uint32_t i = 0; i < statements_->count(); ++i) {
    auto* s = static_cast<SQLStmt*>(statements_->at(i));
    if (s->wasCancelled() != 0) continue;
    s->cancel();
    s->addError(err);
  }
}

SQLErr* SQLConnection::errors() {
  FastMutexLock list(listLock_);
  return copyErrorChain(errors_);
}

bool SQLConnection::addStatement(SQLStmt* statement) {
  FastMutexLock list(listLock_);
  if ((flags_.load() & kClosed) != 0) return false;
  statements_->append(statement->addRef());
  return true;
}

void SQLConnection::removeStatement(SQLStmt* statement) {
  FastMutexLock list(listLock_);
  statements_->remove(statement);
}

uint32_t SQLConnection::statementCount() {
  FastMutexLock list(listLock_);
  return statements_->count();
}

void SQLConnection::purgeClosedFiles() {
  if (tables_->files() != nullptr) tables_->files()->purge(nullptr);
}

}  // namespace lomasql
