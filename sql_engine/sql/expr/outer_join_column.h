// SQLOJColumn: a column written with the outer-join mark "(+)" on the right
// side of a comparison in the WHERE clause of a SELECT. Its table is the
// outer-joined (null-supplying) side of a join with the table of the
// comparison's left side: building the node marks that table (setParent
// with 1 and the joined table); the join itself is carried out by the
// iterator chain. The node is an expression alias of its column: it
// evaluates, orders and binds as the column (binding leaves the plain
// column), and prints as the column's name followed directly by "(+)".
// Contract: owns its target column (one reference); the joined table is
// borrowed.
#pragma once

#include "sql_engine/sql/expr/sql_alias.h"

namespace lomasql {

class SQLOJColumn : public SQLAlias {
 public:
  // Takes over the column's reference; joinedTable may be null.
  SQLOJColumn(SQLColumn* column, SQLTerm* joinedTable);
  SQLOJColumn(const SQLOJColumn& other) = default;
  void relocate() override;

  SQLColumn* targetColumn() const;
  SQLTerm* joinedTable() const { return joinedTable_; }

  SQLOJColumn* asOJColumn() override { return this; }
  SQLTerm* clone() override { return new SQLOJColumn(*this); }
  SQLExpr* baseColumn() override { return targetColumn(); }
  int prepare() override;
  int compare(SQLExpr* other) override;
  int toSQL(String& out) override;

 private:
  SQLTerm* joinedTable_;  // not owned
};

}  // namespace lomasql
