// Blocks of the tarvo8 model run on a prepared calculation: the worked
// numbers of the premium adjustment forms, the breakdown-cover share, the
// tariff 2009 premium and its full-own-damage checks, and the tariff switch
// of 2014.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "kernel_runtime/guarded_math.h"
#include "kernel_runtime/model_interface.h"
#include "tariff_gen8/model_blocks.h"
#include "tariff_gen8/output_step.h"
#include "tariff_gen8/premium_adjustment.h"

namespace {

// The model reaches its buffers through these two callbacks. Neither checks the slot: the input
// must hold kInputSlots doubles, and the output must have a double for each slot written.
double read_vector(const void* in, int slot) { return static_cast<const double*>(in)[slot]; }
void write_vector(void* out, int slot, double x) { static_cast<double*>(out)[slot] = x; }

// Prepares a run so that a single block can be called without the blocks before it. A test creates
// the fixture, sets the variables it cares about and then calls the block.
struct block_fixture {
  std::vector<double> in = std::vector<double>(kInputSlots, 0.0);
  model_run run;
  // The state after the earlier blocks: every variable computed, the ones
  // no start value sets at 0; tests set what they are about.
  block_fixture() {
    // An ASSERT macro returns from the enclosing function and cannot be used in a constructor,
    // hence EXPECT.
    EXPECT_TRUE(run.start(in.data(), read_vector));
    for (int v = 0; v < MODEL_VAR_COUNT; ++v) {
      // Only variables still without a value get 0, so the start values survive. Afterwards
      // computed() holds for every variable and cannot tell whether a block wrote one.
      if (!run.computed(static_cast<model_var>(v))) run.set(static_cast<model_var>(v), 0);
    }
  }
  // Values are applied in order, so a later pair or a later call replaces an earlier one. Tests
  // use this to change one value of a prepared case.
  void set(std::initializer_list<std::pair<model_var, double>> values) {
    for (const auto& [v, x] : values) run.set(v, x);
  }
};

// Has the signature of a table accessor and ignores its arguments, so a test can choose the
// table's answer, negative ones included, without needing a row for it.
template <int N>
double constant(key_vars, uint8_t*, error_record*) {
  return N;
}
double rate_50(key_vars, uint8_t*, error_record*) { return 50; }
double pct_10(key_vars, uint8_t*, error_record*) { return 10; }
double pct_5(key_vars, uint8_t*, error_record*) { return 5; }

// The rate of 50 % turns the basis 400 into 200, and the previous year's condition of 10 % raises
// that to 220.
TEST(Gen8Adjustment, PreviousYearPremium) {
  block_fixture f;
  f.set({{V_BASISBEITRAG_VJ, 400}, {V_DKO_ANPASSUNGSKONDITION_EINGABE_VJ, 10}});
  ASSERT_TRUE(previous_year_premium(f.run, rate_50));
  EXPECT_EQ(f.run[V_BEITRAGSSATZ_VJ], 50);
  EXPECT_DOUBLE_EQ(f.run[V_BASISANPASSUNGSBEITRAG_VJ], 220);
}

// Percentages compound instead of adding up: 1.10 * 1.05 = 1.155, which is 15.5 %. The cap is the
// first argument of fixed_cap, but for table_cap it comes from the accessor and the value follows.
TEST(Gen8Adjustment, PercentageProductAndCaps) {
  block_fixture f;
  EXPECT_DOUBLE_EQ(percentage_product(f.run, {pct_10, pct_5}, "R"), 15.5);
  EXPECT_EQ(fixed_cap(15.3, 15.3), 15.3);
  EXPECT_EQ(fixed_cap(15.3, 15.31), 15.3);
  EXPECT_EQ(fixed_cap(15.3, -2), -2);   // bounds from above only
  EXPECT_EQ(table_cap(f.run, constant<10>, 20), 10);
  EXPECT_EQ(table_cap(f.run, constant<20>, 20), 20);
  // A table answer of 0 or below means that there is no cap, so 20 stays. In the last call below,
  // false switches off a cap of 10 that would otherwise apply.
  EXPECT_EQ(table_cap(f.run, constant<0>, 20), 20);
  EXPECT_EQ(table_cap(f.run, constant<-1>, 20), 20);
  EXPECT_EQ(table_cap(f.run, constant<10>, 20, false), 20);
}

struct combine_case {
  double a, e, expected;
};

// The two conditions compound, so 5 and 10 give 1.05 * 1.10 - 1 = 15.5 %. A current condition of
// 999 passes through unchanged, and -3.33333333 comes back with four decimals.
TEST(Gen8Adjustment, CombinationWithThePreviousYear) {
  const combine_case cases[] = {
      {5, 10, 15.5},
      {5, 0, 5},
      {999, 10, 999},
      {-3.33333333, 0, -3.3333},
      // The model's own "no condition" fed back as the previous year's counts
      // as none, like 0, instead of compounding 999 %.
      {5, 999, 5},
  };
  for (const combine_case& c : cases) {
    block_fixture f;
    f.set({{V_DKO_ANPASSUNGSKONDITION_AUSGABE, c.a}, {V_DKO_ANPASSUNGSKONDITION_EINGABE_VJ, c.e}});
    EXPECT_EQ(combine_with_previous_year(f.run, "Deckungskondition_setzen"), c.expected) << c.a << " " << c.e;
  }
}

// The surcharge of 3 % compounds with the 12 % already there: 1.12 * 1.03 = 1.1536, or 15.36 %.
// Rounding to four decimals first removes binary noise, so that the exact comparison can hold.
TEST(Gen8Adjustment, ClaimsSurchargeOf2017) {
  block_fixture f;
  f.set({{V_FAKTOR_REG_TYP_ANPASSUNG, 0}});
  const double a = apply_claims_surcharge_2017(f.run, 12, constant<3>, "KH_Anpassung_kappen");
  EXPECT_EQ(round_half_up(4, a, f.run.error()), 15.36);
}

// The minimum of 3 lifts 2.9 to 3, and the cap of 5 then lowers 8 to 5. The cap has the last word:
// with a cap of 0 the result is 0, not 3. That differs from table_cap, where 0 means no cap.
TEST(Gen8Adjustment, MinimumAndCapOf2019) {
  block_fixture f;
  EXPECT_EQ(minimum_and_cap_2019(f.run, 2.9, constant<5>), 3);
  EXPECT_EQ(minimum_and_cap_2019(f.run, 8, constant<5>), 5);
  EXPECT_EQ(minimum_and_cap_2019(f.run, 8, constant<10>), 8);
  EXPECT_EQ(minimum_and_cap_2019(f.run, 3, constant<3>), 3);
  // Kept as the tariff states it: no cap row (0) turns the adjustment into 0.
  EXPECT_EQ(minimum_and_cap_2019(f.run, 8, constant<0>), 0);
}

// With a code pending, the product does not come out as 0 but as -100, which is what a factor of 0
// becomes as a percentage: (0 - 1) * 100. The combination gives plain 0.
TEST(Gen8Adjustment, PendingCodeMakesEveryFormZero) {
  block_fixture f;
  error_set(f.run.error(), RC_TABLE_ACCESS, msg::kTableAccess, "x");
  f.set({{V_DKO_ANPASSUNGSKONDITION_AUSGABE, 5}, {V_DKO_ANPASSUNGSKONDITION_EINGABE_VJ, 10}});
  EXPECT_EQ(percentage_product(f.run, {pct_10, pct_5}, "R"), -100);
  EXPECT_EQ(combine_with_previous_year(f.run, "R"), 0);
}

// Fills in a change reason, generation and year that let the adjustment run, with the risk code in
// both of its variables. Call it before any set() that is meant to differ, because it overwrites
// these values.
void set_adjustment_case(block_fixture& f, double year, double wkz, double tarif) {
  f.set({{V_AENDERUNGSGRUND, 28}, {V_TARIFGENERATION, 8}, {V_KALENDERJAHR, year}, {V_SPARTE, 10},
         {V_WKZ, wkz}, {V_WKZ_NORK, wkz}, {V_TARIF, tarif}, {V_SF_KLASSEN_KEY, 724}, {V_SFKLASSE_VJ, 5}});
}

// Both runs differ only in the year: 2014 replaces tariff 2009 by 2004, and 2015 keeps it.
TEST(Gen8Adjustment, Year2014MovesOtherVehiclesToTariff2004) {
  block_fixture f;
  set_adjustment_case(f, 2014, 30, 2009);
  ASSERT_TRUE(adjust_premium_by_year(f.run));
  EXPECT_EQ(f.run[V_TARIF], 2004);

  block_fixture g;
  set_adjustment_case(g, 2015, 30, 2009);
  ASSERT_TRUE(adjust_premium_by_year(g.run));
  EXPECT_EQ(g.run[V_TARIF], 2009);
}

// A table miss does not stop the block: it returns true and leaves the code in the run. The
// outputs are still written, and only finish() turns the pending code into a return value of 1.
TEST(Gen8Adjustment, MissOf2014ClaimsTableFailsAtTheEndWithConditionZero) {
  block_fixture f;
  set_adjustment_case(f, 2014, 112, 2004);
  f.set({{V_ANZ_SCHAEDEN_VJ, 1000}, {V_DKO_ANPASSUNGSKONDITION_EINGABE_VJ, 10}});
  ASSERT_TRUE(adjust_premium_by_year(f.run));
  EXPECT_EQ(f.run.error_state().code, RC_TABLE_ACCESS);
  EXPECT_STREQ(f.run.error_state().message, "Fehler bei Tabellenzugriff in 'T_Anpassungen_2014 (~faktor~)'.");
  f.set({{V_ZN_NACHLASS_AUSGABE, 0}});
  // Starting at -1 makes a written 0 distinguishable from an output that was not touched.
  double out[3] = {-1, -1, -1};
  ASSERT_TRUE(write_outputs(f.run, out, write_vector));
  int32_t code = 0;
  char message[kMessageBytes];
  EXPECT_EQ(f.run.finish(true, &code, message), 1);
  EXPECT_EQ(code, RC_TABLE_ACCESS);
  EXPECT_EQ(out[2], 0);
}

// Each tuple breaks one entry condition and keeps the other two valid: generation 9, year 2009,
// then change reason 1.
TEST(Gen8Adjustment, SkippedOutsideItsEntry) {
  for (const auto& [generation, year, reason] : {std::tuple{9.0, 2012.0, 28.0}, std::tuple{8.0, 2009.0, 28.0},
                                                 std::tuple{8.0, 2012.0, 1.0}}) {
    block_fixture f;
    set_adjustment_case(f, year, 30, 2009);
    f.set({{V_TARIFGENERATION, generation}, {V_AENDERUNGSGRUND, reason}});
    ASSERT_TRUE(adjust_premium_by_year(f.run));
    EXPECT_EQ(f.run[V_DKO_ANPASSUNGSKONDITION_AUSGABE], 999);
    // Since the fixture leaves every variable computed, this comes down to the adjusted premium of
    // the previous year still being 0.
    EXPECT_FALSE(f.run.computed(V_BEITRAGSSATZ_VJ) && f.run[V_BASISANPASSUNGSBEITRAG_VJ] != 0);
  }
}

// Month 4 to 10 counts both ends, 10 - 4 + 1 = 7. When the season wraps round the year the length
// is 13 - begin + end, so 11 to 2 gives 4. A begin of 0 follows that form too, 13 - 0 + 6 = 19,
// while an end of 0 gives 0.
TEST(Gen8RiskData, SeasonLength) {
  // From month 5 to month 5 counts 13 months: the tariff's own arithmetic.
  const struct { double begin, end, months; } cases[] = {{4, 10, 7}, {11, 2, 4}, {5, 5, 13}, {3, 0, 0}, {0, 6, 19}};
  for (const auto& c : cases) {
    block_fixture f;
    f.set({{V_SAISONBEGINN, c.begin}, {V_SAISONENDE, c.end}, {V_TARIFGENERATION_NORK, 4}, {V_WKZ, 1}});
    ASSERT_TRUE(prepare_risk_data(f.run));
    EXPECT_EQ(f.run[V_SAISONDAUER], c.months) << c.begin << "-" << c.end;
  }
}

// The two generations can part: for product 1 the first stays at the delivered 3, while the other
// follows the year, 3 for 2006, 4 for 2007 and 5 for 2009. With module 157 the risk code decides
// the tariff, 2008 for 112 and 2004 for 3.
TEST(Gen8TariffSelection, TariffAndGenerations) {
  const struct {
    double product, module, wkz, delivered, year, tarif, generation_nork, generation;
  } cases[] = {
      {15, 157, 112, 8, 2010, 2008, 8, 8},   {15, 157, 3, 8, 2010, 2004, 8, 8},
      {291, 79, 3, 8, 2010, 2009, 8, 8},     {15, 154, 112, 5, 2010, 2008, 5, 5},
      {15, 130, 3, 7, 2010, 2004, 6, 6},     {1, 1, 3, 3, 2007, 2004, 3, 4},
      {1, 1, 3, 3, 2006, 2004, 3, 3},        {1, 1, 3, 3, 2009, 2004, 3, 5},
      {15, 160, 112, 9, 2011, 201010, 9, 9}, {291, 90, 3, 9, 2011, 201010, 9, 9},
  };
  for (const auto& c : cases) {
    block_fixture f;
    // The delivered generation goes into both variables, so any difference between them afterwards
    // comes from the block.
    f.set({{V_PRODUKT, c.product}, {V_PRODUKTBAUSTEIN, c.module}, {V_WKZ_NORK, c.wkz},
           {V_TARIFGENERATION_NORK, c.delivered}, {V_TARIFGENERATION, c.delivered}, {V_KALENDERJAHR, c.year}});
    ASSERT_TRUE(select_tariff(f.run));
    EXPECT_EQ(f.run[V_TARIF], c.tarif) << c.product << "/" << c.module;
    EXPECT_EQ(f.run[V_TARIFGENERATION_NORK], c.generation_nork) << c.product << "/" << c.module;
    EXPECT_EQ(f.run[V_TARIFGENERATION], c.generation) << c.product << "/" << c.module;
  }
}

// A guarantee that reaches past the due date moves date and year back by one and brings in the
// previous year's region and type classes.
TEST(Gen8Guarantee, ShiftClassesAndAges) {
  block_fixture f;
  f.set({{V_PRAeMIENSTICHTAG_ORIGINAL, 20090101}, {V_PRAeMIENSTICHTAG, 20090101}, {V_KALENDERJAHR_ORIGINAL, 2009},
         {V_TARIFGARANTIE_BIS, 20091231}, {V_BAP, 3}, {V_WKZ_NORK, 112}, {V_REGIONALKLASSE_MOD, 5},
         {V_REGIONALKLASSE_VORJ, 4}, {V_TYPKLASSE, 20}, {V_TYPKLASSEN_VJ, 18}, {V_WAGNISSTAeRKE_NORK, 20},
         {V_MITGLIEDSART, 61}, {V_GEBURTSTAG_VN, 19700615}, {V_ERSTZULASSUNG_VN, 20050101}});
  ASSERT_TRUE(apply_guarantee_and_ages(f.run));
  EXPECT_EQ(f.run[V_PRAeMIENSTICHTAG], 20080101);
  EXPECT_EQ(f.run[V_KALENDERJAHR], 2008);
  EXPECT_EQ(f.run[V_REGIONALKLASSE_MOD], 4);
  EXPECT_EQ(f.run[V_TYPKLASSE], 18);
  EXPECT_EQ(f.run[V_WAGNISSTAeRKE_NORK], 18);
  // Age and holding period match plain differences from the shifted year: 2008 - 1970 = 38 and
  // 2008 - 2005 = 3. Counted to the day, the age on 1 January 2008 would still be 37.
  EXPECT_EQ(f.run[V_ALTER_VN], 38);
  EXPECT_EQ(f.run[V_HALTEDAUER], 3);

  block_fixture g;   // no guarantee: 19000000, nothing shifted
  g.set({{V_PRAeMIENSTICHTAG_ORIGINAL, 20090101}, {V_PRAeMIENSTICHTAG, 20090101}, {V_KALENDERJAHR_ORIGINAL, 2009}});
  ASSERT_TRUE(apply_guarantee_and_ages(g.run));
  // The fixture left this date at 0, and the block replaces it by 19000000, from which the
  // guarantee year 1900 follows.
  EXPECT_EQ(g.run[V_TARIFGARANTIE_BIS], 19000000);
  EXPECT_EQ(g.run[V_GARANTIEJAHR], 1900);
  EXPECT_EQ(g.run[V_PRAeMIENSTICHTAG], 20090101);
}

// The share of -10.08 is scaled by 100 / rate: a rate of 85 gives -11.85882353, rounded to eight
// decimals, and 120 gives -8.4.
TEST(Gen8BreakdownCover, ShareRelativeToThePremiumRate) {
  const struct { double rate, share; } cases[] = {{100, -10.08}, {85, -11.85882353}, {120, -8.4}};
  for (const auto& c : cases) {
    block_fixture f;
    f.set({{V_SPARTE, 20}, {V_TARIFGENERATION_NORK, 7}, {V_WKZ, 30}, {V_BEITRAGSSATZ, c.rate}, {V_SPARTE, 20}});
    ASSERT_TRUE(compute_breakdown_cover(f.run));
    EXPECT_EQ(f.run[V_FAKTOR_SCHUTZBRIEF_ANTEIL], c.share) << c.rate;
  }
  block_fixture g;   // generation 6: no share, and risk code 1 looks nothing up
  g.set({{V_SPARTE, 20}, {V_TARIFGENERATION_NORK, 6}, {V_WKZ, 1}, {V_BEITRAGSSATZ, 100}});
  ASSERT_TRUE(compute_breakdown_cover(g.run));
  EXPECT_EQ(g.run[V_FAKTOR_SCHUTZBRIEF_ANTEIL], 0);
  EXPECT_EQ(g.run[V_BEITRAG_SCHUTZBRIEF], 0);
  EXPECT_EQ(g.run.error_state().code, 0);

  block_fixture h;   // a zero rate: division report, share 0, the call goes on
  h.set({{V_SPARTE, 20}, {V_TARIFGENERATION_NORK, 7}, {V_WKZ, 1}, {V_BEITRAGSSATZ, 0}});
  // Replaces the risk code 1 set just before, because with 1 the block would skip the table and no
  // second report could arise.
  h.set({{V_WKZ, 3}, {V_WKZ_NORK, -1}});
  ASSERT_TRUE(compute_breakdown_cover(h.run));
  EXPECT_EQ(h.run[V_FAKTOR_SCHUTZBRIEF_ANTEIL], 0);
  // The breakdown table then misses for risk code -1 and its report replaces code 2.
  EXPECT_EQ(h.run.error_state().code, RC_TABLE_ACCESS);
  EXPECT_STREQ(h.run.error_state().message, "Fehler bei Tabellenzugriff in 'T_Schutzbriefbeitrag (Faktor)'.");
}

// A base case that passes the plausibility checks. Tests override single values after calling it.
void set_2009_case(block_fixture& f, double line, double wkz) {
  f.set({{V_TARIF, 2009}, {V_SPARTE, line}, {V_WKZ_NORK, wkz}, {V_PRAeMIENGRUNDLAGE, 250},
         {V_KLAUSEL_RABATTSCHUTZ, 0}, {V_ZN_NACHLASS_EINGABE, 0}, {V_AENDERUNGSGRUND, 0}, {V_SF_KLASSE, 5},
         {V_DA, 33}});
}

TEST(Gen8Tariff2009, PremiumFromTheBasis) {
  const struct { double line, wkz, basis, premium; } cases[] = {
      {10, 5, 250, 250}, {10, 112, 250, 210.08}, {10, 112, 0, 8.4}, {20, 5, 250, 250}, {70, 5, 250, 0}};
  for (const auto& c : cases) {
    block_fixture f;
    set_2009_case(f, c.line, c.wkz);
    f.set({{V_PRAeMIENGRUNDLAGE, c.basis}});
    ASSERT_TRUE(price_tariff_2009(f.run)) << f.run.error_state().message;
    EXPECT_EQ(f.run[V_BEITRAG], c.premium) << c.line << " " << c.wkz << " " << c.basis;
    EXPECT_EQ(f.run[V_ZN_NACHLASS_AUSGABE], 999);
    EXPECT_EQ(f.run[V_DKO_ANPASSUNGSKONDITION_AUSGABE], 999);
  }
}

TEST(Gen8Tariff2009, FullOwnDamageChecks) {
  const struct {
    // An initializer_list only refers to its values. They live as long as cases because the braces
    // initialise it directly, so an entry must not be copied out to outlive it.
    std::initializer_list<std::pair<model_var, double>> values;
    const char* text;
  } cases[] = {
      {{{V_AENDERUNGSGRUND, 1}, {V_KLAUSEL_RABATTSCHUTZ, 4}, {V_SF_KLASSE, 39}},
       "Erstmaliger Einschlu\xdf Klausel Rabattschutz  ab SF1"},
      {{{V_DA, 21}, {V_WKZ_NORK, -7}}, "Selbstbeteiligung wird nicht geboten"},
      {{{V_ZN_NACHLASS_EINGABE, -20.5}}, "KV-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
      {{{V_ZN_NACHLASS_EINGABE, 0.5}}, "KV-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"},
  };
  for (const auto& c : cases) {
    block_fixture f;
    // The base case must come first, or it would overwrite the values that trigger the check.
    set_2009_case(f, 20, 5);
    f.set(c.values);
    EXPECT_FALSE(price_tariff_2009(f.run));
    EXPECT_EQ(f.run.error_state().code, RC_PLAUSIBILITY);
    EXPECT_STREQ(f.run.error_state().message, c.text);
  }
  block_fixture g;   // SF class 40 is not below 40
  set_2009_case(g, 20, 5);
  g.set({{V_AENDERUNGSGRUND, 1}, {V_KLAUSEL_RABATTSCHUTZ, 4}, {V_SF_KLASSE, 40}});
  EXPECT_TRUE(price_tariff_2009(g.run));
}

}  // namespace
