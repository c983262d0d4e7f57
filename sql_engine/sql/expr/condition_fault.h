// The error a condition meets while it is tested: a subquery that fails to
// run. test() answers only true or false, so the error waits in a
// per-thread cell until the statement walking the rows takes it and fails
// with it, instead of reading the condition's answer as a result.
// Contract: the statement clears the cell before it tests rows and, after
// each test, fails with takeConditionError() when it gives an error. While
// an error is pending, subquery predicates answer false at once.
#pragma once

#include "sql_engine/foundation/terms/sql_err.h"

namespace lomasql {

// Keeps a copy of error (the first one wins until taken).
void setConditionError(const SQLErr* error);
// The pending error as a new SQLErr (the caller owns it), or null; clears.
SQLErr* takeConditionError();
bool conditionErrorPending();
void clearConditionError();

}  // namespace lomasql
