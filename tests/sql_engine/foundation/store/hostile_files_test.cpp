// Damaged and hostile tables: every fault patched into a table the engine
// wrote must end in a clear failure ("corrupt file", a repair line, a refusal
// with its reason), never in a crash, an endless walk or data written over.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>

#include "sql_engine/foundation/platform/os_file.h"
#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "tests/sql_engine/foundation/store/hostile_fixtures.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

using testing::HostileFixture;
using testing::TempDir;
using testing::hostileFixtures;
using testing::le32;
using testing::makeHostileTable;
using testing::patchFile;
using testing::rowMemo;
using testing::rowNumber;

// Builds the named fixture in dir.
void make(const TempDir& dir, const std::string& name) {
  for (const HostileFixture& f : hostileFixtures()) {
    if (name == f.name) {
      ASSERT_TRUE(f.make(dir.path())) << name;
      return;
    }
  }
  FAIL() << "no fixture " << name;
}

std::string tablePath(const TempDir& dir) { return dir.file("t.dbf"); }
std::string indexPath(const TempDir& dir) { return dir.file("t.mdx"); }

std::string memoOf(DBFwIndex& t, uint32_t recno) {
  std::vector<uint8_t> value;
  if (t.goTo(recno) == 0 || !t.getMemo(3, &value)) return "<none>";
  return std::string(value.begin(), value.end());
}

// Walks the table in the order of a tag; the record numbers met, and whether
// the walk reached its end without an error.
std::vector<uint32_t> walkTag(DBFwIndex& t, const char* tag, bool* clean) {
  std::vector<uint32_t> seen;
  *clean = false;
  if (t.indexFile()->selectTagByName(tag) == 0) return seen;
  if (t.goTop() == 0) return seen;
  while (!t.isPhantom() && seen.size() <= t.recordCount()) {
    seen.push_back(t.currentRecno());
    if (t.next() == 0) return seen;  // ended by an error
  }
  *clean = true;
  return seen;
}

TEST(HostileFiles, MemoLengthNearTwoToThe32IsRefused) {
  for (uint32_t length : {0xFFFFFE12u, 0xFFFFFFFFu, 0x80000000u, 496u * 20}) {
    TempDir dir;
    ASSERT_TRUE(makeHostileTable(dir.path(), 12));
    const uint32_t block = testing::memoBlockOf(dir.path(), 0);
    patchFile(dir.file("t.dbm"), uint64_t{block} * 512 + 4, le32(length));
    DBFwIndex t;
    t.setName(tablePath(dir).c_str());
    ASSERT_EQ(t.open(nullptr), 1) << t.lastError();
    EXPECT_EQ(memoOf(t, 1), "<none>") << length;
    EXPECT_EQ(memoOf(t, 2), rowMemo(1)) << length;  // the other values stay readable
    t.close();
    // Pack keeps a record whose memo it cannot read, or fails as a whole.
    if (t.pack(false) == 1) {
      ASSERT_EQ(t.open(nullptr), 1);
      EXPECT_EQ(t.recordCount(), 12u);
    } else {
      EXPECT_FALSE(t.lastError().empty());
    }
  }
}

TEST(HostileFiles, SharedChildPagesEndEveryWalkWithCorruptFile) {
  TempDir dir;
  make(dir, "index pages sharing children");
  DBFwIndex t;
  t.setName(tablePath(dir).c_str());
  ASSERT_EQ(t.open(nullptr), 1) << t.lastError();
  bool clean = true;
  std::vector<uint32_t> seen = walkTag(t, "NAME", &clean);
  EXPECT_FALSE(clean);
  EXPECT_LT(seen.size(), 300u);
  EXPECT_EQ(t.lastError(), "corrupt file " + indexPath(dir));

  auto cursor = t.findTag("NAME");
  ASSERT_NE(cursor, nullptr);
  std::unordered_set<uint32_t> found;
  EXPECT_EQ(t.seekKey(cursor.get(), "N", 1, "NZ", 2, &found), 0);
  EXPECT_EQ(t.lastError(), "corrupt file " + indexPath(dir));

  ASSERT_EQ(t.indexFile()->selectTagByName("NAME"), 1);
  std::vector<std::vector<uint8_t>> entries;
  std::string problem;
  EXPECT_EQ(t.indexFile()->tree()->collectAll(&entries, &problem), 0);
  EXPECT_NE(problem.find("reached twice"), std::string::npos) << problem;
  t.close();
  // Reindex builds the tag again from the records.
  ASSERT_EQ(t.reindex(), 1) << t.lastError();
  ASSERT_EQ(t.open(nullptr), 1);
  EXPECT_EQ(walkTag(t, "NAME", &clean).size(), 300u);
  EXPECT_TRUE(clean);
}

TEST(HostileFiles, ContinuationSlotOfALongNameIsNoField) {
  TempDir dir;
  ASSERT_TRUE(makeHostileTable(dir.path(), 3));
  DBFwIndex t;
  t.setName(tablePath(dir).c_str());
  ASSERT_EQ(t.open(nullptr), 1);
  EXPECT_EQ(t.findField("abcdefghijklmnopq"), 5u);
  EXPECT_EQ(t.fieldType(5), 'C');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t.fieldPtr(5)), 5), "L0   ");
  // Slot 6 holds the rest of the name "ABCDEFGHIJKLMNOPQ", whose 12th letter
  // stands where a type would.
  EXPECT_TRUE(t.isContinuationSlot(6));
  EXPECT_EQ(t.fieldType(6), 0);
  EXPECT_EQ(t.fieldLength(6), 0u);
  EXPECT_EQ(t.fieldOffset(6), 0u);
  EXPECT_EQ(t.fieldPtr(6), nullptr);
  EXPECT_EQ(t.fieldName(6), "");
  EXPECT_EQ(t.getLogicalField(6), -1);
  EXPECT_EQ(t.keyLength(6), -1);
  EXPECT_EQ(t.setField(5, FieldValue::text("x"), false), 0);
}

TEST(HostileFiles, TagCursorsFollowTheTableAcrossReopenPackAndReindex) {
  TempDir dir;
  ASSERT_TRUE(makeHostileTable(dir.path(), 12));
  DBFwIndex t;
  t.setName(tablePath(dir).c_str());
  ASSERT_EQ(t.open(nullptr), 1);
  auto cursor = t.findTag("NR");
  ASSERT_NE(cursor, nullptr);
  auto seek = [&](const char* low, const char* high) {
    std::unordered_set<uint32_t> found;
    EXPECT_EQ(t.seekKey(cursor.get(), low, static_cast<uint32_t>(strlen(low)), high,
                        static_cast<uint32_t>(strlen(high)), &found), 1) << t.lastError();
    return std::set<uint32_t>(found.begin(), found.end());
  };
  EXPECT_EQ(seek("3", "5"), (std::set<uint32_t>{3, 4, 5}));

  t.close();
  // The index file the cursor came from is gone: reading through it is
  // refused, never a read of freed memory.
  EXPECT_TRUE(cursor->stale());
  uint8_t key[8] = {};
  EXPECT_EQ(cursor->tree().rangeSearch(key, key, [](uint32_t) { return true; }), 0);

  ASSERT_EQ(t.open(nullptr), 1);
  EXPECT_EQ(seek("3", "5"), (std::set<uint32_t>{3, 4, 5}));
  // Enough rows to split the root: the cursor still finds every one.
  for (uint32_t i = 12; i < 400; ++i) ASSERT_TRUE(testing::appendHostileRow(t, i));
  EXPECT_EQ(seek("1", "400").size(), 400u);

  t.goTo(2);
  t.deleteRecord(1);
  t.close();
  ASSERT_EQ(t.pack(false), 1) << t.lastError();
  ASSERT_EQ(t.open(nullptr), 1);
  EXPECT_EQ(seek("1", "3"), (std::set<uint32_t>{1, 2}));  // rows 1 and 3, now records 1 and 2
  t.close();
  ASSERT_EQ(t.reindex(), 1);
  ASSERT_EQ(t.open(nullptr), 1);
  EXPECT_EQ(seek("4", "4"), (std::set<uint32_t>{3}));
}

TEST(HostileFiles, MemoFreeListOnALiveChainIsDropped) {
  TempDir dir;
  make(dir, "memo free list on a live chain");
  DBFwIndex t;
  t.setName(tablePath(dir).c_str());
  ASSERT_EQ(t.open(nullptr), 1);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(t.goTo(2), 1);
  t.saveRecord();
  const std::string fresh(900, 'z');  // two blocks, as many as the list claims
  ASSERT_EQ(t.setField(2, FieldValue::text(fresh), false), 1) << t.lastError();
  ASSERT_EQ(t.rewriteWithKeys(), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("***** LOMA SQL internal error: corrupt free block list in " + t.memoPath()),
            std::string::npos) << err;
  EXPECT_EQ(memoOf(t, 1), rowMemo(0));
  EXPECT_EQ(memoOf(t, 2), fresh);
  for (uint32_t r = 3; r <= 12; ++r) EXPECT_EQ(memoOf(t, r), rowMemo(r - 1)) << r;
}

TEST(HostileFiles, MemoFreeListThroughAMiddleBlockIsDropped) {
  // A released chain whose link was turned to the middle block of a live
  // chain: that block has length 0 like a free one, but its previous link
  // names its own chain.
  TempDir dir;
  const std::string path = dir.file("m.dbm");
  const std::vector<uint8_t> live(1500, 'L'), gone(1500, 'G'), fresh(1500, 'F');
  uint32_t a, b;
  {
    DBFMemoFile m;
    ASSERT_EQ(m.create(path.c_str(), "M"), 1);
    a = m.write(live.data(), 1500);
    b = m.write(gone.data(), 1500);
    ASSERT_EQ(a, 1u);
    ASSERT_EQ(b, 5u);
    ASSERT_EQ(m.remove(b), 1);
    ASSERT_EQ(m.freeBlockCount(), 4u);
  }
  patchFile(path, 5 * 512 + 8, le32(2));
  DBFMemoFile m;
  m.setName(path.c_str());
  ASSERT_EQ(m.open(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_NE(m.write(fresh.data(), 1500), 0u);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("corrupt free block list"), std::string::npos);
  ASSERT_EQ(m.read(a), 1);
  EXPECT_EQ(m.readBlob(), live);
}

// A block that holds only short values has length 0 and no links, as a
// free block has: a list of that one block must not hand it to a new value
// over the live ones. A block whose old bytes do not read as such values
// (a chain's block released before they were zeroed) is still reused.
TEST(HostileFiles, MemoFreeListOnABlockOfShortValuesIsDropped) {
  const std::vector<uint8_t> first(10, 'A'), packed(10, 'B'), fresh(300, 'F');
  for (const bool releasedBefore : {false, true}) {
    SCOPED_TRACE(releasedBefore ? "a block released with its bytes" : "a block of short values");
    TempDir dir;
    const std::string path = dir.file("m.dbm");
    uint32_t live = 0;
    {
      DBFMemoFile m;
      ASSERT_EQ(m.create(path.c_str(), "M"), 1);
      ASSERT_EQ(m.write(first.data(), 10), 1u);
      live = m.write(packed.data(), 10);  // packed into block 1 behind the first
      ASSERT_EQ(live, (5u << 24) | 1u);
      ASSERT_EQ(m.remove(1), 1);  // block 1 stays: it holds the packed value
      ASSERT_EQ(m.freeBlockCount(), 0u);
    }
    if (releasedBefore) {
      // Block 1 released, its data area still holding a chain's bytes that
      // read as no run of entries.
      patchFile(path, 512 + 16, std::vector<uint8_t>(496, 'G'));
    }
    patchFile(path, 8, le32(1));   // free count
    patchFile(path, 12, le32(1));  // first free block
    DBFMemoFile m;
    m.setName(path.c_str());
    ASSERT_EQ(m.open(), 1);
    ::testing::internal::CaptureStderr();
    const uint32_t made = m.write(fresh.data(), 300);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(made, 0u);
    if (releasedBefore) {
      EXPECT_EQ(made, 1u);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(made, 2u);
      EXPECT_NE(err.find("***** LOMA SQL internal error: corrupt free block list in " + path), std::string::npos)
          << err;
      ASSERT_EQ(m.read(live), 1);
      EXPECT_EQ(m.readBlob(), packed);
    }
    ASSERT_EQ(m.read(made), 1);
    EXPECT_EQ(m.readBlob(), fresh);
  }
}

TEST(HostileFiles, IndexFreeListOnARootIsDropped) {
  TempDir dir;
  make(dir, "index free list on a root");
  DBFwIndex t;
  t.setName(tablePath(dir).c_str());
  ASSERT_EQ(t.open(nullptr), 1);
  ::testing::internal::CaptureStderr();
  for (uint32_t i = 12; i < 200; ++i) ASSERT_TRUE(testing::appendHostileRow(t, i)) << t.lastError();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("***** LOMA SQL internal error: corrupt free page list in " + indexPath(dir)),
            std::string::npos) << err;
  for (const char* tag : {"NAME", "NR"}) {
    ASSERT_EQ(t.indexFile()->selectTagByName(tag), 1) << tag;
    std::vector<std::vector<uint8_t>> entries;
    std::string problem;
    ASSERT_EQ(t.indexFile()->tree()->collectAll(&entries, &problem), 1) << problem;
    std::set<uint32_t> recnos;
    for (auto& e : entries) recnos.insert(store::getU32(e.data()));
    EXPECT_EQ(recnos.size(), 200u) << tag;
    EXPECT_EQ(entries.size(), 200u) << tag;
  }
}

// One entry a record in every tag, for records 1 .. count.
void expectTagsWhole(DBFwIndex& t, const std::string& where) {
  for (const char* tag : {"NAME", "NR"}) {
    ASSERT_EQ(t.indexFile()->selectTagByName(tag), 1) << where;
    std::vector<std::vector<uint8_t>> entries;
    std::string problem;
    ASSERT_EQ(t.indexFile()->tree()->collectAll(&entries, &problem), 1) << where << problem;
    std::set<uint32_t> recnos;
    for (auto& e : entries) recnos.insert(store::getU32(e.data()));
    EXPECT_EQ(entries.size(), t.recordCount()) << where << tag;
    EXPECT_EQ(recnos.size(), t.recordCount()) << where << tag;
    if (!recnos.empty()) { EXPECT_EQ(*recnos.rbegin(), t.recordCount()) << where << tag; }
  }
  t.indexFile()->releaseTag();
}

TEST(HostileFiles, AnAppendThatFailsLeavesNothingBehind) {
  for (bool reuse : {false, true}) {
    for (int64_t failAt = 1; failAt <= 8; ++failAt) {
      const std::string where = (reuse ? "reusing, write " : "at the end, write ") + std::to_string(failAt);
      TempDir dir;
      ASSERT_TRUE(makeHostileTable(dir.path(), 12));
      DBFwIndex t;
      t.setName(tablePath(dir).c_str());
      ASSERT_EQ(t.open(nullptr), 1);
      if (reuse) {
        ASSERT_EQ(t.goTo(5), 1);
        ASSERT_EQ(t.deleteRecord(1), 1);
      }
      t.blankRecord();
      t.setMemoNum(3, 0);
      t.setField(0, FieldValue::text("FRESH"), true);
      t.setField(1, FieldValue::text("99"), true);
      file_faults::arm(file_faults::kWrite, failAt, false);
      const int32_t ok = t.appendWithKeys(1);
      file_faults::disarm();
      if (ok == 0) { EXPECT_FALSE(t.lastError().empty()) << where; }
      t.close();
      ASSERT_EQ(t.open(nullptr), 1) << where;
      EXPECT_EQ(t.recordCount(), reuse || ok == 0 ? 12u : 13u) << where;
      if (reuse) {
        ASSERT_EQ(t.goTo(5), 1);
        EXPECT_EQ(t.isDeleted(), ok == 0) << where;
        EXPECT_EQ(t.freeHead(), ok == 0 ? 5u : 0u) << where;
      }
      expectTagsWhole(t, where);
    }
  }
}

TEST(HostileFiles, IndexEntriesForNoRecordAreCorruptFile) {
  for (const char* fixture : {"index entry for record 0", "index entry beyond the records",
                              "index entry repeating a record"}) {
    TempDir dir;
    make(dir, fixture);
    DBFwIndex t;
    t.setName(tablePath(dir).c_str());
    ASSERT_EQ(t.open(nullptr), 1);
    bool clean = true;
    std::vector<uint32_t> seen = walkTag(t, "NR", &clean);
    EXPECT_FALSE(clean) << fixture;
    EXPECT_EQ(t.lastError(), "corrupt file " + indexPath(dir)) << fixture;
    for (uint32_t r : seen) EXPECT_TRUE(r >= 1 && r <= 12) << fixture;

    auto cursor = t.findTag("NR");
    ASSERT_NE(cursor, nullptr);
    std::unordered_set<uint32_t> found;
    const int32_t r = t.seekKey(cursor.get(), "1", 1, "12", 2, &found);
    for (uint32_t recno : found) EXPECT_TRUE(recno >= 1 && recno <= 12) << fixture;
    if (std::string(fixture) != "index entry repeating a record") {
      EXPECT_EQ(r, 0) << fixture;
      EXPECT_EQ(t.lastError(), "corrupt file " + indexPath(dir)) << fixture;
    }
  }
}

TEST(HostileFiles, DescriptorsMustFillTheRecord) {
  for (const char* fixture : {"descriptor name starting with 0", "descriptor length changed"}) {
    TempDir dir;
    make(dir, fixture);
    DBFwIndex t;
    t.setName(tablePath(dir).c_str());
    EXPECT_EQ(t.open(nullptr), 0) << fixture;
    EXPECT_EQ(t.lastError(), "corrupt file " + tablePath(dir)) << fixture;
  }
  // Padding up to the cipher's block is part of a valid record.
  TempDir dir;
  ASSERT_TRUE(makeHostileTable(dir.path(), 3, "AES"));
  DBFwIndex t;
  t.setName(tablePath(dir).c_str());
  ASSERT_EQ(t.open("secret"), 1) << t.lastError();
  EXPECT_EQ(t.recordLength(), 53u);  // 5 + 34 fields, padded to 5 + 3 blocks
}

TEST(HostileFiles, ForeignVersionsAreNotSupported) {
  for (const auto& [fixture, version] : {std::pair{"FoxPro table version", "0xF5"},
                                         std::pair{"dBASE IV table version", "0x8B"}}) {
    TempDir dir;
    make(dir, fixture);
    DBFwIndex t;
    t.setName(tablePath(dir).c_str());
    EXPECT_EQ(t.open(nullptr), 0);
    EXPECT_EQ(t.lastError(), std::string("table version ") + version + " not supported: " + tablePath(dir));
  }
}

// Sparse files stand for tables of 2 and 4 GiB: only the header and the
// first records take room on disk.
void growSparse(const std::string& path, uint64_t size) {
  const int fd = os::open(path, O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(os::truncate(fd, static_cast<int64_t>(size)));
  os::close(fd);
}

std::vector<uint8_t> headerOf(const std::string& path) {
  std::vector<uint8_t> header(32);
  int fd = os::open(path, O_RDONLY);
  if (fd < 0 || os::pread(fd, header.data(), 32, 0) != 32) header.clear();
  if (fd >= 0) os::close(fd);
  return header;
}

TEST(HostileFiles, TablesStopAtTheTwoGigabyteLimit) {
  TempDir dir;
  const std::string path = dir.file("big.dbf");
  uint32_t n;
  std::vector<uint8_t> slots = testing::hostileSlots(&n);
  slots[32 * 2 + 11] = 'C';  // no memo file: this test is about the data file alone
  for (size_t k = 0; k < slots.size(); k += 32) slots[k + 31] = 0;
  {
    DBFwIndex t;
    ASSERT_EQ(t.create(path.c_str(), slots.data(), n), 1) << t.lastError();
    t.blankRecord();
    ASSERT_EQ(t.appendRecord(1), 1);
  }
  const uint32_t rl = 39, hl = 32 * n + 33;
  const uint32_t fit = static_cast<uint32_t>((int64_t{INT32_MAX} + 1 - hl) / rl);  // records below 2 GiB
  patchFile(path, 4, le32(fit));
  growSparse(path, hl + uint64_t{fit} * rl);
  {
    DBFFile t;
    t.setName(path.c_str());
    ASSERT_EQ(t.open(nullptr), 1);
    EXPECT_EQ(t.recordCount(), fit);
    EXPECT_EQ(t.lastWritableRecord(), fit);
    ASSERT_EQ(t.goTo(fit), 1);
    t.blankRecord();
    EXPECT_EQ(t.rewrite(), 1) << t.lastError();  // the last record below the limit
    EXPECT_EQ(t.appendRecord(1), 0);
    EXPECT_EQ(t.lastError(), "table " + path + " full: a record beyond 2 GiB cannot be written");
    EXPECT_EQ(t.recordCount(), fit);
  }
  EXPECT_EQ(std::filesystem::file_size(path), hl + uint64_t{fit} * rl);

  // Beyond 4 GiB (from another writer): the size is not cut to 32 bits, so
  // the record count and the header stay as they are.
  const uint32_t many = static_cast<uint32_t>((uint64_t{5} << 30) / rl);
  patchFile(path, 4, le32(many));
  growSparse(path, hl + uint64_t{many} * rl);
  const std::vector<uint8_t> header = headerOf(path);
  {
    DBFFile t;
    t.setName(path.c_str());
    ASSERT_EQ(t.open(nullptr), 1);
    EXPECT_EQ(t.recordCount(), many);
    EXPECT_EQ(t.goTo(many), 1);
    t.blankRecord();
    EXPECT_EQ(t.rewrite(), 0);
    EXPECT_EQ(t.lastError(), "table " + path + " full: a record beyond 2 GiB cannot be written");
  }
  EXPECT_EQ(headerOf(path), header);
}

}  // namespace
}  // namespace lomasql
