// The native-call guard: the threads' call counts, compaction at the last leave,
// the handle table, the threads' environments and the Java Driver callbacks.
#include "sql_engine/foundation/terms/jni_guard.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/platform/hot_tls.h"
#include "sql_engine/foundation/platform/thread_end.h"
#include "sql_engine/foundation/text/hash_adr_tab.h"

namespace lomasql {
namespace {

#if defined(LOMASQL_COMPACT_EVERY_LEAVE)
constexpr bool kCompactEveryLeave = true;
#else
constexpr bool kCompactEveryLeave = false;
#endif

// One thread's count of native calls between enter and leave (more than
// one when a native calls back into Java and Java calls a native). Only its
// thread writes the count; a compaction reads every slot's. A slot is
// never freed: a thread that ends gives it back for the next new thread,
// and the list of slots (reachable from g_slots) only grows to the most
// threads that ever called at once.
struct alignas(64) CallSlot {  // a cache line each: threads never share one
  std::atomic<int32_t> depth{0};
  std::atomic<bool> taken{true};
  std::atomic<const void*> pinned{nullptr};  // the peer the thread's call pins, or null
  CallSlot* next = nullptr;  // set before the slot is published, then fixed
  // The last peer the thread found by handle, with the peer epoch of that
  // moment (jniNoteKnownPeer); only the slot's thread reads or writes them.
  // A slot handed on to a new thread keeps them: they stay true for any
  // thread while the epoch is unchanged.
  int32_t knownHandle = 0;
  const void* knownPeer = nullptr;
  uint64_t knownEpoch = 0;
  uint32_t leaves = 0;  // outermost leaves, counted while the heap holds a reserve
};

std::atomic<CallSlot*> g_slots{nullptr};

// One shard of the handle table: the handles of every kHandleShards-th run
// of kHandleRun numbers. A thread takes its handles from runs of its own
// (jniNextHandle), so the peers it makes and lets go one after the other
// stay in its shard, while the runs of threads working at once fall in
// different shards. Outside the heap, like the guard state holding it.
constexpr uint32_t kHandleShards = 32;
struct alignas(64) HandleShardState {  // a cache line each: shards never share one
  FastMutexSem mutex;
  HashAdrTab* table = nullptr;  // handle -> peer (values re-pointed)
  // Bumped, with the mutex held, by every removal from the table and by
  // every compaction (see jniPeerEpoch).
  std::atomic<uint64_t> epoch{1};
};

// A shard table's buckets at first, and the fewest it shrinks back to.
constexpr uint32_t kHandleTableBuckets = 19;

constexpr uint32_t kHandleRun = 32;
inline uint32_t shardIndex(int32_t handle) {
  return ((static_cast<uint32_t>(handle) - 1u) / kHandleRun) % kHandleShards;
}

// The calling thread's run of handle numbers: the next one and how many
// are left, taken while the guard's run generation was `generation`.
struct HandleRun {
  int32_t next = 0;
  uint32_t left = 0;
  uint64_t generation = 0;
};
LOMASQL_HOT_TLS thread_local HandleRun t_handleRun;

struct GuardState {
  FastMutexSem mutex;               // outside the heap: compaction never moves it
  std::once_flag once;
  // Set by a compaction, under the mutex, before it looks at the slots; a
  // call entering from depth 0 stores its depth and then reads this flag,
  // both sequentially consistent, so either the compaction sees the call
  // or the call sees the compaction (and waits for it on the mutex).
  std::atomic<bool> compacting{false};
  // Last handle given out. Every new peer changes it: on a cache line of its
  // own, since every call of every thread reads the flag above, which
  // missed each time another thread had made a peer.
  alignas(64) std::atomic<int32_t> handleCounter{0};
  std::atomic<uint64_t> handleRuns{1};  // bumped to drop every thread's run (tests)
  HandleShardState shards[kHandleShards];
  std::atomic<bool> gcRequested{false};
  std::atomic<int> autoGc{0};
  std::atomic<uint32_t> thresholdKb{1000};
  RelocationHook hook{nullptr, nullptr};
};

// Never destroyed: Java threads may still leave native calls while the
// process shuts down. Made on first use (a static constructor of another
// file may be first); after that every native call finds it with one load,
// not through the guarded function-local static.
std::atomic<GuardState*> g_state{nullptr};

GuardState& makeGuard() {
  static GuardState* state = new GuardState;
  g_state.store(state, std::memory_order_release);
  return *state;
}

inline GuardState& guard() {
  GuardState* state = g_state.load(std::memory_order_acquire);
  return state != nullptr ? *state : makeGuard();
}

void relocateGuard() {
  GuardState& g = guard();
  for (HandleShardState& shard : g.shards) {
    Heap::hpRelocate(&shard.table);
    shard.epoch.fetch_add(1);  // every peer may have moved
  }
}

std::atomic<uint64_t> g_nextThreadId{1};
LOMASQL_HOT_TLS thread_local uint64_t t_threadId = 0;

// The calling thread's slot, null until its first call.
LOMASQL_HOT_TLS thread_local CallSlot* t_slot = nullptr;

// Gives the thread's slot back when the thread ends (a slot still counting a
// call stays taken: its call never left).
void giveSlotBack(void* value) {
  CallSlot* slot = static_cast<CallSlot*>(value);
  t_slot = nullptr;
  if (slot->depth.load(std::memory_order_relaxed) == 0) slot->taken.store(false, std::memory_order_release);
}

// The calling thread's slot: a slot given back by an ended thread, else a
// new one pushed on the list.
CallSlot* takeSlot() {
  static ThreadEnd slotEnd(&giveSlotBack);
  CallSlot* slot = nullptr;
  for (CallSlot* s = g_slots.load(); s != nullptr && slot == nullptr; s = s->next) {
    bool taken = false;
    if (!s->taken.load(std::memory_order_relaxed) && s->taken.compare_exchange_strong(taken, true)) slot = s;
  }
  if (slot == nullptr) {
    slot = new CallSlot;
    CallSlot* head = g_slots.load();
    do {
      slot->next = head;
    } while (!g_slots.compare_exchange_weak(head, slot));
  }
  t_slot = slot;
  slotEnd.keep(slot);
  return slot;
}

// Whether any thread's call is between enter and leave.
bool anyCallActive() {
  for (CallSlot* s = g_slots.load(); s != nullptr; s = s->next) {
    if (s->depth.load() != 0) return true;
  }
  return false;
}
// The calling thread's registered JNI environment: only the thread itself
// ever asks for it, so it needs neither a table nor the guard mutex.
LOMASQL_HOT_TLS thread_local JNIEnv* t_env = nullptr;

// Compacts when no call is active, holding the guard mutex throughout; a
// call that enters meanwhile waits for the end. When a call is active the
// compaction is left to its leave: false. Every shard of the handle table
// is held around the compaction, so that a lookup made outside a native
// call (a test, a peer's destructor) never meets a table being re-pointed.
bool compactIfIdle() {
  GuardState& g = guard();
  FastMutexLock lock(g.mutex);
  g.compacting.store(true);
  if (anyCallActive()) {
    g.compacting.store(false);
    return false;
  }
  for (HandleShardState& shard : g.shards) shard.mutex.enter();
  Heap::hpCompact();
  for (HandleShardState& shard : g.shards) shard.mutex.leave();
  g.gcRequested.store(false);
  g.compacting.store(false);
  return true;
}

// Whether the last leave compacts: asked for, the debug build, or more
// than the threshold free on the heap's lists while automatic compaction
// is on (the threads' caches, a few kilobytes each, are not summed at every
// leave).
bool compactionWanted() {
  GuardState& g = guard();
  if (kCompactEveryLeave || g.gcRequested.load()) return true;
  return g.autoGc.load(std::memory_order_relaxed) != 0 &&
         uint64_t{Heap::hpBytesFreeListed()} > uint64_t{g.thresholdKb.load(std::memory_order_relaxed)} * 1024;
}

int callDriver(const char* name, int32_t key) {
  JNIEnv* env = jniThreadEnv();
  if (env == nullptr) return 0;
  if (env->ExceptionCheck()) return 0;
  jclass cls = env->FindClass("com/loma/sql/Driver");
  if (cls == nullptr) return 0;
  jmethodID method = env->GetStaticMethodID(cls, name, "(I)V");
  if (method == nullptr) {
    env->DeleteLocalRef(cls);
    return 0;
  }
  env->CallStaticVoidMethod(cls, method, static_cast<jint>(key));
  env->DeleteLocalRef(cls);
  return env->ExceptionCheck() ? 0 : 1;
}

}  // namespace

namespace {
// Set once the guard is ready: every GuardLock asks, and std::call_once costs
// a thread-local set-up on each call even when the work is long done.
std::atomic<bool> g_ready{false};
}  // namespace

int jniInit() {
  if (g_ready.load(std::memory_order_acquire)) return 1;
  GuardState& g = guard();
  std::call_once(g.once, [&g] {
    FastMutexLock lock(g.mutex);
    for (HandleShardState& shard : g.shards) {
      // A thread's peers alive at once (a connection, its statements, a
      // result set, metadata) share its run and so one shard: room for
      // them without growing (a table grows past half full, and keeps its
      // size, so each shard a run came to would have grown in turn).
      shard.table = new HashAdrTab(kHandleTableBuckets);
      shard.table->setRelocMode(2);
    }
    g.hook.function = relocateGuard;
    Heap::hpAddHook(&g.hook);
  });
  g_ready.store(true, std::memory_order_release);
  return 1;
}

GuardLock::GuardLock() {
  jniInit();
  guard().mutex.enter();
}

GuardLock::~GuardLock() { guard().mutex.leave(); }

// Enter and leave take no lock and touch only the calling thread's slot:
// an outermost call pays one sequentially consistent store on the way in
// and a plain store on the way out; the mutex only when a compaction is due
// or running. A nested call pays plain stores only.
#if defined(_MSC_VER)
#define LOMASQL_NOINLINE __declspec(noinline)
#else
#define LOMASQL_NOINLINE __attribute__((noinline))
#endif

namespace {
// An outermost call that found a compaction running: out of the way of the
// common path, which then keeps to a few registers.
// The call counts itself in while it holds the mutex: a compaction asked for
// after that takes the mutex, finds the call inside and leaves it to the
// call's leave, so a call waits for one compaction at most. (Counted in
// after the mutex was let go, a thread asking for compactions in a loop
// could take the mutex first every time and keep the call out for good.)
LOMASQL_NOINLINE void enterAfterCompaction(CallSlot* slot) {
  slot->depth.store(0, std::memory_order_release);
  GuardLock wait;  // the compaction holds the mutex until it is done
  slot->depth.store(1);
}
}  // namespace

void jniEnter() {
  if (!g_ready.load(std::memory_order_acquire)) jniInit();
  CallSlot* slot = t_slot != nullptr ? t_slot : takeSlot();
  const int32_t depth = slot->depth.load(std::memory_order_relaxed);
  if (depth > 0) {
    slot->depth.store(depth + 1, std::memory_order_relaxed);
    return;
  }
  slot->depth.store(1);
  if (guard().compacting.load()) enterAfterCompaction(slot);
  Heap::hpCallBegins();  // no compaction runs now until this call's leave
}

// The last leave of a thread compacts when one is wanted and no other
// thread's call is inside. The fence orders this thread's leave before its
// look at the other slots: of two threads leaving at once, at least one
// sees the other gone, so a request is never left behind by both. A jniGc
// made at the very moment the last call leaves may see that call still
// inside while the leave does not yet see the request: the request then
// stays and the next last leave compacts (the leave's plain store buys the
// speed of every call; no compaction ever runs inside a call).
void jniLeave() {
  CallSlot* slot = t_slot;
  if (slot == nullptr) return;
  const int32_t depth = slot->depth.load(std::memory_order_relaxed);
  if (depth <= 0) return;  // unbalanced leave: nothing to end
  if (depth == 1) Heap::hpCallEnds();  // before a compaction can see the call gone
  slot->depth.store(depth - 1, std::memory_order_release);
  if (depth != 1) return;
  if (compactionWanted()) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!anyCallActive() && compactIfIdle()) return;
  }
  // No compaction (it would leave nothing to tidy): after a large drop,
  // the heap's free lists are put back in address order. That moves no
  // live block, so other threads' calls may go on meanwhile. Emptied tiles
  // kept beyond need go back to the system once they lie unused a while.
  Heap::hpTidyWhenDue();
  // The clock is read at one leave in 64 only: a reserve's period is
  // seconds, a native call can be a column value.
  if (Heap::hpHoldsReserve() && (++slot->leaves & 63u) == 0) Heap::hpReleaseReserveWhenDue();
}

void jniGc() {
  jniInit();
  guard().gcRequested.store(true);
  compactIfIdle();
}

void jniSetGcThreshold(uint32_t kilobytes) { guard().thresholdKb.store(kilobytes, std::memory_order_relaxed); }
void jniSetAutoGc(int on) { guard().autoGc.store(on != 0 ? 1 : 0, std::memory_order_relaxed); }

int32_t jniActiveCount() {
  GuardLock lock;  // waits for a running compaction
  int32_t active = 0;
  for (CallSlot* s = g_slots.load(); s != nullptr; s = s->next) active += s->depth.load();
  return active;
}

uint32_t jniCallSlotCount() {
  uint32_t count = 0;
  for (CallSlot* s = g_slots.load(); s != nullptr; s = s->next) ++count;
  return count;
}

bool jniCompactsEveryLeave() { return kCompactEveryLeave; }

uint64_t jniThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  return t_threadId;
}

void jniSetThreadEnv(JNIEnv* env) { t_env = env; }

void jniClearThreadEnv() { t_env = nullptr; }

JNIEnv* jniThreadEnv() { return t_env; }

int driverWaitEvent(int32_t key) { return callDriver("waitEvent", key); }
int driverResetAndPostEvent(int32_t key) { return callDriver("resetAndPostEvent", key); }
int driverDestroyEvent(int32_t key) { return callDriver("destroyEvent", key); }

namespace {

// java.lang.Thread's class (a global reference, never let go: the class
// of the boot loader lives as long as the VM) and the two methods the
// interrupt test calls, looked up once.
struct ThreadMethods {
  jclass cls = nullptr;
  jmethodID currentThread = nullptr;
  jmethodID isInterrupted = nullptr;
};

ThreadMethods lookUpThreadMethods(JNIEnv* env) {
  ThreadMethods m;
  jclass local = env->FindClass("java/lang/Thread");
  if (local == nullptr) return m;
  m.currentThread = env->GetStaticMethodID(local, "currentThread", "()Ljava/lang/Thread;");
  m.isInterrupted = env->GetMethodID(local, "isInterrupted", "()Z");
  if (m.currentThread != nullptr && m.isInterrupted != nullptr) m.cls = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return m;
}

}  // namespace

int javaThreadInterrupted() {
  JNIEnv* env = jniThreadEnv();
  if (env == nullptr || env->ExceptionCheck()) return 0;
  static const ThreadMethods methods = lookUpThreadMethods(env);
  if (methods.cls == nullptr) return 0;
  jobject thread = env->CallStaticObjectMethod(methods.cls, methods.currentThread);
  // The JNI rules ask for the exception check before any further call.
  if (env->ExceptionCheck() || thread == nullptr) return 0;
  const bool interrupted = env->CallBooleanMethod(thread, methods.isInterrupted) != JNI_FALSE && !env->ExceptionCheck();
  env->DeleteLocalRef(thread);
  return interrupted ? 1 : 0;
}

HandleShard::HandleShard(int32_t handle) {
  jniInit();
  HandleShardState& shard = guard().shards[shardIndex(handle)];
  shard.mutex.enter();
  shard_ = &shard;
}

HandleShard::~HandleShard() { static_cast<HandleShardState*>(shard_)->mutex.leave(); }

HashAdrTab* HandleShard::table() const { return static_cast<HandleShardState*>(shard_)->table; }

// Sequentially consistent, both: a pin is published before its check of the
// epoch, and a removal bumps the epoch before its destructor looks at the
// pins, so either the pin sees the removal or the destructor sees the pin.
void HandleShard::removed() {
  HandleShardState* shard = static_cast<HandleShardState*>(shard_);
  shard->epoch.fetch_add(1);
  shard->table->shrinkIfSparse(kHandleTableBuckets);
}

uint64_t jniPeerEpoch(int32_t handle) { return guard().shards[shardIndex(handle)].epoch.load(); }

bool jniPin(const void* peer) {
  CallSlot* slot = t_slot != nullptr ? t_slot : takeSlot();
  if (slot->pinned.load(std::memory_order_relaxed) != nullptr) return false;
  slot->pinned.store(peer);
  return true;
}

// The getters' path: one look at the thread's slot for the noted peer, the
// epoch and the pin, where jniPeerEpoch, jniPin and the check after it
// would each find the slot and the guard state again.
const void* jniPinKnown(int32_t handle) {
  CallSlot* slot = t_slot;
  if (slot == nullptr || slot->knownHandle != handle || handle == 0) return nullptr;
  const std::atomic<uint64_t>& epoch = guard().shards[shardIndex(handle)].epoch;
  const uint64_t seen = epoch.load();
  if (slot->knownEpoch != seen || slot->pinned.load(std::memory_order_relaxed) != nullptr) return nullptr;
  const void* peer = slot->knownPeer;
  slot->pinned.store(peer);
  // Still registered after the pin was published: whoever removes the
  // handle now finds the pin before the peer goes.
  if (epoch.load() == seen) return peer;
  slot->pinned.store(nullptr, std::memory_order_release);
  return nullptr;
}

const void* jniKnownPeer(int32_t handle) {
  const CallSlot* slot = t_slot;
  if (slot == nullptr || slot->knownHandle != handle || handle == 0) return nullptr;
  return slot->knownEpoch == jniPeerEpoch(handle) ? slot->knownPeer : nullptr;
}

void jniNoteKnownPeer(int32_t handle, const void* peer, uint64_t epoch) {
  CallSlot* slot = t_slot != nullptr ? t_slot : takeSlot();
  slot->knownHandle = handle;
  slot->knownPeer = peer;
  slot->knownEpoch = epoch;
}

void jniUnpin() {
  if (t_slot != nullptr) t_slot->pinned.store(nullptr, std::memory_order_release);
}

// A pinned call is a short read of a result set: waiting for it is a few
// turns of the scheduler at most.
void jniAwaitUnpinned(const void* peer) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (CallSlot* s = g_slots.load(); s != nullptr; s = s->next) {
    if (s == t_slot) continue;
    while (s->pinned.load(std::memory_order_acquire) == peer) std::this_thread::yield();
  }
}

int32_t jniNextHandle() {
  GuardState& g = guard();
  HandleRun& run = t_handleRun;
  const uint64_t generation = g.handleRuns.load(std::memory_order_acquire);
  if (run.left == 0 || run.generation != generation) {
    std::atomic<int32_t>& counter = g.handleCounter;
    // Past the largest handle the count starts again at 1: a long-running
    // process makes more peers than an int counts. The caller skips numbers
    // still registered; a released number is free, Java zeroes its copy.
    int32_t last = counter.load(std::memory_order_relaxed);
    int32_t first;
    int32_t end;
    do {
      first = last == INT32_MAX ? 1 : last + 1;
      const uint32_t offset = (static_cast<uint32_t>(first) - 1u) % kHandleRun;  // into its run
      const int64_t runEnd = int64_t{first} + static_cast<int64_t>(kHandleRun - 1u - offset);
      end = runEnd > INT32_MAX ? INT32_MAX : static_cast<int32_t>(runEnd);
    } while (!counter.compare_exchange_weak(last, end, std::memory_order_relaxed));
    run.next = first;
    run.left = static_cast<uint32_t>(end - first) + 1u;
    run.generation = generation;
  }
  const int32_t handle = run.next;
  if (--run.left != 0) run.next = handle + 1;  // below the run's end, so below INT32_MAX
  return handle;
}

void jniSetLastHandleForTesting(int32_t last) {
  GuardState& g = guard();
  g.handleCounter.store(last, std::memory_order_relaxed);
  g.handleRuns.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace lomasql
