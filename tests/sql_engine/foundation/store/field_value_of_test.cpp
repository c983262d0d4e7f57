// SQL values stored into fields: each value class gives the field text of
// its type, and values are not consumed.
#include "sql_engine/foundation/store/field_value_of.h"

#include <gtest/gtest.h>

#include "sql_engine/foundation/store/dbf_with_memo.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"
#include "sql_engine/foundation/values/values_init.h"
#include "tests/sql_engine/foundation/store/table_fixture.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

TEST(FieldValueOf, ValueClassesGiveTheirFieldForms) {
  // Both set-ups run before the first SQL value is created in the table of cases.
  foundationInitialize();
  valuesInitialize();
  testing::TempDir dir;
  uint32_t n;
  auto slots = testing::slotsFor({{"c", 'C', 8}, {"n", 'N', 6}, {"d", 'D', 8}, {"s", 'S', 14},
                                  {"t", 'T', 6}, {"l", 'L', 1}, {"b", 'B', 9}}, &n);
  DBFwMemo t;
  ASSERT_EQ(t.create(dir.file("v.dbf").c_str(), slots.data(), n, 0), 1);
  t.blankRecord();
  // Slots are one higher than the field indexes setField takes, hence the index + 1 in the loop.
  auto text = [&](uint32_t slot) { return std::string(reinterpret_cast<char*>(t.fieldPtr(slot)), t.fieldLength(slot)); };
  struct Case { uint32_t index; SQLConst* value; std::string stored; };
  // Dates are given as day, month, year and stored year first: 9, 3, 2021 becomes 20210309. Some
  // fields come up more than once, and the later value must replace the earlier one completely:
  // the null at the end has to blank out "Hallo".
  const Case cases[] = {
      {0, SQLCharConst::create("Hallo", 5), "Hallo   "},
      {1, SQLIntConst::fromInt(-42), "   -42"},
      {2, SQLTimeStampConst::fromParts(9, 3, 2021, 10, 20, 30), "20210309"},
      {3, SQLDateConst::create(9, 3, 2021), "20210309000000"},
      {3, SQLTimeStampConst::fromParts(9, 3, 2021, 10, 20, 30), "20210309102030"},
      {4, SQLTimeConst::fromParts(7, 8, 9), "070809"},
      {5, SQLBitConst::fromInt(1), "J"},
      {5, SQLBitConst::fromInt(0), "N"},
      {6, SQLBinaryConst::create("\x01\x02", 2), std::string("\x02\x01\x02      ", 9)},
      {0, SQLNullConst::create(nullptr), "        "},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.value, nullptr);
    // The result is not looked at; the bytes in the record decide. No record is appended, so all
    // cases work on the same record in memory.
    t.setField(c.index, c.value, true);
    EXPECT_EQ(text(c.index + 1), c.stored) << c.stored;
    // setField leaves the value with its caller, who releases it once the field has been checked.
    SQLTerm::release(c.value);
  }
}

}  // namespace
}  // namespace lomasql
