// SQLColumn: a column of a table-like statement: name, flags, type and its
// index in the table (for a stored table the 0-based number of its first
// field descriptor slot, which also numbers it in a change buffer's column
// map). Evaluation asks the table for the current row's value: on an
// outer-join null row the NULL of the column's type, for the record-number
// column the current record number as text.
//
// Flags: 0x01 indexed, 0x02 unique, 0x04 primary key, 0x08 record-number
// column, 0x10 printed with its qualifier, 0x20 expression alias, 0x40
// auto-increment key, 0x80 the dummy column.
// Contracts: the column holds one reference to its type and none to its
// table (the table owns its columns); the name and the qualifier are owned
// copies. Columns of different tables never compare equal.
#pragma once

#include <atomic>

#include <cstdint>
#include <string_view>

#include "sql_engine/foundation/values/sql_expr.h"
#include "sql_engine/sql/store/stored_field_place.h"

namespace lomasql {

class SQLColumn : public SQLExpr {
 public:
  static constexpr int32_t kIndexed = 0x01;
  static constexpr int32_t kUnique = 0x02;
  static constexpr int32_t kPrimaryKey = 0x04;
  static constexpr int32_t kRecordNumber = 0x08;
  static constexpr int32_t kQualified = 0x10;
  static constexpr int32_t kExpressionAlias = 0x20;
  static constexpr int32_t kReadOnlyKey = 0x40;
  static constexpr int32_t kDummy = 0x80;

  // Takes over the type reference; copies the name. The key flags are
  // completed: 0x40 and 0x08 imply 0x04, 0x04 implies 0x02, 0x02 0x01. A
  // column named like its table is printed qualified; "LOMA_DUMMY" is the
  // dummy column.
  SQLColumn(SQLTerm* table, const char* name, int32_t flags, SQLType* type, int32_t index);
  SQLColumn(const SQLColumn& other);  // same table, name, qualifier, flags, type, index
  ~SQLColumn() override;
  void relocate() override;

  SQLColumn* asColumn() override { return this; }
  SQLTerm* clone() override { return new SQLColumn(*this); }
  SQLExpr* baseColumn() override { return this; }
  // An unresolved column (index -1) looks its index up by name in its
  // table; 0 only for such a column without table.
  int prepare() override;
  // By table (a fixed order of the table objects), then by name without
  // regard to case, then by index.
  int compare(SQLExpr* other) override;
  // The current row's value (see above); null without table, for the dummy
  // column and when the table has no row.
  SQLConst* evaluate() override;
  // The column's field in its stored table's current record, read in place
  // as evaluate() would decode it (SQLDBFFile::currentFieldText), for a
  // condition that tests it without building a value. False when evaluate()
  // must be asked: an alias, the record number, the null row, a table that
  // is no open dBASE file, a record the transaction changed.
  bool storedField(std::string_view* text, uint8_t* type, uint32_t* decimals);
  // The value of a stored field evaluate() would read as an INTEGER
  // (SQLDBFFile::integerFieldValue), read in place; false as storedField,
  // or when the field holds anything else (NULL among them).
  bool storedInteger(int32_t* value);
  // The current record of the column's stored table and the field's place
  // in it (SQLDBFFile::currentFieldRecord), for a reader of the field's
  // bytes; null where storedField is false.
  const uint8_t* storedRecord(const StoredFieldPlace** place);
  // The value evaluate() gives where the table's current row holds it as a
  // value (a row a view or a query in FROM made), borrowed: it stays while
  // the row stays current, for a test that reads it at once without taking
  // and dropping a reference. Null where evaluate() must be asked (a stored
  // table, an expression alias, the null row, an empty slot).
  SQLConst* valueInRow();
  // Only when the column's table is in tables: keeps the old table's name
  // as qualifier (unless it has one), moves to newTable and looks its index
  // up there by name.
  int rebind(SQLTerms* tables, SQLTable* newTable) override;
  // With mode set: 1 when the column's table is not in tables. With mode
  // 0: adds the table to tables (once) and gives 1. With kCollectColumns:
  // adds the column itself (once) and gives 1, so that a walk of an
  // expression or query lists every column it reads. A column without
  // table depends on nothing.
  static constexpr int kCollectColumns = 2;
  int dependsOnly(SQLTerms* tables, int mode) override;
  // Qualified: the qualifier (or the table's name) and "."; the name; with
  // the full-text switch also the type and the strongest key clause.
  int toSQL(String& out) override;

  // Whether text names this column: its bare name, or qualifier "." name
  // where the qualifier is the table's current name (an iterator's
  // correlation name), or the own qualifier of a column without table.
  int matchesName(const char* text);
  // The column's table as an iterator, or null.
  SQLIterator* tableIterator();
  // Writes value (consumed) into the column of the table's current row;
  // record-number and dummy columns and a null row take nothing (1).
  int setValue(SQLConst* value);
  // Key strength: own flags & 0x0F minus the other's; 1 without other.
  int compareKeyRank(SQLColumn* other);
  const char* qualifier() const { return qualifier_; }
  void setQualifier(const char* qualifier);
  int setQualified(int on) {
    flags_ = on != 0 ? (flags_ | kQualified) : (flags_ & ~kQualified);
    return 1;
  }
  bool isQualified() const { return (flags_ & kQualified) != 0; }
  bool isPrimaryKey() const { return (flags_ & kPrimaryKey) != 0; }
  bool isDummy() const { return (flags_ & kDummy) != 0; }
  // Whether a name (any case) is that of the dummy column: a reference by
  // it is the dummy column wherever it stands, so no table column may
  // carry it.
  static bool isDummyName(const char* name);

  const char* name() const { return name_ != nullptr ? name_ : ""; }
  int32_t flags() const { return flags_; }
  void setFlags(int32_t flags) { flags_ = flags; }
  int32_t index() const { return index_; }
  void setIndex(int32_t index) { index_ = index; }
  // The link is read and set as a relaxed atomic: the columns of a shared
  // file object are let go of (their link cleared) by a commit of another
  // connection while statements that hold the list look at their links.
  SQLTerm* table() const {
    return std::atomic_ref<SQLTerm*>(const_cast<SQLTerm*&>(table_)).load(std::memory_order_relaxed);
  }
  // The table as a stored-table reference (an iterator included), or null.
  SQLTable* tableObject() const;
  void setTable(SQLTerm* table) { std::atomic_ref<SQLTerm*>(table_).store(table, std::memory_order_relaxed); }

  bool isIndexed() const { return (flags_ & kIndexed) != 0; }
  bool isUnique() const { return (flags_ & kUnique) != 0; }
  bool isRecordNumber() const { return (flags_ & kRecordNumber) != 0; }
  bool isReadOnlyKey() const { return (flags_ & kReadOnlyKey) != 0; }
  bool isReadOnly() const { return (flags_ & (kRecordNumber | kReadOnlyKey | kDummy)) != 0; }

 private:
  // The NULL of the column's type, read on the table's row of NULLs.
  SQLConst* nullRowValue(SQLTable* table);

  SQLTerm* table_;    // the owning table-like statement; no reference
  char* name_;        // owned heap copy, or null
  int32_t flags_;
  char* qualifier_ = nullptr;  // owned heap copy, or null
  int32_t index_;
  StoredFieldPlace place_;  // where storedField last found the field
};

}  // namespace lomasql
