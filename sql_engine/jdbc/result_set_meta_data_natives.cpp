// Bodies of the ResultSetMetaData natives: the select list of the result
// set's query, column by column (1-based). A column that does not exist, or
// a result set that is closed, gives the empty answer (0, false, "", and
// true for isReadOnly); only a missing peer throws ("invalid object").
// Names and labels are engine text in code page 850 and reach Java
// converted; every column is reported nullable, as the column catalog
// reports it.
#include "sql_engine/jdbc/jni_natives.h"

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_expr.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/jdbc/peer_lookup.h"
#include "sql_engine/jdbc/result_set_meta_data_peer.h"
#include "sql_engine/jdbc/select_list.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql::jni {
namespace {

constexpr int32_t kJavaInteger = 4;  // java.sql.Types codes
constexpr int32_t kJavaDate = 91;
constexpr int32_t kJavaTime = 92;
constexpr int32_t kJavaTimestamp = 93;
constexpr int32_t kLongestMemo = 65535;  // characters of a memo, as a TEXT column holds them
constexpr jint kColumnNoNulls = 0;
constexpr jint kColumnNullable = 1;

// The peer for one native call, with its lock held: the result set's open
// or close on another thread waits for the call.
class MetaDataCall {
 public:
  MetaDataCall(JNIEnv* env, jobject self)
      : peer_(lookUpPeer(env, self, PeerKind::kResultSetMetaData)),
        metaData_(dynamic_cast<SQLResultSetMetaData*>(peer_.get())) {
    if (peer_ && metaData_ == nullptr) throwInvalidObject(env);  // a peer of another build
    if (metaData_ != nullptr) metaData_->callLock().enter();
  }
  ~MetaDataCall() {
    if (metaData_ != nullptr) metaData_->callLock().leave();
  }
  MetaDataCall(const MetaDataCall&) = delete;
  MetaDataCall& operator=(const MetaDataCall&) = delete;
  explicit operator bool() const { return metaData_ != nullptr; }
  SQLResultSetMetaData* operator->() const { return metaData_; }

 private:
  PeerRef peer_;
  SQLResultSetMetaData* metaData_;  // the peer, when it is one of this library
};

// The length of the java.sql text of a date, time or timestamp:
// yyyy-mm-dd, hh:mm:ss and yyyy-mm-dd hh:mm:ss (the engine keeps no
// fraction of a second); 0 for any other java.sql.Types code.
int32_t dateTimeTextLength(int32_t javaType) {
  switch (javaType) {
    case kJavaDate: return 10;
    case kJavaTime: return 8;
    case kJavaTimestamp: return 19;
    default: return 0;
  }
}

// A column's precision as java.sql reads it: its type's length, and where
// the type keeps none (dates and times, BIT, a computed FLOAT or TEXT) the
// length of its values' longest text, as getTypeInfo gives it.
int32_t precisionOf(const MetaDataCall& call, jint column) {
  SQLType* type = call->itemType(column);
  if (type == nullptr) return 0;
  int32_t length = 0;
  const int32_t javaType = type->javaType(&length, nullptr);
  if (length != 0) return length;
  if (const int32_t text = dateTimeTextLength(javaType)) return text;
  return type->code() == SQLType::kText ? kLongestMemo : type->displaySize();
}

// A select item's label as JDBC gives it (appendLabelOf).
jstring labelOf(JNIEnv* env, SQLExpr* item) {
  String text;
  appendLabelOf(item, text);
  return newJavaString(env, text.data());
}

}  // namespace

jint ResultSetMetaData_getColumnCount(JNIEnv* env, jobject self) {
  MetaDataCall call(env, self);
  return call ? call->columnCount() : 0;
}

jstring ResultSetMetaData_getColumnLabel(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  return call ? labelOf(env, call->item(column)) : nullptr;
}

// The name of the stored column an item reads (also under an AS); the
// label of a computed item.
jstring ResultSetMetaData_getColumnName(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  if (!call) return nullptr;
  SQLExpr* item = call->item(column);
  SQLColumn* stored = storedColumnOf(item);
  return stored != nullptr ? newJavaString(env, stored->name()) : labelOf(env, item);
}

// The table of the stored column an item reads (not the correlation name
// the query gave it); empty for a computed item.
jstring ResultSetMetaData_getTableName(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  if (!call) return nullptr;
  SQLColumn* stored = storedColumnOf(call->item(column));
  SQLTable* table = stored != nullptr ? stored->tableObject() : nullptr;
  // The table's own name: an iterator's name() is the correlation name.
  return newJavaString(env, table != nullptr ? table->SQLTable::name() : "");
}

jstring ResultSetMetaData_getCatalogName(JNIEnv* env, jobject self, jint) {
  return peerExists(env, self, PeerKind::kResultSetMetaData) ? env->NewStringUTF("") : nullptr;
}

jstring ResultSetMetaData_getSchemaName(JNIEnv* env, jobject self, jint) {
  return peerExists(env, self, PeerKind::kResultSetMetaData) ? env->NewStringUTF("") : nullptr;
}

jint ResultSetMetaData_getColumnType(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  if (!call) return 0;
  int32_t precision = 0, scale = 0;
  return call->typeInfo(column, &precision, &scale);
}

// The type's name as getTypeInfo lists it for the getColumnType code: a
// NUMERIC without decimals that reads as an INTEGER is named INTEGER.
jstring ResultSetMetaData_getColumnTypeName(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  if (!call) return nullptr;
  SQLType* type = call->itemType(column);
  int32_t precision = 0, scale = 0;
  if (type != nullptr && call->typeInfo(column, &precision, &scale) == kJavaInteger) return env->NewStringUTF("INTEGER");
  const char* name = type != nullptr ? type->name() : nullptr;
  return env->NewStringUTF(name != nullptr ? name : "");
}

jint ResultSetMetaData_getPrecision(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  return call ? precisionOf(call, column) : 0;
}

jint ResultSetMetaData_getScale(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  int32_t precision = 0, scale = 0;
  if (call) call->typeInfo(column, &precision, &scale);
  return scale;
}

jint ResultSetMetaData_getColumnDisplaySize(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  if (!call) return 0;
  SQLType* type = call->itemType(column);
  if (type == nullptr) return 0;
  // Dates and times show as their java.sql texts.
  const int32_t text = dateTimeTextLength(type->javaType(nullptr, nullptr));
  return text != 0 ? text : type->displaySize();
}

jboolean ResultSetMetaData_isSigned(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  if (!call) return JNI_FALSE;
  SQLType* type = call->itemType(column);
  return type != nullptr && type->isNumericClass() ? JNI_TRUE : JNI_FALSE;
}

jboolean ResultSetMetaData_isAutoIncrement(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  if (!call) return JNI_FALSE;
  SQLColumn* item = call->columnItem(column);
  return item != nullptr && item->isReadOnlyKey() ? JNI_TRUE : JNI_FALSE;
}

jboolean ResultSetMetaData_isReadOnly(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  if (!call) return JNI_FALSE;
  SQLColumn* item = call->columnItem(column);
  return item == nullptr || item->isReadOnly() ? JNI_TRUE : JNI_FALSE;
}

jboolean ResultSetMetaData_isWritable(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  if (!call) return JNI_FALSE;
  SQLColumn* item = call->columnItem(column);
  return item != nullptr && !item->isReadOnly() ? JNI_TRUE : JNI_FALSE;
}

jboolean ResultSetMetaData_isDefinitelyWritable(JNIEnv* env, jobject self, jint column) {
  return ResultSetMetaData_isWritable(env, self, column);
}

jboolean ResultSetMetaData_isSearchable(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  if (!call) return JNI_FALSE;
  SQLExpr* item = call->item(column);
  return item != nullptr && item->containsAggregate() == 0 ? JNI_TRUE : JNI_FALSE;
}

jboolean ResultSetMetaData_isCaseSensitive(JNIEnv* env, jobject self, jint) {
  peerExists(env, self, PeerKind::kResultSetMetaData);
  return JNI_FALSE;
}

jboolean ResultSetMetaData_isCurrency(JNIEnv* env, jobject self, jint) {
  peerExists(env, self, PeerKind::kResultSetMetaData);
  return JNI_FALSE;
}

jint ResultSetMetaData_isNullable(JNIEnv* env, jobject self, jint column) {
  MetaDataCall call(env, self);
  if (!call) return kColumnNoNulls;
  return call->item(column) != nullptr ? kColumnNullable : kColumnNoNulls;
}

}  // namespace lomasql::jni
