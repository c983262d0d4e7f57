// Writing the log of a transaction's tables: the change buffers of its
// synchronizers, in the order of the transaction's table list.
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"

namespace lomasql {

SQLErr* SQLRecoveryFile::write(SQLTerms* synchronizers) {
  auto* buffers = new Vector(keepObjects, 8);
  for (uint32_t i = 0; synchronizers != nullptr && i < synchronizers->count(); ++i) {
    SQLTerm* t = synchronizers->at(i);
    SQLSynchronizer* s = t != nullptr ? t->asSynchronizer() : nullptr;
    if (s == nullptr) break;
    if (s->changeBuffer() != nullptr) buffers->append(s->changeBuffer());
  }
  SQLErr* err = writeBuffers(buffers);
  delete buffers;
  return err;
}

}  // namespace lomasql
