// SQLDatabaseMetaData: the native peer of a connection's Java
// DatabaseMetaData. Every answer is a constant or computed afresh from the
// connection: its table directory (for the catalog queries), its URL text
// and its read-only flag. The catalog queries build a catalog table,
// prepare and execute it and hand it to a new ResultSet peer.
//
// Contracts:
//  - The connection makes its metadata peer with itself (a plain pointer,
//    no reference; the peer takes a reference to the table directory and a
//    copy of the URL), keeps it for its whole life and detaches it when it
//    goes; a detached peer answers as a connection that is not read-only.
//    The pointer is used only under the peer's connection lock, which the
//    detach takes too: a native of another thread that reads it ends
//    before the connection is destroyed. That lock comes before the
//    connection's own.
//    Without a connection the peer can be made over a directory alone.
//  - A catalog query answers a new ResultSet peer (one reference for the
//    caller) or null when it cannot be answered (an unknown table, a name
//    that is not one identifier): no error is reported.
//  - Catalog names arrive as the VM gives them (modified UTF-8), unconverted.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/jni_object.h"

namespace lomasql {

class SQLConnection;
class SQLResultSet;
class SQLSysTable;
class SQLTables;
class String;

class SQLDatabaseMetaData : public JNIObject {
 public:
  explicit SQLDatabaseMetaData(SQLConnection* connection);
  SQLDatabaseMetaData(SQLTables* tables, const char* url);
  ~SQLDatabaseMetaData() override;
  SQLDatabaseMetaData(const SQLDatabaseMetaData&) = delete;
  SQLDatabaseMetaData& operator=(const SQLDatabaseMetaData&) = delete;
  void relocate() override;
  JNIObject* asDatabaseMetaDataPeer() override { return this; }

  SQLConnection* connection() const { return connection_; }  // for tests on one thread
  void detachConnection();
  SQLTables* tables() const { return tables_; }
  const char* url() const { return url_ != nullptr ? url_ : ""; }
  bool isReadOnly() const;

  // ---- catalog queries ----
  SQLResultSet* getTables(const char* pattern, const char* types);
  SQLResultSet* getTableTypes();
  SQLResultSet* getColumns(const char* table);
  SQLResultSet* getIndexInfo(const char* table);
  SQLResultSet* getTypeInfo();

  // ---- texts: each fills out and answers 1 ----
  static int numericFunctions(String& out);
  static int stringFunctions(String& out);
  static int timeDateFunctions(String& out);

 private:
  // Prepares and executes the catalog (taking over its reference) and
  // opens a new result set on it; null when a step fails.
  static SQLResultSet* answer(SQLSysTable* catalog);

  SQLConnection* connection_;  // the owning connection, no reference; or null
  SQLTables* tables_;          // one reference, or null
  char* url_;                  // owned heap copy, or null
  mutable FastMutexSem connectionLock_;  // connection_ against its detach
};

}  // namespace lomasql
