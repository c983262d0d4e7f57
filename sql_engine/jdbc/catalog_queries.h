// The catalog tables the metadata queries run, each a new SQLSysTable (one
// reference for the caller) over a table directory:
//  - tableListCatalog: TABLE_CAT .. REMARKS, one row per table (".dbf") and
//    view (".vw") file whose name matches a file-name pattern ('*', '?';
//    none or empty: all) and whose kind the types text names ("TABLE",
//    "VIEW" anywhere in it; none or empty: both). A pattern that is not a
//    plain name pattern (a path separator, a point) finds nothing.
//  - tableTypesCatalog: TABLE and VIEW.
//  - columnCatalog: the 18 JDBC columns and INDEX, one row per column of a
//    table in column order, the record-number column left out; with a
//    connection, a view is described by the select list of a query over it.
//  - indexCatalog: the 13 JDBC columns, MIN_PAGES and FRAGMENTATION, one row
//    per indexed column and one summary row first.
//  - typeCatalog: ten rows of the shared types, by java.sql.Types code.
// The column and index catalogs need one identifier as table name; prepare
// fails for anything else, for an unknown table and for a file that cannot
// be opened.
#pragma once

#include <cstdint>

namespace lomasql {

class SQLConnection;
class SQLSysTable;
class SQLTables;

SQLSysTable* tableListCatalog(SQLTables* tables, const char* pattern, const char* types);
SQLSysTable* tableTypesCatalog();
SQLSysTable* columnCatalog(SQLTables* tables, SQLConnection* connection, const char* table);
SQLSysTable* indexCatalog(SQLTables* tables, const char* table);
SQLSysTable* typeCatalog();

// FRAGMENTATION of an index row: the share of the used pages beyond the
// minimum, in percent (0 without pages).
uint32_t indexFragmentation(uint32_t pages, uint32_t minimumPages);

}  // namespace lomasql
