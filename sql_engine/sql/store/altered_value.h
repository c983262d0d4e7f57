// The value an ALTER TABLE ... ALTER (or MODIFY) stores in the column it
// changes, for each record the rebuild copies.
// Contracts:
// - The column's own value (an ALTER without SET) is kept exactly: it is
//   stored as the new column holds it when that is the same value (the same
//   number, the same text but for the blanks at either end that a CHAR
//   column never holds, the same day and time, the same bytes or bit), and
//   otherwise the column cannot hold it. The value of a SET expression is
//   stored as an UPDATE stores it.
// - A value too large for the new column never fits: it was cut or capped.
#pragma once

#include <string>

namespace lomasql {

class SQLColumn;
class SQLConst;

// Whether column can hold value (borrowed), copied exactly when exact is
// set. When it can, *form is the value to store (a new reference) or null
// to store value as it is.
bool alteredValueForm(SQLColumn* column, SQLConst* value, bool exact, SQLConst** form);

// The value's SQL text for a message, cut to a readable length.
std::string shownValue(SQLConst* value);

}  // namespace lomasql
