// The table file base: names, synchronizer, error, progress and the table
// list of a statement; the factory of table files.
#include "sql_engine/sql/store/sql_file.h"

#include <atomic>
#include <string>

#include "sql_engine/foundation/platform/os_file.h"
#include "sql_engine/foundation/store/path_names.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {

namespace {
// Both hooks are process-wide and may be set while other threads use files. The release store in
// the setter pairs with the acquire load at the call, so a thread that sees the pointer also sees
// what was written before it was set.
std::atomic<SQLFile::TeardownHook> g_teardownHook{nullptr};
std::atomic<SQLFile::SharedCloseHook> g_sharedCloseHook{nullptr};
}  // namespace

SQLFile::SQLFile()
    : path_(nullptr), smallSetLimit_(2), error_(nullptr), progressData_(nullptr), progressCallback_(nullptr),
      progressRange_(0), synchronizer_(nullptr), tableName_(nullptr) {
  // Commits of other connections find the file through its synchronizer,
  // which lists it without a reference.
  markListed();
}

SQLFile::~SQLFile() {
  // Runs before any member is freed, so the hook can still read the names and the synchronizer.
  // Only the base part exists by now, so it must not call the pure virtual operations.
  if (TeardownHook hook = g_teardownHook.load(std::memory_order_acquire)) hook(this);
  Heap::hpDelete(path_);
  Heap::hpDelete(tableName_);
  if (synchronizer_ != nullptr) {
    synchronizer_->detach(this);  // nothing to do unless deleted without release
    SQLTerm::release(synchronizer_);
  }
  delete error_;
}

void SQLFile::setTeardownHook(TeardownHook hook) { g_teardownHook.store(hook, std::memory_order_release); }

void SQLFile::setSharedCloseHook(SharedCloseHook hook) { g_sharedCloseHook.store(hook, std::memory_order_release); }

// Only detaches: the pointer and its reference stay until the destructor, which releases them.
void SQLFile::leaveLists() {
  if (synchronizer_ != nullptr) synchronizer_->detach(this);
}

// Each call gets the address of the field, since the pointer itself may have to change. A new
// member that points into the heap must be added here; progressCallback_ is left out because it
// points to code.
void SQLFile::relocate() {
  SQLTerm::relocate();
  Heap::hpRelocate(&path_);
  Heap::hpRelocate(&error_);
  Heap::hpRelocate(&progressData_);
  Heap::hpRelocate(&synchronizer_);
  Heap::hpRelocate(&tableName_);
}

const char* SQLFile::setNames(const char* tableName, const char* path) {
  // Both copies are made before the old texts are freed, because an argument may be this file's
  // own tableName() or path().
  char* name = Heap::hpStrDup(tableName);
  char* where = Heap::hpStrDup(path);
  Heap::hpDelete(tableName_);
  Heap::hpDelete(path_);
  tableName_ = name;
  path_ = where;
  return path_;
}

void SQLFile::setSynchronizer(SQLSynchronizer* synchronizer) {
  // The old synchronizer is detached while the file's reference still holds it. The new one is
  // stored without addRef, so the caller must pass a reference it owns, even when it is the
  // synchronizer already set.
  if (synchronizer_ != nullptr) {
    synchronizer_->detach(this);
    SQLTerm::release(synchronizer_);
  }
  synchronizer_ = synchronizer;
  if (synchronizer_ != nullptr) synchronizer_->attach(this);
}

SQLVirtualFile* SQLFile::changeBuffer() const {
  return synchronizer_ != nullptr ? synchronizer_->changeBuffer() : nullptr;
}

void SQLFile::setErrorObject(SQLErr* error) {
  // Setting the same object again must return here, or the delete would leave error_ pointing at
  // freed memory.
  if (error == error_) return;
  delete error_;
  error_ = error;
}

void SQLFile::setProgressCallback(ProgressCallback callback, void* data, int32_t firstPercent, int32_t lastPercent) {
  progressCallback_ = callback;
  progressData_ = data;
  // A range of 10 to 60 is packed as 10 + 60 * 256 = 15370. The range 0, 0 packs to 0, which
  // reportProgressOf reads as no scaling.
  progressRange_ = (static_cast<uint32_t>(firstPercent) & 0xFFu) | (static_cast<uint32_t>(lastPercent) << 8);
}

void SQLFile::dropProgressOf(const void* data) {
  if (progressCallback_ != nullptr && progressData_ == data) setProgressCallback(nullptr, nullptr, 0, 0);
}

int SQLFile::indexSearchInteger(int32_t index, int32_t value, int mode) {
  SQLConst* point = SQLIntConst::fromInt(value);
  if (point == nullptr) return 0;
  // indexSearch consumes both bounds, and here they are one object, so it needs a second
  // reference.
  point->addRef();
  return indexSearch(index, point, point, mode);
}

int SQLFile::reportProgress() {
  if (progressCallback_ == nullptr) return 1;
  return reportProgressOf(currentRowNumber(1), rowCount(1));
}

int SQLFile::reportProgressOf(uint64_t done, uint64_t total) {
  if (progressCallback_ == nullptr || total == 0) return 1;
  // done is capped at total, so the result stays within 0 to 100; a zero total has already
  // returned above and never reaches the division.
  uint32_t percent = static_cast<uint32_t>((done < total ? done : total) * 100 / total);
  if (progressRange_ != 0) {
    const uint32_t first = progressRange_ & 0xFFu;
    const uint32_t last = progressRange_ >> 8;
    // Maps the operation's own percentage into the caller's range: with 10 to 60, half done gives
    // 10 + 50 * 50 / 100 = 35.
    percent = first + static_cast<uint32_t>((int64_t{last} - first) * percent / 100);
    if (percent > last) percent = last;
  }
  return progressCallback_(progressData_, static_cast<int32_t>(percent));
}

uint32_t SQLFile::columnCount() {
  SQLTerms* list = columns();
  return list != nullptr ? list->count() : 0;
}

int SQLFile::beginDelete() {
  if (synchronizer_ == nullptr) return 0;
  return synchronizer_->beginDelete(tableName(), columnCount(), recordCount(), freeRecordCount());
}

int SQLFile::beginInsert(SQLTerms* columns) {
  if (synchronizer_ == nullptr) {
    // The list is taken over on this path too, so the caller must not release it after a 0.
    SQLTerm::release(columns);
    return 0;
  }
  return synchronizer_->beginInsert(tableName(), columnCount(), columns, recordCount(), freeRecordCount());
}

int SQLFile::beginUpdate(SQLTerms* columns) {
  if (synchronizer_ == nullptr) {
    SQLTerm::release(columns);
    return 0;
  }
  return synchronizer_->beginUpdate(tableName(), columnCount(), columns, recordCount(), freeRecordCount());
}

SQLErr* SQLFile::addRecord(SQLRecord* record) {
  if (synchronizer_ == nullptr) {
    // The record is consumed here as well; null therefore means no error, not that a row was
    // buffered.
    delete record;
    return nullptr;
  }
  if (SQLErr* refused = synchronizer_->addRecord(record)) return refused;
  // The row stays the buffer's until the statement ends (a refusal fails
  // the statement, which rolls its transaction back).
  SQLVirtualFile* buffer = changeBuffer();
  return buffer != nullptr ? roomForRow(buffer, record, buffer->statementColumns(), 0) : nullptr;
}

int SQLFile::bufferDelete(uint32_t recNo) {
  if (synchronizer_ == nullptr) return 0;
  SQLVirtualFile* buffer = changeBuffer();
  // Unlike addRecord, the room check comes first, so a refused delete is never passed to the
  // synchronizer. The refusal goes to error(), since the return value can only say 0.
  if (SQLErr* refused = buffer != nullptr ? roomForRow(buffer, nullptr, nullptr, recNo) : nullptr) {
    setErrorObject(refused);
    return 0;
  }
  return synchronizer_->deleteRecord(recNo);
}
int SQLFile::endDelete() { return synchronizer_ != nullptr ? synchronizer_->endDelete() : 0; }
int SQLFile::endInsert() { return synchronizer_ != nullptr ? synchronizer_->endInsert() : 0; }
int SQLFile::endUpdate() { return synchronizer_ != nullptr ? synchronizer_->endUpdate() : 0; }

int SQLFile::closeSharedFiles() {
  if (SharedCloseHook hook = g_sharedCloseHook.load(std::memory_order_acquire)) hook(this);
  if (synchronizer_ != nullptr) synchronizer_->closeFiles();
  return 1;
}

int SQLFile::reopenSharedFiles(bool filesReplaced) {
  if (synchronizer_ != nullptr) synchronizer_->reopenFiles(this, filesReplaced);
  // A statement read while the files were replaced may hold the columns of
  // the old ones, or of none (its file object closed under it): once every
  // file object stands on the new files, the mark tells it to read its
  // text again. The rewriter still holds the table exclusively, so a
  // statement granted the table's lock after it sees the mark moved.
  if (filesReplaced) SQLTables::noteRewrite();
  return 1;
}

void SQLFile::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  if (synchronizer_ == nullptr || tables == nullptr) return;
  // The count taken before the insertion is what tells a new entry from one already listed.
  const uint32_t before = tables->count();
  const int32_t at = tables->insertUnique(synchronizer_->addRef());
  if (at < 0 || marks == nullptr) return;
  void* mark = reinterpret_cast<void*>(static_cast<uintptr_t>(flag != 0 ? 1 : 0));
  if (tables->count() > before) {
    // A new entry: its mark goes to the same position, the later ones move up.
    while (marks->count() < static_cast<uint32_t>(at)) marks->append(nullptr);
    // If B lands at position 1 between A and C, its mark is inserted at 1 and C's moves to 2,
    // keeping the two lists parallel.
    if (static_cast<uint32_t>(at) < marks->count()) marks->insertAt(mark, static_cast<uint32_t>(at));
    else marks->append(mark);
  } else if (flag == 0 && static_cast<uint32_t>(at) < marks->count()) {
    // Writing wins in either order: flag 0 clears an existing mark, while a later nonzero flag
    // leaves the entry as it is.
    marks->items()[at] = nullptr;
  }
}

bool SQLFile::collectTableLent(SQLTerms* tables, Vector* marks) {
  if (synchronizer_ == nullptr || tables == nullptr || marks == nullptr || tables->count() != 0) return false;
  marks->clear();
  // No addRef here, so the list must be emptied by code that honours kBorrowedRead; an ordinary
  // release would drop a reference the list never had.
  tables->append(synchronizer_);
  marks->append(kBorrowedRead);
  return true;
}

SQLFile* newDbfFile(int32_t kind, const char* path) {
  if (kind != 0) return nullptr;
  auto* file = new SQLDBFFile();
  file->setDataFileName(path);
  return file;
}

namespace {
SQLFile* openKind(int32_t kind, const char* path) {
  if (kind != 0 || path == nullptr) return nullptr;
  std::string name = foldFileName(path);
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // A dot counts as an extension only after the last slash: "data/roads.shp" becomes
  // "data/roads.dbf", while "data.v1/roads" keeps its folder and becomes "data.v1/roads.dbf".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  name += ".dbf";
  os::FileStatus st;
  // Checked before the object is made, so a missing file or a directory gives null with nothing to
  // clean up.
  if (!os::pathStatus(name, &st) || !st.regular) return nullptr;
  return newDbfFile(0, name.c_str());
}
}  // namespace

SQLFile* openTableFile(int32_t kind, int32_t otherKind, const char* path) {
  SQLFile* file = openKind(kind, path);
  // The second kind is tried only when the first gave nothing; as openKind accepts just kind 0,
  // the pair 1, 0 succeeds through this call.
  if (file == nullptr && otherKind != kind) file = openKind(otherKind, path);
  return file;
}

char* toBackslashes(char* path) {
  for (char* p = path; p != nullptr && *p != 0; ++p) {
    if (*p == '/') *p = '\\';
  }
  return path;
}

bool SQLFile::hasColumnList(SQLTerms* list) {
  lock();
  // Compares addresses only and never reads through list, so the caller may ask about a list that
  // has since been replaced.
  const bool same = columns() == list;
  unlock();
  return same;
}

}  // namespace lomasql
