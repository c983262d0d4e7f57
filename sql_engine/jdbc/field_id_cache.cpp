// FieldIdCache: the declaring class's ID once resolved; otherwise the
// remembered classes first and the lookup by name.
#include "sql_engine/jdbc/field_id_cache.h"

namespace lomasql {

jfieldID FieldIdCache::slowOf(JNIEnv* env, jobject obj) {
  if (declaringClass_ != nullptr && !unresolvable_.load(std::memory_order_relaxed) && resolveDeclared(env)) {
    return declared_.load(std::memory_order_acquire);
  }
  const int count = count_.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    if (env->IsInstanceOf(obj, entries_[i].cls)) return entries_[i].field;
  }
  return lookUp(env, obj);
}

bool FieldIdCache::resolveDeclared(JNIEnv* env) {
  std::lock_guard<std::mutex> lock(adding_);
  if (declared_.load(std::memory_order_relaxed) != nullptr) return true;
  if (env->ExceptionCheck()) return false;  // no class lookups while one is pending; later, then
  jclass cls = env->FindClass(declaringClass_);
  if (cls == nullptr) {
    env->ExceptionClear();
    unresolvable_.store(true, std::memory_order_relaxed);
    return false;
  }
  jfieldID field = env->GetFieldID(cls, name_, signature_);
  // The global reference keeps the class, and so the ID, for the process's life.
  jclass held = field != nullptr ? static_cast<jclass>(env->NewGlobalRef(cls)) : nullptr;
  if (field == nullptr) env->ExceptionClear();
  env->DeleteLocalRef(cls);
  if (held == nullptr) {
    unresolvable_.store(true, std::memory_order_relaxed);
    return false;
  }
  declared_.store(field, std::memory_order_release);
  return true;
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
