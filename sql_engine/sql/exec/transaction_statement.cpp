// The transaction statements.
#include "sql_engine/sql/exec/transaction_statement.h"

#include "sql_engine/foundation/text/string.h"

namespace lomasql {

// Compares transaction statements by kind alone and writes them back as SQL text; null or a term
// of another sort compares unequal.
int SQLTransaction::equals(SQLTerm* other) {
  SQLStatement* s = other != nullptr ? other->asStatement() : nullptr;
  SQLTransaction* t = s != nullptr ? s->asTransaction() : nullptr;
  return t != nullptr && t->kind_ == kind_ ? 1 : 0;
}

int SQLTransaction::toSQL(String& out) {
  switch (kind_) {
    case kBegin: out.append("BEGIN TRANSACTION\n"); break;
    case kCommit: out.append("COMMIT\n"); break;
    // A kind outside the enum is written as ROLLBACK too.
    default: out.append("ROLLBACK\n"); break;
  }
  return 1;
}

}  // namespace lomasql
