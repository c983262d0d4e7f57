// The native-call guard: active-call count, compaction at the last leave,
// the handle table, the threads' environments and the Java Driver callbacks.
#include "sql_engine/foundation/terms/jni_guard.h"

#include <atomic>
#include <mutex>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/text/hash_adr_tab.h"

namespace lomasql {
namespace {

#if defined(LOMASQL_COMPACT_EVERY_LEAVE)
constexpr bool kCompactEveryLeave = true;
#else
constexpr bool kCompactEveryLeave = false;
#endif

// The active count while a compaction runs: below every count of calls, so
// an entering call sees it and waits on the mutex the compaction holds.
constexpr int32_t kCompacting = INT32_MIN;

struct GuardState {
  FastMutexSem mutex;               // outside the heap: compaction never moves it
  std::once_flag once;
  // Native calls between enter and leave, or kCompacting. Calls enter and
  // leave without the mutex; a compaction holds the mutex and swaps 0 for
  // kCompacting, so it runs only when no call is active and none can enter.
  std::atomic<int32_t> active{0};
  int32_t handleCounter = 0;        // last handle given out
  HashAdrTab* handles = nullptr;    // handle -> peer (values re-pointed)
  std::atomic<bool> gcRequested{false};
  std::atomic<int> autoGc{0};
  std::atomic<uint32_t> thresholdKb{1000};
  std::atomic<uint64_t> peerEpoch{1};  // see jniPeerEpoch
  RelocationHook hook{nullptr, nullptr};
};

// Never destroyed: Java threads may still leave native calls while the
// process shuts down.
GuardState& guard() {
  static GuardState* state = new GuardState;
  return *state;
}

void relocateGuard() {
  GuardState& g = guard();
  Heap::hpRelocate(&g.handles);
  g.peerEpoch.fetch_add(1, std::memory_order_release);  // every peer may have moved
}

std::atomic<uint64_t> g_nextThreadId{1};
thread_local uint64_t t_threadId = 0;
// The calling thread's registered JNI environment: only the thread itself
// ever asks for it, so it needs neither a table nor the guard mutex.
thread_local JNIEnv* t_env = nullptr;

// Compacts when no call is active, holding the guard mutex throughout; a
// call that enters meanwhile waits for the end. When a call is active the
// compaction is left to its leave: false.
bool compactIfIdle() {
  GuardState& g = guard();
  FastMutexLock lock(g.mutex);
  int32_t idle = 0;
  if (!g.active.compare_exchange_strong(idle, kCompacting)) return false;
  Heap::hpCompact();
  g.gcRequested.store(false);
  g.active.store(0);
  return true;
}

// Whether the last leave compacts: asked for, the debug build, or more
// than the threshold free while automatic compaction is on.
bool compactionWanted() {
  GuardState& g = guard();
  if (kCompactEveryLeave || g.gcRequested.load()) return true;
  return g.autoGc.load(std::memory_order_relaxed) != 0 &&
         uint64_t{Heap::hpBytesFree()} > uint64_t{g.thresholdKb.load(std::memory_order_relaxed)} * 1024;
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
    g.handles = new HashAdrTab(300);
    g.handles->setRelocMode(2);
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

// Enter and leave take no lock: each native call pays one atomic exchange
// on the way in and one on the way out, the mutex only when a compaction is
// due or running. The request flag and the count are sequentially
// consistent, so a jniGc racing with the last leave is never lost: either
// jniGc finds no call active, or that leave finds the request.
void jniEnter() {
  jniInit();
  GuardState& g = guard();
  int32_t n = g.active.load();
  for (;;) {
    if (n == kCompacting) {
      { GuardLock wait; }  // the compaction holds the mutex until it is done
      n = g.active.load();
      continue;
    }
    if (g.active.compare_exchange_weak(n, n + 1)) return;
  }
}

void jniLeave() {
  GuardState& g = guard();
  int32_t n = g.active.load();
  do {
    if (n <= 0) return;  // unbalanced leave: nothing to end
  } while (!g.active.compare_exchange_weak(n, n - 1));
  if (n == 1 && compactionWanted()) compactIfIdle();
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
  return guard().active.load();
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

HashAdrTab* jniHandleTable() { return guard().handles; }

uint64_t jniPeerEpoch() { return guard().peerEpoch.load(std::memory_order_acquire); }

void jniBumpPeerEpoch() { guard().peerEpoch.fetch_add(1, std::memory_order_release); }

int32_t jniNextHandle() {
  GuardState& g = guard();
  if (g.handleCounter == INT32_MAX) return 0;  // handles are never reused
  return ++g.handleCounter;
}

}  // namespace lomasql
