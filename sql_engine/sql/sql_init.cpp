// Load-time work of the SQL layer (see sql_init.h).
#include "sql_engine/sql/sql_init.h"

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/sql/expr/system_value.h"

namespace lomasql {

namespace {

// Each class of the layer that keeps shared nodes in static pointers adds
// its relocation here, and its creation to sqlInitialize().
void relocateSqlStatics() { SQLSysConst::relocateShared(); }

}  // namespace

int sqlInitialize() {
  static ClsInitializer hook(relocateSqlStatics);  // registered once
  return SQLSysConst::createShared();
}

}  // namespace lomasql
