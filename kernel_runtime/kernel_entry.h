// The calling interface of a kernel library: the exported entry points and
// the JNI method, generic over the model function. Each kernel library
// expands TARVO_DEFINE_KERNEL_EXPORTS once with its own model and Java class;
// the runtime itself exports nothing, so three kernels loaded into one
// process never call into each other's runtime.
#pragma once

#include <jni.h>

#include <cstdint>

#include "model_interface.h"

// Calling convention of the plain exports: stdcall on 32-bit Windows
// (decorated names _tarvo@8 ...), the platform default elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define TARVO_CALL __stdcall
#else
#define TARVO_CALL
#endif

#if defined(_WIN32)
// The DLL's export table comes from a module-definition file alone, which
// names exactly the decorated stdcall symbols; a dllexport attribute here
// would add undecorated aliases.
#define TARVO_EXPORT extern "C"
#else
#define TARVO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The steps behind each export (see the header comment of model_interface.h).
// tarvo checks no sizes: the caller supplies 121 inputs and room for 3
// outputs; only a null vector is refused (11 input, 13 output), as the
// checked entries refuse it.
int32_t entry_tarvo(calc_model_fn model, const double* in, double* out);
int32_t entry_tarvo_msg(calc_model_fn model, const double* in, int32_t in_count, double* out,
                        int32_t out_count, char* message, int32_t message_length);
int32_t entry_tarvo_str(calc_model_fields_fn model, const field* in, int32_t in_count,
                        field* out, int32_t out_count, char* message,
                        int32_t message_length);
int32_t entry_tarvo_qif(uint8_t kind, uint16_t slot, char* name);
jint entry_tarvo_native(calc_model_fn model, JNIEnv* env, jdoubleArray in, jdoubleArray out,
                        jbyteArray message);

#define TARVO_DEFINE_KERNEL_EXPORTS(JAVA_CLASS, MODEL, MODEL_FIELDS)                            \
  TARVO_EXPORT int32_t TARVO_CALL tarvo(const double* in, double* out) {                      \
    return entry_tarvo(MODEL, in, out);                                                        \
  }                                                                                            \
  TARVO_EXPORT int32_t TARVO_CALL tarvo_msg(const double* in, int32_t in_count, double* out,   \
                                            int32_t out_count, char* message,                  \
                                            int32_t message_length) {                          \
    return entry_tarvo_msg(MODEL, in, in_count, out, out_count, message, message_length);     \
  }                                                                                            \
  TARVO_EXPORT int32_t TARVO_CALL tarvo_str(const field* in, int32_t in_count, field* out,     \
                                            int32_t out_count, char* message,                  \
                                            int32_t message_length) {                          \
    return entry_tarvo_str(MODEL_FIELDS, in, in_count, out, out_count, message,                \
                           message_length);                                                    \
  }                                                                                            \
  TARVO_EXPORT int32_t TARVO_CALL tarvo_qif(uint8_t kind, uint16_t slot, char* name) {         \
    return entry_tarvo_qif(kind, slot, name);                                                  \
  }                                                                                            \
  extern "C" JNIEXPORT jint JNICALL Java_de_kelu_mirt_products_qv_kfz_##JAVA_CLASS##_tarvoNative( \
      JNIEnv* env, jobject, jdoubleArray in, jdoubleArray out, jbyteArray message) {           \
    return entry_tarvo_native(MODEL, env, in, out, message);                                   \
  }
