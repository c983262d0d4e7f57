// One compaction over the transaction objects: a change buffer in the
// middle of a statement (pending rows, its own column list and map, the
// value table, deleted numbers), a lock with holders of every kind, and a
// recovery file with its URL. Blocks really move; contents, holders and the
// log written afterwards survive.
#include <gtest/gtest.h>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/sql/exec/table_lock.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/sql/txn/txn_fixture.h"

namespace lomasql {
namespace {

// Roots kept current by a hook, as the engine's are.
SQLVirtualFile* g_buffer = nullptr;
SQLLock* g_lock = nullptr;
SQLRecoveryFile* g_log = nullptr;
SQLTerm* g_connA = nullptr;
SQLTerm* g_connB = nullptr;
SQLColumn* g_column = nullptr;

void relocateRoots() {
  Heap::hpRelocate(&g_buffer);
  Heap::hpRelocate(&g_lock);
  Heap::hpRelocate(&g_log);
  Heap::hpRelocate(&g_connA);
  Heap::hpRelocate(&g_connB);
  Heap::hpRelocate(&g_column);
}

TEST(TxnCompaction, BufferLockAndLogSurviveBeingMoved) {
  txn_test::initialize();
  static ClsInitializer hook(relocateRoots);
  lomasql::testing::TempDir dir;
  auto* garbage = new SQLTerms(deleteObjects, 40);  // freed: everything after it moves down
  g_column = txn_test::intColumn("ID", 0);
  g_connA = new SQLTerm;
  g_connB = new SQLTerm;
  g_buffer = new SQLVirtualFile("T", 2, 10, 0);
  g_buffer->beginDelete();
  g_buffer->deleteRecord(3);
  g_buffer->endDelete();
  g_buffer->beginInsert(txn_test::columnList({g_column}));
  g_buffer->addRecord(txn_test::intRow(0, {41}));
  g_buffer->addRecord(txn_test::intRow(0, {42}));  // pending across the compaction
  g_lock = new SQLLock;
  ASSERT_EQ(g_lock->lockShared(g_connA), 1);
  ASSERT_EQ(g_lock->lockShared(g_connB), 1);
  ASSERT_EQ(g_lock->lockUpdate(g_connA), 1);
  std::string url = "JDBC:ODBC:LOMA:" + dir.path();
  g_log = new SQLRecoveryFile(url.c_str(), "JDBC:ODBC:LOMA", 7);
  delete garbage;

  const void* before = g_buffer;
  Heap::hpCompact();
  EXPECT_NE(static_cast<const void*>(g_buffer), before);

  ASSERT_EQ(g_buffer->endInsert(), 1);
  EXPECT_EQ(txn_test::changedNumbers(*g_buffer), (std::vector<uint32_t>{3, 11}));
  EXPECT_EQ(g_buffer->changedRecord(3)->value(0)->asInt(), 41);
  EXPECT_EQ(g_buffer->slotOf(0), 0);
  EXPECT_EQ(g_lock->sharedHoldsOf(g_connA), 1);
  EXPECT_EQ(g_lock->sharedHoldsOf(g_connB), 1);
  EXPECT_EQ(g_lock->updateHolder(), g_connA);
  EXPECT_EQ(g_lock->canShare(g_connB), 0);
  EXPECT_EQ(g_log->isFor(url.c_str()), 1);
  EXPECT_EQ(g_log->number(), 7u);
  {
    Vector list(keepObjects, 1);  // a frame's vector must not live across a compaction
    list.append(g_buffer);
    EXPECT_EQ(g_log->writeBuffers(&list), nullptr);
  }
  Heap::hpCompact();
  EXPECT_EQ(g_log->isClean(), 0);

  g_lock->releaseShared(g_connA);
  g_lock->releaseShared(g_connB);
  g_lock->releaseUpdate(g_connA);
  delete g_buffer;
  SQLTerm::release(g_lock);
  SQLTerm::release(g_log);
  SQLTerm::release(g_connA);
  SQLTerm::release(g_connB);
  SQLTerm::release(g_column);
  g_buffer = nullptr;
  g_lock = nullptr;
  g_log = nullptr;
  g_connA = g_connB = nullptr;
  g_column = nullptr;
}

}  // namespace
}  // namespace lomasql
