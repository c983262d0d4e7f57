// The entry layer of a kernel library: size checks, the private message
// buffer and its copy-out, the interface query and the JNI method. Generic
// over the model function; each kernel library instantiates the exports.
#include "kernel_entry.h"

#include <cstring>

#include "error_record.h"

namespace {

// Copies the private buffer out: at most `message_length` bytes (cut to
// 401), the last one set to NUL; nothing for a length of 0 or less.
void copy_out(const char* private_buffer, char* message, int32_t message_length) {
  if (message == nullptr || message_length <= 0) return;
  const int32_t limit = message_length < kMessageBytes ? message_length : kMessageBytes;
  std::memcpy(message, private_buffer, static_cast<std::size_t>(limit));
  message[limit - 1] = '\0';
}

// The steps shared by tarvo_msg and tarvo_str over either vector kind.
template <typename Vector, typename Model>
int32_t checked_call(Model model, const Vector* in, int32_t in_count, Vector* out,
                     int32_t out_count, char* message, int32_t message_length) {
  // Zero-filled, so a successful call hands no stack bytes to the caller.
  char private_buffer[kMessageBytes] = {};
  int32_t code = 0;
  if (in_count < kInputSlots || in == nullptr) {
    error_record error;
    error_set_text(&error, RC_TOO_FEW_INPUTS, msg::kTooFewInputs);
    code = error.code;
    error_copy_message(error, private_buffer);
  } else if (out_count < kOutputSlots || out == nullptr) {
    error_record error;
    error_set_text(&error, RC_TOO_FEW_OUTPUTS, msg::kTooFewOutputs);
    code = error.code;
    error_copy_message(error, private_buffer);
  } else {
    model(in, out, &code, private_buffer);
  }
  copy_out(private_buffer, message, message_length);
  return code;
}

}  // namespace

int32_t entry_tarvo(calc_model_fn model, const double* in, double* out) {
  // The sizes stay unchecked, but a null vector is refused with the codes
  // tarvo_msg gives it (the message is dropped as every message here is).
  if (in == nullptr) return RC_TOO_FEW_INPUTS;
  if (out == nullptr) return RC_TOO_FEW_OUTPUTS;
  char private_buffer[kMessageBytes] = {};
  int32_t code = 0;
  model(in, out, &code, private_buffer);
  return code;
}

int32_t entry_tarvo_msg(calc_model_fn model, const double* in, int32_t in_count, double* out,
                        int32_t out_count, char* message, int32_t message_length) {
  return checked_call(model, in, in_count, out, out_count, message, message_length);
}

int32_t entry_tarvo_str(calc_model_fields_fn model, const field* in, int32_t in_count,
                        field* out, int32_t out_count, char* message,
                        int32_t message_length) {
  return checked_call(model, in, in_count, out, out_count, message, message_length);
}

int32_t entry_tarvo_qif(uint8_t kind, uint16_t /*slot: accepted, not used*/, char* name) {
  if (name == nullptr) return 0;
  switch (kind) {
    case 0:
      name[0] = '\0';
      return kInputSlots;
    case 1:
      name[0] = '\0';
      return kOutputSlots;
    default:
      return 0;
  }
}

jint entry_tarvo_native(calc_model_fn model, JNIEnv* env, jdoubleArray in, jdoubleArray out,
                        jbyteArray message) {
  // A null array counts as empty. An array the VM cannot pin (it then has
  // an exception pending) counts as empty too, and no further JNI call but
  // the releases is made.
  bool vm_failed = false;
  jsize in_length = 0;
  jsize out_length = 0;
  jsize message_length = 0;
  jdouble* in_elements = nullptr;
  jdouble* out_elements = nullptr;
  jbyte* message_elements = nullptr;

  if (in != nullptr) {
    in_length = env->GetArrayLength(in);
    in_elements = env->GetDoubleArrayElements(in, nullptr);
    vm_failed = in_elements == nullptr;
  }
  if (out != nullptr && !vm_failed) {
    out_length = env->GetArrayLength(out);
    out_elements = env->GetDoubleArrayElements(out, nullptr);
    vm_failed = out_elements == nullptr;
  }
  if (message != nullptr && !vm_failed) {
    message_length = env->GetArrayLength(message);
    message_elements = env->GetByteArrayElements(message, nullptr);
  }

  const int32_t code = entry_tarvo_msg(
      model, in_elements, in_elements != nullptr ? in_length : 0, out_elements,
      out_elements != nullptr ? out_length : 0, reinterpret_cast<char*>(message_elements),
      message_elements != nullptr ? message_length : 0);

  if (in_elements != nullptr) env->ReleaseDoubleArrayElements(in, in_elements, 0);
  if (out_elements != nullptr) env->ReleaseDoubleArrayElements(out, out_elements, 0);
  if (message_elements != nullptr) env->ReleaseByteArrayElements(message, message_elements, 0);
  return code;
}
