// Bodies of the natives of the Java class com.loma.sql.SQL for the
// engine-wide significant lengths of index keys (characters of text keys,
// bytes of binary keys). They change process-wide settings; the JNI contract
// list runs them inside the native-call guard.
#include "sql_engine/jdbc/jni_natives.h"

#include "sql_engine/foundation/store/index_keys.h"

namespace lomasql::jni {

jint SQL_getMaxSignificantBytes(JNIEnv*, jclass) { return static_cast<jint>(maxSignificantBytes()); }

jint SQL_getMaxSignificantChars(JNIEnv*, jclass) { return static_cast<jint>(maxSignificantChars()); }

void SQL_setMaxSignificantBytes(JNIEnv*, jclass, jint n) { setMaxSignificantBytes(static_cast<int32_t>(n)); }

void SQL_setMaxSignificantChars(JNIEnv*, jclass, jint n) { setMaxSignificantChars(static_cast<int32_t>(n)); }

}  // namespace lomasql::jni
