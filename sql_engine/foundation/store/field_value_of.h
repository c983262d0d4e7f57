// The field form of an SQL value: what DBFwMemo::setField stores for it.
// Contract: a query; the value is neither consumed nor changed.
#pragma once

#include "sql_engine/foundation/store/field_value.h"

namespace lomasql {

class SQLConst;

// Null (or a NULL constant): Null; BINARY: its bytes; DATE, TIME, TIMESTAMP:
// their parts (the null date gives year 0); BIT: "1" or "0"; others: their text.
FieldValue fieldValueOf(SQLConst* value);

}  // namespace lomasql
