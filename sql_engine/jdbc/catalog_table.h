// SQLSysTable: base of the catalog tables behind the metadata queries
// (tables, table types, columns, index information, types). A catalog table
// is a statement whose select list is a fixed set of named, typed columns
// (SQLColumn objects bound to the catalog table) and whose rows come from
// the subclass: prepare() builds the raw rows, execute() materialises them
// into an SQLResult sorted by the catalog's ORDER BY columns, and a result
// set reads that result like the result of any query.
//
// Contracts:
//  - A subclass constructor calls defineColumns() (addColumn, addOrder).
//  - Raw-row protocol, used only by execute(): first() positions on the
//    first raw row (1 when there is one), next() advances (1 while inside),
//    columnValue(i) answers a new reference to the constant of column i of
//    the row, or null (the slot then stays empty).
//  - execute() runs once; later calls answer 1 without reading again. After
//    it the raw rows are dropped (releaseRawRows), so a catalog kept by a
//    result set holds no columns of tables it does not own.
//  - The catalog holds one reference to its table directory (null allowed)
//    and reports nothing: a failed prepare answers 0 and the caller drops it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sql_engine/sql/exec/sql_statement.h"

namespace lomasql {

class SQLExpr;
class SQLResult;
class SQLTable;
class SQLTables;
class SQLTerms;
class SQLType;

// One column of a catalog: its name and the shared type of its values.
struct CatalogColumn {
  const char* name;
  SQLType* (*type)();
};

class SQLSysTable : public SQLStatement {
 public:
  explicit SQLSysTable(SQLTables* tables);
  ~SQLSysTable() override;
  SQLSysTable(const SQLSysTable&) = delete;
  SQLSysTable& operator=(const SQLSysTable&) = delete;
  void relocate() override;

  // Subclasses build their raw rows and then call this base prepare.
  int prepare() override;
  int execute() override;
  SQLResult* result() override { return result_; }
  int executed() const { return executed_; }

  // ---- select list ----
  int32_t selectCount() const;
  // The column at a 0-based position (borrowed), null beyond the list.
  SQLExpr* selectItem(int32_t position) const;
  // 0-based position of the column of that name (any letter case), or -1.
  int32_t columnIndex(const char* name) const;

  // ---- raw rows ----
  virtual int first() = 0;
  virtual int next() = 0;
  virtual SQLConst* columnValue(int32_t i) = 0;

 protected:
  // Lets go of what the raw rows were read from; called once they are
  // materialised.
  virtual void releaseRawRows() {}
  virtual void defineColumns() = 0;
  // Appends a column of a shared type (a reference is taken here).
  void addColumn(const char* name, SQLType* type);
  template <size_t N>
  void addColumns(const CatalogColumn (&columns)[N]) {
    for (const CatalogColumn& column : columns) addColumn(column.name, column.type());
  }
  // Appends an ascending ORDER BY entry on a 0-based column position.
  void addOrder(int32_t position);
  SQLTables* tables() const { return tables_; }

 private:
  static constexpr int kMaxOrder = 3;

  SQLTables* tables_;                     // one reference, or null
  SQLTerms* selectList_;                  // owned list of SQLColumn
  SQLResult* result_;                     // one reference once executed
  int32_t orderKeys_[3 * kMaxOrder + 1];  // sort keys, ended by a negative column
  int32_t orderCount_;
  int32_t executed_;
};

// The stored table of a name, opened for its column list: a new reference,
// or null when the name is not one identifier, names no table, or the
// table's files cannot be opened.
SQLTable* openCatalogTable(SQLTables* tables, const char* name);

// A catalog whose raw rows are the terms of a list it owns (file names,
// shared types, fixed texts), walked by an index.
class SQLListCatalog : public SQLSysTable {
 public:
  explicit SQLListCatalog(SQLTables* tables);
  ~SQLListCatalog() override;
  void relocate() override;

  int first() override;
  int next() override;

 protected:
  SQLTerms* rows() const { return rows_; }
  // The term at the cursor (borrowed), or null.
  SQLTerm* rowTerm() const;
  // The term at the cursor when it is a constant, or null.
  SQLConst* rowConst() const;

 private:
  SQLTerms* rows_;  // owned
  uint32_t cursor_;
};

}  // namespace lomasql
