// SQLStmt: the native peer of com.loma.sql.Statement and the execution core
// every statement runs through: parse the text, lock the statement's
// tables, join them to the connection's transaction, prepare, execute,
// release the statement's locks, then commit, roll back or switch
// auto-commit off as the statement and the connection's mode ask.
//
// Contracts:
//  - One run at a time per peer: a run holds the statement mutex from start
//    to end. close() cancels the run and then waits for the mutex, so a
//    statement is never closed or destroyed under a run. Runs of one
//    connection take turns: a run holds its connection's lock too, from
//    its table locks to its commit or rollback. A run cancelled while it
//    waits for that turn fails at once (820) and changes nothing; a run
//    that gets the turn of a connection closed meanwhile fails as closed.
//  - cancel() may come from any thread: it marks the peer under the state
//    lock (which also guards the current-statement pointer and the pending
//    errors) and never touches the statement, whose tree only the running
//    thread walks; the run's cancel checks see the mark (run_cancel.h). A
//    run clears the mark as it begins, before it waits for anything: a
//    cancel that comes later, until its commit begins to write, ends it. A
//    run that was cancelled fails with 820 (SQLSTATE HY008) and its changes
//    roll back, whatever the statement did before it saw the mark; only a
//    table definition that finished (nothing to roll back) keeps its
//    success.
//  - A failed run rolls back the connection's whole open transaction.
//  - A run is granted its table locks on the tables its statement names: a
//    run that was granted them after a table or view was dropped (while it
//    waited, say) reads its statement again and locks anew, so it never
//    runs on the files of a table that is gone; a table that is not there
//    fails it as it fails a statement read now (-141).
//  - The pending errors of a run stay until the next run or close, or
//    until a native throws them as one SQLException chain (once).
//  - Progress goes to the Java Statement's progress(int) on the executing
//    thread, only when the percentage changes, while a Java indicator is
//    installed for the run.
#pragma once

#include <jni.h>

#include <atomic>
#include <cstdint>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/jni_object.h"

namespace lomasql {

class SQLConnection;
class SQLErr;
class SQLStatement;
class SQLTerms;
class String;
class Vector;

class SQLStmt : public JNIObject {
 public:
  static constexpr uint32_t kCancelled = 0x01;
  static constexpr uint32_t kCompiled = 0x02;
  static constexpr uint32_t kErrorRecorded = 0x04;
  static constexpr uint32_t kNoStatement = 0x08;
  static constexpr uint32_t kClosed = 0x10;
  static constexpr uint32_t kGeneratePlan = 0x20;
  static constexpr uint32_t kCancelCounted = 0x40;  // the cancel is counted as pending (run_cancel.h)
  static constexpr uint32_t kRefused = 0x80;        // the run's statement is no query where one was asked for

  // Registers itself with the connection; made for a closed connection it
  // is closed and has none.
  explicit SQLStmt(SQLConnection* connection);
  ~SQLStmt() override;
  SQLStmt(const SQLStmt&) = delete;
  SQLStmt& operator=(const SQLStmt&) = delete;
  void relocate() override;
  SQLStmt* asStmt() override { return this; }
  JNIObject* asStmtPeer() override { return this; }
  virtual SQLStmt* asPreparedStatement() { return nullptr; }
  // Whether a statement that is no query stays after its run (result) for
  // the next one; a plain statement reads its text anew every time.
  virtual bool keepsAfterRun(SQLStatement*, int) { return false; }

  // ---- running ----
  // Runs text (null: the current statement again, unparsed). 1 or 0.
  int executeText(const char* text);
  // The update count after a successful run, else 0.
  int32_t executeUpdate(const char* text);
  // Runs text; 1 when it succeeded and was a query (its result is then
  // open on the peer's result set). A statement of another kind runs too
  // and answers 0 without an error.
  int executeQuery(const char* text);
  // executeQuery for a caller that wants rows and nothing else (java.sql's
  // executeQuery): a text that reads as a statement of another kind is
  // refused with 823 (SQLSTATE 07005) once read, before anything of it
  // runs. No commit, lock or rollback is made: the open transaction stays
  // as it was.
  int executeQueryOnly(const char* text);
  // Makes statement (a reference handed over) the current one, for a run
  // with a null text.
  void setStatement(SQLStatement* statement);
  // The current statement, borrowed.
  SQLStatement* statement() const { return statement_; }

  // ---- state ----
  int cancel();
  virtual int close();
  int isClosed() { return hasFlags(kClosed) ? 1 : 0; }
  int wasCancelled();
  // Read by other threads while a run goes on (a monitor asks for them).
  int32_t updateCount() const { return updateCount_.load(std::memory_order_relaxed); }
  // 1 when the last run ran the current statement (no text of its own) and
  // succeeded.
  int lastRunSucceeded() const { return lastRunSucceeded_; }
  int32_t lastPercent() const { return lastPercent_.load(std::memory_order_relaxed); }
  void setGeneratePlan(int on);
  const char* plan() const;  // null when none; only while no run or close can replace it
  // Appends the plan of the last run to out; false when there is none. Safe
  // while another thread runs or closes the statement.
  bool copyPlan(String& out);
  SQLConnection* connection() const { return connection_; }
  // Called by the connection when it closes: the peer no longer has one.
  void detachConnection();
  // Leaves the connection's list when it still has a connection (Java lets
  // go of the statement): safe while the connection closes on another
  // thread, which detaches its statements only after this has ended.
  void leaveConnection();

  // ---- errors ----
  // Appends a copy of that one error to the pending errors.
  void addError(const SQLErr& err);
  void clearErrors();
  // A copy of the pending chain (none when empty), for throwing.
  SQLErr* pendingErrors();
  int hasPendingErrors();
  // Throws the pending errors as an SQLException chain and drops them (each
  // is reported once): 0 when it threw or a Java exception was already
  // pending (the errors then stay), 1 when nothing was thrown.
  int throwPending(JNIEnv* env);
  // throwPending for a native that has made no JNI call able to leave an
  // exception pending (its body touched only the engine): the VM is not
  // asked first, a transition into it each call saved.
  int throwPendingErrors(JNIEnv* env);

  // ---- result set ----
  // The result set peer, re-opened on the current query; null when the
  // current statement is no query. Waits for a run of another thread.
  JNIObject* resultSet();
  // f() in one hold of the run lock (the run inside takes it again): a
  // run, what its native reads of it (the result set and its handle) and
  // its pending errors stay together. A close on another thread waits for
  // the hold; coming in between, it let the errors of a failed run go, and
  // the run answered as one that went well.
  template <class F>
  auto holdingRun(F&& f) {
    FastMutexLock hold(mutex_);
    return f();
  }

  // ---- progress ----
  // Reads the Java Statement's field "ProgInd"; when it is set, progress of
  // the coming run goes to the object's progress(int).
  void installProgressIndicator(JNIEnv* env, jobject statement);
  // The same when the caller read the statement's indicator field itself:
  // reporting, the field was set.
  void installProgressIndicator(JNIEnv* env, jobject statement, bool reporting);
  void dropProgressContext();
  // For callers without Java: percentages go to sink(context, percent);
  // context is no heap pointer. A Java indicator takes precedence.
  using PercentSink = int (*)(void* context, int32_t percent);
  void setPercentSink(PercentSink sink, void* context);
  // One percentage from the running statement: passed on when it changed.
  int reportPercent(int32_t percent);

 protected:
  // Made without registering with the connection: the subclass calls
  // joinConnection once its own members are made, since from then on a
  // close of the connection on another thread may close the peer.
  SQLStmt(SQLConnection* connection, bool joinNow);
  // Registers with the connection, or closes the peer and forgets the
  // connection when that is closed already.
  void joinConnection();
  // Held for a whole run (re-entrant): a subclass readies its run under it,
  // so that a close of another thread waits for both.
  FastMutexSem& runMutex() { return mutex_; }
  // The peer's run on the current statement; subclasses ready it first.
  // queryOnly: a statement that is no query is refused unrun (see
  // executeQueryOnly).
  int run(const char* text, bool queryOnly = false);
  // Parser error handler: self is the peer that collects the errors.
  static void parseError(void* self, SQLErr* err);
  // Reads the run's statement again, for a run that was granted its locks
  // after a table or view was dropped or a table rewritten (its names may
  // stand for other columns, columns at other places, or nothing now):
  // text is the run's own text, or null for the current statement. Sets
  // *statement to the new statement (a reference) or none, the parse errors
  // added; false when there is no text to read again.
  virtual bool readAgain(const char* text, SQLStatement** statement);

  // The table directory's definition mark before the current statement's
  // text was read (or before a kept statement was found as a new reading
  // would give it).
  uint64_t readMark_ = 0;

 private:
  // Parse (when text), the refusal of a statement that is no query for
  // queryOnly (kRefused), DDL commit, locks, join, prepare, plan, progress.
  int compile(const char* text, SQLTerms* tables, Vector* marks, bool* locked, bool queryOnly);
  // Collects and locks the current statement's tables; when a drop or a
  // rewrite came between the reading of the statement and the grant, reads
  // it again and locks anew. 0 with the error recorded, or with no statement.
  int lockStatementTables(const char* text, SQLTerms* tables, Vector* marks, bool* locked);
  // At the start of a run: the run bits and the cancel mark of the current
  // statement cleared.
  void clearRunMarks();
  // Takes the connection's turn; false, without it, when the run is
  // cancelled first (cancel wakes the wait).
  bool awaitTurn();
  // After the run: the transaction step; gives the run's final result.
  int finishTransaction(int result, SQLStatement* statement);
  void addOwnedError(SQLErr* err);  // takes err (a single error) over
  static int32_t statementProgress(void* self, int32_t percent);
  int callJavaProgress(int32_t percent);
  bool wantsProgress() const { return progressTarget_ != nullptr || sink_ != nullptr; }
  void replaceStatement(SQLStatement* statement);
  // The flag word is atomic: a run reads and sets its bits without the
  // state lock; the lock still orders a cancel against the statement
  // pointer (cancel, replaceStatement, compile's reset of the run bits).
  void setFlags(uint32_t bits) { flags_.fetch_or(bits); }
  bool hasFlags(uint32_t bits) const { return (flags_.load() & bits) == bits; }  // all of them set
  void closeResultSet();
  // Lets go of the pending count of a cancel (see run_cancel.h).
  void settleCancel();

  SQLConnection* connection_;  // not counted: the connection lists the peer
  SQLErr* errors_;             // owned pending chain
  std::atomic<int32_t> lastPercent_;
  char* plan_;                 // owned heap text, or null
  JNIEnv* progressEnv_;        // the run's Java environment while an indicator is installed
  jobject progressTarget_;     // the Java Statement of the run (a local reference), or null
  PercentSink sink_;           // where percentages go without a Java indicator
  void* sinkContext_;          // not a heap pointer
  JNIObject* resultSet_;       // one reference, or null until the first query
  SQLStatement* statement_;    // one reference, or null
  SQLTerms* runTables_;        // owned; the run's table list, empty between runs, or null until the first run
  Vector* runMarks_;           // owned; the run's marks, as runTables_
  bool runListsBusy_ = false;  // a run is using runTables_ and runMarks_
  // Under the state lock: the current statement may carry a cancel mark
  // (one was set on it, or it came from outside), which the next run clears.
  bool statementMayBeCancelled_ = false;
  // Under the state lock: the connection's lock while the run waits for its
  // turn (woken by cancel), else null. Set inside a native call only, so no
  // compaction moves the connection meanwhile.
  FastMutexSem* turnAwaited_ = nullptr;
  std::atomic<uint32_t> flags_;
  std::atomic<int32_t> updateCount_;
  int32_t lastRunSucceeded_;   // see lastRunSucceeded()
  FastMutexSem mutex_;         // held for a whole run
  FastMutexSem stateLock_;     // leaf: statement pointer, flags of cancel, pending errors
  FastMutexSem linkLock_;      // the connection pointer against its detach; before the connection's list lock
};

}  // namespace lomasql
