// The table's shared state: attached files, lock, pin and change buffer;
// the list functions that lock a statement's tables.
#include "sql_engine/sql/txn/sql_synchronizer.h"

#include <vector>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/sql/exec/table_lock.h"
#include "sql_engine/sql/expr/data_epoch.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {

SQLSynchronizer::SQLSynchronizer()
    : files_(new SQLTerms(keepObjects, 4)),
      pinned_(nullptr),
      lock_(new SQLLock),
      buffer_(nullptr),
      reopenWalks_(0),
      reopened_(0),
      dropped_(0) {}

SQLSynchronizer::~SQLSynchronizer() {
  delete buffer_;
  SQLTerm::release(pinned_);
  SQLTerm::release(lock_);
  SQLTerm::release(files_);
}

void SQLSynchronizer::relocate() {
  SQLTerm::relocate();
  Heap::hpRelocate(&files_);
  Heap::hpRelocate(&pinned_);
  Heap::hpRelocate(&lock_);
  Heap::hpRelocate(&buffer_);
}

// ---------------------------------------------------------------- files

namespace {

// The guard of every table's list of attached files: static storage, so it
// never moves; made on first use and never destroyed, so a file destroyed
// during process exit still finds it. Lock order: before a file's mutex.
FastMutexSem& fileListMutex() {
  static FastMutexSem* mutex = new FastMutexSem;
  return *mutex;
}

}  // namespace

void SQLSynchronizer::attach(SQLFile* file) {
  FastMutexLock hold(fileListMutex());
  if (file != nullptr && files_->contains(file) == 0) files_->append(file);
}

void SQLSynchronizer::detach(SQLFile* file) {
  FastMutexLock hold(fileListMutex());
  files_->remove(file);
}

uint32_t SQLSynchronizer::fileCount() const {
  FastMutexLock hold(fileListMutex());
  return files_->count();
}

// Under the list mutex: the listed file at i that is not going away, or none.
// A listed file's memory stays valid while the mutex is held (its last
// release detaches it under the same mutex before it is torn down).
SQLFile* SQLSynchronizer::liveFileAt(uint32_t i) const {
  SQLTerm* t = files_->at(i);
  SQLFile* f = t != nullptr ? t->asFile() : nullptr;
  return f != nullptr && !f->isGoing() ? f : nullptr;
}

SQLFile* SQLSynchronizer::takeFirstFile() const {
  FastMutexLock hold(fileListMutex());
  // The file object CREATE TABLE registered stays unopened until a
  // statement opens it, and another connection may have opened the new
  // table through an object of its own meanwhile: a commit, a pin or a
  // buffer's cipher needs an open one. Only when none is open does an
  // unopened one serve (for the table's name in an error).
  for (const bool openOnly : {true, false}) {
    for (uint32_t i = 0; i < files_->count(); ++i) {
      SQLFile* f = liveFileAt(i);
      if (f == nullptr || (openOnly && f->isOpen() == 0)) continue;
      if (f->tryAddRef() != nullptr) return f;
    }
  }
  return nullptr;
}

SQLFile* SQLSynchronizer::takePinnedFile() {
  FastMutexLock hold(lock_->mutex());
  return pinned_ != nullptr ? static_cast<SQLFile*>(pinned_->addRef()) : nullptr;
}

bool SQLSynchronizer::othersHold(SQLFile* own) const {
  FastMutexLock hold(fileListMutex());
  for (uint32_t i = 0; i < files_->count(); ++i) {
    SQLFile* f = liveFileAt(i);
    if (f != nullptr && f != own && f->extraRefs() >= 1 + (f == pinned_ ? 1 : 0)) return true;
  }
  return false;
}

void SQLSynchronizer::closeFiles() {
  FastMutexLock hold(fileListMutex());
  for (uint32_t i = 0; i < files_->count(); ++i) {
    if (SQLFile* f = liveFileAt(i)) f->close();
  }
}

void SQLSynchronizer::reopenFiles(SQLFile* file, bool filesReplaced) {
  // Other connections attach the files they open meanwhile, without the
  // table's lock: the list is walked under its own mutex. A file going away
  // is passed over: it is never read again.
  FastMutexLock hold(fileListMutex());
  ++reopenWalks_;
  for (uint32_t i = 0; i < files_->count(); ++i) {
    if (SQLFile* f = liveFileAt(i)) f->reopenAs(file, filesReplaced ? 1 : 0);
  }
  reopened_ = 1;
}

uint64_t SQLSynchronizer::reopenWalks() const {
  FastMutexLock hold(fileListMutex());
  return reopenWalks_;
}

SQLErr* SQLSynchronizer::makeError(int32_t code, const char* text) const {
  String detail;
  if (SQLFile* f = takeFirstFile()) {
    detail.append(f->tableName()).append(" (").append(f->path()).append(")");
    SQLTerm::release(f);
  } else {
    detail.append("???");
  }
  return new SQLErr(code, text, detail.data());
}

// ---------------------------------------------------------------- locks

SQLErr* SQLSynchronizer::afterLock(int granted, bool pin) {
  if (granted == -3) return makeError(820, "thread interrupted while waiting for table");
  if (granted < 0) return new SQLErr(820, "statement cancelled");
  if (granted == 0) return makeError(807, "deadlock involving table");
  if (pin && pinned_ == nullptr) {
    FastMutexLock hold(lock_->mutex());
    if (pinned_ == nullptr) pinned_ = takeFirstFile();
  }
  return nullptr;
}

SQLErr* SQLSynchronizer::lockShared(SQLTerm* connection) { return afterLock(lock_->lockShared(connection), false); }
SQLErr* SQLSynchronizer::lockUpdate(SQLTerm* connection) { return afterLock(lock_->lockUpdate(connection), true); }
SQLErr* SQLSynchronizer::lockExclusive(SQLTerm* connection) {
  return afterLock(lock_->lockExclusive(connection), true);
}
SQLErr* SQLSynchronizer::lockExclusiveUnlessInUse(SQLTerm* connection) {
  const int granted = lock_->lockExclusiveUnlessInUse(connection);
  if (granted != SQLLock::kInUse) return afterLock(granted, true);
  String path;
  if (SQLFile* f = takeFirstFile()) {
    path.append(f->path());
    SQLTerm::release(f);
  }
  return new SQLErr(-191, "file is in use", path.data());
}
void SQLSynchronizer::unlockShared(SQLTerm* connection) { lock_->releaseShared(connection); }
void SQLSynchronizer::unlockExclusive(SQLTerm* connection) { lock_->releaseExclusive(connection); }

void SQLSynchronizer::releaseUpdate(SQLTerm* connection) {
  SQLFile* formerlyPinned = nullptr;
  {
    FastMutexLock hold(lock_->mutex());
    if (lock_->updateHolder() == connection) {
      formerlyPinned = pinned_;
      pinned_ = nullptr;
    }
  }
  lock_->releaseUpdate(connection);
  SQLTerm::release(formerlyPinned);
}

namespace {

SQLSynchronizer* synchronizerAt(SQLTerms* tables, uint32_t i) {
  SQLTerm* t = tables != nullptr ? tables->at(i) : nullptr;
  return t != nullptr ? t->asSynchronizer() : nullptr;
}

bool isMarked(Vector* marks, uint32_t i) { return marks != nullptr && marks->at(i) != nullptr; }

}  // namespace

SQLErr* lockTables(SQLTerms* tables, Vector* marks, SQLTerm* connection, bool refuseInUse) {
  uint32_t count = tables != nullptr ? tables->count() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    SQLSynchronizer* s = synchronizerAt(tables, i);
    if (s == nullptr) break;
    SQLErr* err = isMarked(marks, i) ? s->lockShared(connection)
                  : refuseInUse      ? s->lockExclusiveUnlessInUse(connection)
                                     : s->lockExclusive(connection);
    if (err != nullptr) {
      // The statement holds none of its table locks after a failure.
      for (uint32_t j = 0; j < i; ++j) {
        SQLSynchronizer* taken = synchronizerAt(tables, j);
        if (isMarked(marks, j)) {
          taken->unlockShared(connection);
        } else {
          taken->unlockExclusive(connection);
        }
      }
      return err;
    }
  }
  return nullptr;
}

void unlockTables(SQLTerms* tables, Vector* marks, SQLTerm* connection) {
  uint32_t count = tables != nullptr ? tables->count() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    SQLSynchronizer* s = synchronizerAt(tables, i);
    if (s == nullptr) break;
    if (isMarked(marks, i)) {
      s->unlockShared(connection);
    } else {
      s->unlockExclusive(connection);
    }
  }
}

void clearTables(SQLTerms* tables, Vector* marks) {
  if (tables == nullptr) return;
  for (uint32_t i = marks != nullptr ? marks->count() : 0; i-- > 0;) {
    if (marks->at(i) == kBorrowedRead) tables->forgetAt(i);
  }
  tables->clear();
  if (marks != nullptr) marks->clear();
}

SQLErr* lockTablesExclusive(SQLTerms* tables, SQLTerm* connection) {
  uint32_t count = tables != nullptr ? tables->count() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    SQLSynchronizer* s = synchronizerAt(tables, i);
    if (s == nullptr) break;
    if (SQLErr* err = s->lockExclusive(connection)) {
      for (uint32_t j = 0; j < i; ++j) synchronizerAt(tables, j)->unlockExclusive(connection);
      return err;
    }
  }
  return nullptr;
}

void unlockTablesExclusive(SQLTerms* tables, SQLTerm* connection) {
  uint32_t count = tables != nullptr ? tables->count() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    SQLSynchronizer* s = synchronizerAt(tables, i);
    if (s == nullptr) break;
    s->unlockExclusive(connection);
  }
}

void releaseUpdateLocks(SQLTerms* tables, SQLTerm* connection) {
  uint32_t count = tables != nullptr ? tables->count() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    SQLSynchronizer* s = synchronizerAt(tables, i);
    if (s == nullptr) break;
    s->releaseUpdate(connection);
  }
}

// ---------------------------------------------------------------- change buffer

void SQLSynchronizer::setChangeBuffer(SQLVirtualFile* buffer) {
  data_epoch::advance();  // a buffer applied, dropped or begun
  if (buffer == buffer_) return;
  // A file left standing on a buffered row (a statement that failed, a query
  // that ended there) would keep a pointer into the records deleted here.
  if (buffer_ != nullptr) {
    FastMutexLock hold(fileListMutex());
    for (uint32_t i = 0; i < files_->count(); ++i) {
      if (SQLFile* f = liveFileAt(i)) f->leaveChangeBuffer();
    }
  }
  delete buffer_;
  buffer_ = buffer;
}

SQLEncoder* newEncoderOf(SQLFile* file) {
  SQLDBFFile* dbf = file != nullptr ? file->asDbfFile() : nullptr;
  if (dbf == nullptr || !dbf->dbf().encoder()) return nullptr;
  return new SQLEncoder(dbf->dbf().encoder());
}

SQLVirtualFile* SQLSynchronizer::bufferFor(const char* tableName, uint32_t columnCount, uint32_t recordCount,
                                           uint32_t freeCount) {
  if (buffer_ == nullptr) {
    SQLFile* first = takeFirstFile();
    {
      FastMutexLock hold(lock_->mutex());
      if (buffer_ == nullptr) {
        auto* buffer = new SQLVirtualFile(tableName, columnCount, recordCount, freeCount);
        // An enciphered table's changes reach the recovery log enciphered.
        buffer->setEncoder(newEncoderOf(first));
        buffer_ = buffer;
      }
    }
    SQLTerm::release(first);
  }
  return buffer_;
}

int SQLSynchronizer::beginDelete(const char* tableName, uint32_t columnCount, uint32_t recordCount,
                                 uint32_t freeCount) {
  return bufferFor(tableName, columnCount, recordCount, freeCount)->beginDelete();
}

int SQLSynchronizer::beginInsert(const char* tableName, uint32_t columnCount, SQLTerms* columns,
                                 uint32_t recordCount, uint32_t freeCount) {
  return bufferFor(tableName, columnCount, recordCount, freeCount)->beginInsert(columns);
}

int SQLSynchronizer::beginUpdate(const char* tableName, uint32_t columnCount, SQLTerms* columns,
                                 uint32_t recordCount, uint32_t freeCount) {
  return bufferFor(tableName, columnCount, recordCount, freeCount)->beginUpdate(columns);
}

SQLErr* SQLSynchronizer::addRecord(SQLRecord* record) {
  data_epoch::advance();
  if (buffer_ == nullptr) {
    delete record;
    return makeError(900, "internal error in table");
  }
  SQLErr* err = buffer_->addRecord(record);
  if (err == nullptr) return nullptr;
  String text(err->text());
  if (err->detail() != nullptr && err->detail()[0] != '\0') text.appendChar(' ').append(err->detail());
  text.append(" in table");
  SQLErr* extended = makeError(err->code(), text.data());
  delete err;
  return extended;
}

int SQLSynchronizer::deleteRecord(uint32_t recNo) {
  data_epoch::advance();
  return buffer_ != nullptr ? buffer_->deleteRecord(recNo) : 0;
}
int SQLSynchronizer::endDelete() { return buffer_ != nullptr ? buffer_->endDelete() : 0; }
int SQLSynchronizer::endInsert() { return buffer_ != nullptr ? buffer_->endInsert() : 0; }
int SQLSynchronizer::endUpdate() { return buffer_ != nullptr ? buffer_->endUpdate() : 0; }

int SQLSynchronizer::hasChanges() const { return buffer_ != nullptr && buffer_->isEmpty() == 0 ? 1 : 0; }

uint32_t SQLSynchronizer::appendedCount() const { return buffer_ != nullptr ? buffer_->appendedCount() : 0; }

SQLConst* SQLSynchronizer::bufferedValue(SQLRecord* record, int32_t fieldNumber) const {
  if (buffer_ == nullptr || record == nullptr) return nullptr;
  int32_t slot = buffer_->slotOf(fieldNumber);
  if (slot < 0) return nullptr;
  return record->valueAt(static_cast<uint32_t>(slot));
}

// ---------------------------------------------------------------- commit

namespace {

// Whether every buffered value has a field of the file to go to: the apply
// stores a value at its column's index and a replay finds the column by its
// name, so a value of a column the file does not store there (the record
// number, the placeholder column) would fail the apply after the log is on
// the disk, and fail every recovery of that log.
bool valuesHaveFields(SQLVirtualFile* buffer, SQLFile* file) {
  SQLTerms* buffered = buffer->bufferColumns();
  SQLTerms* stored = file->columns();
  const uint32_t count = buffered != nullptr ? buffered->count() : 0;
  std::vector<bool> used(count, false);
  for (uint32_t i = 0; i < buffer->changedCount(); ++i) {
    SQLRecord* record = buffer->changedAt(i);
    for (uint32_t k = 0; k < record->count() && k < count; ++k) used[k] = used[k] || record->hasValue(k);
  }
  for (uint32_t k = 0; k < count; ++k) {
    if (!used[k]) continue;
    SQLColumn* c = buffered->at(k) != nullptr ? buffered->at(k)->asColumn() : nullptr;
    if (c == nullptr || c->isReadOnly() || c->index() < 0 || stored == nullptr) return false;
    // A column's index is its field's first slot, not its place in the
    // list: a long name takes a second slot, so the columns after one stand
    // earlier in the list than their index says.
    SQLColumn* field = nullptr;
    for (uint32_t f = 0; f < stored->count() && field == nullptr; ++f) {
      SQLColumn* candidate = stored->at(f) != nullptr ? stored->at(f)->asColumn() : nullptr;
      if (candidate != nullptr && candidate->index() == c->index()) field = candidate;
    }
    if (field == nullptr || field->isReadOnly() || c->name() == nullptr || field->name() == nullptr ||
        compareNoCase(c->name(), field->name()) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int SQLSynchronizer::prepareCommit() {
  if (buffer_ == nullptr) return 1;
  SQLFile* file = takeFirstFile();
  if (file == nullptr) return 0;
  // The rows are numbered from the record count the buffer began with, and
  // the commit sets the table's count from it. Under this connection's
  // update lock no other commit can have moved the table's count since: a
  // difference means the buffer began from headers that missed one, and
  // applying it would write over rows committed meanwhile. Refused instead.
  if (file->recordCount() != buffer_->baseRecordCount() || !valuesHaveFields(buffer_, file)) {
    SQLTerm::release(file);
    return 0;
  }
  buffer_->beginCommit();
  buffer_->reuseDeletedNumbers();
  const int ok = buffer_->appendedCount() != 0 && file->collectFreeRecords(buffer_) == 0 ? 0 : buffer_->finishCommit();
  SQLTerm::release(file);
  return ok;
}

SQLErr* SQLSynchronizer::roomForCommit() const {
  if (buffer_ == nullptr) return nullptr;
  SQLFile* file = takeFirstFile();
  SQLErr* refused = file != nullptr ? file->roomForCommit(buffer_) : nullptr;
  SQLTerm::release(file);
  return refused;
}

int SQLSynchronizer::applyBuffer(SQLFile** unflushed) {
  if (unflushed != nullptr) *unflushed = nullptr;
  if (buffer_ == nullptr) return 1;
  if (buffer_->isEmpty() != 0) {
    setChangeBuffer(nullptr);
    return 1;
  }
  SQLFile* file = takeFirstFile();
  if (file == nullptr) return 0;
  int ok = file->applyTransaction(buffer_, 0) != 0 && (unflushed != nullptr || file->flush() != 0) ? 1 : 0;
  // The commit reports a failure as its own; the file's error left on the
  // file would fail the next statement reading the table.
  if (ok == 0) delete file->takeError();
  if (ok != 0 && unflushed != nullptr) {
    *unflushed = file;
  } else {
    SQLTerm::release(file);
  }
  setChangeBuffer(nullptr);
  return ok;
}

int SQLSynchronizer::dropBuffer() {
  setChangeBuffer(nullptr);
  return 1;
}

}  // namespace lomasql
