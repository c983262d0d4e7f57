// Columns of tables and table-like statements.
#include "sql_engine/sql/expr/sql_column.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/store/sql_dbf_file.h"

namespace lomasql {

namespace {
// A stronger key implies the weaker ones: auto-increment and record-number
// keys are primary keys, a primary key is unique, a unique key indexed.
int32_t normalizedFlags(int32_t flags) {
  if ((flags & SQLColumn::kReadOnlyKey) != 0) flags |= SQLColumn::kPrimaryKey;
  if ((flags & SQLColumn::kRecordNumber) != 0) flags |= SQLColumn::kPrimaryKey;
  if ((flags & SQLColumn::kPrimaryKey) != 0) flags |= SQLColumn::kUnique;
  if ((flags & SQLColumn::kUnique) != 0) flags |= SQLColumn::kIndexed;
  return flags;
}

// The name a table is known by in this statement, or null.
const char* tableName(SQLTerm* table) {
  SQLStatement* s = table != nullptr ? table->asStatement() : nullptr;
  SQLTable* t = s != nullptr ? s->asTable() : nullptr;
  return t != nullptr ? t->name() : nullptr;
}
}  // namespace

SQLColumn::SQLColumn(SQLTerm* table, const char* name, int32_t flags, SQLType* type, int32_t index)
    : table_(table), name_(Heap::hpStrDup(name)), flags_(normalizedFlags(flags)), index_(index) {
  type_ = type;
  if (name_ == nullptr) return;
  const char* own = table != nullptr ? tableName(table) : "???";
  if (own != nullptr && compareNoCase(name_, own) == 0) flags_ |= kQualified;
  if (isDummyName(name_)) flags_ |= kDummy;
}

bool SQLColumn::isDummyName(const char* name) { return name != nullptr && compareNoCase(name, "LOMA_DUMMY") == 0; }

SQLColumn::SQLColumn(const SQLColumn& other)
    : SQLExpr(), table_(other.table()), name_(Heap::hpStrDup(other.name_)), flags_(other.flags_),
      qualifier_(Heap::hpStrDup(other.qualifier_)), index_(other.index_) {
  type_ = other.type_ != nullptr ? static_cast<SQLType*>(other.type_->addRef()) : nullptr;
}

SQLColumn::~SQLColumn() {
  Heap::hpDelete(name_);
  Heap::hpDelete(qualifier_);
}

void SQLColumn::relocate() {
  SQLExpr::relocate();
  Heap::hpRelocate(&table_);
  Heap::hpRelocate(&name_);
  Heap::hpRelocate(&qualifier_);
}

SQLTable* SQLColumn::tableObject() const {
  SQLStatement* s = table_ != nullptr ? table_->asStatement() : nullptr;
  return s != nullptr ? s->asTable() : nullptr;
}

SQLIterator* SQLColumn::tableIterator() {
  SQLTable* t = tableObject();
  return t != nullptr ? t->asIterator() : nullptr;
}

void SQLColumn::setQualifier(const char* qualifier) {
  Heap::hpDelete(qualifier_);
  qualifier_ = Heap::hpStrDup(qualifier);
}

int SQLColumn::prepare() {
  if (index_ >= 0 || isRecordNumber() || isDummy()) return 1;
  SQLTable* t = tableObject();
  if (t == nullptr) return table_ != nullptr ? 1 : 0;
  index_ = t->columnIndex(name());
  return 1;
}

SQLConst* SQLColumn::evaluate() {
  SQLTable* t = tableObject();
  if (t == nullptr) return nullptr;
  // The null row comes first: on it even the record number is NULL. Its
  // NULL has the column's type, for a column of a view or a query in FROM
  // the type of the item it names, so that it groups and compares like a
  // NULL the item gives.
  if (t->flag2() != 0) return nullRowValue(t);
  if (isRecordNumber()) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%" PRIu32, t->fileRecord());
    return SQLCharConst::create(digits, static_cast<uint64_t>(n));
  }
  if (isDummy()) return nullptr;
  return t->groupValue(index_);
}

SQLConst* SQLColumn::nullRowValue(SQLTable* t) {
  SQLType* type = type_ != nullptr ? type_ : this->type();
  if (type == nullptr) {
    // A reference to a column of a view or a query in FROM has no type of
    // its own: the view's column, which names the item, has it.
    SQLTerms* list = t->columns();
    SQLTerm* named = list != nullptr && index_ >= 0 && static_cast<uint32_t>(index_) < list->count()
                         ? list->at(static_cast<uint32_t>(index_))
                         : nullptr;
    SQLColumn* column = named != nullptr ? named->asColumn() : nullptr;
    if (column != nullptr && column != this) type = column->type();
  }
  SQLConst* null = SQLNullConst::nullOf(type);
  if (null == nullptr) null = SQLNullConst::create(type != nullptr ? static_cast<SQLType*>(type->addRef()) : nullptr);
  return null;
}

bool SQLColumn::storedField(std::string_view* text, uint8_t* type, uint32_t* decimals) {
  const StoredFieldPlace* place = nullptr;
  const uint8_t* record = storedRecord(&place);
  if (record == nullptr) return false;
  *type = place->type;
  *decimals = place->decimals;
  *text = SQLDBFFile::trimmedField(record, *place);
  return true;
}

SQLConst* SQLColumn::valueInRow() {
  // The columns of a view or a query in FROM are its aliases: a stored
  // table's column is told at once, before any table is asked.
  if ((flags() & kExpressionAlias) != 0 || asAlias() == nullptr || isRecordNumber() || isDummy()) return nullptr;
  SQLTable* t = tableObject();
  return t != nullptr && t->flag2() == 0 ? t->rowValue(index_) : nullptr;
}

bool SQLColumn::storedInteger(int32_t* value) {
  // integerFieldValue of the trimmed text, read from the field's bytes in one pass.
  const StoredFieldPlace* place = nullptr;
  const uint8_t* record = storedRecord(&place);
  return record != nullptr && SQLDBFFile::recordFieldInteger(record, *place, value);
}

const uint8_t* SQLColumn::storedRecord(const StoredFieldPlace** place) {
  if (asAlias() != nullptr || isRecordNumber() || isDummy()) return nullptr;
  SQLTable* t = tableObject();
  if (t == nullptr || t->flag2() != 0) return nullptr;
  SQLFile* file = t->takeFile(0);
  SQLDBFFile* dbf = file != nullptr ? file->asDbfFile() : nullptr;
  if (dbf == nullptr) return nullptr;
  *place = &place_;
  return dbf->currentFieldRecord(index_, &place_);
}

int SQLColumn::setValue(SQLConst* value) {
  SQLTable* t = tableObject();
  if (t == nullptr || value == nullptr || isRecordNumber() || isDummy() || t->flag2() != 0) {
    SQLTerm::release(value);
    return 1;
  }
  return t->storeGroupValue(index_, value);
}

int SQLColumn::compareKeyRank(SQLColumn* other) {
  if (other == nullptr) return 1;
  return (flags_ & 0x0F) - (other->flags_ & 0x0F);
}

int SQLColumn::matchesName(const char* text) {
  if (name_ == nullptr || text == nullptr) return 0;
  const char* dot = std::strchr(text, '.');
  if (dot == nullptr) return compareNoCase(text, name_) == 0 ? 1 : 0;
  if (compareNoCase(dot + 1, name_) != 0) return 0;
  const char* qualifier = table_ == nullptr ? qualifier_ : tableName(table_);
  if (qualifier == nullptr) return 0;
  const auto length = static_cast<int32_t>(dot - text);
  return static_cast<int32_t>(std::strlen(qualifier)) == length && compareNoCaseN(text, qualifier, length) == 0 ? 1 : 0;
}

int SQLColumn::rebind(SQLTerms* tables, SQLTable* newTable) {
  if (table_ == nullptr || tables == nullptr || tables->contains(table_) == 0) return 1;
  if (qualifier_ == nullptr) {
    const char* old = tableName(table_);
    if (old != nullptr) qualifier_ = Heap::hpStrDup(old);
  }
  table_ = newTable;
  index_ = newTable != nullptr ? newTable->columnIndex(name()) : -1;
  return 1;
}

int SQLColumn::compare(SQLExpr* other) {
  SQLColumn* column = other != nullptr ? other->asColumn() : nullptr;
  if (column == nullptr) return other == this ? 0 : -1;
  if (table_ != column->table_) {
    if (table_ == nullptr) return -1;
    if (column->table_ == nullptr) return 1;
    return table_->serial() < column->table_->serial() ? -1 : 1;
  }
  const int byName = compareNoCase(name(), column->name());
  if (byName != 0) return byName;
  return index_ < column->index_ ? -1 : (index_ > column->index_ ? 1 : 0);
}

int SQLColumn::dependsOnly(SQLTerms* tables, int mode) {
  if (table_ == nullptr || tables == nullptr) return 1;
  if (mode == kCollectColumns) {
    if (tables->contains(this) == 0) tables->append(tables->mode() == deleteObjects ? addRef() : this);
    return 1;
  }
  if (mode != 0) return tables->contains(table_) != 0 ? 0 : 1;
  if (tables->contains(table_) == 0) tables->append(tables->mode() == deleteObjects ? table_->addRef() : table_);
  return 1;
}

int SQLColumn::toSQL(String& out) {
  if (isQualified()) {
    // The table's plain name (its correlation name in a query), never its
    // definition or, for a query in FROM, its whole text.
    const char* qualifier = qualifier_ != nullptr ? qualifier_ : tableName(table_);
    if (qualifier != nullptr && *qualifier != '\0') out.append(qualifier).appendChar('.');
  }
  out.append(name());
  if (isFullText() == 0) return 1;
  if (type_ != nullptr) {
    out.appendChar(' ');
    if (type_->toSQL(out) == 0) return 0;
  }
  if (!isRecordNumber()) {
    if (isPrimaryKey()) out.append(" PRIMARY KEY");
    else if (isUnique()) out.append(" UNIQUE");
    else if (isIndexed()) out.append(" INDEX");
  }
  return 1;
}

}  // namespace lomasql
