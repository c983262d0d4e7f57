// Bodies of the PreparedStatement natives: the typed setters, clearing, and
// the runs. The byte setter and the stream setters throw -134 "not
// implemented" without looking the peer up; the Java layer binds bytes and
// streams through the other setters instead.
#include "sql_engine/jdbc/jni_natives.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/calendar_date.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"
#include "sql_engine/foundation/values/value_fault.h"
#include "sql_engine/jdbc/java_text.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "sql_engine/jdbc/peer_lookup.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/row_copy.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"

namespace lomasql::jni {
namespace {

SQLPreparedStatement* preparedOf(const PeerRef& peer) {
  return static_cast<SQLPreparedStatement*>(peer.get()->asStmt()->asPreparedStatement());
}

// What a setter's maker touches: the engine only (it cannot leave a Java
// exception pending, so the VM need not be asked), or Java objects as well
// (or throws a refusal of its own).
enum class Maker { kEngineOnly, kReadsJava };

// Binds what make() builds (a new reference, or null after it threw) to the
// 1-based index; throwing: the pending errors are thrown afterwards.
template <Maker M = Maker::kEngineOnly, class Make>
void bind(JNIEnv* env, jobject self, jint index, bool throwing, Make&& make) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kPreparedStatement);
  if (!peer) return;
  clearValueFault();
  SQLConst* value = make();
  if (M == Maker::kReadsJava && env->ExceptionCheck()) {
    SQLTerm::release(value);
    return;
  }
  SQLPreparedStatement* statement = preparedOf(peer);
  const ValueFault fault = value == nullptr ? takeValueFault() : ValueFault{0, nullptr};
  if (fault.code != 0) {
    // A value the engine cannot hold (256 MiB or more) is refused here:
    // bound as no value, the run would fail without the reason.
    if (throwing) {
      throwSQLException(env, fault.code, fault.text);
    } else {
      statement->addError(SQLErr(fault.code, fault.text));
    }
    return;
  }
  // The unsigned compare inside refuses index 0 and below as well.
  statement->setParameter(static_cast<uint32_t>(index) - 1u, value);
  if (!throwing) return;
  // A found peer was had without an exception: with an engine-only maker
  // none can be pending now.
  if (M == Maker::kReadsJava) {
    statement->throwPending(env);
  } else {
    statement->throwPendingErrors(env);
  }
}

// Binds an INTEGER: the value the cell holds from the last such binding is
// written over in place when nothing else holds it (no constant made).
void bindInt(JNIEnv* env, jobject self, jint index, int32_t value) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kPreparedStatement);
  if (!peer) return;
  SQLPreparedStatement* statement = preparedOf(peer);
  statement->setIntParameter(static_cast<uint32_t>(index) - 1u, value);
  statement->throwPendingErrors(env);
}

// Binds the waiting ints as setInt does: single at the one index of
// waiting when there is one, else ints[i] for each bit i. False when the
// statement holds errors afterwards (or the array could not be read): the
// run does not start, and the errors are thrown as the run's.
bool bindWaiting(JNIEnv* env, SQLPreparedStatement* statement, uint64_t waiting, jint single, jintArray ints) {
  if ((waiting & (waiting - 1)) == 0) {  // one bit (no call to a population count)
    statement->setIntParameter(static_cast<uint32_t>(std::countr_zero(waiting)), single);
    return statement->hasPendingErrors() == 0;
  }
  jint values[64];
  if (ints == nullptr) {
    throwInvalidArgument(env);
    return false;
  }
  env->GetIntArrayRegion(ints, 0, static_cast<jsize>(64 - std::countl_zero(waiting)), values);
  if (env->ExceptionCheck()) return false;
  for (uint32_t i = 0; waiting != 0; ++i, waiting >>= 1) {
    if ((waiting & 1) != 0) statement->setIntParameter(i, values[i]);
  }
  return statement->hasPendingErrors() == 0;
}

// Whether a DATE holds the day as given: its calendar runs from the year
// 1000 to the end of 9999. Made from other parts, a date would stand for
// another day (a year below 100 read as 19xx, a later one cut to 9999) or
// for none, and the run would store that without a word.
bool dateHolds(jint year, jint month, jint day) {
  if (year < 1 || year > 9999 || month < 1 || day < 1) return false;
  const auto y = static_cast<unsigned>(year), m = static_cast<unsigned>(month), d = static_cast<unsigned>(day);
  return Date::dayFitsMonth(m, d, y) != 0 && Date::isValidDmy(d, m, y) != 0;
}

// dateHolds, or false with the SQLException thrown.
bool checkDate(JNIEnv* env, jint year, jint month, jint day) {
  if (dateHolds(year, month, day)) return true;
  char detail[80];
  std::snprintf(detail, sizeof detail, "date outside 1000-01-01 .. 9999-12-31: %d-%02d-%02d", static_cast<int>(year),
                static_cast<int>(month), static_cast<int>(day));
  throwSQLException(env, sqlerr::kDateOutOfRange, detail);
  return false;
}

template <class Run>
jint runPrepared(JNIEnv* env, jobject self, Run&& run) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kPreparedStatement);
  if (!peer) return -1;
  SQLPreparedStatement* statement = preparedOf(peer);
  return statement->holdingRun([&] {
    statement->installProgressIndicator(env, self);
    const jint result = run(statement);
    statement->dropProgressContext();
    return statement->throwPending(env) == 0 ? jint{-1} : result;
  });
}

}  // namespace

void PreparedStatement_setBoolean(JNIEnv* env, jobject self, jint index, jboolean value) {
  bind(env, self, index, true, [&] { return SQLBitConst::fromInt(value != JNI_FALSE ? 1 : 0); });
}

void PreparedStatement_setShort(JNIEnv* env, jobject self, jint index, jshort value) {
  bindInt(env, self, index, value);
}

void PreparedStatement_setInt(JNIEnv* env, jobject self, jint index, jint value) {
  bindInt(env, self, index, value);
}

void PreparedStatement_setLong(JNIEnv* env, jobject self, jint index, jlong value) {
  bind(env, self, index, true, [&]() -> SQLConst* {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(value));
    return SQLNumConst::fromString(text, 0);
  });
}

// A bound number holds the value as given, as the literal of that value
// would (Math.PI all its digits, 1e-10 not 0.0). No column holds an
// infinity or NaN, and arithmetic on one has no value: refused here.
template <class Real>
void bindReal(JNIEnv* env, jobject self, jint index, Real value) {
  bind<Maker::kReadsJava>(env, self, index, true, [&]() -> SQLConst* {
    if (std::isnan(value) || std::isinf(value)) {
      throwSQLException(env, valuefault::kNumericOverflow,
                        std::isnan(value) ? "Numeric Overflow: NaN"
                                          : (value > 0 ? "Numeric Overflow: Infinity" : "Numeric Overflow: -Infinity"));
      return nullptr;
    }
    return SQLFloatConst::fromExact(value);
  });
}

void PreparedStatement_setDouble(JNIEnv* env, jobject self, jint index, jdouble value) {
  bindReal(env, self, index, static_cast<double>(value));
}

// The float's own shortest text: setFloat(0.1f) holds 0.1, not the
// 0.10000000149011612 of the float widened to a double.
void PreparedStatement_setFloat(JNIEnv* env, jobject self, jint index, jfloat value) {
  bindReal(env, self, index, static_cast<float>(value));
}

// A NULL of any type binds to a cell of any type, as the cell's NULL.
void PreparedStatement_setNull(JNIEnv* env, jobject self, jint index, jint sqlType) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kPreparedStatement);
  if (!peer) return;
  SQLPreparedStatement* statement = preparedOf(peer);
  // The unsigned compare inside refuses index 0 and below as well.
  statement->setNullParameter(static_cast<uint32_t>(index) - 1u, sqlType);
  statement->throwPendingErrors(env);
}

void PreparedStatement_setBigDecimal(JNIEnv* env, jobject self, jint index, jstring value, jint) {
  if (value == nullptr) {
    PreparedStatement_setNull(env, self, index, 2);
    return;
  }
  bind<Maker::kReadsJava>(env, self, index, true, [&]() -> SQLConst* {
    String text;
    if (readJavaText(env, value, text) == 0) return nullptr;
    return SQLNumConst::literal(text.data(), static_cast<uint32_t>(text.length()));
  });
}

void PreparedStatement_setString(JNIEnv* env, jobject self, jint index, jstring value) {
  if (value == nullptr) {
    PreparedStatement_setNull(env, self, index, 1);
    return;
  }
  bind<Maker::kReadsJava>(env, self, index, true, [&]() -> SQLConst* {
    // A character is one byte of the code page: a text that long is too
    // large before it is read.
    if (static_cast<uint64_t>(env->GetStringLength(value)) >= kMaxValueBytes) {
      faultResultTooLarge();
      return nullptr;
    }
    String text;
    if (readJavaText(env, value, text) == 0) return nullptr;
    return SQLCharConst::create(text.data(), text.length());
  });
}

// An error of this setter is thrown by the next native that reports the
// pending errors.
void PreparedStatement_setBytes(JNIEnv* env, jobject self, jint index, jbyteArray value) {
  if (value == nullptr) {
    PeerRef peer = lookUpPeer(env, self, PeerKind::kPreparedStatement);
    if (peer) preparedOf(peer)->setNullParameter(static_cast<uint32_t>(index) - 1u, -2);
    return;
  }
  bind<Maker::kReadsJava>(env, self, index, false, [&]() -> SQLConst* {
    const jsize n = env->GetArrayLength(value);
    jbyte* bytes = env->GetByteArrayElements(value, nullptr);
    if (bytes == nullptr) return nullptr;
    SQLConst* made = SQLBinaryConst::create(bytes, static_cast<uint64_t>(n));
    env->ReleaseByteArrayElements(value, bytes, JNI_ABORT);
    return made;
  });
}

void PreparedStatement_setDate(JNIEnv* env, jobject self, jint index, jint year, jint month, jint day) {
  bind<Maker::kReadsJava>(env, self, index, true, [&]() -> SQLConst* {
    if (!checkDate(env, year, month, day)) return nullptr;
    return SQLDateConst::create(static_cast<unsigned>(day), static_cast<unsigned>(month), static_cast<unsigned>(year));
  });
}

void PreparedStatement_setTime(JNIEnv* env, jobject self, jint index, jint hour, jint minute, jint second) {
  bind(env, self, index, true, [&]() -> SQLConst* {
    return SQLTimeConst::fromParts(static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                                   static_cast<unsigned>(second));
  });
}

void PreparedStatement_setTimestamp(JNIEnv* env, jobject self, jint index, jint year, jint month, jint day, jint hour,
                                    jint minute, jint second) {
  bind<Maker::kReadsJava>(env, self, index, true, [&]() -> SQLConst* {
    if (!checkDate(env, year, month, day)) return nullptr;
    return SQLTimeStampConst::fromParts(static_cast<unsigned>(day), static_cast<unsigned>(month),
                                        static_cast<unsigned>(year), static_cast<unsigned>(hour),
                                        static_cast<unsigned>(minute), static_cast<unsigned>(second));
  });
}

void PreparedStatement_setBooleanN(JNIEnv* env, jobject self, jint i, jboolean v) { PreparedStatement_setBoolean(env, self, i, v); }
void PreparedStatement_setShortN(JNIEnv* env, jobject self, jint i, jshort v) { PreparedStatement_setShort(env, self, i, v); }
void PreparedStatement_setIntN(JNIEnv* env, jobject self, jint i, jint v) { PreparedStatement_setInt(env, self, i, v); }
void PreparedStatement_setLongN(JNIEnv* env, jobject self, jint i, jlong v) { PreparedStatement_setLong(env, self, i, v); }
void PreparedStatement_setFloatN(JNIEnv* env, jobject self, jint i, jfloat v) { PreparedStatement_setFloat(env, self, i, v); }
void PreparedStatement_setDoubleN(JNIEnv* env, jobject self, jint i, jdouble v) { PreparedStatement_setDouble(env, self, i, v); }
void PreparedStatement_setNullN(JNIEnv* env, jobject self, jint i, jint t) { PreparedStatement_setNull(env, self, i, t); }
void PreparedStatement_setBigDecimalN(JNIEnv* env, jobject self, jint i, jstring v, jint scale) {
  PreparedStatement_setBigDecimal(env, self, i, v, scale);
}
void PreparedStatement_setStringN(JNIEnv* env, jobject self, jint i, jstring v) { PreparedStatement_setString(env, self, i, v); }
void PreparedStatement_setBytesN(JNIEnv* env, jobject self, jint i, jbyteArray v) { PreparedStatement_setBytes(env, self, i, v); }
void PreparedStatement_setDateN(JNIEnv* env, jobject self, jint i, jint y, jint m, jint d) {
  PreparedStatement_setDate(env, self, i, y, m, d);
}
void PreparedStatement_setTimeN(JNIEnv* env, jobject self, jint i, jint h, jint m, jint s) {
  PreparedStatement_setTime(env, self, i, h, m, s);
}
void PreparedStatement_setTimestampN(JNIEnv* env, jobject self, jint i, jint y, jint mo, jint d, jint h, jint mi, jint s) {
  PreparedStatement_setTimestamp(env, self, i, y, mo, d, h, mi, s);
}

void PreparedStatement_clearParameters(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kPreparedStatement);
  if (peer) preparedOf(peer)->clearParameters();
}

jboolean PreparedStatement_execute(JNIEnv* env, jobject self) {
  return runPrepared(env, self, [](SQLPreparedStatement* s) { return s->execute(); }) > 0 ? JNI_TRUE : JNI_FALSE;
}

jboolean PreparedStatement_executeN(JNIEnv* env, jobject self) { return PreparedStatement_execute(env, self); }

jint PreparedStatement_executeUpdate(JNIEnv* env, jobject self) {
  const jint r = runPrepared(env, self, [](SQLPreparedStatement* s) { return s->executeUpdate(); });
  return r < 0 ? 0 : r;
}

jint PreparedStatement_executeUpdateN(JNIEnv* env, jobject self) { return PreparedStatement_executeUpdate(env, self); }

jint PreparedStatement_executeQueryN(JNIEnv* env, jobject self) {
  const jint r = runPrepared(env, self, [](SQLPreparedStatement* s) {
    if (s->executeQuery() == 0) return jint{0};
    JNIObject* resultSet = s->resultSet();
    return resultSet != nullptr ? resultSet->handle() : jint{0};
  });
  return r < 0 ? 0 : r;
}

// A closed statement is refused as its runs are: it answers for no text.
jboolean PreparedStatement_isQueryN(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kPreparedStatement);
  if (!peer) return JNI_FALSE;
  SQLPreparedStatement* statement = preparedOf(peer);
  if (statement->isClosed() != 0) {
    throwSQLException(env, jdbcerr::kStatementClosed, "statement is closed");
    return JNI_FALSE;
  }
  return statement->isQuery() ? JNI_TRUE : JNI_FALSE;
}

// A closed statement has no cells: it answers an empty array.
jintArray PreparedStatement_parameterTypesN(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kPreparedStatement);
  if (!peer) return nullptr;
  const std::vector<int32_t> types = preparedOf(peer)->parameterJavaTypes();
  const std::vector<jint> codes(types.begin(), types.end());  // jint is no int32_t on every platform
  const auto count = static_cast<jsize>(codes.size());
  jintArray out = env->NewIntArray(count);
  if (out != nullptr && count != 0) env->SetIntArrayRegion(out, 0, count, codes.data());
  return out;
}

// executeQueryN with the first row copied into row in the same call, the
// cursor staying before it: the handle in the low 32 bits, and in the high
// ones what copyFirstRow answered (the bytes the row needs, -1 for no row,
// 0 for nothing copied). 0 when the run gave no result set.
//
// What other natives read through JNI, Java hands over: the statement's
// handle (its field "This"), the array's length (room; a wrong one ends in
// the VM's bounds error, never past the array) and whether its progress
// indicator is set. The ints Java kept back from setInt come along (see
// bindWaiting) and are bound first; when the statement then holds errors
// (those setInt would have thrown), they are thrown and nothing runs.
jlong PreparedStatement_executeQueryRowN(JNIEnv* env, jobject self, jint handle, jbyteArray row, jint room,
                                         jlong waiting, jint single, jintArray ints, jboolean reporting) {
  PeerRef peer = lookUpPeerByHandle(env, handle, PeerKind::kPreparedStatement);
  if (!peer) return 0;
  SQLPreparedStatement* statement = preparedOf(peer);
  return statement->holdingRun([&] {
    statement->installProgressIndicator(env, self, reporting != JNI_FALSE);
    jint copied = 0;
    jint result = 0;
    if (waiting == 0 || bindWaiting(env, statement, static_cast<uint64_t>(waiting), single, ints)) {
      if (statement->executeQuery() != 0) {
        if (JNIObject* resultSet = statement->resultSet()) {
          copied = copyFirstRow(env, SQLResultSet::of(resultSet), row, room);
          result = resultSet->handle();
        }
      }
    }
    statement->dropProgressContext();
    if (statement->throwPending(env) == 0 || result <= 0) return jlong{0};
    return static_cast<jlong>((static_cast<uint64_t>(static_cast<uint32_t>(copied)) << 32) |
                              static_cast<uint32_t>(result));
  });
}

void PreparedStatement_setByte(JNIEnv* env, jobject, jint, jbyte) { throwNotImplemented(env); }
void PreparedStatement_setByteN(JNIEnv* env, jobject, jint, jbyte) { throwNotImplemented(env); }
void PreparedStatement_setAsciiStream(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }
void PreparedStatement_setAsciiStreamN(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }
void PreparedStatement_setBinaryStream(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }
void PreparedStatement_setBinaryStreamN(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }
void PreparedStatement_setUnicodeStream(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }
void PreparedStatement_setUnicodeStreamN(JNIEnv* env, jobject, jint, jobject, jint) { throwNotImplemented(env); }

// The value of a column of another result set's current row. Nothing is
// bound when it has none: the reason stays pending on that result set.
void PreparedStatement_setFromRS(JNIEnv* env, jobject self, jint index, jobject rs, jint column) {
  if (rs == nullptr) {
    throwInvalidArgument(env);
    return;
  }
  PeerRef peer = lookUpPeer(env, self, PeerKind::kPreparedStatement);
  if (!peer) return;
  PeerRef source = lookUpPeer(env, rs, PeerKind::kResultSet);
  auto* resultSet = dynamic_cast<SQLResultSet*>(source.get());
  if (!source) return;
  if (resultSet == nullptr) {
    throwInvalidObject(env);
    return;
  }
  SQLConst* value;
  {
    // The value is taken under the result set's lock, which a close of
    // another thread waits for; it is bound after (a run's lock comes first).
    FastMutexLock reading(resultSet->callLock());
    value = resultSet->columnValue(column);
    if (value == nullptr) return;
    value = static_cast<SQLConst*>(value->addRef());
  }
  SQLPreparedStatement* statement = preparedOf(peer);
  statement->setParameter(static_cast<uint32_t>(index) - 1u, value);
  statement->throwPending(env);
}

}  // namespace lomasql::jni
