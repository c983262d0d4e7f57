// Bodies of the Connection natives: transactions, statements, flags,
// isolation level, catalog, auto-close, warnings and the release by handle.
// Natives that report errors throw the connection's chain (errors that made
// its directory need recovery) behind the error of the call itself.
#include "sql_engine/jdbc/jni_natives.h"

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/database_meta_data_peer.h"
#include "sql_engine/jdbc/error_chain.h"
#include "sql_engine/jdbc/java_text.h"
#include "sql_engine/jdbc/peer_lookup.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"

namespace lomasql::jni {
namespace {

// The engine's only isolation is serialised table locks; levels 0..2 are
// accepted and all behave as level 2.
constexpr jint kIsolationLevel = 2;

// The cast checks nothing itself. It holds because each caller looked the peer up with
// PeerKind::kConnection, and callers test the PeerRef before coming here.
SQLConnection* connectionOf(const PeerRef& peer) { return static_cast<SQLConnection*>(peer.get()); }

// Throws err (owned, may be null) followed by the connection's chain.
void throwWithConnectionErrors(JNIEnv* env, SQLConnection* connection, SQLErr* err) {
  joinErrorChains(&err, connection->errors());
  throwErrorChain(env, err);
}

}  // namespace

// The error chain is read only after close() has returned, so anything the close adds to it is
// thrown as well.
void Connection_close(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kConnection);
  if (!peer) return;
  connectionOf(peer)->close();
  throwWithConnectionErrors(env, connectionOf(peer), nullptr);
}

void Connection_closeN(JNIEnv* env, jobject self) { Connection_close(env, self); }

void Connection_commitN(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kConnection);
  if (!peer) return;
  // commit() is an argument, so it has finished before the helper reads errors(). A failure that
  // the commit records on the connection is therefore in the chain behind the commit's own error.
  throwWithConnectionErrors(env, connectionOf(peer), connectionOf(peer)->commit());
}

void Connection_rollbackN(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kConnection);
  if (!peer) return;
  connectionOf(peer)->rollback(1);
  throwWithConnectionErrors(env, connectionOf(peer), nullptr);
}

void Connection_setAutoCommitN(JNIEnv* env, jobject self, jboolean on) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kConnection);
  if (!peer) return;
  throwWithConnectionErrors(env, connectionOf(peer), connectionOf(peer)->setAutoCommit(on != JNI_FALSE ? 1 : 0));
}

jboolean Connection_getAutoCommit(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kConnection);
  // Without a peer the answer is JNI_FALSE, the same as with auto-commit off.
  return peer && connectionOf(peer)->autoCommit() != 0 ? JNI_TRUE : JNI_FALSE;
}

jint Connection_createStatementN(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kConnection);
  // A closed connection yields handle 0 without its error chain being thrown here, unlike in
  // Connection_prepareStatementN.
  if (!peer || connectionOf(peer)->isClosed() != 0) return 0;
  auto* statement = new SQLStmt(connectionOf(peer));
  // The handle is read before the release, because the pointer must not be used once this
  // function's reference is given up.
  const jint handle = statement->handle();
  SQLTerm::release(statement);  // the connection's list and Java hold it
  return handle;
}

jint Connection_prepareStatementN(JNIEnv* env, jobject self, jstring sql) {
  String text;
  // Declared after the text and before it is filled: destructors run in reverse order, so the wipe
  // happens while the string still exists, and on every return, the early ones included.
  const WipedOnExit wipeText(text);
  if (readJavaText(env, sql, text) == 0) return 0;
  PeerRef peer = lookUpPeer(env, self, PeerKind::kConnection);
  if (!peer) return 0;
  SQLConnection* connection = connectionOf(peer);
  if (connection->isClosed() != 0) {
    throwErrorChain(env, connection->errors());
    return 0;
  }
  auto* statement = new SQLPreparedStatement(connection, text.data());
  SQLErr* errors = statement->pendingErrors();
  // Construction can fail in two ways: with a Java exception already pending in this thread, or
  // with errors kept on the statement. Either one means no handle goes to Java.
  if (env->ExceptionCheck() || errors != nullptr) {
    // The errors come from the statement, so they are thrown before it is closed and released. It
    // must also leave the connection's list, which would otherwise go on holding a statement that
    // Java never received.
    throwErrorChain(env, errors);
    statement->close();
    connection->removeStatement(statement);
    SQLTerm::release(statement);
    return 0;
  }
  const jint handle = statement->handle();
  SQLTerm::release(statement);
  return handle;
}

jint Connection_prepareCallN(JNIEnv* env, jobject self, jstring sql) {
  String text;
  const WipedOnExit wipeText(text);
  if (readJavaText(env, sql, text) == 0) return 0;
  // The result is dropped, since every path returns 0.
  peerExists(env, self, PeerKind::kConnection);
  return 0;  // no callable statements
}

jstring Connection_nativeSQL(JNIEnv* env, jobject self, jstring sql) {
  String text;
  const WipedOnExit wipeText(text);
  if (readJavaText(env, sql, text) == 0) return nullptr;
  if (!peerExists(env, self, PeerKind::kConnection)) return nullptr;
  // The SQL comes back untranslated, as a new Java string.
  return newJavaString(env, text.data());
}

jboolean Connection_isClosed(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kConnection);
  // A missing peer reads as not closed.
  return peer && connectionOf(peer)->isClosed() != 0 ? JNI_TRUE : JNI_FALSE;
}

jboolean Connection_isReadOnly(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kConnection);
  return peer && connectionOf(peer)->isReadOnly() != 0 ? JNI_TRUE : JNI_FALSE;
}

void Connection_setReadOnly(JNIEnv* env, jobject self, jboolean on) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kConnection);
  if (peer) connectionOf(peer)->setReadOnly(on != JNI_FALSE ? 1 : 0);
}

jint Connection_getTransactionIsolation(JNIEnv* env, jobject self) {
  // The answer does not depend on what was set: after a call with level 1 this still returns 2.
  // Only a missing peer gives 0.
  return peerExists(env, self, PeerKind::kConnection) ? kIsolationLevel : 0;
}

void Connection_setTransactionIsolation(JNIEnv* env, jobject self, jint level) {
  if (!peerExists(env, self, PeerKind::kConnection)) return;
  // An accepted level is stored nowhere. 0, 1 and 2 pass without effect, while -1 throws, as do
  // JDBC's repeatable read (4) and serializable (8).
  if (level < 0 || level > 2) throwSQLException(env, sqlerr::kInvalidArgument, "transaction isolation not supported");
}

jstring Connection_getCatalog(JNIEnv* env, jobject self) {
  return peerExists(env, self, PeerKind::kConnection) ? env->NewStringUTF("") : nullptr;
}

void Connection_setCatalog(JNIEnv* env, jobject self, jstring catalog) {
  // Checked before the peer, so a null catalog throws whatever the state of the connection.
  if (catalog == nullptr) {
    throwInvalidArgument(env);
    return;
  }
  peerExists(env, self, PeerKind::kConnection);  // the catalog changes nothing
}

jboolean Connection_getAutoClose(JNIEnv* env, jobject self) {
  peerExists(env, self, PeerKind::kConnection);
  // Constant, because Connection_setAutoClose ignores its flag.
  return JNI_FALSE;
}

void Connection_setAutoClose(JNIEnv* env, jobject self, jboolean) { peerExists(env, self, PeerKind::kConnection); }

jobject Connection_getWarnings(JNIEnv*, jobject) { return nullptr; }

void Connection_clearWarnings(JNIEnv*, jobject) {}

// Java lets go: a connection nobody else holds closes (its statements with
// it) and is destroyed.
void Connection_destroy(JNIEnv*, jobject, jint handle) { JNIObject::release(handle); }

jint Connection_getMetaDataN(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kConnection);
  // Nothing is released here, unlike in the statement natives: the metadata object is only
  // borrowed from the connection to read its handle.
  return peer ? connectionOf(peer)->metaData()->handle() : 0;
}

}  // namespace lomasql::jni
