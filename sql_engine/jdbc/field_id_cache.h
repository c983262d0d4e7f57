// FieldIdCache: the ID of one Java field (name and signature fixed) for the
// objects the natives are handed, without a lookup by name on every call.
//
// Given the class that declares the field (a "com/loma/sql/..." name), the
// cache resolves that class once and from then on answers its ID for every
// object at the price of one atomic load: the caller must hand only
// instances of that class or its subclasses, as the JVM guarantees for the
// object a native is called on and for an argument typed with that class.
// Without a declaring class, or while that class cannot be resolved, it
// remembers up to kClasses classes, each through a global reference, so a
// remembered class stays loaded for the life of the process, as the library
// that declares its natives does; an object that is an instance of a
// remembered class gets that class's ID, any other object the ID looked up
// by name (and its class is remembered while there is room). A subclass must
// not declare a field of the same name again. Safe for concurrent callers; a
// cache has static storage duration.
#pragma once

#include <jni.h>

#include <atomic>
#include <mutex>

// The Windows build's std::mutex (over winpthreads) cannot be made at
// compile time: there a cache is made when its function first runs. A cache
// is therefore a function's static; one at namespace scope would run code
// when the library is loaded.
#if defined(_WIN32)
#define LOMASQL_FIELD_CACHE_CONSTEXPR
#else
#define LOMASQL_FIELD_CACHE_CONSTEXPR constexpr
#endif

namespace lomasql {

class FieldIdCache {
 public:
  LOMASQL_FIELD_CACHE_CONSTEXPR FieldIdCache(const char* name, const char* signature) : name_(name), signature_(signature) {}
  LOMASQL_FIELD_CACHE_CONSTEXPR FieldIdCache(const char* declaringClass, const char* name, const char* signature)
      : declaringClass_(declaringClass), name_(name), signature_(signature) {}
  FieldIdCache(const FieldIdCache&) = delete;
  FieldIdCache& operator=(const FieldIdCache&) = delete;

  // The field's ID for obj (not null), or null with no exception pending
  // when obj's class has no such field.
  jfieldID of(JNIEnv* env, jobject obj) {
    jfieldID declared = declared_.load(std::memory_order_acquire);
    return declared != nullptr ? declared : slowOf(env, obj);
  }

 private:
  static constexpr int kClasses = 4;
  struct Entry {
    jclass cls;  // global reference
    jfieldID field;
  };

  jfieldID slowOf(JNIEnv* env, jobject obj);
  // Resolves the declaring class and publishes its field ID; false when the
  // class or its field cannot be found (no exception left pending).
  bool resolveDeclared(JNIEnv* env);
  jfieldID lookUp(JNIEnv* env, jobject obj);

  const char* declaringClass_ = nullptr;
  const char* name_;
  const char* signature_;
  std::atomic<jfieldID> declared_{nullptr};  // the declaring class's ID once resolved
  std::atomic<bool> unresolvable_{false};    // the declaring class or its field is not to be had
  Entry entries_[kClasses] = {};  // [0, count_) are published and never change
  std::atomic<int> count_{0};
  std::mutex adding_;              // serialises additions and the resolution
};

}  // namespace lomasql
