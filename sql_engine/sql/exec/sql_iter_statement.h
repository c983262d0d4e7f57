// SQLIterStatement: the base of every statement that reads rows through an
// iterator chain (queries, DELETE, INSERT with a source query, views, and
// the table references themselves). It forwards the chain-wide statement
// operations (tables to lock, plan text, cancel, progress, closing files,
// the provably-empty test) to the head of its chain.
//
// Contracts:
//  - iteratorChain is borrowed: this class neither takes nor releases a
//    reference through it. A statement that owns its chain head (INSERT
//    over its source query) holds and releases that reference itself; a
//    query and a DELETE leave ownership with their FROM list or table term.
//  - A statement may be its own chain head (a table iterator is the head of
//    the chain it starts); progress settings are then not forwarded again.
#pragma once

#include <cstdint>

#include "sql_engine/sql/exec/sql_statement.h"

namespace lomasql {

class SQLIterStatement : public SQLStatement {
 public:
  SQLIterStatement() = default;
  void relocate() override;

  SQLStatement* iteratorChain() const { return iteratorChain_; }
  // Borrows the head; null for none.
  void setIteratorChain(SQLStatement* head) { iteratorChain_ = head; }

  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  int printPlan(String& out, int32_t level, int32_t options, int32_t* counter) override;
  int isProvablyEmpty(int32_t* flag) override;
  int closeFiles() override;
  int setCancelled(int on) override;
  int setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) override;

 private:
  SQLStatement* iteratorChain_ = nullptr;  // borrowed head of the chain, or null
};

}  // namespace lomasql
