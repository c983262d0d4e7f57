// Table references and CREATE TABLE.
#include "sql_engine/sql/store/sql_table.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "sql_engine/foundation/platform/os_file.h"
#include "sql_engine/foundation/store/path_names.h"
#include "sql_engine/foundation/store/secret_bytes.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"

namespace lomasql {
namespace {
std::atomic<SQLTable::FileTakenHook> g_fileTakenHook{nullptr};  // see setFileTakenHook()

bool exists(const char* path) {
  os::FileStatus st;
  return os::pathStatus(path, &st);
}
}  // namespace

// Takes over the caller's references to columns and tables: both are stored without addRef() and
// the destructor releases them. With check 0 no file is opened. kCreate is not set yet, so
// prepare() below opens an existing table instead of checking for a free name.
SQLTable::SQLTable(const char* name, SQLTerms* columns, SQLTables* tables, int check, int lkt)
    : columns_(columns), encoder_(nullptr), path_(nullptr), file_(nullptr), parent_(nullptr),
      flags_(lkt != 0 ? kLkt : 0), name_(Heap::hpStrDup(name != nullptr ? name : "")), tables_(tables),
      readColumns_(nullptr) {
  // "Orders" gives "orders.dbf", or "orders.d" with lkt. path() falls back to this name when the
  // table directory is absent or cannot resolve the table.
  String own(name_);
  own.toLower();
  own.append(lkt != 0 ? ".d" : ".dbf");
  path_ = Heap::hpStrDup(own.data());
  // A rewrite of another connection (ALTER TABLE, PACK) that found the
  // table free before this reading took its file object closes that object
  // a moment later, and its columns go with it, until the rewrite stands it
  // on the new files: opened again, the object reads the table's files as
  // they are now. Each further attempt needs another rewrite in between.
  constexpr int kMostOpenings = 4;
  // Runs up to four times. A failed prepare() ends it at once, and the fourth attempt keeps its
  // file even when that has no column list; columns_ is then still what the caller passed.
  for (int opening = 1; check != 0 && prepare() != 0 && file_ != nullptr; ++opening) {
    if (FileTakenHook hook = g_fileTakenHook.load(std::memory_order_acquire)) hook(file_);
    // Both references are taken before the unlock, because a close by another connection drops the
    // file's own. After the unlock the local pointer is compared with null and not followed.
    file_->lock();
    SQLTerms* fileColumns = file_->columns();
    if (fileColumns != nullptr) {
      setColumns(static_cast<SQLTerms*>(fileColumns->addRef()));
      // A second reference, apart from columns_: setColumns() may replace that list later, while
      // reopenAsRead() must still know which list the file had when it was read.
      readColumns_ = static_cast<SQLTerms*>(fileColumns->addRef());
    }
    file_->unlock();
    if (fileColumns != nullptr || opening == kMostOpenings) break;
    releaseFile();
  }
}

// The release store pairs with the acquire load in the constructor, so what the caller wrote
// before setting the hook is visible when it runs. The hook is called on the constructing thread,
// after the file object was taken and before it is locked, which is the window in which a rewrite
// can close it.
void SQLTable::setFileTakenHook(FileTakenHook hook) { g_fileTakenHook.store(hook, std::memory_order_release); }

// Takes the place of from: the file moves over, the lists, directory and encoder are shared by
// added references, and the caller's reference of from is released. The caller must not use from
// afterwards unless it holds another reference.
SQLTable::SQLTable(SQLTable* from)
    : columns_(nullptr), encoder_(nullptr), path_(nullptr), file_(nullptr), parent_(nullptr), flags_(0),
      name_(nullptr), tables_(nullptr), readColumns_(nullptr) {
  if (from == nullptr) {
    name_ = Heap::hpStrDup("");
    return;
  }
  name_ = Heap::hpStrDup(from->name_ != nullptr ? from->name_ : "");
  path_ = Heap::hpStrDup(from->path_);
  flags_ = from->flags_;
  // No outer-join parent: the WHERE clause sets it on the new object, and a
  // borrowed link taken from an object released here could dangle.
  file_ = from->file_;
  // The file's reference now belongs to this object. With the pointer cleared, the destructor of
  // from finds no file, so it neither releases the reference again nor drops the progress
  // callback.
  from->file_ = nullptr;
  columns_ = from->columns_ != nullptr ? static_cast<SQLTerms*>(from->columns_->addRef()) : nullptr;
  tables_ = from->tables_ != nullptr ? static_cast<SQLTables*>(from->tables_->addRef()) : nullptr;
  encoder_ = from->encoder_ != nullptr ? static_cast<SQLEncoder*>(from->encoder_->addRef()) : nullptr;
  readColumns_ = from->readColumns_ != nullptr ? static_cast<SQLTerms*>(from->readColumns_->addRef()) : nullptr;
  // A copy, since the original belongs to from, which the release below may destroy. That release
  // therefore has to stay the last step.
  if (from->pendingError() != nullptr) setError(new SQLErr(*from->pendingError()));
  SQLTerm::release(from);
}

SQLTable::~SQLTable() {
  // The column list is shared by reference and can outlive this table, so back pointers to this
  // object are cleared first. Columns that already name another table are left alone.
  for (uint32_t i = 0; columns_ != nullptr && i < columns_->count(); ++i) {
    SQLColumn* c = columns_->at(i) != nullptr ? columns_->at(i)->asColumn() : nullptr;
    if (c != nullptr && c->table() == this) c->setTable(nullptr);
  }
  SQLTerm::release(columns_);
  SQLTerm::release(readColumns_);
  releaseFile();
  SQLTerm::release(tables_);
  SQLTerm::release(encoder_);
  Heap::hpDelete(path_);
  Heap::hpDelete(name_);
}

// Each heap pointer of the class needs its line here, or it would keep the address from before the
// move. That includes parent_, although it is borrowed and not released by the destructor.
void SQLTable::relocate() {
  SQLIterStatement::relocate();
  Heap::hpRelocate(&columns_);
  Heap::hpRelocate(&encoder_);
  Heap::hpRelocate(&path_);
  Heap::hpRelocate(&file_);
  Heap::hpRelocate(&parent_);
  Heap::hpRelocate(&name_);
  Heap::hpRelocate(&tables_);
  Heap::hpRelocate(&readColumns_);
}

// The qualified SQLTable::name() takes the stored name even where a derived class overrides
// name(), so the path follows the table's own name.
void SQLTable::path(String& out) {
  if (tables_ != nullptr && tables_->resolvePath(SQLTable::name(), out, 0, (flags_ & kLkt) != 0 ? 1 : 0) >= 0) return;
  out.assignText(path_);
}

// Returns 1 when CREATE TABLE may use the name; otherwise it sets the error and returns 0. Nothing
// is written or reserved here, so create() can still fail after a successful check.
int SQLTable::checkFree() {
  if (SQLTables::isDeviceName(SQLTable::name())) return refuseDeviceName();
  String table;
  if (tables_ != nullptr) {
    if (tables_->resolvePath(SQLTable::name(), table, 0, 0) < 0) {
      setError(new SQLErr(-250, "invalid table name", SQLTable::name()));
      return 0;
    }
  } else {
    String own(name_);
    own.toLower();
    own.append(".dbf");
    table.assignText(own.data());
  }
  auto exists_error = [&](const char* kind, const char* where) {
    String text(kind);
    text.append(SQLTable::name()).append(" (").append(where).append(")");
    setError(new SQLErr(-110, text.data(), "already exists"));
    return 0;
  };
  if (exists(table.data())) return exists_error("table ", table.data());
  // A table may not share its name with a view beside it. For "/data/orders.dbf" the dot is at 12
  // and the slash at 5, so "/data/orders.vw" is looked up. In "/data.v1/orders" the dot at 5 lies
  // before the slash at 8: it belongs to the directory, and no view name is derived.
  const int32_t dot = table.lastIndexOf('.');
  const int32_t slash = table.lastIndexOf('/');
  if (dot > slash) {
    String view(table.data(), static_cast<uint32_t>(dot));
    view.append(".vw");
    if (exists(view.data())) return exists_error("view ", view.data());
  }
  return 1;
}

// For CREATE this is just the check of the name; the files are made by execute(). For reading, the
// file is opened here already, because the columns are prepared after it.
int SQLTable::prepare() {
  if ((flags_ & kCreate) != 0) return checkFree();
  if (execute() == 0) return 0;
  return columns_ != nullptr ? columns_->prepare() : 1;
}

// Repeatable: while a file is held, a further call returns 1 without opening or creating again.
// After reset() the next call opens anew.
int SQLTable::execute() {
  if (tables_ == nullptr) return 0;
  if (file_ != nullptr) return 1;
  return (flags_ & kCreate) != 0 ? create() : openFile();
}

int SQLTable::create() {
  SQLFile* made = tables_->createTable(SQLTable::name(), (flags_ & kLkt) != 0 ? 1 : 0);
  int ok = 0;
  String reason(SQLTable::name());
  if (made != nullptr) {
    ok = made->createTable(columns_, encoder_);
    if (ok == 0) {
      // Why: the column check's reason or the file's failure.
      if (SQLErr* why = made->takeError()) {
        reason.append(": ").append(why->text());
        if (why->detail() != nullptr && why->detail()[0] != '\0') reason.appendChar(' ').append(why->detail());
        delete why;
      }
      // Nothing of a failed creation stays registered (the file removes
      // what it wrote itself; a file it found existing is not touched).
      SQLTerm::release(made);
      made = nullptr;
      tables_->abandonTable(SQLTable::name());
    }
  }
  if (ok == 0) {
    setError(new SQLErr(800, "cannot create table", reason.data()));
    return 0;
  }
  file_ = made;
  if (encoder_ != nullptr) {
    // The directory learns the passphrase after the creation has succeeded; a failed one does not
    // reach this point. The local copy of the key is wiped before the string gives up its buffer.
    String key;
    encoder_->appendKey(key);
    tables_->setPassphrase(key.data(), SQLTable::name());
    secureWipe(key.text(), key.length());
  }
  return 1;
}

int SQLTable::refuseDeviceName() {
  String detail(SQLTable::name());
  detail.append(" (the name of a device on Windows)");
  setError(new SQLErr(-250, "invalid table name", detail.data()));
  return 0;
}

int SQLTable::openFile() {
#ifdef _WIN32
  // Reading refuses device names on Windows alone, while checkFree() refuses them for CREATE on
  // every platform. A table that already has such a name elsewhere can still be opened.
  if (SQLTables::isDeviceName(SQLTable::name())) return refuseDeviceName();
#endif
  int wrong = 0;
  String reason;
  file_ = tables_->openTable(SQLTable::name(), &wrong, 0, &reason);
  if (file_ != nullptr) return 1;
  String where;
  path(where);
  String detail(SQLTable::name());
  detail.append(" (").append(where.data());
  if (wrong != 0) {
    detail.append(")");
    setError(new SQLErr(-103, "invalid passphrase for table", detail.data()));
    return 0;
  }
  // A reason names something found under the name, also a link that leads nowhere.
  const int code = exists(where.data()) || reason.length() != 0 ? EIO : ENOENT;
  // A missing table "orders" gives a detail such as "orders (/data/orders.dbf, No such file or
  // directory[2])". The code is chosen above from what was found, not taken from errno.
  detail.append(", ").append(std::strerror(code)).append("[").appendInt(code).append("]");
  // A damaged file says which of the table's files it is and what is wrong.
  if (code == EIO && reason.length() != 0) detail.append("; ").append(reason.data());
  detail.append(")");
  setError(new SQLErr(-141, "cannot open table", detail.data()));
  return 0;
}

void SQLTable::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  if (file_ != nullptr) file_->collectTables(tables, marks, flag);
}

void SQLTable::releaseFile() {
  if (file_ == nullptr) return;
  // The file object may live on in the registry and serve another statement, so the callback tied
  // to this table's context has to be removed before the reference goes.
  if (progressCallback() != nullptr) file_->dropProgressOf(progressContext());
  SQLTerm::release(file_);
  file_ = nullptr;
}

void SQLTable::reset() {
  SQLIterStatement::reset();
  // columns_ and readColumns_ stay, which lets reopenAsRead() look for a file with the same list
  // later.
  releaseFile();
}

// Closes the file but keeps the reference, so checkModifiable() can still see that it is closed.
int SQLTable::closeFiles() { return file_ != nullptr ? file_->close() : 0; }

int SQLTable::setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) {
  if (file_ != nullptr) {
    file_->setProgressCallback(callback, context, static_cast<int32_t>(low), static_cast<int32_t>(high));
  }
  return SQLIterStatement::setProgress(callback, context, low, high);
}

// Compares names without regard to case; two references to one table are equal even when they hold
// different file objects.
int SQLTable::equals(SQLTerm* other) {
  SQLStatement* s = other != nullptr ? other->asStatement() : nullptr;
  SQLTable* t = s != nullptr ? s->asTable() : nullptr;
  return t != nullptr && compareNoCase(t->name(), name()) == 0 ? 1 : 0;
}

// A part that fails returns 0 and leaves out with the text appended so far.
int SQLTable::toSQL(String& out) {
  if (isFullText() == 0) {
    out.append(name());
    return 1;
  }
  if ((flags_ & kCreate) != 0) out.append("CREATE ");
  if (encoder_ != nullptr) {
    if (encoder_->toSQL(out) == 0) return 0;
    out.appendChar(' ');
  }
  if ((flags_ & kLkt) != 0) out.append("LKT ");
  out.append("TABLE ").append(name()).append(" (");
  if (columns_ != nullptr && columns_->toSQL(out) == 0) return 0;
  out.append(")");
  return 1;
}

int32_t SQLTable::columnIndex(const char* name) { return file_ != nullptr ? file_->fieldIndex(name) : -1; }
uint32_t SQLTable::currentRowNumber() { return file_ != nullptr ? file_->currentRowNumber(1) : 0; }

int SQLTable::drop() {
  if (tables_ == nullptr) return 0;
  // Gives up this table's own reference first, so that it is not itself a holder of the file when
  // the directory drops the table.
  releaseFile();
  return tables_->dropTable(SQLTable::name());
}

int SQLTable::sameTable(SQLTable* table) {
  if (table == this) return 1;
  // Climbs the parent links. The recursion ends because setParent() refuses a link that would
  // close a loop.
  return parent_ != nullptr ? parent_->sameTable(table) : 0;
}

int SQLTable::setParent(int outer, SQLTable* parent) {
  flags_ |= outer != 0 ? kOuterJoined : kParentOnly;
  // If b already has parent a, then setting b as the parent of a walks b, then a, meets this
  // object and returns 0 with parent_ unchanged. The link is borrowed: no reference is added.
  for (SQLTable* p = parent; p != nullptr; p = p->parent_) {
    if (p == this) return 0;
  }
  parent_ = parent;
  if (parent != nullptr) parent->flags_ |= kParent;
  return 1;
}

int SQLTable::clearPending() {
  // Clears the mark when it stands alone, so a second call returns 0. A table also marked
  // kOuterJoined keeps both flags.
  if ((flags_ & kParentOnly) != 0 && (flags_ & kOuterJoined) == 0) {
    flags_ &= ~kParentOnly;
    return 1;
  }
  return 0;
}

// Null means no objection, also when no file is held. The new error goes to the caller and is not
// set on this table.
SQLErr* SQLTable::checkModifiable() {
  if (file_ == nullptr || file_->isClosed() == 0) return nullptr;
  String where;
  path(where);
  String text("table ");
  text.append(SQLTable::name()).append(" (").append(where.data()).append(")");
  return new SQLErr(-191, text.data(), "cannot be modified");
}

SQLConst* SQLTable::groupValue(int32_t index) { return file_ != nullptr ? file_->getValue(index) : columnValue(index); }

// Consumes value on both paths: setColumnValue() releases it itself, and after setField() it is
// released here.
int SQLTable::storeGroupValue(int32_t index, SQLConst* value) {
  if (file_ == nullptr) return setColumnValue(index, value);
  const int ok = file_->setField(index, value, 0);
  SQLTerm::release(value);
  return ok;
}

int SQLTable::setColumnValue(int32_t /*index*/, SQLConst* value) {
  SQLTerm::release(value);
  return 0;
}

int SQLTable::usesTable(SQLTable* table) {
  return table != nullptr && compareNoCase(SQLTable::name(), table->SQLTable::name()) == 0 ? 1 : 0;
}

int SQLTable::fileIsEncrypted() { return file_ != nullptr ? file_->isEncrypted() : 0; }
uint32_t SQLTable::fileRecord() { return file_ != nullptr ? file_->currentRowNumber(0) : 0; }
uint64_t SQLTable::fileRowCount() { return file_ != nullptr ? file_->rowCount(1) : 0; }

// Returns 1 once a file with the very column list read before is held. On 0 the file held so far
// is untouched and no error is set, not even for a wrong passphrase.
int SQLTable::reopenAsRead(TableNote* note) {
  if (tables_ == nullptr || readColumns_ == nullptr || (flags_ & (kCreate | kLkt)) != 0 || asView() != nullptr) return 0;
  int wrong = 0;
  SQLFile* file = tables_->reopenTable(SQLTable::name(), note, &wrong, readColumns_);
  if (file == nullptr) return 0;
  if (!file->hasColumnList(readColumns_)) {
    // In a transaction that changed the table, its update lock pins an
    // open file object for the commit, most often the one this table ran
    // over: it is not free, and the free one found (another connection's,
    // or the one CREATE TABLE registered) has a column list of its own. The
    // pinned object serves while nothing but the pin holds it; the name and
    // passphrase were checked by the opening above.
    SQLSynchronizer* sync = file->synchronizer();
    // The synchronizer is reached through file and no reference to it is held here, so the pinned
    // object is fetched before file is released.
    SQLFile* pinned = sync != nullptr ? sync->takePinnedFile() : nullptr;
    SQLTerm::release(file);
    // The registry's reference, the pin, the one just taken and this
    // table's own, if it holds the object already.
    const int32_t holders = 2 + (pinned != nullptr && pinned == file_ ? 1 : 0);
    // extraRefs() leaves one reference out of the count. Registry, pin and the one just taken make
    // three, so 2 is expected, or 3 when file_ is the same object. One more holder, such as
    // another statement, makes the numbers differ and the object is refused.
    if (pinned == nullptr || pinned->extraRefs() != holders || !pinned->hasColumnList(readColumns_)) {
      SQLTerm::release(pinned);
      return 0;
    }
    file = pinned;
  }
  // For another object the old one is released along with its progress callback. For the same
  // object this table now has two references, so one is dropped and the callback stays in place.
  if (file != file_) releaseFile();
  else SQLTerm::release(file_);
  file_ = file;
  return 1;
}

SQLFile* SQLTable::takeFile(int detach) {
  SQLFile* f = file_;
  // With detach the reference passes to the caller. Without it the pointer is borrowed and good
  // while this table keeps the file.
  if (detach != 0) file_ = nullptr;
  return f;
}

void SQLTable::setColumns(SQLTerms* columns) {
  // The reference passed in is taken over in either case; for the list already held it is a
  // surplus one and is dropped.
  if (columns == columns_) {
    SQLTerm::release(columns);
    return;
  }
  SQLTerm::release(columns_);
  columns_ = columns;
}

void SQLTable::setEncoder(SQLEncoder* encoder) {
  if (encoder == encoder_) {
    SQLTerm::release(encoder);
    return;
  }
  SQLTerm::release(encoder_);
  encoder_ = encoder;
}

// The record is consumed also without a file. Null is returned then too, so null alone does not
// show that the record was added.
SQLErr* SQLTable::addRecord(SQLRecord* record) {
  if (file_ == nullptr) {
    delete record;
    return nullptr;
  }
  return file_->addRecord(record);
}

int SQLTable::beginDelete() { return file_ != nullptr ? file_->beginDelete() : 0; }
// The reference of columns is the caller's no longer, whatever the result: without a file it is
// released here. beginUpdate() keeps the same rule.
int SQLTable::beginInsert(SQLTerms* columns) {
  if (file_ == nullptr) {
    SQLTerm::release(columns);
    return 0;
  }
  return file_->beginInsert(columns);
}
int SQLTable::beginUpdate(SQLTerms* columns) {
  if (file_ == nullptr) {
    SQLTerm::release(columns);
    return 0;
  }
  return file_->beginUpdate(columns);
}
int SQLTable::deleteRecord(uint32_t recNo) {
  if (file_ == nullptr) return 0;
  if (file_->bufferDelete(recNo) != 0) return 1;
  // A refusal (the file has no room for the change) is the statement's.
  if (SQLErr* why = file_->takeError()) setError(why);
  return 0;
}
int SQLTable::endDelete() { return file_ != nullptr ? file_->endDelete() : 0; }
int SQLTable::endInsert() { return file_ != nullptr ? file_->endInsert() : 0; }
int SQLTable::endUpdate() { return file_ != nullptr ? file_->endUpdate() : 0; }

}  // namespace lomasql
