// The statement peer and the execution core.
#include "sql_engine/jdbc/sql_stmt.h"

#include <optional>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/file_swap.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/jdbc/error_chain.h"
#include "sql_engine/jdbc/field_id_cache.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/statement_result_set.h"
#include "sql_engine/sql/exec/run_cancel.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/exec/table_lock.h"
#include "sql_engine/sql/exec/transaction_statement.h"
#include "sql_engine/sql/expr/data_epoch.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"

namespace lomasql {
namespace {

constexpr uint32_t kRunBits =
    SQLStmt::kCancelled | SQLStmt::kCompiled | SQLStmt::kErrorRecorded | SQLStmt::kNoStatement | SQLStmt::kRefused;

}  // namespace

SQLStmt::SQLStmt(SQLConnection* connection) : SQLStmt(connection, true) {}

SQLStmt::SQLStmt(SQLConnection* connection, bool joinNow)
    : connection_(connection),
      errors_(nullptr),
      lastPercent_(0),
      plan_(nullptr),
      progressEnv_(nullptr),
      progressTarget_(nullptr),
      sink_(nullptr),
      sinkContext_(nullptr),
      resultSet_(nullptr),
      statement_(nullptr),
      runTables_(nullptr),
      runMarks_(nullptr),
      flags_(0),
      updateCount_(0),
      lastRunSucceeded_(0) {
  if (joinNow) joinConnection();
}

void SQLStmt::joinConnection() {
  if (connection_ != nullptr && !connection_->addStatement(this)) {
    connection_ = nullptr;
    flags_.fetch_or(kClosed);
  }
}

SQLStmt::~SQLStmt() {
  settleCancel();
  dropHandle();
  // Nobody else holds the peer now: no run, no cancel. The result set goes
  // with it: its Java object answers "invalid object" from now on.
  if (resultSet_ != nullptr) {
    closeResultSetPeer(resultSet_);
    if (resultSet_->currentHandle() != 0) JNIObject::release(resultSet_->currentHandle());
  }
  SQLTerm::release(resultSet_);
  SQLTerm::release(statement_);
  SQLTerm::release(runTables_);
  delete runMarks_;
  delete errors_;
  Heap::hpDelete(plan_);
}

void SQLStmt::relocate() {
  JNIObject::relocate();
  Heap::hpRelocate(&connection_);
  Heap::hpRelocate(&errors_);
  Heap::hpRelocate(&plan_);
  Heap::hpRelocate(&resultSet_);
  Heap::hpRelocate(&statement_);
  Heap::hpRelocate(&runTables_);
  Heap::hpRelocate(&runMarks_);
}

// ---- state ----

// The mark only: the statement's tree belongs to the thread running it,
// whose cancel checks see the mark through the pending count.
int SQLStmt::cancel() {
  FastMutexLock state(stateLock_);
  if ((flags_.fetch_or(kCancelled | kCancelCounted) & kCancelCounted) == 0) run_cancel::raise();
  // A run waiting for its connection's turn looks at the mark now.
  if (turnAwaited_ != nullptr) turnAwaited_->wakeWaiters();
  return 1;
}

void SQLStmt::settleCancel() {
  if ((flags_.fetch_and(~kCancelCounted) & kCancelCounted) != 0) run_cancel::settle();
}

int SQLStmt::close() {
  cancel();
  FastMutexLock run(mutex_);  // a run on another thread ends first
  settleCancel();              // no run of this peer can see the mark any more
  SQLStatement* old;
  {
    FastMutexLock state(stateLock_);
    old = statement_;
    statement_ = nullptr;
    delete errors_;
    errors_ = nullptr;
    Heap::hpDelete(plan_);
    plan_ = nullptr;
    flags_.fetch_or(kClosed);
  }
  closeResultSet();
  SQLTerm::release(old);
  return 1;
}

void SQLStmt::detachConnection() {
  FastMutexLock link(linkLock_);
  connection_ = nullptr;
}

void SQLStmt::leaveConnection() {
  FastMutexLock link(linkLock_);
  if (connection_ != nullptr) connection_->removeStatement(this);
}

const char* SQLStmt::plan() const { return plan_; }

bool SQLStmt::copyPlan(String& out) {
  FastMutexLock state(stateLock_);
  if (plan_ == nullptr) return false;
  out.append(plan_);
  return true;
}

int SQLStmt::wasCancelled() { return hasFlags(kCancelled) ? 1 : 0; }

void SQLStmt::setGeneratePlan(int on) {
  if (on != 0) {
    flags_.fetch_or(kGeneratePlan);
  } else {
    flags_.fetch_and(~kGeneratePlan);
  }
}

void SQLStmt::replaceStatement(SQLStatement* statement) {
  SQLStatement* old;
  {
    FastMutexLock state(stateLock_);
    old = statement_;
    statement_ = statement;
    statementMayBeCancelled_ = statement_ != nullptr;
    // A cancel that came while there was no statement holds for the new one.
    if (statement_ != nullptr && (flags_.load() & kCancelled) != 0) statement_->setCancelled(1);
  }
  SQLTerm::release(old);
}

void SQLStmt::setStatement(SQLStatement* statement) {
  FastMutexLock run(mutex_);
  replaceStatement(statement);
}

void SQLStmt::closeResultSet() {
  if (resultSet_ != nullptr) closeResultSetPeer(resultSet_);
}

// ---- errors ----

void SQLStmt::addOwnedError(SQLErr* err) {
  if (err == nullptr) return;
  FastMutexLock state(stateLock_);
  if (errors_ == nullptr) {
    errors_ = err;
  } else {
    errors_->append(err);
  }
}

void SQLStmt::addError(const SQLErr& err) { addOwnedError(new SQLErr(err)); }

void SQLStmt::clearErrors() {
  FastMutexLock state(stateLock_);
  delete errors_;
  errors_ = nullptr;
}

SQLErr* SQLStmt::pendingErrors() {
  FastMutexLock state(stateLock_);
  return copyErrorChain(errors_);
}

int SQLStmt::hasPendingErrors() {
  FastMutexLock state(stateLock_);
  return errors_ != nullptr ? 1 : 0;
}

int SQLStmt::throwPending(JNIEnv* env) {
  if (env->ExceptionCheck()) return 0;
  return throwPendingErrors(env);
}

// An error is reported once: the chain thrown is taken off the peer, so a
// later call (a valid setter, the next run) does not throw it again.
int SQLStmt::throwPendingErrors(JNIEnv* env) {
  SQLErr* chain = nullptr;
  {
    FastMutexLock state(stateLock_);
    chain = errors_;
    errors_ = nullptr;
  }
  if (chain == nullptr) return 1;
  throwErrorChain(env, chain);
  return 0;
}

void SQLStmt::parseError(void* self, SQLErr* err) {
  if (err != nullptr) static_cast<SQLStmt*>(self)->addError(*err);
}

// ---- running ----

void SQLStmt::clearRunMarks() {
  FastMutexLock state(stateLock_);
  if ((flags_.fetch_and(~(kRunBits | kCancelCounted)) & kCancelCounted) != 0) run_cancel::settle();
  // A statement run again starts without the mark of an earlier cancel
  // (a walk of its whole chain: only when a mark may be there).
  if (statement_ != nullptr && statementMayBeCancelled_) {
    statement_->setCancelled(0);
    statementMayBeCancelled_ = false;
  }
}

bool SQLStmt::awaitTurn() {
  FastMutexSem& turn = connection_->lock();
  {
    FastMutexLock state(stateLock_);
    turnAwaited_ = &turn;
  }
  const bool entered = turn.enterUnless(flags_, kCancelled);
  {
    FastMutexLock state(stateLock_);
    turnAwaited_ = nullptr;
  }
  return entered;
}

int SQLStmt::compile(const char* text, SQLTerms* tables, Vector* marks, bool* locked, bool queryOnly) {
  if (text != nullptr) {
    replaceStatement(nullptr);
    connection_->settleUnsettledTables();
    readMark_ = SQLTables::definitionMark();
    replaceStatement(connection_->parse(text, &SQLStmt::parseError, this, false));
  }
  SQLStatement* statement = statement_;
  if (statement == nullptr) {
    setFlags(kNoStatement);
    return 0;
  }
  if (queryOnly && statement->asQuery() == nullptr) {
    // Refused as read: a caller that asked for rows must not find a table
    // dropped or a transaction committed behind an error.
    addOwnedError(new SQLErr(jdbcerr::kNoQuery, "the statement is no query"));
    setFlags(kRefused);
    return 0;
  }
  if (statement->isDDL() != 0) {
    if (SQLErr* err = connection_->commit()) {
      addOwnedError(err);
      setFlags(kErrorRecorded);
      return 0;
    }
  }
  if (lockStatementTables(text, tables, marks, locked) == 0) return 0;
  statement = statement_;
  if (statement->isDDL() != 0) {
    // DDL rewrites tables outside the log: no earlier log may replay after
    // it. Settled once the tables are held: a commit of one of them that
    // ran until then left its clear to the system's cache.
    if (SQLErr* err = connection_->settleLogs()) {
      addOwnedError(err);
      setFlags(kErrorRecorded);
      return 0;
    }
  }
  if (SQLErr* err = connection_->joinTransaction(tables, marks)) {
    addOwnedError(err);
    setFlags(kErrorRecorded);
    return 0;
  }
  const int prepared = statement->prepare();
  if (statement->pendingError() != nullptr) addError(*statement->pendingError());  // an error, or a warning
  if (prepared == 0) {
    setFlags(kErrorRecorded);
    return 0;
  }
  char* plan = nullptr;
  if (hasFlags(kGeneratePlan)) {
    String text;
    statement->explain(text, 0, 1);
    plan = Heap::hpStrDup(text.data());
  }
  // Only a run changes the plan, under the run lock this run holds: with
  // none asked for and none left there is nothing to change.
  if (plan != nullptr || plan_ != nullptr) {
    FastMutexLock state(stateLock_);  // the plan native may read it meanwhile
    Heap::hpDelete(plan_);
    plan_ = plan;
  }
  if (wantsProgress()) {
    lastPercent_.store(0, std::memory_order_relaxed);
    statement->setProgress(&SQLStmt::statementProgress, this, 0, 0);
  }
  setFlags(kCompiled);
  return 1;
}

namespace {

// The tables of the list whose rewrite a failing disk left unsettled
// (file_swap.h), with a reference each.
std::vector<SQLSynchronizer*> tablesToSettle(SQLTerms* tables) {
  std::vector<SQLSynchronizer*> out;
  for (uint32_t i = 0; tables != nullptr && i < tables->count(); ++i) {
    SQLTerm* t = tables->at(i);
    SQLSynchronizer* s = t != nullptr ? t->asSynchronizer() : nullptr;
    SQLFile* file = s != nullptr ? s->takeFirstFile() : nullptr;
    SQLDBFFile* dbf = file != nullptr ? file->asDbfFile() : nullptr;
    if (dbf != nullptr && dbf->swapUnsettled()) {
      s->addRef();
      out.push_back(s);
    }
    SQLTerm::release(file);
  }
  return out;
}

// Whether the statement names exactly the tables of the list, each held
// (marks as lockTables reads them) at least as strongly as it needs it.
bool holdsTablesOf(SQLStatement* statement, SQLTerms* held, Vector* heldMarks) {
  SQLTerms tables(deleteObjects, 10);
  Vector marks(keepObjects, 10);
  marks.setRelocateItems(0);  // marks are flags, not pointers
  if (statement->collectRunTables(&tables, &marks) == 0) statement->collectTables(&tables, &marks, 1);
  if (tables.count() != held->count()) return false;
  for (uint32_t i = 0; i < tables.count(); ++i) {
    const int32_t at = held->indexOf(tables.at(i));
    if (at < 0) return false;
    const bool shared = marks.at(i) != nullptr;
    if (heldMarks->at(static_cast<uint32_t>(at)) != nullptr && !shared) return false;
  }
  return true;
}

}  // namespace

int SQLStmt::lockStatementTables(const char* text, SQLTerms* tables, Vector* marks, bool* locked) {
  // Each new reading needs another drop between the reading and the grant;
  // a run that keeps meeting them stops reading and checks its tables.
  constexpr int kMostReadings = 8;
  for (int readings = 1;; ++readings) {
    SQLStatement* statement = statement_;
    if (statement->collectRunTables(tables, marks) == 0) statement->collectTables(tables, marks, 1);
    if (SQLErr* err = lockTables(tables, marks, connection_, statement->refusesTablesInUse() != 0)) {
      addOwnedError(err);
      setFlags(kErrorRecorded);
      return 0;
    }
    *locked = true;
    // A table whose rewrite the disk failed half-way is settled before the
    // statement reads it, under its exclusive lock, and the statement is
    // read again over the settled files (whose columns may differ from
    // those it was read over). Until then no statement runs on it, so no
    // commit of it can be acknowledged over files that the next open of the
    // directory would replace.
    if (anySwapUnsettled()) {
      std::vector<SQLSynchronizer*> unsettled = tablesToSettle(tables);
      if (!unsettled.empty()) {
        unlockTables(tables, marks, connection_);
        *locked = false;
        SQLErr* failed = nullptr;
        for (SQLSynchronizer* table : unsettled) {
          if (failed == nullptr) failed = connection_->settleTableSwap(table);
          SQLTerm::release(table);
        }
        if (failed != nullptr) {
          addOwnedError(failed);
          setFlags(kErrorRecorded);
          return 0;
        }
        clearTables(tables, marks);
        SQLStatement* again = nullptr;
        if (readings < kMostReadings && readAgain(text, &again)) {
          statement->reset();
          replaceStatement(again);
          if (again == nullptr) {
            setFlags(kNoStatement);
            return 0;
          }
        }
        continue;
      }
    }
    // A drop or a rewrite needs the exclusive lock of its table: once the
    // locks are granted no table of the statement goes away or changes
    // before they are released. One dropped or rewritten between the
    // reading and the grant left the statement naming files that are gone,
    // columns of the table it replaced, or columns at their old places.
    if (SQLTables::definitionMark() == readMark_) return 1;
    SQLStatement* again = nullptr;
    if (readings == kMostReadings || !readAgain(text, &again)) break;
    // Read again while this run holds the tables: a reading that names no
    // other table and needs no stronger lock is one no drop or rewrite of
    // its tables can have met, whatever moved the mark meanwhile.
    if (again != nullptr && holdsTablesOf(again, tables, marks)) {
      statement->reset();
      replaceStatement(again);
      return 1;
    }
    unlockTables(tables, marks, connection_);
    *locked = false;
    clearTables(tables, marks);
    statement->reset();
    replaceStatement(again);
    if (again == nullptr) {
      setFlags(kNoStatement);
      return 0;
    }
  }
  for (uint32_t i = 0; i < tables->count(); ++i) {
    SQLTerm* t = tables->at(i);
    SQLSynchronizer* s = t != nullptr ? t->asSynchronizer() : nullptr;
    if (s != nullptr && s->wasDropped() != 0) {
      addOwnedError(s->makeError(-141, "cannot open table"));
      setFlags(kErrorRecorded);
      return 0;
    }
  }
  return 1;
}

bool SQLStmt::readAgain(const char* text, SQLStatement** statement) {
  if (text == nullptr) return false;
  readMark_ = SQLTables::definitionMark();
  *statement = connection_->parse(text, &SQLStmt::parseError, this, false);
  return true;
}

int SQLStmt::finishTransaction(int result, SQLStatement* statement) {
  if (result == 0) {
    connection_->rollback(1);
    return 0;
  }
  SQLErr* err = nullptr;
  if (SQLTransaction* t = statement->asTransaction()) {
    switch (t->kind()) {
      case SQLTransaction::kRollback: connection_->rollback(1); return 1;
      case SQLTransaction::kBegin: err = connection_->setAutoCommit(0); break;
      default: err = connection_->commit(); break;
    }
  } else if (connection_->autoCommit() != 0 || statement->isDDL() != 0) {
    err = connection_->commit();
  }
  if (err != nullptr) {
    addOwnedError(err);
    return 0;
  }
  return 1;
}

int SQLStmt::run(const char* text, bool queryOnly) {
  FastMutexLock run(mutex_);
  run_cancel::Scope cancelOfRun(&flags_, kCancelled);  // the peer stays in place during the run
  // From here on a cancel is this run's, whatever it waits for: the marks
  // of a cancel that came before the run (meant for an earlier one) go.
  clearRunMarks();
  data_epoch::advanceRun();  // no subquery answers from an earlier run's rows
  closeResultSet();
  clearErrors();
  updateCount_.store(0, std::memory_order_relaxed);
  lastRunSucceeded_ = 0;
  // The closed mark first: a connection that closed detached the peer
  // after closing it, and the run lock orders this run after that close.
  if (hasFlags(kClosed) || connection_ == nullptr) {
    addOwnedError(new SQLErr(jdbcerr::kStatementClosed, "statement is closed"));
    return 0;
  }
  connection_->purgeClosedFiles();
  // One run of a connection at a time, from its table locks to its commit
  // or rollback. Table locks, change buffers and the transaction belong to
  // the connection, not to a thread: two threads' runs on one connection
  // would share their locks (a commit of one applying a buffer the other is
  // writing), and a run holding table locks while it joins the transaction
  // would wait for the connection's lock held by another thread's commit or
  // rollback that waits for those very table locks.
  // The wait for the turn ends with a cancel (a query timeout, a close): a
  // run cancelled there did nothing, so nothing of it is rolled back (the
  // transaction of the connection, its other thread's, stays as it was).
  if (!awaitTurn()) {
    addOwnedError(new SQLErr(jdbcerr::kCancelled, "statement cancelled"));
    return 0;
  }
  struct TurnHold {
    FastMutexSem& turn;
    ~TurnHold() { turn.leave(); }
  } serial{connection_->lock()};
  // A connection that closed while the run waited for its turn takes no
  // run: its close cancelled the runs it found, and this one may have
  // cleared that mark as it began.
  if (connection_->isClosed() != 0) {
    addOwnedError(new SQLErr(jdbcerr::kStatementClosed, "statement is closed"));
    return 0;
  }

  // The run's tables and their marks: the lists kept from the run before
  // (emptied when it ended), so that a run allocates none; a run nested in
  // this one (through a progress callback) makes its own.
  std::optional<SQLTerms> ownTables;
  std::optional<Vector> ownMarks;
  SQLTerms* tablesOfRun = nullptr;
  Vector* marksOfRun = nullptr;
  if (!runListsBusy_) {
    if (runTables_ == nullptr) runTables_ = new SQLTerms(deleteObjects, 10);
    if (runMarks_ == nullptr) {
      runMarks_ = new Vector(keepObjects, 10);
      runMarks_->setRelocateItems(0);  // marks are flags, not pointers
    }
    runListsBusy_ = true;
    tablesOfRun = runTables_;
    marksOfRun = runMarks_;
  } else {
    tablesOfRun = &ownTables.emplace(deleteObjects, 10);
    marksOfRun = &ownMarks.emplace(keepObjects, 10);
    marksOfRun->setRelocateItems(0);
  }
  SQLTerms& tables = *tablesOfRun;
  Vector& marks = *marksOfRun;
  bool locked = false;
  int result = compile(text, &tables, &marks, &locked, queryOnly);
  if (hasFlags(kRefused)) {
    // Nothing of it ran: no transaction step either, so the open
    // transaction neither commits nor rolls back as a failed run's would.
    replaceStatement(nullptr);
    if (tablesOfRun == runTables_) runListsBusy_ = false;
    return 0;
  }
  SQLStatement* statement = statement_;
  // A query run here is read by its result set's cursor alone.
  if (SQLQuery* query = result != 0 ? statement->asQuery() : nullptr) query->setRowsReadByCursor();
  if (result != 0) result = statement->execute() != 0 ? 1 : 0;
  if (result == 0 && !hasFlags(kErrorRecorded) && statement != nullptr && statement->pendingError() != nullptr) {
    addError(*statement->pendingError());
  }
  // Only a run that reported progress left a callback on the statement.
  const bool reporting = statement != nullptr && statement->progressCallback() != nullptr;
  if (reporting) {
    statement->setProgress(nullptr, nullptr, 0, 0);
    // A statement that went through ends at 100, whatever it reported on
    // the way: a set query's rows are combined after its operands' walks,
    // and a walk that finds no row, or a statement without one, reports
    // nothing of its own. Before the transaction step, so that an indicator
    // that throws here still undoes the run (below).
    if (result != 0) reportPercent(100);
  }
  // A cancelled run fails, whatever the statement made of the mark, so no
  // half of its rows is ever committed. A table definition that finished
  // cannot be taken back: its success stands. A run the heap's limit
  // stopped fails with that error alone (what the stop made of it, a lock
  // wait's cancel say, goes), and the rows its query gathered go at once.
  if (run_cancel::currentRunAtHeapLimit() && (result == 0 || statement == nullptr || statement->isDDL() == 0)) {
    clearErrors();
    addOwnedError(run_cancel::heapLimitError());
    if (SQLQuery* query = statement != nullptr ? statement->asQuery() : nullptr) query->setResult(nullptr);
    result = 0;
  } else if (hasFlags(kCancelled | kCompiled) && (result == 0 || statement->isDDL() == 0)) {
    addOwnedError(new SQLErr(jdbcerr::kCancelled, "statement cancelled"));
    result = 0;
  }
  if (statement != nullptr) {
    updateCount_.store(statement->updateCount(), std::memory_order_relaxed);
    if (locked) unlockTables(&tables, &marks, connection_);
    // Before the statement may let go of its files: an entry collected
    // without a reference lives as long as they do.
    clearTables(&tables, &marks);
    result = finishTransaction(result, statement);
    if (statement->asQuery() == nullptr && !keepsAfterRun(statement, result)) replaceStatement(nullptr);
  } else {
    connection_->rollback(1);  // a text that gave no statement fails the run too
  }
  if (statement_ != nullptr) statement_->reset();
  clearTables(&tables, &marks);
  if (tablesOfRun == runTables_) runListsBusy_ = false;
  lastRunSucceeded_ = text == nullptr && result != 0 ? 1 : 0;
  return result;
}

int SQLStmt::executeText(const char* text) { return run(text); }

int32_t SQLStmt::executeUpdate(const char* text) { return run(text) != 0 ? updateCount() : 0; }

int SQLStmt::executeQuery(const char* text) {
  return run(text) != 0 && statement_ != nullptr && statement_->asQuery() != nullptr ? 1 : 0;
}

int SQLStmt::executeQueryOnly(const char* text) { return run(text, true) != 0 && statement_ != nullptr ? 1 : 0; }

JNIObject* SQLStmt::resultSet() {
  FastMutexLock run(mutex_);  // no run or close of another thread changes the statement meanwhile
  if (statement_ == nullptr || statement_->asQuery() == nullptr) return nullptr;
  if (resultSet_ == nullptr) resultSet_ = newResultSetPeer(this);
  if (resultSet_ == nullptr) return nullptr;
  openResultSetPeer(resultSet_, static_cast<SQLStatement*>(statement_->addRef()));
  return resultSet_;
}

// ---- progress ----

void SQLStmt::installProgressIndicator(JNIEnv* env, jobject statement) {
  dropProgressContext();
  if (env == nullptr || statement == nullptr) return;
  // statement is the object a Statement or PreparedStatement native runs on.
  static FieldIdCache indicatorField("com/loma/sql/Statement", "ProgInd", "Lcom/loma/sql/ProgressIndicator;");
  jfieldID field = indicatorField.of(env, statement);
  if (field == nullptr) return;  // no such field: no indicator
  jobject indicator = env->GetObjectField(statement, field);
  if (indicator != nullptr) {
    progressEnv_ = env;
    progressTarget_ = statement;
    env->DeleteLocalRef(indicator);
  }
}

void SQLStmt::installProgressIndicator(JNIEnv* env, jobject statement, bool reporting) {
  dropProgressContext();
  if (env == nullptr || statement == nullptr || !reporting) return;
  progressEnv_ = env;
  progressTarget_ = statement;
}

void SQLStmt::dropProgressContext() {
  progressEnv_ = nullptr;
  progressTarget_ = nullptr;
}

void SQLStmt::setPercentSink(PercentSink sink, void* context) {
  sink_ = sink;
  sinkContext_ = context;
}

int32_t SQLStmt::statementProgress(void* self, int32_t percent) {
  return static_cast<SQLStmt*>(self)->reportPercent(percent);
}

int SQLStmt::reportPercent(int32_t percent) {
  if (percent == lastPercent()) return 1;
  lastPercent_.store(percent, std::memory_order_relaxed);
  if (progressTarget_ != nullptr) return callJavaProgress(percent);
  return sink_ != nullptr ? sink_(sinkContext_, percent) : 1;
}

int SQLStmt::callJavaProgress(int32_t percent) {
  JNIEnv* env = progressEnv_;
  // An exception of an earlier call stays pending and skips the rest.
  if (env == nullptr || env->ExceptionCheck()) return 0;
  jclass cls = env->GetObjectClass(progressTarget_);
  jmethodID method = cls != nullptr ? env->GetMethodID(cls, "progress", "(I)V") : nullptr;
  bool thrown = false;
  if (method == nullptr) {
    env->ExceptionClear();
  } else {
    env->CallVoidMethod(progressTarget_, method, static_cast<jint>(percent));
    thrown = env->ExceptionCheck();
  }
  if (cls != nullptr) env->DeleteLocalRef(cls);
  if (!thrown) return 1;
  // The indicator's exception reaches the caller, so the run must not go
  // on to change or commit anything: it ends as a cancelled run does, its
  // changes undone (the exception stays pending in place of the cancel's).
  cancel();
  return 0;
}

}  // namespace lomasql
