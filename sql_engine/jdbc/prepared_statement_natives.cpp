// Bodies of the PreparedStatement natives the engine does not implement:
// the byte setter and the stream setters throw -134 "not implemented"
// without looking the peer up. The Java layer binds bytes and streams
// through the other setters instead.
#include "sql_engine/jdbc/jni_natives.h"

#include "sql_engine/foundation/terms/java_exceptions.h"

namespace lomasql::jni {

void PreparedStatement_setByte(JNIEnv* env, jobject, jint, jbyte) { throwNotImplemented(env); }
void PreparedStatement_setByteN(JNIEnv* env, jobject, jint, jbyte) { throwNotImplemented(env); }
void PreparedStatement_setAsciiStream(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }
void PreparedStatement_setAsciiStreamN(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }
void PreparedStatement_setBinaryStream(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }
void PreparedStatement_setBinaryStreamN(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }
void PreparedStatement_setUnicodeStream(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }
void PreparedStatement_setUnicodeStreamN(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }

}  // namespace lomasql::jni
