// Natives of the test class com.loma.sql.JdbcProbe, linked with the whole
// engine into a test copy of liblomasql: peers of every kind without the SQL
// layer behind them, a result set over values of every type, a database
// metadata peer over a directory, and the Java text conversion both ways.
#include <jni.h>

#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/jni_object.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"
#include "sql_engine/jdbc/catalog_table.h"
#include "sql_engine/jdbc/database_meta_data_peer.h"
#include "sql_engine/jdbc/java_text.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/sql/store/table_directory.h"

using namespace lomasql;

namespace {

int g_alive = 0;  // fake peers alive; changed only inside the guard

class FakePeer : public JNIObject {
 public:
  explicit FakePeer(int kind) : kind_(kind) { ++g_alive; }
  ~FakePeer() override { --g_alive; }
  JNIObject* asDriverPeer() override { return kind_ == 0 ? this : nullptr; }
  JNIObject* asConnectionPeer() override { return kind_ == 1 ? this : nullptr; }
  JNIObject* asStmtPeer() override { return kind_ == 2 ? this : nullptr; }
  JNIObject* asPreparedStatementPeer() override { return kind_ == 3 ? this : nullptr; }
  JNIObject* asResultSetPeer() override { return kind_ == 4 ? this : nullptr; }
  JNIObject* asResultSetMetaDataPeer() override { return kind_ == 5 ? this : nullptr; }
  JNIObject* asDatabaseMetaDataPeer() override { return kind_ == 6 ? this : nullptr; }

 private:
  int kind_;
};

// A query of one column per value type (I INTEGER, N NUMERIC, F FLOAT,
// C CHAR, D DATE, T TIME, TS TIMESTAMP, B BIT, X BINARY, V INTEGER) and
// three rows: ordinary values, NULLs and empty values, and edge values.
// Column V holds no value at all in the first two rows.
class ValueRows : public SQLSysTable {
 public:
  ValueRows() : SQLSysTable(nullptr) { defineColumns(); }
  int first() override {
    row_ = 0;
    return 1;
  }
  int next() override { return ++row_ < 3 ? 1 : 0; }
  SQLConst* columnValue(int32_t i) override {
    static const uint8_t bytes[] = {0x01, 0xFF};
    static const uint8_t edge[] = {0x00, 0x20, 0x7F};
    switch (row_ * 16 + i) {
      case 0: return SQLIntConst::fromInt(42);
      case 1: return SQLNumConst::fromString("-5.5", 0);
      case 2: return SQLFloatConst::fromDouble(2.75);
      case 3: return SQLCharConst::create("M\x81ller", 6);
      case 4: return SQLDateConst::create(17, 5, 1980);
      case 5: return SQLTimeConst::fromParts(13, 45, 30);
      case 6: return SQLTimeStampConst::fromParts(29, 2, 2020, 23, 59, 58);
      case 7: return SQLBitConst::fromInt(1);
      case 8: return SQLBinaryConst::create(bytes, 2);
      case 16: return shared(SQLIntConst::nullValue());
      case 17: return shared(SQLNumConst::nullValue());
      case 18: return shared(SQLFloatConst::nullValue());
      case 19: return shared(SQLCharConst::empty());
      case 20: return shared(SQLDateConst::nullValue());
      case 21: return shared(SQLTimeConst::nullValue());
      case 22: return shared(SQLTimeStampConst::nullValue());
      case 23: return shared(SQLBitConst::nullValue());
      case 24: return shared(SQLBinaryConst::empty());
      case 32: return SQLIntConst::fromInt(256);
      case 33: return SQLNumConst::fromString("3000000000", 0);
      case 34: return SQLFloatConst::fromDouble(-70000.75);
      case 35: return SQLCharConst::create(" -123abc", 8);
      case 36: return SQLDateConst::create(1, 1, 1900);
      case 37: return SQLTimeConst::fromParts(0, 0, 0);
      case 38: return SQLTimeStampConst::fromParts(1, 1, 1970, 0, 0, 1);
      case 39: return SQLBitConst::fromInt(0);
      case 40: return SQLBinaryConst::create(edge, 3);
      case 41: return SQLIntConst::fromInt(70000);
      default: return nullptr;
    }
  }

 protected:
  void defineColumns() override {
    addColumn("I", SQLType::integer10());
    addColumn("N", SQLType::numeric15_4());
    addColumn("F", SQLType::floatType());
    addColumn("C", SQLType::char255());
    addColumn("D", SQLType::date());
    addColumn("T", SQLType::time());
    addColumn("TS", SQLType::timestamp());
    addColumn("B", SQLType::bit());
    addColumn("X", SQLType::binary255());
    addColumn("V", SQLType::integer5());
  }

 private:
  static SQLConst* shared(SQLConst* value) { return static_cast<SQLConst*>(value->addRef()); }
  int32_t row_ = 0;
};

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_loma_sql_JdbcProbe_newValueResultSet(JNIEnv*, jclass) {
  JniFrame frame;
  auto* query = new ValueRows();
  if (query->prepare() == 0 || query->execute() == 0) {
    SQLTerm::release(query);
    return 0;
  }
  auto* rs = new SQLResultSet();
  rs->open(query);
  jint handle = rs->handle();
  SQLTerm::release(rs);
  return handle;
}

// A metadata peer over a directory, as a connection to it would make; Java
// holds the only reference.
JNIEXPORT jint JNICALL Java_com_loma_sql_JdbcProbe_newMetaData(JNIEnv* env, jclass, jstring directory, jstring url) {
  JniFrame frame;
  const char* dir = env->GetStringUTFChars(directory, nullptr);
  const char* text = env->GetStringUTFChars(url, nullptr);
  auto* tables = new SQLTables(dir, 300, nullptr);
  auto* metaData = new SQLDatabaseMetaData(tables, text);
  SQLTerm::release(tables);
  env->ReleaseStringUTFChars(directory, dir);
  env->ReleaseStringUTFChars(url, text);
  jint handle = metaData->handle();
  SQLTerm::release(metaData);
  return handle;
}

// kind: 0 driver, 1 connection, 2 statement, 3 prepared statement, 4 result
// set, 5 result set metadata, 6 database metadata. Java holds the only reference.
JNIEXPORT jint JNICALL Java_com_loma_sql_JdbcProbe_newPeer(JNIEnv*, jclass, jint kind) {
  JniFrame frame;
  FakePeer* peer = new FakePeer(kind);
  jint handle = peer->handle();
  SQLTerm::release(peer);
  return handle;
}

JNIEXPORT jint JNICALL Java_com_loma_sql_JdbcProbe_peersAlive(JNIEnv*, jclass) {
  JniFrame frame;
  return g_alive;
}

JNIEXPORT jbyteArray JNICALL Java_com_loma_sql_JdbcProbe_toCodePage(JNIEnv* env, jclass, jstring text) {
  JniFrame frame;
  String converted;
  if (readJavaText(env, text, converted) == 0) return nullptr;
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(converted.length()));
  if (bytes != nullptr) {
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(converted.length()),
                            reinterpret_cast<const jbyte*>(converted.data()));
  }
  return bytes;
}

JNIEXPORT jstring JNICALL Java_com_loma_sql_JdbcProbe_fromCodePage(JNIEnv* env, jclass, jbyteArray bytes) {
  JniFrame frame;
  jsize n = env->GetArrayLength(bytes);
  String text;
  for (jsize i = 0; i < n; ++i) {
    jbyte b = 0;
    env->GetByteArrayRegion(bytes, i, 1, &b);
    text.appendChar(static_cast<char>(b));
  }
  return newJavaString(env, text.data());
}

// From now on the n-th write to a file fails as on a full disk; 0: none.
JNIEXPORT void JNICALL Java_com_loma_sql_JdbcProbe_failWrite(JNIEnv*, jclass, jint n) {
  if (n > 0) {
    file_faults::arm(file_faults::kWrite, n, false);
  } else {
    file_faults::disarm();
  }
}

}  // extern "C"
