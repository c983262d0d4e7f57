// Load-time work of the SQL layer (see sql_init.h).
#include "sql_engine/sql/sql_init.h"

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/sql/exec/run_cancel.h"
#include "sql_engine/sql/expr/system_value.h"
#include "sql_engine/sql/parser/sql_parser.h"

namespace lomasql {

namespace {

// Each class of the layer that keeps shared nodes in static pointers adds
// its relocation here, and its creation to sqlInitialize() (or registers a
// hook of its own when it makes them, as the parser's operator table does).
void relocateSqlStatics() { SQLSysConst::relocateShared(); }

}  // namespace

int sqlInitialize() {
  static ClsInitializer hook(relocateSqlStatics);  // registered once
  // A statement that takes the heap past its limit is stopped and fails.
  Heap::hpSetLimitHook(run_cancel::stopRunAtHeapLimit);
  SQLParser::installQueryGrammar();
  return SQLSysConst::createShared() != 0 && makeParserOperators() != 0 ? 1 : 0;
}

}  // namespace lomasql
