// The native-call guard: every engine native that touches engine objects
// runs between jniEnter() and jniLeave() (use JniFrame). The guard counts
// each thread's active calls in a slot of that thread's own (outside the
// moving heap); when the last call of all leaves it runs a requested
// compaction, or an automatic one when more than the threshold is free,
// holding its own mutex. So heap compaction never runs while a native call
// holds engine pointers. A thread leaves as often as it entered, on the
// same thread. Lock order: the guard mutex, a shard of the handle table
// (HandleShard), then the heap's.
//
// A thread that may wait for table locks registers its JNI environment
// (jniSetThreadEnv) so that the lock manager can call the static methods
// waitEvent, resetAndPostEvent and destroyEvent of com/loma/sql/Driver.
#pragma once

#include <jni.h>

#include <cstdint>

namespace lomasql {

class HashAdrTab;

int jniInit();  // once, thread-safe; 1
void jniEnter();
void jniLeave();
// With no active call: compacts now. Otherwise asks the last jniLeave to.
void jniGc();
void jniSetGcThreshold(uint32_t kilobytes);
void jniSetAutoGc(int on);
int32_t jniActiveCount();
// The threads' call slots made so far: a thread that ends gives its slot to
// the next new one (for tests and diagnosis).
uint32_t jniCallSlotCount();
// True when every last jniLeave compacts (the debug build of the engine).
bool jniCompactsEveryLeave();

void jniSetThreadEnv(JNIEnv* env);
void jniClearThreadEnv();
JNIEnv* jniThreadEnv();  // the calling thread's registration, or null
// A small non-zero identifier of the calling thread, stable for its life.
uint64_t jniThreadId();

// Call Driver.waitEvent(key) etc. on the calling thread: 1 when the call
// returned with no Java exception pending; 0 without a registered
// environment, with an exception already pending, or without class/method.
int driverWaitEvent(int32_t key);
int driverResetAndPostEvent(int32_t key);
int driverDestroyEvent(int32_t key);
// Whether the calling thread's Java thread has its interrupt status set
// (Thread.isInterrupted, which leaves it set): 1 or 0; 0 without a
// registered environment or with an exception pending.
int javaThreadInterrupted();

// The guard's handle table (handle -> peer), in shards by handle number so
// that threads working on peers of their own never wait for each other: a
// HandleShard holds the shard of one handle for a scope (re-entrant; it
// also keeps compaction out while held). A scope never holds two shards;
// only a compaction holds them all, taken in their order.
class HandleShard {
 public:
  explicit HandleShard(int32_t handle);
  ~HandleShard();
  HandleShard(const HandleShard&) = delete;
  HandleShard& operator=(const HandleShard&) = delete;
  HashAdrTab* table() const;  // handle -> peer of the shard's handles
  // After a removal: bumps the shard's peer epoch (see jniPeerEpoch), and
  // a table that many handles once filled and few fill now gives its room
  // back, so a connection that made thousands of peers leaves the heap as
  // small as it found it.
  void removed();

 private:
  void* shard_;
};
// The calling thread's next handle number, from 1 to INT32_MAX and round
// again; it may still be registered (the caller skips those). A thread
// takes the numbers of a run of 32 consecutive ones (one step of a shared
// counter for 32 peers), and the runs lie in the shards in turn, so the
// peers a thread makes and lets go one after another (a result set a point
// select) stay in a shard that the peers of other threads at work rarely
// share. On one thread handles are consecutive while nobody else takes a
// run; a number is never given twice before the count goes round.
int32_t jniNextHandle();
// Sets the last handle reserved and drops every thread's run, so tests
// reach the end of the range or start again.
void jniSetLastHandleForTesting(int32_t last);

// A count that changes whenever the peer of handle may have moved or left
// the handle table: at every compaction and every removal from the handle's
// shard (HandleShard::bumpEpoch, with the shard held). A pointer to a peer
// noted together with the count still names that peer while the count is
// unchanged.
uint64_t jniPeerEpoch(int32_t handle);

// Pins: a native that works on a peer without holding a reference publishes
// the peer in its thread's call slot for the call (one pin a thread; false
// when the thread pins another peer already, and the caller takes a
// reference instead). A pin made while the peer's handle is registered (the
// peer epoch unchanged since the peer was found, read after the pin) keeps
// the peer alive: its destructor waits in jniAwaitUnpinned until no other
// thread's slot names it. Call inside the native-call guard.
bool jniPin(const void* peer);
void jniUnpin();
// The calling thread's note of the peer a handle named (see PeerPin): the
// noted peer pinned, while the peer epoch is still the one noted with it
// and the thread pins nothing else; null otherwise, with nothing pinned.
const void* jniPinKnown(int32_t handle);
// The noted peer of handle while the epoch is unchanged, not pinned; null
// otherwise.
const void* jniKnownPeer(int32_t handle);
// Notes peer as what handle named at epoch (read with the handle's shard
// held while its table named the peer), for the thread's later lookups.
void jniNoteKnownPeer(int32_t handle, const void* peer, uint64_t epoch);
void jniAwaitUnpinned(const void* peer);

// Holds the guard mutex for one scope (re-entrant).
class GuardLock {
 public:
  GuardLock();
  ~GuardLock();
  GuardLock(const GuardLock&) = delete;
  GuardLock& operator=(const GuardLock&) = delete;
};

// jniEnter for one scope; jniLeave on every path out.
class JniFrame {
 public:
  JniFrame() { jniEnter(); }
  ~JniFrame() { jniLeave(); }
  JniFrame(const JniFrame&) = delete;
  JniFrame& operator=(const JniFrame&) = delete;
};

// Registers the thread's environment for one scope; a nested scope (a
// native called back from Java inside another) gives the outer one's back.
class ThreadEnvScope {
 public:
  explicit ThreadEnvScope(JNIEnv* env) : outer_(jniThreadEnv()) { jniSetThreadEnv(env); }
  ~ThreadEnvScope() { jniSetThreadEnv(outer_); }
  ThreadEnvScope(const ThreadEnvScope&) = delete;
  ThreadEnvScope& operator=(const ThreadEnvScope&) = delete;

 private:
  JNIEnv* outer_;  // the registration before this scope, null when none
};

}  // namespace lomasql
