// File objects of one table shared between connections: a commit reads the
// headers of every file object of its table again (close, open) while
// another connection, which takes table locks only after parsing, takes a
// free one of those objects and reads its column list. That connection must
// find the object open with its columns, before or after the re-reading,
// never in between (it would report an existing column as undefined).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing::TempDir;

bool namesColumn(SQLTerms* columns, const char* name) {
  for (uint32_t i = 0; columns != nullptr && i < columns->count(); ++i) {
    SQLColumn* c = columns->at(i) != nullptr ? columns->at(i)->asColumn() : nullptr;
    if (c != nullptr && std::strcmp(c->name(), name) == 0) return true;
  }
  return false;
}

TEST(SharedFileReopen, ATableOpenedDuringAnotherConnectionsCommitHasItsColumns) {
  testing::startEngine();
  TempDir dir;
  auto* tables = new SQLTables(dir.path().c_str(), 300, nullptr);
  auto reference = [&] { return new SQLTable("ACC", nullptr, static_cast<SQLTables*>(tables->addRef()), 1, 0); };
  {
    auto* create = new SQLTable("ACC",
                                testing::columnList({{"ID", SQLType::kInteger, 5}, {"BAL", SQLType::kInteger, 9}}),
                                static_cast<SQLTables*>(tables->addRef()), 0, 0);
    create->setOption0(1);
    ASSERT_EQ(testing::runStatement(create), "");
    SQLTerm::release(create);
  }
  // The committing connection's file object, held for the whole test; the
  // reader's first reference makes the second object of the table, which
  // every later reference of the reader takes again as the free one.
  int wrong = 0;
  SQLFile* committing = tables->openTable("ACC", &wrong, 0);
  ASSERT_NE(committing, nullptr);
  SQLTerm::release(reference());

  constexpr int kReferences = 100000;
  std::atomic<bool> done{false};
  std::thread commits([&] {
    while (!done.load(std::memory_order_acquire)) committing->reopenSharedFiles();
  });
  int withoutColumns = 0;
  for (int i = 0; i < kReferences; ++i) {
    SQLTable* t = reference();
    if (!namesColumn(t->columns(), "BAL")) ++withoutColumns;
    SQLTerm::release(t);
  }
  done.store(true, std::memory_order_release);
  commits.join();
  EXPECT_EQ(withoutColumns, 0) << "of " << kReferences << " references to an existing table";

  SQLTerm::release(committing);
  SQLTerm::release(tables);
}

}  // namespace
}  // namespace lomasql
