// Load-time work of the values layer (see values_init.h).
#include "sql_engine/foundation/values/values_init.h"

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"

namespace lomasql {

namespace {

// A class that gains a static cell of shared objects needs a call here as well as in
// valuesInitialize, or its cell is left out of relocation.
void relocateValueStatics() {
  SQLType::relocateShared();
  SQLNullConst::relocateShared();
  SQLIntConst::relocateShared();
  SQLFloatConst::relocateShared();
  SQLNumConst::relocateShared();
  SQLCharConst::relocateShared();
  SQLBitConst::relocateShared();
  SQLBinaryConst::relocateShared();
  SQLDateConst::relocateShared();
  SQLTimeConst::relocateShared();
  SQLTimeStampConst::relocateShared();
}

}  // namespace

// The hook is a function-local static, so repeated calls do not register it again, and it exists
// before the first shared instance is made.
int valuesInitialize() {
  static ClsInitializer hook(relocateValueStatics);  // registered once
  // Types come first because the shared NULLs are built on them; the TIMESTAMP NULL, for example,
  // asks for SQLType::timestamp(). The chain stops at the first failure, leaving the later classes
  // without their instances.
  return SQLType::createShared() && SQLNullConst::createShared() && SQLIntConst::createShared() &&
                 SQLFloatConst::createShared() && SQLNumConst::createShared() &&
                 SQLCharConst::createShared() && SQLBitConst::createShared() &&
                 SQLBinaryConst::createShared() && SQLDateConst::createShared() &&
                 SQLTimeConst::createShared() && SQLTimeStampConst::createShared()
             ? 1
             : 0;
}

}  // namespace lomasql
