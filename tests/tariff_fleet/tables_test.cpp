// The fleet tables as packed into the library: shapes, order, the only
// tables with repeated key tuples, and the accessors' worked cases.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tariff_fleet/fleet_accessors.h"
#include "tariff_fleet/fleet_call.h"
#include "tariff_fleet/fleet_tables.h"
#include "tariff_fleet/model_frame.h"

namespace {

using namespace fleet_accessors;

// Checks the fleet tables in two ways. The plain tests walk the descriptors in kAll and compare
// shapes, key order and miss values with fixed totals. The FleetLookup tests go through a
// fleet_call instead: look stores the keys by variable and then asks one accessor for its value.
// Results are compared exactly, which works because a lookup hands back a stored table value or
// the miss value without arithmetic.
class FleetLookup : public ::testing::Test {
 protected:
  // Clears nothing between calls, so a test that looks several times must pass every key the
  // accessor reads, or a value from an earlier look may be used.
  double look(const fleet_accessor& a, std::initializer_list<std::pair<fleet_var, double>> keys) {
    for (const auto& [v, x] : keys) call_.set(v, x);
    return call_.lookup(a);
  }
  // Declared before call_ because members are initialised in declaration order: the buffer is
  // zeroed before call_ receives it.
  uint8_t flags_[kFleetRowFlagsBytes] = {};
  fleet_call call_{flags_};
};

TEST(FleetTables, ShapesAndTotals) {
  std::set<const double*> tables;
  int64_t doubles = 0;
  int largest = 0;
  for (const fleet_accessor* a : kAll) {
    // insert reports true only for a table pointer not met before, so a table shared by two
    // accessors adds its doubles once. The width check below still runs for each accessor.
    if (tables.insert(a->table).second) {
      doubles += int64_t{a->rows} * a->cols;
      largest = std::max(largest, a->rows);
    }
    EXPECT_EQ(a->cols, a->key_count + a->result_columns) << a->name;
    EXPECT_GE(a->rows, 9) << a->name;
  }
  EXPECT_EQ(std::size(kAll), 81u);
  // Three fewer than the accessors, matching the three shared pairs checked in
  // SharedTablesAndDefaults.
  EXPECT_EQ(tables.size(), 78u);
  EXPECT_EQ(doubles, 39771);
  EXPECT_EQ(largest, 562);
  EXPECT_EQ(fleet_tables::kLargestTableRows, 562);
  // The flag buffer must stay strictly larger than the row count of the largest table; a new table
  // with more rows needs both constants looked at.
  EXPECT_GT(kFleetRowFlagsBytes, largest);
}

TEST(FleetTables, SortedAndRepeatedKeysOnlyWhereTheTariffHasThem) {
  std::set<std::string> with_repeats;
  std::set<const double*> seen;
  for (const fleet_accessor* a : kAll) {
    // A shared table is examined once, so a repeat is recorded under the name of whichever of its
    // accessors comes first in kAll. Reordering kAll can therefore change the expected names.
    if (!seen.insert(a->table).second) continue;
    for (int r = 1; r < a->rows; ++r) {
      const double* before = a->table + (r - 1) * a->cols;
      const double* here = a->table + r * a->cols;
      const std::vector<double> k0(before, before + a->key_count);
      const std::vector<double> k1(here, here + a->key_count);
      // Vectors compare lexicographically, so the first key column weighs most. Result columns are
      // left out. Because the rows are in order, equal key tuples are always neighbours, and
      // comparing each row with the one before finds every repeat.
      ASSERT_LE(k0, k1) << a->name << " row " << r;
      if (k0 == k1) with_repeats.insert(a->name);
    }
  }
  const std::set<std::string> expected = {
      "fleet_tab_basisbeitrag_36", "fleet_tab_iu_summenfaktor_2",
      "fleet_tab_wkz_neu_2",       "fleet_tab_faktor_hoeherwertige_fzg",
      "fleet_tab_check_3",         "fleet_tab_sov_deckungsmodell_faktor"};
  EXPECT_EQ(with_repeats, expected);
}

TEST(FleetTables, SharedTablesAndDefaults) {
  EXPECT_EQ(k_basisbeitrag_3.table, k_basisbeitrag_28.table);
  EXPECT_EQ(k_basisbeitrag_8.table, k_basisbeitrag_47.table);
  EXPECT_EQ(k_basisbeitrag_34.table, k_basisbeitrag_49.table);
  EXPECT_EQ(k_basisbeitrag_8.result_column, 2);
  EXPECT_EQ(k_basisbeitrag_47.result_column, 1);
  // defaults by family
  std::map<double, int> by_default;
  // The five counts below add up to 81, the size of kAll, so an accessor with any other miss value
  // would break one of them.
  for (const fleet_accessor* a : kAll) ++by_default[a->miss];
  EXPECT_EQ(by_default[0], 55);
  EXPECT_EQ(by_default[1], 10);
  EXPECT_EQ(by_default[99], 11);
  EXPECT_EQ(by_default[999], 4);
  EXPECT_EQ(by_default[1.05], 1);
}

TEST_F(FleetLookup, PaymentAndBusinessTables) {
  EXPECT_EQ(look(k_faktor_zahlweise, {{ZAHLWEISE_NORK, 48}}), 1.07);
  EXPECT_EQ(look(k_faktor_zahlweise, {{ZAHLWEISE_NORK, 52}}), 1);
  EXPECT_EQ(look(k_check_3, {{BETRIEBSART, 10000}}), 0.98);  // first of two rows
  EXPECT_EQ(look(k_faktor_betriebsart_1, {{BETRIEBSART, 10000}}), 1.35);
  EXPECT_EQ(look(k_faktor_betriebsart_2, {{BETRIEBSART, 10100}}), 99);
  // The same size of 25 gives 1.05 in generation 7 and 1.02 in generation 9, so the generation key
  // must take part in the match.
  EXPECT_EQ(look(k_faktor_betriebsgroesse, {{TARIFGENERATION, 7}, {BETRIEBSGROessE, 25}}), 1.05);
  EXPECT_EQ(look(k_faktor_betriebsgroesse, {{TARIFGENERATION, 9}, {BETRIEBSGROessE, 25}}), 1.02);
}

TEST_F(FleetLookup, AdjustmentFactorWorkedCases) {
  struct {
    // The first case is the only one to reach 1.05. Each later case changes exactly one of its
    // keys, the generation, the year or the WKZ, and falls back to 1.
    double generation, year, wkz, expected;
  } cases[] = {
      {3, 2011, 112, 1.05}, {5, 2011, 112, 1}, {8, 2011, 112, 1},
      {9, 2011, 112, 1},    {3, 2008, 112, 1}, {3, 2011, 1000, 1},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.generation);
    EXPECT_EQ(look(k_angleichungsfaktor_1, {{TARIFGENERATION, t.generation},
                                            {ANGLEICHUNGSJAHR, t.year},
                                            {SPARTE, 10},
                                            {PRODUKTBAUSTEIN, 61},
                                            {SOV_DECKUNGSMODELL, 2},
                                            {WKZ, t.wkz}}),
              t.expected);
  }
}

TEST_F(FleetLookup, TranslationAndFactorTables) {
  EXPECT_EQ(look(k_deckung_2, {{DECKUNG, 77}}), 99);
  EXPECT_EQ(look(k_deckung_3, {{DECKUNG, 77}}), 72);
  EXPECT_EQ(look(k_deckung_1, {{DECKUNG, 13}}), 13);
  EXPECT_EQ(look(k_deckung_3, {{DECKUNG, 13}}), 14);
  // Code 351 becomes 251 in generation 6 but stays 351 in generation 9.
  EXPECT_EQ(look(k_wkz_neu_1, {{WKZ, 351}, {TARIFGENERATION, 6}}), 251);
  EXPECT_EQ(look(k_wkz_neu_1, {{WKZ, 351}, {TARIFGENERATION, 9}}), 351);
  EXPECT_EQ(look(k_faktor_laufleistung_1,
                 {{SPARTE, 10}, {WKZ, 261}, {WAGNISSTAeRKE, 5}, {LAUFLEISTUNG, 45000}}),
            0.86528);
  EXPECT_EQ(look(k_sov_deckungsmodell_faktor,
                 {{TARIFGENERATION, 3}, {SPARTE, 10}, {SOV_DECKUNGSMODELL, 10}}),
            1);
  EXPECT_EQ(look(k_sov_deckungsmodell_faktor,
                 {{TARIFGENERATION, 10}, {SPARTE, 70}, {SOV_DECKUNGSMODELL, 52}}),
            0.387);
  EXPECT_EQ(look(k_wkz_deckung, {{TARIFGENERATION, 12}, {DECKUNG, 67}, {WKZ, 502}}), 64);
  EXPECT_EQ(look(k_wkz_deckung, {{TARIFGENERATION, 6}, {DECKUNG, 67}, {WKZ, 251}}), 67);
  EXPECT_EQ(look(k_wkz_zor, {{TARIFGENERATION, 12}, {WKZ, 502}}), 501);
  EXPECT_EQ(look(k_wkz_zor, {{TARIFGENERATION, 6}, {WKZ, 202}}), 999);
}

TEST_F(FleetLookup, OldRiskCodeTranslation) {
  struct {
    // The result can hinge on any of the three keys: 301/58 gives 202 at magnitude 10 but 301 at
    // 20, and 451 at magnitude 10 gives 999 with module 58 but 451 with module 61.
    double wkz, module, magnitude, expected;
  } cases[] = {
      {301, 58, 10, 202}, {301, 58, 20, 301},  {451, 58, 10, 999},
      {451, 61, 10, 451}, {4711, 58, 10, 999},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(look(k_wkz_neu_2,
                   {{WKZ, t.wkz}, {PRODUKTBAUSTEIN, t.module}, {WAGNISSTAeRKE, t.magnitude}}),
              t.expected)
        << t.wkz << "/" << t.module << "/" << t.magnitude;
  }
}

TEST_F(FleetLookup, TwoResultTableReadByTwoAccessors) {
  // Both accessors get identical keys, so the two values can differ only through result_column: 1
  // for k_basisbeitrag_47, 2 for k_basisbeitrag_8.
  const std::initializer_list<std::pair<fleet_var, double>> keys = {
      {WKZ, 112}, {WAGNISSTAeRKE, 10}, {NEUWERT, 25000}};
  EXPECT_EQ(look(k_basisbeitrag_47, keys), 229.17);
  EXPECT_EQ(look(k_basisbeitrag_8, keys), 425.59);
  // the band from 100000 carries its stored marker premiums
  EXPECT_EQ(look(k_basisbeitrag_8, {{WKZ, 251}, {WAGNISSTAeRKE, 90}, {NEUWERT, 150000}}), 9999);
}

TEST_F(FleetLookup, PlaceholderTablesKeepTheirFirstPositiveRows) {
  // The premiums below belong to the placeholder data, so the test is skipped when that flag is
  // off.
  if (!fleet_tables::kTablesArePlaceholders) GTEST_SKIP() << "built with the insurer's tables";
  EXPECT_EQ(look(k_basisbeitrag_43, {{WKZ_NEU, 112}, {WAGNISSTAeRKE, 10}, {DECKUNG, 14}}), 305.04);
  EXPECT_EQ(look(k_basisbeitrag_1, {{WKZ, 3}, {DECKUNG, 14}, {WAGNISSTAeRKE, 1}}), 87.687);
  EXPECT_EQ(look(k_basisbeitrag_36, {{WKZ_NEU, 112},
                                     {WAGNISSTAeRKE, 13},
                                     {LAUFLEISTUNG, 20000},
                                     {SOV_ANZAHL_FAHRZEUGE, 1},
                                     {DECKUNG, 14}}),
            249.58);
  // Same keys as the 87.687 case except for the WKZ, which turns the premium into 0.
  EXPECT_EQ(look(k_basisbeitrag_1, {{WKZ, 4711}, {DECKUNG, 14}, {WAGNISSTAeRKE, 1}}), 0);
}

}  // namespace
