// The change buffer of a transaction: numbering of new rows (deleted numbers
// first, free records at commit, appended rows without gaps), merging of
// UPDATE rows and columns, deleting rows of the same transaction, refused
// values, and reads of the buffered state.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"
#include "sql_engine/sql/txn/recovery_stream.h"
#include "tests/sql_engine/sql/txn/txn_fixture.h"

namespace lomasql {
namespace {

using txn_test::changedNumbers;
using txn_test::deletedNumbers;
using txn_test::intRow;
using V = std::vector<uint32_t>;

// The fixture puts a buffer over a table of four columns and 100 records, so the first row
// appended gets number 101. Each test builds up its state with whole INSERT, UPDATE or DELETE
// statements and then reads the numbers, the images and the counts back. The three column objects
// stand at positions 0 to 2; position 3 has none of its own here.
class ChangeBuffer : public testing::Test {
 protected:
  void SetUp() override {
    txn_test::initialize();
    a_ = txn_test::intColumn("A", 0);
    b_ = txn_test::intColumn("B", 1);
    c_ = txn_test::intColumn("C", 2);
    buffer_ = new SQLVirtualFile("T", 4, 100, 0);  // 100 records, no free ones
  }
  void TearDown() override {
    // The buffer goes before the columns, so the fixture's own references outlive whatever the
    // buffer still does with them.
    delete buffer_;
    SQLTerm::release(a_);
    SQLTerm::release(b_);
    SQLTerm::release(c_);
  }
  // Row i carries A = i, so a test can still tell which inserted row it sees after the numbers
  // have moved. The rows come in with number 0 and get their real one from the buffer. A failed
  // ASSERT leaves this helper, not the test that called it.
  void insert(int rows) {
    ASSERT_EQ(buffer_->beginInsert(txn_test::columnList({a_})), 1);
    for (int i = 0; i < rows; ++i) ASSERT_EQ(buffer_->addRecord(intRow(0, {i})), nullptr);
    ASSERT_EQ(buffer_->endInsert(), 1);
  }
  // Runs one DELETE statement over the given numbers. Whether it comes before or after insert()
  // matters: numbers deleted before are taken by the INSERT itself, numbers deleted after wait for
  // the commit.
  void remove(std::initializer_list<uint32_t> numbers) {
    ASSERT_EQ(buffer_->beginDelete(), 1);
    for (uint32_t n : numbers) ASSERT_EQ(buffer_->deleteRecord(n), 1);
    ASSERT_EQ(buffer_->endDelete(), 1);
  }
  // The three commit steps in their order, with no free records offered. A test that offers some
  // has to make the calls itself, since appendedValue() belongs between reuseDeletedNumbers() and
  // finishCommit().
  void prepareCommit() {
    buffer_->beginCommit();
    buffer_->reuseDeletedNumbers();
    buffer_->finishCommit();
  }

  SQLColumn* a_;
  SQLColumn* b_;
  SQLColumn* c_;
  SQLVirtualFile* buffer_;
};

TEST_F(ChangeBuffer, NewRowsAreNumberedBehindTheTableAndMarkedNew) {
  insert(3);
  EXPECT_EQ(changedNumbers(*buffer_), (V{101, 102, 103}));
  EXPECT_EQ(buffer_->appendedCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(buffer_->changedAt(i)->isFlagged(), 1);
}

TEST_F(ChangeBuffer, NewRowsTakeTheNumbersOfRowsDeletedBefore) {
  remove({7});
  insert(2);
  // Two rows and one deleted number: one row takes 7, the other finds no place left and is
  // appended as 101. Number 7 then counts as a changed row flagged new and no longer as a deleted
  // one, which is why just one row is appended.
  EXPECT_EQ(changedNumbers(*buffer_), (V{7, 101}));
  EXPECT_EQ(buffer_->changedAt(0)->isFlagged(), 1);
  EXPECT_EQ(deletedNumbers(*buffer_), V{});
  EXPECT_EQ(buffer_->appendedCount(), 1u);
}

TEST_F(ChangeBuffer, WithMorePlacesThanRowsTheHighestDeletedNumbersAreTaken) {
  remove({3, 7, 9});
  insert(2);
  // Three places for two rows: 9 and 7 are used up and 3 stays deleted. With no row left over,
  // nothing is appended behind record 100.
  EXPECT_EQ(changedNumbers(*buffer_), (V{7, 9}));
  EXPECT_EQ(deletedNumbers(*buffer_), (V{3}));
  EXPECT_EQ(buffer_->appendedCount(), 0u);
}

TEST_F(ChangeBuffer, CommitGivesAppendedRowsTheNumbersDeletedLater) {
  insert(2);
  // The rows already stand at 101 (A = 0) and 102 (A = 1) when 5 and 9 are deleted, so they keep
  // those numbers until the commit moves them into the gaps. The order turns round on the way: the
  // later row ends up at the lower number, which the values of A show.
  remove({5, 9});
  prepareCommit();
  EXPECT_EQ(changedNumbers(*buffer_), (V{5, 9}));
  EXPECT_EQ(deletedNumbers(*buffer_), V{});
  EXPECT_EQ(buffer_->appendedCount(), 0u);
  EXPECT_EQ(buffer_->changedAt(0)->value(0)->asInt(), 1);  // row 102 took 5
  EXPECT_EQ(buffer_->changedAt(1)->value(0)->asInt(), 0);  // row 101 took 9
}

TEST_F(ChangeBuffer, DeletingANewRowDropsItAndClosesTheGap) {
  insert(3);
  // Row 102 is not in the table yet, so deleting it leaves no deleted number behind; the row just
  // drops out of the buffer. The row behind it moves from 103 down to 102, since appended numbers
  // must run on from 101 without a gap.
  remove({102});
  EXPECT_EQ(changedNumbers(*buffer_), (V{101, 102}));
  EXPECT_EQ(buffer_->changedAt(1)->value(0)->asInt(), 2);  // formerly 103
  EXPECT_EQ(buffer_->appendedCount(), 2u);
  EXPECT_EQ(deletedNumbers(*buffer_), V{});
}

TEST_F(ChangeBuffer, FreeRecordsTakeAppendedRowsAtCommitAndTheRestCloseUp) {
  insert(3);
  buffer_->beginCommit();
  buffer_->reuseDeletedNumbers();
  // Offers the free record 40 to the appended rows; 1 means that one of them took it. Two offers
  // place two of the three rows, and finishCommit() then numbers the remaining one 101.
  EXPECT_EQ(buffer_->appendedValue(40), 1);
  EXPECT_EQ(buffer_->appendedValue(60), 1);
  // A free head of 0 still counts as set: freeHeadSet() below reports that a head was given, apart
  // from its value.
  buffer_->setFreeHead(0);
  buffer_->finishCommit();
  EXPECT_EQ(changedNumbers(*buffer_), (V{40, 60, 101}));
  EXPECT_EQ(buffer_->reusedFreeCount(), 2u);
  EXPECT_EQ(buffer_->appendedCount(), 1u);
  EXPECT_EQ(buffer_->freeHeadSet(), 1);
  // The row left at 101 can still be placed after finishCommit(). Once it has gone to 70, the
  // offer of 80 finds no appended row and returns 0.
  EXPECT_EQ(buffer_->appendedValue(70), 1);  // the last one
  EXPECT_EQ(buffer_->appendedValue(80), 0);  // none left
}

TEST_F(ChangeBuffer, UpdatesMergeColumnByColumnAndNewRowsStayNew) {
  insert(1);  // 101 with A = 0
  // The buffer held column A alone until now; this UPDATE widens it to A, B and C, so the image of
  // row 101 has to keep its A while it gains the new slots.
  ASSERT_EQ(buffer_->beginUpdate(txn_test::columnList({b_, c_})), 1);
  ASSERT_EQ(buffer_->addRecord(intRow(5, {50, 51})), nullptr);
  // The -1 stands for a slot without a value, so row 101 gets B = 7 and its C reads as nullptr
  // below. The row was inserted in this transaction and must stay flagged as new, while row 5, an
  // existing record, must not become flagged.
  ASSERT_EQ(buffer_->addRecord(intRow(101, {7, -1})), nullptr);
  ASSERT_EQ(buffer_->endUpdate(), 1);
  ASSERT_EQ(buffer_->beginUpdate(txn_test::columnList({a_})), 1);
  // The second UPDATE of row 5 brings A alone. It has to merge into the image that already holds B
  // = 50 and C = 51, not replace it, or those two would be lost.
  ASSERT_EQ(buffer_->addRecord(intRow(5, {9})), nullptr);
  ASSERT_EQ(buffer_->endUpdate(), 1);

  EXPECT_EQ(buffer_->bufferColumns()->count(), 3u);  // A, B, C: the union
  EXPECT_EQ(changedNumbers(*buffer_), (V{5, 101}));
  SQLRecord* five = buffer_->changedRecord(5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->isFlagged(), 0);
  // slotOf() turns a column's position in the table into its slot in the buffered images, so the
  // test does not depend on the order in which the columns joined. Position 3 was in no statement
  // and gives -1.
  EXPECT_EQ(five->value(buffer_->slotOf(0))->asInt(), 9);
  EXPECT_EQ(five->value(buffer_->slotOf(1))->asInt(), 50);
  EXPECT_EQ(five->value(buffer_->slotOf(2))->asInt(), 51);
  SQLRecord* added = buffer_->changedRecord(101);
  EXPECT_EQ(added->isFlagged(), 1);
  EXPECT_EQ(added->value(buffer_->slotOf(0))->asInt(), 0);
  EXPECT_EQ(added->value(buffer_->slotOf(1))->asInt(), 7);
  EXPECT_EQ(added->value(buffer_->slotOf(2)), nullptr);
  EXPECT_EQ(buffer_->slotOf(3), -1);
}

TEST_F(ChangeBuffer, RowsOfAnUpdateArrivingOutOfOrderAreSorted) {
  ASSERT_EQ(buffer_->beginUpdate(txn_test::columnList({a_})), 1);
  // The order 9, 4, 6 is neither rising nor falling, so neither keeping nor reversing it would
  // give 4, 6, 9.
  for (uint32_t n : {9u, 4u, 6u}) ASSERT_EQ(buffer_->addRecord(intRow(n, {1})), nullptr);
  ASSERT_EQ(buffer_->endUpdate(), 1);
  EXPECT_EQ(changedNumbers(*buffer_), (V{4, 6, 9}));
}

TEST_F(ChangeBuffer, ADeletedNumberReadsAsNoRowEvenWithAnOlderImage) {
  ASSERT_EQ(buffer_->beginUpdate(txn_test::columnList({a_})), 1);
  ASSERT_EQ(buffer_->addRecord(intRow(8, {1})), nullptr);
  ASSERT_EQ(buffer_->endUpdate(), 1);
  // The UPDATE has left an image of row 8 in the buffer. The delete must win over it: the lookup
  // gives nullptr, and the number is gone from the changed rows.
  remove({8});
  EXPECT_EQ(buffer_->changedRecord(8), nullptr);
  EXPECT_EQ(buffer_->isDeleted(8), 1);
  EXPECT_EQ(changedNumbers(*buffer_), V{});
}

TEST_F(ChangeBuffer, AValueTooLargeIsRefusedAndEarlierRowsStay) {
  auto* narrow = txn_test::column("NAME", new SQLType(SQLType::kChar, 3, 0), 3);
  ASSERT_EQ(buffer_->beginInsert(txn_test::columnList({narrow})), 1);
  auto* fits = new SQLRecord(0, 1);
  // Three characters fill CHAR(3) exactly and pass; the four of the next row are one too many.
  // This pins the limit from both sides.
  fits->setValue(0, SQLCharConst::create("abc", 3));
  ASSERT_EQ(buffer_->addRecord(fits), nullptr);
  auto* tooLong = new SQLRecord(0, 1);
  tooLong->setValue(0, SQLCharConst::create("abcd", 4));
  SQLErr* err = buffer_->addRecord(tooLong);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code(), 811);
  // The value stands in its SQL text, quotes and all.
  EXPECT_STREQ(err->text(), "constant ''abcd'' too large for column NAME");
  delete err;
  // The refusal ends neither the statement nor the row before it: the INSERT still closes with 1,
  // and "abc" is kept as row 101.
  ASSERT_EQ(buffer_->endInsert(), 1);
  EXPECT_EQ(changedNumbers(*buffer_), (V{101}));
  SQLTerm::release(narrow);
}

TEST_F(ChangeBuffer, OperationsOutsideTheirStatementAreRefused) {
  // No statement is open here. addRecord() answers with an error object that the caller deletes,
  // while deleteRecord() and beginInsert() without columns answer 0. The closing endInsert()
  // returns 1 all the same and leaves the buffer empty.
  SQLErr* err = buffer_->addRecord(intRow(0, {1}));
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code(), 900);
  delete err;
  EXPECT_EQ(buffer_->deleteRecord(3), 0);
  EXPECT_EQ(buffer_->beginInsert(nullptr), 0);
  EXPECT_EQ(buffer_->endInsert(), 1);
  EXPECT_EQ(buffer_->isEmpty(), 1);
}

TEST(RowImage, SlotsRemapMergeAndSort) {
  txn_test::initialize();
  SQLRecord* r = intRow(1, {10, 11});
  // The image has slots 0 and 1. Reading slot 2 gives nullptr and writing it returns 0, so a write
  // does not widen an image; that takes remap().
  EXPECT_EQ(r->value(2), nullptr);
  EXPECT_EQ(r->setValue(2, SQLIntConst::fromInt(99)), 0);
  // The map is indexed by the old slot and holds the new one: slot 0 (10) goes to 2 and slot 1
  // (11) goes to 0. The 3 is the new width, and slot 1, which no entry names, comes out empty.
  const int32_t map[] = {2, 0};
  r->remap(map, 3);
  EXPECT_EQ(r->value(2)->asInt(), 10);
  EXPECT_EQ(r->value(0)->asInt(), 11);
  EXPECT_EQ(r->value(1), nullptr);
  SQLRecord* other = intRow(1, {20, -1, 22});
  // Values of the other image win: 11 becomes 20 and 10 becomes 22. Slot 1 is empty in both and
  // stays so.
  r->mergeFrom(other);
  EXPECT_EQ(r->value(0)->asInt(), 20);
  EXPECT_EQ(r->value(1), nullptr);
  EXPECT_EQ(r->value(2)->asInt(), 22);
  delete r;

  SQLRecord* nine = intRow(9, {});
  SQLRecord* four = intRow(4, {});
  SQLRecord* six = intRow(6, {});
  Vector v(keepObjects, 4);
  v.append(nine);
  v.append(four);
  v.append(six);
  v.sort(nullptr, SQLRecord::compareNumbers);
  EXPECT_EQ(static_cast<SQLRecord*>(v.at(0))->recNo(), 4u);
  EXPECT_EQ(static_cast<SQLRecord*>(v.at(2))->recNo(), 9u);
  delete nine;
  delete four;
  delete six;
}

// What a value is, for comparing a packed slot with the constant it was
// made from: its class and its text (a BINARY's bytes).
std::string kindAndText(SQLConst* c) {
  // An empty slot and a NULL are different things: the first is no constant at all, the second is
  // a constant. The pointer is tested first because the checks after it call into the object.
  // NULLs of every class read alike as "NULL".
  if (c == nullptr) return "empty";
  if (isNullConst(c)) return "NULL";
  if (SQLBinaryConst* b = c->asBinaryConst()) {
    // Built with the size, since the bytes may hold a NUL that would end a C string early.
    return "binary:" + std::string(reinterpret_cast<const char*>(b->data()), b->size());
  }
  const char* kind = c->asIntConst() != nullptr         ? "integer"
                     : c->asNumConst() != nullptr       ? "numeric"
                     : c->asCharConst() != nullptr      ? "char"
                     : c->asFloatConst() != nullptr     ? "float"
                     : c->asTimeStampConst() != nullptr ? "timestamp"
                     : c->asDateConst() != nullptr      ? "date"
                     : c->asTimeConst() != nullptr      ? "time"
                     : c->asBitConst() != nullptr       ? "bit"
                                                        : "other";
  return std::string(kind) + ":" + c->text();
}

// A packed image gives back every value as it was given: its class and its
// very text, through remap, merge and a later setValue alike.
TEST(RowImage, PackedSlotsGiveBackTheirValues) {
  txn_test::initialize();
  // Several values are made from text whose form a number alone would lose, such as "+007",
  // "12.50" and "1.5E3". The lowest integer is written as a difference because 2147483648 does not
  // fit an int literal.
  SQLConst* values[] = {
      SQLIntConst::fromInt(-2147483647 - 1),
      SQLIntConst::fromText("+007"),
      SQLNumConst::fromText("12.50", 5),
      SQLCharConst::create("M\xc3\xbcller  x", 10),
      SQLConst::shared(SQLCharConst::empty()),
      SQLFloatConst::fromText("1.5E3"),
      SQLDateConst::create(29, 2, 2024),
      SQLConst::shared(SQLDateConst::nullValue()),
      SQLTimeConst::fromParts(23, 59, 58),
      SQLTimeStampConst::fromParts(1, 3, 1999, 0, 0, 1),
      SQLBitConst::fromInt(1),
      SQLBinaryConst::create("a\0b", 3),
      SQLConst::shared(SQLIntConst::nullValue()),
      nullptr,  // an empty slot
      SQLCharConst::create(std::string(300, 'x').c_str(), 300),  // a count of two bytes
  };
  const uint32_t n = sizeof values / sizeof values[0];
  std::vector<std::string> expected;
  auto* r = new SQLRecord(7, n);
  for (uint32_t i = 0; i < n; ++i) {
    // The texts are noted before the constants go into the record, so the later comparisons do not
    // depend on the constants themselves.
    expected.push_back(kindAndText(values[i]));
    if (values[i] != nullptr) r->setValue(i, values[i]);
  }
  r->pack();
  ASSERT_TRUE(r->isPacked());
  // Reads each slot in two ways, one by one and through valuesAt(), and checks that they agree.
  // hasValue() must be false just for an empty slot; a NULL counts as a value.
  auto read = [&](SQLRecord* image) {
    std::vector<std::string> out;
    std::vector<SQLConst*> all(image->count());
    image->valuesAt(all.data());
    for (uint32_t i = 0; i < image->count(); ++i) {
      out.push_back(kindAndText(HeldValue(image->valueAt(i))));
      EXPECT_EQ(image->hasValue(i), out.back() != "empty") << i;
      EXPECT_EQ(kindAndText(HeldValue(all[i])), out.back()) << i;  // the one walk gives each slot's value too
    }
    return out;
  };
  EXPECT_EQ(read(r), expected);

  std::vector<int32_t> map(n);
  // With n = 15, slot 0 goes to 15 and slot 14 to 1. No slot goes to 0, so the expected list is
  // one "empty" followed by the old values in reverse.
  for (uint32_t i = 0; i < n; ++i) map[i] = static_cast<int32_t>(n - i);  // reversed, one slot more
  r->remap(map.data(), n + 1);
  EXPECT_TRUE(r->isPacked());
  std::vector<std::string> remapped = {"empty"};
  remapped.insert(remapped.end(), expected.rbegin(), expected.rend());
  EXPECT_EQ(read(r), remapped);

  auto* newer = new SQLRecord(7, n + 1);
  // Slot 0, empty until now, is the one slot the newer image fills, so the merge must leave the
  // other 15 as they were. The setValue() after it replaces the lowest integer, which the remap
  // had moved to slot n.
  newer->setValue(0, SQLIntConst::fromInt(41));
  newer->pack();
  r->mergeFrom(newer);
  r->setValue(n, SQLCharConst::create("last", 4));
  EXPECT_TRUE(r->isPacked());
  remapped[0] = "integer:41";
  remapped[n] = "char:last";
  EXPECT_EQ(read(r), remapped);
  delete r;
}

// A packed image widened with its slots where they are (no map, or one that
// leaves each slot in place) keeps every value and gains empty slots at its
// end, still packed; a later value goes into a new slot.
TEST(RowImage, PackedImageWidenedInPlaceKeepsItsValues) {
  txn_test::initialize();
  const std::vector<std::string> given = {"integer:12", "char:S12", "empty", "char:" + std::string(200, 'm')};
  // Each case needs a fresh image, since remap() and setValue() change it. Slot 2 is left unset,
  // so an empty slot lies between filled ones.
  const auto make = [] {
    auto* r = new SQLRecord(3, 4);
    r->setValue(0, SQLIntConst::fromInt(12));
    r->setValue(1, SQLCharConst::create("S12", 3));
    r->setValue(3, SQLCharConst::create(std::string(200, 'm').c_str(), 200));
    r->pack();
    return r;
  };
  const int32_t identity[] = {0, 1, 2, 3};
  struct Case {
    const int32_t* map;
    uint32_t width;
  };
  // Both kinds of map run once at the old width of 4 and once wider, so leaving the width alone is
  // covered as well as growing.
  for (const Case c : {Case{nullptr, 4}, Case{nullptr, 6}, Case{identity, 4}, Case{identity, 5}}) {
    SCOPED_TRACE(std::to_string(c.map != nullptr) + " " + std::to_string(c.width));
    SQLRecord* r = make();
    ASSERT_EQ(r->remap(c.map, c.width), 1);
    EXPECT_TRUE(r->isPacked());
    ASSERT_EQ(r->count(), c.width);
    std::vector<std::string> expected = given;
    expected.resize(c.width, "empty");
    std::vector<std::string> read;
    for (uint32_t i = 0; i < r->count(); ++i) read.push_back(kindAndText(HeldValue(r->valueAt(i))));
    EXPECT_EQ(read, expected);
    // At width 4 the last slot is 3 and the value replaces the 200 characters there; at widths 5
    // and 6 it fills a slot that was just added. Slot 0 is read again to see that the write left
    // it alone.
    EXPECT_EQ(r->setValue(c.width - 1, SQLIntConst::fromInt(5)), 1);
    EXPECT_TRUE(r->isPacked());
    EXPECT_EQ(kindAndText(HeldValue(r->valueAt(c.width - 1))), "integer:5");
    EXPECT_EQ(kindAndText(HeldValue(r->valueAt(0))), "integer:12");
    delete r;
  }
}

// A buffer's block in the recovery file is the same, byte for byte, whether
// its images are packed or open: every kind of value, NULLs, empty slots,
// in columns of each kind the block writes differently (a BINARY column's
// values by their length), in clear.
TEST(RowImage, RecoveryBlockIsTheSameFromPackedAndOpenImages) {
  txn_test::initialize();
  struct Sink : ByteSink {
    std::string bytes;
    bool put(const uint8_t* b, uint32_t n) override {
      bytes.append(reinterpret_cast<const char*>(b), n);
      return true;
    }
  };
  // The table holds functions rather than constants, because both passes need constants of their
  // own for their records. A null function marks an empty slot. Some values differ in class from
  // their column, such as a float in the numeric column and a char in the binary one.
  const std::vector<std::function<SQLConst*()>> rowValues[] = {
      {[] { return SQLIntConst::fromText("+007"); }, [] { return SQLCharConst::create("a b ", 4); },
       [] { return SQLNumConst::fromText("12.50", 5); }, [] { return SQLBinaryConst::create("x\0y", 3); },
       [] { return SQLDateConst::create(29, 2, 2024); }},
      {[] { return SQLIntConst::fromInt(-2147483647 - 1); }, [] { return SQLConst::shared(SQLCharConst::empty()); },
       [] { return SQLFloatConst::fromText("1.5E3"); }, [] { return SQLCharConst::create("in binary", 9); },
       [] { return SQLTimeStampConst::fromParts(1, 3, 1999, 0, 0, 1); }},
      {[] { return SQLConst::shared(SQLIntConst::nullValue()); }, nullptr,
       [] { return SQLConst::shared(SQLNumConst::nullValue()); }, nullptr, [] { return SQLBitConst::fromInt(1); }},
  };
  std::string blocks[2];
  for (const bool packed : {false, true}) {
    SQLVirtualFile buffer("T", 5, 10, 0);
    buffer.setBufferColumns(txn_test::adoptColumns(
        {txn_test::intColumn("I", 0), txn_test::column("C", new SQLType(SQLType::kChar, 20, 0), 1),
         txn_test::column("N", new SQLType(SQLType::kNumeric, 12, 2), 2),
         txn_test::column("B", new SQLType(SQLType::kBinary, 12, 0), 3),
         txn_test::column("D", new SQLType(SQLType::kTimeStamp, 0, 0), 4)}));
    // The table has 10 records, so the three images get the numbers 11 to 13. They go in through
    // addChanged(), without any statement, under the columns set above.
    uint32_t recNo = 10;
    for (const auto& values : rowValues) {
      auto* r = new SQLRecord(++recNo, 5);
      for (uint32_t i = 0; i < values.size(); ++i)
        if (values[i]) r->setValue(i, values[i]());
      if (packed) r->pack();
      ASSERT_EQ(r->isPacked(), packed);
      ASSERT_EQ(buffer.addChanged(r), 1);
    }
    Sink sink;
    uint32_t length = 0;
    int32_t ok = 1;
    buffer.save(&sink, &length, &ok);
    ASSERT_EQ(ok, 1);
    // The length reported by save() has to match the bytes that reached the sink.
    ASSERT_EQ(length, sink.bytes.size());
    blocks[packed ? 1 : 0] = sink.bytes;
  }
  EXPECT_EQ(blocks[1], blocks[0]);
  // Two blocks without the values would also be equal; finding "+007" shows that the values are
  // there, in their original text.
  EXPECT_NE(blocks[0].find("+007"), std::string::npos);
}

// A buffered row costs heap in proportion to its values' bytes, not a
// constant object and a pointer for each of them.
TEST_F(ChangeBuffer, BufferedRowsTakeHeapInProportionToTheirValues) {
  constexpr uint32_t kColumns = 12;
  constexpr uint32_t kRows = 2000;
  std::vector<SQLColumn*> columns;
  auto* list = new SQLTerms(deleteObjects, kColumns);
  for (uint32_t c = 0; c < kColumns; ++c) {
    columns.push_back(txn_test::intColumn(("C" + std::to_string(c)).c_str(), static_cast<int32_t>(c)));
    // The list gets a reference of its own to each column, and the vector keeps the first one,
    // which is released at the end after the buffer is gone.
    list->append(columns.back()->addRef());
  }
  auto* buffer = new SQLVirtualFile("W", kColumns, 0, 0);
  // Measured after the columns, the list and the empty buffer exist, so their cost does not count
  // towards the rows.
  const uint32_t before = Heap::hpBytesUsed();
  ASSERT_EQ(buffer->beginInsert(list), 1);
  for (uint32_t row = 0; row < kRows; ++row) {
    auto* r = new SQLRecord(0, kColumns);
    for (uint32_t c = 0; c < kColumns; ++c) {
      // The values run from 100000 to 123999, all of six digits, so each row costs about the same
      // and the average speaks for every row.
      r->setValue(c, SQLIntConst::fromInt(static_cast<int32_t>(100000 + row * kColumns + c)));
    }
    ASSERT_EQ(buffer->addRecord(r), nullptr);
  }
  ASSERT_EQ(buffer->endInsert(), 1);
  const double perRow = static_cast<double>(Heap::hpBytesUsed() - before) / kRows;
  // Six digits, a tag, a count and a NUL a value, and the image's own few
  // words: about 150 bytes.
  EXPECT_LT(perRow, 16.0 * kColumns) << perRow << " bytes a row";
  EXPECT_EQ(changedNumbers(*buffer).size(), kRows);
  // The last value of the last row is 100000 + 24000 - 1 = 123999. Reading it back shows that the
  // small size was not bought by losing values.
  EXPECT_EQ(HeldValue(buffer->changedAt(kRows - 1)->valueAt(kColumns - 1))->asInt(),
            static_cast<int32_t>(100000 + kRows * kColumns - 1));
  delete buffer;
  for (SQLColumn* c : columns) SQLTerm::release(c);
}

}  // namespace
}  // namespace lomasql
