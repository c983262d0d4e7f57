// Test-side stand-ins for the way Java drives the natives: every engine
// call runs inside the native-call guard, whose last leave may compact the
// heap (the debug build compacts at every one), and peers are kept between
// calls by handle only, as Java keeps them.
#pragma once

#include <jni.h>

#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/jni_object.h"

namespace lomasql::testing_jdbc {

// Runs f as one native call would.
template <class F>
auto inFrame(F&& f) {
  JniFrame frame;
  return f();
}

// The peer behind a handle, or null when it is gone or of another kind.
template <class T>
T* peer(jint handle) {
  return dynamic_cast<T*>(JNIObject::fromHandle(handle));
}

}  // namespace lomasql::testing_jdbc
