// FieldIdCache: the ID of one Java field (name and signature fixed) for the
// objects the natives are handed, without a lookup by name on every call.
// It remembers up to kClasses classes, each through a global reference, so a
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

namespace lomasql {

class FieldIdCache {
 public:
  constexpr FieldIdCache(const char* name, const char* signature) : name_(name), signature_(signature) {}
  FieldIdCache(const FieldIdCache&) = delete;
  FieldIdCache& operator=(const FieldIdCache&) = delete;

  // The field's ID for obj (not null), or null with no exception pending
  // when obj's class has no such field.
  jfieldID of(JNIEnv* env, jobject obj);

 private:
  static constexpr int kClasses = 4;
  struct Entry {
    jclass cls;  // global reference
    jfieldID field;
  };

  jfieldID lookUp(JNIEnv* env, jobject obj);

  const char* name_;
  const char* signature_;
  Entry entries_[kClasses] = {};  // [0, count_) are published and never change
  std::atomic<int> count_{0};
  std::mutex adding_;              // serialises additions
};

}  // namespace lomasql
