// Tariff 2004: the rule texts of its entry and of its three lines byte for
// byte, the branch-office discount sequence and its floors, the premium
// forms that the tariff states as they are (826 in liability, 826 in own
// damage), and a premium-table miss that a code-21 report replaces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "block_fixture.h"
#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/tariff_2004.h"

namespace {

using changes = std::vector<std::pair<model_var, double>>;

// One row of a rule list. The state holds what differs from the quiet contract of quiet_2004, and
// the text is the exact byte sequence the section has to leave as its message.
struct rule_case {
  changes state;
  const char* text;   // null: no report
};

// A generation-8 liability contract of 2010 that no rule of the block stops.
void quiet_2004(block_fixture& f, line_2004 line) {
  // The enumerator of line_2004 goes into V_SPARTE as a number, so its values have to stay the
  // codes the tariff reads there. Several variables exist with and without _NORK. They start equal
  // here, and a case that changes one leaves the other as it is: {V_TARIFGENERATION, 7} keeps
  // V_TARIFGENERATION_NORK at 8.
  f.set({{V_TARIF, 2004}, {V_TARIFGENERATION, 8}, {V_TARIFGENERATION_NORK, 8}, {V_KALENDERJAHR, 2010},
         {V_SPARTE, static_cast<double>(line)}, {V_WKZ_NORK, 112}, {V_WKZ, 112}, {V_TARIFGRUPPE_NORK, 10},
         {V_TARIFGRUPPE_NUM, 10}, {V_FAHRLEISTUNG_NORK, 12000}, {V_MITGLIEDSART, 61}, {V_PRODUKT, 15},
         {V_PRODUKTBAUSTEIN, 1}, {V_WAGNISSTAeRKE_NORK, 50}, {V_REGIONALKLASSE_MOD, 5}, {V_DA, 15},
         {V_FAKTOR_TARIF, 1}, {V_FAKTOR_TARIFGRUPPE, 1}, {V_FAKTOR_VN, 1}, {V_FAKTOR_IU, 1},
         {V_FAKTOR_ZAHLWEISE, 1}, {V_FAKTOR_ZWEITWAGEN, 1}, {V_FAKTOR_RABATTSCHUTZ, 1}});
}

// The section is a template parameter because callers pass plain functions as well as lambdas that
// bind the line. Whatever is passed takes the run and returns true when processing may go on.
template <typename Section>
void expect_rules(line_2004 line, const std::vector<rule_case>& cases, Section section) {
  // A new fixture for each case keeps the values and the report of one case out of the next.
  for (const rule_case& c : cases) {
    block_fixture f;
    quiet_2004(f, line);
    // The changes come after the quiet state, so they override it. Applied earlier, quiet_2004
    // would put back values such as discount-relevant tariff group 10.
    for (const auto& [v, x] : c.state) f.run.set(v, x);
    const bool went_on = section(f.run);
    std::string where = c.text != nullptr ? c.text : "(no report)";
    if (c.text == nullptr) {
      // Passing the rules may still end at a premium the placeholder tables
      // cannot give.
      const std::string m = f.message();
      // The fragment "rmit" fits both spellings of the missing-premium texts, "ermittelt" and
      // "ermitelt". None of the rule texts listed in this file contains it, not even
      // "Selbstfahrervermiet", so a rule that fires unexpectedly still fails the case.
      EXPECT_TRUE(went_on || m.find("rmit") != std::string::npos) << m;
    } else {
      // These checks are EXPECT, not ASSERT, so one failing case does not hide the results of the
      // cases after it.
      EXPECT_FALSE(went_on) << where;
      EXPECT_EQ(f.code(), RC_PLAUSIBILITY) << where;
      EXPECT_STREQ(f.message(), c.text);
    }
  }
}

// The texts are Latin-1 bytes. A hex escape takes in as many hex digits as follow it, and the c of
// "chstens" is one, so the literal is split after \xf6. "f\xfcr" needs no split because r is not a
// hex digit. The same applies to the split texts further down.
const char* const kFdl10 = "Zweigniederlassungrabatt f\xfcr FDL h\xf6" "chstens 10";

TEST(Gen8Tariff2004, EntryRuleTexts) {
  // Neighbouring rows differ in few values, to pin down one condition. A discount of -12 for
  // tariff group 61 in 2008 is stopped in generation 5 but passes in generation 7. There, -25 for
  // group 15 is stopped at 20, and V_TARIFMERKMAL_NEIN = 1 lifts that stop. In generation 8, -15
  // is stopped for group 15 and passes for the quiet group 10.
  const std::vector<rule_case> cases = {
      {{{V_ZN_NACHLASS_EINGABE, -15}, {V_TARIFGRUPPE_NORK, 15}}, kFdl10},
      {{{V_ZN_NACHLASS_EINGABE, -15}}, nullptr},
      {{{V_ZN_NACHLASS_EINGABE, -25}}, "Zweigniederlassungrabatt ist auf 20 begrenzt"},
      {{{V_TARIFGENERATION, 5}, {V_KALENDERJAHR, 2008}, {V_ZN_NACHLASS_EINGABE, -12}, {V_TARIFGRUPPE_NORK, 61}},
       kFdl10},
      {{{V_TARIFGENERATION, 7}, {V_KALENDERJAHR, 2008}, {V_ZN_NACHLASS_EINGABE, -12}, {V_TARIFGRUPPE_NORK, 61}},
       nullptr},
      {{{V_TARIFGENERATION, 7}, {V_KALENDERJAHR, 2008}, {V_ZN_NACHLASS_EINGABE, -25}, {V_TARIFGRUPPE_NORK, 15}},
       "Zweigniederlassungrabatt f\xfcr FDL h\xf6" "chstens 20 - Konkurrenzrabatt"},
      {{{V_TARIFGENERATION, 7}, {V_KALENDERJAHR, 2008}, {V_ZN_NACHLASS_EINGABE, -25}, {V_TARIFGRUPPE_NORK, 15},
        {V_TARIFMERKMAL_NEIN, 1}},
       nullptr},
      // The comparisons are strict.
      {{{V_ZN_NACHLASS_EINGABE, -10}, {V_TARIFGRUPPE_NORK, 15}}, nullptr},
      {{{V_VERTRAGSNUMMER_PKW_ANBINDUNG, 12345}, {V_WKZ_NORK, 3}, {V_PRODUKT, 291}, {V_PRODUKTBAUSTEIN, 75}},
       "Bitte geben sie die richtige Vertragsnummer des PKW_Vertrages ein"},
      {{{V_VERTRAGSNUMMER_PKW_ANBINDUNG, 12345}, {V_WKZ_NORK, 127}, {V_PRODUKT, 15}, {V_PRODUKTBAUSTEIN, 159}},
       "Bitte geben sie die richtige Vertragsnummer des PKW_Vertrages ein"},
      {{{V_ZWEITWAGEN, 1}, {V_WKZ_NORK, 30}, {V_PRODUKT, 15}, {V_PRODUKTBAUSTEIN, 158}},
       "Zweitwagenregelung: Bitte geben sie die Vertragsnummer des PKW_Vertrages ein "},
      {{{V_ZWEITWAGEN, 1}, {V_WKZ_NORK, 31}, {V_PRODUKT, 291}, {V_PRODUKTBAUSTEIN, 76}},
       "Zweitwagenregelung: Bitte geben sie die richtige Vertragsnummer des PKW_Vertrages ein"},
      {{{V_WKZ_NORK, 717}}, "Selbstfahrervermiet-Wohnmobil = WKZ 172"},
      {{{V_WKZ_NORK, 3}, {V_FAHRLEISTUNG_NORK, 50}}, "bitte geben sie die Jahreskilometer an"},
      {{{V_WKZ_NORK, 1}}, "Bitte geben sie die WKZ 003 ein"},
      {{{V_BETRIEBSGROESSE, 2}}, "die Betriebsgr\xf6\xdf" "e ist belegt, obwohl VN Privatkunde"},
      {{{V_WKZ_NORK, 451}, {V_REGIONALKLASSE_MOD, 0}, {V_PRODUKTBAUSTEIN, 157}},
       "die Regionalklasse wurde nicht \xfc" "bergeben"},
      {{{V_WKZ_NORK, 451}, {V_REGIONALKLASSE_MOD, 0}, {V_PRODUKT, 291}, {V_PRODUKTBAUSTEIN, 74}},
       "die Regionalklasse wurde nicht \xfc" "bergeben"},
      // Below generation 8 the hints do not apply.
      {{{V_TARIFGENERATION, 7}, {V_WKZ_NORK, 717}}, nullptr},
  };
  expect_rules(line_2004::liability, cases, tariff_2004_entry);
}

TEST(Gen8Tariff2004, SecondCarFlagAndRegionalClassOfGeneration8) {
  block_fixture f;
  quiet_2004(f, line_2004::liability);
  // The number needs more than 32 bits, and a double still holds it exactly. V_ZWEITWAGEN is not
  // set here, so the 1 expected below comes from the entry. The regional class goes in as 5; the 0
  // expected afterwards is a result, whereas a 0 going in is what the regional-class cases above
  // report.
  f.set({{V_VERTRAGSNUMMER_PKW_ANBINDUNG, 20000000000.0}, {V_WKZ_NORK, 451}});
  ASSERT_TRUE(tariff_2004_entry(f.run)) << f.message();
  EXPECT_EQ(f.run[V_ZWEITWAGEN], 1);
  // Risk code 451 reaches the premium tables with regional class 0.
  EXPECT_EQ(f.run[V_REGIONALKLASSE_MOD], 0);

  block_fixture g;
  quiet_2004(g, line_2004::liability);
  // The flag is preset and there is no contract number, so this shows that generation 7 keeps the
  // flag and passes without the second-car hint.
  g.set({{V_TARIFGENERATION, 7}, {V_ZWEITWAGEN, 1}});
  ASSERT_TRUE(tariff_2004_entry(g.run));
  EXPECT_EQ(g.run[V_ZWEITWAGEN], 1);
  EXPECT_EQ(g.run[V_FAKTOR_TARIF], 1);   // the 2009 adjustment is of generation 8
}

struct discount_case {
  double product;          // of the nine factors without the discount
  double discount;         // ZN_NACHLASS_EINGABE
  // f is the expected factor with the discount and g the one without, both after the floor. In the
  // rows below, granted is the percentage between them cut to three decimals: 0.56 / 0.6 = 0.93333
  // gives -6.666. output is 999 when the requested discount is granted in full or none is
  // requested, otherwise it repeats granted.
  double f, g, granted, output;
};

// With the nine factors, the discount factor as the line computed it, and
// TARIFGENERATION 6 / KALENDERJAHR 2009 unless a case changes them.
void discount_state(block_fixture& f, double product, double discount) {
  quiet_2004(f, line_2004::liability);
  // The whole product sits in V_FAKTOR_VN and the other factors are 1, so multiplying them adds no
  // rounding and the results can be compared exactly. V_ZN_NACHLASS_AUSGABE starts at 0, which
  // means an expected 999 has to be written by the sequence. The discount factor for -20 is 80 x
  // 0.01 = 0.8.
  f.set({{V_TARIFGENERATION, 6}, {V_KALENDERJAHR, 2009}, {V_FAKTOR_VN, product}, {V_FAKTOR_QUILMENKUNDE, 1},
         {V_FAKTOR_KBN, 1}, {V_FAKTOR_SFR_ZUSATZRABATT, 1}, {V_FAKTOR_VN_HALTER, 1}, {V_FAKTOR_WOHNEIGENTUM, 1},
         {V_FAKTOR_ANPASSUNG_2009, 1}, {V_ZN_NACHLASS_EINGABE, discount}, {V_ZN_NACHLASS_AUSGABE, 0},
         {V_ZN_NACHLASS_FAKTOR, (100 + discount) * 0.01}});
}

TEST(Gen8Tariff2004, DiscountSequence) {
  const discount_case cases[] = {
      {1, -10, 0.9, 1, -10, 999},            // the discount takes full effect
      {0.6, -20, 0.56, 0.6, -6.666, -6.666}, // 6.6667 is cut, not rounded
      {0.62, -10, 0.56, 0.62, -9.677, -9.677},
      {0.5, -10, 0.56, 0.56, 0, 0},          // both floored: no effect
      {0.7, -20, 0.56, 0.7, -20, 999},       // 0.7 x 0.8 = 0.5599999999999999
      {1, 0, 1, 1, 0, 999},                  // none delivered
  };
  for (const discount_case& c : cases) {
    // With generation 6 and year 2009 the three lines share the floor 0.56, so the same
    // expectations hold for each of them. The line is passed in the descriptor; V_SPARTE stays at
    // liability throughout.
    for (const line_2004 line : {line_2004::liability, line_2004::full, line_2004::partial}) {
      block_fixture f;
      discount_state(f, c.product, c.discount);
      // The constant table 1 stands in for the adjustment lookup and leaves
      // V_FAKTOR_ANPASSUNG_2009 at 1, so the product stays the one given in the case.
      ASSERT_TRUE(tariff_2004_discount(f.run, {line, "x", constant_table<1>}));
      const std::string at = std::to_string(c.product) + " " + std::to_string(c.discount);
      // The comparison is exact because the floor and the cut yield the very double of the
      // literal. A result rounded to -6.667 instead of cut to -6.666 fails here.
      EXPECT_EQ(f.run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG], c.f) << at;
      EXPECT_EQ(f.run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_OHNE_ZN], c.g) << at;
      EXPECT_EQ(f.run[V_ZN_NACHLASS_ERMITTELT], c.granted) << at;
      EXPECT_EQ(f.run[V_ZN_NACHLASS_AUSGABE], c.output) << at;
    }
  }
  block_fixture f;
  discount_state(f, 0.7, -20);
  ASSERT_TRUE(tariff_2004_discount(f.run, {line_2004::liability, "x", constant_table<1>}));
  // The _ORIGINAL variable keeps the product from before the floor, while
  // V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG holds 0.56 for the same state.
  EXPECT_EQ(f.run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_ORIGINAL], 0.7 * 0.8);
  // This pins the double arithmetic that the case relies on: on paper 0.7 x 0.8 equals the floor,
  // as a double it lies just below it.
  EXPECT_EQ(0.7 * 0.8, 0.5599999999999999);
}

TEST(Gen8Tariff2004, LiabilityFloorsAskForTheCalendarYear) {
  // Generation 4 before 2005: liability raises 0.5 to 0.65, own damage to 0.56.
  const std::pair<line_2004, double> floors[] = {
      {line_2004::liability, 0.65}, {line_2004::full, 0.56}, {line_2004::partial, 0.56}};
  for (const auto& [line, floor] : floors) {
    block_fixture f;
    // A product of 0.5 lies under both floors and there is no discount, so the result is the floor
    // itself.
    discount_state(f, 0.5, 0);
    f.set({{V_TARIFGENERATION, 4}, {V_KALENDERJAHR, 2004}});
    ASSERT_TRUE(tariff_2004_discount(f.run, {line, "x", constant_table<1>}));
    EXPECT_EQ(f.run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG], floor);
  }
}

// It has the signature of a table accessor but ignores the keys, the row flags and the error
// record, so it cannot report a miss.
double adjustment_103(key_vars, uint8_t*, error_record*) { return 1.03; }

TEST(Gen8Tariff2004, AdjustmentOf2009IsCappedAt1Point1) {
  block_fixture f;
  discount_state(f, 1, 0);
  // 1.08 x 1.03 = 1.1124 exceeds the cap and becomes 1.1. The second half starts at 1.05, where
  // 1.0815 stays below the cap and is kept unrounded.
  f.set({{V_FAKTOR_ANPASSUNG_2009, 1.08}});
  ASSERT_TRUE(tariff_2004_discount(f.run, {line_2004::full, "x", adjustment_103}));
  EXPECT_EQ(f.run[V_FAKTOR_ANPASSUNG_2009], 1.1);

  block_fixture g;
  discount_state(g, 1, 0);
  g.set({{V_FAKTOR_ANPASSUNG_2009, 1.05}});
  ASSERT_TRUE(tariff_2004_discount(g.run, {line_2004::full, "x", adjustment_103}));
  EXPECT_EQ(g.run[V_FAKTOR_ANPASSUNG_2009], 1.05 * 1.03);
}

TEST(Gen8Tariff2004, LiabilityRuleTexts) {
  // A positive V_ZN_NACHLASS_EINGABE is a surcharge and is refused. The two generation 3 rows
  // differ only in V_BAP: with 1, the limit of 10 for group 61 does not stop -15. The limit of 20
  // still applies with V_BAP at 1, as the first row shows.
  const std::vector<rule_case> cases = {
      {{{V_ZN_NACHLASS_EINGABE, -25}, {V_BAP, 1}}, "KH-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
      {{{V_ZN_NACHLASS_EINGABE, 5}}, "KH-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"},
      {{{V_TARIFGENERATION, 3}, {V_ZN_NACHLASS_EINGABE, -15}, {V_TARIFGRUPPE_NORK, 61}},
       "KH-Rabatt-FDL f\xfcr Zweigniederlassung ist auf 10 begrenzt"},
      {{{V_TARIFGENERATION, 3}, {V_ZN_NACHLASS_EINGABE, -15}, {V_TARIFGRUPPE_NORK, 61}, {V_BAP, 1}}, nullptr},
      {{{V_WAGNISSTAeRKE_NORK, 0}},
       "bitte geben sie die Wagnisst\xe4rke (KW, Pl\xe4tze, Gesamtmasse, Neuwert)ein"},
      {{{V_WKZ_NORK, 62}, {V_WKZ, 62}, {V_DA, 13}, {V_WAGNISSTAeRKE_NORK, 40}, {V_ZN_NACHLASS_EINGABE, -5}},
       "KH-ZN_Rabatt gibt es nicht f\xfcr diese Wagnisse"},
      // Risk code 112 of the placeholder tables has a premium.
      {{}, nullptr},
  };
  expect_rules(line_2004::liability, cases, tariff_2004_liability);
}

TEST(Gen8Tariff2004, OwnDamageRuleTexts) {
  const std::vector<rule_case> full = {
      {{{V_ZN_NACHLASS_EINGABE, -21}, {V_BAP, 1}, {V_TARIFGRUPPE_NORK, 15}},
       "VK-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
      {{{V_ZN_NACHLASS_EINGABE, 5}}, "VK-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"},
      {{{V_KALENDERJAHR, 2008}, {V_ZN_NACHLASS_EINGABE, -15}, {V_TARIFGRUPPE_NORK, 15}, {V_BAP, 1}},
       "VK-Rabatt-FDL f\xfcr Zweigniederlassung ist auf 10 begrenzt"},
      {{{V_ZN_NACHLASS_EINGABE, -15}, {V_TARIFGRUPPE_NORK, 61}},
       "VK-Rabatt-FDL f\xfcr Zweigniederlassung ist auf 10 begrenzt"},
      {{{V_WAGNISSTAeRKE_NORK, 0}},
       "bitte geben sie die Wagnisst\xe4rke (KW, Pl\xe4tze, Gesamtmasse, Neuwert)20 ein"},
      {{{V_WKZ_NORK, 62}, {V_WKZ, 62}, {V_DA, 34}, {V_WAGNISSTAeRKE_NORK, 57}, {V_ZN_NACHLASS_EINGABE, -5}},
       "VK-ZN_Rabatt gibt es nicht f\xfcr diese Wagnisse"},
  };
  // The own-damage section takes the line as an argument in addition to V_SPARTE, so the lambda
  // binds the same line that quiet_2004 writes into the state.
  expect_rules(line_2004::full, full, [](model_run& r) { return tariff_2004_own_damage(r, line_2004::full); });

  // The limits depend on the tariff group and V_BAP: for group 15, -15 is stopped at 10, and with
  // V_BAP at 1, -25 is stopped at 20. The shifted -25 of risk code 251 reports the limit 10, while
  // an entered -25 for the quiet risk code 112 reports 20.
  const std::vector<rule_case> partial = {
      {{{V_ZN_NACHLASS_EINGABE, -15}, {V_TARIFGRUPPE_NORK, 15}},
       "TK-Rabatt-FDL f\xfcr Zweigniederlassung ist auf 10 begrenzt"},
      {{{V_ZN_NACHLASS_EINGABE, -25}, {V_TARIFGRUPPE_NORK, 15}, {V_BAP, 1}},
       "TK-Rabatt-FDL f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
      // -15 for risk code 251 with a mileage factor below 1 becomes -25.
      {{{V_WKZ_NORK, 251}, {V_WKZ, 251}, {V_FAKTOR_FAHRLEISTUNG, 0.9}, {V_ZN_NACHLASS_EINGABE, -15}},
       "TK-Rabatt f\xfcr Zweigniederlassung ist auf 10 begrenzt"},
      {{{V_ZN_NACHLASS_EINGABE, -25}}, "TK-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
      {{{V_ZN_NACHLASS_EINGABE, 5}}, "TK-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"},
      {{{V_WAGNISSTAeRKE_NORK, 0}},
       "bitte geben sie die Wagnisst\xe4rke (KW, Pl\xe4tze, Gesamtmasse, Neuwert) ein"},
      {{{V_WKZ_NORK, 62}, {V_WKZ, 62}, {V_DA, 13}, {V_WAGNISSTAeRKE_NORK, 40}, {V_ZN_NACHLASS_EINGABE, -5}},
       "TK-ZN_Rabatt gibt es nicht f\xfcr diese Wagnisse"},
  };
  expect_rules(line_2004::partial, partial,
               [](model_run& r) { return tariff_2004_own_damage(r, line_2004::partial); });
}

TEST(Gen8Tariff2004, PartialDiscountOfRiskCode251KeepsItsFactor) {
  block_fixture f;
  quiet_2004(f, line_2004::partial);
  // The shift for risk code 251 takes 10 off the entered value, so 5 becomes -5 and no longer
  // counts as a surcharge. The factor still belongs to the entered value: (100 + 5) x 0.01 = 1.05,
  // not 0.95.
  f.set({{V_WKZ_NORK, 251}, {V_WKZ, 251}, {V_FAKTOR_FAHRLEISTUNG, 0.9}, {V_ZN_NACHLASS_EINGABE, 5}});
  // The return value is left out on purpose of the checks, because the premium lookup that follows
  // the rules may still miss. The test is about the discount values alone.
  tariff_2004_own_damage(f.run, line_2004::partial);
  EXPECT_STRNE(f.message(), "TK-Zuschlag f\xfcr Zweigniederlassung gibt es nicht");
  EXPECT_EQ(f.run[V_ZN_NACHLASS_EINGABE], -5);
  EXPECT_EQ(f.run[V_ZN_NACHLASS_FAKTOR], 1.05);
}

// A liability state for the premium forms: every factor 1 but FAKTOR_TARIF.
void premium_state(block_fixture& f, double wkz, double measure) {
  quiet_2004(f, line_2004::liability);
  // With V_FAKTOR_TARIF at 1.1 and a base of 100, the premium shows how often the factor was
  // applied: 100 for not at all, 110 for once, 121 for twice. Both forms of the risk code and of
  // the measure start equal; tests that need them apart set one again afterwards.
  f.set({{V_WKZ, wkz}, {V_WKZ_NORK, wkz}, {V_WAGNISSTAeRKE, measure}, {V_WAGNISSTAeRKE_NORK, measure},
         {V_FAKTOR_TARIF, 1.1}, {V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, 1}, {V_ZUSCHLAG, 1}, {V_DA, 5},
         {V_TARIFGENERATION, 4}, {V_TARIFGENERATION_NORK, 4}, {V_KALENDERJAHR, 2005}});
}

// The first three tables give 100 for whatever keys they get, so a path that takes its base from
// one of them starts at 100 and the expected premiums can be worked out by hand.
const liability_tables kBase100 = {constant_table<100>, constant_table<100>, constant_table<100>,
                                   constant_table<0>};

TEST(Gen8Tariff2004, RiskCode826UpToClass75000AppliesItsFactorsTwice) {
  block_fixture f;
  premium_state(f, 826, 5000);
  ASSERT_TRUE(tariff_2004_liability_premium(f.run, kBase100)) << f.message();
  // As doubles, 100 x 1.1 is slightly more than 110, so the rounding to two places is what makes
  // the exact comparison with 110 hold.
  const double once = round_half_up(2, 100 * 1.1, f.run.error());
  EXPECT_EQ(once, 110);
  EXPECT_EQ(f.run[V_BEITRAG], 121);   // 110 x 1.1 again, not 110
}

TEST(Gen8Tariff2004, RiskCode826AboveClass75000) {
  block_fixture f;
  premium_state(f, 826, 100000);
  // The two forms of the measure differ from here on: V_WAGNISSTAeRKE becomes 9999999, while
  // V_WAGNISSTAeRKE_NORK keeps the 100000 from premium_state.
  f.set({{V_WAGNISSTAeRKE, 9999999}});
  ASSERT_TRUE(tariff_2004_liability_premium(f.run, kBase100));
  EXPECT_EQ(f.run[V_ZWISCHENFAKTOR], 2.49);
  // (100 + 249) x 1.1 = 383.9: above the class limit the tariff factor is applied once, not twice
  // as below it.
  EXPECT_EQ(f.run[V_BEITRAG], round_half_up(2, (100 + 100 * 2.49) * 1.1, f.run.error()));

  // This path has no check of the premium: a zero table ends without a report.
  block_fixture g;
  premium_state(g, 826, 100000);
  g.set({{V_WAGNISSTAeRKE, 9999999}});
  const liability_tables zero = {constant_table<0>, constant_table<0>, constant_table<0>, constant_table<0>};
  // The section returns true with a premium of 0, so its return value does not tell a caller that
  // a premium was found. Risk code 610 in the next test does report a zero table.
  EXPECT_TRUE(tariff_2004_liability_premium(g.run, zero));
  EXPECT_EQ(g.run[V_BEITRAG], 0);
  EXPECT_EQ(g.code(), 0);
}

TEST(Gen8Tariff2004, RiskCodes601To662) {
  // 602 above 119: the class-119 premium plus 31 units of the first premium.
  block_fixture f;
  premium_state(f, 602, 150);
  ASSERT_TRUE(tariff_2004_liability_premium(f.run, kBase100));
  // 150 - 119 = 31 units at 100 each. Together with the class premium of 100 this is 3200, and
  // with the factor 1.1 the premium is 3520.
  EXPECT_EQ(f.run[V_ZUSATZBEITRAG], 3100);
  EXPECT_EQ(f.run[V_BEITRAG], round_half_up(2, 3200 * 1.1, f.run.error()));

  block_fixture g;
  premium_state(g, 604, 150);
  ASSERT_TRUE(tariff_2004_liability_premium(g.run, kBase100));
  // For risk code 604 the same measure of 150 adds nothing: the premium is 100 x 1.1.
  EXPECT_EQ(g.run[V_BEITRAG], 110);

  block_fixture h;
  premium_state(h, 610, 50);
  const liability_tables zero = {constant_table<0>, constant_table<0>, constant_table<0>, constant_table<0>};
  EXPECT_FALSE(tariff_2004_liability_premium(h.run, zero));
  EXPECT_STREQ(h.message(), "beitrag konnte nicht ermittelt werden");
}

TEST(Gen8Tariff2004, RiskCode112AndTheFlatForms) {
  block_fixture f;
  premium_state(f, 112, 50);
  // The value 3 makes a factor that slips into the product visible, since the premium would be at
  // least three times too high.
  f.set({{V_FAKTOR_REGIONALKLASSE, 3}, {V_ZUSCHLAG, 3}, {V_FAKTOR_FZ_ALTER, 3}});
  ASSERT_TRUE(tariff_2004_liability_premium(f.run, kBase100));
  // Regional class, surcharge and vehicle age do not enter the car premium.
  EXPECT_EQ(f.run[V_BEITRAG], 100 * 1.1 * f.run[V_FAKTOR_FAHRZEUGHALTERDAUER] * f.run[V_FAKTOR_DA]);

  block_fixture g;
  premium_state(g, 115, 50);
  ASSERT_TRUE(tariff_2004_liability_premium(g.run, kBase100));
  // V_FAKTOR_TARIF is 1.1 here as well but is absent from the expected value: risk code 115 takes
  // the base and the DA factor only.
  EXPECT_EQ(g.run[V_BEITRAG], round_half_up(2, 100 * g.run[V_FAKTOR_DA], g.run.error()));
}

TEST(Gen8Tariff2004, MissingLiabilityRecordGivesTheCode21Report) {
  // Risk code 3 of generation 3 reads KHSatzart451, which has no record for it.
  block_fixture f;
  premium_state(f, 3, 50);
  f.set({{V_TARIFGENERATION, 3}});
  // This call uses the real tables instead of constants, because the test needs a lookup that
  // finds no record.
  EXPECT_FALSE(tariff_2004_liability_premium(f.run, kLiabilityTables));
  EXPECT_EQ(f.code(), RC_PLAUSIBILITY);
  EXPECT_STREQ(f.message(), "es konnte kein KH-Beitrag ermittelt werden");
}

TEST(Gen8Tariff2004, OwnDamageOfRiskCode826KeepsPremiumZero) {
  for (const line_2004 line : {line_2004::full, line_2004::partial}) {
    block_fixture f;
    premium_state(f, 826, 50);
    // premium_state starts from a liability contract, so V_SPARTE has to be moved to the line
    // under test.
    f.set({{V_SPARTE, static_cast<double>(line)}});
    EXPECT_TRUE(tariff_2004_own_damage_premium(f.run, line));
    EXPECT_EQ(f.run[V_BEITRAG], 0);
    // The check excludes a plausibility report but does not demand code 0, so a code left by a
    // lookup is tolerated.
    EXPECT_NE(f.code(), RC_PLAUSIBILITY);
  }
}

TEST(Gen8Tariff2004, OwnDamageMissesGiveTheirPathsReports) {
  // A car without a VKSatzart451PKW record: code 1 replaced by the report.
  block_fixture f;
  premium_state(f, 112, 50);
  // The home-ownership key 77 is there to match no record, which forces the lookup to miss. The
  // other two parts of this test use it in the same way.
  f.set({{V_SPARTE, 20}, {V_SONDERZUBEHOeRWERT, 5000}, {V_WOHNEIGENTUMS_FAKTOR, 77}});
  EXPECT_FALSE(tariff_2004_own_damage_premium(f.run, line_2004::full));
  EXPECT_STREQ(f.message(), "beitrag konnte nicht ermittelt werden");

  // The general TK path has its own text, misspelt as the tariff has it.
  block_fixture g;
  premium_state(g, 777, 50);
  g.set({{V_SPARTE, 70}, {V_WOHNEIGENTUMS_FAKTOR, 77}});
  EXPECT_FALSE(tariff_2004_own_damage_premium(g.run, line_2004::partial));
  EXPECT_EQ(g.code(), RC_PLAUSIBILITY);
  EXPECT_STREQ(g.message(), "Beitrag konnte nicht ermitelt werden");

  block_fixture h;
  premium_state(h, 777, 50);
  // The same risk code 777 with the same key in full cover ends in the correctly spelt text, so
  // the misspelling belongs to the partial path.
  h.set({{V_SPARTE, 20}, {V_WOHNEIGENTUMS_FAKTOR, 77}});
  EXPECT_FALSE(tariff_2004_own_damage_premium(h.run, line_2004::full));
  EXPECT_STREQ(h.message(), "beitrag konnte nicht ermittelt werden");
}

TEST(Gen8Tariff2004, FullOwnDamageCarPremiumWithAccessories) {
  // The keys of the passenger-car record 422.73 of the full own-damage table.
  block_fixture f;
  premium_state(f, 112, 10);
  f.set({{V_SPARTE, 20}, {V_DA, 21}, {V_REGIONALKLASSE_MOD, 1}, {V_WOHNEIGENTUMS_FAKTOR, 1}, {V_FAHRLEISTUNG, 1},
         {V_TARIFGENERATION, 8}, {V_TARIFGENERATION_NORK, 8}, {V_KALENDERJAHR, 2010}, {V_SONDERZUBEHOeRWERT, 3500}});
  ASSERT_TRUE(tariff_2004_own_damage_premium(f.run, line_2004::full)) << f.message();
  EXPECT_EQ(f.run[V_BASISWERT], 422.73);
  // The rate is looked up again with the keys of the finished run, so it has to come after the
  // premium call. The expectation then follows the table instead of repeating one of its numbers.
  const double rate = range_lookup8_0034(f.run.keys(), f.run.row_flags(), f.run.error());
  // Of the accessories worth 3500, the expected surcharge counts 1000, with the rate as a
  // percentage: a rate of 2 would give 20.
  EXPECT_EQ(f.run[V_ZUSATZBEITRAG], rate * 1000 * 0.01);
  const double holding = f.run[V_FAKTOR_FAHRZEUGHALTERDAUER];
  // The surcharge is added after the factors and is not multiplied by 1.1 or by the holding
  // factor. Only the sum is rounded.
  EXPECT_EQ(f.run[V_BEITRAG], round_half_up(2, 1.1 * holding * 422.73 + f.run[V_ZUSATZBEITRAG], f.run.error()));
  EXPECT_EQ(f.code(), 0);
}

}  // namespace
