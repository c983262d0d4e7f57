// Exact accessors: the probe order that decides which of two records with
// equal keys is met, the translation table, the premium-table samples and
// the miss report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gen8_tables.h"
#include "key_fixture.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/lookup_runner.h"

namespace {

// One-key tables of width 2 (key, value); the value numbers the record.
struct probe_case {
  std::vector<double> keys;
  double key;
  int expected;   // index met, -1 for none
};

TEST(Gen8ExactProbe, ProbeOrderDecidesBetweenEqualKeys) {
  const probe_case cases[] = {
      {{5, 5}, 5, 0},              // n even: the lower middle is probed first
      {{5, 5, 9}, 5, 1},           // n odd: the middle, the second of the pair
      {{1, 5, 5}, 5, 1},           // the first of the pair
      {{1, 3, 5, 5}, 5, 2},
      {{5, 5, 6, 7, 8}, 5, 0},
      {{1, 2, 3, 5, 5, 6}, 5, 4},
      {{1, 2, 3}, 4, -1},
      {{}, 1, -1},
      {{7}, 7, 0},
      {{7}, 8, -1},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 0},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, 8},
  };
  for (const probe_case& c : cases) {
    std::vector<double> table;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      table.push_back(c.keys[i]);
      table.push_back(static_cast<double>(i));
    }
    const double key = c.key;
    EXPECT_EQ(exact_probe(table.data(), static_cast<int32_t>(c.keys.size()), 2, 1, &key), c.expected)
        << "table of " << c.keys.size() << ", key " << c.key;
  }
}

TEST(Gen8ExactProbe, NanKeyComparesEqualToEveryValue) {
  const double table[] = {1, 10, 2, 20, 3, 30};
  const double key = std::nan("");
  EXPECT_EQ(exact_probe(table, 3, 2, 1, &key), 1);
}

TEST(Gen8ExactLookup, TariffGroupTranslation) {
  key_fixture k;
  const struct { double group, translated; } hits[] = {
      {10, 10}, {11, 10}, {15, 10}, {50, 50}, {60, 60}, {61, 60}, {62, 60}, {90, 10}};
  for (const auto& h : hits) {
    k[KS_TARIFGRUPPE_NUM] = h.group;
    EXPECT_EQ(Umsetzung_Tarifgruppen_Tarifgruppe_neu(k.keys(), k.row_flags.data(), &k.error), h.translated);
  }
  EXPECT_EQ(k.error.code, 0);
  k[KS_TARIFGRUPPE_NUM] = 14;
  EXPECT_EQ(Umsetzung_Tarifgruppen_Tarifgruppe_neu(k.keys(), k.row_flags.data(), &k.error), 0.0);
  EXPECT_EQ(k.error.code, RC_TABLE_ACCESS);
  EXPECT_STREQ(k.error.message, "Fehler bei Tabellenzugriff in 'Umsetzung_Tarifgruppen (Tarifgruppe_neu)'.");
}

TEST(Gen8ExactLookup, MissWhilePendingCodeTwoLeavesCodeOne) {
  key_fixture k;
  error_set(&k.error, RC_DIVISION_BY_ZERO, msg::kDivisionByZero, "X");
  k[KS_SPARTE] = 20;
  k[KS_DA] = 21;
  k[KS_WKZ] = 112;   // the rest table holds no passenger car
  k[KS_TARIFGRUPPE_NUM] = 10;
  k[KS_WAGNISSTAeRKE] = 999;
  EXPECT_EQ(VKSatzart450Rest_Basispraemie(k.keys(), k.row_flags.data(), &k.error), 0.0);
  EXPECT_EQ(k.error.code, RC_TABLE_ACCESS);
  EXPECT_STREQ(k.error.message, "Fehler bei Tabellenzugriff in 'VKSatzart450Rest (Basispr\xe4" "mie)'.");
}

// The sample records of the premium tables hold on the delivered data set.
TEST(Gen8ExactLookup, PremiumTableSamples) {
  key_fixture k;
  const double car[] = {20, 21, 112, 10, 1, 10, 1, 1};
  const key_slot slots8[] = {KS_SPARTE, KS_DA, KS_WKZ, KS_TARIFGRUPPE_NUM, KS_REGIONALKLASSE_MOD,
                             KS_WAGNISSTAeRKE, KS_WOHNEIGENTUMS_FAKTOR, KS_FAHRLEISTUNG};
  for (int i = 0; i < 8; ++i) k[slots8[i]] = car[i];
  EXPECT_EQ(VKSatzart451PKW_Basispraemie(k.keys(), k.row_flags.data(), &k.error), 422.73);
  // The two accessors over one record give its two value columns.
  const double tk[] = {70, 71, 127, 10, 0, 9999999, 0, 0};
  for (int i = 0; i < 8; ++i) k[slots8[i]] = tk[i];
  EXPECT_EQ(TKSatzart451_Basispraemie(k.keys(), k.row_flags.data(), &k.error), 200);
  EXPECT_EQ(TKSatzart451_2_Basispraemie(k.keys(), k.row_flags.data(), &k.error), 200);
  EXPECT_EQ(TKSatzart451_Prozentsatz(k.keys(), k.row_flags.data(), &k.error), 1.3);
  EXPECT_EQ(k.error.code, 0);
  k[KS_FAHRLEISTUNG] = 0.5;   // no nearest match
  EXPECT_EQ(TKSatzart451_Prozentsatz(k.keys(), k.row_flags.data(), &k.error), 0.0);
  EXPECT_EQ(k.error.code, RC_TABLE_ACCESS);
}

// Which record of each pair of equal keys the lookups meet. The data set's
// pairs sit where the tariff's do relative to the probe order: the second of
// the pair in KHSatzart451, the first in the motorcycle table, and 17 second
// against 10 first in the commercial table.
struct pair_outcome {
  int first = 0;
  int second = 0;
};

pair_outcome probe_pairs(const double* table, int records, int width, int keys) {
  pair_outcome out;
  for (int r = 1; r < records; ++r) {
    const double* a = table + (r - 1) * width;
    const double* b = table + r * width;
    if (compare_keys(keys, a, b) != 0) continue;
    const int met = exact_probe(table, records, width, keys, b);
    if (met == r - 1) ++out.first;
    if (met == r) ++out.second;
  }
  return out;
}

TEST(Gen8ExactLookup, EqualKeyPairsMeetTheRecordTheTariffNames) {
  const pair_outcome kh = probe_pairs(tarvo8_table_KHSatzart451, gen8_tables::KHSatzart451_rows,
                                      gen8_tables::KHSatzart451_cols, 6);
  EXPECT_EQ(kh.first, 0);
  EXPECT_EQ(kh.second, 1);
  const pair_outcome moto = probe_pairs(tarvo8_table_Satzart451_Kraeder_2006_10,
                                        gen8_tables::Satzart451_Kraeder_2006_10_rows,
                                        gen8_tables::Satzart451_Kraeder_2006_10_cols, 8);
  EXPECT_EQ(moto.first, 1);
  EXPECT_EQ(moto.second, 0);
  const pair_outcome trade = probe_pairs(tarvo8_table_Satzart451_WKZ_Gewerbe_200710,
                                         gen8_tables::Satzart451_WKZ_Gewerbe_200710_rows,
                                         gen8_tables::Satzart451_WKZ_Gewerbe_200710_cols, 6);
  EXPECT_EQ(trade.first, 10);
  EXPECT_EQ(trade.second, 17);
}

TEST(Gen8ExactLookup, KeyOfTheSecondRecordReturnsItsValue) {
  // The KHSatzart451 pair: the accessor returns the premium of the second record.
  const double* t = tarvo8_table_KHSatzart451;
  const int w = gen8_tables::KHSatzart451_cols;
  for (int r = 1; r < gen8_tables::KHSatzart451_rows; ++r) {
    if (compare_keys(6, t + (r - 1) * w, t + r * w) != 0) continue;
    key_fixture k;
    const key_slot slots[] = {KS_WKZ, KS_TARIFGRUPPE_NUM, KS_REGIONALKLASSE_MOD, KS_WAGNISSTAeRKE,
                              KS_WOHNEIGENTUMS_FAKTOR, KS_FAHRLEISTUNG};
    for (int i = 0; i < 6; ++i) k[slots[i]] = t[r * w + i];
    EXPECT_EQ(KHSatzart451_Basispraemie(k.keys(), k.row_flags.data(), &k.error), t[r * w + 8]);
    EXPECT_NE(t[r * w + 8], t[(r - 1) * w + 8]);
  }
}

}  // namespace
