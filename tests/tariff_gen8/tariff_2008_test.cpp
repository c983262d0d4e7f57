// Tariff 2008: the premiums of its three lines on the given base table with
// every rating factor 1, the assumed drivers and ages, the common rules and
// the rules of the lines byte for byte, and the home-ownership miss of TK.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "block_fixture.h"
#include "tariff_gen8/key_slots.h"
#include "tariff_gen8/tariff_2008.h"

namespace {

using changes = std::vector<std::pair<model_var, double>>;

// The collection factor: 1 for collection type 1, else 1.02.
double collection(key_vars keys, uint8_t*, error_record*) { return *keys[KS_INKASSOART] == 1 ? 1 : 1.02; }
// The drive-type factor: 0.9 for the drive types 3 to 10, else 1.
double drive_type(key_vars keys, uint8_t*, error_record*) {
  // The keys are pointers to the run's variables, so the accessor sees the value at the moment of
  // the call. Both ends of the range 3 to 10 count.
  const double a = *keys[KS_ANTRIEBSART];
  return a >= 3 && a <= 10 ? 0.9 : 1;
}

// The line with every rating factor 1, its own base-value table and the
// collection and drive-type factors above.
tariff_2008_line factors_one(const tariff_2008_line& line) {
  // Working on a copy leaves the shared line constants untouched. What is not replaced below, such
  // as the base-value table and the line code, stays that of the real line.
  tariff_2008_line l = line;
  // The addresses point into the copy, so the loop replaces its accessors in place. A rating
  // factor added to tariff_2008_line has to be added here too, otherwise these tests would read
  // its real table.
  for (accessor_fn* a : {&l.tariff_group, &l.garage, &l.cover, &l.type_class_mileage, &l.regional_class,
                         &l.holder_age, &l.holder_age_before_8, &l.youngest, &l.youngest_male, &l.youngest_female,
                         &l.home_ownership, &l.vehicle_age}) {
    *a = constant_table<1>;
  }
  l.collection = collection;
  l.drive_type = drive_type;
  return l;
}

// The state the block's entry leaves for a private policyholder with
// contract factors 1: the tariff level of the line, no discount.
void state_2008(block_fixture& f, double sparte) {
  // Each line gets a V_DA that its own rules accept: 33 for 20, 72 for 70 and 15 for liability.
  // They are not interchangeable, since the partial line refuses 33. The tariff level follows the
  // line as well: 0.93, 0.96 or 1.
  f.set({{V_TARIF, 2008}, {V_TARIFGENERATION, 8}, {V_TARIFGENERATION_NORK, 8}, {V_KALENDERJAHR, 2009},
         {V_SPARTE, sparte}, {V_WKZ, 112}, {V_WKZ_NORK, 112}, {V_MITGLIEDSART, 61}, {V_GESCHLECHT_VN, 1},
         {V_ALTER_VN, 40}, {V_ALTER_JUENGSTER_FAHRER, 40}, {V_ALTER_JUeNGSTER_M, 40}, {V_ALTER_JUeNGSTE_W, 50},
         {V_NUTZERKREIS, 1}, {V_DA, sparte == 20 ? 33.0 : sparte == 70 ? 72.0 : 15.0}, {V_INKASSOART, 1},
         {V_FAKTOR_TARIFNIVEU_AeNDERUNGEN, sparte == 10 ? 0.93 : sparte == 20 ? 0.96 : 1}, {V_FAKTOR_KBN, 1},
         {V_FAKTOR_RABATTSCHUTZ, 1}, {V_FAKTOR_QUILMENKUNDE, 1}, {V_FAKTOR_VN_HALTER, 1}, {V_FAKTOR_GAP, 1},
         {V_FAKTOR_HOeHERWERTIGES_FZG, 1}, {V_ZUSATZBEITRAG, 0}, {V_FAKTOR_ANPASSUNG, 1}, {V_SF_KLASSE, 5},
         {V_PRAeMIENSTICHTAG_ORIGINAL, 20090101}, {V_TARIFGRUPPE_NORK, 10}, {V_TARIFGRUPPE_NUM, 10}});
}

struct premium_case {
  const tariff_2008_line* line;
  changes state;
  double premium;
};

TEST(Gen8Tariff2008, PremiumsWithAllFactorsOneOnTheBaseTable) {
  // The first row is 645.5826 x 0.93 = 600.3918, rounded to 600.39. Collection type 2 multiplies
  // by 1.02 to 612.40, and drive type 5 by a further 0.9 to 551.16. Full cover gives 681.1 x 0.96
  // = 653.856, rounded to 653.86, and partial cover 52.51 from 52.51296.
  const premium_case cases[] = {
      {&kTariff2008Liability, {}, 600.39},                       // (36.84 + 608.7426087) x 0.93
      {&kTariff2008Liability, {{V_INKASSOART, 2}}, 612.40},
      {&kTariff2008Liability, {{V_INKASSOART, 2}, {V_ANTRIEBSART, 5}}, 551.16},
      {&kTariff2008Full, {}, 653.86},                            // (39.1 + 642) x 0.96
      {&kTariff2008Partial, {}, 52.51},                          // 14.697 + 37.81595983
  };
  for (const premium_case& c : cases) {
    block_fixture f;
    // The state takes its line code from the line under test, because the premium section refuses
    // a V_SPARTE that does not match.
    state_2008(f, c.line->sparte);
    for (const auto& [v, x] : c.state) f.run.set(v, x);
    ASSERT_TRUE(tariff_2008_premium(f.run, factors_one(*c.line))) << f.message();
    EXPECT_EQ(f.code(), 0);
    EXPECT_EQ(f.run[V_BEITRAG], c.premium) << c.line->sparte;
  }
}

TEST(Gen8Tariff2008, DiscountAndSpecialContractFactors) {
  block_fixture f;
  state_2008(f, 20);
  // Percentages become factors: 15 gives 1.15, -10 gives 0.9 and 20 gives 1.2. The -10 for
  // V_ZUSCHLAG_SOV_GELTUNGSBEREICH is the exception and leaves its factor at 1.
  f.set({{V_ZN_NACHLASS_EINGABE, -20}, {V_SOV_VERTRAGSART, 1}, {V_ZUSCHLAG_SOV_GAP, 15},
         {V_ZUSCHLAG_SOV_GEWINNBETEILIGUNG, -10}, {V_ZUSCHLAG_SOV_GELTUNGSBEREICH, -10},
         {V_ZUSCHLAG_SOV_SONDERAUFBAU, 20}});
  ASSERT_TRUE(tariff_2008_premium(f.run, factors_one(kTariff2008Full)));
  EXPECT_EQ(f.run[V_ZN_NACHLASS_FAKTOR], 0.8);
  EXPECT_EQ(f.run[V_FAKTOR_GAP], 1.15);
  EXPECT_EQ(f.run[V_FAKTOR_GEWINNBETEILIGUNG], 0.9);
  EXPECT_EQ(f.run[V_FAKTOR_GELTUNGSBEREICH], 1);
  EXPECT_EQ(f.run[V_FAKTOR_SONDERAUFBAUTEN], 1.2);

  block_fixture g;
  state_2008(g, 20);
  // Two values block the special contract here. A V_FAKTOR_GAP that is already 1.1 is kept instead
  // of becoming 1.15, and with accessories worth 100 the surcharge of 20 for
  // V_ZUSCHLAG_SOV_SONDERAUFBAU leaves its factor at 1.
  g.set({{V_FAKTOR_GAP, 1.1}, {V_SOV_VERTRAGSART, 1}, {V_ZUSCHLAG_SOV_GAP, 15}, {V_SONDERZUBEHOeRWERT, 100},
         {V_ZUSCHLAG_SOV_SONDERAUFBAU, 20}});
  ASSERT_TRUE(tariff_2008_premium(g.run, factors_one(kTariff2008Full)));
  EXPECT_EQ(g.run[V_FAKTOR_GAP], 1.1);
  EXPECT_EQ(g.run[V_FAKTOR_SONDERAUFBAUTEN], 1);
}

// The unnamed namespace lets this type and expect_rules share their names with those of the 2004
// tests without a clash at link time.
struct rule_case {
  changes state;
  const char* text;   // null: no report
};

template <typename Section>
void expect_rules(double sparte, const std::vector<rule_case>& cases, Section section) {
  for (const rule_case& c : cases) {
    block_fixture f;
    state_2008(f, sparte);
    // The changes may also override the line code given to state_2008, as the cases with V_SPARTE
    // do.
    for (const auto& [v, x] : c.state) f.run.set(v, x);
    const bool went_on = section(f.run);
    const std::string where = c.text != nullptr ? c.text : "(no report)";
    if (c.text == nullptr) {
      // No missing premium is tolerated here, unlike in the 2004 tests, because the sections
      // passed in run no rating-factor lookup that could miss.
      EXPECT_TRUE(went_on) << f.message();
    } else {
      EXPECT_FALSE(went_on) << where;
      EXPECT_EQ(f.code(), RC_PLAUSIBILITY) << where;
      EXPECT_STREQ(f.message(), c.text);
    }
  }
}

TEST(Gen8Tariff2008, CommonRuleTexts) {
  // Group 61 gives different texts depending on whether it stands in V_TARIFGRUPPE_NORK or in
  // V_TARIFGRUPPE_NUM, so both have a row. The discount limit is strict and belongs to generation
  // 8: -10 passes, -10.5 is stopped, and in generation 7 -10.5 passes. Several rows need two or
  // three values together, since one of them alone does not trigger the rule.
  const std::vector<rule_case> cases = {
      {{{V_TARIFGRUPPE_NORK, 61}, {V_VN_HALTER, 5}}, "abweichender Halter nicht bei Tarifgruppe FDL-\xd6" "D"},
      {{{V_GEBURTSDATUM_PARTNER, 19700101}}, "Geschlecht Partner fehlt"},
      {{{V_GESCHLECHT_VN, 0}}, "Geschlecht VN fehlt"},
      {{{V_SPARTE, 70}, {V_PRODUKTBAUSTEIN_SCHUTZBRIEF, 154}, {V_PRODUKT, 15}},
       "Bitte stellen sie den Produktbaustein Schutzbrief VKSB08 auf TKSB08 um"},
      {{{V_SPARTE, 70}, {V_PRODUKTBAUSTEIN_SCHUTZBRIEF, 71}, {V_PRODUKT, 291}},
       "Bitte stellen sie den Produktbaustein Schutzbrief VKSB08 auf TKSB08 um"},
      {{{V_KLAUSEL_RABATTSCHUTZ, 2}, {V_ALTER_JUENGSTER_FAHRER, 20}},
       "Rabattschutz ist nicht zul\xe4ssig, da einer der Fahrer j\xfcnger als 23 Jahre ist"},
      {{{V_TARIFGRUPPE_NUM, 13}, {V_VN_HALTER, 1}}, "Werksangeh\xf6rigenrabatt nicht bei abw Halter"},
      {{{V_TARIFGRUPPE_NUM, 61}, {V_VN_HALTER, 5}}, "QZR/FDL nicht bei abw Halter"},
      {{{V_DA, 20}, {V_PRODUKTBAUSTEIN_SCHUTZBRIEF, 5}, {V_PRODUKT, 291}},
       "Produktbaustein Schutzbrief muss VKSB08/09 sein"},
      {{{V_DA, 20}, {V_PRODUKTBAUSTEIN_SCHUTZBRIEF, 5}, {V_PRODUKT, 15}},
       "Produktbaustein Schutzbrief muss VKSB08/09 sein"},
      {{{V_DA, 70}, {V_PRODUKTBAUSTEIN_SCHUTZBRIEF, 5}, {V_PRODUKT, 291}},
       "Produktbaustein Schutzbrief muss TKSB08/09 sein"},
      {{{V_DA, 70}, {V_PRODUKTBAUSTEIN_SCHUTZBRIEF, 5}, {V_PRODUKT, 15}},
       "Produktbaustein Schutzbrief muss TKSB08/09 sein"},
      {{{V_DA, 70}, {V_PRODUKT, 15}}, nullptr},
      {{{V_SF_KLASSE, 21}, {V_FAHRERKREIS, 5}},
       "bei Partner-Zweitwagen d\xfcrfen keine beliebigen Fahrer eingeschlossen sein"},
      {{{V_SF_KLASSE, 21}, {V_ALTER_JUENGSTER_FAHRER, 22}},
       "bei Partner-Zweitwagen m\xfcssen alle Fahrer \xe4lter 22 Jahre sein"},
      {{{V_ZN_NACHLASS_EINGABE, -10.5}}, "Zn-Nachlass max 10"},
      {{{V_ZN_NACHLASS_EINGABE, -10}}, nullptr},
      {{{V_ZN_NACHLASS_EINGABE, -10.5}, {V_TARIFGENERATION, 7}}, nullptr},
      {{{V_MITGLIEDSART, 1}, {V_KLAUSEL_RABATTSCHUTZ, 2}, {V_FAHRERKREIS, 2}},
       "Rabattschutz wird nicht f\xfcr beliebige Fahrer geboten"},
      {{}, nullptr},
  };
  expect_rules(10, cases, tariff_2008_rules);
}

TEST(Gen8Tariff2008, LineRuleTexts) {
  // The rules of a line are checked inside its premium calculation, so the lambdas run that. They
  // bypass tariff_2008_rules, whose limit of 10 would otherwise stop -20.5 before the line's limit
  // of 20 is reached.
  const auto kh = [](model_run& r) { return tariff_2008_premium(r, factors_one(kTariff2008Liability)); };
  const auto vk = [](model_run& r) { return tariff_2008_premium(r, factors_one(kTariff2008Full)); };
  const auto tk = [](model_run& r) { return tariff_2008_premium(r, factors_one(kTariff2008Partial)); };
  // The two spaces before "ab" belong to the text and must stay for the byte comparison.
  const char* first = "Erstmaliger Einschlu\xdf Klausel Rabattschutz  ab SF1";
  // Clause 2 triggers the bonus-protection text in liability, while clause 3 does not. V_SPARTE 30
  // does not match the line and ends in the missing-premium text.
  expect_rules(10,
               {{{{V_AENDERUNGSGRUND, 1}, {V_KLAUSEL_RABATTSCHUTZ, 2}}, first},
                {{{V_AENDERUNGSGRUND, 1}, {V_KLAUSEL_RABATTSCHUTZ, 3}}, nullptr},
                {{{V_ZN_NACHLASS_EINGABE, -20.5}}, "KV-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
                {{{V_ZN_NACHLASS_EINGABE, 1}}, "KV-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"},
                {{{V_SPARTE, 30}}, "es konnte kein KH-Beitrag ermittelt werden"},
                {{{V_DA, 30}}, nullptr}},
               kh);
  // Full cover refuses clause 3 and V_DA 30, both of which liability lets pass.
  expect_rules(20,
               {{{{V_AENDERUNGSGRUND, 1}, {V_KLAUSEL_RABATTSCHUTZ, 3}}, first},
                {{{V_DA, 30}}, "Selbstbeteiligung wird nicht geboten"},
                {{{V_ZN_NACHLASS_EINGABE, -20.5}}, "KV-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
                {{{V_SPARTE, 30}}, "es konnte kein KH-Beitrag ermittelt werden"}},
               vk);
  // Partial cover has its own prefix KT in the discount texts and starts the missing-premium text
  // with a capital E. The lists therefore cannot be shared between the lines.
  expect_rules(70,
               {{{{V_AENDERUNGSGRUND, 1}, {V_KLAUSEL_RABATTSCHUTZ, 4}}, nullptr},
                {{{V_DA, 33}}, "Selbstbeteiligung wird nicht geboten"},
                {{{V_ZN_NACHLASS_EINGABE, -20.5}}, "KT-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
                {{{V_ZN_NACHLASS_EINGABE, 1}}, "KT-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"},
                {{{V_SPARTE, 30}}, "Es konnte kein KH-Beitrag ermittelt werden"}},
               tk);
}

// A private policyholder born 1970, no further drivers, premium date 2009.
void driver_state(block_fixture& f, double sparte) {
  state_2008(f, sparte);
  // Dates are numbers in the form yyyymmdd, and 0 means no such person. V_ALTER_VN is 38 although
  // the birth date gives 39 on the premium date; the tests that expect 38 thereby show that the
  // given age is used and not recomputed.
  f.set({{V_GEBURTSTAG_VN, 19700315}, {V_ALTER_VN, 38}, {V_PRAeMIENSTICHTAG_ORIGINAL, 20090601},
         {V_GEBURTSDATUM_JUeNGSTER_M, 0}, {V_GEBURTSDATUM_JUeNGSTER_W, 0}, {V_GEBURTSDATUM_PARTNER, 0},
         {V_GESCHLECHT_PARTNER, 0}, {V_KFZ_ALTER, 1}, {V_ERSTZULASSUNG, 20080101}, {V_ERSTZULASSUNG_VN, 20080101}});
}

TEST(Gen8Tariff2008, AssumedDriversAndAges) {
  block_fixture company;
  driver_state(company, 70);
  // Membership 1 makes the policyholder a company, so the given age of 38 is replaced by assumed
  // ages: 66 for the male and 50 for the female policyholder.
  company.set({{V_MITGLIEDSART, 1}});
  ASSERT_TRUE(tariff_2008_drivers(company.run));
  EXPECT_EQ(company.run[V_ALTER_VN], 66);
  EXPECT_EQ(company.run[V_ALTER_VN_M], 66);
  EXPECT_EQ(company.run[V_ALTER_VN_W], 50);
  EXPECT_EQ(company.run[V_NUTZERKREIS], 3);
  EXPECT_EQ(company.run[V_WOHNEIGENTUMSART], 1);
  EXPECT_EQ(company.run[V_ALTER_JUeNGSTER_SONSTIGER_M], 22);
  EXPECT_EQ(company.run[V_ZN_NACHLASS_AUSGABE], 999);

  block_fixture open_circle;
  driver_state(open_circle, 10);
  // Driver circle 2 brings in an assumed male driver of 18, who then sets the age of the youngest
  // driver. A partner is entered to show that this data is dropped: 50 is the assumed age, not one
  // derived from 1972.
  open_circle.set({{V_FAHRERKREIS, 2}, {V_GEBURTSDATUM_PARTNER, 19720101}, {V_GESCHLECHT_PARTNER, 3}});
  ASSERT_TRUE(tariff_2008_drivers(open_circle.run));
  EXPECT_EQ(open_circle.run[V_ALTER_JUeNGSTER_SONSTIGER_M], 18);
  EXPECT_EQ(open_circle.run[V_ALTER_PARTNER], 50);   // the partner's data was cleared
  EXPECT_EQ(open_circle.run[V_NUTZERKREIS], 2);
  EXPECT_EQ(open_circle.run[V_ALTER_JUENGSTER_FAHRER], 18);
  EXPECT_EQ(open_circle.run[V_FAKTOR_TARIFNIVEU_AeNDERUNGEN], 0.93);

  block_fixture alone;
  driver_state(alone, 20);
  // With no other driver, the policyholder is also the youngest male, at 38. The later
  // registration date lowers V_KFZ_ALTER from the given 1 to 0.
  alone.set({{V_GESCHLECHT_VN, 3}, {V_ERSTZULASSUNG_VN, 20080116}});
  ASSERT_TRUE(tariff_2008_drivers(alone.run));
  EXPECT_EQ(alone.run[V_NUTZERKREIS], 1);
  EXPECT_EQ(alone.run[V_ALTER_VN_M], 38);   // sex code 3 counts as male
  EXPECT_EQ(alone.run[V_ALTER_JUeNGSTER_M], 38);
  EXPECT_EQ(alone.run[V_KFZ_ALTER], 0);     // registered on the holder 15 days later

  // An accompanied driver of 18 (by date difference) becomes the youngest male.
  block_fixture accompanied;
  driver_state(accompanied, 10);
  // From 19910101 to the premium date 20090601 is 18 full years.
  accompanied.set({{V_GEBURTSDATUM_BEGLEITENDESFAHREN, 19910101}});
  ASSERT_TRUE(tariff_2008_drivers(accompanied.run));
  EXPECT_EQ(accompanied.run[V_GEBURTSDATUM_JUeNGSTER_M], 19910101);
  EXPECT_EQ(accompanied.run[V_ALTER_JUeNGSTER_SONSTIGER_M], 18);
  EXPECT_EQ(accompanied.run[V_NUTZERKREIS], 1);   // not recomputed
}

TEST(Gen8Tariff2008, GroupBankCustomer) {
  // The factor 0.918 needs both conditions: the first bank code and collection type 1. The other
  // two rows break one condition each and stay at 1. The values are doubles because the run stores
  // its variables as such.
  for (const auto& [bank, collection_type, factor] :
       {std::tuple{12350000.0, 1.0, 0.918}, std::tuple{12350000.0, 2.0, 1.0}, std::tuple{12340000.0, 1.0, 1.0}}) {
    block_fixture f;
    driver_state(f, 70);
    f.set({{V_BANKLEITZAHL_MOD, bank}, {V_INKASSOART, collection_type}});
    ASSERT_TRUE(tariff_2008_drivers(f.run));
    EXPECT_EQ(f.run[V_FAKTOR_QUILMENKUNDE], factor) << bank << " " << collection_type;
  }
}

TEST(Gen8Tariff2008, AssumedYoungDriverStopsTheBonusProtection) {
  block_fixture f;
  driver_state(f, 10);
  f.set({{V_FAHRERKREIS, 2}, {V_KLAUSEL_RABATTSCHUTZ, 2}});
  // The order matters: the state starts with a youngest driver of 40, and the drivers step lowers
  // this to the assumed 18. Run before it, the rules would not see a driver under 23.
  ASSERT_TRUE(tariff_2008_drivers(f.run));
  EXPECT_FALSE(tariff_2008_rules(f.run));
  EXPECT_STREQ(f.message(), "Rabattschutz ist nicht zul\xe4ssig, da einer der Fahrer j\xfcnger als 23 Jahre ist");

  block_fixture g;
  driver_state(g, 10);
  // For a company with the same driver circle and clause, the text about arbitrary drivers is
  // reported instead of the one about the age.
  g.set({{V_MITGLIEDSART, 1}, {V_FAHRERKREIS, 2}, {V_KLAUSEL_RABATTSCHUTZ, 2}});
  ASSERT_TRUE(tariff_2008_drivers(g.run));
  EXPECT_FALSE(tariff_2008_rules(g.run));
  EXPECT_STREQ(g.message(), "Rabattschutz wird nicht f\xfcr beliebige Fahrer geboten");
}

TEST(Gen8Tariff2008, HomeOwnershipMissOfPartialCoverFailsAtTheEnd) {
  block_fixture f;
  state_2008(f, 70);
  f.set({{V_WOHNEIGENTUMSART, 7}});
  // The real line is used without factors_one, since the miss has to come from its home-ownership
  // table, which has no record for 7. The call still returns true, so a caller has to look at the
  // code as well as the return value.
  ASSERT_TRUE(tariff_2008_premium(f.run, kTariff2008Partial));
  // The table error stays as it is, with its own code and text, and is not replaced by a
  // plausibility report as the misses of tariff 2004 are.
  EXPECT_EQ(f.code(), RC_TABLE_ACCESS);
  EXPECT_STREQ(f.message(), "Fehler bei Tabellenzugriff in 'T_Wohneigentum (~faktor~)'.");
  EXPECT_EQ(f.run[V_BEITRAG], 0);
}

}  // namespace
