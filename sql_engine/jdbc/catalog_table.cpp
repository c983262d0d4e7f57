// The catalog table base: fixed select list, raw rows materialised once
// into a sorted result.
#include "sql_engine/jdbc/catalog_table.h"

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"

namespace lomasql {

// The select list starts empty because a virtual call to defineColumns from here would not reach
// the subclass. The leading -1 in orderKeys_ marks an empty sort list.
SQLSysTable::SQLSysTable(SQLTables* tables)
    : tables_(tables != nullptr ? static_cast<SQLTables*>(tables->addRef()) : nullptr),
      selectList_(new SQLTerms(deleteObjects, 10)), result_(nullptr), orderKeys_{-1},
      orderCount_(0), executed_(0) {}

SQLSysTable::~SQLSysTable() {
  SQLTerm::release(result_);
  SQLTerm::release(selectList_);
  SQLTerm::release(tables_);
}

// Each heap pointer the class holds must be listed here, after those of the base; a new pointer
// member needs its own line.
void SQLSysTable::relocate() {
  SQLStatement::relocate();
  Heap::hpRelocate(&tables_);
  Heap::hpRelocate(&selectList_);
  Heap::hpRelocate(&result_);
}

void SQLSysTable::addColumn(const char* name, SQLType* type) {
  // The count before the append is the index the new column will get, so position and list index
  // agree.
  const int32_t position = static_cast<int32_t>(selectList_->count());
  selectList_->append(new SQLColumn(this, name, 0, static_cast<SQLType*>(type->addRef()), position));
}

// Each entry takes three slots and overwrites the previous end mark. The second entry fills slots
// 3 to 5 and puts -1 in slot 6; a third ends at slot 9, the last of the array. Further entries are
// ignored.
void SQLSysTable::addOrder(int32_t position) {
  if (orderCount_ >= kMaxOrder) return;
  int32_t* key = &orderKeys_[3 * orderCount_];
  key[0] = position;
  key[1] = 1;  // ascending
  key[2] = 0;  // no aggregate
  key[3] = -1;
  ++orderCount_;
}

int SQLSysTable::prepare() {
  setPrepared(1);
  return 1;
}

// executed_ is set only at the end, so a failed newRow drops the partial result and a later call
// starts again from first().
int SQLSysTable::execute() {
  if (executed_ != 0) return 1;
  const uint32_t width = selectList_->count();
  SQLResult* rows = new SQLResult(width, 0);
  for (int more = first(); more != 0; more = next()) {
    if (rows->newRow() == nullptr) {
      SQLTerm::release(rows);
      return 0;
    }
    for (uint32_t i = 0; i < width; ++i) {
      SQLConst* value = columnValue(static_cast<int32_t>(i));
      if (value != nullptr) rows->setCurrentValue(i, value);
    }
  }
  if (orderCount_ > 0) rows->sort(orderKeys_, 0, 0);
  // The raw rows can go only now, since columnValue read from them during the loop.
  releaseRawRows();
  SQLTerm::release(result_);
  result_ = rows;
  executed_ = 1;
  return 1;
}

int32_t SQLSysTable::selectCount() const { return static_cast<int32_t>(selectList_->count()); }

// The negative test must precede the cast, which would turn -1 into a huge index.
SQLExpr* SQLSysTable::selectItem(int32_t position) const {
  if (position < 0) return nullptr;
  SQLTerm* item = selectList_->at(static_cast<uint32_t>(position));
  return item != nullptr ? item->asColumn() : nullptr;
}

int32_t SQLSysTable::columnIndex(const char* name) const {
  if (name == nullptr) return -1;
  for (uint32_t i = 0; i < selectList_->count(); ++i) {
    SQLColumn* column = selectList_->at(i)->asColumn();
    if (column != nullptr && compareNoCase(column->name(), name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// The name is checked, then upper-cased for the lookup. The table gets its own reference to the
// directory. Both the column list and the file are tried here, so a caller never receives a table
// that cannot be opened.
SQLTable* openCatalogTable(SQLTables* tables, const char* name) {
  if (tables == nullptr || name == nullptr || !SQLTables::isValidName(name)) return nullptr;
  String upper(name);
  upper.toUpper();
  SQLTable* table = new SQLTable(upper.data(), nullptr, static_cast<SQLTables*>(tables->addRef()), 1, 0);
  if (table->columns() == nullptr || table->takeFile(0) == nullptr) {
    SQLTerm::release(table);
    return nullptr;
  }
  return table;
}

SQLListCatalog::SQLListCatalog(SQLTables* tables)
    : SQLSysTable(tables), rows_(new SQLTerms(deleteObjects, 10)), cursor_(0) {}

SQLListCatalog::~SQLListCatalog() { SQLTerm::release(rows_); }

void SQLListCatalog::relocate() {
  SQLSysTable::relocate();
  Heap::hpRelocate(&rows_);
}

// An empty list answers 0 at once, so execute() produces a result without rows.
int SQLListCatalog::first() {
  cursor_ = 0;
  return cursor_ < rows_->count() ? 1 : 0;
}

int SQLListCatalog::next() {
  ++cursor_;
  return cursor_ < rows_->count() ? 1 : 0;
}

SQLTerm* SQLListCatalog::rowTerm() const { return rows_->at(cursor_); }

// The constant is borrowed from the list, while columnValue must answer a new reference, so a
// subclass returning it has to add one.
SQLConst* SQLListCatalog::rowConst() const {
  SQLTerm* term = rowTerm();
  SQLExpr* expr = term != nullptr ? term->asExpr() : nullptr;
  return expr != nullptr ? expr->asConst() : nullptr;
}

}  // namespace lomasql
