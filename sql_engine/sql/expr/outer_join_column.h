// SQLOJColumn: a column written with the outer-join mark "(+)" on the right
// side of a comparison in the WHERE clause of a SELECT. Its table is the
// outer-joined (null-supplying) side of a join with the table of the
// comparison's left side; the join itself is carried out by the iterator
// chain. The node stands for its column: it evaluates, orders and binds as
// the column (binding leaves the plain column), and prints as the column's
// name followed directly by "(+)".
// Contract: owns its target column (one reference); the joined table is
// borrowed.
#pragma once

#include "sql_engine/sql/expr/sql_column.h"

namespace lomasql {

class SQLOJColumn : public SQLColumn {
 public:
  // Takes over the column's reference; joinedTable may be null.
  SQLOJColumn(SQLColumn* column, SQLTerm* joinedTable);
  ~SQLOJColumn() override;
  void relocate() override;

  SQLColumn* target() const { return target_; }
  SQLTerm* joinedTable() const { return joinedTable_; }

  SQLOJColumn* asOJColumn() override { return this; }
  SQLTerm* clone() override;
  SQLExpr* baseColumn() override { return target_; }
  int compare(SQLExpr* other) override;
  SQLConst* evaluate() override;
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  int toSQL(String& out) override;

 private:
  SQLColumn* target_;     // owned
  SQLTerm* joinedTable_;  // not owned
};

}  // namespace lomasql
