// SQLAlias: a column whose value comes from another expression, its target:
// a select-list item named with AS, a column of a view, a column of a
// stored intermediate result. With the expression flag (0x20, set at
// construction) the alias stands for its target: it evaluates, prepares
// and binds as the target, so a bound tree holds the target itself.
// Without it the alias is a stored column of its table (a view or result
// that keeps rows): it reads the current row's value by index.
//
// Contracts: the alias owns its target (one reference); type, display size,
// aggregates, tables, reset and usesTable are the target's (without a
// target: no type, 255, nothing).
#pragma once

#include "sql_engine/sql/expr/sql_column.h"

namespace lomasql {

class SQLAlias : public SQLColumn {
 public:
  // A named alias of table over target (reference taken over).
  SQLAlias(const char* name, SQLExpr* target, SQLTerm* table);
  // A copy of column (its reference is consumed) over target.
  SQLAlias(SQLColumn* column, SQLExpr* target);
  SQLAlias(const SQLAlias& other);
  ~SQLAlias() override;
  void relocate() override;

  SQLExpr* target() const { return target_; }
  // Releases the old target and adopts expression; a column target is marked
  // qualified and lends its table to an alias without one. 1.
  int setTarget(SQLExpr* expression);
  bool isExpressionAlias() const { return (flags() & kExpressionAlias) != 0; }
  int setExpressionAlias(int on) {
    setFlags(on != 0 ? (flags() | kExpressionAlias) : (flags() & ~kExpressionAlias));
    return 1;
  }
  // follow 0: the own target; 1: the first target along a chain of aliases
  // that is no alias (null when an alias of the chain has none).
  static SQLExpr* finalTarget(SQLAlias* alias, int follow);

  SQLAlias* asAlias() override { return this; }
  SQLTerm* clone() override { return new SQLAlias(*this); }
  int prepare() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int toSQL(String& out) override;
  int compare(SQLExpr* other) override;
  int containsAggregate() override;
  SQLConst* evaluate() override;
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  int registerAggregates(SQLTerm* query) override;
  int32_t displaySize() override;
  int dependsOnly(SQLTerms* tables, int mode) override;
  int rebind(SQLTerms* tables, SQLTable* newTable) override;
  void setType(SQLType* type) override;
  int usesTable(SQLTable* table) override;
  SQLType* type() override;

 private:
  SQLExpr* target_ = nullptr;  // owned, or null
};

}  // namespace lomasql
