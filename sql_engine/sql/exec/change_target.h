// What INSERT, UPDATE and DELETE do alike: prepare the target table (mark
// it as the target of a change, open it, check that its file may be
// written), make the table's iterator with the WHERE condition attached the
// statement's row source, and after the walk take the error that ended it.
// A failure becomes the statement's pending error.
#pragma once

namespace lomasql {

class SQLCondition;
class SQLIterStatement;
class SQLIterator;
class SQLStatement;
class SQLTable;

// true when the table is open and writable. A view is refused (-192) unless
// viewAllowed.
bool prepareChangeTarget(SQLStatement& statement, SQLTable* table, bool viewAllowed);

// Replaces where (null allowed) by its normal form, prepares it and makes
// the table's iterator, with the condition attached, the statement's chain.
// Through a view the chain must be the iterator of one stored table (the
// view's own condition attached to it as well), else -192.
bool prepareChangeChain(SQLIterStatement& statement, SQLTable* table, SQLCondition*& where);

// The iterator whose current record the statement changes: its chain.
SQLIterator* changedTable(SQLIterStatement& statement);

// Before a walk: forgets a condition error of an earlier statement.
void beginChangeWalk();
// After a walk: a cancel (820), the chain's pending error, or the error a
// condition met (a failing subquery) becomes the statement's; false when
// there was one.
bool endChangeWalk(SQLIterStatement& statement);

}  // namespace lomasql
