// JNIObject: base of the native peers of the Java objects (driver,
// connections, statements, result sets, metadata). A Java object keeps its
// peer's integer handle in its int field "This"; handles start at 1, so
// compaction can move peers without touching Java. A handle names one peer
// while registered; after INT32_MAX the numbering starts again at 1 and
// skips the handles still registered (Java zeroes a handle it lets go of).
//
// Ownership: the first handle() registers the peer and the registration
// holds a reference of its own: Java's. release(handle) drops only that
// reference, so a peer still held elsewhere, or used by a native running on
// another thread, lives on until its last holder lets go. A native uses a
// peer through PeerRef (acquire), which holds a reference for the call, or
// borrows it (borrow) when it works on its own object only.
// A native that creates a peer and returns its handle releases its own
// creation reference after handle().
#pragma once

#include <jni.h>

#include <atomic>

#include <cstdint>

#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {

class JNIObject : public SQLTerm {
 public:
  JNIObject();
  ~JNIObject() override;  // drops the handle

  // Peer type tests: null here; each peer class answers its own.
  virtual JNIObject* asOtherPeer() { return nullptr; }
  virtual JNIObject* asConnectionPeer() { return nullptr; }
  virtual JNIObject* asDatabaseMetaDataPeer() { return nullptr; }
  virtual JNIObject* asDriverPeer() { return nullptr; }
  virtual JNIObject* asPreparedStatementPeer() { return nullptr; }
  virtual JNIObject* asResultSetPeer() { return nullptr; }
  virtual JNIObject* asResultSetMetaDataPeer() { return nullptr; }
  virtual JNIObject* asStmtPeer() { return nullptr; }

  // The peer's handle; the first call assigns the next counter value and
  // registers the peer (adding Java's reference).
  jint handle();
  jint currentHandle() const { return handle_.load(std::memory_order_acquire); }  // 0 until handed out
  // Unregisters the peer and sets the handle to 0; drops no reference.
  void dropHandle();

  // The peer of a handle, borrowed (no reference); null for 0 or unknown.
  static JNIObject* fromHandle(jint handle);
  // The peer of a handle with a reference added for the caller; null for 0
  // or unknown. Release it with SQLTerm::release (or use PeerRef).
  static JNIObject* acquire(jint handle);
  // The peer of a handle without a reference, for the rest of the calling
  // native's call (inside the native-call guard); null for 0 or unknown.
  // Only for a native working on its own Java object, which no other thread
  // lets go of meanwhile: nothing but that keeps the peer alive. Each thread
  // remembers the last peer it borrowed, so repeated calls on one object
  // take neither a lock nor a reference.
  static JNIObject* borrow(jint handle);
  // Java lets go: unregisters the handle and drops Java's reference. An
  // unknown handle does nothing.
  static void release(jint handle);

 private:
  // 0 until first handed to Java. Set from 0 by one exchange and put back
  // to 0 with the shard of its handle held; read without a lock by
  // handle(), so that a peer handed out already (a kept result set
  // answered again by every run) costs no lock.
  std::atomic<jint> handle_;
};

// A peer pinned for one native call (see jniPin): found by handle as borrow
// finds it, so repeated calls on one object take no lock, and kept alive
// until the scope ends even when another thread lets go of the handle
// meanwhile; its destructor waits for the pin (jniAwaitUnpinned). A call
// nested in one that pins already holds a reference instead. Empty for 0
// or an unknown handle.
class PeerPin {
 public:
  // The thread's noted peer of handle, pinned, is the usual answer and
  // inline; the lookup in the handle table is not.
  explicit PeerPin(jint handle)
      : peer_(static_cast<JNIObject*>(const_cast<void*>(jniPinKnown(handle)))), handle_(handle), counted_(false) {
    if (peer_ == nullptr) find();
  }
  ~PeerPin() {
    if (peer_ == nullptr) return;
    if (counted_) {
      SQLTerm::release(peer_);
    } else {
      jniUnpin();
    }
  }
  PeerPin(const PeerPin&) = delete;
  PeerPin& operator=(const PeerPin&) = delete;
  JNIObject* get() const { return peer_; }
  bool pinned() const { return peer_ != nullptr && !counted_; }

 private:
  void find();  // the lookup by handle, the handle's shard held
  JNIObject* peer_;
  jint handle_;
  bool counted_;  // a reference is held instead of the pin
};

// A reference to a peer for the duration of one native call.
class PeerRef {
 public:
  explicit PeerRef(JNIObject* acquired) : peer_(acquired) {}
  ~PeerRef() { SQLTerm::release(peer_); }
  PeerRef(const PeerRef&) = delete;
  PeerRef& operator=(const PeerRef&) = delete;
  JNIObject* get() const { return peer_; }
  JNIObject* operator->() const { return peer_; }
  explicit operator bool() const { return peer_ != nullptr; }

 private:
  JNIObject* peer_;
};

}  // namespace lomasql
