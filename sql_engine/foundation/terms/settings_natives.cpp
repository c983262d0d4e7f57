// Natives of the Java class com.loma.sql.SQL that belong to the foundation:
// heap compaction and its counters, the automatic-compaction setting, the
// heap trace switches and the release of a peer by handle.
// gcN, the counters and the trace switches do not enter the guard; gcN must
// not count as an active call or it could never compact at once.
#include <jni.h>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/jni_object.h"

using lomasql::Heap;

extern "C" {

JNIEXPORT void JNICALL Java_com_loma_sql_SQL_gcN(JNIEnv*, jclass) { lomasql::jniGc(); }

JNIEXPORT jint JNICALL Java_com_loma_sql_SQL_getBytesFree(JNIEnv*, jclass) {
  return static_cast<jint>(Heap::hpBytesFree());
}

JNIEXPORT jint JNICALL Java_com_loma_sql_SQL_getBytesUsed(JNIEnv*, jclass) {
  return static_cast<jint>(Heap::hpBytesUsed());
}

JNIEXPORT void JNICALL Java_com_loma_sql_SQL_setAutoGC(JNIEnv*, jclass, jboolean on, jint thresholdKb) {
  lomasql::JniFrame frame;
  lomasql::jniSetGcThreshold(static_cast<uint32_t>(thresholdKb));
  lomasql::jniSetAutoGc(on ? 1 : 0);
}

JNIEXPORT void JNICALL Java_com_loma_sql_SQL_startHeapTrace(JNIEnv*, jclass) { Heap::hpTraceOn(); }

JNIEXPORT void JNICALL Java_com_loma_sql_SQL_stopHeapTrace(JNIEnv*, jclass) { Heap::hpTraceOff(); }

JNIEXPORT void JNICALL Java_com_loma_sql_SQL_destroy(JNIEnv*, jclass, jint handle) {
  lomasql::JniFrame frame;
  lomasql::JNIObject::release(handle);
}

}  // extern "C"
