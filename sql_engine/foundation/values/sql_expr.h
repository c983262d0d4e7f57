// SQLExpr: the root of every node that yields a value (constants here;
// columns, conditions, functions and placeholders in the SQL layer). Adds a
// type reference and the expression protocol: type tests, ordering,
// evaluation, binding and the planner's questions.
// Contracts:
// - The node holds one reference to its type; setType keeps the reference
//   the caller passes and releases the old one.
// - evaluate() returns a new reference to a constant, or null when no value
//   can be computed (see value_fault.h for the reason, when there is one).
#pragma once

#include <cstdint>

#include "sql_engine/foundation/terms/sql_term.h"
#include "sql_engine/foundation/terms/sql_terms.h"

namespace lomasql {

class SQLAlias;
class SQLBinaryConst;
class SQLBitConst;
class SQLCharConst;
class SQLCondition;
class SQLConst;
class SQLDateConst;
class SQLExists;
class SQLFloatConst;
class SQLIntConst;
class SQLNullConst;
class SQLNumConst;
class SQLOJColumn;
class SQLResult;
class SQLSetFunc;
class SQLSysConst;
class SQLTimeConst;
class SQLTimeStampConst;
class SQLTuple;

class SQLExpr : public SQLTerm {
 public:
  SQLExpr() = default;
  ~SQLExpr() override;
  void relocate() override;

  // 1 when other is an expression and compare() gives 0.
  int equals(SQLTerm* other) override;
  SQLExpr* asExpr() override { return this; }

  // Type tests: the node itself when it is of that class, else null.
  virtual SQLAlias* asAlias() { return nullptr; }
  virtual SQLBinaryConst* asBinaryConst() { return nullptr; }
  virtual SQLBitConst* asBitConst() { return nullptr; }
  virtual SQLCharConst* asCharConst() { return nullptr; }
  virtual SQLCondition* asCondition() { return nullptr; }
  virtual SQLConst* asConst() { return nullptr; }
  virtual SQLDateConst* asDateConst() { return nullptr; }
  virtual SQLExists* asExists() { return nullptr; }
  virtual SQLFloatConst* asFloatConst() { return nullptr; }
  virtual SQLIntConst* asIntConst() { return nullptr; }
  virtual SQLNullConst* asNullConst() { return nullptr; }
  virtual SQLNumConst* asNumConst() { return nullptr; }
  virtual SQLOJColumn* asOJColumn() { return nullptr; }
  virtual SQLResult* asResult() { return nullptr; }
  virtual SQLSetFunc* asSetFunc() { return nullptr; }
  virtual SQLSysConst* asSysConst() { return nullptr; }
  virtual SQLTimeConst* asTimeConst() { return nullptr; }
  virtual SQLTimeStampConst* asTimeStampConst() { return nullptr; }
  virtual SQLTuple* asTuple() { return nullptr; }

  // Total order of expressions (negative, 0, positive); consumes nothing.
  virtual int compare(SQLExpr* other) = 0;
  virtual int containsAggregate() { return 0; }
  // The value for the current row: a new reference, or null.
  virtual SQLConst* evaluate() { return nullptr; }
  // A new reference to the node prepared for execution.
  virtual SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag);
  virtual int registerAggregates(SQLTerm* /*query*/) { return 1; }
  virtual SQLExpr* baseColumn() { return nullptr; }
  // The type's length; 255 for an untyped node.
  virtual int32_t displaySize();
  virtual int dependsOnly(SQLTerms* /*tables*/, int /*mode*/) { return 1; }
  virtual int setCancelled(int /*flag*/) { return 1; }
  virtual int rebind(SQLTerms* /*tables*/, SQLTable* /*newTable*/) { return 1; }
  virtual void setType(SQLType* type);
  virtual int usesTable(SQLTable* /*table*/) { return 0; }
  // The type without a reference added; null for an untyped node.
  virtual SQLType* type() { return type_; }

 protected:
  SQLType* type_ = nullptr;  // one reference held, or null
};

// The expression at position i of a list (borrowed); null for a null list,
// a position past the end or an entry that is no expression.
SQLExpr* exprAt(SQLTerms* list, uint32_t i);

// Functions over term lists; each walks from the first element and stops at
// the first element that is no expression. A null list is allowed.
int compareTermLists(SQLTerms* a, SQLTerms* b);
int anyTermHasAggregate(SQLTerms* list);
// A new list (one reference for the caller) of the bound elements; null
// results are left out; null for a null list.
SQLTerms* bindTermList(SQLTerms* list, SQLTerms* variables, SQLTerms* tables, int flag);
int registerTermAggregates(SQLTerms* list, SQLTerm* query);
int allTermsDependOnly(SQLTerms* list, SQLTerms* tables, int mode);
int rebindTermList(SQLTerms* list, SQLTerms* tables, SQLTable* newTable);
// Ascending by compare(), null elements last.
int sortTermList(SQLTerms* list);
int anyTermUsesTable(SQLTerms* list, SQLTable* table);

}  // namespace lomasql
