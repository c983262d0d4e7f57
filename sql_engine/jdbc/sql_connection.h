// SQLConnection: the native peer of com.loma.sql.Connection. It owns the
// table directory of one database directory, the parser, the list of its
// statement peers and the running transaction, and drives commit and
// rollback.
//
// Commit: exclusive locks on every table the transaction changed, the change
// buffers numbered (first phase), written together into a recovery file of
// the directory and put on disk, applied table by table, the log cleared,
// and only then the exclusive locks released, so no later commit of another
// connection can be overwritten by a replay of a stale log. A commit that
// cannot begin (locks refused, first phase failed, directory needing
// recovery, log not written) rolls the transaction back and reports why; it
// is never reported as success.
//
// Contracts:
//  - Lock order: the connection's lock (re-entrant; a statement's whole
//    run, parsing, joining, commit, rollback), then table locks and the driver's lock, then the
//    list lock (statement list and error chain; a leaf taken also by the
//    driver's error hand-over), then a statement's state lock.
//  - The connection holds a reference to its driver, its directory and
//    each statement peer it lists (a peer leaves the list when Java destroys
//    it or the connection closes). Statements point back without a
//    reference. close() cancels, closes and lets go of every statement.
//  - Errors the operations return are new objects owned by the caller.
#pragma once

#include <atomic>
#include <cstdint>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/jni_object.h"
#include "sql_engine/sql/parser/sql_parser.h"

namespace lomasql {

class DatabaseDirectory;
class SQLDatabaseMetaData;
class SQLDriver;
class SQLErr;
class SQLRecoveryFile;
class SQLStatement;
class SQLStmt;
class SQLSynchronizer;
class SQLTables;
class SQLTerms;
class Vector;

class SQLConnection : public JNIObject {
 public:
  static constexpr uint32_t kClosed = 0x1;
  static constexpr uint32_t kReadOnly = 0x2;

  // Registers itself with the driver; url is the text given to connect.
  SQLConnection(SQLDriver* driver, DatabaseDirectory* directory, const char* url);
  ~SQLConnection() override;
  SQLConnection(const SQLConnection&) = delete;
  SQLConnection& operator=(const SQLConnection&) = delete;
  void relocate() override;
  SQLConnection* asConnection() override { return this; }
  JNIObject* asConnectionPeer() override { return this; }

  SQLDriver* driver() const { return driver_; }
  DatabaseDirectory* directory() const { return directory_; }
  SQLTables* tables() const { return tables_; }
  const char* url() const { return url_; }
  // The connection's metadata peer, made with it and destroyed with it.
  SQLDatabaseMetaData* metaData() const { return metaData_; }
  FastMutexSem& lock() { return lock_; }

  // One statement of text (placeholders collected when prepared), or none;
  // every parse error goes to handler with context.
  SQLStatement* parse(const char* text, ParseErrorHandler handler, void* context, bool prepared);

  // After a statement's tables are locked: every table it writes joins the
  // transaction under this connection's update lock. None, or the refusal
  // (807 for a deadlock).
  SQLErr* joinTransaction(SQLTerms* tables, Vector* marks);
  // None on success, else why the commit failed; the transaction is gone
  // either way (rolled back when nothing was applied).
  SQLErr* commit();
  // Before a statement rewrites tables outside the log (DDL): no earlier
  // log of the directory may replay after it. None, or the error.
  SQLErr* settleLogs();
  // Settles the rewrite of the table that a failing disk left unsettled
  // (file_swap.h), under the table's exclusive lock taken for this
  // connection: none when nothing is left unsettled, else the error (812,
  // or the lock's).
  SQLErr* settleTableSwap(SQLSynchronizer* table);
  // settleTableSwap of every such table of the directory, before a
  // statement text is read: until then a table's files may be beyond
  // opening (a cipher swap left half done), so that no statement naming it
  // could be read and go on to settle it. What fails stays unsettled for
  // the statement that names the table to report.
  void settleUnsettledTables();
  // Drops the transaction's changes. With locks: exclusive locks around the
  // drop, and the update locks and the list released afterwards.
  void rollback(int withLocks);
  // Switching on commits what was gathered (its failure is returned).
  SQLErr* setAutoCommit(int on);
  int autoCommit() const { return autoCommit_; }
  int hasTransaction() const;

  // Marks the connection closed, cancels and lets go of its statements,
  // rolls back. A second call does nothing.
  void close();
  int isClosed() const { return (flags_.load() & kClosed) != 0 ? 1 : 0; }
  int isReadOnly() const { return (flags_.load() & kReadOnly) != 0 ? 1 : 0; }
  void setReadOnly(int on) {
    if (on != 0) {
      flags_.fetch_or(kReadOnly);
    } else {
      flags_.fetch_and(~kReadOnly);
    }
  }

  // An error for the directory: with own, a copy joins the connection's
  // chain; every statement not yet cancelled is cancelled and gets a copy.
  void addError(const SQLErr& err, int own);
  // A copy of the connection's chain (none when empty).
  SQLErr* errors();

  // Lists the statement; false when the connection is closed (or closing):
  // a closed connection takes no statement, so none is left behind by close.
  bool addStatement(SQLStmt* statement);
  void removeStatement(SQLStmt* statement);
  uint32_t statementCount();
  // Lets the shared registry drop open files no table reference holds.
  void purgeClosedFiles();

 private:
  // Ends the transaction: exclusive locks (when taken) and update locks
  // released, the list dropped.
  void endTransaction(bool exclusiveHeld);
  // A commit's log could not be cleared: the directory needs recovery.
  void needsRecovery(SQLRecoveryFile* log);

  SQLDriver* driver_;            // one reference
  DatabaseDirectory* directory_; // one reference
  SQLErr* errors_;               // owned chain; only the directory's errors
  SQLParser* parser_;            // owned
  SQLTerms* statements_;         // owned list of statement peers, one reference each
  SQLTerms* transaction_;        // synchronizers the transaction changes, one reference each; or null
  SQLTables* tables_;            // one reference
  char* url_;                    // owned heap copy
  SQLDatabaseMetaData* metaData_; // owned
  int32_t autoCommit_;
  std::atomic<uint32_t> flags_;  // read without a lock; kClosed set under the list lock
  FastMutexSem lock_;            // re-entrant: parsing and transaction work
  FastMutexSem listLock_;        // leaf: statement list and error chain
};

}  // namespace lomasql
