// Bodies of the ResultSetMetaData natives whose answer does not depend on
// the query: no catalogs or schemas, nothing case-sensitive or currency.
#include "sql_engine/jdbc/jni_natives.h"

#include "sql_engine/jdbc/peer_lookup.h"

namespace lomasql::jni {

jstring ResultSetMetaData_getCatalogName(JNIEnv* env, jobject self, jint) {
  return peerExists(env, self, PeerKind::kResultSetMetaData) ? env->NewStringUTF("") : nullptr;
}

jstring ResultSetMetaData_getSchemaName(JNIEnv* env, jobject self, jint) {
  return peerExists(env, self, PeerKind::kResultSetMetaData) ? env->NewStringUTF("") : nullptr;
}

jboolean ResultSetMetaData_isCaseSensitive(JNIEnv* env, jobject self, jint) {
  peerExists(env, self, PeerKind::kResultSetMetaData);
  return JNI_FALSE;
}

jboolean ResultSetMetaData_isCurrency(JNIEnv* env, jobject self, jint) {
  peerExists(env, self, PeerKind::kResultSetMetaData);
  return JNI_FALSE;
}

}  // namespace lomasql::jni
