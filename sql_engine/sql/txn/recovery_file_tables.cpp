// The recovery log and the tables of a database directory: writing the
// change buffers of a transaction's synchronizers, in the order of its table
// list, and reading a log back with the tables opened through a directory.
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {
namespace {

// Replay's view of a table directory: one table open at a time.
class DirectoryReplay : public ReplayTables {
 public:
  explicit DirectoryReplay(SQLTables* tables) : tables_(tables) {}
  ~DirectoryReplay() override { closeTable(); }
  bool openTable(const char* name, SQLTerms** columns, SQLEncoder** encoder) override {
    closeTable();
    int wrongPassphrase = 0;
    file_ = tables_ != nullptr ? tables_->openTable(name, &wrongPassphrase, 1) : nullptr;
    if (file_ == nullptr || file_->columns() == nullptr) return false;
    encoder_ = newEncoderOf(file_);
    *columns = file_->columns();
    *encoder = encoder_;
    return true;
  }
  uint32_t recordCount() override { return file_ != nullptr ? file_->recordCount() : 0; }
  void closeTable() override {
    SQLTerm::release(encoder_);
    SQLTerm::release(file_);
    encoder_ = nullptr;
    file_ = nullptr;
  }

 private:
  SQLTables* tables_;
  SQLFile* file_ = nullptr;        // one reference while open
  SQLEncoder* encoder_ = nullptr;  // one reference while open, or null
};

}  // namespace

SQLErr* SQLRecoveryFile::read(Vector* out, SQLTables* tables) {
  DirectoryReplay replay(tables);
  return read(out, static_cast<ReplayTables*>(&replay));
}


std::vector<std::string> SQLRecoveryFile::tablesOf(SQLTerms* synchronizers) {
  std::vector<std::string> names;
  for (uint32_t i = 0; synchronizers != nullptr && i < synchronizers->count(); ++i) {
    SQLTerm* t = synchronizers->at(i);
    SQLSynchronizer* s = t != nullptr ? t->asSynchronizer() : nullptr;
    if (s == nullptr) break;
    if (s->changeBuffer() != nullptr) names.emplace_back(s->changeBuffer()->tableName());
  }
  return names;
}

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
