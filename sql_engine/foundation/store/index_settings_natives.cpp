// Natives of the Java class com.loma.sql.SQL for the engine-wide significant
// lengths of index keys (characters of text keys, bytes of binary keys).
// They change process-wide settings and run inside the native-call guard.
#include <jni.h>

#include "sql_engine/foundation/store/index_keys.h"
#include "sql_engine/foundation/terms/jni_guard.h"

extern "C" {

JNIEXPORT jint JNICALL Java_com_loma_sql_SQL_getMaxSignificantBytes(JNIEnv*, jclass) {
  lomasql::JniFrame frame;
  return static_cast<jint>(lomasql::maxSignificantBytes());
}

JNIEXPORT jint JNICALL Java_com_loma_sql_SQL_getMaxSignificantChars(JNIEnv*, jclass) {
  lomasql::JniFrame frame;
  return static_cast<jint>(lomasql::maxSignificantChars());
}

JNIEXPORT void JNICALL Java_com_loma_sql_SQL_setMaxSignificantBytes(JNIEnv*, jclass, jint n) {
  lomasql::JniFrame frame;
  lomasql::setMaxSignificantBytes(static_cast<int32_t>(n));
}

JNIEXPORT void JNICALL Java_com_loma_sql_SQL_setMaxSignificantChars(JNIEnv*, jclass, jint n) {
  lomasql::JniFrame frame;
  lomasql::setMaxSignificantChars(static_cast<int32_t>(n));
}

}  // extern "C"
