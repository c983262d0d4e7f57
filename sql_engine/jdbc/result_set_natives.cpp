// Bodies of the ResultSet natives that answer without a query: the cursor
// name, the stream getters (not implemented), warnings and the release by
// handle (the same release as SQL.destroy).
#include "sql_engine/jdbc/jni_natives.h"

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/jdbc/peer_lookup.h"

namespace lomasql::jni {
namespace {

jobject streamNotImplemented(JNIEnv* env, jobject self) {
  PeerRef resultSet = lookUpPeer(env, self, PeerKind::kResultSet);
  if (resultSet) throwNotImplemented(env);
  return nullptr;
}

}  // namespace

jstring ResultSet_getCursorName(JNIEnv* env, jobject self) {
  PeerRef resultSet = lookUpPeer(env, self, PeerKind::kResultSet);
  return resultSet ? env->NewStringUTF("") : nullptr;
}

jobject ResultSet_getAsciiStream(JNIEnv* env, jobject self, jint) { return streamNotImplemented(env, self); }
jobject ResultSet_getBinaryStream(JNIEnv* env, jobject self, jint) { return streamNotImplemented(env, self); }
jobject ResultSet_getUnicodeStream(JNIEnv* env, jobject self, jint) { return streamNotImplemented(env, self); }

void ResultSet_destroy(JNIEnv*, jobject, jint handle) { JNIObject::release(handle); }

jobject ResultSet_getWarnings(JNIEnv*, jobject) { return nullptr; }

void ResultSet_clearWarnings(JNIEnv*, jobject) {}

}  // namespace lomasql::jni
