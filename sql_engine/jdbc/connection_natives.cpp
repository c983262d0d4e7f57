// Bodies of the Connection natives that answer without the SQL layer:
// isolation level, catalog, auto-close, warnings and the release by handle.
#include "sql_engine/jdbc/jni_natives.h"

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/jdbc/peer_lookup.h"

namespace lomasql::jni {
namespace {

// The engine's only isolation is serialised table locks; levels 0..2 are
// accepted and all behave as level 2.
constexpr jint kIsolationLevel = 2;

}  // namespace

jint Connection_getTransactionIsolation(JNIEnv* env, jobject self) {
  return peerExists(env, self, PeerKind::kConnection) ? kIsolationLevel : 0;
}

void Connection_setTransactionIsolation(JNIEnv* env, jobject self, jint level) {
  if (!peerExists(env, self, PeerKind::kConnection)) return;
  if (level < 0 || level > 2) throwSQLException(env, sqlerr::kInvalidArgument, "transaction isolation not supported");
}

jstring Connection_getCatalog(JNIEnv* env, jobject self) {
  return peerExists(env, self, PeerKind::kConnection) ? env->NewStringUTF("") : nullptr;
}

void Connection_setCatalog(JNIEnv* env, jobject self, jstring catalog) {
  if (catalog == nullptr) {
    throwInvalidArgument(env);
    return;
  }
  peerExists(env, self, PeerKind::kConnection);  // the catalog changes nothing
}

jboolean Connection_getAutoClose(JNIEnv* env, jobject self) {
  peerExists(env, self, PeerKind::kConnection);
  return JNI_FALSE;
}

void Connection_setAutoClose(JNIEnv* env, jobject self, jboolean) { peerExists(env, self, PeerKind::kConnection); }

jobject Connection_getWarnings(JNIEnv*, jobject) { return nullptr; }

void Connection_clearWarnings(JNIEnv*, jobject) {}

void Connection_destroy(JNIEnv*, jobject, jint handle) { JNIObject::release(handle); }

}  // namespace lomasql::jni
