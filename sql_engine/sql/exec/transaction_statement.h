// SQLTransaction: the statement of BEGIN, COMMIT and ROLLBACK [TRANSACTION].
// Executing it does nothing: the statement runner recognises it after a
// successful execution and acts on the connection by its kind.
#pragma once

#include <cstdint>

#include "sql_engine/sql/exec/sql_statement.h"

namespace lomasql {

class SQLTransaction : public SQLStatement {
 public:
  enum Kind : int32_t { kBegin = 0, kCommit = 1, kRollback = 2 };

  explicit SQLTransaction(int32_t kind) : kind_(kind) {}
  int32_t kind() const { return kind_; }

  SQLTransaction* asTransaction() override { return this; }
  int prepare() override { return 1; }
  int execute() override { return 1; }
  // 1 for another transaction statement of the same kind.
  int equals(SQLTerm* other) override;
  // "BEGIN TRANSACTION\n", "COMMIT\n" or "ROLLBACK\n"; 1.
  int toSQL(String& out) override;

 private:
  int32_t kind_;
};

}  // namespace lomasql
