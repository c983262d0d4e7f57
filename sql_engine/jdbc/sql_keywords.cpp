// The engine's keyword list and the SQL-92 reserved words, and the keyword
// answer made from them. The engine list keeps its own order (not fully
// alphabetical: BLOB before BIT, LKT before BY), which is the answer's order.
#include "sql_engine/jdbc/sql_keywords.h"

#include <cstring>

#include "sql_engine/foundation/text/string.h"

namespace lomasql {
namespace {

// Builds one comma-separated string of the engine's words that SQL-92 does not reserve. Two
// constant tables feed it: the outer loop walks the engine's words in their stored order, and a
// lookup in the reserved table drops the matches. Nothing is cached, so each call makes the text
// afresh in the caller's String and shares no changing state.
constexpr const char* kEngineKeywords[] = {
    "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTOINCREMENT", "AVG", "B", "BEGIN", "BETWEEN", "BINARY",
    "BLOB", "BIT", "LKT", "BY", "CAST", "CHAR", "CLOB", "COLUMN", "COMMIT", "COUNT", "CREATE", "CURRENT", "D",
    "DATE", "DBASE", "DELETE", "DESC", "DISTINCT", "DROP", "ENCODED", "END", "EXISTS", "FALSE", "FLOAT", "FN",
    "FROM", "GROUP", "HAVING", "IMAGE", "IN", "INDEX", "INSERT", "INT", "INTEGER", "INTO", "KEY", "LIKE", "MAX",
    "MIN", "MODIFY", "MONEY", "NOT", "NUM", "NUMERIC", "OR", "ORDER", "PACK", "PRIMARY", "REINDEX", "RESTORE",
    "ROLLBACK", "SELECT", "SET", "SMALLINT", "SOME", "SQL_TSI_DAY", "SQL_TSI_HOUR", "SQL_TSI_MINUTE",
    "SQL_TSI_MONTH", "SQL_TSI_QUARTER", "SQL_TSI_SECOND", "SQL_TSI_WEEK", "SQL_TSI_YEAR", "SUM", "T", "TABLE",
    "TEXT", "TIME", "TIMESTAMP", "TINYINT", "TRANS", "TRANSACTION", "TRUE", "TS", "UNION", "UNIQUE", "UPDATE",
    "VALUES", "VARBINARY", "VARCHAR", "VERIFY", "VIEW", "WHERE", "X",
};

// Serves only as a filter: a word here changes the answer only if the engine's table spells it
// identically, so ABSOLUTE has no effect while ADD removes a word.
constexpr const char* kSql92Reserved[] = {
    "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS", "ASC", "ASSERTION", "AT",
    "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH", "BY", "CASCADE", "CASCADED", "CASE",
    "CAST", "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH", "CHARACTER_LENGTH", "CHECK", "CLOSE", "COALESCE",
    "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTINUE",
    "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_USER", "CURSOR",
    "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE",
    "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DOMAIN", "DOUBLE", "DROP", "ELSE",
    "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT",
    "FALSE", "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND", "FROM", "FULL", "GET", "GLOBAL", "GO", "GOTO",
    "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IMMEDIATE", "IN", "INDICATOR", "INITIALLY", "INNER", "INPUT",
    "INSENSITIVE", "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISOLATION", "KEY",
    "LANGUAGE", "LAST", "LEADING", "LEFT", "LEVEL", "LIKE", "LOCAL", "LOWER", "MATCH", "MAX", "MIN", "MINUTE",
    "MODULE", "MONTH", "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEXT", "NO", "NOT", "NULL", "NULLIF", "NUMERIC",
    "OCTET_LENGTH", "OF", "ON", "ONLY", "OPEN", "OPTION", "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PARTIAL",
    "POSITION", "PRECISION", "PREPARE", "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC",
    "READ", "REAL", "REFERENCES", "RELATIVE", "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROWS", "SCHEMA",
    "SCROLL", "SECOND", "SECTION", "SELECT", "SESSION", "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SQL",
    "SQLCODE", "SQLERROR", "SQLSTATE", "SUBSTRING", "SUM", "SYSTEM_USER", "TABLE", "TEMPORARY", "THEN", "TIME",
    "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATION",
    "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE", "USER", "USING", "VALUE", "VALUES",
    "VARCHAR", "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE", "WITH", "WORK", "WRITE", "YEAR", "ZONE",
};

// Pins the word count at build time. A comma lost between two literals would join them ("BIT"
// "LKT" becomes "BITLKT") and still compile, but the count would drop to 96 and stop here. Change
// the number along with the table.
static_assert(sizeof kEngineKeywords / sizeof kEngineKeywords[0] == 97);
static_assert(sizeof kSql92Reserved / sizeof kSql92Reserved[0] == 222);

// Exact, case-sensitive match by linear scan; word must not be null. The table is not in strcmp
// order (CHAR_LENGTH stands before CHARACTER_LENGTH), so a binary search could miss words.
bool isSql92Reserved(const char* word) {
  for (const char* reserved : kSql92Reserved) {
    if (std::strcmp(reserved, word) == 0) return true;
  }
  return false;
}

}  // namespace

void sqlKeywordsAnswer(String& out) {
  // Earlier text has to go first, because the loop takes a non-zero length to mean that a word was
  // already written.
  out.assignText(nullptr);
  for (const char* word : kEngineKeywords) {
    if (isSql92Reserved(word)) continue;
    // Testing the length rather than the position avoids a leading comma: ADD through ASC are all
    // skipped, so AUTOINCREMENT comes first without one, then AVG is skipped and B follows, giving
    // "AUTOINCREMENT,B".
    if (out.length() != 0) out.appendChar(',');
    out.append(word);
  }
}

}  // namespace lomasql
