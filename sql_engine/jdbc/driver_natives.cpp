// Bodies of the Driver natives that need no connection: the URL check, the
// version numbers and the release of a peer by handle (the Connection and
// Statement destroy natives release the same way).
#include "sql_engine/jdbc/jni_natives.h"

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/jdbc/driver_url.h"
#include "sql_engine/jdbc/peer_lookup.h"

namespace lomasql::jni {

jboolean Driver_acceptsURL(JNIEnv* env, jobject self, jstring url) {
  if (url == nullptr) {
    throwInvalidArgument(env);
    return JNI_FALSE;
  }
  PeerRef driver = lookUpPeer(env, self, PeerKind::kDriver);
  if (!driver) return JNI_FALSE;
  // The URL is used as the VM gives it: the prefix is ASCII, and the
  // directory is not looked at beyond being there.
  const char* chars = env->GetStringUTFChars(url, nullptr);
  if (chars == nullptr) return JNI_FALSE;
  int accepted = acceptsUrl(chars);
  env->ReleaseStringUTFChars(url, chars);
  return accepted != 0 ? JNI_TRUE : JNI_FALSE;
}

jint Driver_getMajorVersion(JNIEnv* env, jobject self) {
  PeerRef driver = lookUpPeer(env, self, PeerKind::kDriver);
  return driver ? kDriverMajorVersion : 0;
}

jint Driver_getMinorVersion(JNIEnv* env, jobject self) {
  PeerRef driver = lookUpPeer(env, self, PeerKind::kDriver);
  return driver ? kDriverMinorVersion : 0;
}

// Java lets go of the peer: only Java's reference is dropped, so an object
// that another peer still holds (a connection of a live driver, the result
// set of a statement) lives on until that holder lets go.
void Driver_destroy(JNIEnv*, jobject, jint handle) { JNIObject::release(handle); }

}  // namespace lomasql::jni
