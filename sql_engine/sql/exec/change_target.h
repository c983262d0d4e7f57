// What INSERT, UPDATE and DELETE do alike before they change a table: mark
// the table reference as the target of a change, prepare it (which opens
// the table) and check that its file may be written. A failure becomes the
// statement's pending error.
#pragma once

namespace lomasql {

class SQLStatement;
class SQLTable;

// true when the table is open and writable.
bool prepareChangeTarget(SQLStatement& statement, SQLTable* table);

}  // namespace lomasql
