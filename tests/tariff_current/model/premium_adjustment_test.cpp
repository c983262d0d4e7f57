// The premium adjustment by calendar year and the telematics share: the
// frame and its shared steps on a prepared state, and whole calls where the
// outcome does not depend on the placeholder percentages.
#include <gtest/gtest.h>

#include <vector>

#include "model_fixture.h"
#include "tariff_current/model/blocks.h"
#include "tariff_current/model/premium_adjustment.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

// A state whose every variable is computed (0 unless set), with flags lent.
struct prepared {
  model_state m;
  std::vector<uint8_t> flags = std::vector<uint8_t>(kRowFlagsSize);
  prepared(std::initializer_list<std::pair<var, double>> values) {
    for (int v = 0; v < kVarCount; ++v) m.set(static_cast<var>(v), 0);
    m.set(DKO_ANPASSUNGSKONDITION_AUSGABE, 999);
    m.set(FAKTOR_BEITRAGSANPASSUNG, 1);
    m.set(FAKTOR_TELEMATIK, 1);
    m.set(BEITRAGSSATZ, 100);
    m.lend_row_flags(flags.data());
    for (const auto& [v, x] : values) m.set(v, x);
  }
};

TEST(PremiumAdjustment, ChainedAdjustmentMultipliesFromTheLast) {
  prepared p({});
  const double q = ((10 + 100) * ((5 + 100) / 100.0)) / 100.0;
  EXPECT_EQ(chained_adjustment(p.m, "R", {10, 5}), (q - 1) * 100);
  EXPECT_EQ(chained_adjustment(p.m, "R", {999}), ((999 + 100) / 100.0 - 1) * 100);   // a default of 999 is 999 %
  EXPECT_EQ(p.m.error().code, 0);
}

TEST(PremiumAdjustment, CombinationWithThePreviousYear) {
  struct row { double previous, current, expected; };
  const row rows[] = {
      {10, 5, 15.5},   // ((1.05 x 110) / 100) x 100 - 100, rounded to 4 decimals
      {0, 5, 5},       // no previous condition
      {999, 5, 5},     // the model's own "no adjustment" fed back: like 0
      {10, 999, 999},  // no adjustment this year is never combined
      {-3.5, 2, -1.57},
  };
  for (const row& r : rows) {
    prepared p({{DKO_ANPASSUNGSKONDITION_EINGABE_VJ, r.previous}, {DKO_ANPASSUNGSKONDITION_AUSGABE, r.current},
                {KALENDERJAHR, 2017}, {SPARTE, 10}, {TARIF, 202010}, {TARIFGENERATION_NORK, 18}});
    ASSERT_TRUE(finish_condition(p.m, false));
    EXPECT_EQ(p.m[DKO_ANPASSUNGSKONDITION_AUSGABE], r.expected) << r.previous << " " << r.current;
  }
}

TEST(PremiumAdjustment, PartialCoverIsResetUpTo2019Only) {
  prepared before({{DKO_ANPASSUNGSKONDITION_AUSGABE, 4}, {KALENDERJAHR, 2019}, {SPARTE, 70}});
  ASSERT_TRUE(finish_condition(before.m, false));
  EXPECT_EQ(before.m[DKO_ANPASSUNGSKONDITION_AUSGABE], 999);
  prepared late({{DKO_ANPASSUNGSKONDITION_AUSGABE, 4}, {KALENDERJAHR, 2020}, {SPARTE, 70}});
  ASSERT_TRUE(finish_condition(late.m, true));
  EXPECT_EQ(late.m[DKO_ANPASSUNGSKONDITION_AUSGABE], 4);
}

TEST(PremiumAdjustment, PartialCoverFactorOfOlderGenerations) {
  struct row { double year, generation, wkz, factor; };
  const row rows[] = {
      {2017, 12, 112, 1.468093}, {2017, 12, 3, 1.441473},  {2019, 10, 112, 1.770038}, {2019, 17, 3, 1.183875},
      {2018, 18, 3, 1.155},      {2014, 12, 112, 1.103},   {2016, 16, 112, 1},        {2015, 14, 3, 1.1},
  };
  for (const row& r : rows) {
    prepared p({{KALENDERJAHR, r.year}, {SPARTE, 70}, {TARIFGENERATION, r.generation},
                {TARIFGENERATION_NORK, r.generation}, {WKZ_NORK, r.wkz}, {AENDERUNGSGRUND, 1}, {PRODUKT, 291}});
    ASSERT_TRUE(run_premium_adjustment(p.m));
    EXPECT_EQ(p.m[FAKTOR_BEITRAGSANPASSUNG], r.factor) << r.year << " " << r.generation << " " << r.wkz;
    EXPECT_EQ(p.m[DKO_ANPASSUNGSKONDITION_AUSGABE], 999);
  }
  prepared kh({{KALENDERJAHR, 2017}, {SPARTE, 10}, {TARIFGENERATION_NORK, 12}, {WKZ_NORK, 112}});
  ASSERT_TRUE(run_premium_adjustment(kh.m));
  EXPECT_EQ(kh.m[FAKTOR_BEITRAGSANPASSUNG], 1);
}

TEST(PremiumAdjustment, ClassChangeOf2018OnPartialCover) {
  prepared p({{KALENDERJAHR, 2018}, {SPARTE, 70}, {WKZ_NORK, 112}, {PRODUKT, 15}, {TARIFGENERATION_NORK, 18},
              {TYPKLASSEN_VJ, 20}, {TYPKLASSE, 17}, {REGIONALKLASSE_VORJ, 6}, {REGIONALKLASSE, 6}});
  ASSERT_TRUE(run_premium_adjustment(p.m));
  EXPECT_EQ(p.m[FAKTOR_REG_TYP_ANPASSUNG], 7);
  EXPECT_EQ(p.m[FAKTOR_BEITRAGSANPASSUNG], (7 / 100.0 + 1) * 1.155);
}

TEST(PremiumAdjustment, ClassChangeCases) {
  struct row { double type_vj, type, region_vj, region; int expected; };
  const row rows[] = {{20, 17, 8, 5, 0}, {20, 19, 8, 6, 1}, {20, 20, 8, 5, 2}, {20, 17, 8, 7, 3},
                      {20, 19, 8, 7, 4}, {20, 21, 8, 7, 5}, {20, 18, 8, 8, 6}, {20, 19, 8, 9, 7},
                      {20, 20, 8, 8, 8}};
  for (const row& r : rows) {
    prepared p({{TYPKLASSEN_VJ, r.type_vj}, {TYPKLASSE, r.type}, {REGIONALKLASSE_VORJ, r.region_vj},
                {REGIONALKLASSE, r.region}});
    EXPECT_EQ(class_change_case(p.m), r.expected);
  }
}

TEST(PremiumAdjustment, Year2011IsSkippedWhole) {
  contract c = private_car(201010);
  c.set(PRAeMIENSTICHTAG_ORIGINAL, 20110601).set(VERTRAGSBEGINN, 20110601).set(AENDERUNGSGRUND, 28);
  c.set(GESCHLECHT_VN, 1);  // the 10/2010 branch requires the policyholder's sex
  const recorded m = call_recorded(c);
  ASSERT_EQ(m.code, 0) << m.message;
  EXPECT_EQ(m[KALENDERJAHR], 2011);
  EXPECT_EQ(m.out[2], 999);
  EXPECT_EQ(m[FAKTOR_BEITRAGSANPASSUNG], 1);
  EXPECT_FALSE(m.computed[BEITRAGSSATZ_VJ]);
}

// 2016, other vehicle of generation 16 with a claim, LUNO line (no table
// cap): the condition is 3 whatever the tables hold. A previous-year
// condition of 999 (this model's "no adjustment") leaves it at 3; 10
// compounds to 13.3.
TEST(PremiumAdjustment, PreviousYearNoAdjustmentIsNotCompounded) {
  double module = module_for(291, 201510, 10);
  if (module == 0) module = module_for(291, 201510, 20);
  ASSERT_NE(module, 0);
  // The adjustment alone: the generation 16 of this case is below the one
  // the 10/2015 branch accepts, so the branch does not run.
  hooks adjustment_only;
  adjustment_only.after_block = [](int block, model_state& m) {
    if (block == 12) m.set(TARIF, 0);
  };
  struct row { double previous, expected; };
  for (const row& r : {row{999, 3}, row{0, 3}, row{10, 13.3}}) {
    contract c = private_car(201510);
    c.set(PRODUKT, 291).set(PRODUKTBAUSTEIN, module).set(BAP, 3).set(WKZ_NORK, 3)
        .set(TARIFGENERATION_NORK, 16).set(PRAeMIENSTICHTAG_ORIGINAL, 20160601).set(VERTRAGSBEGINN, 20150601)
        .set(AENDERUNGSGRUND, 28).set(ANZ_SCHAEDEN_VJ, 1).set(DKO_ANPASSUNGSKONDITION_EINGABE_VJ, r.previous);
    const recorded m = call_recorded(c, adjustment_only);
    ASSERT_EQ(m.code, 0) << m.message;
    EXPECT_EQ(m[FAKTOR_VOR_KAPPUNG], 3);
    EXPECT_EQ(m.out[2], r.expected) << r.previous;
  }
}

TEST(PremiumAdjustment, PassengerCarCapOf2021) {
  const double raise4 = ((4 / 100.0 + 1) * 1.04 - 1) * 100;
  const double raise8 = ((8 / 100.0 + 1) * 1.04 - 1) * 100;
  struct row { double bap, claims, f; bool is_protected; double expected; };
  const row rows[] = {
      {3, 1, 12, false, 14.4}, {3, 1, 12, true, 10}, {6, 1, 8, false, raise8}, {7, 1, 8, true, 8},
      {4, 0, 12, false, 10},   {3, 0, 7, false, 7},  {0, 1, 6, false, 9.2},    {0, 1, 6, true, 5},
      {0, 1, 4, false, raise4}, {5, 1, 4, true, 4},  {0, 0, 6, false, 5},      {0, 0, 4, true, 4},
  };
  for (const row& r : rows) {
    prepared p({{BAP, r.bap}, {ANZ_SCHAEDEN_VJ, r.claims}, {FAKTOR_VOR_KAPPUNG, r.f}});
    cap_2021(p.m, r.is_protected, "PKW_kappen");
    EXPECT_EQ(p.m[DKO_ANPASSUNGSKONDITION_AUSGABE], r.expected) << r.bap << " " << r.claims << " " << r.f;
  }
  EXPECT_NEAR(raise4, 8.16, 1e-9);
}

TEST(PremiumAdjustment, PassengerCarCapsOf2019And2020) {
  auto cap = [](double generation, double start, double f, double k, double c, double bap, bool y2020) {
    prepared p({{TARIFGENERATION_NORK, generation}, {VERTRAGSBEGINN, start}, {FAKTOR_VOR_KAPPUNG, f}, {BAP, bap}});
    if (y2020) cap_with_claims(p.m, 4, 24, 20190101, k, c, true, true, "PKW_kappen");
    else cap_with_claims(p.m, 3, 22, 20180101, k, c, false, false, "PKW_kappen");
    return std::pair{p.m[FAKTOR_VOR_KAPPUNG], p.m[DKO_ANPASSUNGSKONDITION_AUSGABE]};
  };
  // 2019: a rating part of 1.5 is raised to 3, whatever the claims part.
  EXPECT_EQ(cap(21, 20170101, 1.5, 20, 0, 0, false), std::pair(3.0, 3.0));
  // 2019, generation 22: the claims part with 2.5 percent, or 999 for later contracts.
  EXPECT_EQ(cap(22, 20180101, 1.5, 10, 0, 0, false).second, ((10 + 100) * (102.5 / 100) / 100 - 1) * 100);
  EXPECT_EQ(cap(22, 20180102, 1.5, 10, 0, 0, false).second, 999);
  // The table cap below the rating part; in 2020 not for the partner lines.
  EXPECT_EQ(cap(21, 20170101, 6, 10, 5, 3, false).second, ((10 + 100) * (5 / 100.0 + 1) / 100 - 1) * 100);
  EXPECT_EQ(cap(23, 20170101, 6, 10, 5, 3, true).second, ((10 + 100) * (6 / 100.0 + 1) / 100 - 1) * 100);
  EXPECT_EQ(cap(23, 20170101, 6, 10, 5, 0, true).second, ((10 + 100) * (5 / 100.0 + 1) / 100 - 1) * 100);
  // 2020: floor 4; generation 24 takes the claims part alone.
  EXPECT_EQ(cap(23, 20170101, 2.5, 10, 0, 0, true), std::pair(4.0, 4.0));
  EXPECT_EQ(cap(24, 20190101, 2.5, 10, 0, 0, true).second, ((10 + 100) / 100.0 - 1) * 100);
}

TEST(Telematics, ShareAndFactor) {
  struct row { double adjustment, previous, total, rate, generation, share, factor; };
  const row rows[] = {
      {999, 0, 0, 100, 18, 25.2101, 0.9},   // 30 / 1.19
      {10, 50, 0, 100, 17, 22.9183, 1},     // this year's condition, not the previous one
      {999, 10, 0, 100, 18, 22.9183, 0.9},  // previous year's when none applies this year
  };
  for (const row& r : rows) {
    prepared p({{TARIFMODELL, 4}, {WKZ, 112}, {WKZ_NORK, 112}, {SPARTE, 10},
                {DKO_ANPASSUNGSKONDITION_AUSGABE, r.adjustment}, {DKO_ANPASSUNGSKONDITION_EINGABE_VJ, r.previous},
                {GESAMTKONDITION, r.total}, {BEITRAGSSATZ, r.rate}, {TARIFGENERATION_NORK, r.generation}});
    ASSERT_TRUE(run_telematics(p.m));
    EXPECT_EQ(p.m[TELEMATIKBEITRAG], r.share);
    EXPECT_EQ(p.m[FAKTOR_TELEMATIK], r.factor);
  }
  prepared vk({{TARIFMODELL, 4}, {WKZ, 112}, {WKZ_NORK, 112}, {SPARTE, 20}, {TARIFGENERATION_NORK, 18}});
  ASSERT_TRUE(run_telematics(vk.m));
  EXPECT_EQ(vk.m[TELEMATIKBEITRAG], 0);
  EXPECT_EQ(vk.m[FAKTOR_TELEMATIK], 1);
}

}  // namespace
}  // namespace tarvo_test
