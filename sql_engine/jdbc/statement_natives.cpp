// Bodies of the Statement natives: running SQL text, the result set and
// update count of the last run, plan, progress, cancel and close, the fixed
// limits (none), the ignored settings, warnings, the cursor name and the
// release by handle. They serve prepared statements too.
#include "sql_engine/jdbc/jni_natives.h"

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "sql_engine/jdbc/java_text.h"
#include "sql_engine/jdbc/peer_lookup.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"
#include "sql_engine/jdbc/sql_stmt.h"

namespace lomasql::jni {
namespace {

SQLStmt* stmtOf(const PeerRef& peer) { return peer.get()->asStmt(); }

// What every run native shares: the text read and converted, the peer
// found and open, the progress indicator around the run, the pending errors
// thrown after it. -1 when it threw (or a Java exception is pending), else
// what run gave.
template <class Run>
jint runText(JNIEnv* env, jobject self, jstring sql, bool cancelFirst, Run&& run) {
  String text;
  const WipedOnExit wipeText(text);
  if (readJavaText(env, sql, text) == 0) return -1;
  PeerRef peer = lookUpPeer(env, self, PeerKind::kStatement);
  if (!peer) return -1;
  SQLStmt* statement = stmtOf(peer);
  if (statement->isClosed() != 0) {
    throwSQLException(env, jdbcerr::kStatementClosed, "statement is closed");
    return -1;
  }
  if (cancelFirst) statement->cancel();  // a run of another thread on this peer stops
  return statement->holdingRun([&] {
    statement->installProgressIndicator(env, self);
    const jint result = run(statement, text.data());
    statement->dropProgressContext();
    return statement->throwPending(env) == 0 ? jint{-1} : result;
  });
}

// The handle of the result set the run of a query left open, or 0.
jint resultSetHandle(SQLStmt* statement) {
  JNIObject* resultSet = statement->resultSet();
  return resultSet != nullptr ? resultSet->handle() : jint{0};
}

}  // namespace

jboolean Statement_execute(JNIEnv* env, jobject self, jstring text) {
  const jint r = runText(env, self, text, true, [](SQLStmt* s, const char* t) { return s->executeText(t); });
  return r > 0 ? JNI_TRUE : JNI_FALSE;
}

jboolean Statement_executeN(JNIEnv* env, jobject self, jstring text) { return Statement_execute(env, self, text); }

jint Statement_executeUpdate(JNIEnv* env, jobject self, jstring text) {
  const jint r = runText(env, self, text, false, [](SQLStmt* s, const char* t) { return s->executeUpdate(t); });
  return r < 0 ? 0 : r;
}

jint Statement_executeUpdateN(JNIEnv* env, jobject self, jstring text) { return Statement_executeUpdate(env, self, text); }

jint Statement_executeQueryN(JNIEnv* env, jobject self, jstring text) {
  const jint r = runText(env, self, text, false, [](SQLStmt* s, const char* t) {
    return s->executeQuery(t) != 0 ? resultSetHandle(s) : jint{0};
  });
  return r < 0 ? 0 : r;
}

jint Statement_executeQueryOnlyN(JNIEnv* env, jobject self, jstring text) {
  const jint r = runText(env, self, text, false, [](SQLStmt* s, const char* t) {
    return s->executeQueryOnly(t) != 0 ? resultSetHandle(s) : jint{0};
  });
  return r < 0 ? 0 : r;
}

jint Statement_getResultSetN(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kStatement);
  if (!peer) return 0;
  JNIObject* resultSet = stmtOf(peer)->resultSet();
  return resultSet != nullptr ? resultSet->handle() : 0;
}

jint Statement_getUpdateCount(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kStatement);
  return peer ? stmtOf(peer)->updateCount() : 0;
}

void Statement_setGeneratePlan(JNIEnv* env, jobject self, jboolean on) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kStatement);
  if (peer) stmtOf(peer)->setGeneratePlan(on != JNI_FALSE ? 1 : 0);
}

jstring Statement_getPlan(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kStatement);
  if (!peer || env->ExceptionCheck()) return nullptr;
  String plan;
  return stmtOf(peer)->copyPlan(plan) ? newJavaString(env, plan.data()) : nullptr;
}

jint Statement_getPercent(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kStatement);
  return peer ? stmtOf(peer)->lastPercent() : 0;
}

void Statement_cancel(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kStatement);
  if (peer) stmtOf(peer)->cancel();
}

// Cancels a run of another thread and waits for it to end before closing.
void Statement_close(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kStatement);
  if (peer) stmtOf(peer)->close();
}

void Statement_closeN(JNIEnv* env, jobject self) { Statement_close(env, self); }

jboolean Statement_getMoreResults(JNIEnv* env, jobject self) {
  peerExists(env, self, PeerKind::kStatement);
  return JNI_FALSE;
}

jint Statement_getMaxFieldSize(JNIEnv* env, jobject self) {
  peerExists(env, self, PeerKind::kStatement);
  return 0;
}

jint Statement_getMaxRows(JNIEnv* env, jobject self) {
  peerExists(env, self, PeerKind::kStatement);
  return 0;
}

jint Statement_getQueryTimeout(JNIEnv* env, jobject self) {
  peerExists(env, self, PeerKind::kStatement);
  return 0;
}

void Statement_setMaxFieldSize(JNIEnv* env, jobject self, jint) { peerExists(env, self, PeerKind::kStatement); }

void Statement_setMaxRows(JNIEnv* env, jobject self, jint) { peerExists(env, self, PeerKind::kStatement); }

void Statement_setQueryTimeout(JNIEnv* env, jobject self, jint) { peerExists(env, self, PeerKind::kStatement); }

void Statement_setEscapeProcessing(JNIEnv* env, jobject self, jboolean) { peerExists(env, self, PeerKind::kStatement); }

void Statement_setCursorName(JNIEnv* env, jobject self, jstring name) {
  if (name == nullptr) {
    throwInvalidArgument(env);
    return;
  }
  peerExists(env, self, PeerKind::kStatement);
}

namespace {

// Java lets go of a statement: it is closed (a run of another thread ends
// first) and leaves its connection's list, so nothing holds it any more.
// A handle the connection's close let go of already is no peer's: nothing.
void destroyStatement(jint handle) {
  JNIObject* peer = JNIObject::acquire(handle);
  SQLStmt* statement = peer != nullptr ? peer->asStmt() : nullptr;
  if (statement != nullptr) {
    statement->close();
    statement->leaveConnection();
  }
  SQLTerm::release(peer);
  JNIObject::release(handle);
}

}  // namespace

void Statement_destroy(JNIEnv*, jobject, jint handle) { destroyStatement(handle); }

void Statement_destroyN(JNIEnv*, jclass, jint handle) { destroyStatement(handle); }

void Statement_clearWarnings(JNIEnv*, jobject) {}

jobject Statement_getWarnings(JNIEnv*, jobject) { return nullptr; }

void Statement_enableProgressFunc(JNIEnv*, jobject, jboolean) {}

}  // namespace lomasql::jni
