// Load-time work of liblomasql: one ordered initialisation before the Java
// host can call anything, instead of static-initialisation order across
// files. Each layer that has load-time work (relocation hooks of its shared
// instances, class initialisers) provides <layer>_init.h with one function
// returning 1 on success; they run in the order below.
#include <jni.h>
#ifdef _WIN32
#include <windows.h>
#endif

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

void initializeLayers() {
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
}

}  // namespace

#ifdef _WIN32
// The DLL exports the natives of the contract list and nothing else, so its
// load-time work runs from its entry point: after the runtime's static
// constructors of every file, before LoadLibrary returns to the JVM. The
// layers only allocate and fill tables (no thread, no library load), which
// is safe under the loader's lock.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) initializeLayers();
  return TRUE;
}
#else
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  initializeLayers();
  return JNI_VERSION_1_6;
}
#endif
