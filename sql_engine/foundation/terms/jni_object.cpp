// JNIObject: handles, the handle table and Java's reference.
#include "sql_engine/foundation/terms/jni_object.h"

#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/text/hash_adr_tab.h"

namespace lomasql {

JNIObject::JNIObject() : handle_(0) { jniInit(); }

JNIObject::~JNIObject() { dropHandle(); }

jint JNIObject::handle() {
  if (const jint known = handle_.load(std::memory_order_acquire); known != 0) return known;
  GuardLock lock;
  if (const jint known = handle_.load(std::memory_order_relaxed); known != 0) return known;
  HashAdrTab* table = jniHandleTable();
  if (table == nullptr) return 0;
  jint h = jniNextHandle();
  while (table->find(static_cast<uintptr_t>(h)) != nullptr) h = jniNextHandle();  // still a live peer's
  if (table->insert(static_cast<uintptr_t>(h), this) == nullptr) return 0;
  handle_.store(h, std::memory_order_release);
  addRef();  // Java's reference, dropped by release(handle)
  return h;
}

void JNIObject::dropHandle() {
  if (handle_.load(std::memory_order_acquire) == 0) return;
  GuardLock lock;
  const jint h = handle_.load(std::memory_order_relaxed);
  if (h != 0 && jniHandleTable()->find(static_cast<uintptr_t>(h)) == this) {
    jniHandleTable()->remove(static_cast<uintptr_t>(h));
  }
  handle_.store(0, std::memory_order_release);
  jniBumpPeerEpoch();
}

JNIObject* JNIObject::fromHandle(jint handle) {
  if (handle <= 0) return nullptr;
  GuardLock lock;
  return static_cast<JNIObject*>(jniHandleTable()->find(static_cast<uintptr_t>(handle)));
}

JNIObject* JNIObject::borrow(jint handle) {
  if (handle <= 0) return nullptr;
  // The thread's last lookup still holds while no peer has moved and no
  // handle has left the table since (the peer epoch unchanged).
  if (const void* known = jniKnownPeer(handle)) return static_cast<JNIObject*>(const_cast<void*>(known));
  GuardLock lock;
  const uint64_t epoch = jniPeerEpoch();  // removals and compactions bump it under this lock
  JNIObject* peer = static_cast<JNIObject*>(jniHandleTable()->find(static_cast<uintptr_t>(handle)));
  if (peer != nullptr) jniNoteKnownPeer(handle, peer, epoch);
  return peer;
}

void PeerPin::find() {
  if (handle_ <= 0) return;
  GuardLock lock;  // no handle leaves the table while it is held
  const uint64_t epoch = jniPeerEpoch();
  JNIObject* peer = static_cast<JNIObject*>(jniHandleTable()->find(static_cast<uintptr_t>(handle_)));
  if (peer == nullptr) return;
  if (jniPin(peer)) {
    jniNoteKnownPeer(handle_, peer, epoch);
  } else {
    peer->addRef();
    counted_ = true;
  }
  peer_ = peer;
}

JNIObject* JNIObject::acquire(jint handle) {
  if (handle <= 0) return nullptr;
  GuardLock lock;
  JNIObject* peer = static_cast<JNIObject*>(jniHandleTable()->find(static_cast<uintptr_t>(handle)));
  if (peer != nullptr) peer->addRef();
  return peer;
}

void JNIObject::release(jint handle) {
  if (handle <= 0) return;
  JNIObject* peer;
  {
    GuardLock lock;
    peer = static_cast<JNIObject*>(jniHandleTable()->remove(static_cast<uintptr_t>(handle)));
    if (peer == nullptr) return;
    peer->handle_.store(0, std::memory_order_release);
    jniBumpPeerEpoch();
  }
  SQLTerm::release(peer);
}

}  // namespace lomasql
