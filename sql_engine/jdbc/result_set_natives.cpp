// Bodies of the ResultSet natives: the cursor, the typed getters, the column
// lookup and types, the metadata handle, close and release. Every body finds
// its peer first ("invalid object" otherwise) and, where it reads, throws
// the peer's pending errors before it returns. The getters follow the
// engine's value forms: the number getters cut to their width (the java.sql
// layer checks the range on the 64-bit value), dates and times come only
// from values of their own kind.
#include "sql_engine/jdbc/jni_natives.h"

#include <cstdint>

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"
#include "sql_engine/jdbc/java_text.h"
#include "sql_engine/jdbc/peer_lookup.h"
#include "sql_engine/jdbc/result_set_meta_data_peer.h"
#include "sql_engine/jdbc/result_set_peer.h"

namespace lomasql::jni {
namespace {

// The peer of a Java ResultSet for one native call, or empty after 888.
// The peer is pinned, with no reference counted (the getters are the
// hottest natives), and its lock is held for the call: calls of threads
// sharing the result set take turns, and a close of the result set, its
// statement or its connection on another thread waits for the call to end.
// The peer outlives the call even when that close lets go of the last
// reference.
class ResultSetCall {
 public:
  ResultSetCall(JNIEnv* env, jobject self)
      : env_(env), pin_(peerHandle(env, self, PeerKind::kResultSet)), resultSet_(SQLResultSet::of(pin_.get())) {
    if (resultSet_ == nullptr) {
      throwInvalidObject(env);  // no peer, or a peer of another kind or build
      return;
    }
    resultSet_->callLock().enter();
  }
  ~ResultSetCall() {
    if (resultSet_ != nullptr) resultSet_->callLock().leave();
  }
  ResultSetCall(const ResultSetCall&) = delete;
  ResultSetCall& operator=(const ResultSetCall&) = delete;
  explicit operator bool() const { return resultSet_ != nullptr; }
  SQLResultSet* operator->() const { return resultSet_; }
  // The column's value with the was-null flag set, or null (error kept).
  SQLConst* value(jint column) const { return (*this)->columnValue(column); }
  // Throws what is pending; true when nothing is (the answer may stand).
  // A body calls no JNI function that may throw before it finishes, so
  // without a kept error nothing can be pending: no question to the VM.
  bool finish() const { return (*this)->error() == nullptr || (*this)->throwPending(env_) != 0; }

 private:
  JNIEnv* env_;
  PeerPin pin_;              // the peer for the call
  SQLResultSet* resultSet_;  // the peer, when it is a result set of this library
};

int32_t intValue(const ResultSetCall& call, jint column) {
  SQLConst* value = call.value(column);
  return value != nullptr ? value->asInt() : 0;
}

// The value as a 64-bit integer: a NUMERIC rounded half away from zero
// (saturated beyond the 64-bit range), every other kind through its 32-bit
// integer.
int64_t longValue(SQLConst* value) {
  if (SQLNumConst* number = value->asNumConst()) return number->asLong();
  return value->asInt();
}

jobject newJavaObject(JNIEnv* env, const char* className, const char* signature, jint a, jint b, jint c) {
  jclass cls = env->FindClass(className);
  if (cls == nullptr) return nullptr;
  jmethodID init = env->GetMethodID(cls, "<init>", signature);
  jobject made = init != nullptr ? env->NewObject(cls, init, a, b, c) : nullptr;
  env->DeleteLocalRef(cls);
  return made;
}

jobject newJavaTimestamp(JNIEnv* env, jint year, jint month, jint day, jint hour, jint minute, jint second) {
  jclass cls = env->FindClass("java/sql/Timestamp");
  if (cls == nullptr) return nullptr;
  jmethodID init = env->GetMethodID(cls, "<init>", "(IIIIIII)V");
  jobject made = init != nullptr ? env->NewObject(cls, init, year, month, day, hour, minute, second, 0) : nullptr;
  env->DeleteLocalRef(cls);
  return made;
}

}  // namespace

jboolean ResultSet_next(JNIEnv* env, jobject self) {
  ResultSetCall call(env, self);
  return call && call->next() != 0 ? JNI_TRUE : JNI_FALSE;
}

jboolean ResultSet_setCurrent(JNIEnv* env, jobject self, jint row) {
  ResultSetCall call(env, self);
  if (!call) return JNI_FALSE;
  const int found = call->setCurrent(row);
  call.finish();
  return found != 0 ? JNI_TRUE : JNI_FALSE;
}

jboolean ResultSet_wasNull(JNIEnv* env, jobject self) {
  ResultSetCall call(env, self);
  return call && call->wasNull() != 0 ? JNI_TRUE : JNI_FALSE;
}

jint ResultSet_getRowCount(JNIEnv* env, jobject self) {
  ResultSetCall call(env, self);
  return call ? static_cast<jint>(call->rowCount()) : 0;
}

jint ResultSet_findColumn(JNIEnv* env, jobject self, jstring name) {
  if (name == nullptr) {
    throwInvalidArgument(env);
    return 0;
  }
  ResultSetCall call(env, self);
  if (!call) return 0;
  // The name is matched as the VM gives it: column names are ASCII.
  JavaUtfChars chars(env, name);
  if (chars.get() == nullptr) return 0;
  const jint position = call->findColumn(chars.get());
  call.finish();
  return position;
}

jstring ResultSet_getString(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return nullptr;
  SQLConst* value = call.value(column);
  if (!call.finish() || value == nullptr) return nullptr;
  // A CHAR value's text is its own: no copy of it to make.
  if (value->asCharConst() != nullptr) return newJavaString(env, value->text());
  String text;
  value->appendText(text);
  return newJavaString(env, text.data());
}

jboolean ResultSet_getBoolean(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return JNI_FALSE;
  const int32_t value = intValue(call, column);
  call.finish();
  return static_cast<jboolean>(static_cast<uint8_t>(value));
}

jbyte ResultSet_getByte(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return 0;
  const int32_t value = intValue(call, column);
  call.finish();
  return static_cast<jbyte>(static_cast<uint8_t>(value));
}

jshort ResultSet_getShort(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return 0;
  const int32_t value = intValue(call, column);
  call.finish();
  return static_cast<jshort>(static_cast<uint16_t>(value));
}

jint ResultSet_getInt(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return 0;
  const int32_t value = intValue(call, column);
  call.finish();
  return value;
}

jlong ResultSet_getLong(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return 0;
  SQLConst* value = call.value(column);
  const int64_t result = value != nullptr ? longValue(value) : 0;
  call.finish();
  return result;
}

jfloat ResultSet_getFloat(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return 0;
  SQLConst* value = call.value(column);
  const double result = value != nullptr ? value->asDouble() : 0.0;
  call.finish();
  return static_cast<jfloat>(result);
}

jdouble ResultSet_getDouble(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return 0;
  SQLConst* value = call.value(column);
  const double result = value != nullptr ? value->asDouble() : 0.0;
  call.finish();
  return result;
}

jbyteArray ResultSet_getBytes(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return nullptr;
  SQLConst* value = call.value(column);
  if (!call.finish() || value == nullptr || call->wasNull() != 0) return nullptr;
  const jbyte* bytes = nullptr;
  jsize length = 0;
  String text;
  if (SQLBinaryConst* binary = value->asBinaryConst()) {
    bytes = reinterpret_cast<const jbyte*>(binary->data());
    length = static_cast<jsize>(binary->size());
  } else {
    value->appendText(text);
    bytes = reinterpret_cast<const jbyte*>(text.data());
    length = static_cast<jsize>(text.length());
  }
  jbyteArray array = env->NewByteArray(length);
  if (array != nullptr) env->SetByteArrayRegion(array, 0, length, bytes);
  return array;
}

jobject ResultSet_getDate(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return nullptr;
  SQLConst* value = call.value(column);
  if (!call.finish() || value == nullptr) return nullptr;
  SQLDateConst* date = value->asDateConst();
  if (date == nullptr || date->isEmpty() != 0 || call->wasNull() != 0) return nullptr;
  unsigned month = 0, day = 0, year = 0;
  date->split(month, day, year);
  return newJavaObject(env, "java/sql/Date", "(III)V", static_cast<jint>(year) - 1900,
                       static_cast<jint>(month) - 1, static_cast<jint>(day));
}

jobject ResultSet_getTime(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return nullptr;
  SQLConst* value = call.value(column);
  if (!call.finish() || value == nullptr || call->wasNull() != 0) return nullptr;
  SQLTimeConst* time = value->asTimeConst();
  if (time == nullptr) return nullptr;
  unsigned hour = 0, minute = 0, second = 0;
  time->split(hour, minute, second);
  return newJavaObject(env, "java/sql/Time", "(III)V", static_cast<jint>(hour), static_cast<jint>(minute),
                       static_cast<jint>(second));
}

jobject ResultSet_getTimestamp(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return nullptr;
  SQLConst* value = call.value(column);
  if (!call.finish() || value == nullptr || call->wasNull() != 0) return nullptr;
  SQLTimeStampConst* stamp = value->asTimeStampConst();
  if (stamp == nullptr) return nullptr;
  unsigned month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  stamp->split(month, day, year);
  stamp->splitTime(hour, minute, second);
  return newJavaTimestamp(env, static_cast<jint>(year) - 1900, static_cast<jint>(month) - 1, static_cast<jint>(day),
                          static_cast<jint>(hour), static_cast<jint>(minute), static_cast<jint>(second));
}

jint ResultSet_getType(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return 0;
  int32_t precision = 0, scale = 0;
  const jint type = call->metaData()->typeInfo(column, &precision, &scale);
  call.finish();
  return type;
}

namespace {

jint precisionOf(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return 0;
  int32_t precision = 0, scale = 0;
  call->metaData()->typeInfo(column, &precision, &scale);
  call.finish();
  return precision;
}

}  // namespace

jint ResultSet_getPrecision(JNIEnv* env, jobject self, jint column) { return precisionOf(env, self, column); }
jint ResultSet_getLength(JNIEnv* env, jobject self, jint column) { return precisionOf(env, self, column); }

jint ResultSet_getScale(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return 0;
  int32_t precision = 0, scale = 0;
  call->metaData()->typeInfo(column, &precision, &scale);
  call.finish();
  return scale;
}

jint ResultSet_getMetaDataN(JNIEnv* env, jobject self) {
  ResultSetCall call(env, self);
  return call ? call->metaData()->handle() : 0;
}

void ResultSet_close(JNIEnv* env, jobject self) {
  ResultSetCall call(env, self);
  if (call) call->close();
}

void ResultSet_closeN(JNIEnv* env, jobject self) { ResultSet_close(env, self); }

jstring ResultSet_getCursorName(JNIEnv* env, jobject self) {
  return peerExists(env, self, PeerKind::kResultSet) ? env->NewStringUTF("") : nullptr;
}

jobject ResultSet_getAsciiStream(JNIEnv* env, jobject self, jint) {
  if (peerExists(env, self, PeerKind::kResultSet)) throwNotImplemented(env);
  return nullptr;
}

jobject ResultSet_getBinaryStream(JNIEnv* env, jobject self, jint column) {
  return ResultSet_getAsciiStream(env, self, column);
}

jobject ResultSet_getUnicodeStream(JNIEnv* env, jobject self, jint column) {
  return ResultSet_getAsciiStream(env, self, column);
}

// Java lets go of the peer for good: no handle reaches its rows any more, so
// they are closed now (a statement's peer would otherwise hold them until the
// statement's next run), and then the handle goes. A Java close is thus one
// native call.
void ResultSet_destroy(JNIEnv*, jobject, jint handle) {
  {
    PeerRef peer(JNIObject::acquire(handle));
    if (SQLResultSet* resultSet = SQLResultSet::of(peer.get())) resultSet->close();
  }
  JNIObject::release(handle);
}

jobject ResultSet_getWarnings(JNIEnv*, jobject) { return nullptr; }

void ResultSet_clearWarnings(JNIEnv*, jobject) {}

}  // namespace lomasql::jni
