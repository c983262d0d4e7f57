// SQLErr: the text form, the SQLSTATE table, copies and chains.
#include <gtest/gtest.h>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {
namespace {

struct TextCase {
  int32_t code;
  const char* text;
  const char* detail;
  int32_t line, column;
  const char* form;
};

TEST(SQLErr, TextForm) {
  foundationInitialize();
  const TextCase cases[] = {
      {-143, "T", "D", 2, 5, "T D [-143] at line 2 col 5"},
      {0, "x", nullptr, 0, 0, "x"},
      {0, "x", "", 0, 0, "x"},
      {888, "invalid object", nullptr, 3, 0, "invalid object [888]"},
      {-131, "Expected", "FROM, got WHERE", 1, 12, "Expected FROM, got WHERE [-131] at line 1 col 12"},
      {5, nullptr, "d", 0, 7, " d [5]"},
  };
  for (const TextCase& c : cases) {
    SQLErr err(c.code, c.text, c.detail, c.line, c.column);
    // Starts non-empty, so the comparison also fails if toString appends instead of replacing.
    String s("old content");
    EXPECT_EQ(err.toString(s), 1);
    EXPECT_STREQ(s.data(), c.form);
  }
}

TEST(SQLErr, SqlStateTable) {
  struct StateCase {
    int32_t code;
    const char* state;
  };
  // The sign is part of the key: -143 gives 52003, while 143 is unknown and falls back to HY000,
  // as 900 and -1 do.
  const StateCase cases[] = {
      {0, "00000"},    {103, "01W03"},  {-86, "08W13"},  {-103, "28000"}, {-110, "52010"}, {-131, "42W04"},
      {-134, "0A000"}, {-141, "42W33"}, {-143, "52003"}, {-144, "52002"}, {-149, "53003"}, {-150, "42W06"},
      {-152, "53005"}, {-157, "53018"}, {-159, "42W13"}, {-186, "21W01"}, {-188, "07001"}, {-191, "42W32"},
      {-192, "42W31"}, {-250, "54003"}, {800, "SST01"},  {801, "SSP01"},  {802, "SSP02"},  {803, "SST02"},
      {804, "SSE01"},  {806, "SSP03"},  {807, "40001"},  {816, "22021"},  {817, "22008"},  {805, "HY009"},
      {808, "HY000"},  {888, "HY000"},  {811, "22001"},  {900, "HY000"},  {-1, "HY000"},   {143, "HY000"},
  };
  for (const StateCase& c : cases) EXPECT_STREQ(SQLErr::sqlState(c.code), c.state) << c.code;
  SQLErr err(-134, "not implemented");
  EXPECT_STREQ(err.sqlState(), "0A000");
}

// The byte count taken before the first allocation must come back after both deletes. That holds
// only if the copy has its own texts and no link to the chain: a shared text would be freed twice,
// a forgotten one would stay counted.
TEST(SQLErr, CopyLeavesTheChainAndDestroyingTheHeadFreesAll) {
  foundationInitialize();
  uint32_t used = Heap::hpBytesUsed();
  SQLErr* head = new SQLErr(1, "one", "d1", 1, 1);
  head->append(new SQLErr(2, "two"));
  head->append(new SQLErr(3, "three"));
  EXPECT_EQ(head->chainLength(), 3u);
  EXPECT_STREQ(head->next()->next()->text(), "three");
  SQLErr* copy = new SQLErr(*head);
  EXPECT_EQ(copy->next(), nullptr);
  EXPECT_EQ(copy->code(), 1);
  EXPECT_STREQ(copy->detail(), "d1");
  // Compares addresses, not characters: the copy's text is a block of its own.
  EXPECT_NE(copy->text(), head->text());
  delete copy;
  delete head;
  EXPECT_EQ(Heap::hpBytesUsed(), used);
}

}  // namespace
}  // namespace lomasql
