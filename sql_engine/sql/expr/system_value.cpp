// The shared system value and interval unit nodes.
#include "sql_engine/sql/expr/system_value.h"

#include <mutex>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/calendar_date.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"

namespace lomasql {

namespace {

// Slots are indexed by kind and filled together on the first lookup through of(), which then hands
// out the stored pointer. The kUser slot stays null, since createShared skips that kind. The heap
// may move the nodes, so relocateShared has to visit every slot.
SQLSysConst* g_nodes[SQLSysConst::kKinds] = {};  // one shared node per kind

// Guards the first creation. A function's static: the Windows build's
// std::mutex (over winpthreads) cannot be made at compile time, and a
// namespace-scope one would run code when the library is loaded.
std::mutex& createLock() {
  static std::mutex lock;
  return lock;
}

// Indexed by kind, so the order here must match the kind constants.
const char* const kTexts[SQLSysConst::kKinds] = {
    "CURDATE()",      "CURTIME()",     "NOW()",          "USER",          "RAND()",
    "SQL_TSI_SECOND", "SQL_TSI_MINUTE", "SQL_TSI_HOUR",  "SQL_TSI_DAY",   "SQL_TSI_WEEK",
    "SQL_TSI_MONTH",  "SQL_TSI_QUARTER", "SQL_TSI_YEAR"};

SQLType* typeOf(int32_t kind) {
  switch (kind) {
    case SQLSysConst::kCurDate: return SQLType::date();
    case SQLSysConst::kCurTime: return SQLType::time();
    case SQLSysConst::kNow: return SQLType::timestamp();
    case SQLSysConst::kUser: return SQLType::char255();
    case SQLSysConst::kRand: return SQLType::floatType();
    // The interval units are tested as one range, so their constants must stay contiguous from
    // kSecond to kYear.
    default: return kind >= SQLSysConst::kSecond && kind <= SQLSysConst::kYear ? SQLType::interval() : nullptr;
  }
}

}  // namespace

SQLSysConst::SQLSysConst(int32_t kind) : kind_(kind) {
  SQLType* type = typeOf(kind);
  if (type != nullptr) type->addRef();
  setType(type);
}

int SQLSysConst::createShared() {
  std::lock_guard<std::mutex> lock(createLock());
  for (int32_t kind = 0; kind < kKinds; ++kind) {
    // Skipping filled slots makes a repeated call harmless: a thread that waited for the lock
    // creates nothing twice.
    if (kind == kUser || g_nodes[kind] != nullptr) continue;
    g_nodes[kind] = new SQLSysConst(kind);
  }
  return 1;
}

void SQLSysConst::relocateShared() {
  // Bound by reference so that hpRelocate gets the address of the slot itself, not of a copy of
  // the pointer.
  for (SQLSysConst*& node : g_nodes) Heap::hpRelocate(&node);
}

SQLSysConst* SQLSysConst::of(int32_t kind) {
  // kUser is refused before the null test below, as its empty slot would otherwise call
  // createShared on every lookup.
  if (kind < 0 || kind >= kKinds || kind == kUser) return nullptr;
  if (g_nodes[kind] == nullptr) createShared();
  return g_nodes[kind];
}

int SQLSysConst::toSQL(String& out) {
  out.append(kind_ >= 0 && kind_ < kKinds ? kTexts[kind_] : "???");
  return 1;
}

int SQLSysConst::compare(SQLExpr* other) {
  SQLSysConst* s = other != nullptr ? other->asSysConst() : nullptr;
  // Two system values order by kind, equal kinds giving 0; null or any other expression gives 1.
  return s != nullptr ? kind_ - s->kind_ : 1;
}

SQLConst* SQLSysConst::evaluate() {
  switch (kind_) {
    case kCurDate: {
      Date date;
      date.today();
      return SQLDateConst::fromDate(date);
    }
    case kCurTime: return SQLTimeConst::currentTime();
    case kNow: return SQLTimeStampConst::currentTimestamp();
    case kRand: return SQLFloatConst::fromDouble(static_cast<double>(nextRandom()));
    // USER and the interval units have no value here, so callers must expect null.
    default: return nullptr;
  }
}

SQLExpr* SQLSysConst::bind(SQLTerms* /*variables*/, SQLTerms* /*tables*/, int /*flag*/) {
  addRef();
  return this;
}

int32_t SQLSysConst::nextRandom() {
  // Each thread starts from 1 and so draws the same sequence: the first state is 2745024, which
  // yields 41.
  thread_local uint32_t state = 1;
  state = state * 214013u + 2531011u;
  // Keeps bits 16 to 30, so results run from 0 to 32767 and RAND() returns whole numbers.
  return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

}  // namespace lomasql
