// SQLResultSetMetaData: the native peer of a Java ResultSetMetaData. It
// describes the select list of the query its result set was last opened
// on, and nothing while that result set is closed. Column numbers are
// 1-based; a column that does not exist answers no item and no type.
//
// Contract: owned by its SQLResultSet, which hands it the query (with a
// reference of its own) on open and null on close. A native holds the
// peer's lock (callLock) for its call and setQuery takes it, so the query
// a native reads stays while it reads; the lock comes after the result
// set's and is a leaf otherwise.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/jni_object.h"

namespace lomasql {

class SQLColumn;
class SQLExpr;
class SQLStatement;
class SQLType;

class SQLResultSetMetaData : public JNIObject {
 public:
  SQLResultSetMetaData();
  ~SQLResultSetMetaData() override;
  SQLResultSetMetaData(const SQLResultSetMetaData&) = delete;
  SQLResultSetMetaData& operator=(const SQLResultSetMetaData&) = delete;
  void relocate() override;
  JNIObject* asResultSetMetaDataPeer() override { return this; }

  // Takes over the caller's reference (null clears); 1.
  int setQuery(SQLStatement* query);
  int32_t columnCount() const;
  // The select item of a 1-based column (borrowed), or null.
  SQLExpr* item(int32_t column) const;
  // The item when it is a column (or column alias), else null.
  SQLColumn* columnItem(int32_t column) const;
  // The item's type (borrowed), or null.
  SQLType* itemType(int32_t column) const;
  // java.sql.Types code of the column's type with its precision and scale;
  // 0 (nothing written) when the column or its type does not exist.
  int32_t typeInfo(int32_t column, int32_t* precision, int32_t* scale) const;
  // Held by a native for its whole call (re-entrant).
  FastMutexSem& callLock() { return callLock_; }

 private:
  SQLStatement* query_;  // one reference, or null
  FastMutexSem callLock_;
};

}  // namespace lomasql
