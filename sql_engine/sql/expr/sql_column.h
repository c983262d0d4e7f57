// SQLColumn: a column of a table-like statement: name, flags, type and its
// index in the table (for a stored table the 0-based number of its first
// field descriptor slot, which also numbers it in a change buffer's column
// map). Evaluation asks the table for the current row's value.
//
// Flags: 0x01 indexed, 0x02 unique, 0x04 primary key, 0x08 record-number
// column, 0x10 printed with its qualifier, 0x20 expression alias, 0x40
// auto-increment key, 0x80 the dummy column.
// Contracts: the column holds one reference to its type and none to its
// table (the table owns its columns); the name is an owned copy.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/values/sql_expr.h"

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
  // completed: 0x40 and 0x08 imply 0x04, 0x04 implies 0x02, 0x02 0x01.
  SQLColumn(SQLTerm* table, const char* name, int32_t flags, SQLType* type, int32_t index);
  SQLColumn(const SQLColumn& other);  // same table, name, flags, type, index
  ~SQLColumn() override;
  void relocate() override;

  SQLColumn* asColumn() override { return this; }
  SQLTerm* clone() override { return new SQLColumn(*this); }
  SQLExpr* baseColumn() override { return this; }
  // By name without regard to case, then by index.
  int compare(SQLExpr* other) override;
  // With mode set: 1 when the column's table is not in tables. With mode
  // 0: adds the table to tables (once) and gives 1. A column without table
  // depends on nothing.
  int dependsOnly(SQLTerms* tables, int mode) override;
  // The name; with the full-text switch also the type.
  int toSQL(String& out) override;

  const char* name() const { return name_ != nullptr ? name_ : ""; }
  int32_t flags() const { return flags_; }
  void setFlags(int32_t flags) { flags_ = flags; }
  int32_t index() const { return index_; }
  void setIndex(int32_t index) { index_ = index; }
  SQLTerm* table() const { return table_; }
  void setTable(SQLTerm* table) { table_ = table; }

  bool isIndexed() const { return (flags_ & kIndexed) != 0; }
  bool isUnique() const { return (flags_ & kUnique) != 0; }
  bool isRecordNumber() const { return (flags_ & kRecordNumber) != 0; }
  bool isReadOnlyKey() const { return (flags_ & kReadOnlyKey) != 0; }
  bool isReadOnly() const { return (flags_ & (kRecordNumber | kReadOnlyKey | kDummy)) != 0; }

 private:
  SQLTerm* table_;  // the owning table-like statement; no reference
  char* name_;      // owned heap copy, or null
  int32_t flags_;
  int32_t index_;
};

}  // namespace lomasql
