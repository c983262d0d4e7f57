// SQLAssign: one "target = value" item of an UPDATE's SET list or one
// column of an INSERT. The target is a single column, or a parenthesised
// list of columns that receives the columns of one row of a subquery.
// computeValue() gives the value (or, for a column list, the list of
// values) for the current row: a subquery's single row, NULLs of the target
// types when it has none, and error -186 on the owning statement when it
// has more than one.
//
// Contracts:
//  - The item holds one reference to its target list and to its value; the
//    owner (the statement that receives its errors) is not counted.
//  - A subquery value is the EXISTS condition over the query in its
//    membership form, as the parser builds it.
#pragma once

#include <cstdint>
#include <functional>

#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {

class SQLColumn;
class SQLErr;
class SQLExpr;
class SQLStatement;
class SQLTerms;
class String;
class Vector;

class SQLAssign : public SQLTerm {
 public:
  // Both take over the references passed.
  SQLAssign(SQLColumn* target, SQLExpr* value);
  SQLAssign(SQLTerms* targets, SQLExpr* value);
  ~SQLAssign() override;
  SQLAssign(const SQLAssign&) = delete;
  SQLAssign& operator=(const SQLAssign&) = delete;
  void relocate() override;

  SQLAssign* asAssign() override { return this; }
  int equals(SQLTerm* other) override;
  int prepare() override;
  int totalCount() override;
  // store(computeValue()).
  int execute() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int toSQL(String& out) override;
  // Every target's dependsOnly, then the value's; 0 at the first 0.
  virtual int dependsOnly(SQLTerms* tables, int mode);

  void setOwner(SQLStatement* owner) { owner_ = owner; }
  SQLTerms* targets() const { return targets_; }
  SQLExpr* value() const { return value_; }
  uint32_t targetCount() const;

  // A new reference to the value for the current row, a new list of values
  // (several targets), or null (no value; -186 is then on the owner).
  SQLTerm* computeValue();
  // Writes computed values (consumed) into the target columns of the
  // current row through their tables; 1 on success.
  int store(SQLTerm* values);

 private:
  // The NULL of each target's type (a list for several targets).
  SQLTerm* nullsForTargets();
  // -186 on the owner, naming the target columns.
  void reportNotUnique();
  // The value(s) of a subquery's only row (slot i lent, null when empty);
  // NULLs for no row; null with -186 for several.
  SQLTerm* rowValues(int32_t rows, const std::function<SQLTerm*(uint32_t)>& slot);

  SQLTerms* targets_;     // one reference
  SQLExpr* value_;        // one reference, or null
  SQLStatement* owner_;   // not counted, or null
};

// A new list of every target column of every item, in order, each with a
// reference added; null for a null list. INSERT and UPDATE hand it to the
// change buffer as the statement's column list.
SQLTerms* collectAssignTargets(SQLTerms* assignments);

// The error of an assignment whose value could not be computed and that
// reported nothing itself: the value's fault (an overflow) when it left
// one, else "no value for column" and its first target.
SQLErr* noValueError(SQLAssign* assignment);

}  // namespace lomasql
