// Natives of the test class com.loma.sql.JdbcProbe, linked with the whole
// engine into a test copy of liblomasql: peers of every kind without the SQL
// layer behind them, and the Java text conversion both ways.
#include <jni.h>

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/jni_object.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/java_text.h"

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

}  // namespace

extern "C" {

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

}  // extern "C"
