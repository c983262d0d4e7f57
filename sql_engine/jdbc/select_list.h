// The select list of the statement a result set reads, whatever kind of
// query it is: the number of columns, the item of a column, the column of a
// name. A statement that is no query answers 0, null and -1.
#pragma once

#include <cstdint>

namespace lomasql {

class SQLExpr;
class SQLStatement;

int32_t selectCountOf(SQLStatement* query);
// The item at a 0-based position (borrowed), null beyond the list.
SQLExpr* selectItemOf(SQLStatement* query, int32_t position);
// 0-based position of the first item that is a column (or column alias)
// matching name, or -1.
int32_t columnIndexOf(SQLStatement* query, const char* name);

}  // namespace lomasql
