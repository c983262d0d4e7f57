// The native-call guard's cost per call: an empty call (enter and leave), a
// call that writes a row's worth of memory first (as a getter or next does,
// so the stores are pending when the call leaves), and both from several
// threads at once, where threads sharing one counter would contend. Then
// the handle table, each thread on peers of its own (as each user of a
// connection pool is): a peer found by handle with a reference for the
// call (every statement native), a pinned peer (the getters), and the life
// of a result set in a point select: made and handed to Java, its getters,
// let go by Java. Threads that take turns on one lock fall behind as
// threads are added; a path that scales keeps the per-thread rate.
#include <benchmark/benchmark.h>

#include <cstring>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/jni_object.h"

namespace lomasql {
namespace {

void BM_EmptyCall(benchmark::State& state) {
  foundationInitialize();
  for (auto _ : state) {
    JniFrame frame;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyCall)->ThreadRange(1, 8)->UseRealTime();

void BM_CallWritingARow(benchmark::State& state) {
  foundationInitialize();
  alignas(64) char row[64];
  char fill = 0;
  for (auto _ : state) {
    JniFrame frame;
    std::memset(row, ++fill, sizeof row);
    benchmark::DoNotOptimize(row);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallWritingARow)->ThreadRange(1, 8)->UseRealTime();

class BenchPeer : public JNIObject {
 public:
  JNIObject* asOtherPeer() override { return this; }
};

// A peer handed to Java for the benchmark's thread; Java lets go at the end.
jint ownPeer() {
  BenchPeer* peer = new BenchPeer;
  const jint handle = peer->handle();
  SQLTerm::release(peer);  // the creation reference: Java's stays
  return handle;
}

// A statement native: its object found by handle, a reference for the call.
void BM_AcquireOwnPeer(benchmark::State& state) {
  foundationInitialize();
  const jint handle = ownPeer();
  for (auto _ : state) {
    JniFrame frame;
    PeerRef peer(JNIObject::acquire(handle));
    benchmark::DoNotOptimize(peer.get());
  }
  JNIObject::release(handle);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AcquireOwnPeer)->ThreadRange(1, 8)->UseRealTime();

// A getter: its result set pinned for the call.
void BM_PinOwnPeer(benchmark::State& state) {
  foundationInitialize();
  const jint handle = ownPeer();
  for (auto _ : state) {
    JniFrame frame;
    PeerPin peer(handle);
    benchmark::DoNotOptimize(peer.get());
  }
  JNIObject::release(handle);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PinOwnPeer)->ThreadRange(1, 8)->UseRealTime();

// A point select's peers: the statement acquired by handle, a result set
// made and handed to Java, three getter calls on it, its close.
void BM_PointSelectPeers(benchmark::State& state) {
  foundationInitialize();
  const jint statement = ownPeer();
  for (auto _ : state) {
    jint resultSet;
    {
      JniFrame frame;
      PeerRef peer(JNIObject::acquire(statement));
      resultSet = ownPeer();
    }
    for (int getter = 0; getter < 3; ++getter) {
      JniFrame frame;
      PeerPin rs(resultSet);
      benchmark::DoNotOptimize(rs.get());
    }
    JniFrame frame;
    JNIObject::release(resultSet);
  }
  JNIObject::release(statement);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointSelectPeers)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
}  // namespace lomasql
