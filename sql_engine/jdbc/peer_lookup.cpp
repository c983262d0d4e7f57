// Peer lookup by the "This" field, with the kind checked.
#include "sql_engine/jdbc/peer_lookup.h"

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/jdbc/field_id_cache.h"

namespace lomasql {

namespace {

constexpr int kKinds = static_cast<int>(PeerKind::kDatabaseMetaData) + 1;

// One cache of the field "This" a kind, in the class that declares the
// natives of that kind: a native's object is an instance of it (the
// Statement natives also serve PreparedStatement, a subclass), and so is the
// result set handed to PreparedStatement.setFromRS.
FieldIdCache& thisField(PeerKind kind) {
  static FieldIdCache fields[kKinds] = {
      {"com/loma/sql/Driver", "This", "I"},          {"com/loma/sql/Connection", "This", "I"},
      {"com/loma/sql/Statement", "This", "I"},       {"com/loma/sql/PreparedStatement", "This", "I"},
      {"com/loma/sql/ResultSet", "This", "I"},       {"com/loma/sql/ResultSetMetaData", "This", "I"},
      {"com/loma/sql/DatabaseMetaData", "This", "I"}};
  return fields[static_cast<int>(kind)];
}

// The handle in object's field "This"; 0 when there is none.
jint handleOf(JNIEnv* env, jobject object, PeerKind kind) {
  if (object == nullptr) return 0;
  jfieldID field = thisField(kind).of(env, object);
  return field != nullptr ? env->GetIntField(object, field) : 0;
}

}  // namespace

jint peerHandle(JNIEnv* env, jobject object, PeerKind kind) { return handleOf(env, object, kind); }

JNIObject* peerAs(JNIObject* peer, PeerKind kind) {
  if (peer == nullptr) return nullptr;
  switch (kind) {
    case PeerKind::kDriver: return peer->asDriverPeer();
    case PeerKind::kConnection: return peer->asConnectionPeer();
    case PeerKind::kStatement:
      return peer->asStmtPeer() != nullptr ? peer->asStmtPeer() : peer->asPreparedStatementPeer();
    case PeerKind::kPreparedStatement: return peer->asPreparedStatementPeer();
    case PeerKind::kResultSet: return peer->asResultSetPeer();
    case PeerKind::kResultSetMetaData: return peer->asResultSetMetaDataPeer();
    case PeerKind::kDatabaseMetaData: return peer->asDatabaseMetaDataPeer();
  }
  return nullptr;
}

PeerRef lookUpPeer(JNIEnv* env, jobject object, PeerKind kind) {
  return lookUpPeerByHandle(env, handleOf(env, object, kind), kind);
}

PeerRef lookUpPeerByHandle(JNIEnv* env, jint handle, PeerKind kind) {
  JNIObject* peer = JNIObject::acquire(handle);
  if (peerAs(peer, kind) == nullptr) {
    SQLTerm::release(peer);
    throwInvalidObject(env);
    return PeerRef(nullptr);
  }
  return PeerRef(peer);
}

JNIObject* borrowPeer(JNIEnv* env, jobject object, PeerKind kind) {
  JNIObject* peer = peerAs(JNIObject::borrow(handleOf(env, object, kind)), kind);
  if (peer == nullptr) throwInvalidObject(env);
  return peer;
}

bool peerExists(JNIEnv* env, jobject object, PeerKind kind) {
  PeerRef peer = lookUpPeer(env, object, kind);
  return static_cast<bool>(peer);
}

}  // namespace lomasql
