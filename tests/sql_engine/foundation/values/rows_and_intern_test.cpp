// The constant intern table and the record item vectors: sharing equal
// values, hit counts, reference counts left to the holders, and the slots of
// a row with their texts and terms.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/values/const_table.h"
#include "sql_engine/foundation/values/record_items.h"
#include "value_test_support.h"

namespace valuetest {
namespace {

using RowsAndIntern = ValuesTest;

TEST_F(RowsAndIntern, InternSharesEqualValues) {
  // The interned values are kept in a row, as a materialised result keeps
  // them, so that they can be found again after a compaction.
  DBSQLItem*& row = cell<DBSQLItem>(0);
  SQLConstTable*& table = cell<SQLConstTable>(1);
  row = DBSQLItem::make(8);
  table = new SQLConstTable(2000);
  EXPECT_EQ(table->bucketCount(), 1999u);
  row->set(0, table->intern(C("abc")));
  row->set(1, table->intern(C("abc")));
  EXPECT_EQ(row->at(1), row->at(0));
  EXPECT_EQ(table->hits(), 1u);
  EXPECT_EQ(row->at(0)->extraRefs(), 1);  // both slots hold one

  row->set(2, table->intern(I(5)));
  row->set(3, table->intern(N("5")));
  EXPECT_NE(row->at(2), row->at(3));
  EXPECT_EQ(table->hits(), 1u);

  SQLConst* five = row->at(2)->asExpr()->asConst();
  row->set(4, table->intern(SQLConst::shared(five)));  // the same object again
  EXPECT_EQ(row->at(4), five);
  EXPECT_EQ(table->hits(), 2u);
  EXPECT_EQ(five->extraRefs(), 1);

  row->set(5, table->intern(C("abcdefghijabcdefghijabcdefghij-1")));
  row->set(6, table->intern(C("abcdefghijabcdefghijabcdefghij-2")));
  EXPECT_NE(row->at(5), row->at(6));
  EXPECT_EQ(table->count(), 5u);

  {
    Held never(C("never")), probe(C("abc"));
    EXPECT_EQ(table->contains(never.c), 0);
    EXPECT_EQ(table->contains(nullptr), 0);
    EXPECT_EQ(table->contains(probe.c), 1);
    EXPECT_EQ(table->hits(), 2u);
    EXPECT_EQ(table->intern(nullptr), nullptr);
  }

  Heap::hpCompact();  // the table and the row re-point what they hold
  SQLConst* found = table->intern(C("abc"));
  EXPECT_EQ(found, row->at(0));
  EXPECT_EQ(table->hits(), 3u);
  EXPECT_EQ(take(found), "abc");
  delete table;  // releases nothing: the row still holds every value
  EXPECT_STREQ(row->at(6, nullptr), "abcdefghijabcdefghijabcdefghij-2");
  delete row;
  row = nullptr;
  table = nullptr;
}

// A set of values grows with them: past its first buckets and past the
// largest prime of the bucket list, every value stays found (by value, so a
// NUMERIC written with other zeros finds its number), interning each again
// gives the constant entered first, and a compaction between growth steps
// re-points what the grown table holds.
TEST_F(RowsAndIntern, TableGrowsWithItsValuesKeepingEvery) {
  constexpr uint32_t kValues = 12000;
  DBSQLItem*& row = cell<DBSQLItem>(0);
  SQLConstTable*& table = cell<SQLConstTable>(1);
  row = DBSQLItem::make(kValues);
  table = new SQLConstTable(10, true);
  ASSERT_EQ(table->bucketCount(), 7u);
  const auto valueAt = [](uint32_t i) {
    const std::string text = std::to_string(i / 2);
    return i % 2 == 0 ? C(("text " + text).c_str()) : N((text + ".50").c_str());
  };
  for (uint32_t i = 0; i < kValues; ++i) {
    row->set(i, table->intern(valueAt(i)));
    if (i == kValues / 2) Heap::hpCompact();
  }
  EXPECT_EQ(table->count(), kValues);
  EXPECT_EQ(table->hits(), 0u);
  EXPECT_GT(table->bucketCount(), 4999u);
  EXPECT_GE(table->bucketCount(), kValues / 2);
  Heap::hpCompact();
  for (uint32_t i = 0; i < kValues; ++i) {
    const std::string text = std::to_string(i / 2);
    Held probe(i % 2 == 0 ? C(("TEXT " + text).c_str()) : N((text + ".5000").c_str()));
    ASSERT_EQ(table->contains(probe.c), 1) << i;
    SQLConst* found = table->intern(probe.ref());
    EXPECT_EQ(found, row->at(i)) << i;
    SQLTerm::release(found);
  }
  EXPECT_EQ(table->hits(), kValues);
  uint32_t iterated = 0;
  for (void* v = table->first(); !table->atEnd(); v = table->next()) iterated += v != nullptr ? 1 : 0;
  EXPECT_EQ(iterated, kValues);
  delete table;
  table = nullptr;
  delete row;
  row = nullptr;
}

TEST_F(RowsAndIntern, TableLeavesReferenceCountsAlone) {
  Held a(C("x")), b(I(7));
  int32_t ra = a->extraRefs(), rb = b->extraRefs();
  {
    SQLConstTable table(10);
    SQLTerm::release(table.intern(a.ref()));
    SQLTerm::release(table.intern(b.ref()));
    table.clear();
  }
  EXPECT_EQ(a->extraRefs(), ra);
  EXPECT_EQ(b->extraRefs(), rb);
}

// A table of values (the set of an aggregate over DISTINCT values) takes a
// NUMERIC (or an INTEGER) for one of the same number however many zeros
// either is written with; the INTEGER 5 stays apart from the NUMERIC 5 and texts match by
// their bytes. A table of constants keeps the spellings apart.
TEST_F(RowsAndIntern, TableOfValuesMatchesNumbersByValue) {
  struct Case {
    const char* entered;
    const char* probe;
    bool byValue;
    bool found;
  };
  const Case cases[] = {
      {"1.5", "1.50", true, true},    {"1.5", "+01.500", true, true}, {"0.0", "-0.00", true, true},
      {"0", "0.000", true, true},     {"-2.25", "-2.250", true, true}, {"100", "100.0", true, true},
      {"1.5", "1.05", true, false},   {"10", "1.0", true, false},      {"-1.5", "1.5", true, false},
      {"0.0625", "0.06250", true, true}, {"0.0625", "0.0624", true, false}, {"1.5", "1.50", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entered) + " then " + c.probe + (c.byValue ? " by value" : ""));
    Held entered(N(c.entered)), probe(N(c.probe));
    SQLConstTable table(10, c.byValue);
    SQLTerm::release(table.intern(entered.ref()));
    EXPECT_EQ(table.contains(probe.c), c.found ? 1 : 0);
    SQLConst* kept = table.intern(probe.ref());
    EXPECT_EQ(kept == entered.c, c.found);
    EXPECT_EQ(table.count(), c.found ? 1u : 2u);
    SQLTerm::release(kept);
  }
  Held number(N("5")), integer(I(5)), upper(C("ABC")), lower(C("abc"));
  SQLConstTable table(10, true);
  SQLTerm::release(table.intern(number.ref()));
  SQLTerm::release(table.intern(upper.ref()));
  EXPECT_EQ(table.contains(integer.c), 0);
  // Texts by the collation of comparisons; a plain table keeps their bytes apart.
  EXPECT_EQ(table.contains(lower.c), 1);
  SQLConstTable plain(10);
  SQLTerm::release(plain.intern(upper.ref()));
  EXPECT_EQ(plain.contains(lower.c), 0);
  // An INTEGER column keeps 6.0 as written.
  Held six(IT("6")), sixWritten(IT("6.0"));
  SQLTerm::release(table.intern(six.ref()));
  EXPECT_EQ(table.contains(sixWritten.c), 1);
}

TEST_F(RowsAndIntern, RowOfValues) {
  // Rows live on the heap; the Strings used to read them live in this frame
  // and must not outlive a compaction, so each reading step has its own.
  DBSQLItem*& row = cell<DBSQLItem>(0);
  row = DBSQLItem::make(3);
  SQLConst* value = N("2.5");
  {
    String buffer("old");
    EXPECT_EQ(row->count(), 3u);
    EXPECT_EQ(row->at(0, &buffer), nullptr);
    EXPECT_EQ(buffer.length(), 0u);
    EXPECT_EQ(row->at(1), nullptr);

    row->set(0, "hello");
    EXPECT_STREQ(row->at(0, nullptr), "hello");
    ASSERT_NE(row->at(0), nullptr);
    EXPECT_NE(row->at(0)->asExpr()->asConst()->asCharConst(), nullptr);

    value->addRef();  // the test keeps one to watch the count
    row->set(1, value);
    row->set(1, value->addRef());
    EXPECT_EQ(value->extraRefs(), 1);  // the first stored reference was released once
    EXPECT_STREQ(row->at(1, &buffer), "2.5");
    row->set(1, static_cast<SQLTerm*>(nullptr));
    EXPECT_EQ(value->extraRefs(), 0);
    SQLTerm::release(value);

    row->set(2, SQLDateConst::create(7, 5, 2006));
    EXPECT_STREQ(row->at(2, &buffer), "07.05.2006");
    row->set(2, static_cast<const char*>(nullptr));
    EXPECT_EQ(row->at(2), nullptr);
  }
  DBItem*& texts = cell<DBItem>(1);
  texts = DBItem::make(2);
  texts->set(0, "a");
  texts->set(0, "b");
  EXPECT_STREQ(texts->at(0, nullptr), "b");
  EXPECT_EQ(texts->set(1, static_cast<SQLTerm*>(nullptr)), 0);
  EXPECT_EQ(texts->at(1), nullptr);

  Heap::hpCompact();
  {
    String buffer;
    EXPECT_STREQ(row->at(0, &buffer), "hello");
    EXPECT_STREQ(texts->at(0, &buffer), "b");
  }
  delete row;
  delete texts;
  row = nullptr;
  texts = nullptr;
}

// A row is one block whose size follows its width: each slot adds one
// pointer, and no row of a few slots pays for more.
TEST_F(RowsAndIntern, ARowCostsItsSlots) {
  uint32_t previous = 0;
  for (uint32_t width = 0; width <= 9; ++width) {
    const uint32_t before = Heap::hpBytesUsed();
    DBSQLItem* row = DBSQLItem::make(width);
    const uint32_t cost = Heap::hpBytesUsed() - before;
    delete row;
    EXPECT_EQ(Heap::hpBytesUsed(), before) << width;
    if (width != 0) {
      EXPECT_EQ(cost - previous, sizeof(void*)) << width;
    }
    previous = cost;
  }
}

// Rows of every width keep their slots across compactions that move them,
// the slots with the row in its block. A freed block ahead of each row
// makes the row move.
TEST_F(RowsAndIntern, SlotsFollowTheirRowWhenItMoves) {
  const uint32_t widths[] = {1, 4, 5, 9};
  for (int i = 0; i < 4; ++i) {
    delete DBSQLItem::make(2);  // a hole below the row
    DBSQLItem*& row = cell<DBSQLItem>(i);
    row = DBSQLItem::make(widths[i]);
    for (uint32_t s = 0; s < widths[i]; ++s) row->set(s, I(static_cast<int32_t>(100 * widths[i] + s)));
  }
  Heap::hpCompact();
  Heap::hpCompact();
  for (int i = 0; i < 4; ++i) {
    DBSQLItem*& row = cell<DBSQLItem>(i);
    ASSERT_EQ(row->count(), widths[i]);
    for (uint32_t s = 0; s < widths[i]; ++s) {
      ASSERT_NE(row->at(s), nullptr) << widths[i] << " " << s;
      EXPECT_EQ(row->at(s)->asExpr()->asConst()->asInt(), static_cast<int32_t>(100 * widths[i] + s));
    }
    delete row;
    row = nullptr;
  }
}

// An INTEGER kept as its number in a slot: read in place it makes no
// value; asked for as a value it becomes the INTEGER the record gives (the
// same text, type and comparison), made once and kept by the row; written
// over, deleted with the row, and across compactions it is no pointer.
TEST_F(RowsAndIntern, NumbersHeldInPlace) {
  const int32_t numbers[] = {INT32_MIN, -(int32_t{1} << 30), -1, 0, 4, 5, (int32_t{1} << 30) - 1, INT32_MAX};
  const uint32_t width = sizeof numbers / sizeof numbers[0] + 1;  // the last slot holds a value object
  for (int round = 0; round < 2; ++round) {
    delete DBSQLItem::make(3);  // a hole below the row, so that a compaction moves it
    DBSQLItem*& row = cell<DBSQLItem>(0);
    row = DBSQLItem::make(width);
    std::vector<uint32_t> inPlace;
    for (uint32_t i = 0; i + 1 < width; ++i) {
      if (!DBSQLItem::holdsInPlace(numbers[i])) {
        row->fill(i, I(numbers[i]));
        continue;
      }
      row->fillNumber(i, numbers[i]);
      inPlace.push_back(i);
    }
    row->fill(width - 1, C("x"));
    const int32_t objects = static_cast<int32_t>(width - inPlace.size());  // the slots' value objects
    // Every number fits where a pointer has 64 bits; 31 bits of them where it has 32.
    EXPECT_EQ(inPlace.size(), sizeof(void*) >= 8 ? width - 1 : width - 3);
    const int32_t liveBefore = SQLConst::liveCount();
    for (uint32_t i : inPlace) {
      int32_t v = 7;
      EXPECT_TRUE(row->numberAt(i, &v));
      EXPECT_EQ(v, numbers[i]);
    }
    int32_t unused = 0;
    EXPECT_FALSE(row->numberAt(width - 1, &unused));
    row->prefetchValues();
    EXPECT_EQ(SQLConst::liveCount(), liveBefore) << "reading in place made a value";
    Heap::hpCompact();  // numbers in place are left as they are, the value slot re-pointed
    Heap::hpCompact();
    for (uint32_t i : inPlace) {
      int32_t v = 0;
      ASSERT_TRUE(row->numberAt(i, &v));
      EXPECT_EQ(v, numbers[i]);
    }
    EXPECT_STREQ(row->at(width - 1, nullptr), "x");
    // Written over: the number goes, nothing is released for it.
    row->set(inPlace.front(), I(9));
    EXPECT_EQ(row->at(inPlace.front())->asExpr()->asConst()->asInt(), 9);
    inPlace.erase(inPlace.begin());
    if (round == 1) {
      // Deleted while the numbers are still in place: nothing to release.
      delete row;
      row = nullptr;
      EXPECT_EQ(SQLConst::liveCount(), liveBefore - objects);
      continue;
    }
    for (uint32_t i : inPlace) {
      SQLConst* expected = I(numbers[i]);
      SQLTerm* first = row->slot(i);
      ASSERT_NE(first, nullptr);
      SQLConst* value = first->asExpr()->asConst();
      ASSERT_NE(value, nullptr);
      EXPECT_NE(value->asIntConst(), nullptr);
      EXPECT_EQ(value->asInt(), numbers[i]);
      EXPECT_STREQ(value->text(), expected->text());
      EXPECT_EQ(value->type(), expected->type());
      EXPECT_EQ(value->compare(expected), 0);
      EXPECT_EQ(row->at(i), first) << "made once, then kept";
      int32_t v = 0;
      EXPECT_FALSE(row->numberAt(i, &v));
      SQLTerm::release(expected);
    }
    {
      String buffer;
      EXPECT_STREQ(row->at(inPlace.front(), &buffer), std::to_string(numbers[inPlace.front()]).c_str());
    }
    Heap::hpCompact();  // the values made are re-pointed now
    for (uint32_t i : inPlace) EXPECT_EQ(row->at(i)->asExpr()->asConst()->asInt(), numbers[i]);
    delete row;
    row = nullptr;
  }
}

// The engine runs inside the caller's application: an index beyond a row
// is an engine error the statement raises, never the end of the process.
TEST_F(RowsAndIntern, IndexOutOfRangeIsAnErrorTheCallerSees) {
  DBSQLItem*& row = cell<DBSQLItem>(0);
  DBItem*& texts = cell<DBItem>(1);
  row = DBSQLItem::make(0);
  texts = DBItem::make(2);
  struct Case {
    const char* message;
    std::function<bool()> call;  // true when the operation gave null or 0
  };
  const Case cases[] = {
      {"DBItem::at index error", [&] { return texts->at(2, nullptr) == nullptr; }},
      {"DBItem::set index error", [&] { return texts->set(static_cast<uint32_t>(-1), "x") == 0; }},
      {"DBSQLItem::at index error", [&] { return row->at(0, static_cast<String*>(nullptr)) == nullptr; }},
      {"DBSQLItem::set index error", [&] { return row->set(0, "x") == 0; }},
      {"SQLItem::set index error", [&] { return row->set(0, C("taken over")) == 0; }},
      {"DBSQLItem::at, index error", [&] { return row->at(0) == nullptr; }},
  };
  for (const Case& c : cases) {
    clearValueFault();
    EXPECT_TRUE(c.call()) << c.message;
    const ValueFault fault = takeValueFault();
    EXPECT_EQ(fault.code, valuefault::kInternalError) << c.message;
    EXPECT_STREQ(fault.text != nullptr ? fault.text : "", c.message);
  }
  EXPECT_STREQ(SQLErr::sqlState(valuefault::kInternalError), "XX000");
  // The row still works afterwards.
  EXPECT_EQ(texts->set(1, "kept"), 1);
  EXPECT_STREQ(texts->at(1, nullptr), "kept");
  row = nullptr;
  texts = nullptr;
}

}  // namespace
}  // namespace valuetest
