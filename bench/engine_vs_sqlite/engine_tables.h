// The engine's tables of a bench, written through the table file without
// SQL, so that loading them is quick and not measured.
//
// Contracts: createTable takes the columns it is given; a failure ends the
// program with the engine's message (a bench has no use for half a table).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace lomasql {
class SQLColumn;
class SQLConst;
}  // namespace lomasql

namespace lomasql::bench {

// A stored column of the type code (SQLType::k...), its length and
// decimals; flags SQLColumn::kIndexed gives it an index.
SQLColumn* column(const char* name, uint32_t code, int32_t length, int32_t flags, int32_t scale = 0);

// Creates the table file name in dir and appends rows records, row(i)
// giving the values of record i in the columns' order (released here).
void createTable(const std::string& dir, const char* name, std::initializer_list<SQLColumn*> columns, int32_t rows,
                 const std::function<std::vector<SQLConst*>(int32_t)>& row);

}  // namespace lomasql::bench
