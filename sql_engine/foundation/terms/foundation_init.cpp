// Ordered initialisation of the foundation.
#include "sql_engine/foundation/terms/foundation_init.h"

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/text/text_functions.h"

namespace lomasql {

int foundationInitialize() {
  Heap::initialize();
  // The character tables come before any class initialiser that might
  // compare texts.
  initCharTables();
  jniInit();
  return 1;
}

}  // namespace lomasql
