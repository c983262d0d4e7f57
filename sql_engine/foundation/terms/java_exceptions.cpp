// SQLException chains from SQLErr chains.
#include "sql_engine/foundation/terms/java_exceptions.h"

#include <cstring>

#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/cp850.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {
namespace {

struct ExceptionClass {
  jclass cls = nullptr;
  jmethodID init = nullptr;
  jmethodID setNext = nullptr;
};

// The java.sql subclass of SQLException for an SQLSTATE, by its class (the
// first two characters; a timeout by the whole state), as JDBC names them.
const char* exceptionClassOf(const char* state) {
  struct Entry {
    const char* prefix;
    const char* cls;
  };
  static constexpr Entry kClasses[] = {
      {"HYT00", "java/sql/SQLTimeoutException"},
      {"42", "java/sql/SQLSyntaxErrorException"},
      {"40", "java/sql/SQLTransactionRollbackException"},
      {"0A", "java/sql/SQLFeatureNotSupportedException"},
      {"08", "java/sql/SQLNonTransientConnectionException"},
      {"22", "java/sql/SQLDataException"},
      {"23", "java/sql/SQLIntegrityConstraintViolationException"},
  };
  for (const Entry& e : kClasses) {
    if (std::strncmp(state, e.prefix, std::strlen(e.prefix)) == 0) return e.cls;
  }
  return "java/sql/SQLException";
}

bool lookUp(JNIEnv* env, ExceptionClass& out, const char* name, bool withSetNext) {
  out.cls = env->FindClass(name);
  if (out.cls == nullptr) return false;
  out.init = env->GetMethodID(out.cls, "<init>", "(Ljava/lang/String;Ljava/lang/String;I)V");
  if (out.init == nullptr) return false;
  if (withSetNext) {
    out.setNext = env->GetMethodID(out.cls, "setNextException", "(Ljava/sql/SQLException;)V");
    if (out.setNext == nullptr) return false;
  }
  return true;
}

// One SQLException of the subclass its SQLSTATE names.
jthrowable makeOne(JNIEnv* env, const SQLErr* err, bool withSetNext, jmethodID* setNext) {
  ExceptionClass ec;
  if (!lookUp(env, ec, exceptionClassOf(err->sqlState()), withSetNext)) return nullptr;
  if (setNext != nullptr) *setNext = ec.setNext;
  String text;
  err->toString(text);
  jstring reason = newJavaString(env, text.data());
  if (reason == nullptr) return nullptr;
  jstring state = env->NewStringUTF(err->sqlState());
  if (state == nullptr) return nullptr;
  jobject ex = env->NewObject(ec.cls, ec.init, reason, state, static_cast<jint>(err->code()));
  env->DeleteLocalRef(reason);
  env->DeleteLocalRef(state);
  env->DeleteLocalRef(ec.cls);
  return static_cast<jthrowable>(ex);
}

}  // namespace

jstring newJavaString(JNIEnv* env, const char* cp850Text) {
  if (cp850Text == nullptr) return nullptr;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(cp850Text);
  size_t n = 0;
  unsigned char high = 0;  // the bits of every byte or-ed: below 0x80 for ASCII
  while (p[n] != 0) high |= p[n++];
  // ASCII reads the same in code page 850 and in the VM's modified UTF-8:
  // the VM takes it as it is, with no UTF-16 copy made on the way.
  if (high < 0x80) return env->NewStringUTF(cp850Text);
  if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  jchar small[256];  // only the first n are written and read
  jchar* chars = n <= 256 ? small : static_cast<jchar*>(Heap::hpTryNew(n * sizeof(jchar)));
  if (chars == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i) chars[i] = static_cast<jchar>(cp850ToUnicode(p[i]));
  jstring s = env->NewString(chars, static_cast<jsize>(n));
  if (chars != small) Heap::hpDelete(chars);
  return s;
}

jthrowable toSQLException(JNIEnv* env, const SQLErr* err) {
  if (err == nullptr) return nullptr;
  return makeOne(env, err, false, nullptr);
}

jthrowable throwableFromErrors(JNIEnv* env, const SQLErr* first) {
  if (first == nullptr) return nullptr;
  jmethodID setNext = nullptr;  // SQLException's, the same in every subclass
  jthrowable head = makeOne(env, first, true, &setNext);
  if (head == nullptr) return nullptr;
  for (const SQLErr* e = first->next(); e != nullptr; e = e->next()) {
    jthrowable ex = makeOne(env, e, false, nullptr);
    if (ex == nullptr) return nullptr;
    env->CallVoidMethod(head, setNext, ex);
    env->DeleteLocalRef(ex);
    if (jthrowable pending = env->ExceptionOccurred()) {
      env->ExceptionClear();
      return pending;
    }
  }
  return head;
}

void throwSQLException(JNIEnv* env, int32_t code, const char* message) {
  SQLErr err(code, message, nullptr, 0, 0);
  jthrowable ex = throwableFromErrors(env, &err);
  if (ex != nullptr) env->Throw(ex);
}

void throwNotImplemented(JNIEnv* env) { throwSQLException(env, sqlerr::kNotImplemented, "not implemented"); }
void throwInvalidArgument(JNIEnv* env) { throwSQLException(env, sqlerr::kInvalidArgument, "invalid argument"); }
void throwInvalidObject(JNIEnv* env) { throwSQLException(env, sqlerr::kInvalidObject, "invalid object"); }

}  // namespace lomasql
