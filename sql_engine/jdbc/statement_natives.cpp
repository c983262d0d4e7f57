// Bodies of the Statement natives that answer without the SQL layer: the
// fixed limits (none), the ignored settings, warnings, the cursor name and
// the release by handle. They serve prepared statements too.
#include "sql_engine/jdbc/jni_natives.h"

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/jdbc/peer_lookup.h"

namespace lomasql::jni {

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

void Statement_destroy(JNIEnv*, jobject, jint handle) { JNIObject::release(handle); }

void Statement_clearWarnings(JNIEnv*, jobject) {}

jobject Statement_getWarnings(JNIEnv*, jobject) { return nullptr; }

void Statement_enableProgressFunc(JNIEnv*, jobject, jboolean) {}

}  // namespace lomasql::jni
