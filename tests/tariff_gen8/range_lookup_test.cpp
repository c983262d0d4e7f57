// Range accessors over the packed tables: the tables kept with their real
// values, the miss rules (default or code 1) and the shared tables.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "gen8_tables.h"
#include "key_fixture.h"
#include "tariff_gen8/gen8_accessors.h"

namespace {

// The set drops repeated codes, so 894 counts the distinct codes in the table, not its rows. Each
// listed code must come back as itself, and an unlisted one must give 0.
TEST(Gen8RangeLookup, BodyTypeListsReturnTheirCodes) {
  key_fixture k;
  std::set<double> listed;
  for (int r = 0; r < gen8_tables::range_lookup8_0011_rows; ++r) {
    // A row is two values wide, so index 2 * r is the first value of row r, the code that is
    // searched for below.
    listed.insert(tarvo8_table_range_lookup8_0011[2 * r]);
  }
  ASSERT_EQ(listed.size(), 894u);
  for (double code : listed) {
    k[KS_AUFBAUART_NORK] = code;
    ASSERT_EQ(range_lookup8_0011(k.keys(), k.row_flags.data(), &k.error), code);
  }
  for (double code : {5105.0, 0.0, -1.0, 97086.0, 5000.5}) {
    k[KS_AUFBAUART_NORK] = code;
    EXPECT_EQ(range_lookup8_0011(k.keys(), k.row_flags.data(), &k.error), 0.0) << code;
  }
  k[KS_AUFBAUART_NORK] = 43199;
  EXPECT_EQ(range_lookup8_0012(k.keys(), k.row_flags.data(), &k.error), 43199);
  k[KS_AUFBAUART_NORK] = 5000;   // a trailer body type is no truck body type
  EXPECT_EQ(range_lookup8_0012(k.keys(), k.row_flags.data(), &k.error), 0.0);
  // One error record served all the calls above, so a report from any of the misses would still
  // show here.
  EXPECT_EQ(k.error.code, 0);
}

// The answer is not always the key: 662 gives 661, while 661 itself gives 999. Applying the lookup
// to its own result would therefore change it.
TEST(Gen8RangeLookup, OldRiskCodes) {
  key_fixture k;
  const struct { double wkz, expected; } cases[] = {
      {201, 201}, {662, 661}, {828, 828}, {112, 999}, {661, 999}};
  for (const auto& c : cases) {
    k[KS_WKZ_NORK] = c.wkz;
    EXPECT_EQ(range_lookup8_0021(k.keys(), k.row_flags.data(), &k.error), c.expected) << c.wkz;
  }
}

TEST(Gen8RangeLookup, SharedTableGivesBothColumnsOfOneRow) {
  key_fixture k;
  k[KS_SPARTE] = 20;
  EXPECT_EQ(range_lookup8_0122(k.keys(), k.row_flags.data(), &k.error), 642);
  EXPECT_EQ(range_lookup8_0123(k.keys(), k.row_flags.data(), &k.error), 39.1);
  k[KS_SPARTE] = 70;
  EXPECT_EQ(range_lookup8_0122(k.keys(), k.row_flags.data(), &k.error), 37.81595983);
  EXPECT_EQ(range_lookup8_0123(k.keys(), k.row_flags.data(), &k.error), 14.697);
  k[KS_SPARTE] = 30;
  EXPECT_EQ(range_lookup8_0122(k.keys(), k.row_flags.data(), &k.error), 0.0);
  EXPECT_EQ(range_lookup8_0123(k.keys(), k.row_flags.data(), &k.error), 0.0);

  // The body-type table: both columns of the row found; on a miss 0 and 1.
  k[KS_AUFBAUART_NORK] = tarvo8_table_range_lookup8_0013[3 * 5];
  // Rows of this table hold a key and two results, so 3 * 5 is the key of row 5 and the offsets 1
  // and 2 are what the two accessors return.
  EXPECT_EQ(range_lookup8_0013(k.keys(), k.row_flags.data(), &k.error), tarvo8_table_range_lookup8_0013[3 * 5 + 1]);
  EXPECT_EQ(range_lookup8_0014(k.keys(), k.row_flags.data(), &k.error), tarvo8_table_range_lookup8_0013[3 * 5 + 2]);
  k[KS_AUFBAUART_NORK] = -5;
  EXPECT_EQ(range_lookup8_0013(k.keys(), k.row_flags.data(), &k.error), 0.0);
  EXPECT_EQ(range_lookup8_0014(k.keys(), k.row_flags.data(), &k.error), 1.0);
}

// These accessors answer a miss with a default of their own (724, 734 and 7 for the key -1) and
// must not touch the error record. The memcmp covers the whole buffer, so even the bytes behind
// the terminator have to stay as they were.
TEST(Gen8RangeLookup, DefaultMissLeavesAPendingErrorAlone) {
  key_fixture k;
  error_set(&k.error, RC_DIVISION_BY_ZERO, msg::kDivisionByZero, "X");
  const error_record before = k.error;
  k[KS_WKZ_NORK] = -1;
  EXPECT_EQ(range_lookup8_0367(k.keys(), k.row_flags.data(), &k.error), 724.0);
  EXPECT_EQ(range_lookup8_0368(k.keys(), k.row_flags.data(), &k.error), 734.0);
  EXPECT_EQ(range_lookup8_0307(k.keys(), k.row_flags.data(), &k.error), 7.0);
  EXPECT_EQ(k.error.code, before.code);
  EXPECT_EQ(std::memcmp(k.error.message, before.message, kMessageBytes), 0);
}

// A reporting accessor returns 0 on a miss and overwrites whatever code was pending, so the last
// miss is the one that is seen.
TEST(Gen8RangeLookup, ReportingMissReplacesAPendingCodeAndTheCallGoesOn) {
  key_fixture k;
  error_set(&k.error, RC_DIVISION_BY_ZERO, msg::kDivisionByZero, "X");
  k[KS_FAHRLEISTUNG] = 1e12;   // above every mileage bound
  EXPECT_EQ(Zuweisung_Laufleistung_faktor(k.keys(), k.row_flags.data(), &k.error), 0.0);
  EXPECT_EQ(k.error.code, RC_TABLE_ACCESS);
  EXPECT_STREQ(k.error.message, "Fehler bei Tabellenzugriff in 'Zuweisung_Laufleistung (~faktor~)'.");

  // The code of the miss is still pending here, and the search must return its value all the same.
  k[KS_FAHRLEISTUNG] = 5000;   // the next search of the same call is normal
  EXPECT_EQ(Zuweisung_Laufleistung_faktor(k.keys(), k.row_flags.data(), &k.error),
            tarvo8_table_Zuweisung_Laufleistung_faktor[1]);

  k[KS_WKZ] = -1;
  EXPECT_EQ(FV_Wagnisstaerke_faktor(k.keys(), k.row_flags.data(), &k.error), 0.0);
  // The byte \xe4 is a single-byte umlaut, where UTF-8 would need two. sizeof counts the
  // terminating NUL, so the comparison also proves that the message ends there.
  const char expected[] = "Fehler bei Tabellenzugriff in 'FV_Wagnisst\xe4" "rke (~faktor~)'.";
  EXPECT_EQ(std::memcmp(k.error.message, expected, sizeof expected), 0);
}

// The same record and row flags go into both calls with only the key changed, so an answer kept
// from the first call would fail.
TEST(Gen8RangeLookup, TwoCallsSearchTwiceWithTheCurrentKeys) {
  key_fixture k;
  k[KS_SPARTE] = 10;
  const double first = range_lookup8_0122(k.keys(), k.row_flags.data(), &k.error);
  k[KS_SPARTE] = 20;
  EXPECT_NE(range_lookup8_0122(k.keys(), k.row_flags.data(), &k.error), first);
}

}  // namespace
