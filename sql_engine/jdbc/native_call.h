// How a native's body runs: runNative<guard>(env, body). The generated entry
// points call it with the guard the JNI contract list names for the native,
// and the body is a function of its own, so everything the body makes on the
// engine heap is destroyed before the guard's leave, which may compact the
// heap. A body never enters the guard itself.
//
//   Guard::kNone   the body runs outside the guard (it touches no engine object)
//   Guard::kFrame  the body runs between jniEnter and jniLeave
//   Guard::kEnv    as kFrame, and the calling thread's JNI environment is
//                  registered while the body runs, so that lock waits and
//                  progress reports of this thread can call into Java
#pragma once

#include <jni.h>

#include "sql_engine/foundation/terms/jni_guard.h"

namespace lomasql::jni {

enum class Guard { kNone, kFrame, kEnv };

template <Guard G, class Body>
decltype(auto) runNative(JNIEnv* env, Body&& body) {
  if constexpr (G == Guard::kNone) {
    return body();
  } else if constexpr (G == Guard::kFrame) {
    JniFrame frame;
    return body();
  } else {
    JniFrame frame;
    ThreadEnvScope registered(env);
    return body();
  }
}

}  // namespace lomasql::jni
