// Data file with production index: tags from the descriptors, walks in tag
// order, keys kept current on append and rewrite, range search against a
// scan of the records, reindex, pack with index, and injected failures.
#include "sql_engine/foundation/store/dbf_with_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "tests/sql_engine/foundation/store/table_fixture.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

using testing::TempDir;
using testing::labelled;
using testing::readAll;
using testing::slotsFor;
using testing::writeAll;

std::string fieldText(DBFFile& t, uint32_t slot) {
  return std::string(reinterpret_cast<char*>(t.fieldPtr(slot)), t.fieldLength(slot));
}

// NAME C20 (tag), NR N8 (tag), NOTE M10.
void createIndexed(DBFwIndex& t, const std::string& path, const char* encoder = nullptr) {
  uint32_t n;
  auto slots = slotsFor({{"name", 'C', 20, 0, true}, {"nr", 'N', 8, 0, true}, {"note", 'M', 10}}, &n);
  if (encoder != nullptr) t.setEncoder(createTableEncoder(encoder, "pw"));
  ASSERT_EQ(t.create(path.c_str(), slots.data(), n), 1) << t.lastError();
}

void addRow(DBFwIndex& t, const std::string& name, int nr) {
  t.blankRecord();
  t.setMemoNum(3, 0);
  ASSERT_EQ(t.setField(0, FieldValue::text(name), true), 1);
  ASSERT_EQ(t.setField(1, FieldValue::text(std::to_string(nr)), true), 1);
  ASSERT_EQ(t.setField(2, FieldValue::text("note " + name), true), 1);
  ASSERT_EQ(t.appendWithKeys(1), 1) << t.lastError();
}

std::set<uint32_t> seekNr(DBFwIndex& t, int lo, int hi) {
  auto cursor = t.findTag("NR");
  EXPECT_NE(cursor, nullptr);
  std::set<uint32_t> out;
  if (!cursor) return out;
  std::unordered_set<uint32_t> found;
  std::string l = std::to_string(lo), h = std::to_string(hi);
  EXPECT_EQ(t.seekKey(cursor.get(), l.c_str(), static_cast<uint32_t>(l.size()), h.c_str(),
                      static_cast<uint32_t>(h.size()), &found), 1);
  out.insert(found.begin(), found.end());
  return out;
}

std::set<uint32_t> scanNr(DBFwIndex& t, int lo, int hi) {
  std::set<uint32_t> out;
  for (uint32_t r = 1; r <= t.recordCount(); ++r) {
    t.goTo(r);
    int v = std::stoi(fieldText(t, 2));
    if (v >= lo && v <= hi) out.insert(r);
  }
  return out;
}

// Checks every tag against the records: one entry per record, in key order.
void expectIndexMatchesRecords(const std::string& path, const char* passphrase = nullptr) {
  DBFwIndex t;
  t.setName(path.c_str());
  ASSERT_EQ(t.open(passphrase), 1) << t.lastError();
  ASSERT_NE(t.indexFile(), nullptr);
  for (const char* tag : {"NAME", "NR"}) {
    ASSERT_EQ(t.indexFile()->selectTagByName(tag), 1) << tag;
    std::vector<std::vector<uint8_t>> entries;
    std::string problem;
    ASSERT_EQ(t.indexFile()->tree()->collectAll(&entries, &problem), 1) << problem;
    ASSERT_EQ(entries.size(), t.recordCount()) << tag;
    std::set<uint32_t> recnos;
    for (auto& e : entries) recnos.insert(store::getU32(e.data()));
    EXPECT_EQ(recnos.size(), t.recordCount()) << tag;
  }
}

TEST(DbfWithIndex, TagsFollowTheDescriptors) {
  TempDir dir;
  DBFwIndex t;
  createIndexed(t, dir.file("Kunden.dbf"));
  ASSERT_NE(t.indexFile(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir.file("kunden.mdx")));
  EXPECT_EQ(t.header()[28], 1);
  DBFIndexfile* index = t.indexFile();
  ASSERT_EQ(index->selectTagByName("name"), 1);
  EXPECT_EQ(index->keyLength(), 8u);
  EXPECT_EQ(index->keyType(), 'C');
  ASSERT_EQ(index->selectTagByName("NR"), 1);
  EXPECT_EQ(index->keyType(), 'I');
  EXPECT_EQ(index->keyLength(), 4u);
  index->releaseTag();
  for (int i = 0; i < 5; ++i) addRow(t, labelled('N', i), i);
  t.close();
  setMaxSignificantChars(12);
  ASSERT_EQ(t.recreateIndex(true), 1) << t.lastError();
  setMaxSignificantChars(8);
  ASSERT_EQ(t.open(nullptr), 1);
  ASSERT_EQ(t.indexFile()->selectTagByName("NAME"), 1);
  EXPECT_EQ(t.indexFile()->keyLength(), 12u);
  t.close();
  expectIndexMatchesRecords(dir.file("kunden.dbf"));

  DBFwIndex plain;
  uint32_t n;
  auto slots = slotsFor({{"a", 'N', 12}, {"b", 'N', 8, 2}}, &n);
  ASSERT_EQ(plain.create(dir.file("plain.dbf").c_str(), slots.data(), n), 1);
  EXPECT_EQ(plain.indexFile(), nullptr);
  EXPECT_EQ(plain.header()[28], 0);
  EXPECT_EQ(DBFwIndex::keyLengthOf(slots.data(), 0), -1);
  slots[31] = slots[63] = 1;
  EXPECT_EQ(DBFwIndex::keyLengthOf(slots.data(), 0), 12);
  EXPECT_EQ(DBFwIndex::keyLengthOf(slots.data(), 1), 12);
}

TEST(DbfWithIndex, LongFieldNamesGetLongTagNames) {
  TempDir dir;
  uint32_t n;
  auto slots = slotsFor({{"vertragsnummer", 'N', 9, 0, true}, {"geburtsdatum_kunde", 'D', 8, 0, true},
                         {"bemerkung", 'C', 30, 0, true}}, &n);
  ASSERT_EQ(n, 5u);
  DBFwIndex t;
  ASSERT_EQ(t.create(dir.file("lang.dbf").c_str(), slots.data(), n), 1) << t.lastError();
  EXPECT_EQ(t.indexFile()->slotCount(), 5u);
  EXPECT_EQ(t.indexFile()->findTagSlot("GEBURTSDATUM_KUNDE"), 3u);
  for (int i = 0; i < 100; ++i) {
    t.blankRecord();
    ASSERT_EQ(t.setField(0, FieldValue::text(std::to_string(1000 - i)), true), 1);
    ASSERT_EQ(t.setField(2, FieldValue::date(1950 + i % 50, 1 + i % 12, 1 + i % 28), true), 1);
    ASSERT_EQ(t.setField(4, FieldValue::text(labelled('B', i % 7)), true), 1);
    ASSERT_EQ(t.appendWithKeys(1), 1) << t.lastError();
  }
  auto cursor = t.findTag("geburtsdatum_kunde");
  ASSERT_NE(cursor, nullptr);
  std::unordered_set<uint32_t> found;
  ASSERT_EQ(t.seekKey(cursor.get(), "19500101", 8, "19591231", 8, &found), 1);
  EXPECT_EQ(found.size(), 20u);
  t.close();
  ASSERT_EQ(t.reindex(), 1) << t.lastError();
  ASSERT_EQ(t.open(nullptr), 1);
  for (const char* tag : {"VERTRAGSNUMMER", "GEBURTSDATUM_KUNDE", "BEMERKUNG"}) {
    ASSERT_EQ(t.indexFile()->selectTagByName(tag), 1) << tag;
    std::vector<std::vector<uint8_t>> entries;
    std::string problem;
    ASSERT_EQ(t.indexFile()->tree()->collectAll(&entries, &problem), 1) << problem;
    EXPECT_EQ(entries.size(), 100u) << tag;
  }
}

TEST(DbfWithIndex, WalksInTagOrderAndEndsWithPhantom) {
  TempDir dir;
  DBFwIndex t;
  createIndexed(t, dir.file("w.dbf"));
  ASSERT_EQ(t.indexFile()->selectTagByName("NAME"), 1);
  t.goTop();
  EXPECT_TRUE(t.isPhantom());
  const char* names[] = {"Ute", "anna", "Otto", "Berta"};
  for (int i = 0; i < 4; ++i) addRow(t, names[i], i);
  ASSERT_EQ(t.indexFile()->selectTagByName("NAME"), 1);
  ASSERT_EQ(t.goTop(), 1);
  std::vector<std::string> order{fieldText(t, 1).substr(0, 5)};
  uint32_t last = 0;
  while (uint32_t r = t.next()) {
    if (t.isPhantom()) {
      last = r;
      break;
    }
    order.push_back(fieldText(t, 1).substr(0, 5));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"anna ", "Berta", "Otto ", "Ute  "}));
  EXPECT_EQ(last, 1u);  // the last record once more, now phantom
  EXPECT_EQ(t.next(), 0u);
}

TEST(DbfWithIndex, KeysStayCurrentAndRangesMatchAScan) {
  for (const char* enc : {static_cast<const char*>(nullptr), "AES"}) {
    TempDir dir;
    DBFwIndex t;
    createIndexed(t, dir.file("k.dbf"), enc);
    std::mt19937 rng(3);
    for (int i = 0; i < 600; ++i) addRow(t, labelled('P', rng() % 50), static_cast<int>(rng() % 200) - 100);
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(t.goTo(1 + rng() % t.recordCount()), 1);
      ASSERT_EQ(t.saveRecord(), 1);
      ASSERT_EQ(t.setField(1, FieldValue::text(std::to_string(static_cast<int>(rng() % 200) - 100)), false), 1);
      ASSERT_EQ(t.rewriteWithKeys(), 1) << t.lastError();
    }
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(t.goTo(1 + rng() % t.recordCount()), 1);
      t.deleteRecord(1);
    }
    const uint32_t freed = t.freeCount();
    for (int i = 0; i < 60; ++i) addRow(t, "Q", static_cast<int>(rng() % 200) - 100);  // reuses free records
    EXPECT_EQ(t.recordCount(), 660u - freed);
    for (auto [lo, hi] : {std::pair{-100, 100}, {0, 0}, {-5, 17}, {50, 40}, {99, 99}}) {
      EXPECT_EQ(seekNr(t, lo, hi), scanNr(t, lo, hi)) << lo << ".." << hi;
    }
    t.close();
    expectIndexMatchesRecords(dir.file("k.dbf"), enc ? "pw" : nullptr);
  }
}

// Records appended with their keys deferred, past the bytes the deferred
// entries may take (so that the tags take them in more than one run), and
// past a free record (appended with its keys at once) leave the records and
// entries of appends that enter each key at once: the same keys in the
// same order, each with the same records.
TEST(DbfWithIndex, AppendsDeferringKeysLeaveTheEntriesOfAppendsWithKeys) {
  TempDir dir;
  DBFwIndex at, deferred;
  createIndexed(at, dir.file("at.dbf"));
  createIndexed(deferred, dir.file("deferred.dbf"));
  for (DBFwIndex* t : {&at, &deferred}) {
    for (int i = 0; i < 20; ++i) addRow(*t, labelled('B', i % 7), i % 5);
    ASSERT_EQ(t->goTo(4), 1);
    ASSERT_EQ(t->deleteRecord(1), 1);  // a free record the first append takes
  }
  // Each record's two entries take 20 bytes: enough rows for two runs.
  const int rows = static_cast<int>(DBFwIndex::kDeferredBytes / 20 * 3 / 2);
  std::mt19937 rng(5);
  DBFwIndex::DeferredKeys keys;
  for (int i = 0; i < rows; ++i) {
    const std::string name = labelled('R', rng() % 300);
    const int nr = static_cast<int>(rng() % 2000) - 1000;
    addRow(at, name, nr);
    deferred.blankRecord();
    deferred.setMemoNum(3, 0);
    ASSERT_EQ(deferred.setField(0, FieldValue::text(name), true), 1);
    ASSERT_EQ(deferred.setField(1, FieldValue::text(std::to_string(nr)), true), 1);
    ASSERT_EQ(deferred.appendDeferringKeys(0, &keys), 1) << deferred.lastError();
  }
  ASSERT_EQ(deferred.insertDeferredKeys(&keys), 1) << deferred.lastError();
  EXPECT_TRUE(keys.empty());
  ASSERT_EQ(deferred.recordCount(), at.recordCount());
  for (uint32_t r = 1; r <= at.recordCount(); r += 997) {
    ASSERT_EQ(at.goTo(r), 1);
    ASSERT_EQ(deferred.goTo(r), 1);
    EXPECT_EQ(fieldText(deferred, 1), fieldText(at, 1)) << r;
    EXPECT_EQ(fieldText(deferred, 2), fieldText(at, 2)) << r;
  }
  for (const char* tag : {"NAME", "NR"}) {
    std::vector<std::string> entries[2], keysInOrder[2];
    std::string problem;
    for (int k = 0; k < 2; ++k) {
      DBFwIndex& t = k == 0 ? at : deferred;
      ASSERT_EQ(t.indexFile()->selectTagByName(tag), 1) << tag;
      std::vector<std::vector<uint8_t>> held;
      ASSERT_EQ(t.indexFile()->tree()->collectAll(&held, &problem), 1) << problem;
      t.indexFile()->releaseTag();
      for (const auto& e : held) {
        entries[k].emplace_back(e.begin(), e.end());
        keysInOrder[k].emplace_back(e.begin() + 4, e.end());
      }
      std::sort(entries[k].begin(), entries[k].end());
    }
    // The keys in the same order, each with the same records: within a run
    // of equal keys the order of the records follows the pages' splits,
    // whichever way the keys go in.
    ASSERT_EQ(entries[0].size(), at.recordCount()) << tag;
    EXPECT_TRUE(keysInOrder[1] == keysInOrder[0]) << tag;
    EXPECT_TRUE(entries[1] == entries[0]) << tag;
  }
}

TEST(DbfWithIndex, CharacterPrefixSearch) {
  TempDir dir;
  DBFwIndex t;
  createIndexed(t, dir.file("c.dbf"));
  addRow(t, "MEIER", 1);
  addRow(t, "MEIERHOF", 2);
  addRow(t, "MEYER", 3);
  auto cursor = t.findTag("NAME");
  std::unordered_set<uint32_t> found;
  ASSERT_EQ(t.seekKey(cursor.get(), "meier", 5, nullptr, 0, &found), 1);
  EXPECT_EQ(found, (std::unordered_set<uint32_t>{1}));
  found.clear();
  std::unordered_set<uint32_t> within{2, 3};
  ASSERT_EQ(t.seekKey(cursor.get(), "MEIER", 5, "MEYER", 5, &found, &within), 1);
  EXPECT_EQ(found, (std::unordered_set<uint32_t>{2, 3}));
}

// A key range reads values from low to high whichever way the tag orders
// its keys; an open end runs to the first or last key; a search meeting
// more entries than its limit stops and says so.
TEST(DbfWithIndex, RangesOnAscendingAndDescendingTags) {
  for (bool descending : {false, true}) {
    SCOPED_TRACE(descending);
    TempDir dir;
    DBFwIndex t;
    uint32_t n;
    auto slots = slotsFor({{"name", 'C', 20, 0, true}, {"nr", 'N', 8, 0, false}}, &n);
    ASSERT_EQ(t.create(dir.file("d.dbf").c_str(), slots.data(), n), 1) << t.lastError();
    uint32_t keyLength = 0;
    ASSERT_NE(keyTypeOfField('N', 8, 0, &keyLength), 0);
    ASSERT_EQ(t.indexFile()->addTag("NR", 'N', keyLength, false, descending), 1) << t.indexFile()->lastErrorText();
    ASSERT_EQ(t.indexFile()->initTagRoot(t.indexFile()->findTagSlot("NR")), 1);
    for (int nr : {-5, 3, 7, 12, 0}) {
      t.blankRecord();
      ASSERT_EQ(t.setField(0, FieldValue::text("n" + std::to_string(nr)), true), 1);
      ASSERT_EQ(t.setField(1, FieldValue::text(std::to_string(nr)), true), 1);
      ASSERT_EQ(t.appendWithKeys(1), 1) << t.lastError();
    }
    auto cursor = t.findTag("NR");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->tree().descending(), descending);
    struct Range {
      const char* low;
      const char* high;
      uint32_t limit;
      std::vector<uint32_t> records;  // ascending; none with over
      bool over;
    };
    const Range ranges[] = {
        {"3", "7", UINT32_MAX, {2, 3}, false},  {nullptr, "3", UINT32_MAX, {1, 2, 5}, false},
        {"7", nullptr, UINT32_MAX, {3, 4}, false}, {nullptr, nullptr, UINT32_MAX, {1, 2, 3, 4, 5}, false},
        {"7", "3", UINT32_MAX, {}, false},       {"0", nullptr, 4, {2, 3, 4, 5}, false},
        {"0", nullptr, 3, {}, true},
    };
    for (const Range& r : ranges) {
      SCOPED_TRACE(std::string(r.low != nullptr ? r.low : "-") + ".." + (r.high != nullptr ? r.high : "-"));
      KeySearchReach reach;
      bool over = false;
      reach.openLow = r.low == nullptr;
      reach.openHigh = r.high == nullptr;
      reach.limit = r.limit;
      reach.overLimit = &over;
      const char* low = r.low != nullptr ? r.low : "";
      const char* high = r.high != nullptr ? r.high : "";
      std::vector<uint32_t> found;
      ASSERT_EQ(t.seekKeySorted(cursor.get(), low, static_cast<uint32_t>(std::strlen(low)), high,
                                static_cast<uint32_t>(std::strlen(high)), &found, nullptr, reach),
                1);
      EXPECT_EQ(found, r.records);
      EXPECT_EQ(over, r.over);
    }
  }
}

// A range over thousands of records whose keys stand in another order
// than the records gives them in record order, once each: from the first
// record to the last, both ends of the 64 records a bitmap word holds, and
// ranges of a few records beside them.
TEST(DbfWithIndex, LargeRangesGiveTheirRecordsInRecordOrder) {
  TempDir dir;
  DBFwIndex t;
  createIndexed(t, dir.file("l.dbf"));
  constexpr int kRecords = 9000;
  // A step prime to the modulus: every key once, in an order unlike the records'.
  for (int i = 0; i < kRecords; ++i) addRow(t, "L", (i * 7919) % kRecords - 4500);
  for (auto [lo, hi] : {std::pair{-4500, 4499}, {-4500, 1000}, {-1000, 4499}, {-20, 20}, {4499, 4499}}) {
    auto cursor = t.findTag("NR");
    ASSERT_NE(cursor, nullptr);
    const std::string l = std::to_string(lo), h = std::to_string(hi);
    std::vector<uint32_t> found;
    ASSERT_EQ(t.seekKeySorted(cursor.get(), l.c_str(), static_cast<uint32_t>(l.size()), h.c_str(),
                              static_cast<uint32_t>(h.size()), &found),
              1);
    const std::set<uint32_t> scanned = scanNr(t, lo, hi);
    EXPECT_EQ(found, std::vector<uint32_t>(scanned.begin(), scanned.end())) << lo << ".." << hi;
  }
}

// The search for one INTEGER finds what the search for its decimal text
// finds, on a tag of INTEGER keys either way round (the key made from the
// number), of decimal keys and of character keys (made from the text), in
// a plain and an enciphered index; blank fields (the key of NULL) and the
// ends of the INTEGER range among the keys.
TEST(DbfWithIndex, AnIntegerPointFindsWhatItsTextFinds) {
  const struct {
    const char* name;
    char type;
    uint8_t length;
    bool descending;
  } tags[] = {
      {"INTEGER keys", 'N', 11, false}, {"INTEGER keys, descending", 'N', 11, true},
      {"decimal keys", 'N', 20, false}, {"character keys", 'C', 11, false},
      {"character keys as long as an INTEGER key", 'C', 4, false},
  };
  const char* const stored[] = {"-5", "3", "7", "12", "0", "", "2147483647", "-2147483648", "7", "-0"};
  const int32_t sought[] = {-5, 3, 7, 12, 0, 1, -1, 8, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
  for (const auto& tag : tags) {
    for (const char* encoder : {static_cast<const char*>(nullptr), "AES"}) {
      SCOPED_TRACE(std::string(tag.name) + (encoder != nullptr ? ", enciphered" : ""));
      TempDir dir;
      DBFwIndex t;
      uint32_t n;
      auto slots = slotsFor({{"name", 'C', 20, 0, true}, {"nr", tag.type, tag.length, 0, false}}, &n);
      if (encoder != nullptr) t.setEncoder(createTableEncoder(encoder, "pw"));
      ASSERT_EQ(t.create(dir.file("p.dbf").c_str(), slots.data(), n), 1) << t.lastError();
      uint32_t keyLength = 0;
      ASSERT_NE(keyTypeOfField(tag.type, tag.length, 0, &keyLength), 0);
      ASSERT_EQ(t.indexFile()->addTag("NR", tag.type, keyLength, false, tag.descending), 1)
          << t.indexFile()->lastErrorText();
      ASSERT_EQ(t.indexFile()->initTagRoot(t.indexFile()->findTagSlot("NR")), 1);
      for (const char* value : stored) {
        t.blankRecord();
        ASSERT_EQ(t.setField(0, FieldValue::text(std::string("n") + value), true), 1);
        // A value longer than the field stays out of it (a blank field).
        if (*value != 0 && std::strlen(value) <= tag.length) {
          ASSERT_EQ(t.setField(1, FieldValue::text(value), true), 1);
        }
        ASSERT_EQ(t.appendWithKeys(1), 1) << t.lastError();
      }
      auto cursor = t.findTag("NR");
      ASSERT_NE(cursor, nullptr);
      for (const int32_t value : sought) {
        SCOPED_TRACE(value);
        const std::string text = std::to_string(value);
        std::vector<uint32_t> byText, byNumber;
        ASSERT_EQ(t.seekKeySorted(cursor.get(), text.c_str(), static_cast<uint32_t>(text.size()), text.c_str(),
                                  static_cast<uint32_t>(text.size()), &byText),
                  1);
        ASSERT_EQ(t.seekIntegerSorted(cursor.get(), value, &byNumber), 1);
        EXPECT_EQ(byNumber, byText);
        const std::vector<uint32_t> within{2, 3, 9};
        ASSERT_EQ(t.seekKeySorted(cursor.get(), text.c_str(), static_cast<uint32_t>(text.size()), text.c_str(),
                                  static_cast<uint32_t>(text.size()), &byText, &within),
                  1);
        ASSERT_EQ(t.seekIntegerSorted(cursor.get(), value, &byNumber, &within), 1);
        EXPECT_EQ(byNumber, byText) << "within records 2, 3 and 9";
      }
      std::vector<uint32_t> found;
      ASSERT_EQ(t.seekIntegerSorted(cursor.get(), 7, &found), 1);
      EXPECT_EQ(found, (std::vector<uint32_t>{3, 9}));
    }
  }
}

// A cursor is taken once and kept, as a table file keeps it between
// searches; keys added in between (growing the tree past its first root)
// are found by its next search, and searches with nothing written in
// between agree.
TEST(DbfWithIndex, KeptCursorSeesKeysAddedSinceItsLastSearch) {
  TempDir dir;
  DBFwIndex t;
  createIndexed(t, dir.file("k.dbf"));
  auto cursor = t.findTag("NR");
  ASSERT_NE(cursor, nullptr);
  auto seek = [&](int lo, int hi) {
    std::vector<uint32_t> found;
    const std::string l = std::to_string(lo), h = std::to_string(hi);
    EXPECT_EQ(t.seekKeySorted(cursor.get(), l.c_str(), static_cast<uint32_t>(l.size()), h.c_str(),
                              static_cast<uint32_t>(h.size()), &found),
              1);
    return std::set<uint32_t>(found.begin(), found.end());
  };
  EXPECT_EQ(seek(0, 1000), std::set<uint32_t>{});
  int nr = 0;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 150; ++i, ++nr) addRow(t, labelled('W', nr), nr);
    EXPECT_EQ(seek(0, nr), scanNr(t, 0, nr)) << "round " << round;
    for (int again = 0; again < 2; ++again)
      EXPECT_EQ(seek(nr - 1, nr - 1), std::set<uint32_t>{static_cast<uint32_t>(nr)}) << "round " << round;
  }
}

// The index is made again from the records, so a reindex keeps no backup
// of it: the backup name is PACK's, whose backup stays as PACK left it.
TEST(DbfWithIndex, ReindexKeepsDeletedRecordsAndLeavesPacksBackup) {
  TempDir dir;
  std::string path = dir.file("r.dbf");
  {
    DBFwIndex t;
    createIndexed(t, path);
    for (int i = 0; i < 300; ++i) addRow(t, labelled('R', i % 17), i % 31);
    ASSERT_EQ(t.goTo(5), 1);
    ASSERT_EQ(t.deleteRecord(1), 1);
  }
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "after a pack" : "without a pack");
    if (packed) {
      DBFwIndex t;
      t.setName(path.c_str());
      ASSERT_EQ(t.pack(false), 1) << t.lastError();
    }
    const auto packBackup = packed ? readAll(dir.file("r.mdk")) : std::vector<uint8_t>{};
    DBFwIndex t;
    t.setName(path.c_str());
    ASSERT_EQ(t.reindex(), 1) << t.lastError();
    expectIndexMatchesRecords(path);
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    if (!packed) {
      EXPECT_EQ(files, (std::vector<std::string>{"r.dbf", "r.dbm", "r.mdx"}));
    } else {
      EXPECT_EQ(files, (std::vector<std::string>{"r.dbf", "r.dbk", "r.dbm", "r.dkm", "r.mdk", "r.mdx"}));
      EXPECT_EQ(readAll(dir.file("r.mdk")), packBackup);
    }
  }
}

TEST(DbfWithIndex, CorruptIndexIsRebuiltFromTheFields) {
  TempDir dir;
  std::string path = dir.file("x.dbf");
  {
    DBFwIndex t;
    createIndexed(t, path);
    for (int i = 0; i < 50; ++i) addRow(t, "X", i);
  }
  auto bytes = readAll(dir.file("x.mdx"));
  bytes[25] = 7;
  writeAll(dir.file("x.mdx"), bytes);
  DBFwIndex t;
  t.setName(path.c_str());
  EXPECT_EQ(t.open(nullptr), 0);
  EXPECT_NE(t.lastError().find("corrupt file"), std::string::npos);
  ASSERT_EQ(t.reindex(), 1) << t.lastError();
  expectIndexMatchesRecords(path);
  writeAll(dir.file("x.mdx"), bytes);
  ASSERT_EQ(t.pack(false), 1) << t.lastError();  // pack rebuilds it as well
  expectIndexMatchesRecords(path);
}

TEST(DbfWithIndex, PackRebuildsTheIndexOfThePackedRecords) {
  TempDir dir;
  std::string path = dir.file("p.dbf");
  {
    DBFwIndex t;
    createIndexed(t, path);
    for (int i = 0; i < 200; ++i) addRow(t, labelled('P', i), i);
    for (uint32_t r = 1; r <= 200; r += 3) {
      ASSERT_EQ(t.goTo(r), 1);
      ASSERT_EQ(t.deleteRecord(1), 1);
    }
  }
  DBFwIndex t;
  t.setName(path.c_str());
  ASSERT_EQ(t.pack(false), 1) << t.lastError();
  expectIndexMatchesRecords(path);
  ASSERT_EQ(t.open(nullptr), 1);
  EXPECT_EQ(t.recordCount(), 133u);
  EXPECT_EQ(seekNr(t, 0, 199), scanNr(t, 0, 199));
}

TEST(DbfWithIndex, InjectedFailuresKeepTableAndIndexConsistent) {
  TempDir dir;
  std::string path = dir.file("f.dbf");
  {
    DBFwIndex t;
    createIndexed(t, path);
    for (int i = 0; i < 150; ++i) addRow(t, labelled('F', i % 9), i % 40);
    ASSERT_EQ(t.goTo(3), 1);
    ASSERT_EQ(t.deleteRecord(1), 1);
  }
  const auto data = readAll(path), memo = readAll(dir.file("f.dbm")), index = readAll(dir.file("f.mdx"));
  enum Op { kReindex, kPack };
  for (Op op : {kReindex, kPack}) {
    file_faults::arm(file_faults::kAll, 0, false);
    {
      DBFwIndex t;
      t.setName(path.c_str());
      ASSERT_EQ(op == kPack ? t.pack(false) : t.reindex(), 1);
    }
    const int64_t ops = file_faults::count();
    file_faults::disarm();
    for (int64_t k = 1; k <= ops; ++k) {
      writeAll(path, data);
      writeAll(dir.file("f.dbm"), memo);
      writeAll(dir.file("f.mdx"), index);
      file_faults::arm(file_faults::kAll, k, false);
      DBFwIndex t;
      t.setName(path.c_str());
      const int32_t ok = op == kPack ? t.pack(false) : t.reindex();
      file_faults::disarm();
      if (ok == 0) {
        EXPECT_FALSE(t.lastError().empty()) << "op " << k;
        EXPECT_EQ(readAll(path), data) << "op " << k;
        EXPECT_EQ(readAll(dir.file("f.mdx")), index) << "op " << k;
      }
      expectIndexMatchesRecords(path);
    }
  }
}

}  // namespace
}  // namespace lomasql
