// Finding a native's peer: the Java object keeps the peer's handle in its
// int field "This". lookUpPeer answers the peer, with a reference held for
// the call, only when the handle is registered and names a peer of the kind
// asked for; otherwise it throws 888 "invalid object" and answers an empty
// PeerRef (borrowPeer: the same without the reference). A statement lookup also accepts a prepared statement, since the
// Statement natives serve both.
#pragma once

#include <jni.h>

#include "sql_engine/foundation/terms/jni_object.h"

namespace lomasql {

enum class PeerKind {
  kDriver,
  kConnection,
  kStatement,  // a statement or a prepared statement
  kPreparedStatement,
  kResultSet,
  kResultSetMetaData,
  kDatabaseMetaData,
};

// The peer itself when it is of that kind, else null.
JNIObject* peerAs(JNIObject* peer, PeerKind kind);

PeerRef lookUpPeer(JNIEnv* env, jobject object, PeerKind kind);
// The same for the handle the Java object's field holds, read by the caller.
PeerRef lookUpPeerByHandle(JNIEnv* env, jint handle, PeerKind kind);

// The same without a reference, for a native that works on its own object
// only (see JNIObject::borrow): the peer, valid until the native returns,
// or null after 888.
JNIObject* borrowPeer(JNIEnv* env, jobject object, PeerKind kind);

// The handle in the object's field "This" of that kind's class; 0 when
// there is none.
jint peerHandle(JNIEnv* env, jobject object, PeerKind kind);

// For natives whose answer does not depend on the peer: true when the peer
// exists; otherwise 888 has been thrown.
bool peerExists(JNIEnv* env, jobject object, PeerKind kind);

}  // namespace lomasql
