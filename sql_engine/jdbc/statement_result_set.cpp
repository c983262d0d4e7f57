// The statement's result set link: the statement's one result set peer,
// opened on each query it runs and closed when the next run begins.
#include "sql_engine/jdbc/statement_result_set.h"

#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/sql/exec/sql_statement.h"

namespace lomasql {

JNIObject* newResultSetPeer(SQLStmt*) { return new SQLResultSet(); }

namespace {

// The statement's peer, made by newResultSetPeer above: an SQLResultSet
// whenever it answers as a result set, so no run-time type check is needed.
SQLResultSet* asResultSet(JNIObject* object) {
  return object != nullptr ? static_cast<SQLResultSet*>(object->asResultSetPeer()) : nullptr;
}

}  // namespace

void openResultSetPeer(JNIObject* resultSet, SQLStatement* query) {
  SQLResultSet* peer = asResultSet(resultSet);
  if (peer == nullptr) {
    SQLTerm::release(query);
    return;
  }
  peer->open(query);
}

void closeResultSetPeer(JNIObject* resultSet) {
  if (SQLResultSet* peer = asResultSet(resultSet)) peer->close();
}

}  // namespace lomasql
