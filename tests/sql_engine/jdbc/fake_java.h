// A stand-in for the Java side of the natives, so tests call the native
// bodies themselves (jni::ResultSet_next and the rest) on several threads
// without a JVM: Java objects are FakeObject (just the int field "This"),
// strings are FakeString, and a FakeJava environment per thread records
// the SQLException codes the natives throw. Only what the natives use is
// answered; every other JNI function stays null and crashes at once.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace lomasql::testing_jdbc {

// A Java peer object: the handle in its field "This".
struct FakeObject {
  jint This = 0;
  jobject get() { return reinterpret_cast<jobject>(this); }
};

// A Java string of ASCII text.
struct FakeString {
  explicit FakeString(std::string t) : text(std::move(t)) {}
  std::string text;
  jstring get() { return reinterpret_cast<jstring>(this); }
};

// One thread's JNI environment. Not shared between threads.
class FakeJava {
 public:
  FakeJava() {
    std::memset(&functions_, 0, sizeof functions_);
    functions_.FindClass = findClass;
    functions_.GetFieldID = memberId<jfieldID>;
    functions_.GetMethodID = memberId<jmethodID>;
    functions_.GetStaticMethodID = memberId<jmethodID>;
    functions_.GetIntField = [](JNIEnv*, jobject o, jfieldID) JNICALL { return reinterpret_cast<FakeObject*>(o)->This; };
    functions_.GetObjectField = [](JNIEnv*, jobject, jfieldID) JNICALL -> jobject { return nullptr; };  // no progress indicator
    functions_.GetObjectClass = [](JNIEnv* env, jobject) JNICALL { return findClass(env, "?"); };
    functions_.IsInstanceOf = [](JNIEnv*, jobject, jclass) JNICALL -> jboolean { return JNI_TRUE; };
    functions_.NewGlobalRef = [](JNIEnv*, jobject o) JNICALL { return o; };
    functions_.DeleteLocalRef = [](JNIEnv*, jobject) JNICALL {};
    functions_.DeleteGlobalRef = [](JNIEnv*, jobject) JNICALL {};
    functions_.ExceptionCheck = [](JNIEnv* env) JNICALL -> jboolean { return self(env)->pending_ != nullptr; };
    functions_.ExceptionOccurred = [](JNIEnv* env) JNICALL { return reinterpret_cast<jthrowable>(self(env)->pending_); };
    functions_.ExceptionClear = [](JNIEnv* env) JNICALL { self(env)->pending_ = nullptr; };
    functions_.Throw = [](JNIEnv* env, jthrowable t) JNICALL -> jint {
      FakeJava* java = self(env);
      java->pending_ = reinterpret_cast<Thrown*>(t);
      for (Thrown* e = java->pending_; e != nullptr; e = e->next) java->codes_.push_back(e->code);
      return 0;
    };
    functions_.NewObjectV = newObject;  // what JNIEnv::NewObject calls
    functions_.CallVoidMethodV = chainNext;
    functions_.NewStringUTF = [](JNIEnv* env, const char* text) JNICALL {
      return self(env)->strings_.emplace_back(text != nullptr ? text : "").get();
    };
    functions_.NewString = [](JNIEnv* env, const jchar*, jsize) JNICALL { return self(env)->token(); };
    functions_.GetStringLength = [](JNIEnv*, jstring s) JNICALL {
      return static_cast<jsize>(reinterpret_cast<FakeString*>(s)->text.size());
    };
    functions_.GetStringRegion = [](JNIEnv*, jstring s, jsize at, jsize n, jchar* out) JNICALL {
      const std::string& text = reinterpret_cast<FakeString*>(s)->text;
      for (jsize i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(text[static_cast<size_t>(at + i)]);
    };
    functions_.GetStringUTFChars = [](JNIEnv*, jstring s, jboolean*) JNICALL {
      return reinterpret_cast<FakeString*>(s)->text.c_str();
    };
    functions_.ReleaseStringUTFChars = [](JNIEnv*, jstring, const char*) JNICALL {};
    functions_.NewByteArray = [](JNIEnv* env, jsize) JNICALL { return reinterpret_cast<jbyteArray>(self(env)->token()); };
    functions_.SetByteArrayRegion = [](JNIEnv*, jbyteArray, jsize, jsize, const jbyte*) JNICALL {};
    // Every array counts kArrayLength elements; what is written goes nowhere.
    functions_.GetArrayLength = [](JNIEnv*, jarray) JNICALL { return kArrayLength; };
    env_.functions = &functions_;
  }
  FakeJava(const FakeJava&) = delete;
  FakeJava& operator=(const FakeJava&) = delete;

  static constexpr jsize kArrayLength = 4096;

  JNIEnv* env() { return &env_; }
  // The reason of the last SQLException made (for failure messages).
  const std::string& lastReason() const { return lastReason_; }
  // The codes of every SQLException thrown since the last call, in order
  // (a chain's in chain order); the pending one is cleared.
  std::vector<int32_t> takeThrown() {
    std::vector<int32_t> out;
    out.swap(codes_);
    pending_ = nullptr;
    return out;
  }

 private:
  struct Thrown {
    int32_t code = 0;
    Thrown* next = nullptr;
  };

  static FakeJava* self(JNIEnv* env) { return reinterpret_cast<FakeJava*>(env); }

  // One token a class name, alike for every thread.
  static jclass JNICALL findClass(JNIEnv*, const char* name) {
    static std::mutex lock;
    static std::set<std::string>* names = new std::set<std::string>;  // kept for the process: IDs stay valid
    std::lock_guard<std::mutex> hold(lock);
    return reinterpret_cast<jclass>(const_cast<std::string*>(&*names->insert(name).first));
  }
  // SQLException or one of the java.sql subclasses the natives throw by SQLSTATE.
  static bool isException(jclass cls) {
    const std::string& name = *reinterpret_cast<const std::string*>(cls);
    return name.rfind("java/sql/SQL", 0) == 0 && name.size() >= 21 &&
           name.compare(name.size() - 9, 9, "Exception") == 0;
  }

  template <class Id>
  static Id JNICALL memberId(JNIEnv*, jclass, const char*, const char*) {
    static char id;
    return reinterpret_cast<Id>(&id);
  }

  // SQLException(reason, state, code) keeps the code; any other object is a token.
  static jobject JNICALL newObject(JNIEnv* env, jclass cls, jmethodID, va_list args) {
    FakeJava* java = self(env);
    if (!isException(cls)) return java->token();
    va_list own;
    va_copy(own, args);
    jstring reason = va_arg(own, jstring);
    (void)va_arg(own, jstring);
    const jint code = va_arg(own, jint);
    va_end(own);
    java->thrown_.push_back(Thrown{code, nullptr});
    java->lastReason_ = reason != nullptr && reason != java->token() ? reinterpret_cast<FakeString*>(reason)->text : "";
    return reinterpret_cast<jobject>(&java->thrown_.back());
  }

  // setNextException(next): the only void method the natives call.
  static void JNICALL chainNext(JNIEnv*, jobject head, jmethodID, va_list args) {
    va_list own;
    va_copy(own, args);
    Thrown* next = reinterpret_cast<Thrown*>(va_arg(own, jobject));
    va_end(own);
    Thrown* last = reinterpret_cast<Thrown*>(head);
    while (last->next != nullptr) last = last->next;
    last->next = next;
  }

  jstring token() { return reinterpret_cast<jstring>(&tokenByte_); }

  JNIEnv env_;  // first: the natives' env pointer is this object
  JNINativeInterface_ functions_;
  std::deque<Thrown> thrown_;  // stable addresses
  Thrown* pending_ = nullptr;
  std::vector<int32_t> codes_;
  std::deque<FakeString> strings_;  // made by NewStringUTF, kept for the environment's life
  std::string lastReason_;
  char tokenByte_ = 0;
};

}  // namespace lomasql::testing_jdbc
