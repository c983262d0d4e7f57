// Bodies of the Driver natives: the driver peer is made, checks URLs,
// connects and recovers; the version numbers; the release of a peer by
// handle (the Connection and Statement destroy natives release the same
// way).
#include "sql_engine/jdbc/jni_natives.h"

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/jdbc/driver_url.h"
#include "sql_engine/jdbc/java_text.h"
#include "sql_engine/jdbc/error_chain.h"
#include "sql_engine/jdbc/peer_lookup.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"

namespace lomasql::jni {
namespace {

}  // namespace

jint Driver_constructN(JNIEnv*, jobject) {
  auto* driver = new SQLDriver;
  const jint handle = driver->handle();
  SQLTerm::release(driver);  // Java's reference keeps it
  return handle;
}

jboolean Driver_acceptsURL(JNIEnv* env, jobject self, jstring url) {
  if (url == nullptr) {
    throwInvalidArgument(env);
    return JNI_FALSE;
  }
  PeerRef driver = lookUpPeer(env, self, PeerKind::kDriver);
  if (!driver) return JNI_FALSE;
  JavaUtfChars chars(env, url);
  return chars.get() != nullptr && acceptsUrl(chars.get()) != 0 ? JNI_TRUE : JNI_FALSE;
}

jint Driver_connectN(JNIEnv* env, jobject self, jstring url, jobject) {
  if (url == nullptr) {
    throwInvalidArgument(env);
    return 0;
  }
  PeerRef peer = lookUpPeer(env, self, PeerKind::kDriver);
  if (!peer) return 0;
  JavaUtfChars chars(env, url);
  if (chars.get() == nullptr) return 0;
  SQLErr* refused = nullptr;
  SQLConnection* connection = static_cast<SQLDriver*>(peer.get())->connect(chars.get(), &refused);
  if (throwErrorChain(env, refused) != 0 || connection == nullptr) {
    SQLTerm::release(connection);
    return 0;
  }
  const jint handle = connection->handle();
  SQLTerm::release(connection);
  return handle;
}

jboolean Driver_recoverN(JNIEnv* env, jobject self, jstring url) {
  if (url == nullptr) {
    throwInvalidArgument(env);
    return JNI_FALSE;
  }
  PeerRef peer = lookUpPeer(env, self, PeerKind::kDriver);
  if (!peer) return JNI_FALSE;
  JavaUtfChars chars(env, url);
  if (chars.get() == nullptr) return JNI_FALSE;
  SQLErr* errors = nullptr;
  const int ok = static_cast<SQLDriver*>(peer.get())->recover(chars.get(), &errors);
  if (throwErrorChain(env, errors) != 0) return JNI_FALSE;
  return ok != 0 ? JNI_TRUE : JNI_FALSE;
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
// that another peer still holds (a driver with live connections, the
// result set of a statement) lives on until that holder lets go.
void Driver_destroy(JNIEnv*, jobject, jint handle) { JNIObject::release(handle); }

}  // namespace lomasql::jni
