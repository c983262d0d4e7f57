// The table file interface's own operations (factory, progress, table list
// of a statement) and the driver's registry of open table files.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing::TempDir;

class TableRegistry : public ::testing::Test {
 protected:
  void SetUp() override { testing::startEngine(); }
};

TEST_F(TableRegistry, FactoryMakesDbaseFilesOnlyForExistingRegularFiles) {
  EXPECT_EQ(newDbfFile(1, "x.dbf"), nullptr);
  TempDir dir;
  std::ofstream(dir.file("kunde.dbf")) << "x";
  std::filesystem::create_directory(dir.file("ordner.dbf"));
  SQLFile* f = openTableFile(0, 1, dir.file("KUNDE.DBF").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(static_cast<SQLDBFFile*>(f)->dbf().name()), dir.file("kunde.dbf"));
  SQLTerm::release(f);
  EXPECT_EQ(openTableFile(0, 1, dir.file("ORDNER.dbf").c_str()), nullptr);
  EXPECT_EQ(openTableFile(0, 1, dir.file("missing").c_str()), nullptr);
  char path[] = "c:/data/kunde.dbf";
  EXPECT_STREQ(toBackslashes(path), "c:\\data\\kunde.dbf");
}

TEST_F(TableRegistry, DefaultBodiesOfTheInterface) {
  SQLFile* f = newDbfFile(0, "nowhere.dbf");
  EXPECT_EQ(f->asDbfFile(), static_cast<SQLDBFFile*>(f));
  EXPECT_EQ(f->needsPassphrase(), 0);
  EXPECT_EQ(f->isEncrypted(), 0);
  EXPECT_EQ(f->isClosed(), 0);
  EXPECT_EQ(f->checkPassphrase("x"), 0);
  EXPECT_EQ(f->smallSetLimit(), 2);
  EXPECT_EQ(f->columns(), nullptr);
  EXPECT_EQ(f->columnCount(), 0u);
  SQLTerm::release(f);
}

int recordPercent(void* data, int32_t percent) {
  static_cast<std::vector<int32_t>*>(data)->push_back(percent);
  return 1;
}

TEST_F(TableRegistry, ProgressIsMappedIntoItsRange) {
  TempDir dir;
  SQLDBFFile* f = testing::createTable(dir, "p", testing::columnList({{"N", SQLType::kInteger, 5}}));
  for (int i = 0; i < 4; ++i) testing::appendRow(f, {SQLIntConst::fromInt(i)});
  EXPECT_EQ(f->reportProgress(), 1);  // no callback
  std::vector<int32_t> percents;
  f->setProgressCallback(recordPercent, &percents, 20, 60);
  ASSERT_EQ(f->gotoRecord(2), 1);
  f->reportProgress();
  ASSERT_EQ(f->gotoRecord(4), 1);
  f->reportProgress();
  EXPECT_EQ(percents, (std::vector<int32_t>{40, 60}));
  SQLTerm::release(f);
}

TEST_F(TableRegistry, TableListKeepsEachMarkBesideItsTable) {
  SQLFile* files[3];
  SQLSynchronizer* syncs[3];
  for (int i = 0; i < 3; ++i) syncs[i] = new SQLSynchronizer();
  // Files arrive in reverse creation order of their synchronizers.
  for (int i = 0; i < 3; ++i) {
    files[i] = newDbfFile(0, "t.dbf");
    files[i]->setSynchronizer(static_cast<SQLSynchronizer*>(syncs[2 - i]));
  }
  SQLTerms tables(deleteObjects, 4);
  Vector marks(keepObjects, 4);
  marks.setRelocateItems(0);
  files[0]->collectTables(&tables, &marks, 0);  // written
  files[1]->collectTables(&tables, &marks, 1);  // read
  files[2]->collectTables(&tables, &marks, 1);  // read
  ASSERT_EQ(tables.count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    const bool written = tables.at(i) == syncs[2];
    EXPECT_EQ(marks.at(i) == nullptr, written) << i;
  }
  // Read first, then written: the mark is cleared; the reverse keeps it cleared.
  files[1]->collectTables(&tables, &marks, 0);
  files[0]->collectTables(&tables, &marks, 1);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(marks.at(i) == nullptr, tables.at(i) != syncs[0]) << i;
  for (SQLFile* f : files) SQLTerm::release(f);
}

TEST_F(TableRegistry, FindFreeFindSingleAndPurge) {
  SQLFiles registry(300);
  auto* sync = new SQLSynchronizer();
  SQLFile* a = newDbfFile(0, "a.dbf");
  SQLFile* b = newDbfFile(0, "a.dbf");
  a->setSynchronizer(static_cast<SQLSynchronizer*>(sync->addRef()));
  b->setSynchronizer(sync);
  registry.add("a", static_cast<SQLFile*>(a->addRef()));
  registry.add("a", static_cast<SQLFile*>(b->addRef()));
  SQLSynchronizer* seen = nullptr;
  EXPECT_EQ(registry.findFree("a", &seen), nullptr);  // both held
  EXPECT_EQ(seen, sync);
  EXPECT_EQ(registry.findSingle("a"), nullptr);
  SQLSynchronizer* untouched = nullptr;
  EXPECT_EQ(registry.findFree("b", &untouched), nullptr);
  EXPECT_EQ(untouched, nullptr);
  SQLTerm::release(a);  // a is free now
  EXPECT_EQ(registry.findFree("a", &seen), a);
  EXPECT_EQ(registry.findSingle("a"), a);  // the last entry of the chain: the first added
  for (int i = 0; i < 247; ++i) registry.add(("f" + std::to_string(i)).c_str(), newDbfFile(0, "f.dbf"));
  EXPECT_EQ(registry.count(), 249u);
  EXPECT_EQ(registry.purge(nullptr), 0);
  registry.add("g", newDbfFile(0, "g.dbf"));
  EXPECT_EQ(registry.purge(nullptr), 1);
  EXPECT_EQ(registry.count(), 1u);  // b, still held
  EXPECT_EQ(registry.remove("a"), 1);
  EXPECT_EQ(registry.count(), 0u);
  SQLTerm::release(b);
}

// A statement's reopening claims the file object it ran over before without
// the registry's mutex: only while nobody holds it, to one claimer of many
// at once, and never while entries come and go under the mutex.
TEST_F(TableRegistry, AClaimGetsTheNamedFileOnlyWhileItIsFreeAndToOneClaimerAtATime) {
  SQLFiles registry(300);
  SQLFile* a = newDbfFile(0, "a.dbf");
  SQLFile* other = newDbfFile(0, "a.dbf");
  registry.add("a", static_cast<SQLFile*>(a->addRef()));
  registry.add("a", other);
  const uint32_t hash = SQLFiles::pathHash("a");
  EXPECT_EQ(registry.claimFree("a", hash, a->serial()), nullptr) << "held by the test";
  SQLTerm::release(a);
  EXPECT_EQ(registry.claimFree("b", SQLFiles::pathHash("b"), a->serial()), nullptr) << "another path";
  SQLFile* claimed = registry.claimFree("a", hash, a->serial());
  EXPECT_EQ(claimed, a);
  EXPECT_EQ(registry.claimFree("a", hash, a->serial()), nullptr) << "claimed already";
  EXPECT_EQ(registry.findFree("a", nullptr), other) << "the claimed file is not free";
  SQLTerm::release(claimed);

  constexpr int kClaimers = 6;
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> wins{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> claimers;
  for (int t = 0; t < kClaimers; ++t) {
    claimers.emplace_back([&, t] {
      SQLFiles::ClaimHint hint;  // half the claimers try where they found it last
      // On past 3000 tries until one claim is won: a loaded machine may give
      // the changer the mutex through all of them.
      for (int i = 0; i < 3000 || wins.load() == 0; ++i) {
        SQLFile* f = registry.claimFree("a", hash, a->serial(), t % 2 == 0 ? &hint : nullptr);
        if (f == nullptr) continue;
        if (holders.fetch_add(1) != 0) overlaps.fetch_add(1);
        wins.fetch_add(1);
        holders.fetch_sub(1);
        SQLTerm::release(f);
      }
    });
  }
  // Entries of other paths added and purged under the mutex meanwhile
  // (some of them may share the claimed path's chain).
  std::thread changer([&] {
    for (int i = 0; !done.load(); ++i) {
      const std::string path = "p" + std::to_string(i % 50);
      registry.add(path.c_str(), newDbfFile(0, "p.dbf"));
      if (i % 3 == 2) registry.purge(path.c_str());
      std::this_thread::yield();
    }
  });
  for (std::thread& t : claimers) t.join();
  done = true;
  changer.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(wins.load(), 0);
  EXPECT_EQ(a->extraRefs(), 0) << "every claim given back";
}


// A claim with a hint tries the file object where the last claim found it,
// while no entry has left the registry and no compaction has run since;
// otherwise it walks the chain again and never reads the object the hint
// names (which may be gone).
TEST_F(TableRegistry, AClaimHintServesUntilAnEntryLeavesOrTheHeapCompacts) {
  SQLFiles registry(300);
  SQLFile* a = newDbfFile(0, "a.dbf");
  registry.add("a", a);
  registry.add("b", newDbfFile(0, "b.dbf"));
  const uint32_t hash = SQLFiles::pathHash("a");
  const uint32_t serial = a->serial();
  SQLFiles::ClaimHint hint;
  SQLFile* claimed = registry.claimFree("a", hash, serial, &hint);
  ASSERT_EQ(claimed, a);
  EXPECT_EQ(hint.file, a);
  const uint64_t first = hint.stamp;
  EXPECT_EQ(registry.claimFree("a", hash, serial, &hint), nullptr) << "held";
  SQLTerm::release(claimed);
  claimed = registry.claimFree("a", hash, serial, &hint);
  EXPECT_EQ(claimed, a);
  EXPECT_EQ(hint.stamp, first) << "served by the hint";
  SQLTerm::release(claimed);

  registry.relocate();  // as a compaction does (outside one it moves nothing)
  claimed = registry.claimFree("a", hash, serial, &hint);
  EXPECT_EQ(claimed, a);
  EXPECT_NE(hint.stamp, first) << "walked again after the compaction";
  SQLTerm::release(claimed);

  // The hint's object leaves the registry and is freed: a claim with the
  // old hint must not read it (AddressSanitizer would report the read).
  const uint64_t beforeRemoval = hint.stamp;
  EXPECT_EQ(registry.remove("a"), 1);
  EXPECT_EQ(registry.claimFree("a", hash, serial, &hint), nullptr);
  EXPECT_EQ(hint.stamp, beforeRemoval) << "nothing found, nothing noted";
  SQLFile* again = newDbfFile(0, "a.dbf");
  registry.add("a", again);
  claimed = registry.claimFree("a", hash, again->serial(), &hint);
  EXPECT_EQ(claimed, again);
  EXPECT_EQ(hint.file, again);
  SQLTerm::release(claimed);
}

// A file object found free goes to its next holder with everything its last
// holder did to it: here each holder sets its progress callback on the file
// and takes it back before it lets go, and the next one reads them. The two
// threads meet nowhere but in the registry (under ThreadSanitizer a finder
// that did not see the last holder's release would race with its writes).
TEST_F(TableRegistry, AFileFoundFreeComesWithWhatItsLastHolderDidToIt) {
  SQLFiles registry(300);
  registry.add("a", newDbfFile(0, "a.dbf"));
  constexpr int kRounds = 2000;
  auto holder = [&](int which) {
    int mine = which;
    for (int i = 0; i < kRounds; ++i) {
      SQLFile* f = nullptr;
      {
        SQLFilesLock hold(&registry);
        f = registry.findFree("a", nullptr);
        if (f != nullptr) f->addRef();
      }
      if (f == nullptr) continue;
      f->dropProgressOf(&mine);  // reads what the last holder left
      f->setProgressCallback([](void*, int32_t) { return 1; }, &mine, 0, 100);
      f->dropProgressOf(&mine);
      SQLTerm::release(f);
    }
  };
  std::thread other(holder, 1);
  holder(0);
  other.join();
  EXPECT_EQ(registry.findFree("a", nullptr) != nullptr, true) << "every holder let go";
}

}  // namespace
}  // namespace lomasql
