// Peer kinds and handles: a handle answers only for a peer of the kind asked
// for (a statement lookup also takes a prepared statement), and Java's
// release of a handle never frees a peer another holder still keeps.
#include <gtest/gtest.h>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/jni_object.h"
#include "sql_engine/jdbc/peer_lookup.h"

namespace lomasql {
namespace {

class FakePeer : public JNIObject {
 public:
  explicit FakePeer(PeerKind kind) : kind_(kind) { ++alive; }
  ~FakePeer() override { --alive; }
  JNIObject* asDriverPeer() override { return kind_ == PeerKind::kDriver ? this : nullptr; }
  JNIObject* asConnectionPeer() override { return kind_ == PeerKind::kConnection ? this : nullptr; }
  JNIObject* asStmtPeer() override { return kind_ == PeerKind::kStatement ? this : nullptr; }
  JNIObject* asPreparedStatementPeer() override { return kind_ == PeerKind::kPreparedStatement ? this : nullptr; }
  JNIObject* asResultSetPeer() override { return kind_ == PeerKind::kResultSet ? this : nullptr; }
  JNIObject* asResultSetMetaDataPeer() override { return kind_ == PeerKind::kResultSetMetaData ? this : nullptr; }
  JNIObject* asDatabaseMetaDataPeer() override { return kind_ == PeerKind::kDatabaseMetaData ? this : nullptr; }
  static int alive;

 private:
  PeerKind kind_;
};
int FakePeer::alive = 0;

constexpr PeerKind kKinds[] = {PeerKind::kDriver,    PeerKind::kConnection,        PeerKind::kStatement,
                               PeerKind::kPreparedStatement, PeerKind::kResultSet, PeerKind::kResultSetMetaData,
                               PeerKind::kDatabaseMetaData};

TEST(PeerLookup, EachKindAnswersOnlyForItself) {
  foundationInitialize();
  for (PeerKind made : kKinds) {
    FakePeer* peer = new FakePeer(made);
    for (PeerKind asked : kKinds) {
      bool expected = made == asked || (asked == PeerKind::kStatement && made == PeerKind::kPreparedStatement);
      EXPECT_EQ(expected, peerAs(peer, asked) == peer)
          << "made " << static_cast<int>(made) << " asked " << static_cast<int>(asked);
    }
    SQLTerm::release(peer);
  }
  EXPECT_EQ(nullptr, peerAs(nullptr, PeerKind::kDriver));
  EXPECT_EQ(0, FakePeer::alive);
}

TEST(PeerLookup, ReleasingAHandleKeepsAPeerAnotherHolderOwns) {
  foundationInitialize();
  FakePeer* resultSet = new FakePeer(PeerKind::kResultSet);  // the statement's reference
  jint handle = resultSet->handle();                         // Java's reference
  ASSERT_NE(0, handle);
  JNIObject::release(handle);
  EXPECT_EQ(1, FakePeer::alive) << "the statement still holds its result set";
  EXPECT_EQ(nullptr, JNIObject::fromHandle(handle)) << "the handle no longer answers";
  JNIObject::release(handle);  // a second release of the same handle does nothing
  EXPECT_EQ(1, FakePeer::alive);
  jint again = resultSet->handle();  // handed to Java once more: a new handle
  EXPECT_NE(handle, again);
  JNIObject::release(again);
  SQLTerm::release(resultSet);
  EXPECT_EQ(0, FakePeer::alive);
}

TEST(PeerLookup, AHandleHeldOnlyByJavaIsFreedOnRelease) {
  foundationInitialize();
  FakePeer* peer = new FakePeer(PeerKind::kConnection);
  jint handle = peer->handle();
  SQLTerm::release(peer);  // the maker lets go: Java's reference remains
  EXPECT_EQ(1, FakePeer::alive);
  EXPECT_EQ(peer, JNIObject::fromHandle(handle));
  JNIObject::release(handle);
  EXPECT_EQ(0, FakePeer::alive);
}

// A server that runs for weeks makes more peers than an int counts: past the
// largest handle the numbering starts again and passes over live handles.
TEST(PeerLookup, HandlesGoOnPastTheLargestAndSkipLiveOnes) {
  foundationInitialize();
  jniSetLastHandleForTesting(0);
  FakePeer* first = new FakePeer(PeerKind::kStatement);
  ASSERT_EQ(1, first->handle());
  jniSetLastHandleForTesting(INT32_MAX - 1);
  FakePeer* last = new FakePeer(PeerKind::kResultSet);
  EXPECT_EQ(INT32_MAX, last->handle());
  FakePeer* next = new FakePeer(PeerKind::kResultSet);
  jint nextHandle = next->handle();
  EXPECT_GT(nextHandle, 1) << "handle 1 still names the first peer";
  EXPECT_EQ(first, JNIObject::fromHandle(1));
  EXPECT_EQ(last, JNIObject::fromHandle(INT32_MAX));
  EXPECT_EQ(next, JNIObject::fromHandle(nextHandle));
  for (FakePeer* peer : {first, last, next}) {
    JNIObject::release(peer->currentHandle());
    SQLTerm::release(peer);
  }
  EXPECT_EQ(0, FakePeer::alive);
}

}  // namespace
}  // namespace lomasql
