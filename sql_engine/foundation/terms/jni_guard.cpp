// The native-call guard: active-call count, compaction at the last leave,
// the handle and thread tables, and the Java Driver callbacks.
#include "sql_engine/foundation/terms/jni_guard.h"

#include <atomic>
#include <mutex>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/text/hash_adr_tab.h"

namespace lomasql {
namespace {

#if defined(LOMASQL_COMPACT_EVERY_LEAVE)
constexpr bool kCompactEveryLeave = true;
#else
constexpr bool kCompactEveryLeave = false;
#endif

struct GuardState {
  std::recursive_mutex mutex;       // outside the heap: compaction never moves it
  std::once_flag once;
  int32_t active = 0;               // native calls between enter and leave
  int32_t handleCounter = 0;        // last handle given out
  HashAdrTab* handles = nullptr;    // handle -> peer (values re-pointed)
  HashAdrTab* threads = nullptr;    // thread id -> JNIEnv* (nothing re-pointed)
  bool gcRequested = false;
  std::atomic<int> autoGc{0};
  std::atomic<uint32_t> thresholdKb{1000};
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
  Heap::hpRelocate(&g.threads);
}

std::atomic<uint64_t> g_nextThreadId{1};
thread_local uint64_t t_threadId = 0;

// Requires the guard mutex.
void compactNow() {
  Heap::hpCompact();
  guard().gcRequested = false;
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
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    g.handles = new HashAdrTab(300);
    g.handles->setRelocMode(2);
    g.threads = new HashAdrTab(300);
    g.threads->setRelocMode(0);
    g.hook.function = relocateGuard;
    Heap::hpAddHook(&g.hook);
  });
  g_ready.store(true, std::memory_order_release);
  return 1;
}

GuardLock::GuardLock() {
  jniInit();
  guard().mutex.lock();
}

GuardLock::~GuardLock() { guard().mutex.unlock(); }

void jniEnter() {
  GuardLock lock;
  ++guard().active;
}

void jniLeave() {
  GuardLock lock;
  GuardState& g = guard();
  if (g.active <= 0) return;  // unbalanced leave: nothing to end
  if (--g.active != 0) return;
  if (g.gcRequested || kCompactEveryLeave) {
    compactNow();
    return;
  }
  if (g.autoGc.load(std::memory_order_relaxed) != 0 &&
      uint64_t{Heap::hpBytesFree()} > uint64_t{g.thresholdKb.load(std::memory_order_relaxed)} * 1024) {
    compactNow();
  }
}

void jniGc() {
  GuardLock lock;
  if (guard().active == 0) compactNow(); else guard().gcRequested = true;
}

void jniSetGcThreshold(uint32_t kilobytes) { guard().thresholdKb.store(kilobytes, std::memory_order_relaxed); }
void jniSetAutoGc(int on) { guard().autoGc.store(on != 0 ? 1 : 0, std::memory_order_relaxed); }

int32_t jniActiveCount() {
  GuardLock lock;
  return guard().active;
}

bool jniCompactsEveryLeave() { return kCompactEveryLeave; }

uint64_t jniThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  return t_threadId;
}

void jniSetThreadEnv(JNIEnv* env) {
  GuardLock lock;
  HashAdrTab* threads = guard().threads;
  uint64_t id = jniThreadId();
  threads->remove(id);
  if (env != nullptr) threads->insert(id, env);
}

void jniClearThreadEnv() {
  GuardLock lock;
  guard().threads->remove(jniThreadId());
}

JNIEnv* jniThreadEnv() {
  GuardLock lock;
  return static_cast<JNIEnv*>(guard().threads->find(jniThreadId()));
}

int driverWaitEvent(int32_t key) { return callDriver("waitEvent", key); }
int driverResetAndPostEvent(int32_t key) { return callDriver("resetAndPostEvent", key); }
int driverDestroyEvent(int32_t key) { return callDriver("destroyEvent", key); }

HashAdrTab* jniHandleTable() { return guard().handles; }

int32_t jniNextHandle() {
  GuardState& g = guard();
  if (g.handleCounter == INT32_MAX) return 0;  // handles are never reused
  return ++g.handleCounter;
}

}  // namespace lomasql
