// The statement's result set link: the statement's one result set peer,
// opened on each query it runs and closed when the next run begins.
#include "sql_engine/jdbc/statement_result_set.h"

#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/sql/exec/sql_statement.h"

namespace lomasql {

JNIObject* newResultSetPeer(SQLStmt*) { return new SQLResultSet(); }

void openResultSetPeer(JNIObject* resultSet, SQLStatement* query) {
  SQLResultSet* peer = SQLResultSet::of(resultSet);
  if (peer == nullptr) {
    SQLTerm::release(query);
    return;
  }
  peer->open(query);
}

void closeResultSetPeer(JNIObject* resultSet) {
  if (SQLResultSet* peer = SQLResultSet::of(resultSet)) peer->close();
}

}  // namespace lomasql
