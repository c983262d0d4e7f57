// SQLTable: a statement's reference to one stored table, and with its create
// flag the CREATE TABLE statement itself. Preparing a reference opens the
// table through the connection's table directory (for CREATE: checks that no
// table or view of that name exists); executing it opens or creates the
// file. While it holds an open file it forwards the file operations that
// statements need, the change-buffer calls of INSERT, UPDATE and DELETE
// included.
//
// Contracts:
//  - The reference holds one reference to its open file, its column list,
//    its directory and its encoder; the name is upper-cased by the parser.
//  - Files are found, opened (again, when a statement runs again), created
//    and dropped under the table's own name, never under an alias a query
//    gives it (name() of a query's row source answers the alias).
//  - Failures become the statement's pending error: -110 (exists), 800
//    (cannot create), -103 (passphrase), -141 (cannot open), -191 (cannot
//    be modified). A failed CREATE leaves no file and no registration.
//  - The encoder's passphrase is handed to the directory, never printed:
//    the text form shows the ENCODED clause masked.
#pragma once

#include <cstdint>

#include "sql_engine/sql/exec/sql_iter_statement.h"

namespace lomasql {

class SQLEncoder;
class SQLFile;
class SQLRecord;
class SQLTables;
class SQLTerms;
struct TableNote;

class SQLTable : public SQLIterStatement {
 public:
  static constexpr int32_t kCreate = 0x01;
  static constexpr int32_t kLkt = 0x02;
  static constexpr int32_t kNullRow = 0x04;
  static constexpr int32_t kOuterJoined = 0x08;
  static constexpr int32_t kParent = 0x10;
  static constexpr int32_t kParentOnly = 0x20;
  static constexpr int32_t kChangeTarget = 0x40;

  // Takes over the columns and the directory reference; with check set it
  // prepares at once and then takes the open file's column list.
  SQLTable(const char* name, SQLTerms* columns, SQLTables* tables, int check, int lkt);
  // Test seam: called by the constructor with check set once it holds an
  // opened file object, before it reads the object's columns (null: none).
  // Process-wide.
  using FileTakenHook = void (*)(SQLFile* file);
  static void setFileTakenHook(FileTakenHook hook);
  // From a table-like object: its name, path and flags, its open file, a
  // share of its columns, directory and encoder, a copy of its pending
  // error; takes over (and drops) the reference to from.
  explicit SQLTable(SQLTable* from);
  ~SQLTable() override;
  void relocate() override;
  SQLTable* asTable() override { return this; }

  int prepare() override;
  int execute() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int closeFiles() override;
  int isDDL() override { return (flags_ & kCreate) != 0 ? 1 : 0; }
  int setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) override;
  int equals(SQLTerm* other) override;
  int toSQL(String& out) override;

  // ---- table operations ----
  // The current row's value of column index (a new reference) for row
  // sources without a stored file (queries, views); null for a table.
  virtual SQLConst* columnValue(int32_t /*index*/) { return nullptr; }
  // The value columnValue gives, borrowed from the current row that holds
  // it (see SQLColumn::valueInRow); null where columnValue must be asked.
  virtual SQLConst* rowValue(int32_t /*index*/) { return nullptr; }
  // Stores value (the caller's reference) into column index of the current
  // row of such a row source; a table releases it and answers 0.
  virtual int setColumnValue(int32_t index, SQLConst* value);
  virtual int32_t columnIndex(const char* name);
  virtual uint32_t currentRowNumber();
  virtual int drop();
  virtual const char* name() { return name_ != nullptr ? name_ : ""; }
  // 1 for a query in FROM (a table without a stored name, known by its
  // correlation name): a text form names its columns by that name.
  virtual int isDerived() { return 0; }
  virtual int sameTable(SQLTable* table);
  virtual int setParent(int outer, SQLTable* parent);
  // 1 when table names the same stored table (names without regard to case).
  virtual int usesTable(SQLTable* table);
  virtual int isModifiable() { return 1; }
  virtual int clearPending();

  // None, or the -191 error when the open file cannot be written.
  SQLErr* checkModifiable();
  // The table's path through the directory (or its own path without one).
  void path(String& out);
  // The aggregates' access to the current row: the open file's record, or
  // without a file the row source's own columnValue / setColumnValue.
  SQLConst* groupValue(int32_t index);
  int storeGroupValue(int32_t index, SQLConst* value);
  int fileIsEncrypted();
  uint32_t fileRecord();
  uint64_t fileRowCount();
  // The open file; with detach the caller takes over its reference.
  SQLFile* takeFile(int detach);
  // 1 when the name still opens a file whose column list is the very list
  // this table was read with (a table read again would read the same); the
  // table then holds that file, as a table just read does. Else 0, and the
  // table is as it was. A table made from another keeps the list that one
  // was read with. note is the caller's memo of the last such opening
  // (SQLTables::reopenTable), kept up to date.
  int reopenAsRead(TableNote* note);
  SQLTerms* columns() const { return columns_; }
  void setColumns(SQLTerms* columns);
  SQLEncoder* encoder() const { return encoder_; }
  void setEncoder(SQLEncoder* encoder);
  int isCreate() const { return (flags_ & kCreate) != 0 ? 1 : 0; }
  void setOption0(int on) { flags_ = on != 0 ? (flags_ | kCreate) : (flags_ & ~kCreate); }
  // Marks the reference as the target of INSERT, UPDATE or DELETE.
  void setOption6(int on) { flags_ = on != 0 ? (flags_ | kChangeTarget) : (flags_ & ~kChangeTarget); }
  int32_t flags() const { return flags_; }
  // The null-row mark: set while an iterator stands on its row of NULLs.
  int flag2() const { return (flags_ & kNullRow) != 0 ? 1 : 0; }
  void setFlag2(int on) { flags_ = on != 0 ? (flags_ | kNullRow) : (flags_ & ~kNullRow); }
  int flag3() const { return (flags_ & kOuterJoined) != 0 ? 1 : 0; }
  int flag5() const { return (flags_ & kParentOnly) != 0 ? 1 : 0; }
  SQLTable* parent() const { return parent_; }
  SQLTables* directory() const { return tables_; }

  // Change-buffer forwarding (0, or none, without an open file).
  SQLErr* addRecord(SQLRecord* record);
  int beginDelete();
  int beginInsert(SQLTerms* columns);
  int beginUpdate(SQLTerms* columns);
  int deleteRecord(uint32_t recNo);
  int endDelete();
  int endInsert();
  int endUpdate();

 private:
  int checkFree();
  // -250 for a name that Windows keeps for a device; 0.
  int refuseDeviceName();
  int create();
  int openFile();
  // Lets go of the file (one reference), taking back the progress callback
  // this table gave it: the file outlives the statement, whose context it
  // would otherwise keep (and re-point at every compaction) once released.
  void releaseFile();

  SQLTerms* columns_;   // one reference, or null
  SQLEncoder* encoder_; // one reference, or null
  char* path_;          // lower-cased NAME + ".dbf" (".d"), for use without a directory
  SQLFile* file_;       // one reference, or null
  SQLTable* parent_;    // outer-join parent, no reference
  int32_t flags_;
  char* name_;          // owned heap copy
  SQLTables* tables_;   // one reference, or null
  SQLTerms* readColumns_;  // the file's column list the table was read with (one reference), or null
};

}  // namespace lomasql
