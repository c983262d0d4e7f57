// Tariff version 10/2010 (TARIF 201010): every plausibility text of its
// branch reached with its exact bytes, its edge cases, one premium per
// cover computed by hand from fixture tables, and its odd outcomes pinned.
//
// The delivered line-of-cover table maps no 10/2010 module to liability,
// so every call here sets its line of cover (and a plain module of the
// version, 134 of product 15) at the branch's entry; the rest of the call
// runs through the frame as tarvo_msg runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel_runtime/guarded_math.h"
#include "model_fixture.h"
#include "tariff_current/model/versions/branch_201010.h"
#include "tariff_current/model/versions/branch_201010_body.h"
#include "tariff_data.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

// Block number after which the hooks below act. By then the frame has computed the state the
// branch reads, so what a hook sets replaces the frame's values and reaches the branch unchanged.
constexpr int kBeforeBranch = 12;  // the telematics block, the last before the branches
constexpr double kPlainModule = 134;

using change_list = std::vector<std::pair<var, double>>;

// A private car of 10/2010 whose policyholder (male, sex required in this
// version) is the only driver.
contract car_2010() { return private_car(201010, 0).set(GESCHLECHT_VN, 1); }

// Writes the defaults first and `changes` last, in list order, so a test can override a default:
// {PRODUKT, 291} in a change list replaces the 15 set here. A variable listed twice ends with its
// later value.
void enter(model_state& m, double sparte, const change_list& changes) {
  m.set(SPARTE, sparte);
  m.set(PRODUKT, 15);
  m.set(PRODUKTBAUSTEIN, kPlainModule);
  m.set(MITGLIEDSART, 61);
  for (const auto& [v, x] : changes) m.set(v, x);
}

// The registered branch, with the line of cover and `changes` set at its entry.
recorded run_2010(double sparte, const change_list& changes = {}, contract c = car_2010()) {
  // The lambda holds references to `sparte` and `changes`. That works because call_recorded runs
  // the hook before this function returns; `h` must not be kept beyond it.
  hooks h;
  h.after_block = [&](int block, model_state& m) {
    // The hook is called with the number of the block that has just ended, so without this test
    // the values would be written again after other blocks and could overwrite what the branch
    // computed.
    if (block == kBeforeBranch) enter(m, sparte, changes);
  };
  return call_recorded(c, h);
}

// ---------------------------------------------------------------------------
// Plausibility texts.

struct text_case {
  // Becomes the last part of the gtest name, so it must be non-empty, unique in the table and made
  // of ASCII letters, digits and underscores.
  const char* name;
  double sparte;
  // Passed to enter() on top of its defaults, so a row lists just what differs from the plain car.
  change_list at_branch;
  std::string text;  // UTF-8
};
// gtest finds this by argument-dependent lookup when it prints a parameter. Without it a failing
// case would be shown as a dump of the struct's raw bytes.
void PrintTo(const text_case& t, std::ostream* os) { *os << t.name; }

// Opening shared by three texts; the trailing space belongs to the message. These strings must
// stay above kTextCases: they are initialised at run time in the order of the file, and the table
// copies them while it is being built.
const std::string kUnder23 = "Nutzer ist beliebige Fahrer ab 23, es wurde jedoch ";
const std::string kFirstProtection = "Erstmaliger Einschluß Klausel Rabattschutz ab SF4";
const std::string kWorkshopKh = "Wenn Werkstatt-Tarif KH, dann muss auch in Kasko Werkstatt-Tarif gelten.";
const std::string kWorkshopKasko = "Wenn Werkstatt-Tarif Kasko, dann muss auch in KH Werkstatt-Tarif gelten.";
const std::string kWorkshopBonus = "Rabattschutz kann nicht in den Werkstatt-Tarif eingeschlossen werden.";
const std::string kGeneration = "Der Tarif mit den Deckungen KH10, VK10, TK10, KHW10, VKW10 oder TKW10 muss Tarifgeneration 9 haben.";
const std::string kAssistance = "Bitte stellen sie den Produktbaustein Schutzbrief VKSB10 auf TKSB10 um.";
const std::string kNoKh = "es konnte kein KH-Beitrag ermittelt werden";

// One row per way to reach a text. Where an input could trip more than one rule, the row also sets
// what keeps the other rules quiet: workshop_deductible fails with SSB_SLG 42, so workshop_car,
// with the same two modules, sets 50 and differs in WKZ_NORK. Birth dates are judged against
// 20210101: 20210101 - 20050101 = 160000, a driver of 16. A new row should change as little as
// possible, or another text may answer first.
const text_case kTextCases[] = {
    // General part.
    {"private_from_25", 10, {{FAHRERKREIS, 8}}, "Beliebige Fahrer ab 25 erst ab Tarif 2011"},
    {"under_23_male", 10, {{FAHRERKREIS, 3}, {GEBURTSDATUM_JUeNGSTER_M, 20050101}},
     kUnder23 + "ein Fahrer unter 23 Jahren angelegt"},
    {"under_23_female", 10, {{FAHRERKREIS, 6}, {GEBURTSDATUM_JUeNGSTER_W, 20050101}},
     kUnder23 + "eine Fahrerin unter 23 Jahren angelegt"},
    {"under_23_partner", 10, {{FAHRERKREIS, 3}, {GEBURTSDATUM_PARTNER, 20050101}},
     kUnder23 + "ein(e) Fahrer(in) unter 23 Jahren angelegt"},
    {"accompanied_holder", 10, {{FAHRERKREIS, 6}, {ALTER_VN, 18}, {AENDERUNGSGRUND, 1}},
     "VN hat am begleitetes Fahren teilgenommen und ist älter als 19"},
    {"accompanied_sex", 10, {{GEBURTSDATUM_BEGLEITETESFAHREN, 20040101}, {GESCHLECHT_BFA, 0}},
     "Bitte geben sie das Geschlecht zur Rolle BFA an"},
    {"firm_from_23", 10, {{MITGLIEDSART, 1}, {FAHRERKREIS, 3}},
     "Beliebiger Fahrerkreis ab 23 gibt es erst ab Tarif 201110 für Firmen"},
    {"from_23_young_holder", 10, {{FAHRERKREIS, 3}, {ALTER_VN, 20}},
     "Fahrekreis ab 23 wurde gewählt, aber das Alter des jüngsten Fahrers ist unter 23"},
    {"first_protection_kh", 10, {{AENDERUNGSGRUND, 1}, {SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 2}}, kFirstProtection},
    {"first_protection_vk", 20, {{AENDERUNGSGRUND, 1}, {SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 3}}, kFirstProtection},
    {"protection_deductible", 20, {{SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 3}, {BAP, 2}, {SSB_SLG, 32}},
     "Rabattschutz VK wird nicht für diese Selbstbeteiligung angeboten"},
    {"workshop_deductible", 10, {{PRODUKTBAUSTEIN, 160}, {PRODUKTBAUSTEIN_BUeNDEL, 161}, {SSB_SLG, 42}},
     "Im Werkstatt-Tarif gelten nur die Selbstbeteiligungen ab 300 Euro."},
    {"workshop_car", 10, {{PRODUKTBAUSTEIN, 160}, {PRODUKTBAUSTEIN_BUeNDEL, 161}, {SSB_SLG, 50}, {WKZ_NORK, 3}},
     "Der Werkstatt-Tarif gilt nur für PKW. (Wagnis 112)"},
    {"workshop_kh_15", 10, {{PRODUKTBAUSTEIN, 160}, {PRODUKTBAUSTEIN_BUeNDEL, 999}, {SSB_SLG, 50}}, kWorkshopKh},
    {"workshop_kh_291", 10, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 77}, {PRODUKTBAUSTEIN_BUeNDEL, 999}, {SSB_SLG, 50}}, kWorkshopKh},
    {"workshop_kasko_15", 20, {{PRODUKTBAUSTEIN, 165}, {PRODUKTBAUSTEIN_BUeNDEL, 0}, {SSB_SLG, 50}}, kWorkshopKasko},
    {"workshop_kasko_291", 20, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 89}, {PRODUKTBAUSTEIN_BUeNDEL, 0}, {SSB_SLG, 50}}, kWorkshopKasko},
    {"workshop_protection_kh", 10,
     {{PRODUKTBAUSTEIN, 160}, {PRODUKTBAUSTEIN_BUeNDEL, 161}, {SSB_SLG, 50}, {SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 4}},
     kWorkshopBonus},
    {"workshop_protection_vk", 20,
     {{PRODUKTBAUSTEIN, 161}, {PRODUKTBAUSTEIN_BUeNDEL, 160}, {SSB_SLG, 50}, {SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 3}, {BAP, 1}},
     kWorkshopBonus},
    {"workshop_gap", 20, {{PRODUKTBAUSTEIN, 161}, {PRODUKTBAUSTEIN_BUeNDEL, 160}, {SSB_SLG, 50}, {KLAUSEL_GAP, 1}},
     "Die GAP-Klausel kann nicht in den Werkstatt-Tarif eingeschlossen werden."},
    {"youngest_17", 10, {{ALTER_VN, 16}}, "Der jüngste Fahrer muss mindestens 17 Jahre alt sein."},
    {"generation_below_9", 10, {{TARIFGENERATION_NORK, 8}}, kGeneration},
    {"generation_10", 10, {{TARIFGENERATION_NORK, 10}, {AENDERUNGSGRUND, 1}}, kGeneration},
    {"quota_holder", 10, {{TARIFGRUPPE, 61}, {VN_HALTER, 5}}, "QZR/FDL nicht bei abweichendem Halter erlaubt."},
    {"partner_sex", 10, {{GEBURTSDATUM_PARTNER, 19800101}, {GESCHLECHT_PARTNER, 0}},
     "Bitte das Geschlecht des Partners eintragen."},
    {"holder_sex", 10, {{GESCHLECHT_VN, 0}}, "Geschlecht VN fehlt"},
    {"assistance_15", 70, {{PRODUKTBAUSTEIN_SCHUTZBRIEF, 169}}, kAssistance},
    {"assistance_291", 70, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 36}, {PRODUKTBAUSTEIN_SCHUTZBRIEF, 93}}, kAssistance},
    {"protection_young", 10, {{SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 2}, {ALTER_VN, 20}},
     "Rabattschutz ist nicht zulässig, da einer der Fahrer jünger als 23 Jahre ist."},
    {"staff_holder", 10, {{TARIFGRUPPE, 13}, {VN_HALTER, 1}}, "Werksangehörigenrabatt nicht bei abw Halter"},
    {"partner_car_any_driver", 10, {{SF_KLASSE, 2}, {FAHRERKREIS, 4}},
     "Bei Partner-Zweitwagen dürfen keine beliebigen Fahrer eingeschlossen sein."},
    {"partner_car_young", 10, {{SF_KLASSE, 2}, {ALTER_VN, 20}},
     "Bei Partner-Zweitwagen müssen alle Fahrer älter als 22 Jahre sein."},
    {"customer_value", 10, {{KWS_EINGABE, -11}, {BAP, 1}}, "Kundenwertstufe  max 10"},
    {"protection_any_driver", 10, {{MITGLIEDSART, 1}, {SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 2}, {FAHRERKREIS, 2}},
     "Rabattschutz wird nicht für beliebige Fahrer angeboten."},
    {"second_car_code", 10, {{VERTRAGSNUMMER_PKW_ANBINDUNG, 5}},
     "Zweitwagen-Rabatt nur für Kräder und Wohnmobil zulässig."},
    {"second_car_number", 10, {{VERTRAGSNUMMER_PKW_ANBINDUNG, 5}, {WKZ_NORK, 3}},
     "Bitte geben sie die richtige Vertragsnummer des PKW_Vertrages ein"},
    {"second_car_missing", 10, {{ZWEITWAGEN, 1}, {WKZ_NORK, 127}},
     "Zweitwagenregelung: Bitte geben Sie die Vertragsnummer des PKW_Vertrages ein."},
    {"firm_from_25", 10, {{MITGLIEDSART, 1}, {FAHRERKREIS, 8}},
     "Beliebiger Fahrer ab 25/65 gibt es nur für den Tarif 201110"},
    {"managing_director", 10, {{GEBURTSDATUM_GESCHAEFTSFUEHRER, 19700101}},
     "Fahrer Geschäftsführer (GF) gibt es erst ab Tarif 201110"},
    {"holder_postcode", 10, {{PLZ_HALTER, 0}, {TARIFGENERATION, 10}},
     "Postleitzahl des Halters wurde nicht übergeben."},
    // Cover sections.
    {"oldest_driver", 10, {{GEBURTSDATUM_AELTESTER, 19500101}},
     "Ältester Fahrer (Fahrerrolle AFA) wird est ab Tarif 201110 belegt"},
    {"no_kh_base", 10, {{WKZ, 998}, {WKZ_NORK, 998}}, kNoKh},
    {"no_vk_base", 20, {{WKZ, 998}, {WKZ_NORK, 998}}, "es konnte kein KV-Beitrag ermittelt werden"},
    {"no_tk_base", 70, {{WKZ, 998}, {WKZ_NORK, 998}}, kNoKh},
    {"branch_discount", 70, {{KWS_EINGABE, -21}, {BAP, 3}},
     "KT-Rabatt für Zweigniederlassung ist auf 20 begrenzt"},
};

// Carries the parameter and nothing else; each case builds its own contract and state, so cases
// share no mutable data.
class Texts201010 : public ::testing::TestWithParam<text_case> {};

TEST_P(Texts201010, ReachedWithExactBytes) {
  const text_case& t = GetParam();
  // Runs the registered branch with the delivered tables, not the fixture tables used further
  // down.
  const recorded r = run_2010(t.sparte, t.at_branch);
  // Code 21 is how a plausibility text of this branch ends the call, in contrast to code 1 for a
  // table access error and code 4 for an uncomputed variable, both checked below.
  EXPECT_EQ(r.code, 21);
  // The table is written in UTF-8 while the message is expected in code page 1252, so the lengths
  // differ too: the ß of "Einschluß" is two bytes in the table and one in the message.
  EXPECT_EQ(r.message, cp1252(t.text));
}

// The generator turns the row's name into the test name, giving for example
// Branch201010/Texts201010.ReachedWithExactBytes/youngest_17, which can be used as a gtest filter.
INSTANTIATE_TEST_SUITE_P(Branch201010, Texts201010, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Counterpart of the text table: each list sits next to a rejected one. Level -11 fails there with
// BAP 1 and passes here with BAP 3, generation 10 fails on change reason 1 and passes on 2, and a
// holder of 16 fails where 17 passes. If a limit moves, both places need the new number.
TEST(Branch201010, TheSameContractsPassJustInsideTheLimits) {
  const change_list passing[] = {
      {{KWS_EINGABE, -11}, {BAP, 3}},                           // level -11 for BAP 3
      {{KWS_EINGABE, -10}, {BAP, 1}},                           // level -10
      {{TARIFGENERATION_NORK, 10}, {AENDERUNGSGRUND, 2}},       // generation 10 on change reason 2
      {{ALTER_VN, 17}},                                         // youngest driver 17
      {{FAHRERKREIS, 3}, {GEBURTSDATUM_JUeNGSTER_M, 19980101}}, // a driver of 23
  };
  for (const change_list& c : passing) {
    const recorded r = run_2010(10, c);
    EXPECT_EQ(r.code, 0) << r.message;
  }
  // Partial cover has its own limit for BAP 3: -20 passes here and -21 gives the branch_discount
  // text.
  EXPECT_EQ(run_2010(70, {{KWS_EINGABE, -20}, {BAP, 3}}).code, 0);
}

// ---------------------------------------------------------------------------
// Edge cases of the general part.

TEST(Branch201010, PrivateDriversFrom23StandForAMaleDriverOf23) {
  const recorded r = run_2010(10, {{FAHRERKREIS, 3}});
  // Dates are numbers of the form YYYYMMDD, so taking off 230000 goes back 23 years: 20210101 -
  // 230000 = 19980101. The branch writes this birth date itself, as the contract names no such
  // driver.
  EXPECT_EQ(r[GEBURTSDATUM_JUeNGSTER_M], 20210101 - 230000);
  EXPECT_EQ(r[GEBURTSDATUM_JUeNGSTER_W], 0);
  // The choice of any driver from 23 is rewritten to user circle 2, so later rules see a named
  // young driver instead of the special FAHRERKREIS value.
  EXPECT_EQ(r[NUTZERKREIS], 2);
  EXPECT_EQ(r[ALTER_JUeNGSTER_M], 23);
}

TEST(Branch201010, SexThreeCountsAsMale) {
  const recorded r = run_2010(10, {{GESCHLECHT_VN, 3}, {ALTER_VN, 41}});
  EXPECT_EQ(r[GESCHLECHT_VN], 1);
  EXPECT_EQ(r[ALTER_VN_M], 41);
  // The holder is counted once, as male; the female side falls back to 50 rather than 0, which
  // would look like a very young driver.
  EXPECT_EQ(r[ALTER_VN_W], 50);
}

TEST(Branch201010, EveryMissingDriverCountsAsFifty) {
  // Mirror image of the test above, with a female holder of 30: the male side is the one without a
  // driver and gets 50, and the youngest overall is min(30, 50) = 30.
  const recorded r = run_2010(10, {{GESCHLECHT_VN, 2}, {ALTER_VN, 30}});
  EXPECT_EQ(r[ALTER_JUeNGSTE_W], 30);
  EXPECT_EQ(r[ALTER_JUeNGSTER_M], 50);
  EXPECT_EQ(r[ALTER_JUeNGSTER_FAHRER], 30);
}

TEST(Branch201010, ACarRegisteredToTheHolderInItsFirstYearCountsAsNew) {
  // The car enters with age 1, so a result of 0 can come only from the rule under test.
  const change_list base = {{KFZ_ALTER, 1}, {ERSTZULASSUNG, 20200101}};
  change_list later = base, same = base, far = base;
  // The rule works on the plain difference of the two date numbers, so 20200151 need not be a real
  // day: 20200151 - 20200101 = 50 lies above 0 and below 100, and the age becomes 0.
  later.push_back({ERSTZULASSUNG_VN, 20200151});
  same.push_back({ERSTZULASSUNG_VN, 20200101});
  far.push_back({ERSTZULASSUNG_VN, 20200201});  // 100 date units: not below 100
  EXPECT_EQ(run_2010(10, later)[KFZ_ALTER], 0);
  // A difference of 0 does not count: registered to the holder on the day of first registration,
  // the car keeps its age of 1.
  EXPECT_EQ(run_2010(10, same)[KFZ_ALTER], 1);
  EXPECT_EQ(run_2010(10, far)[KFZ_ALTER], 1);
}

TEST(Branch201010, PartialCoverFrom2012HasAdjustmentFactor104ExceptForItsOwnCodes) {
  // The plain car takes the fixed 1.04 in partial cover; the next line shows WKZ 117 exempt from
  // it, with a factor of 1.
  EXPECT_EQ(run_2010(70, {{KALENDERJAHR, 2012}})[FAKTOR_ANPASSUNG], 1.04);
  EXPECT_EQ(run_2010(70, {{KALENDERJAHR, 2012}, {WKZ, 117}, {WKZ_NORK, 117}})[FAKTOR_ANPASSUNG], 1);
  const recorded kh = run_2010(10, {{KALENDERJAHR, 2012}});
  // Liability in the same year still reads its factor from the table, so the fixed value must not
  // spread to this cover.
  EXPECT_EQ(kh[FAKTOR_ANPASSUNG],
            table_value("range_lookup_0012", {{KALENDERJAHR, 2012}, {SPARTE, 10}, {WKZ, 112}}));
}

TEST(Branch201010, CollectionKindOneIsTheOnlyOneWithoutSurcharge) {
  EXPECT_EQ(run_2010(10, {{INKASSOART, 1}})[FAKTOR_INKASSO], 1);
  EXPECT_EQ(run_2010(10, {{INKASSOART, 2}})[FAKTOR_INKASSO], 1.02);
}

// ---------------------------------------------------------------------------
// Edge cases of the cover sections.

TEST(Branch201010, LiabilityAddsTheTelematicsShareWithoutRounding) {
  // The share has four decimals on purpose. If the sum were rounded to two decimals after adding
  // it, the equality with the exact sum would fail.
  const recorded r = run_2010(10, {{TELEMATIKBEITRAG, 0.1234}});
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.out[0], r[BASISWERT_NACH_STUeCKKOSTEN] + 0.1234);
  // Rounding a value that is already rounded leaves it as it is, so this proves that rounding took
  // place before the share was added.
  EXPECT_EQ(r[BASISWERT_NACH_STUeCKKOSTEN], round_half_up(2, r[BASISWERT_NACH_STUeCKKOSTEN], nullptr));
}

TEST(Branch201010, FemaleDriversAreRatedOnlyOnceTheYoungestMaleIs23) {
  // A female driver is present here, yet with a male of 20 her table is not read. The hand
  // calculation in car() follows the same threshold.
  const recorded young = run_2010(10, {{ALTER_VN, 20}, {GEBURTSDATUM_JUeNGSTER_W, 19900101}});
  EXPECT_EQ(young[FAKTOR_MITFAHRER_W], 1);  // its start value
  const recorded older = run_2010(10, {{ALTER_VN, 23}, {GEBURTSDATUM_JUeNGSTER_W, 19900101}});
  // The key is the age the branch computed for her, taken from the recorded state, so the test
  // checks the table and its key without repeating the age calculation.
  EXPECT_EQ(older[FAKTOR_MITFAHRER_W],
            table_value("range_lookup_0850", {{ALTER_JUeNGSTE_W, older[ALTER_JUeNGSTE_W]}}));
}

TEST(Branch201010, NewValueFactorOfSpecialVehiclesInLiability) {
  const std::pair<double, double> cases[] = {{80000, 1}, {120000, 1.05}, {800000, 1.5}};
  for (const auto& [value, factor] : cases) {
    const recorded r = run_2010(10, {{WKZ, 712}, {WKZ_NORK, 712}, {NEUWERT, value}});
    // Compared within a few units in the last place, unlike most factors here: the result may
    // carry rounding error and need not equal the literal bit for bit.
    EXPECT_DOUBLE_EQ(r[FAKTOR_MEHRWERT], factor) << value;
  }
}

TEST(Branch201010, BusSurchargesOfEachCover) {
  // The surcharge is read from the recorded state without asserting the return code. This very
  // call ends with code 1, as the last test shows, but the surcharge has been set by then.
  EXPECT_EQ(run_2010(10, {{WKZ, 651}, {WKZ_NORK, 651}, {WAGNISSTAeRKE_NORK, 150}})[ZUSCHLAG_BUSSE], 824.7);
  EXPECT_EQ(run_2010(20, {{WKZ, 661}, {WKZ_NORK, 661}, {WAGNISSTAeRKE_NORK, 400000}})[ZUSCHLAG_BUSSE], 1460.25);
  EXPECT_EQ(run_2010(70, {{WKZ, 621}, {WKZ_NORK, 621}, {WAGNISSTAeRKE_NORK, 400000}})[ZUSCHLAG_BUSSE], 339.01);
}

TEST(Branch201010, MotorcyclesOfHighNewValueInBothOwnDamageCovers) {
  // Pairs on both sides of each step show that the upper bounds are inclusive: 15000 still gives 1
  // and 15001 gives 1.5, 20000 stays at 1.5 and 20001 gives 2, 25000 stays at 2 and 25001 gives 3.
  const std::pair<double, double> cases[] = {{15000, 1}, {15001, 1.5}, {20000, 1.5},
                                             {20001, 2}, {25000, 2},   {25001, 3}};
  for (double sparte : {20.0, 70.0})
    for (const auto& [value, factor] : cases) {
      const recorded r = run_2010(sparte, {{WKZ, 3}, {WKZ_NORK, 3}, {NEUWERT, value}});
      EXPECT_EQ(r[FAKTOR_HOEHERWERTIGE_FZG], factor) << sparte << " " << value;
    }
}

TEST(Branch201010, RiskStrengthFloorComesAfterTheFullCoverLookupAndBeforeThePartial) {
  // A strength of 8000 lies below the floor of 12000, so the lookup key reveals whether the floor
  // was applied before or after the table was read.
  const change_list wkz541 = {{WKZ, 541}, {WKZ_NORK, 541}, {WAGNISSTAeRKE_NORK, 8000}};
  const recorded vk = run_2010(20, wkz541);
  EXPECT_EQ(vk[WAGNISSTAeRKE_NORK], 12000);
  // Both covers end with 12000 in the state, so the recorded strength cannot serve as the key
  // here: full cover looked the factor up with the 8000 it was given.
  EXPECT_EQ(vk[FAKTOR_WAGNISSTAERKE],
            table_value("range_lookup_1338", {{WKZ, 541}, {WAGNISSTAeRKE_NORK, 8000}}));
  const recorded tk = run_2010(70, wkz541);
  EXPECT_EQ(tk[WAGNISSTAeRKE_NORK], 12000);
  // Partial cover raises the strength first, so its lookup uses 12000. Moving the floor in either
  // cover changes the key and possibly the premium.
  EXPECT_EQ(tk[FAKTOR_WAGNISSTAERKE],
            table_value("range_lookup_1339", {{WKZ, 541}, {WAGNISSTAeRKE_NORK, 12000}}));
}

TEST(Branch201010, Wkz127RatesWithRegionalClassZeroExceptInFullCover) {
  // Regional class 5 is set so that a reset to 0 can be told from a value that was 0 all along.
  const change_list wkz127 = {{WKZ, 127}, {WKZ_NORK, 127}, {REGIONALKLASSE, 5}};
  EXPECT_EQ(run_2010(10, wkz127)[REGIONALKLASSE], 0);
  EXPECT_EQ(run_2010(20, wkz127)[REGIONALKLASSE], 5);
  EXPECT_EQ(run_2010(70, wkz127)[REGIONALKLASSE], 0);
}

TEST(Branch201010, Wkz14And24AreOtherRisksInEveryCover) {
  // An other risk reads the other-risk mileage table, keyed by WKZ.
  for (double wkz : {14.0, 24.0}) {
    const recorded r = run_2010(10, {{WKZ, wkz}, {WKZ_NORK, wkz}, {FAHRLEISTUNG_NORK, 12000}});
    EXPECT_EQ(r[FAKTOR_FAHRLEISTUNG],
              table_value("range_lookup_0313", {{WKZ, wkz}, {FAHRLEISTUNG_NORK, 12000}}));
    EXPECT_EQ(r[ZWEITWAGEN], 0);
  }
}

TEST(Branch201010, OwnDamageCarsGiveCustomerValueOutput999) {
  for (double sparte : {20.0, 70.0}) {
    const recorded r = run_2010(sparte, {{KWS_EINGABE, -3}, {BAP, 3}});
    ASSERT_EQ(r.code, 0) << r.message;
    // The second output is 999 although the level was accepted: the level itself stays in
    // ZUORDNUNG_KWS as -3, so a caller cannot read it from this output in the own damage covers.
    EXPECT_EQ(r.out[1], 999);
    EXPECT_EQ(r[ZUORDNUNG_KWS], -3);
  }
}

TEST(Branch201010, OperandChecksNameTheKeysOfThisVersionsTables) {
  // The first statement of the branch reading the variable, with its reads.
  struct row {
    // Made uncomputed at the branch's entry. The message names all the keys of the failing read,
    // not this variable alone: a missing TYPKLASSE is reported as "FAHRLEISTUNG_NORK, TYPKLASSE".
    var missing;
    double sparte;
    const char* operands;
  };
  const row rows[] = {
      {KALENDERJAHR, 10, "KALENDERJAHR, SPARTE, WKZ"},      // the adjustment factor
      {TYPKLASSE, 10, "FAHRLEISTUNG_NORK, TYPKLASSE"},      // type class and mileage
      {TYPKLASSE, 70, "FAHRLEISTUNG_NORK, TYPKLASSE"},
      {GESCHLECHT_PARTNER, 20, "GESCHLECHT_PARTNER"},       // the partner's sex, normalised
  };
  for (const row& r : rows) {
    // run_2010 can only set values, so this test installs its own hook to take away a variable's
    // computed mark.
    hooks h;
    h.after_block = [&](int block, model_state& m) {
      if (block != kBeforeBranch) return;
      enter(m, r.sparte, {});
      // Comes after enter() because setting a variable marks it as computed; in the other order a
      // variable that enter() sets would lose the mark made here.
      m.set_uncomputed(r.missing, 0);
    };
    const recorded out = call_recorded(car_2010(), h);
    // Reading an uncomputed variable ends the call with code 4, even though a value of 0 is stored
    // in it.
    EXPECT_EQ(out.code, 4);
    EXPECT_EQ(out.message, std::string("Nicht berechnete Variable (") + r.operands + ") in Ausdruck.");
  }
}

// ---------------------------------------------------------------------------
// Odd outcomes of the tariff, pinned.

TEST(Branch201010Pinned, AccompaniedDrivingNeverReplacesTheYoungestDrivers) {
  // The rules compare the age in years with 180000, so they never fire.
  const recorded male = run_2010(10, {{GEBURTSDATUM_BEGLEITETESFAHREN, 20020101}, {GESCHLECHT_BFA, 2},
                                      {GEBURTSDATUM_JUeNGSTER_M, 20030101}});
  // Age in whole years: 20210101 - 20020101 = 190000 in date units, hence 19. The next line pins
  // that the youngest male's birth date stays as entered.
  EXPECT_EQ(male[ALTER_BEGLEITETES_FAHREN], 19);
  EXPECT_EQ(male[GEBURTSDATUM_JUeNGSTER_M], 20030101);
  const recorded female = run_2010(10, {{GEBURTSDATUM_BEGLEITETESFAHREN, 20020101}, {GESCHLECHT_BFA, 1},
                                        {GEBURTSDATUM_JUeNGSTER_W, 20030101}});
  EXPECT_EQ(female[GEBURTSDATUM_JUeNGSTER_W], 20030101);
}

TEST(Branch201010Pinned, PartialCoverWithoutBasePremiumReportsTheLiabilityText) {
  const recorded r = run_2010(70, {{WKZ, 998}, {WKZ_NORK, 998}});
  // This text is pure ASCII, so it needs no cp1252 conversion before the comparison.
  EXPECT_EQ(r.message, "es konnte kein KH-Beitrag ermittelt werden");
}

TEST(Branch201010Pinned, FullCoverAgeFactorByWkzBelow127) {
  // The youngtimer (115) reads the motorcycle age table in full cover.
  const recorded r = run_2010(20, {{WKZ, 115}, {WKZ_NORK, 115}, {KFZ_ALTER, 25}});
  // Chosen by the code 115 being below 127; the table is keyed by the vehicle age alone.
  EXPECT_EQ(r[FAKTOR_FZ_ALTER], table_value("range_lookup_0468", {{KFZ_ALTER, 25}}));
}

// ---------------------------------------------------------------------------
// Premiums of a passenger car computed by hand from fixture base tables.

// The fixture base-premium table, by WKZ whatever the risk strength: a
// passenger car, a vehicle priced from its base premium alone (117), and a
// truck whose record has no base premium, only a factor.
struct fixture_record {
  double wkz, base, summand, factor;
};
// Made-up values that differ in each filled cell, so a lookup wired to the wrong column or record
// changes the premium and fails the bitwise comparison.
constexpr fixture_record kFixtureBases[] = {
    {112, 500.55, 10.25, 0.8},
    {117, 200.45, 3.3, 0.7},
    {251, 0, 4.4, 0.6},
};
// Repeats the 112 record for the hand calculations; change both together.
constexpr double kBase = 500.55, kSummand = 10.25;
// Stands in for a generated lookup and so takes the same arguments, but reads just the WKZ key and
// leaves flags and error untouched. Column 0 is the base, 1 the summand, any other the factor.
template <int Column>
double fixture_base(const double* const* key_vars, uint8_t*, error_record*) {
  for (const fixture_record& r : kFixtureBases)
    if (r.wkz == *key_vars[KV_WKZ]) return Column == 0 ? r.base : Column == 1 ? r.summand : r.factor;
  // An unlisted WKZ yields 0 with no error recorded, unlike the delivered table in the last test,
  // whose missing record ends the call with code 1.
  return 0.0;
}

// Hides the inherited kLookups with a copy in which the base-premium roles are replaced. The other
// lookups stay those of the version, so the hand calculations can read their factors from the
// delivered tables. Liability gets no factor role, just base and summand.
struct fixture_2010 : version_201010 {
  static constexpr lookups_201010 kLookups = kLookups201010.with({
      {role_201010::kh_base, fixture_base<0>}, {role_201010::kh_summand, fixture_base<1>},
      {role_201010::vk_base, fixture_base<0>}, {role_201010::vk_summand, fixture_base<1>},
      {role_201010::vk_base_factor, fixture_base<2>}, {role_201010::tk_base, fixture_base<0>},
      {role_201010::tk_summand, fixture_base<1>}, {role_201010::tk_base_factor, fixture_base<2>},
  });
};

using state = std::array<double, kVarCount>;
// `entry` is the state as the branch found it, `r` the result of the whole call. The hand
// calculations read from `entry`, since the branch overwrites many variables while it runs.
struct outcome {
  recorded r;
  state entry{};
};

// Runs the branch with the fixture tables inside the hook, in the place where the registered one
// would run; the rest of the frame then turns the state into outputs as usual.
outcome through_fixture(double sparte, const change_list& changes = {}) {
  outcome o;
  hooks h;
  h.after_block = [&](int block, model_state& m) {
    if (block != kBeforeBranch) return;
    enter(m, sparte, changes);
    // The copy must be taken after enter() and before the branch runs: earlier it would lack the
    // test's changes, later it would hold the branch's own results and the check would be
    // circular.
    for (int v = 0; v < kVarCount; ++v) o.entry[v] = m[static_cast<var>(v)];
    EXPECT_TRUE(branch_2010::run_branch_2010<fixture_2010>(m)) << m.error().message;
    m.set(TARIF, 0);  // the registered branch must not run after it
  };
  o.r = call_recorded(car_2010(), h);
  return o;
}

// Table value by the four-digit number in its lookup's name: R("0630", ...) reads
// range_lookup_0630.
double R(const std::string& number, std::map<var, double> keys) {
  return table_value("range_lookup_" + number, keys);
}
double round2(double x) { return round_half_up(2, x, nullptr); }

// Compares bit patterns, so a difference in the last place fails. Floating-point multiplication is
// not associative, hence the factors by hand must stay in the order the branch multiplies them;
// sorting or regrouping them can break the test. Both arguments are evaluated again when a failure
// is printed, so they must have no side effects.
#define EXPECT_SAME_PREMIUM(kernel, by_hand)                                                  \
  EXPECT_EQ(std::bit_cast<uint64_t>(double(kernel)), std::bit_cast<uint64_t>(double(by_hand))) \
      << std::setprecision(17) << "kernel " << (kernel) << ", by hand " << (by_hand)

// The car's factors of one cover, by the cover's tables.
struct car_tables {
  // Filled by position from lists of table numbers, so the order of these members must match those
  // lists: in liability "1383" is the workshop table and "0337" the vehicle age table.
  const char *workshop, *group, *garage, *type_mileage, *regional, *holder, *youngest, *male,
      *female, *home, *age;
};
struct car_factors {
  double workshop, group, garage, type_mileage, regional, holder, youngest, male, female, home, age;
};
// Looks up the factors that the three covers share, each from its own table. For a holder of 41
// the male and youngest ages are 41 and the female age 50. For a holder of 60 the male and
// youngest ages are capped at 50, while the holder's own factor is still read with 60.
car_factors car(const state& s, const car_tables& t) {
  // The holder, male, is the only driver: every other age counts as 50.
  const double male_age = std::min(50.0, s[ALTER_VN]), female_age = 50;
  car_factors f;
  f.workshop = R(t.workshop, {{WKZ_NORK, 112}, {WERKSTATT_TARIF, 0}, {SPARTE, s[SPARTE]}});
  f.group = R(t.group, {{TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
  f.garage = R(t.garage, {{GARAGE, s[GARAGE]}});
  f.type_mileage = R(t.type_mileage, {{FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}, {TYPKLASSE, s[TYPKLASSE]}});
  f.regional = R(t.regional, {{SPARTE, s[SPARTE]}, {WKZ_NORK, 112}, {REGIONALKLASSE, s[REGIONALKLASSE]}});
  f.holder = R(t.holder, {{ALTER_VN, s[ALTER_VN]}});
  f.youngest = R(t.youngest, {{ALTER_JUeNGSTER_FAHRER, std::min(male_age, female_age)}});
  f.male = R(t.male, {{ALTER_JUeNGSTER_M, male_age}});
  // With a male below 23 the female table is not read and the factor keeps its value from the
  // branch's entry.
  f.female = male_age >= 23 ? R(t.female, {{ALTER_JUeNGSTE_W, female_age}}) : s[FAKTOR_MITFAHRER_W];
  f.home = R(t.home, {{WOHNEIGENTUMSART, s[WOHNEIGENTUMSART]}});
  f.age = R(t.age, {{KFZ_ALTER, s[KFZ_ALTER]}});
  return f;
}

// Shortens the products below. It expects a local named `s` holding the entry state, and is
// undefined again at the end.
#define S(v) s[v]

TEST(Branch201010Premium, LiabilityOfAPassengerCar) {
  const outcome o = through_fixture(10);
  ASSERT_EQ(o.r.code, 0) << o.r.message;
  const state& s = o.entry;
  // Table numbers in the member order of car_tables.
  const car_factors f = car(s, {"1383", "1100", "0548", "0965", "1031", "1233", "0772", "0847",
                                "0850", "1428", "0337"});
  const double ssb = R("0222", {{KALENDERJAHR, s[KALENDERJAHR]}, {SSB_SLG, s[SSB_SLG]}});
  const double drive = R("0096", {{WKZ_NORK, 112}, {ANTRIEBSART, s[ANTRIEBSART]}});
  const double adjustment = R("0012", {{KALENDERJAHR, s[KALENDERJAHR]}, {SPARTE, 10}, {WKZ, 112}});
  const double protection = R("0992", {{SPARTE, 10}, {KLAUSEL_RABATTSCHUTZ, s[KLAUSEL_RABATTSCHUTZ]}});
  const double inkasso = R("0630", {{INKASSOART, s[INKASSOART]}});
  const double loyalty = R("1186", {{ANZ_VERTRAeGE_KBN, s[ANZ_VERTRAeGE_KBN]}});
  const double circle = 1;  // the holder alone
  // First stage: the factors that act on the base premium alone. The summand is added afterwards
  // and so is not scaled by them.
  const double before = S(FAKTOR_AUFBAUART_GDV) * f.age * f.garage * S(FAKTOR_GEFAHRGUT) * f.youngest *
                        f.male * f.female * circle * f.regional * ssb * f.group * f.type_mileage *
                        S(FAKTOR_FAHRLEISTUNG) * f.holder * S(FAKTOR_VN_HALTER) *
                        S(FAKTOR_WAGNISSTAERKE) * f.home * kBase;
  // Second stage: base and summand together take the remaining factors, then the result is rounded
  // to two decimals. The bare 1s hold the places of factors that have no effect for this car.
  const double after = round2((before + kSummand) * adjustment * drive * S(FAKTOR_BANKKUNDE) *
                              S(FAKTOR_BETRIEBSART) * S(FAKTOR_BETRIEBSGROESSE) *
                              S(FAKTOR_GELTUNGSBEREICH) * S(FAKTOR_GEWINNBETEILIGUNG) * 1 * inkasso *
                              loyalty * 1 * S(FAKTOR_MEHRWERT) * S(FAKTOR_PKW_ANBINDUNG) * protection *
                              f.workshop * S(FAKTOR_WKZ) * S(FAKTOR_ZAHLWEISE) *
                              S(FAKTOR_KUNDENWERTSTUFE));
  // Added outside round2, as the share is not rounded in liability.
  EXPECT_SAME_PREMIUM(o.r.out[0], after + S(TELEMATIKBEITRAG));
}

TEST(Branch201010Premium, FullOwnDamageOfAPassengerCar) {
  const outcome o = through_fixture(20);
  ASSERT_EQ(o.r.code, 0) << o.r.message;
  const state& s = o.entry;
  const car_factors f = car(s, {"1384", "1101", "0549", "0966", "1032", "1234", "0773", "0848",
                                "0851", "1429", "0428"});
  const double ssb = R("0223", {{WKZ, 112}, {SSB_SLG, s[SSB_SLG]}});
  const double drive = R("0098", {{WKZ_NORK, 112}, {ANTRIEBSART, s[ANTRIEBSART]}});
  const double adjustment = R("0012", {{KALENDERJAHR, s[KALENDERJAHR]}, {SPARTE, 20}, {WKZ, 112}});
  const double protection = R("0992", {{SPARTE, 20}, {KLAUSEL_RABATTSCHUTZ, s[KLAUSEL_RABATTSCHUTZ]}});
  const double inkasso = R("0630", {{INKASSOART, s[INKASSOART]}});
  const double loyalty = R("1186", {{ANZ_VERTRAeGE_KBN, s[ANZ_VERTRAeGE_KBN]}});
  // Here the base premium comes first in the product, whereas liability multiplies it last; the
  // order matters for the bitwise comparison.
  const double before = kBase * S(FAKTOR_AUFBAUART_GDV) * S(FAKTOR_FAHRLEISTUNG) * f.age * f.garage *
                        f.youngest * f.male * f.female * 1 * f.regional * ssb * f.group *
                        f.type_mileage * f.holder * S(FAKTOR_VN_HALTER) * S(FAKTOR_WAGNISSTAERKE) *
                        f.home;
  // The new-value supplement is added after the factors but inside the rounding, so it is not
  // multiplied. No telematics share is added in this cover.
  const double after =
      round2((before + kSummand) * adjustment * drive * S(FAKTOR_AUFBAUART) * S(FAKTOR_BANKKUNDE) *
                 S(FAKTOR_BETRIEBSART) * S(FAKTOR_BETRIEBSGROESSE) * 1 * 1 *
                 S(FAKTOR_GELTUNGSBEREICH) * S(FAKTOR_GEWINNBETEILIGUNG) *
                 S(FAKTOR_HOEHERWERTIGE_FZG) * inkasso * loyalty * 1 * S(FAKTOR_PKW_ANBINDUNG) *
                 protection * f.workshop * S(FAKTOR_WKZ) * S(FAKTOR_KUNDENWERTSTUFE) *
                 S(FAKTOR_ZAHLWEISE) +
             S(ZUSATZBEITRAG_MEHRWERT));
  EXPECT_SAME_PREMIUM(o.r.out[0], after);
}

TEST(Branch201010Premium, PartialOwnDamageOfAPassengerCar) {
  const outcome o = through_fixture(70);
  ASSERT_EQ(o.r.code, 0) << o.r.message;
  const state& s = o.entry;
  const car_factors f = car(s, {"1385", "1102", "0550", "0967", "1033", "1242", "0774", "0849",
                                "0852", "1479", "0429"});
  const double ssb = R("0224", {{WKZ, 112}, {SSB_SLG, s[SSB_SLG]}});
  // Mirrors the rule tested above: a fixed 1.04 from 2012, the table before that.
  const double adjustment = s[KALENDERJAHR] >= 2012 ? 1.04 : R("0012", {{KALENDERJAHR, s[KALENDERJAHR]}, {SPARTE, 70}, {WKZ, 112}});
  const double inkasso = R("0630", {{INKASSOART, s[INKASSOART]}});
  const double loyalty = R("1186", {{ANZ_VERTRAeGE_KBN, s[ANZ_VERTRAeGE_KBN]}});
  const double before = kBase * S(FAKTOR_AUFBAUART_GDV) * S(FAKTOR_FAHRLEISTUNG) * f.age * f.garage *
                        f.youngest * f.male * f.female * 1 * f.regional * ssb * f.group *
                        f.type_mileage * f.holder * S(FAKTOR_VN_HALTER) * S(FAKTOR_WAGNISSTAERKE) *
                        f.home;
  // No drive-type rule in this cover: the factor keeps its start value.
  const double after =
      round2((before + kSummand) * adjustment * S(FAKTOR_ANTRIEBSART) * S(FAKTOR_AUFBAUART) *
                 S(FAKTOR_BANKKUNDE) * S(FAKTOR_BEITRAGSANPASSUNG) * S(FAKTOR_BETRIEBSART) *
                 S(FAKTOR_BETRIEBSGROESSE) * 1 * 1 * S(FAKTOR_GELTUNGSBEREICH) *
                 S(FAKTOR_GEWINNBETEILIGUNG) * S(FAKTOR_HOEHERWERTIGE_FZG) * inkasso * loyalty * 1 *
                 S(FAKTOR_PKW_ANBINDUNG) * f.workshop * S(FAKTOR_WKZ) * S(FAKTOR_ZAHLWEISE) *
                 S(FAKTOR_KUNDENWERTSTUFE) +
             S(ZUSATZBEITRAG_MEHRWERT));
  EXPECT_SAME_PREMIUM(o.r.out[0], after);
}

TEST(Branch201010Premium, Wkz117IsPricedFromItsBasePremiumAloneInEveryCover) {
  const change_list wkz117 = {{WKZ, 117}, {WKZ_NORK, 117}, {WAGNISSTAeRKE_NORK, 6000}};
  for (double sparte : {10.0, 20.0, 70.0}) {
    const outcome o = through_fixture(sparte, wkz117);
    ASSERT_EQ(o.r.code, 0) << o.r.message;
    const state& s = o.entry;
    const double inkasso = R("0630", {{INKASSOART, s[INKASSOART]}});
    // Neither the summand 3.3 nor the factor 0.7 of the fixture record enters: just base,
    // collection and payment factors.
    double p = 200.45 * inkasso * S(FAKTOR_ZAHLWEISE);
    if (sparte == 10) {
      EXPECT_SAME_PREMIUM(o.r.out[0], round2(p) + S(TELEMATIKBEITRAG));
    } else {
      // The own damage covers also apply the deductible, as the last factor before rounding;
      // liability skips it and adds the telematics share instead.
      p *= R(sparte == 20 ? "0223" : "0224", {{WKZ, 117}, {SSB_SLG, s[SSB_SLG]}});
      EXPECT_SAME_PREMIUM(o.r.out[0], round2(p));
    }
  }
}

TEST(Branch201010Premium, ARecordWithoutBasePremiumRatesTheRiskStrengthWithoutBusSurcharge) {
  const outcome o = through_fixture(20, {{WKZ, 251}, {WKZ_NORK, 251}, {WAGNISSTAeRKE_NORK, 7500}});
  // With a base of 0 the premium comes from factor and risk strength: 0.6 * 7500 * 0.01 = 45. It
  // is written as a product so that it rounds as the branch's calculation does.
  EXPECT_EQ(o.r[BASISWERT], 0.6 * 7500 * 0.01);
}

TEST(Branch201010, AnOwnDamageDeductibleTheTablesDoNotListIsNotRejected) {
  for (double sparte : {20.0, 70.0}) {
    const recorded r = run_2010(sparte, {{SSB_SLG, 987}});
    EXPECT_EQ(r.code, 0) << r.message;
    // For an unlisted deductible the factor ends at 1, so the premium is neither raised nor
    // lowered by it.
    EXPECT_EQ(r[FAKTOR_SSB_SLG], 1);
  }
}

TEST(Branch201010, ABusWithoutBaseRecordEndsWithTheTableAccessError) {
  // The surcharge makes the base premium positive, so the check passes and
  // the recorded table-access error ends the call.
  const recorded r = run_2010(10, {{WKZ, 651}, {WKZ_NORK, 651}, {WAGNISSTAeRKE_NORK, 150}});
  EXPECT_EQ(r[ZUSCHLAG_BUSSE], 824.7);
  EXPECT_EQ(r.code, 1);
  // Searches for the table name only, leaving the wording around it open. Compare WKZ 998 in the
  // text table: no surcharge lifts its premium above zero, so it ends with code 21 instead.
  EXPECT_NE(r.message.find("T_GrundBeitrag_KH_2010_10"), std::string::npos) << r.message;
}

#undef S

}  // namespace
}  // namespace tarvo_test
