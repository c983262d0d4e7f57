// Bodies of the natives of the Java class com.loma.sql.SQL that belong to the
// foundation: heap compaction and its counters, the automatic-compaction
// setting, the heap's limit, the heap trace switches and the release of a
// peer by handle. The JNI contract list says which run inside the
// native-call guard: gcN, the counters, the limit and the trace switches run
// outside it (gcN must not count as an active call, or it could never
// compact at once).
#include "sql_engine/jdbc/jni_natives.h"

#include <algorithm>
#include <cstdint>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/jni_object.h"

namespace lomasql::jni {

void SQL_gcN(JNIEnv*, jclass) { jniGc(); }

jint SQL_getBytesFree(JNIEnv*, jclass) { return static_cast<jint>(Heap::hpBytesFree()); }

jint SQL_getBytesUsed(JNIEnv*, jclass) { return static_cast<jint>(Heap::hpBytesUsed()); }

void SQL_setAutoGC(JNIEnv*, jclass, jboolean on, jint thresholdKB) {
  jniSetGcThreshold(static_cast<uint32_t>(thresholdKB));
  jniSetAutoGc(on ? 1 : 0);
}

namespace {
// Below this the engine's own objects leave a statement no room; the heap
// counts its bytes in 32 bits, so the limit stays below 4 GiB.
constexpr int64_t kMinHeapLimitKB = 1024;
constexpr int64_t kMaxHeapLimitKB = (int64_t{1} << 22) - 1;
}  // namespace

jint SQL_getHeapLimitKB(JNIEnv*, jclass) { return static_cast<jint>(Heap::hpLimit() / 1024); }

// Clamped to kMinHeapLimitKB .. kMaxHeapLimitKB.
void SQL_setHeapLimitKB(JNIEnv*, jclass, jint kilobytes) {
  const int64_t kept = std::clamp<int64_t>(kilobytes, kMinHeapLimitKB, kMaxHeapLimitKB);
  Heap::hpSetLimit(static_cast<uint32_t>(kept * 1024));
}

void SQL_startHeapTrace(JNIEnv*, jclass) { Heap::hpTraceOn(); }

void SQL_stopHeapTrace(JNIEnv*, jclass) { Heap::hpTraceOff(); }

void SQL_destroy(JNIEnv*, jclass, jint handle) { JNIObject::release(handle); }

}  // namespace lomasql::jni
