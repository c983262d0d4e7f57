// Bodies of the ResultSet natives: the cursor, the typed getters, the column
// lookup and types, the metadata handle, close and release. Every body finds
// its peer first ("invalid object" otherwise) and, where it reads, throws
// the peer's pending errors before it returns. The getters follow the
// engine's value forms: the number getters cut to their width (the java.sql
// layer checks the range on the 64-bit value), dates and times come only
// from values of their own kind.
#include "sql_engine/jdbc/jni_natives.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "sql_engine/foundation/numbers/c_number_text.h"
#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/cp850.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"
#include "sql_engine/foundation/values/value_fault.h"
#include "sql_engine/jdbc/java_text.h"
#include "sql_engine/jdbc/peer_lookup.h"
#include "sql_engine/jdbc/result_set_meta_data_peer.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/row_copy.h"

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

// The leading integer of a text in *out, read as the engine reads one in 32
// bits (white space, a sign, digits; 0 without digits), here in 64: false
// when it lies beyond them.
bool leadingLong(const char* text, int64_t* out) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  *out = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// The value as a 64-bit integer in *out: a NUMERIC rounded half away from
// zero, a FLOAT truncated, a text's leading integer, every other kind
// through its 32-bit integer. False for a NUMERIC, FLOAT or text whose whole
// number lies beyond 64 bits (or a FLOAT that is no number): getLong refuses
// it rather than answer a limit (or the 32-bit integer of a FLOAT or text,
// which stands for none beyond 32 bits).
bool longValue(SQLConst* value, int64_t* out) {
  if (SQLCharConst* text = value->asCharConst()) return leadingLong(text->text(), out);
  if (SQLNumConst* number = value->asNumConst()) {
    bool saturated = false;
    *out = number->asLong(&saturated);
    return !saturated;
  }
  if (value->asFloatConst() != nullptr) {
    const double x = std::trunc(value->asDouble());
    *out = 0;
    // 2^63 is a double exactly; every double below it converts.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return false;
    *out = static_cast<int64_t>(x);
    return true;
  }
  *out = value->asInt();
  return true;
}

// The value as a double: a NUMERIC read from its text, with every decimal it
// holds (its arithmetic value keeps only the process's decimals), every other
// kind as the engine reads it.
double doubleValue(SQLConst* value) {
  if (SQLNumConst* number = value->asNumConst()) return c_number_text::parse(number->text());
  return value->asDouble();
}

jobject newJavaObject(JNIEnv* env, const char* className, const char* signature, jint a, jint b, jint c) {
  jclass cls = env->FindClass(className);
  if (cls == nullptr) return nullptr;
  jmethodID init = env->GetMethodID(cls, "<init>", signature);
  jobject made = init != nullptr ? env->NewObject(cls, init, a, b, c) : nullptr;
  env->DeleteLocalRef(cls);
  return made;
}

// java.sql.Date and java.sql.Timestamp count days on a calendar without
// 1582-10-05 to 1582-10-14 (the engine's is the Gregorian one for every
// year): made of such a day's fields they named a day ten days later. Such
// a day is refused (817, 22008) with the getters that read it; true when
// it was.
bool refusedAsSkippedDay(JNIEnv* env, unsigned year, unsigned month, unsigned day, const char* kind) {
  if (year != 1582 || month != 10 || day < 5 || day > 14) return false;
  char message[200];
  std::snprintf(message, sizeof message,
                "1582-10-%02u is no java.sql.%s (its calendar skips 1582-10-05 to 1582-10-14): read it with getString or "
                "getObject(column, LocalDate.class or LocalDateTime.class)",
                day, kind);
  throwSQLException(env, sqlerr::kDateOutOfRange, message);
  return true;
}

jobject newJavaTimestamp(JNIEnv* env, jint year, jint month, jint day, jint hour, jint minute, jint second) {
  jclass cls = env->FindClass("java/sql/Timestamp");
  if (cls == nullptr) return nullptr;
  jmethodID init = env->GetMethodID(cls, "<init>", "(IIIIIII)V");
  jobject made = init != nullptr ? env->NewObject(cls, init, year, month, day, hour, minute, second, 0) : nullptr;
  env->DeleteLocalRef(cls);
  return made;
}

// The copy of a row that nextRow hands to Java: an int, the number of
// columns copied (the leading ones), an int of flags (1: the row is the
// last, next() would answer false), then one record a column:
//   kind   byte: 0 not copied (its getters ask the peer), 1 text of ASCII
//          bytes, 2 text of UTF-16 units (two bytes each)
//   flags  byte: 1 the value reads as NULL, 2 a whole number follows
//   units  int, the text's length (kinds 1 and 2 only)
//   whole  long, what getLong answers (flag 2 only)
//   text   the units: what getString answers
// Numbers in the machine's byte order. The text is the one getString makes
// (the value's text up to its NUL, through the code page's own table), the
// whole number the one getLong makes, the flag what wasNull answers after
// either; values of other forms are left to the getters.
class RowCopy {
 public:
  RowCopy(JNIEnv* env, jbyteArray array, jsize room) : env_(env), array_(array), room_(static_cast<size_t>(room)) {}
  RowCopy(const RowCopy&) = delete;
  RowCopy& operator=(const RowCopy&) = delete;

  // Adds every value of a row as peek(first, values, room) hands them out,
  // 64 at a time; a short answer is the row's last, so no further call is
  // made to learn that. Returns how many values the row had.
  template <class Peek>
  uint32_t addValues(Peek peek) {
    SQLConst* values[64];
    uint32_t count = 0;
    for (uint32_t n = 64; n == 64; count += n) {
      n = peek(count + 1, values, 64);
      for (uint32_t i = 0; i < n; ++i) add(values[i]);  // past a full array: counted only
    }
    return count;
  }

  // Adds the record of one value (null: none to read). Once a record did not
  // fit, none is written any more, but each is counted in the bytes needed.
  void add(SQLConst* value) {
    Form form;
    if (!formOf(value, form)) {
      record(1);
      if (!full_) put(&kNotCopied, 1);
      return;
    }
    const size_t size = 6 + (form.whole ? 8 : 0) + form.units * (form.ascii ? 1 : 2);
    record(size);
    if (full_) return;
    unsigned char head[14];
    head[0] = form.ascii ? kAscii : kUtf16;
    head[1] = static_cast<unsigned char>((form.readsAsNull ? kReadsAsNull : 0) | (form.whole ? kWhole : 0));
    const int32_t units = static_cast<int32_t>(form.units);
    std::memcpy(head + 2, &units, 4);
    if (form.whole) std::memcpy(head + 6, &form.number, 8);
    put(head, form.whole ? 14 : 6);
    if (form.ascii) {
      put(form.text, form.units);
      return;
    }
    jchar units16[256];
    for (size_t at = 0; at < form.units; at += 256) {
      const size_t n = std::min<size_t>(256, form.units - at);
      for (size_t i = 0; i < n; ++i) units16[i] = cp850ToUnicode(static_cast<unsigned char>(form.text[at + i]));
      put(units16, n * 2);
    }
  }

  // Writes what is left and the head; the bytes the whole row needs.
  jint finish(bool last) {
    const int32_t head[2] = {copied_, last ? kLastRow : 0};
    if (flushed_ == 0) {
      std::memcpy(chunk_, head, 8);  // one write of the array for a row within the chunk
    } else {
      env_->SetByteArrayRegion(array_, 0, 8, reinterpret_cast<const jbyte*>(head));
    }
    flush();
    return needed_ > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<jint>(needed_);
  }

 private:
  static constexpr unsigned char kNotCopied = 0;
  static constexpr unsigned char kAscii = 1;
  static constexpr unsigned char kUtf16 = 2;
  static constexpr unsigned char kReadsAsNull = 1;
  static constexpr unsigned char kWhole = 2;
  static constexpr size_t kLongestText = 1 << 16;
  static constexpr int32_t kLastRow = 1;

  struct Form {
    const char* text = nullptr;
    size_t units = 0;
    bool ascii = true;
    bool readsAsNull = false;
    bool whole = false;
    int64_t number = 0;
  };

  // What getString, getLong and wasNull answer for the value, when it is of
  // a form they read without a conversion of their own: false for none
  // (missing), BINARY and DATE (their texts are made), and texts too long
  // to copy on the way. The common classes are known by their exact type,
  // without a virtual call each; every other class goes the general way.
  static bool formOf(SQLConst* value, Form& form) {
    if (value == nullptr) return false;
    // The calls below name the exact class's function: no virtual call. The
    // type is compared by address, without the name comparison a mismatch
    // costs; should a class's type_info ever be duplicated, its values take
    // the general way, with the same answers.
    const std::type_info* type = &typeid(*value);
    if (type == &typeid(SQLCharConst)) {
      form.text = value->text();
      form.readsAsNull = static_cast<SQLCharConst*>(value)->SQLCharConst::isEmpty() != 0;
    } else if (type == &typeid(SQLIntConst)) {
      form.text = value->text();
      form.whole = true;
      form.number = static_cast<SQLIntConst*>(value)->SQLIntConst::asInt();
      form.readsAsNull = value->SQLConst::isEmpty() != 0;
    } else if (type == &typeid(SQLNumConst)) {
      form.text = value->text();
      bool saturated = false;
      form.number = static_cast<SQLNumConst*>(value)->asLong(&saturated);
      form.whole = !saturated;  // beyond 64 bits: getLong asks the peer, which refuses it
      form.readsAsNull = value->SQLConst::isEmpty() != 0;
    } else if (type == &typeid(SQLNullConst)) {
      form.text = "";  // it has no text
      form.whole = true;
      form.readsAsNull = true;
      return true;
    } else {
      if (value->asBinaryConst() != nullptr || value->asDateConst() != nullptr) return false;
      if (value->asNullConst() != nullptr) return false;  // kinds of NULL of their own: left to the getters
      form.text = value->text();
      form.whole = (value->asNumConst() != nullptr || value->asIntConst() != nullptr) && longValue(value, &form.number);
      form.readsAsNull = value->isEmpty() != 0;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(form.text);
    unsigned char high = 0;
    size_t n = 0;
    while (p[n] != 0 && n <= kLongestText) high |= p[n++];
    if (n > kLongestText) return false;  // long texts are read when asked for
    form.units = n;
    form.ascii = high < 0x80;
    return true;
  }

  // Counts a record of size bytes; full from the first that does not fit.
  void record(size_t size) {
    needed_ += size;
    if (!full_ && written() + size > room_) full_ = true;
    if (!full_) ++copied_;
  }

  size_t written() const { return flushed_ + filled_; }

  // Within the room: record() tests before anything is put.
  void put(const void* bytes, size_t n) {
    if (n <= sizeof chunk_ - filled_) {
      std::memcpy(chunk_ + filled_, bytes, n);
      filled_ += n;
      return;
    }
    const char* from = static_cast<const char*>(bytes);
    while (n > 0) {
      if (filled_ == sizeof chunk_) flush();
      const size_t part = std::min(n, sizeof chunk_ - filled_);
      std::memcpy(chunk_ + filled_, from, part);
      filled_ += part;
      from += part;
      n -= part;
    }
  }

  void flush() {
    if (filled_ == 0) return;
    env_->SetByteArrayRegion(array_, static_cast<jsize>(flushed_), static_cast<jsize>(filled_),
                             reinterpret_cast<const jbyte*>(chunk_));
    flushed_ += filled_;
    filled_ = 0;
  }

  JNIEnv* env_;
  jbyteArray array_;
  size_t room_;
  size_t flushed_ = 0;
  size_t filled_ = 8;  // the head goes first
  size_t needed_ = 8;
  int32_t copied_ = 0;
  bool full_ = false;
  char chunk_[4096];
};

}  // namespace

jboolean ResultSet_next(JNIEnv* env, jobject self) {
  ResultSetCall call(env, self);
  return call && call->next() != 0 ? JNI_TRUE : JNI_FALSE;
}

// next(), and on a row a copy of it for the Java getters: -1 without a row
// (as next() answers false), else the bytes the copy of the whole row needs
// (more than the array holds: the columns that did not fit are not copied),
// 0 for a row not copied: errors are pending, and every getter throws them.
jint ResultSet_nextRow(JNIEnv* env, jobject self, jbyteArray row) {
  ResultSetCall call(env, self);
  if (!call || call->next() == 0) return -1;
  if (row == nullptr || call->error() != nullptr) return 0;
  const jsize room = env->GetArrayLength(row);
  if (room < 8) return 0;
  // Read as the getters read, recording nothing: the was-null flag and the
  // errors stay what the getters asked for leaves them.
  RowCopy copy(env, row, room);
  copy.addValues([&](uint32_t first, SQLConst** values, uint32_t n) { return call->peekValues(first, values, n); });
  return copy.finish(call->onLastRow());
}

jint copyFirstRow(JNIEnv* env, SQLResultSet* resultSet, jbyteArray row, jint room) {
  if (resultSet == nullptr || row == nullptr) return 0;
  FastMutexLock reading(resultSet->callLock());
  if (resultSet->error() != nullptr) return 0;
  if (resultSet->emptyBeforeFirst()) return -1;
  if (room < 8) return 0;
  RowCopy copy(env, row, room);
  const uint32_t count = copy.addValues(
      [&](uint32_t first, SQLConst** values, uint32_t n) { return resultSet->peekFirstValues(first, values, n); });
  if (count == 0) return 0;  // no first row to read (array mode): next() asks the peer
  return copy.finish(resultSet->firstRowIsLast());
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
  // The name is matched as the VM gives it: column names are ASCII. A
  // label may hold any character: it is compared in the code page, and one
  // with a character the code page lacks is no label of the engine's.
  JavaUtfChars chars(env, name);
  if (chars.get() == nullptr) return 0;
  String label;
  bool ascii = true;
  for (const char* p = chars.get(); *p != '\0' && ascii; ++p) ascii = static_cast<unsigned char>(*p) < 0x80;
  const bool inCodePage = ascii || codePageFromJava(env, name, label);
  const jint position = call->findColumn(chars.get(), ascii ? nullptr : (inCodePage ? label.data() : ""));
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
  int64_t result = 0;
  char refused[96] = "";
  if (value != nullptr && !longValue(value, &result)) {
    std::snprintf(refused, sizeof refused, "value out of range for getLong: %.60s",
                  value->text() != nullptr ? value->text() : "");
  }
  if (!call.finish()) return 0;
  if (refused[0] != '\0') {
    throwSQLException(env, valuefault::kNumericOverflow, refused);
    return 0;
  }
  return result;
}

jfloat ResultSet_getFloat(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return 0;
  SQLConst* value = call.value(column);
  const double result = value != nullptr ? doubleValue(value) : 0.0;
  call.finish();
  return static_cast<jfloat>(result);
}

jdouble ResultSet_getDouble(JNIEnv* env, jobject self, jint column) {
  ResultSetCall call(env, self);
  if (!call) return 0;
  SQLConst* value = call.value(column);
  const double result = value != nullptr ? doubleValue(value) : 0.0;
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
  if (refusedAsSkippedDay(env, year, month, day, "Date")) return nullptr;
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
  if (refusedAsSkippedDay(env, year, month, day, "Timestamp")) return nullptr;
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

void ResultSet_destroyN(JNIEnv* env, jclass, jint handle) { ResultSet_destroy(env, nullptr, handle); }

jobject ResultSet_getWarnings(JNIEnv*, jobject) { return nullptr; }

void ResultSet_clearWarnings(JNIEnv*, jobject) {}

}  // namespace lomasql::jni
