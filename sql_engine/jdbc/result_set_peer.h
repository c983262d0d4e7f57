// SQLResultSet: the native peer of a Java ResultSet. It reads the rows of a
// query's SQLResult: a forward cursor that deletes every row it moves past,
// absolute positioning among the rows not yet released, the value of a
// 1-based column of the current row with a was-null flag (NULL, empty text,
// empty binary and day-0 dates all count as NULL), the column of a name and
// the type of a column through its metadata peer.
//
// Contracts:
//  - open(query) takes over the caller's reference to the query (any
//    statement; its result() is read) and puts the cursor before the first
//    row not yet released; close() lets the query and its result go.
//  - Errors found while reading are kept (the first and the most recent
//    later one) until throwPending() raises them to Java, after every
//    native that reads; thrown, they are dropped (each is reported once).
//  - columnValue() lends the value: it stays valid while the row does,
//    that is until the next next() or close().
//  - The peer owns its metadata peer; destroying the peer destroys it.
//  - Natives pin the peer (PeerPin) instead of counting a reference, and
//    hold the peer's lock (callLock) for the call: one native call at a
//    time on a peer, so two threads sharing a result set (next() in one,
//    getters in the other, or both stepping) never see a row half
//    released or a value of a row another thread moved past. open() and
//    close() hold the lock too, so a close on another thread (of the
//    result set, its statement or its connection) waits for a read in
//    progress, and the reads after it find the peer closed. The destructor
//    waits for the pins. The lock is a leaf: nothing is locked while it is
//    held but the heap; uncontended it costs one atomic step each way.
#pragma once

#include <jni.h>

#include <cstdint>
#include <typeinfo>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/jni_object.h"

namespace lomasql {

class DBSQLItem;
class SQLConst;
class SQLErr;
class SQLResult;
class SQLResultSetMetaData;
class SQLStatement;

class SQLResultSet final : public JNIObject {
 public:
  // The peer as a result set when it is one, else null: an exact type test
  // (the class has no subclasses), cheaper than a dynamic_cast on every
  // native call that reads a row.
  static SQLResultSet* of(JNIObject* peer) {
    return peer != nullptr && typeid(*peer) == typeid(SQLResultSet) ? static_cast<SQLResultSet*>(peer) : nullptr;
  }

  enum State : int32_t { kClosed = 0, kBeforeFirst = 1, kOnRow = 2, kAfterLast = 3 };

  SQLResultSet();
  ~SQLResultSet() override;
  SQLResultSet(const SQLResultSet&) = delete;
  SQLResultSet& operator=(const SQLResultSet&) = delete;
  void relocate() override;
  void reset() override;
  JNIObject* asResultSetPeer() override { return this; }

  int open(SQLStatement* query);
  int close();
  // 1 when the cursor stands on a row afterwards.
  int next();
  // Positions on row i (0-based) among the rows not yet released.
  int setCurrent(int32_t row);
  // The value of column n (1-based) of the current row, borrowed; null with
  // an error recorded when there is none. Sets the was-null flag.
  SQLConst* columnValue(int32_t column);
  // What columnValue answers for the columns first, first + 1, ... of the
  // current row, at most room of them, with nothing recorded: no was-null
  // flag, no error (null where it records one). Returns how many it wrote
  // to values: fewer than room past the last column, 0 off a row.
  uint32_t peekValues(uint32_t first, SQLConst** values, uint32_t room) const;
  // Whether the cursor stands on the last row: next() would answer 0.
  bool onLastRow() const;
  // The same for the first row while the cursor stands before it (list
  // mode only: 0 otherwise), the cursor staying there: what peekValues
  // would answer once next() has moved onto that row.
  uint32_t peekFirstValues(uint32_t first, SQLConst** values, uint32_t room);
  // Before the first row (list mode): it is the only row left; there is none.
  bool firstRowIsLast() const;
  bool emptyBeforeFirst() const;
  // 1-based position of the select column of that name; else of the first
  // column whose label (as the metadata reports it) is label, the name in
  // the code page (null: the name itself, ASCII); 0 with -143.
  int32_t findColumn(const char* name, const char* label = nullptr);
  uint32_t rowCount() const;
  int wasNull() const { return wasNull_; }
  State state() const { return static_cast<State>(state_); }

  // Keeps a copy of error behind the first pending one.
  void addError(const SQLErr& error);
  void addError(int32_t code, const char* text, const char* detail);
  SQLErr* error() const { return errors_; }
  // 0 when a Java exception is pending or was thrown now; 1 otherwise.
  int throwPending(JNIEnv* env);

  SQLResultSetMetaData* metaData() const { return metaData_; }
  SQLStatement* query() const { return query_; }
  // Held by every native for its call on the peer (re-entrant).
  FastMutexSem& callLock() { return callLock_; }

 private:
  void keepError(SQLErr* error);  // takes ownership
  uint32_t peekRow(DBSQLItem* row, uint32_t first, SQLConst** values, uint32_t room) const;

  SQLErr* errors_;                  // owned chain: the first and the latest error
  SQLResultSetMetaData* metaData_;  // owned for the peer's whole life
  SQLStatement* query_;             // one reference, or null when closed
  SQLResult* result_;               // one reference, or null
  int32_t state_;
  int32_t wasNull_;
  FastMutexSem callLock_;  // the natives' calls, open and close
};

}  // namespace lomasql
