// VERIFY TABLE.
#include "sql_engine/sql/store/verify_table.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {

// Runs a table check as a statement, leaning on its SQLTable for nearly everything: preparing,
// executing, progress and reset are passed on, and a failure's error is taken over as the
// statement's own. prepare() turns a view away before the table is prepared; execute() runs the
// table, takes its file and lets that file do the checking. Without a table both return 0 and set
// no error.
SQLVerifyTable::SQLVerifyTable(SQLTable* table, int indexOnly) : indexOnly_(indexOnly != 0 ? 1 : 0), table_(table) {}

SQLVerifyTable::~SQLVerifyTable() { SQLTerm::release(table_); }

void SQLVerifyTable::relocate() {
  SQLStatement::relocate();
  Heap::hpRelocate(&table_);
}

void SQLVerifyTable::collectTables(SQLTerms* tables, Vector* marks, int) {
  // The caller's flag is ignored: the table is always collected with 1.
  if (table_ != nullptr) table_->collectTables(tables, marks, 1);
}

int SQLVerifyTable::prepare() {
  if (table_ == nullptr) return 0;
  // A view has no file of its own to verify: refused with an error.
  if (table_->asView() != nullptr) {
    setError(new SQLErr(-192, "Cannot verify view", table_->name()));
    return 0;
  }
  if (table_->prepare() == 0) {
    setError(table_->takeError());
    return 0;
  }
  applyProgress();
  return 1;
}

int SQLVerifyTable::execute() {
  if (table_ == nullptr) return 0;
  if (table_->execute() == 0) {
    setError(table_->takeError());
    return 0;
  }
  SQLFile* file = table_->takeFile(0);
  if (file == nullptr) {
    setError(new SQLErr(-141, "cannot open table", table_->name()));
    return 0;
  }
  // Null means that nothing wrong was found; otherwise the result is a heap text owned here, freed
  // once the error has been built from it.
  char* problem = file->verify(indexOnly_);
  if (problem == nullptr) return 1;
  String text("corrupt table ");
  text.append(table_->name()).append(":");
  setError(new SQLErr(806, text.data(), problem));
  Heap::hpDelete(problem);
  return 0;
}

void SQLVerifyTable::reset() {
  SQLStatement::reset();
  if (table_ != nullptr) table_->reset();
}

int SQLVerifyTable::setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) {
  if (table_ != nullptr) table_->setProgress(callback, context, low, high);
  return SQLStatement::setProgress(callback, context, low, high);
}

int SQLVerifyTable::toSQL(String& out) {
  out.append("VERIFY TABLE ").append(table_ != nullptr ? table_->name() : "???");
  if (indexOnly_ != 0) out.append(" INDEX");
  return 1;
}

}  // namespace lomasql
