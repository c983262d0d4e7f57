// The current tariff's lookups on the tables the tariff gives in full (payment
// frequencies, risk-code mapping, adjustment factors ...), the worked cases of
// its rules, the table-access texts byte for byte, and the exact search.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tariff_current/lookups/exact_lookup.h"
#include "tariff_current/lookups/lookups.h"

namespace {

// The fixture keeps key values in one array and hands lookups an array of pointers to them, with a
// row-flags buffer and an error record. A test sets keys and calls lookups, which return a double;
// a miss gives either a default or 0.0 with the error record filled. Keys and error last for the
// whole test, so keys can be changed one at a time, and a closing check for code 0 covers the
// calls before it. The tests at the end need no fixture: they check the buffer size, the key
// comparison and the exact search on small arrays.
class Lookups : public ::testing::Test {
 public:
  // The pointers are wired once; set() later changes only the values behind them, and the next
  // lookup sees the change.
  Lookups() {
    for (int i = 0; i < kTableKeyVarCount; ++i) key_vars_[i] = &values_[i];
  }
  // Returns the fixture so that keys can be chained. A key keeps its value until it is set again.
  Lookups& set(table_key_var var, double value) {
    values_[var] = value;
    return *this;
  }
  double call(tariff_lookup_fn lookup) { return lookup(key_vars_, row_flags_.get(), &error_); }

  // Zeroed at the start, so a key that a test never sets reads as 0.
  double values_[kTableKeyVarCount] = {};
  const double* key_vars_[kTableKeyVarCount];
  // One buffer serves all calls of a test and is not cleared between them; it has to hold a flag
  // for each row of the longest table.
  std::unique_ptr<uint8_t[]> row_flags_ = std::make_unique<uint8_t[]>(kRowFlagsBytes);
  error_record error_;
};

// Codes 48 and 239 share the frequency 12 but differ in the factor, 1.07 against 1.0, so the
// factor must come from the row of the code and not from the frequency.
TEST_F(Lookups, PaymentTableGivesFrequencyAndFactorOfOneRow) {
  set(KV_ZAHLWEISE_NORK, 48);
  EXPECT_EQ(call(T_Zahlweise_Umsetzen_2_Zahlweise), 12.0);
  EXPECT_EQ(call(T_Zahlweise_Umsetzen_2_Faktor_Zahlweise), 1.07);
  EXPECT_EQ(error_.code, 0);
  set(KV_ZAHLWEISE_NORK, 239);
  EXPECT_EQ(call(T_Zahlweise_Umsetzen_2_Zahlweise), 12.0);
  EXPECT_EQ(call(T_Zahlweise_Umsetzen_2_Faktor_Zahlweise), 1.0);
}

TEST_F(Lookups, UnlistedPaymentCodeReportsTheTableAccessErrorOverAPendingOne) {
  // Puts an error in place first, to show that a miss without a default replaces code and text
  // instead of keeping the older error.
  error_set_text(&error_, RC_DIVISION_BY_ZERO, "Division durch Null in Formel 'x'.");
  set(KV_ZAHLWEISE_NORK, 52);
  EXPECT_EQ(call(T_Zahlweise_Umsetzen_2_Zahlweise), 0.0);
  EXPECT_EQ(error_.code, RC_TABLE_ACCESS);
  const char expected[] = "Fehler bei Tabellenzugriff in 'T_Zahlweise_Umsetzen (Zahlweise)'.";
  // sizeof counts the closing zero, so the terminator is compared too; the loop below then
  // requires zeros up to the end of the message buffer.
  EXPECT_EQ(std::memcmp(error_.message, expected, sizeof expected), 0) << error_.message;
  for (int i = sizeof expected; i < kMessageBytes; ++i) ASSERT_EQ(error_.message[i], 0) << i;

  // The same missing code through the other column: the text now names that column in place of the
  // first.
  EXPECT_EQ(call(T_Zahlweise_Umsetzen_2_Faktor_Zahlweise), 0.0);
  EXPECT_STREQ(error_.message, "Fehler bei Tabellenzugriff in 'T_Zahlweise_Umsetzen (Faktor_Zahlweise)'.");
}

TEST_F(Lookups, RepeatedKeyTupleAnswersTheFirstStoredRow) {
  set(KV_SF_KLASSEN_KEY, 739).set(KV_SF_KLASSE, 6);
  EXPECT_EQ(call(range_lookup_0169), 210.0);
  set(KV_SF_KLASSE, 6.5);
  // 6.5 is neither rounded to class 6 nor interpolated: it matches no row and gets 100 instead of
  // the 210 of class 6.
  EXPECT_EQ(call(range_lookup_0169), 100.0) << "a class the scale lacks gets the default rate";
}

TEST_F(Lookups, RiskCodeMappingSharesOneRowAcrossItsColumns) {
  set(KV_WKZ, 450);
  EXPECT_EQ(call(range_lookup_1586), 451.0);
  EXPECT_EQ(call(range_lookup_1587), 0.35);
  EXPECT_EQ(call(range_lookup_1589), 1.0);
  EXPECT_EQ(call(range_lookup_1588), 1.0);
  set(KV_WKZ, 784);
  EXPECT_EQ(call(range_lookup_1586), 702.0);
  EXPECT_EQ(call(range_lookup_1589), 0.875);
  set(KV_WKZ, 113);
  EXPECT_EQ(call(range_lookup_1586), 999.0);
  EXPECT_EQ(call(range_lookup_1587), 1.0);
  EXPECT_EQ(error_.code, 0);
}

TEST_F(Lookups, VersionedRiskCodeTablesUseTheGreatestVersionAtOrBelowTarif) {
  set(KV_TARIF, 202010).set(KV_WKZ, 450);
  EXPECT_EQ(call(range_lookup_1593), 451.0);
  EXPECT_EQ(call(range_lookup_1594), 0.25);
  // Each table has its own set of codes: with the same keys, 450 is found by range_lookup_1593 but
  // falls to 999 here.
  EXPECT_EQ(call(range_lookup_1590), 999.0) << "the own-damage table lacks 450";
  set(KV_WKZ, 822);
  EXPECT_EQ(call(range_lookup_1593), 821.0);
  EXPECT_EQ(call(range_lookup_1590), 821.0);
  EXPECT_EQ(call(range_lookup_1592), 1.0);
  set(KV_TARIF, 201110);
  // Code 822 was found under 202010, so it is the version alone that turns the answer into the
  // default 999.
  EXPECT_EQ(call(range_lookup_1593), 999.0) << "no version at or below 201110";
}

TEST_F(Lookups, GivenFactorTables) {
  struct row {
    const char* what;
    tariff_lookup_fn lookup;
    std::initializer_list<std::pair<table_key_var, double>> keys;
    // Compared without tolerance, so this is the number as the table stores it: 0.08333 for twelve
    // instalments, not 1/12.
    double expected;
  };
  // Many rows try both sides of a bound. For range_lookup_0049, generation 19 with WKZ 128 gives
  // 1.05, while WKZ 127 or generation 18 gives 1.0, so the WKZ bound is exclusive and the
  // generation bound inclusive. For range_lookup_0222, deductible 13 gives 0.995 in 2015 but 1.05
  // in 2009.
  const row rows[] = {
      {"instalment share for 12", range_lookup_1567, {{KV_TARIFGENERATION, 9}, {KV_ZAHLWEISE, 12}}, 0.08333},
      {"later generation, same rows", range_lookup_1567, {{KV_TARIFGENERATION, 30}, {KV_ZAHLWEISE, 2}}, 0.5},
      {"generation before 9", range_lookup_1567, {{KV_TARIFGENERATION, 8}, {KV_ZAHLWEISE, 2}}, 1.0},
      {"holder not keeper, cover 70", range_lookup_0007, {{KV_SPARTE, 70}, {KV_VN_HALTER, 6}}, 1.2},
      {"holder code 2", range_lookup_0008, {{KV_VN_HALTER, 2}}, 1.0},
      {"holder 5, cover 10", range_lookup_0009, {{KV_VN_HALTER, 5}, {KV_SPARTE, 10}}, 1.1},
      {"holder 5, cover 20", range_lookup_0009, {{KV_VN_HALTER, 5}, {KV_SPARTE, 20}}, 1.15},
      {"dangerous goods class 3", range_lookup_0568, {{KV_WKZ_NORK, 462}, {KV_GEFAHRGUT_NORK, 3}}, 1.6},
      {"deductible bundle 301", range_lookup_0731, {{KV_SELBSTBETEILIGUNG, 343}}, 301.0},
      {"deductible bundle 300", range_lookup_0731, {{KV_SELBSTBETEILIGUNG, 308}}, 300.0},
      {"deductible without bundle", range_lookup_0731, {{KV_SELBSTBETEILIGUNG, 25}}, 0.0},
      {"adjustment from 2012", range_lookup_0012, {{KV_KALENDERJAHR, 2013}, {KV_SPARTE, 20}, {KV_WKZ, 112}}, 0.96},
      {"2012 rows lack cover 70", range_lookup_0012, {{KV_KALENDERJAHR, 2013}, {KV_SPARTE, 70}, {KV_WKZ, 112}}, 1.0},
      {"adjustment 2010 cover 70", range_lookup_0012, {{KV_KALENDERJAHR, 2011}, {KV_SPARTE, 70}, {KV_WKZ, 112}}, 1.0},
      {"WKZ above the bound 127", range_lookup_0049,
       {{KV_TARIFGENERATION_NORK, 19}, {KV_SPARTE, 10}, {KV_WKZ, 128}}, 1.05},
      {"WKZ at the bound 127", range_lookup_0049,
       {{KV_TARIFGENERATION_NORK, 25}, {KV_SPARTE, 10}, {KV_WKZ, 127}}, 1.0},
      {"generation below 19", range_lookup_0049,
       {{KV_TARIFGENERATION_NORK, 18}, {KV_SPARTE, 10}, {KV_WKZ, 451}}, 1.0},
      {"generation 15 cars", range_lookup_0047, {{KV_TARIFGENERATION_NORK, 16}, {KV_SPARTE, 70}}, 1.08},
      {"generation 13, cover 20", range_lookup_0010,
       {{KV_TARIFGENERATION, 13}, {KV_SPARTE, 20}, {KV_WKZ, 112}}, 1.02},
      {"collection kind 1", range_lookup_0630, {{KV_INKASSOART, 1}}, 1.0},
      {"other collection kind", range_lookup_0630, {{KV_INKASSOART, 2}}, 1.02},
      {"discount protection 10/4", range_lookup_0992, {{KV_SPARTE, 10}, {KV_KLAUSEL_RABATTSCHUTZ, 4}}, 1.15},
      {"discount protection 20/2", range_lookup_0992, {{KV_SPARTE, 20}, {KV_KLAUSEL_RABATTSCHUTZ, 2}}, 1.0},
      {"deductible 13 from 2010", range_lookup_0222, {{KV_KALENDERJAHR, 2015}, {KV_SSB_SLG, 13}}, 0.995},
      {"deductible 13 before 2010", range_lookup_0222, {{KV_KALENDERJAHR, 2009}, {KV_SSB_SLG, 13}}, 1.05},
      {"other deductible", range_lookup_0222, {{KV_KALENDERJAHR, 2015}, {KV_SSB_SLG, 15}}, 1.05},
      {"generation 11 liability, 451", range_lookup_0011,
       {{KV_TARIFGENERATION, 11}, {KV_SPARTE, 10}, {KV_WKZ, 451}}, 1.1},
  };
  for (const auto& r : rows) {
    // Keys outlive a call, so they are all cleared first; otherwise one left by the previous row
    // could decide a lookup that this row does not mention it for.
    for (auto& v : values_) v = 0;
    for (const auto& [var, value] : r.keys) set(var, value);
    EXPECT_EQ(call(r.lookup), r.expected) << r.what;
  }
  // One check is enough for the whole loop, because a lookup that succeeds or falls back to a
  // default does not reset an earlier error.
  EXPECT_EQ(error_.code, 0);
}

// Only the value behind an unchanged pointer differs between the two calls, so a result kept from
// the first would show as 4 instead of 2.
TEST_F(Lookups, EachCallReadsTheKeyVariablesAnew) {
  set(KV_ZAHLWEISE_NORK, 49);
  EXPECT_EQ(call(T_Zahlweise_Umsetzen_2_Zahlweise), 4.0);
  set(KV_ZAHLWEISE_NORK, 50);
  EXPECT_EQ(call(T_Zahlweise_Umsetzen_2_Zahlweise), 2.0);
}

TEST_F(Lookups, PostcodesMapToThemselvesAndPostcodeOneHasNeutralRegionalFactors) {
  // The table has two doubles per record, so index 200 is the key of record 100, counted from 0.
  // Taking it from the table spares the test a fixed postcode.
  const double known = tarvo_table_range_0980[2 * 100];  // a postcode the identity table lists
  set(KV_PLZ_HALTER, known);
  EXPECT_EQ(call(range_lookup_0980), known);
  set(KV_PLZ_HALTER, 0.5);
  EXPECT_EQ(call(range_lookup_0980), 1.0) << "an unknown postcode becomes 1";
  set(KV_PLZ_HALTER, 1);
  // The two steps fit together: an unknown postcode becomes 1, and the regional tables hold a row
  // for 1 with factor 1.0, so such a postcode ends in a neutral factor and not in an error.
  EXPECT_EQ(call(T_Fak_Feinregio_PKW_2015_Faktor_KH), 1.0);
  EXPECT_EQ(call(T_Fak_Feinregio_PKW_2015_Faktor_VK), 1.0);
  EXPECT_EQ(call(T_Fak_Feinregio_PKW_2011_Faktor_TK), 1.0);
  EXPECT_EQ(error_.code, 0);
}

TEST_F(Lookups, ExactMissNamesTableAndColumnAndTheLaterMissWins) {
  set(KV_PLZ_HALTER, 0.5);
  // The raw 0.5, not first mapped to 1 by range_lookup_0980, misses here: exact lookups have no
  // default and answer 0.0 with an error.
  EXPECT_EQ(call(T_Fak_Feinregio_PKW_2015_Faktor_KH), 0.0);
  EXPECT_EQ(error_.code, RC_TABLE_ACCESS);
  EXPECT_STREQ(error_.message, "Fehler bei Tabellenzugriff in 'T_Fak_Feinregio_PKW_2015 (Faktor_KH)'.");

  set(KV_WKZ, 112).set(KV_WAGNISSTAeRKE, 888);  // the no-band value is in no exact table
  EXPECT_EQ(call(T_Grundbeitrag_KH_2020_10_Grundbeitrag), 0.0);
  // Second miss in a row on the same table; the text checked below names Summand, so the later
  // report has replaced the one for Grundbeitrag.
  EXPECT_EQ(call(T_Grundbeitrag_KH_2020_10_Summand), 0.0);
  EXPECT_EQ(error_.code, RC_TABLE_ACCESS);
  EXPECT_STREQ(error_.message, "Fehler bei Tabellenzugriff in 'T_Grundbeitrag_KH_2020_10 (Summand)'.");
  EXPECT_EQ(call(T_GrundBeitrag_VK_140_150_2018_10_Grundbeitrag), 0.0);
  EXPECT_STREQ(error_.message, "Fehler bei Tabellenzugriff in 'T_GrundBeitrag_VK_140_150_2018_10 (Grundbeitrag)'.");
}

TEST_F(Lookups, ExactLookupsOfOneTableReadOneRecord) {
  // The record starts at index 35: two keys, then Grundbeitrag, Summand and Faktor. Keys and
  // expected results are read from the same record, so the test holds whatever numbers the table
  // has.
  const double* record = tarvo_table_T_Grundbeitrag_VK_2018_10 + 5 * 7;  // record 7 of 5 doubles
  set(KV_WKZ, record[0]).set(KV_WAGNISSTAeRKE, record[1]);
  EXPECT_EQ(call(T_Grundbeitrag_VK_2018_10_Grundbeitrag), record[2]);
  EXPECT_EQ(call(T_Grundbeitrag_VK_2018_10_Summand), record[3]);
  EXPECT_EQ(call(T_Grundbeitrag_VK_2018_10_Faktor), record[4]);
  EXPECT_EQ(error_.code, 0);
}

TEST_F(Lookups, RepeatedWholeRecordsAnswerAlike) {
  // This table stores two risk codes without type classes twice, whole
  // records alike; the search may meet either copy.
  const double* table = tarvo_table_T_GrundBeitrag_VK_2010_10;
  const int records = tarvo_tables::T_GrundBeitrag_VK_2010_10_rows;
  int pairs = 0;
  for (int r = 1; r < records; ++r) {
    const double* prev = table + 5 * (r - 1);
    const double* rec = table + 5 * r;
    // Comparing neighbours finds the repeats because the table is ordered by its keys, which puts
    // equal keys side by side.
    if (prev[0] != rec[0] || prev[1] != rec[1]) continue;
    ++pairs;
    // All five doubles must agree, not just the keys; otherwise the answer would depend on which
    // copy the search meets.
    EXPECT_EQ(std::memcmp(prev, rec, 5 * sizeof(double)), 0) << "record " << r;
    EXPECT_EQ(rec[1], 9999999.0);
    set(KV_WKZ, rec[0]).set(KV_WAGNISSTAeRKE, rec[1]);
    EXPECT_EQ(call(T_GrundBeitrag_VK_2010_10_Grundbeitrag), rec[2]);
    EXPECT_EQ(call(T_GrundBeitrag_VK_2010_10_Summand), rec[3]);
    EXPECT_EQ(call(T_GrundBeitrag_VK_2010_10_Faktor), rec[4]);
  }
  // Guards the loop itself: if no repeats were found, the checks inside it would never run and the
  // test would pass without testing anything.
  EXPECT_EQ(pairs, 2);
  EXPECT_EQ(error_.code, 0);
}

TEST(RowFlags, BufferFitsTheLongestPackedTable) {
  // Equality, not just enough room: the constant has to follow when the longest table grows or
  // shrinks.
  EXPECT_EQ(kRowFlagsBytes, tarvo_tables::kLargestTableRows);
  EXPECT_GE(kRowFlagsBytes, tarvo_tables::range_0980_rows);
  EXPECT_GE(kRowFlagsBytes, 8246);
}

// The sign tells where the first argument sorts against the second. The first differing key
// decides: 112 against 113 gives -1 whatever follows, and 20 against 19 gives 1 although 3 is less
// than 9.
TEST(ExactSearch, ComparesKeysAsATupleWithoutTolerance) {
  const double key[] = {112, 20, 3};
  const double same[] = {112, 20, 3};
  const double later_first[] = {113, 0, 0};
  const double earlier_second[] = {112, 19, 9};
  // The next double above 3, the smallest difference there can be; a comparison with any tolerance
  // would call it equal.
  const double nearly[] = {112, 20, 3.0000000000000004};
  EXPECT_EQ(compare_keys_3(key, same), 0);
  EXPECT_EQ(compare_keys_3(key, later_first), -1);
  EXPECT_EQ(compare_keys_3(key, earlier_second), 1);
  EXPECT_EQ(compare_keys_3(key, nearly), -1);
  // The number in the name is how many keys are compared: two leave out the differing third key,
  // and one leaves out the differing second as well.
  EXPECT_EQ(compare_keys_2(key, nearly), 0);
  EXPECT_EQ(compare_keys_1(key, earlier_second), 0);
}

TEST(ExactSearch, FindsEveryRecordAndMissesNeighbours) {
  // Records of 3 doubles: two keys, one value; 112/30 repeats as a whole record.
  const double table[] = {3, 10, 1, 3, 12, 2, 112, 10, 3, 112, 30, 4, 112, 30, 4, 127, 9999999, 5};
  const int records = 6;
  for (int r = 0; r < records; ++r) {
    // The record itself serves as the search key, since its first two doubles are the keys.
    const double* found = exact_search(table + 3 * r, table, records, 3, compare_keys_2);
    ASSERT_NE(found, nullptr) << r;
    // Compares the value and not the address: for 112/30 either of the two equal records may be
    // returned, and both hold 4.
    EXPECT_EQ(found[2], table[3 * r + 2]);
  }
  // 112 and 12 both occur in the table but never in one record, so a match on single keys would
  // wrongly succeed.
  const double first_key_only[] = {112, 12};
  EXPECT_EQ(exact_search(first_key_only, table, records, 3, compare_keys_2), nullptr);
  const double before_all[] = {2, 10};
  EXPECT_EQ(exact_search(before_all, table, records, 3, compare_keys_2), nullptr);
  // Equals the last record in its first key and exceeds it in the second, 1e8 against 9999999, so
  // the search has to run off the upper end.
  const double after_all[] = {127, 1e8};
  EXPECT_EQ(exact_search(after_all, table, records, 3, compare_keys_2), nullptr);
  // An empty table is a plain miss, although the pointer passed is valid.
  EXPECT_EQ(exact_search(before_all, table, 0, 3, compare_keys_2), nullptr);
}

}  // namespace
