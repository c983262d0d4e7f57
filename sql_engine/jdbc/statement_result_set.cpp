// The statement's result set link, until the result set peer is built: no
// peer is made, so a query answers no result set.
#include "sql_engine/jdbc/statement_result_set.h"

#include "sql_engine/foundation/terms/jni_object.h"
#include "sql_engine/sql/exec/sql_statement.h"

namespace lomasql {

JNIObject* newResultSetPeer(SQLStmt*) { return nullptr; }

void openResultSetPeer(JNIObject*, SQLStatement* query) { SQLTerm::release(query); }

void closeResultSetPeer(JNIObject*) {}

}  // namespace lomasql
