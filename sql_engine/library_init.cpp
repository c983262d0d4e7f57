// Load-time work of liblomasql: one ordered initialisation before the Java
// host can call anything, instead of static-initialisation order across
// files. Each layer that has load-time work (relocation hooks of its shared
// instances, class initialisers) provides <layer>_init.h with one function
// returning 1 on success; they run in the order below.
#include <jni.h>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/terms/foundation_init.h"

#if __has_include("sql_engine/foundation/values/values_init.h")
#include "sql_engine/foundation/values/values_init.h"
#define LOMASQL_HAS_VALUES_INIT 1
#endif
#if __has_include("sql_engine/foundation/store/store_init.h")
#include "sql_engine/foundation/store/store_init.h"
#define LOMASQL_HAS_STORE_INIT 1
#endif
#if __has_include("sql_engine/sql/sql_init.h")
#include "sql_engine/sql/sql_init.h"
#define LOMASQL_HAS_SQL_INIT 1
#endif
#if __has_include("sql_engine/jdbc/jdbc_init.h")
#include "sql_engine/jdbc/jdbc_init.h"
#define LOMASQL_HAS_JDBC_INIT 1
#endif

namespace {

void runLayer(const char* name, int (*init)()) {
  if (init() == 0) lomasql::ClsInitializer::reportFailure("initialize failed", name);
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  runLayer("foundation", lomasql::foundationInitialize);
#ifdef LOMASQL_HAS_VALUES_INIT
  runLayer("values", lomasql::valuesInitialize);
#endif
#ifdef LOMASQL_HAS_STORE_INIT
  runLayer("store", lomasql::storeInitialize);
#endif
#ifdef LOMASQL_HAS_SQL_INIT
  runLayer("sql", lomasql::sqlInitialize);
#endif
#ifdef LOMASQL_HAS_JDBC_INIT
  runLayer("jdbc", lomasql::jdbcInitialize);
#endif
  return JNI_VERSION_1_6;
}
