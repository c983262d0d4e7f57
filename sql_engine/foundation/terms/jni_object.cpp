// JNIObject: handles, the handle table and Java's reference.
#include "sql_engine/foundation/terms/jni_object.h"

#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/text/hash_adr_tab.h"

namespace lomasql {

JNIObject::JNIObject() : handle_(0) { jniInit(); }

JNIObject::~JNIObject() { dropHandle(); }

jint JNIObject::handle() {
  if (const jint known = handle_.load(std::memory_order_acquire); known != 0) return known;
  for (;;) {
    const jint h = jniNextHandle();
    HandleShard shard(h);
    HashAdrTab* table = shard.table();
    if (table == nullptr) return 0;
    if (table->find(static_cast<uintptr_t>(h)) != nullptr) continue;  // still a live peer's
    if (table->insert(static_cast<uintptr_t>(h), this) == nullptr) return 0;
    addRef();  // Java's reference, dropped by release(handle)
    jint none = 0;
    if (handle_.compare_exchange_strong(none, h, std::memory_order_acq_rel)) return h;
    // Another thread handed the peer out meanwhile: its handle stands. The
    // caller's own reference keeps the peer alive through this release.
    table->remove(static_cast<uintptr_t>(h));
    SQLTerm::release(this);
    return none;
  }
}

void JNIObject::dropHandle() {
  for (jint h; (h = handle_.load(std::memory_order_acquire)) != 0;) {
    HandleShard shard(h);
    if (handle_.load(std::memory_order_relaxed) != h) continue;  // let go of meanwhile (release)
    if (shard.table()->find(static_cast<uintptr_t>(h)) == this) shard.table()->remove(static_cast<uintptr_t>(h));
    handle_.store(0, std::memory_order_release);
    shard.removed();
    return;
  }
}

JNIObject* JNIObject::fromHandle(jint handle) {
  if (handle <= 0) return nullptr;
  HandleShard shard(handle);
  return static_cast<JNIObject*>(shard.table()->find(static_cast<uintptr_t>(handle)));
}

JNIObject* JNIObject::borrow(jint handle) {
  if (handle <= 0) return nullptr;
  // The thread's last lookup still holds while no peer has moved and no
  // handle has left the shard since (the peer epoch unchanged).
  if (const void* known = jniKnownPeer(handle)) return static_cast<JNIObject*>(const_cast<void*>(known));
  HandleShard shard(handle);
  const uint64_t epoch = jniPeerEpoch(handle);  // removals and compactions bump it with the shard held
  JNIObject* peer = static_cast<JNIObject*>(shard.table()->find(static_cast<uintptr_t>(handle)));
  if (peer != nullptr) jniNoteKnownPeer(handle, peer, epoch);
  return peer;
}

void PeerPin::find() {
  if (handle_ <= 0) return;
  HandleShard shard(handle_);  // no handle leaves the shard while it is held
  const uint64_t epoch = jniPeerEpoch(handle_);
  JNIObject* peer = static_cast<JNIObject*>(shard.table()->find(static_cast<uintptr_t>(handle_)));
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
  HandleShard shard(handle);
  JNIObject* peer = static_cast<JNIObject*>(shard.table()->find(static_cast<uintptr_t>(handle)));
  if (peer != nullptr) peer->addRef();
  return peer;
}

void JNIObject::release(jint handle) {
  if (handle <= 0) return;
  JNIObject* peer;
  {
    HandleShard shard(handle);
    peer = static_cast<JNIObject*>(shard.table()->remove(static_cast<uintptr_t>(handle)));
    if (peer == nullptr) return;
    peer->handle_.store(0, std::memory_order_release);
    shard.removed();
  }
  SQLTerm::release(peer);
}

}  // namespace lomasql
