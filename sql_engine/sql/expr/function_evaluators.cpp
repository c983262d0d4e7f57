// The timestamp evaluators (see function_evaluators.h); the evaluators by
// kind are generated from function_kinds.tsv into function_node.cpp.
#include "sql_engine/sql/expr/function_evaluators.h"

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

namespace {

// Maps an interval unit and a direction to the routine that does the datetime arithmetic, and maps
// such a routine back to its unit. Both ways use one constant table indexed by unit number:
// timestampEvaluator reads a function pointer out of a row, and timestampUnitOf searches the rows
// for a pointer. The evaluator alone therefore identifies the unit, whose name timestampUnitName
// then gives.
struct TimestampUnit {
  const char* name;
  FunctionEvaluator add;   // the datetime v[1] moved by the count v[0]
  FunctionEvaluator diff;  // v[1] minus v[0] in the unit
};

// The row position is the unit number, so the rows must stay in this order: unit 3 has to be DAY.
// The lambdas capture nothing, which lets them convert to plain function pointers.
constexpr TimestampUnit kUnits[kTimestampUnitCount] = {
    {"SECOND", [](SQLConst* const* v) { return v[1]->addSecond(v[0]); },
     [](SQLConst* const* v) { return v[1]->diffSecond(v[0]); }},
    {"MINUTE", [](SQLConst* const* v) { return v[1]->addMinute(v[0]); },
     [](SQLConst* const* v) { return v[1]->diffMinute(v[0]); }},
    {"HOUR", [](SQLConst* const* v) { return v[1]->addHour(v[0]); },
     [](SQLConst* const* v) { return v[1]->diffHour(v[0]); }},
    {"DAY", [](SQLConst* const* v) { return v[1]->addDay(v[0]); },
     [](SQLConst* const* v) { return v[1]->diffDay(v[0]); }},
    {"WEEK", [](SQLConst* const* v) { return v[1]->addWeek(v[0]); },
     [](SQLConst* const* v) { return v[1]->diffWeek(v[0]); }},
    {"MONTH", [](SQLConst* const* v) { return v[1]->addMonth(v[0]); },
     [](SQLConst* const* v) { return v[1]->diffMonth(v[0]); }},
    {"QUARTER", [](SQLConst* const* v) { return v[1]->addQuarter(v[0]); },
     [](SQLConst* const* v) { return v[1]->diffQuarter(v[0]); }},
    {"YEAR", [](SQLConst* const* v) { return v[1]->addYear(v[0]); },
     [](SQLConst* const* v) { return v[1]->diffYear(v[0]); }},
};

}  // namespace

FunctionEvaluator timestampEvaluator(bool add, int32_t unit) {
  if (unit < 0 || unit >= kTimestampUnitCount) return nullptr;
  return add ? kUnits[unit].add : kUnits[unit].diff;
}

// Finds the unit by pointer identity in either column, so DAY's add and DAY's diff both give 3;
// the direction is not reported.
int32_t timestampUnitOf(FunctionEvaluator evaluator) {
  if (evaluator == nullptr) return -1;
  for (int32_t i = 0; i < kTimestampUnitCount; ++i) {
    if (kUnits[i].add == evaluator || kUnits[i].diff == evaluator) return i;
  }
  return -1;
}

const char* timestampUnitName(int32_t unit) {
  return unit >= 0 && unit < kTimestampUnitCount ? kUnits[unit].name : "???";
}

}  // namespace lomasql
