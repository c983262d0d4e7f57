// Natives of the JVM test class FoundationJvmTest: a self-contained copy of
// the foundation (its own heap and guard) driven from a real JVM.
#include <jni.h>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/jni_object.h"
#include "sql_engine/foundation/terms/sql_err.h"

using namespace lomasql;

namespace {

// The override answers with the object itself, so peerExists gets a non-null reply from a
// ProbePeer that its handle still leads to.
class ProbePeer : public JNIObject {
 public:
  JNIObject* asOtherPeer() override { return this; }
};

}  // namespace

extern "C" {

// The JVM calls this once while it loads the library, before a native can run, so the heap is
// ready for the first call. The returned version must be one the JVM knows, or loading fails.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  foundationInitialize();
  return JNI_VERSION_1_6;
}

// The head owns the errors appended to it, so deleting it frees all three. That has to come after
// throwableFromErrors, which reads the chain.
JNIEXPORT void JNICALL Java_FoundationJvmTest_throwChain(JNIEnv* env, jclass) {
  JniFrame frame;
  SQLErr* first = new SQLErr(-143, "first", "D", 2, 5);
  first->append(new SQLErr(805, "second"));
  first->append(new SQLErr(807, "deadlock M\x81ller"));  // code page 850
  jthrowable ex = throwableFromErrors(env, first);
  delete first;
  // Throw only marks the exception as pending; Java sees it once this native returns. Throw needs
  // a real object, hence the null test.
  if (ex != nullptr) env->Throw(ex);
}

JNIEXPORT void JNICALL Java_FoundationJvmTest_throwFixed(JNIEnv* env, jclass, jint which) {
  JniFrame frame;
  if (which == 0) throwInvalidObject(env);
  else if (which == 1) throwNotImplemented(env);
  else throwInvalidArgument(env);
}

// The handle is read while the native reference still holds the peer. From then on Java knows it
// by number only and ends it through destroy.
JNIEXPORT jint JNICALL Java_FoundationJvmTest_newPeer(JNIEnv*, jclass) {
  JniFrame frame;
  ProbePeer* peer = new ProbePeer;
  jint h = peer->handle();
  SQLTerm::release(peer);  // Java's reference remains
  return h;
}

JNIEXPORT jboolean JNICALL Java_FoundationJvmTest_peerExists(JNIEnv*, jclass, jint handle) {
  JniFrame frame;
  PeerRef peer(JNIObject::acquire(handle));
  // The null test comes first, so a handle that leads to nothing gives JNI_FALSE without a call
  // through a null pointer.
  return peer && peer->asOtherPeer() != nullptr ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_FoundationJvmTest_destroy(JNIEnv*, jclass, jint handle) {
  JniFrame frame;
  JNIObject::release(handle);
}

// which: 0 waitEvent, 1 resetAndPostEvent, 2 destroyEvent. mode: 0 without
// a registered environment, 1 registered, 2 registered with an exception
// already pending (cleared again before returning).
JNIEXPORT jint JNICALL Java_FoundationJvmTest_callDriver(JNIEnv* env, jclass, jint which, jint key, jint mode) {
  JniFrame frame;
  if (mode != 0) jniSetThreadEnv(env);
  if (mode == 2) env->ThrowNew(env->FindClass("java/lang/IllegalStateException"), "pending");
  int r = which == 0 ? driverWaitEvent(key) : which == 1 ? driverResetAndPostEvent(key) : driverDestroyEvent(key);
  // Cleared before the return, as a pending exception would reach Java in place of the result r.
  if (mode == 2) env->ExceptionClear();
  if (mode != 0) jniClearThreadEnv();
  return r;
}

// Stays inside a native call while Java's insideNative() runs.
JNIEXPORT void JNICALL Java_FoundationJvmTest_enterAndCall(JNIEnv* env, jclass cls) {
  JniFrame frame;
  jmethodID m = env->GetStaticMethodID(cls, "insideNative", "()V");
  // A failed lookup leaves its own exception pending, which Java receives when this native
  // returns.
  if (m != nullptr) env->CallStaticVoidMethod(cls, m);
}

JNIEXPORT void JNICALL Java_FoundationJvmTest_makeGarbage(JNIEnv*, jclass, jint blocks) {
  JniFrame frame;
  // Each 40-byte block is given back before the next is taken, so the loop holds one at a time;
  // zero or a negative count does nothing.
  for (jint i = 0; i < blocks; ++i) Heap::hpDelete(Heap::hpNew(40));
}

JNIEXPORT void JNICALL Java_FoundationJvmTest_gc(JNIEnv*, jclass) { jniGc(); }

JNIEXPORT jint JNICALL Java_FoundationJvmTest_bytesFree(JNIEnv*, jclass) {
  return static_cast<jint>(Heap::hpBytesFree());
}

// Opens no JniFrame, unlike most natives here, so the reading is not taken inside a frame of its
// own.
JNIEXPORT jint JNICALL Java_FoundationJvmTest_activeCount(JNIEnv*, jclass) { return jniActiveCount(); }

}  // extern "C"
