// The evaluators of function nodes: the routine a fixed-arity node calls
// with its arguments' values. An evaluator is chosen once, when the node is
// made, so evaluation is one direct call without a dispatch on the kind.
// Contract: an evaluator takes over one reference to each value (values[0]
// is the receiver of the value operation, the others its parameters; the
// timestamp evaluators apply their operation to values[1] with values[0] as
// the parameter) and returns a new reference or null.
#pragma once

#include <cstdint>

namespace lomasql {

class SQLConst;

using FunctionEvaluator = SQLConst* (*)(SQLConst* const* values);

// The evaluator of a node of arity 1..4 and that kind; null for a kind that
// no node of that arity evaluates.
FunctionEvaluator evaluatorForKind(int32_t arity, int32_t kind);

// The eight interval units SQL_TSI_SECOND .. SQL_TSI_YEAR, in the order of
// their system-value kinds 5..12.
inline constexpr int32_t kTimestampUnitCount = 8;
// TIMESTAMPADD (add = true) or TIMESTAMPDIFF by unit 0..7; null outside.
FunctionEvaluator timestampEvaluator(bool add, int32_t unit);
// The unit 0..7 of a timestamp evaluator, -1 for any other evaluator.
int32_t timestampUnitOf(FunctionEvaluator evaluator);
// "SECOND" .. "YEAR" for units 0..7, "???" outside.
const char* timestampUnitName(int32_t unit);

}  // namespace lomasql
