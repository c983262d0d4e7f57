// Conversion of SQLErr chains into chains of java.sql.SQLException, and the
// fixed exceptions the natives throw without an error object. Reasons are
// the errors' text forms converted from code page 850 to UTF-16.
//
// Contract: the builders throw nothing and leave the chain unchanged; the
// caller throws their result with env->Throw. When the VM cannot supply the
// class or a method they give null and the VM's own error stays pending.
#pragma once

#include <jni.h>

#include <cstdint>

namespace lomasql {

class SQLErr;

// A Java string from a code-page-850 text (NewString); null for null.
jstring newJavaString(JNIEnv* env, const char* cp850Text);
jthrowable toSQLException(JNIEnv* env, const SQLErr* err);
// The Java chain for an error chain, in the same order; null for null. A
// VM exception pending after an attachment is returned instead.
jthrowable throwableFromErrors(JNIEnv* env, const SQLErr* first);
void throwSQLException(JNIEnv* env, int32_t code, const char* message);
void throwNotImplemented(JNIEnv* env);   // -134 "not implemented"
void throwInvalidArgument(JNIEnv* env);  // 805 "invalid argument"
void throwInvalidObject(JNIEnv* env);    // 888 "invalid object"

}  // namespace lomasql
