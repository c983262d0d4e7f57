// The select list of the statement a result set reads, whatever kind of
// query it is: the number of columns, the item of a column, the column of a
// name, the label java.sql reports of a column and the column of a label. A
// statement that is no query answers 0, null and -1.
#pragma once

#include <cstdint>

namespace lomasql {

class SQLColumn;
class SQLExpr;
class SQLStatement;
class String;

int32_t selectCountOf(SQLStatement* query);
// The item at a 0-based position (borrowed), null beyond the list.
SQLExpr* selectItemOf(SQLStatement* query, int32_t position);
// 0-based position of the first item that is a column (or column alias)
// matching name, or -1.
int32_t columnIndexOf(SQLStatement* query, const char* name);
// The stored column an item reads: the item itself, or the column at the
// end of its chain of aliases; null for a computed item.
SQLColumn* storedColumnOf(SQLExpr* item);
// Appends an item's label (code-page text) to out: the name an AS gave it,
// else the name of the stored column it reads (without the qualifier written
// before it), else its SQL text (an aggregate, an expression, a constant).
void appendLabelOf(SQLExpr* item, String& out);
// 0-based position of the first item whose label is the code-page text
// label, compared without regard to case, or -1 (also for an empty label).
int32_t labelIndexOf(SQLStatement* query, const char* label);

}  // namespace lomasql
