// Peer lookup by the "This" field, with the kind checked.
#include "sql_engine/jdbc/peer_lookup.h"

#include "sql_engine/foundation/terms/java_exceptions.h"

namespace lomasql {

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
  JNIObject* peer = JNIObject::acquireFromJava(env, object);
  if (peerAs(peer, kind) == nullptr) {
    SQLTerm::release(peer);
    throwInvalidObject(env);
    return PeerRef(nullptr);
  }
  return PeerRef(peer);
}

bool peerExists(JNIEnv* env, jobject object, PeerKind kind) {
  PeerRef peer = lookUpPeer(env, object, kind);
  return static_cast<bool>(peer);
}

}  // namespace lomasql
