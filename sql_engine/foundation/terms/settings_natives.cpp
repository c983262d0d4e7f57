// Bodies of the natives of the Java class com.loma.sql.SQL that belong to the
// foundation: heap compaction and its counters, the automatic-compaction
// setting, the heap trace switches and the release of a peer by handle. The
// JNI contract list says which run inside the native-call guard: gcN, the
// counters and the trace switches run outside it (gcN must not count as an
// active call, or it could never compact at once).
#include "sql_engine/jdbc/jni_natives.h"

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

void SQL_startHeapTrace(JNIEnv*, jclass) { Heap::hpTraceOn(); }

void SQL_stopHeapTrace(JNIEnv*, jclass) { Heap::hpTraceOff(); }

void SQL_destroy(JNIEnv*, jclass, jint handle) { JNIObject::release(handle); }

}  // namespace lomasql::jni
