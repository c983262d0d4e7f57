// ALTER TABLE, DROP TABLE / VIEW and PASSPHRASE.
#include "sql_engine/sql/exec/table_definition.h"

#include <cstring>

#include "sql_engine/foundation/store/secret_bytes.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"

namespace lomasql {
namespace {
constexpr const char* kPassphraseMask = "********";

String tableText(SQLTable* table) {
  String text("table ");
  text.append(table != nullptr ? table->name() : "???");
  return text;
}

// The first column of the list with that name (any case), or none.
SQLColumn* findColumn(SQLTerms* list, const char* name) {
  for (uint32_t i = 0; list != nullptr && name != nullptr && i < list->count(); ++i) {
    SQLColumn* c = list->at(i) != nullptr ? list->at(i)->asColumn() : nullptr;
    if (c != nullptr && compareNoCase(c->name(), name) == 0) return c;
  }
  return nullptr;
}
}  // namespace

// ---- ALTER TABLE ----

SQLAlterTable::SQLAlterTable(SQLTable* table, int32_t action, SQLColumn* column, SQLExpr* source, SQLEncoder* encoder)
    : column_(column), encoder_(encoder), source_(source), action_(action), table_(table) {}

SQLAlterTable::~SQLAlterTable() {
  SQLTerm::release(column_);
  SQLTerm::release(encoder_);
  SQLTerm::release(source_);
  SQLTerm::release(table_);
}

void SQLAlterTable::relocate() {
  SQLStatement::relocate();
  Heap::hpRelocate(&column_);
  Heap::hpRelocate(&encoder_);
  Heap::hpRelocate(&source_);
  Heap::hpRelocate(&table_);
}

int SQLAlterTable::fail(int32_t code, const char* text, const char* detail) {
  setError(new SQLErr(code, text, detail));
  return 0;
}

int SQLAlterTable::prepare() {
  if (table_ == nullptr) return 0;
  // A view has no file to rebuild: refused, never a failure without a word.
  if (table_->asView() != nullptr) return fail(-192, "Cannot alter view", table_->name());
  if (table_->prepare() == 0) {
    setError(table_->takeError());
    return 0;
  }
  if (source_ != nullptr && source_->prepare() == 0) return 0;
  applyProgress();
  if (SQLErr* refused = table_->checkModifiable()) {
    setError(refused);
    return 0;
  }
  if (action_ >= kEncoded && action_ <= kPack) {
    if (action_ == kDecoded && table_->fileIsEncrypted() == 0) {
      return fail(801, tableText(table_).data(), "is not encoded");
    }
    return action_ == kEncoded && encoder_ == nullptr ? 0 : 1;
  }
  if (column_ == nullptr || action_ < kAdd || action_ > kAlter) return 0;
  // The change is checked here; the table file makes it on a copy of the
  // table in execute, so a refused statement leaves the table as it was.
  SQLFile* file = table_->takeFile(0);
  SQLColumn* old = findColumn(file != nullptr ? file->columns() : table_->columns(), column_->name());
  if (old != nullptr && old->isRecordNumber()) old = nullptr;
  if (action_ == kAdd) {
    return old == nullptr ? 1 : fail(-110, column_->name(), "already exists");
  }
  if (old == nullptr) return fail(-143, column_->name(), "undefined");
  if (action_ == kAlter && source_ == nullptr) source_ = static_cast<SQLColumn*>(old->addRef());
  return 1;
}

int SQLAlterTable::execute() {
  // The count is the rows of the changed table; a refused change (or a run
  // before it) leaves none claimed.
  setUpdateCount(0);
  if (table_ == nullptr || table_->execute() == 0) return 0;
  SQLFile* file = table_->takeFile(0);
  if (file == nullptr) return fail(-141, "cannot open table", table_->name());
  String path;
  table_->path(path);
  // The registry holds one reference and this statement's table another;
  // any further holder, of this file object or of another one of the same
  // table, is another statement or connection (or a pending transaction).
  // The lock's pin is this statement's own: it holds the table exclusively,
  // and the statement runner committed its transaction before it.
  SQLSynchronizer* sync = file->synchronizer();
  SQLFile* pinned = sync != nullptr ? sync->pinnedFile() : nullptr;
  const bool inUse = file->extraRefs() >= 2 + (pinned == file ? 1 : 0) || (sync != nullptr && sync->othersHold(file));
  if (inUse) return fail(-191, "file is in use", path.data());
  int ok = 0;
  switch (action_) {
    case kAdd: ok = file->addColumn(column_); break;
    case kDrop: ok = file->dropColumn(column_ != nullptr ? column_->name() : nullptr); break;
    case kAlter: ok = file->alterColumn(column_, source_); break;
    case kEncoded:
      ok = file->changeEncoding(encoder_);
      if (ok != 0 && table_->directory() != nullptr) {
        String key;
        encoder_->appendKey(key);
        table_->directory()->setPassphrase(key.data(), table_->name());
        secureWipe(key.text(), key.length());
        ok = 1;
      }
      break;
    case kDecoded: ok = file->decode(); break;
    case kReindex: ok = file->reorganize(0, 0); break;
    case kRestore: ok = file->reorganize(0, 1); break;
    case kPack: ok = file->reorganize(1, 0); break;
    default: break;
  }
  if (ok != 0) {
    setUpdateCount(static_cast<int32_t>(file->rowCount(1)));
    // The table's columns are those of the rebuilt file now.
    if (SQLTerms* columns = file->columns()) table_->setColumns(static_cast<SQLTerms*>(columns->addRef()));
    return ok;
  }
  String detail(table_->name());
  detail.append(" (").append(path.data());
  if (file->error() != nullptr) detail.append(", ").append(file->error()->text());
  detail.append(")");
  file->setErrorObject(nullptr);  // this statement's; the next one starts clean
  return fail(-191, "cannot alter", detail.data());
}

void SQLAlterTable::collectTables(SQLTerms* tables, Vector* marks, int) {
  if (column_ != nullptr) column_->collectTables(tables, marks, 0);
  if (source_ != nullptr) source_->collectTables(tables, marks, 1);
  if (table_ != nullptr) table_->collectTables(tables, marks, 0);
}

void SQLAlterTable::reset() {
  SQLStatement::reset();
  if (column_ != nullptr) column_->reset();
  if (source_ != nullptr) source_->reset();
  if (table_ != nullptr) table_->reset();
}

int SQLAlterTable::setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) {
  if (table_ != nullptr) table_->setProgress(callback, context, low, high);
  return SQLStatement::setProgress(callback, context, low, high);
}

int SQLAlterTable::toSQL(String& out) {
  out.append("ALTER TABLE ").append(table_ != nullptr ? table_->name() : "???");
  switch (action_) {
    case kAdd:
      out.append(" ADD ");
      if (column_ != nullptr) column_->toSQL(out);
      break;
    case kDrop: out.append(" DROP ").append(column_ != nullptr ? column_->name() : "???"); break;
    case kAlter: {
      out.append(" ALTER ");
      if (column_ != nullptr) column_->toSQL(out);
      if (source_ != nullptr) {
        out.append(" SET ");
        const int full = isFullText();
        setFullText(0);
        const int ok = source_->toSQL(out);
        setFullText(full);
        if (ok == 0) return 0;
      }
      break;
    }
    case kEncoded:
      out.append(" ");
      if (encoder_ != nullptr && encoder_->toSQL(out) == 0) return 0;
      break;
    case kDecoded: out.append(" DECODED"); break;
    case kReindex: out.append(" REINDEX"); break;
    case kRestore: out.append(" RESTORE"); break;
    case kPack: out.append(" PACK"); break;
    default: return 0;
  }
  return 1;
}

// ---- DROP TABLE / VIEW ----

SQLDropTable::SQLDropTable(SQLTable* table, bool viewNamed) : table_(table), viewNamed_(viewNamed ? 1 : 0) {}
SQLDropTable::~SQLDropTable() { SQLTerm::release(table_); }

void SQLDropTable::relocate() {
  SQLStatement::relocate();
  Heap::hpRelocate(&table_);
}

int SQLDropTable::prepare() {
  if (table_ == nullptr) return 1;
  // DROP VIEW naming a table is refused: it never deletes a table's data.
  if (viewNamed_ != 0 && table_->asView() == nullptr) {
    setError(new SQLErr(-131, "Invalid view", table_->name()));
    return 0;
  }
  // A view is dropped by its name: its query need not resolve.
  if (table_->asView() != nullptr) return 1;
  if (table_->prepare() == 0) {
    setError(table_->takeError());
    return 0;
  }
  if (SQLErr* refused = table_->checkModifiable()) {
    setError(refused);
    return 0;
  }
  return 1;
}

int SQLDropTable::execute() {
  if (table_ == nullptr) return 0;
  if (table_->drop() != 0) return 1;
  // Never a failure without a word (the files could not be deleted, or the
  // table is no longer registered).
  if (pendingError() == nullptr) {
    setError(new SQLErr(-191, table_->asView() != nullptr ? "cannot drop view" : "cannot drop table", table_->name()));
  }
  return 0;
}

void SQLDropTable::collectTables(SQLTerms* tables, Vector* marks, int) {
  if (table_ != nullptr) table_->collectTables(tables, marks, 0);
}

void SQLDropTable::reset() {
  SQLStatement::reset();
  if (table_ != nullptr) table_->reset();
}

int SQLDropTable::toSQL(String& out) {
  out.append("DROP ").append(table_ != nullptr && table_->asView() != nullptr ? "VIEW " : "TABLE ");
  out.append(table_ != nullptr ? table_->name() : "???");
  return 1;
}

// ---- PASSPHRASE ----

SQLPassword::SQLPassword(const char* passphrase, SQLTable* table, SQLTables* tables)
    : passphrase_(Heap::hpStrDup(passphrase != nullptr ? passphrase : "")), table_(table), tables_(tables) {}

SQLPassword::~SQLPassword() {
  secureWipe(passphrase_, std::strlen(passphrase_));
  Heap::hpDelete(passphrase_);
  SQLTerm::release(table_);
  SQLTerm::release(tables_);
}

void SQLPassword::relocate() {
  SQLStatement::relocate();
  Heap::hpRelocate(&passphrase_);
  Heap::hpRelocate(&table_);
  Heap::hpRelocate(&tables_);
}

int SQLPassword::prepare() {
  if (tables_ != nullptr) tables_->setPassphrase(passphrase_, table_ != nullptr ? table_->name() : nullptr);
  if (table_ == nullptr) return 1;
  if (table_->prepare() == 0) {
    setError(table_->takeError());
    return 0;
  }
  if (table_->fileIsEncrypted() != 0) return 1;
  setError(new SQLErr(801, tableText(table_).data(), "is not encoded"));
  return 0;
}

int SQLPassword::execute() {
  if (table_ == nullptr) return 1;
  if (table_->execute() == 0) {
    setError(table_->takeError());
    return 0;
  }
  return 1;
}

void SQLPassword::collectTables(SQLTerms* tables, Vector* marks, int) {
  if (table_ != nullptr) table_->collectTables(tables, marks, 0);
}

void SQLPassword::reset() {
  SQLStatement::reset();
  if (table_ != nullptr) table_->reset();
}

int SQLPassword::toSQL(String& out) {
  out.append("PASSPHRASE '").append(kPassphraseMask).append("'");
  if (table_ != nullptr) out.append(" FOR ").append(table_->name());
  return 1;
}

}  // namespace lomasql
