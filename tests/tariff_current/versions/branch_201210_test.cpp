// Tariff version 10/2012 (TARIF 201210) as its differences from 10/2013:
// every text it adds or changes reached with its exact bytes, the checks
// it no longer makes, and the values of its changed rules. Its premiums by
// hand are tested with those of 10/2013 (branch_201310_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model_fixture.h"
#include "older_versions.h"
#include "tariff_current/model/versions/branch_201210.h"
#include "tariff_current/model/versions/branch_body.h"
#include "tariff_data.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

// The hooks below compare this with the number of the block that has just finished. Values written
// at that moment come after the work of the earlier blocks, so they are what the branch itself
// reads.
constexpr int kBeforeBranch = 12;  // the telematics block, the last before the branches
using change_list = std::vector<std::pair<var, double>>;

// A private car of 10/2012 in the line of cover `sparte`, with a module of
// the version without workshop tariff and `changes` set at the branch's entry.
recorded run_2012(double sparte, const change_list& changes = {}) {
  // The line of cover goes in twice, here through the contract and again in the hook, so the
  // branch sees `sparte` whatever the earlier blocks made of it.
  contract c = version_car(201210, sparte);
  hooks h;
  // The lambda captures `sparte` and `changes` by reference. That holds because call_recorded runs
  // the hook before this function returns; a hook kept for longer would need copies.
  h.after_block = [&](int block, model_state& m) {
    if (block != kBeforeBranch) return;
    // These four defaults must come before the loop over `changes`, which may replace them:
    // {PRODUKT, 291} with {PRODUKTBAUSTEIN, 109} turns the default module 180 of product 15 into
    // one of product 291.
    m.set(SPARTE, sparte);
    m.set(PRODUKT, 15);
    m.set(PRODUKTBAUSTEIN, 180);
    m.set(MITGLIEDSART, 61);
    // Pairs are applied in list order, so if a variable is listed twice the later value stands.
    for (const auto& [v, x] : changes) m.set(v, x);
  };
  return call_recorded(c, h);
}

// One row of the text table: `sparte` and `at_branch` go to run_2012 as they are, and `text` is
// the complete message expected back, not a fragment of it.
struct text_case {
  const char* name;
  double sparte;
  change_list at_branch;
  std::string text;  // UTF-8
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in its output
// instead of a dump of the struct's bytes.
void PrintTo(const text_case& t, std::ostream* os) { *os << t.name; }

// Texts that several rows expect are held once, so those rows cannot drift apart by a letter.
const std::string kFromSf4 = "Die Klausel Rabattschutz kann ab SF4 eingeschlossen werden.";
const std::string kWorkshopKh = "Wenn Werkstatt-Tarif KH, dann muss auch in Kasko Werkstatt-Tarif gelten.";
const std::string kWorkshopKasko = "Wenn Kasko Werkstatt-Tarif, dann muss auch in KH Werkstatt-Tarif gelten.";
const std::string kCubic = "Bitte geben Sie den Hubraum in ccm an.";
// Both manager's-car rows use this birth date for the managing director and add another person
// with a different one, 19500101 or 19900101, which is what brings up the text.
const double kManagingDirector = 19700515;

// Each row changes just enough for its own check to be the one that reports; a change that also
// trips an earlier check would bring back another text. Texts that look alike, such as the two for
// the manager's car, are separate strings and must not be merged, because one differing letter
// fails the comparison.
const text_case kTextCases[] = {
    {"any_driver_23", 10, {{FAHRERKREIS, 3}}, "Beliebige Fahrer ab 23- Einstufung gilt nur für Tarif 10/2010."},
    {"managers_car_oldest", 10,
     {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, kManagingDirector}, {GEBURTSDATUM_AELTESTER, 19500101}},
     "Beim Geschäfstführerfahrzeug dürfen nur GF und Partner fahren."},
    {"managers_car_male", 10,
     {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, kManagingDirector}, {GEBURTSDATUM_JUeNGSTER_M, 19900101}},
     "Beim Geschäftsführerfahrzeug dürfen nur GF und Partner fahren."},
    // The check reads the workshop tariff before the branch sets it: only a
    // value set before the branch reaches it (see the pinned test below).
    {"foreign_claims_workshop", 10, {{KLAUSEL_AUSLANDSCHADENSCHUTZ, 1}, {WERKSTATT_TARIF, 1}},
     "Der Auslandschadenschutz gilt nicht für Werkstatt-Tarif."},
    {"from_sf4_kh", 10, {{AENDERUNGSGRUND, 1}, {SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 2}}, kFromSf4},
    {"from_sf4_vk", 20, {{AENDERUNGSGRUND, 1}, {SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 3}}, kFromSf4},
    {"protection_deductible", 20, {{SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 3}, {BAP, 2}, {SSB_SLG, 32}},
     "Der Rabattschutz wird nicht für diese Selbstbeteiligung angeboten."},
    {"workshop_kh_15", 10, {{PRODUKTBAUSTEIN, 184}, {PRODUKTBAUSTEIN_BUeNDEL, 183}}, kWorkshopKh},
    {"workshop_kh_291", 10, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 109}, {PRODUKTBAUSTEIN_BUeNDEL, 5}}, kWorkshopKh},
    {"workshop_kasko_15", 20, {{PRODUKTBAUSTEIN, 186}, {PRODUKTBAUSTEIN_BUeNDEL, 0}}, kWorkshopKasko},
    {"workshop_kasko_291", 20, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 110}, {PRODUKTBAUSTEIN_BUeNDEL, 0}}, kWorkshopKasko},
    {"holder_birth_date", 10, {{WKZ, 12}, {WKZ_NORK, 12}, {GEBURTSDATUM_VN, 19000101}},
     "Bitte geben Sie das Geburtsdatum des VN an."},
    {"gap_leasing", 20, {{KLAUSEL_GAP, 1}, {FINANZIERUNG, 2}},
     "Die Klausel GAP wurde eingeschlossen: Bitte geben Sie Leasing als Finanzierungsmerkmal ein."},
    {"generation_below_12", 10, {{TARIFGENERATION_NORK, 11}},
     "Der Tarif mit den Deckungen KH12, VK12, TK12, KHW12, VKW12, TKW12, KHFS12 gilt ab Tarifgeneration 12."},
    {"generation_above_13", 10, {{TARIFGENERATION_NORK, 14}, {AENDERUNGSGRUND, 1}},
     "Der Tarif mit den Deckungen KH12, KHFS12, VK12, TK12, KHW12, VKW12 oder TKW12 muss TG 12 oder 13 haben."},
    {"protection_under_25", 10, {{SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 2}, {ALTER_VN, 24}},
     "Rabattschutz ist nicht zulässig, da einer der Fahrer jünger als 25 Jahre ist."},
    {"partner_car_any_driver", 10, {{SF_KLASSE, 41}, {FAHRERKREIS, 5}},
     "Die Partner-Zweitwagenregelung ist nur ohne beliebige Fahrer anwendbar."},
    {"partner_car_young", 10, {{SF_KLASSE, 2}, {ALTER_VN, 24}},
     "Bei der Partner-Zweitwagenregelung müssen alle Fahrer mindestens 25 Jahre alt sein."},
    {"protection_any_driver", 10, {{SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 2}, {FAHRERKREIS, 2}},
     "Rabattschutz ist nicht in Kombination mit beliebigen Fahrern möglich."},
    {"second_car_codes_12", 10, {{VERTRAGSNUMMER_PKW_ANBINDUNG, 5}, {TARIFGENERATION, 12}},
     "Zweitwagen-Rabatt nur für WKZ 3,14,24 und 127. Bitte Vertragsnummer aus dem Feld PKW-Anbindung entfernen."},
    {"second_car_codes_13", 10, {{VERTRAGSNUMMER_PKW_ANBINDUNG, 5}, {TARIFGENERATION, 13}},
     "Zweitwagen-Rabatt nur für WKZ 3,14,24,30,31 und 127. Bitte Vertragsnummer aus dem Feld PKW-Anbindung entfernen."},
    {"second_car_number", 10, {{VERTRAGSNUMMER_PKW_ANBINDUNG, 5}, {WKZ_NORK, 127}},
     "Bitte geben Sie die richtige Vertragsnummer des PKW-Vertrages ein."},
    {"second_car_missing", 10, {{ZWEITWAGEN, 1}, {WKZ_NORK, 127}},
     "Zweitwagenregelung: Bitte geben Sie die Vertragsnummer des PKW-Vertrages ein."},
    {"second_car_holder_age", 10,
     {{ZWEITWAGEN, 1}, {VERTRAGSNUMMER_PKW_ANBINDUNG, 30000000000}, {WKZ_NORK, 127}, {ALTER_VN, 24}},
     "Bei der Zweitwagenregelung muss der Versicherungsnehmer mindestens 25 Jahre alt sein."},
    {"cubic_capacity", 10, {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 0}, {ANTRIEBSART, 1}}, kCubic},
    {"cubic_capacity_no_drive", 10, {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 0}, {ANTRIEBSART, 0}}, kCubic},
    {"full_other_deductible", 20, {{WKZ, 251}, {WKZ_NORK, 251}, {SSB_SLG, 987}},
     "Die ausgewählte Selbstbeteiligung ist für dieses Wagnis nicht möglich."},
};

// Empty on purpose: it only binds the row type to the parameterised test.
class Texts201210 : public ::testing::TestWithParam<text_case> {};

TEST_P(Texts201210, ReachedWithExactBytes) {
  const text_case& t = GetParam();
  const recorded r = run_2012(t.sparte, t.at_branch);
  // A reported text comes with code 21. Checking it as well as the message separates a refusal
  // from a run that merely left some text behind.
  EXPECT_EQ(r.code, 21);
  // The rows are UTF-8 but the model reports Windows-1252, so the expected text is converted
  // first: "ü" is the two bytes C3 BC here and the single byte FC in the message.
  EXPECT_EQ(r.message, cp1252(t.text));
}

// The row name becomes the test's suffix, so it must be unique and made of letters, digits and
// underscores, or GoogleTest rejects the suite.
INSTANTIATE_TEST_SUITE_P(Branch201210, Texts201210, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Branch201210, ChecksItDoesNotMake) {
  // Drive type 99 opens neither cubic-capacity check; no type-class check;
  // no statutory-cover check of driver protection.
  const recorded drive_99 = run_2012(10, {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 0}, {ANTRIEBSART, 99}});
  // Drive types 0 and 1 with the same zero capacity do bring up this text in the table above, so
  // the drive type alone makes the difference. Only the absence of the text is checked; the run
  // may end with another message.
  EXPECT_NE(drive_99.message, cp1252("Bitte geben Sie den Hubraum in ccm an.")) << drive_99.message;
  const recorded type_class = run_2012(10, {{WAGNISSTAeRKE_NORK, 30}});
  // Searching for the word instead of comparing a whole text catches a type-class message in
  // whatever wording.
  EXPECT_EQ(type_class.message.find("Typklasse"), std::string::npos) << type_class.message;
  // Module 187 with deductible 13 is the very pair that 10/2013 refuses (statutory_cover_15 in
  // branch_201310_test.cpp).
  const recorded statutory = run_2012(10, {{PRODUKTBAUSTEIN, 187}, {SSB_SLG, 13}});
  EXPECT_NE(statutory.message, cp1252("Die gesetzliche Deckung ist bei Fahrerschutz nicht zulässig."));
}

TEST(Branch201210Pinned, TheWorkshopForeignClaimsCheckReadsTheTariffBeforeItIsSet) {
  // With a workshop module chosen by input, the workshop tariff is still
  // its start value 0 when the check runs, so the check never fires.
  const recorded r = run_2012(10, {{KLAUSEL_AUSLANDSCHADENSCHUTZ, 1}, {PRODUKTBAUSTEIN, 184}, {PRODUKTBAUSTEIN_BUeNDEL, 185}});
  // This shows that the branch did derive the workshop tariff from module 184. Without it, the
  // missing text could just as well mean that the module has no workshop tariff.
  EXPECT_EQ(r[WERKSTATT_TARIF], 1);
  EXPECT_NE(r.message, cp1252("Der Auslandschadenschutz gilt nicht für Werkstatt-Tarif."));
}

TEST(Branch201210, UserCircleHasNoValue4) {
  EXPECT_EQ(run_2012(10, {{FAHRERKREIS, 2}})[NUTZERKREIS], 1);
  // Only the youngest woman's birth date is added, and that alone moves the circle from 1 to 2.
  const recorded female = run_2012(10, {{GEBURTSDATUM_JUeNGSTER_W, 19900101}});
  EXPECT_EQ(female[NUTZERKREIS], 2);
  EXPECT_EQ(female[FAKTOR_NUTZERKREIS], 1.2);  // no own factor for circle 2
}

TEST(Branch201210, AdjustmentFromItsTableAboveGeneration12) {
  // Both generation fields are raised together. The three lines of cover expect different factors,
  // 1.04, 1.02 and 1.03, so a lookup that ignored the line of cover would fail.
  const recorded g13 = run_2012(10, {{TARIFGENERATION, 13}, {TARIFGENERATION_NORK, 13}});
  EXPECT_EQ(g13[FAKTOR_ANPASSUNG], 1.04);
  EXPECT_EQ(run_2012(20, {{TARIFGENERATION, 13}, {TARIFGENERATION_NORK, 13}})[FAKTOR_ANPASSUNG], 1.02);
  EXPECT_EQ(run_2012(70, {{TARIFGENERATION, 13}, {TARIFGENERATION_NORK, 13}})[FAKTOR_ANPASSUNG], 1.03);
  // Without changes the car is of generation 12, which is not above the limit, so the factor stays
  // at 1.
  EXPECT_EQ(run_2012(10)[FAKTOR_ANPASSUNG], 1);
}

TEST(Branch201210, CompetitorDiscountIs095ForItsCodes) {
  EXPECT_EQ(run_2012(10, {{KONKURRENZVORVERSICHERER, 1}})[FAKTOR_KONKURRENZABWERBUNG], 0.95);
  EXPECT_EQ(run_2012(10, {{KONKURRENZVORVERSICHERER, 1}, {WKZ_NORK, 16}})[FAKTOR_KONKURRENZABWERBUNG], 0.95);
  // Code 452 is outside the discounted codes: the same previous insurer gives the neutral factor
  // 1.
  EXPECT_EQ(run_2012(10, {{KONKURRENZVORVERSICHERER, 1}, {WKZ_NORK, 452}})[FAKTOR_KONKURRENZABWERBUNG], 1);
}

TEST(Branch201210, OperationKindKeepsItsInput) {
  // Only TARIFGENERATION is raised here. TARIFGENERATION_NORK is left alone, since a value of 14
  // there can bring up the generation text (generation_above_13).
  const recorded r = run_2012(10, {{MITGLIEDSART, 1}, {BETRIEBSART, 7}, {TARIFGENERATION, 16}});
  EXPECT_EQ(r[BETRIEBSART], 7);
}

// The delivered deductible tables list no deductible for WKZ 3 and 127:
// these run 10/2012's rules with the own-damage deductible factor 1.
double deductible_one(const double* const*, uint8_t*, error_record*) { return 1; }
// Takes over everything from version_201210 but hides its lookup map with a copy in which two
// roles are replaced. All other roles still read the delivered tables, so only the deductible
// factor is artificial.
struct fixture_2012 : version_201210 {
  static constexpr version_lookups kLookups = kLookups201210.with({
      {role::vk_deductible, deductible_one}, {role::tk_deductible, deductible_one}});
};
recorded run_fixture_2012(double sparte, const change_list& changes) {
  hooks h;
  h.after_block = [&](int block, model_state& m) {
    if (block != kBeforeBranch) return;
    m.set(SPARTE, sparte);
    m.set(PRODUKT, 15);
    m.set(PRODUKTBAUSTEIN, 180);
    m.set(MITGLIEDSART, 61);
    for (const auto& [v, x] : changes) m.set(v, x);
    // The branch runs here, inside the hook, because only this instantiation uses the replaced
    // lookups. It must follow the loop above, or it would not see the changes, and precede the
    // reset of TARIF below.
    branch::run_branch<fixture_2012>(m);
    m.set(TARIF, 0);  // the registered branch must not run after it
  };
  // The contract still carries 201210, so the blocks up to the hook treat it as an ordinary
  // contract of this version.
  return call_recorded(version_car(201210, sparte), h);
}

TEST(Branch201210, FirmMotorcyclesAndValueFloor) {
  const change_list firm_motorcycle = {{MITGLIEDSART, 1}, {WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 500}};
  // The liability line does without the own-damage deductible, so the delivered tables suffice.
  // HUBRAUM 500 is needed because a capacity of 0 ends in the cubic-capacity text.
  EXPECT_EQ(run_2012(10, firm_motorcycle)[FAKTOR_WOHNEIGENTUM], 1.06);
  EXPECT_EQ(run_fixture_2012(70, firm_motorcycle)[FAKTOR_VN], 0.622);
  // The value of 15000 lies below the floor and comes back as 20000. The lookup below takes its
  // risk key from the result, so it uses the key the branch ended with.
  const recorded vk127 = run_fixture_2012(20, {{WKZ, 127}, {WKZ_NORK, 127}, {WAGNISSTAeRKE_NORK, 15000}});
  EXPECT_EQ(vk127[WAGNISSTAeRKE_NORK], 20000);
  const double factor = table_value("T_GrundBeitrag_VK_2012_10_Faktor",
                                    {{WKZ, 127}, {WAGNISSTAeRKE, vk127[WAGNISSTAeRKE]}});
  // The expected factor uses the raised value, not the input: a table factor of 6.5 gives 6.5 *
  // 20000 * 0.00001 = 1.3, where 15000 would give 0.975. A table factor of 0 gives the neutral 1.
  EXPECT_EQ(vk127[FAKTOR_MEHRWERT], factor > 0 ? factor * 20000 * 0.00001 : 1);  // not rounded
}

TEST(Branch201210, PartialCarsKeepTheSeasonalFactorOfTheCommonRules) {
  // The value 1.3 is set just before the branch and must come through it unchanged; 10/2013 sets 1
  // for this cover instead.
  EXPECT_EQ(run_2012(70, {{FAKTOR_SAISONKENNZ, 1.3}})[FAKTOR_SAISONKENNZ], 1.3);
}

TEST(Branch201210, OtherRisksReadTheMileageAndTariffGroupASecondTime) {
  const recorded vk = run_2012(20, {{WKZ, 251}, {WKZ_NORK, 251}, {FAHRLEISTUNG_NORK, 30000}});
  EXPECT_EQ(vk[FAKTOR_FAHRLEISTUNG], table_value("range_lookup_0301", {{WKZ, 251}, {FAHRLEISTUNG_NORK, 30000}}));
  // Same risk and mileage as above, but partial cover has its own mileage table, so the two covers
  // must not share one lookup.
  const recorded tk = run_2012(70, {{WKZ, 251}, {WKZ_NORK, 251}, {FAHRLEISTUNG_NORK, 30000}});
  EXPECT_EQ(tk[FAKTOR_FAHRLEISTUNG], table_value("range_lookup_0304", {{WKZ, 251}, {FAHRLEISTUNG_NORK, 30000}}));
  // The tariff group is read back from the result, so the test ties the factor to whichever group
  // the branch used and does not fix the group itself.
  EXPECT_EQ(tk[FAKTOR_TARIFGRUPPE],
            table_value("range_lookup_1144", {{WKZ_NORK, 251}, {TARIFGRUPPE_NORK, tk[TARIFGRUPPE_NORK]}}));
}

}  // namespace
}  // namespace tarvo_test
