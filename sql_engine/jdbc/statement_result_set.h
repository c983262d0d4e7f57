// The link between a statement peer and its result set peer: the statement
// makes one result set peer on its first query and re-opens it on every
// query it runs after. The result set side is built over the query's
// materialised result; these three calls are all the statement needs.
//
// Contracts: open takes over the given query reference and puts the cursor
// before the first row not yet read; close lets go of the query and its
// rows; a closed result set peer answers as empty until opened again.
#pragma once

namespace lomasql {

class JNIObject;
class SQLStatement;
class SQLStmt;

// A new result set peer for owner (one reference for the caller), or null
// when none can be made.
JNIObject* newResultSetPeer(SQLStmt* owner);
void openResultSetPeer(JNIObject* resultSet, SQLStatement* query);
void closeResultSetPeer(JNIObject* resultSet);

}  // namespace lomasql
