// Preparing the table of a data-change statement.
#include "sql_engine/sql/exec/change_target.h"

#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {

bool prepareChangeTarget(SQLStatement& statement, SQLTable* table) {
  if (table == nullptr) return false;
  table->setOption6(1);
  if (table->prepare() == 0) {
    SQLErr* err = table->takeError();
    statement.setError(err != nullptr ? err : new SQLErr(-141, "cannot open table", table->name()));
    return false;
  }
  if (SQLErr* refused = table->checkModifiable()) {
    statement.setError(refused);
    return false;
  }
  return true;
}

}  // namespace lomasql
