// FieldIdCache: remembered classes first, the lookup by name otherwise.
#include "sql_engine/jdbc/field_id_cache.h"

namespace lomasql {

jfieldID FieldIdCache::of(JNIEnv* env, jobject obj) {
  const int count = count_.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    if (env->IsInstanceOf(obj, entries_[i].cls)) return entries_[i].field;
  }
  return lookUp(env, obj);
}

jfieldID FieldIdCache::lookUp(JNIEnv* env, jobject obj) {
  jclass cls = env->GetObjectClass(obj);
  if (cls == nullptr) return nullptr;
  jfieldID field = env->GetFieldID(cls, name_, signature_);
  if (field == nullptr) {
    env->ExceptionClear();
  } else {
    std::lock_guard<std::mutex> lock(adding_);
    const int count = count_.load(std::memory_order_relaxed);
    if (count < kClasses) {
      jclass held = static_cast<jclass>(env->NewGlobalRef(cls));
      if (held != nullptr) {
        entries_[count] = Entry{held, field};
        count_.store(count + 1, std::memory_order_release);
      }
    }
  }
  env->DeleteLocalRef(cls);
  return field;
}

}  // namespace lomasql
