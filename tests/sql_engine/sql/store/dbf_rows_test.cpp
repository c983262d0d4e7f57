// Rows of a dBASE table at the SQL level: fields decoded into values, scans
// and hit walks merged with the transaction's change buffer, and the stack
// machine of index searches.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "sql_engine/sql/txn/virtual_file.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing::TempDir;

SQLConst* chars(const char* text) { return SQLCharConst::create(text, std::strlen(text)); }

// A table of records 1..5 (N = 10 * number, C = "r<number>"), indexed on N,
// attached to a synchronizer with an empty change buffer.
class DbfRows : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    file_ = testing::createTable(dir_, "rows",
                                 testing::columnList({{"N", SQLType::kInteger, 5, 0, SQLColumn::kIndexed},
                                                      {"C", SQLType::kChar, 8}}));
    for (int i = 1; i <= 5; ++i) {
      testing::appendRow(file_, {SQLIntConst::fromInt(10 * i), chars(("r" + std::to_string(i)).c_str())});
    }
    sync_ = new SQLSynchronizer();
    file_->setSynchronizer(sync_);
    buffer_ = new SQLVirtualFile("ROWS", 3, 5, 0);
    auto* bufferColumns = new SQLTerms(deleteObjects, 2);
    bufferColumns->append(file_->columns()->at(1)->addRef());  // C only
    buffer_->setBufferColumns(bufferColumns);
    sync_->setChangeBuffer(buffer_);
  }
  void TearDown() override { SQLTerm::release(file_); }

  SQLRecord* buffered(uint32_t recNo, const char* c, bool fresh) {
    auto* r = new SQLRecord(recNo, 1);
    if (c != nullptr) r->setValue(0, chars(c));
    r->setMark(fresh ? 1 : 0);
    buffer_->addChanged(r);
    return r;
  }

  std::vector<std::string> walk(bool hits) {
    std::vector<std::string> rows;
    int ok = hits ? file_->firstHit() : file_->firstRecord();
    for (; ok == 1; ok = hits ? file_->nextHit() : file_->nextRecord()) {
      rows.push_back(testing::textOf(file_->getValue(2)) + ":" + testing::textOf(file_->getValue(1)));
    }
    return rows;
  }

  SQLColumn* column(uint32_t i) { return file_->columns()->at(i)->asColumn(); }

  TempDir dir_;
  SQLDBFFile* file_ = nullptr;
  SQLSynchronizer* sync_ = nullptr;
  SQLVirtualFile* buffer_ = nullptr;
};

TEST_F(DbfRows, ScanMergesTheTransactionsChanges) {
  buffer_->addDeleted(2);
  buffered(4, "changed", false);
  buffered(6, "new6", true);
  buffered(7, nullptr, true);
  EXPECT_EQ(walk(false), (std::vector<std::string>{"1:r1", "3:r3", "4:changed", "5:r5", "6:new6", "7:"}));
  EXPECT_EQ(file_->rowCount(0), 7u);
  EXPECT_EQ(file_->liveRowCount(), 6u);
  // A deleted record reused by an insert comes once, as the buffered record.
  ASSERT_EQ(file_->gotoRecord(3), 1);
  ASSERT_EQ(file_->deleteRecord(), 1);
  buffered(3, "again", true);
  EXPECT_EQ(walk(false), (std::vector<std::string>{"1:r1", "3:again", "4:changed", "5:r5", "6:new6", "7:"}));
}

TEST_F(DbfRows, ValuesOfTheCurrentRow) {
  // The record-number column on a stored record and on an appended one.
  ASSERT_EQ(file_->gotoRecord(5), 1);
  EXPECT_EQ(testing::textOf(file_->getValue(2)), "5");
  EXPECT_EQ(testing::textOf(file_->getValue(3)), "<none>");
  EXPECT_EQ(file_->setField(2, SQLCharConst::empty(), 0), 0);  // the record number is not a field
  buffered(12, "x", true);
  ASSERT_EQ(file_->firstRecord(), 1);
  while (file_->currentRowNumber(0) != 12 && file_->nextRecord() == 1) {}
  EXPECT_EQ(testing::textOf(file_->getValue(2)), "12");
  // A buffered change without N reads N from the stored record.
  buffered(2, "two", false);
  ASSERT_EQ(file_->firstRecord(), 1);
  ASSERT_EQ(file_->nextRecord(), 1);
  EXPECT_EQ(testing::textOf(file_->getValue(0)), "20");
  EXPECT_EQ(testing::textOf(file_->getValue(1)), "two");
}

TEST_F(DbfRows, NullInCharReadsTheSameBeforeAndAfterCommit) {
  auto* r = new SQLRecord(1, 1);
  r->setValue(0, SQLNullConst::create(nullptr));
  buffer_->addChanged(r);
  ASSERT_EQ(file_->firstRecord(), 1);
  SQLConst* before = file_->getValue(1);
  ASSERT_EQ(file_->applyTransaction(buffer_, 0), 1);
  sync_->dropBuffer();
  ASSERT_EQ(file_->firstRecord(), 1);
  SQLConst* after = file_->getValue(1);
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(before->type()->code(), after->type()->code());
  EXPECT_EQ(before->compare(after), 0);
  EXPECT_EQ(testing::textOf(before), testing::textOf(after));
}

TEST_F(DbfRows, FieldsDecodeAsTheStoreReadsThem) {
  TempDir dir;
  SQLDBFFile* f = testing::createTable(
      dir, "v", testing::columnList({{"BIG", SQLType::kNumeric, 11}, {"FLAG", SQLType::kBit, 1}}));
  testing::appendRow(f, {SQLNumConst::fromString("3000000000", 0), nullptr});
  testing::appendRow(f, {SQLIntConst::fromInt(123), nullptr});
  testing::appendRow(f, {SQLIntConst::fromInt(-5), nullptr});
  const char flags[] = {'F', 'N', 'n', 'T', 'Y', 'J', '?', ' '};
  const char* read[] = {"0", "0", "0", "1", "1", "1", "NULL", "NULL"};
  ASSERT_EQ(f->gotoRecord(1), 1);
  EXPECT_EQ(testing::textOf(f->getValue(0)), "3000000000");
  SQLConst* big = f->getValue(0);
  EXPECT_NE(big->asNumConst(), nullptr);
  SQLTerm::release(big);
  ASSERT_EQ(f->gotoRecord(2), 1);
  SQLConst* small = f->getValue(0);
  EXPECT_NE(small->asIntConst(), nullptr);
  EXPECT_EQ(testing::textOf(small), "123");
  ASSERT_EQ(f->gotoRecord(3), 1);
  EXPECT_EQ(testing::textOf(f->getValue(0)), "-5");
  DBFwIndex& d = f->dbf();
  for (size_t i = 0; i < sizeof flags; ++i) {
    d.fieldPtr(2)[0] = static_cast<uint8_t>(flags[i]);
    EXPECT_EQ(testing::textOf(f->getValue(1)), read[i]) << flags[i];
  }
  SQLTerm::release(f);
}

TEST_F(DbfRows, DamagedNumberFieldsReadAsNoValue) {
  // Bytes a damaged file may hold in a number field: what holds no number,
  // NULs included, reads as NULL (no value, no message), never as a
  // made-up number.
  TempDir dir;
  SQLDBFFile* f = testing::createTable(
      dir, "d", testing::columnList({{"I", SQLType::kInteger, 10}, {"N", SQLType::kNumeric, 11, 2}}));
  testing::appendRow(f, {SQLIntConst::fromInt(1), SQLNumConst::fromString("1.5", 0)});
  ASSERT_EQ(f->gotoRecord(1), 1);
  DBFwIndex& d = f->dbf();
  struct Case {
    std::string bytes;  // right-aligned in the field
    const char* read;   // the INTEGER's value, then the NUMERIC's
  };
  const Case cases[] = {
      {std::string("\0\0\0", 3), "NULL|NULL"}, {std::string("\0\x35", 2), "NULL|NULL"},
      {std::string("7\0", 2), "7|7"}, {"5x", "NULL|NULL"}, {"1 2", "NULL|NULL"}, {"-7", "-7|-7"},
  };
  for (const Case& c : cases) {
    for (uint32_t slot : {1u, 2u}) {
      const uint32_t length = d.fieldLength(slot);
      std::memset(d.fieldPtr(slot), ' ', length);
      std::memcpy(d.fieldPtr(slot) + length - c.bytes.size(), c.bytes.data(), c.bytes.size());
    }
    EXPECT_EQ(testing::textOf(f->getValue(0)) + "|" + testing::textOf(f->getValue(1)), c.read) << c.bytes;
  }
  SQLTerm::release(f);
}

TEST_F(DbfRows, WholeNumberOfAFieldReadAsTheValueIs) {
  // A scan takes an INTEGER field's number straight from the record's bytes
  // when it has one: exactly when the field's value is an INTEGER, and the
  // same number.
  TempDir dir;
  SQLDBFFile* f = testing::createTable(
      dir, "w", testing::columnList({{"I", SQLType::kInteger, 10}, {"W", SQLType::kNumeric, 12, 0}}));
  testing::appendRow(f, {SQLIntConst::fromInt(1), SQLIntConst::fromInt(2)});
  ASSERT_EQ(f->gotoRecord(1), 1);
  DBFwIndex& d = f->dbf();
  const std::string cases[] = {
      "42", "-7", "0042", "2147483647", "-2147483647", "2147483648", "-2147483648", "+5", "-", "", "1 2", "5x",
      std::string("7\0", 2), std::string("\0 5", 3), std::string("3\0 4", 4), std::string("-\0", 2), "12 ", "- 3", "999999999", "1000000000", "-000000012",
      "0", "-0", "00", "-00", "4", "5", "-4", "05", "50", "-10", "  -123  ", std::string("-8\0\0", 4), "1000000",
  };
  for (const std::string& bytes : cases) {
    for (uint32_t slot : {1u, 2u}) {
      const uint32_t length = d.fieldLength(slot);
      std::memset(d.fieldPtr(slot), ' ', length);
      std::memcpy(d.fieldPtr(slot) + length - bytes.size(), bytes.data(), bytes.size());
      StoredFieldPlace place;
      ASSERT_TRUE(f->fieldPlace(static_cast<int32_t>(slot - 1), &place));
      int32_t number = 0;
      SQLDBFFile::IntegerText text;
      const bool whole = SQLDBFFile::recordFieldInteger(d.recordBuffer(), place, &number, &text);
      SQLConst* value = f->getValue(static_cast<int32_t>(slot - 1));
      SQLConst* decoded = SQLDBFFile::recordFieldValue(d.recordBuffer(), place);
      ASSERT_NE(value, nullptr);
      ASSERT_NE(decoded, nullptr);
      const bool integer = value->asIntConst() != nullptr;
      EXPECT_EQ(whole, integer) << bytes << " in slot " << slot;
      if (whole && integer) {
        EXPECT_EQ(number, value->asInt()) << bytes;
        // Every INTEGER the engine makes is written "%d", whatever form the
        // field holds; a reader may copy the field's text only when it is
        // that form.
        EXPECT_STREQ(value->text(), std::to_string(number).c_str()) << bytes;
        if (text.length != 0) {
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.recordBuffer()) + text.offset, text.length),
                    std::to_string(number))
              << bytes;
        }
      }
      EXPECT_EQ(testing::textOf(decoded), testing::textOf(value)) << bytes << " in slot " << slot;  // releases both
    }
  }
  SQLTerm::release(f);
}

namespace {
// The rule of a field's whole number written out plainly: blanks, an
// optional '-', digits up to 2147483647, then nothing but blanks and NULs.
std::optional<int32_t> plainWholeNumber(const std::string& f) {
  size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  const bool negative = i < f.size() && f[i] == '-';
  if (negative) ++i;
  const size_t first = i;
  int64_t acc = 0;
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) {
    acc = acc * 10 + (f[i] - '0');
    if (acc > INT32_MAX) return std::nullopt;
  }
  if (i == first) return std::nullopt;
  for (; i < f.size(); ++i) {
    if (f[i] != ' ' && f[i] != '\0') return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -acc : acc);
}
}  // namespace

TEST_F(DbfRows, WholeNumberOfEverySpellingInFieldsOfEachWidth) {
  // Numbers as the engine writes them and each of their bytes replaced by
  // a byte near a digit, a sign, a blank or a NUL, right-aligned and with
  // a blank behind, in fields whose last eight bytes hold all of the number,
  // part of it, or more than it: the field's number is the plain rule's,
  // and its text is the number's "%d" text when the field holds that text.
  TempDir dir;
  SQLDBFFile* f = testing::createTable(dir, "s",
                                       testing::columnList({{"A", SQLType::kInteger, 8},
                                                            {"B", SQLType::kInteger, 11},
                                                            {"C", SQLType::kNumeric, 16, 0},
                                                            {"D", SQLType::kNumeric, 17, 0}}));
  testing::appendRow(f, {SQLIntConst::fromInt(1), SQLIntConst::fromInt(2), SQLIntConst::fromInt(3),
                         SQLIntConst::fromInt(4)});
  ASSERT_EQ(f->gotoRecord(1), 1);
  DBFwIndex& d = f->dbf();
  std::vector<std::string> spellings;
  for (const char* n : {"0", "7", "-7", "-0", "00", "05", "-05", "42", "1234567", "-1234567", "12345678", "-12345678",
                        "99999999", "10000000", "123456789", "-123456789", "2147483647", "-2147483648",
                        "2147483648", "1"}) {
    spellings.push_back(n);
    const std::string number(n);
    for (size_t k = 0; k < number.size(); ++k) {
      for (char other : {'/', ':', ' ', '\0', '-', '+', 'a', '\x80', '\xb5', '\xf9'}) {
        std::string changed = number;
        changed[k] = other;
        spellings.push_back(changed);
      }
    }
  }
  for (const std::string& spelling : spellings) {
    for (const std::string& bytes : {spelling, spelling + " "}) {
      for (uint32_t slot = 1; slot <= 4; ++slot) {
        const uint32_t length = d.fieldLength(slot);
        if (bytes.size() > length) continue;
        std::memset(d.fieldPtr(slot), ' ', length);
        std::memcpy(d.fieldPtr(slot) + length - bytes.size(), bytes.data(), bytes.size());
        const std::string field(reinterpret_cast<const char*>(d.fieldPtr(slot)), length);
        StoredFieldPlace place;
        ASSERT_TRUE(f->fieldPlace(static_cast<int32_t>(slot - 1), &place));
        int32_t number = 0;
        SQLDBFFile::IntegerText text;
        const bool whole = SQLDBFFile::recordFieldInteger(d.recordBuffer(), place, &number, &text);
        const std::optional<int32_t> expected = plainWholeNumber(field);
        ASSERT_EQ(whole, expected.has_value()) << "[" << field << "]";
        if (!whole) continue;
        EXPECT_EQ(number, *expected) << "[" << field << "]";
        const std::string written = std::to_string(number);
        if (bytes == written) {
          EXPECT_NE(text.length, 0u) << "[" << field << "]";
        }
        if (text.length != 0) {
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.recordBuffer()) + text.offset, text.length), written)
              << "[" << field << "]";
        }
      }
    }
  }
  SQLTerm::release(f);
}

TEST_F(DbfRows, TextFieldsReadWithoutBlanksAroundThem) {
  // Left-aligned, right-aligned, filling the field, blanks and NULs behind,
  // around the eight bytes the trimming steps by.
  TempDir dir;
  SQLDBFFile* f = testing::createTable(dir, "t", testing::columnList({{"C", SQLType::kChar, 20}}));
  testing::appendRow(f, {chars("x")});
  ASSERT_EQ(f->gotoRecord(1), 1);
  DBFwIndex& d = f->dbf();
  StoredFieldPlace place;
  ASSERT_TRUE(f->fieldPlace(0, &place));
  const struct {
    std::string bytes;  // left-aligned in the field, blanks behind
    const char* read;
  } cases[] = {
      {"Order 1919", "Order 1919"}, {"   abc", "abc"}, {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {"abcdefghijkl", "abcdefghijkl"}, {"abcdefghijk", "abcdefghijk"}, {"a b", "a b"},
      {std::string("ab\0\0 \0", 6), "ab"}, {std::string("ab\0cd", 5), "ab"}, {"", ""},
      {"                   z", "z"}, {"a                   ", "a"}, {"        a       ", "a"},
  };
  for (const auto& c : cases) {
    std::memset(d.fieldPtr(1), ' ', 20);
    std::memcpy(d.fieldPtr(1), c.bytes.data(), c.bytes.size());
    SQLConst* decoded = SQLDBFFile::recordFieldValue(d.recordBuffer(), place);
    ASSERT_NE(decoded, nullptr);
    EXPECT_STREQ(decoded->text(), c.read) << c.bytes;
    SQLTerm::release(decoded);
  }
  SQLTerm::release(f);
}

TEST_F(DbfRows, MaxAndMinValues) {
  SQLType date(SQLType::kDate, 0, 0);
  EXPECT_EQ(testing::textOf(file_->maxValue(&date)), "31.12.9999");
  EXPECT_EQ(testing::textOf(file_->minValue(&date)), "");
  SQLType integer(SQLType::kInteger, 10, 0);
  EXPECT_EQ(testing::textOf(file_->minValue(&integer)), "NULL");
  EXPECT_EQ(file_->maxValue(nullptr), nullptr);
}

TEST_F(DbfRows, IndexSearchStackMachine) {
  ASSERT_EQ(file_->openIndexFor(column(0)), 1);
  ASSERT_EQ(file_->openIndexFor(column(2)), 1);  // by record number
  ASSERT_EQ(file_->openIndexFor(column(1)), 0);  // no tag
  EXPECT_EQ(file_->indexSearch(1, chars("r1"), nullptr, 0), 0);
  // Mode 2 on a set of two keeps it; on three it intersects.
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(10), SQLIntConst::fromInt(20), 0), 1);
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(50), nullptr, 2), 1);
  EXPECT_EQ(walk(true), (std::vector<std::string>{"1:r1", "2:r2"}));
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(10), SQLIntConst::fromInt(30), 0), 1);
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(30), nullptr, 2), 1);
  EXPECT_EQ(walk(true), (std::vector<std::string>{"3:r3"}));
  // Marker, two nested searches, union: the union on top of the marker;
  // a second union leaves the marker alone, which walks all records.
  file_->combineResults(0);
  EXPECT_EQ(file_->combineResults(3), 0);
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(10), SQLIntConst::fromInt(10), 3), 1);
  ASSERT_EQ(file_->indexSearch(2, chars("4"), nullptr, 3), 1);
  ASSERT_EQ(file_->combineResults(1), 1);
  ASSERT_EQ(file_->combineResults(1), 1);
  EXPECT_EQ(walk(true).size(), 5u);
  // An empty set intersected away; a marker intersected keeps the set.
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(40), nullptr, 0), 1);
  ASSERT_EQ(file_->combineResults(4), 1);
  ASSERT_EQ(file_->combineResults(2), 1);
  EXPECT_TRUE(walk(true).empty());
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(40), nullptr, 0), 1);
  file_->combineResults(3);
  ASSERT_EQ(file_->combineResults(2), 1);
  EXPECT_EQ(walk(true), (std::vector<std::string>{"4:r4", "5:r5"}));
  // An empty stack walks as a scan.
  file_->combineResults(0);
  EXPECT_EQ(walk(true), walk(false));
}

// A commit reads the table's headers again through the file objects of the
// table (reopenAs), forgetting the tags opened through them: a statement
// read before searches the columns it chose then, each through its tag
// opened again, and their union walks the records of both.
TEST_F(DbfRows, SearchesOpenTheTagsAReopenForgot) {
  ASSERT_EQ(file_->openIndexFor(column(0)), 1);
  ASSERT_EQ(file_->reopenAs(file_, 0), 1);
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(40), nullptr, 0), 1);
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(10), SQLIntConst::fromInt(10), 1), 1);
  EXPECT_EQ(walk(true), (std::vector<std::string>{"1:r1", "4:r4", "5:r5"}));
}

// Point ranges united one after another, out of record order and repeated,
// walk each record once in ascending order, count exactly, and combine as
// a sorted set with what follows (an intersection, a record number, a
// marker).
TEST_F(DbfRows, UnitedPointRangesActAsOneSortedSet) {
  ASSERT_EQ(file_->openIndexFor(column(0)), 1);
  ASSERT_EQ(file_->openIndexFor(column(2)), 1);
  struct Step {
    int32_t index;  // 0: N, 2: the record number, -1: combineResults(mode)
    int32_t low, high;
    int mode;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    uint64_t count;  // rowCount(1) after the steps (the last search's count); 0: not asked
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"points out of order, one repeated", {{0, 50, 50, 0}, {0, 10, 10, 1}, {0, 30, 30, 1}, {0, 10, 10, 1}},
       3, {"1:r1", "3:r3", "5:r5"}},
      {"then intersected with a range", {{0, 50, 50, 0}, {0, 10, 10, 1}, {0, 30, 30, 1}, {0, 20, 40, 2}},
       1, {"3:r3"}},
      {"then united with a record number", {{0, 40, 40, 0}, {0, 10, 10, 1}, {2, 2, 0, 1}},
       3, {"1:r1", "2:r2", "4:r4"}},
      {"under a pushed range, combined by AND", {{0, 30, 50, 0}, {0, 50, 50, 3}, {0, 10, 10, 1}, {0, 30, 30, 1},
                                                  {-1, 0, 0, 2}},
       0, {"3:r3", "5:r5"}},
      {"beside a marker, combined by OR", {{-1, 0, 0, 3}, {0, 40, 40, 3}, {0, 20, 20, 1}, {-1, 0, 0, 1}},
       0, {"1:r1", "2:r2", "3:r3", "4:r4", "5:r5"}},
  };
  for (const Case& c : cases) {
    file_->combineResults(0);
    for (const Step& step : c.steps) {
      if (step.index < 0) {
        file_->combineResults(step.mode);
        continue;
      }
      SQLConst* high = step.index == 0 ? SQLIntConst::fromInt(step.high) : nullptr;
      ASSERT_EQ(file_->indexSearch(step.index, SQLIntConst::fromInt(step.low), high, step.mode), 1) << c.name;
    }
    if (c.count != 0) { EXPECT_EQ(file_->rowCount(1), c.count) << c.name; }
    EXPECT_EQ(walk(true), c.rows) << c.name;
  }
}

// A search with a limit gives way to a scan when its range holds more
// records: every record under push and union, the other set under an
// intersection. An absent bound leaves its end open.
TEST_F(DbfRows, LimitedSearchGivesWayToAScan) {
  ASSERT_EQ(file_->openIndexFor(column(0)), 1);
  const std::vector<std::string> all = walk(false);
  ASSERT_EQ(all.size(), 5u);
  ASSERT_EQ(file_->indexSearchUpTo(0, SQLIntConst::fromInt(20), nullptr, 0, 4), 1);
  EXPECT_EQ(walk(true), (std::vector<std::string>{"2:r2", "3:r3", "4:r4", "5:r5"}));
  ASSERT_EQ(file_->indexSearchUpTo(0, nullptr, SQLIntConst::fromInt(20), 0, 4), 1);
  EXPECT_EQ(walk(true), (std::vector<std::string>{"1:r1", "2:r2"}));
  ASSERT_EQ(file_->indexSearchUpTo(0, SQLIntConst::fromInt(20), nullptr, 0, 3), 1);
  EXPECT_EQ(walk(true), all);
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(10), SQLIntConst::fromInt(30), 0), 1);
  ASSERT_EQ(file_->indexSearchUpTo(0, nullptr, SQLIntConst::fromInt(40), 2, 3), 1);
  EXPECT_EQ(walk(true), (std::vector<std::string>{"1:r1", "2:r2", "3:r3"}));
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(10), SQLIntConst::fromInt(10), 0), 1);
  ASSERT_EQ(file_->indexSearchUpTo(0, SQLIntConst::fromInt(30), nullptr, 1, 2), 1);
  EXPECT_EQ(walk(true), all);
  ASSERT_EQ(file_->indexSearchUpTo(0, SQLIntConst::fromInt(30), nullptr, 3, 3), 1);
  EXPECT_EQ(walk(true), (std::vector<std::string>{"3:r3", "4:r4", "5:r5"}));
}

TEST_F(DbfRows, HitWalksMergeBufferedRecords) {
  ASSERT_EQ(file_->openIndexFor(column(0)), 1);
  buffer_->addDeleted(3);
  buffered(2, "two", false);
  buffered(6, "six", true);
  ASSERT_EQ(file_->indexSearch(0, SQLIntConst::fromInt(20), SQLIntConst::fromInt(40), 0), 1);
  // Deleted 3 is passed over; 2 comes buffered; 6 joins from the buffer.
  EXPECT_EQ(walk(true), (std::vector<std::string>{"2:two", "4:r4", "6:six"}));
  // A record-number search for an appended record finds only it.
  ASSERT_EQ(file_->indexSearch(2, SQLIntConst::fromInt(6), nullptr, 0), 1);
  EXPECT_EQ(walk(true), (std::vector<std::string>{"6:six"}));
}

SQLDBFFile* g_file = nullptr;  // roots kept current by a hook, as the engine's are
void relocateRoots() { Heap::hpRelocate(&g_file); }

TEST(DbfRowsCompaction, TableAndItsChangeBufferSurviveBeingMoved) {
  testing::startEngine();
  static ClsInitializer hook(relocateRoots);
  TempDir dir;
  auto* garbage = new SQLColumn(nullptr, "GARBAGE", 0, nullptr, 0);  // freed: the table moves down
  g_file = testing::createTable(dir, "moved", testing::columnList({{"C", SQLType::kChar, 8}}));
  testing::appendRow(g_file, {chars("stored")});
  auto* sync = new SQLSynchronizer();
  g_file->setSynchronizer(sync);
  auto* buffer = new SQLVirtualFile("MOVED", 2, 1, 0);
  auto* columns = new SQLTerms(deleteObjects, 2);
  columns->append(g_file->columns()->at(0)->addRef());
  buffer->setBufferColumns(columns);
  auto* r = new SQLRecord(2, 1);
  r->setValue(0, chars("buffered"));
  r->setMark(1);
  buffer->addChanged(r);
  sync->setChangeBuffer(buffer);
  ASSERT_EQ(g_file->firstRecord(), 1);
  delete garbage;
  const SQLDBFFile* before = g_file;
  Heap::hpCompact();
  EXPECT_NE(g_file, before);
  // The scan goes on where it stood, then starts again.
  EXPECT_EQ(testing::textOf(g_file->getValue(0)), "stored");
  ASSERT_EQ(g_file->nextRecord(), 1);
  EXPECT_EQ(testing::textOf(g_file->getValue(0)), "buffered");
  Heap::hpCompact();
  EXPECT_EQ(testing::textOf(g_file->getValue(0)), "buffered");
  ASSERT_EQ(g_file->firstRecord(), 1);
  EXPECT_EQ(std::string(g_file->columns()->at(0)->asColumn()->name()), "C");
  SQLTerm::release(g_file);
  g_file = nullptr;
}

}  // namespace
}  // namespace lomasql
