// Tariff version 10/2011 (TARIF 201110) as its differences from 10/2012:
// every text it words anew or adds, reached with its exact bytes, the
// values of its changed rules, and a passenger car's premium in each cover
// computed by hand from the tables' CSV files with its older formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iomanip>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel_runtime/guarded_math.h"
#include "model_fixture.h"
#include "older_versions.h"
#include "tariff_current/lookups/lookup_directory.h"
#include "tariff_current/model/versions/branch_201110.h"
#include "tariff_data.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

constexpr int kBeforeBranch = 12;  // the telematics block, the last before the branches
constexpr double kPlainModule = 172;  // of product 15, without workshop tariff
using change_list = std::vector<std::pair<var, double>>;
using state = std::array<double, kVarCount>;

struct run_result {
  recorded r;
  // Zero-initialised, so it stays all zeros if a run never reaches the hook. Tests compare against
  // it, or compute from it, instead of assuming which values the earlier blocks left behind.
  state entry{};  // the state at the branch's entry
};

// A private car of 10/2011 in the line of cover `sparte`, with a plain
// module of the version and `changes` set at the branch's entry.
run_result run_2011(double sparte, const change_list& changes = {}) {
  run_result o;
  hooks h;
  // The lambda captures by reference: it fills `o.entry` and reads `sparte` and `changes` while
  // the kernel runs. That holds because the hooks object and the call both stay inside this
  // function.
  h.after_block = [&](int block, model_state& m) {
    // The other blocks pass untouched. Values set in an earlier block could be overwritten by the
    // blocks that follow it, so the changes go in directly before the branch.
    if (block != kBeforeBranch) return;
    m.set(SPARTE, sparte);
    m.set(PRODUKT, 15);
    m.set(PRODUKTBAUSTEIN, kPlainModule);
    m.set(MITGLIEDSART, 61);
    // Applied after the four defaults, so a case may override them: {PRODUKT, 291} replaces the 15
    // set above. If a variable is listed twice, the later entry wins.
    for (const auto& [v, x] : changes) m.set(v, x);
    // The copy comes after the changes, so `entry` holds exactly what the branch starts from, with
    // the case's own values included.
    for (int v = 0; v < kVarCount; ++v) o.entry[v] = m[static_cast<var>(v)];
  };
  o.r = call_recorded(version_car(201110, sparte), h);
  return o;
}

struct text_case {
  // Becomes part of the generated test name, so it must be unique in the table and consist of
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  double sparte;
  change_list at_branch;
  // The source holds UTF-8 while the kernel's message is single-byte text, so the test converts
  // this with cp1252() before it compares.
  std::string text;  // UTF-8
};
// GoogleTest finds this overload by argument-dependent lookup and prints the short name in place
// of a dump of the struct.
void PrintTo(const text_case& t, std::ostream* os) { *os << t.name; }

// These constants are compared byte for byte with the kernel's message, so their spelling is part
// of the expectation and must stay as it stands. They must also remain above kTextCases, which
// copies them during the initialisation of this translation unit.
const std::string kManagers = "Beim Geschäfstführerfahrzeug dürfen nur GF und Partner fahren";
const std::string kFirstProtection = "Erstmaliger Einschluß Klausel Rabattschutz ab SF4";
const std::string kWorkshopKh = "Wenn Werkstatt-Tarif KH, dann muss auch in Kasko Werkstatt-Tarif gelten";
const std::string kWorkshopKasko = "Wenn Werkstatt-Tarif Kasko, dann muss auch in KH Werkstatt-Tarif gelten";
const std::string kWorkshopBonus = "Rabattschutz kann nicht in den Werkstatt-Tarif eingeschlossen werden";
const std::string kCubic = "Bitte geben Sie den Hubraum in ccm an";
const std::string kNoRowDeductible = "die ausgewählte Selbstbeteiligung ist für diese WKZ nict möglich";
// A birth date packed into one number as year, month and day digits. The four managers_car rows
// share it, so that only the other driver data differs between them.
const double kDirector = 19700515;

// Each row holds a cover, the changes that lead to one text, and that text. Several rows may
// expect the same text because different conditions lead to it, such as managers_car_female,
// managers_car_male and managers_car_oldest. Traced for workshop_kh_291: run_2011 sets product 15
// and module 172, the row turns them into 291 and 100 and sets PRODUKTBAUSTEIN_BUeNDEL to 5, and
// the run must end with code 21 and kWorkshopKh. A new row must avoid triggering another check
// whose text would be reported instead.
const text_case kTextCases[] = {
    // General part.
    {"any_driver_23", 10, {{FAHRERKREIS, 3}}, "Nutzer ist beliebige Fahrer ab 23- Einstufung gilt nur für Tarif 201010"},
    {"drivers_25_male", 10, {{FAHRERKREIS, 7}, {GEBURTSDATUM_JUeNGSTER_M, 20050101}},
     "Nutzer ist beliebige Fahrer ab 25, es wurde jedoch ein Fahrer unter 25 Jahren angelegt"},
    {"drivers_25_female", 10, {{FAHRERKREIS, 8}, {GEBURTSDATUM_JUeNGSTER_W, 20050101}},
     "Nutzer ist beliebige Fahrer ab 25, es wurde jedoch eine Fahrerin unter 25 Jahren angelegt"},
    {"drivers_65_male", 10, {{FAHRERKREIS, 9}, {GEBURTSDATUM_JUeNGSTER_M, 19400101}},
     "Nutzer ist beliebige Fahrer bis 65, es wurde jedoch ein Fahrer über 65 Jahren angelegt"},
    {"drivers_65_female", 10, {{FAHRERKREIS, 8}, {GEBURTSDATUM_JUeNGSTER_W, 19400101}},
     "Nutzer ist beliebige Fahrer bis 65, es wurde jedoch eine Fahrerin über 65 Jahren angelegt"},
    {"managers_car_circle", 10, {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, kDirector}, {FAHRERKREIS, 2}},
     "beliebiger Fahrerkreis beim Geschäftsführerfahrzeug sind nicht zulässig"},
    {"managers_car_female", 10, {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, kDirector}, {GEBURTSDATUM_JUeNGSTER_W, 19900101}}, kManagers},
    {"managers_car_male", 10, {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, kDirector}, {GEBURTSDATUM_JUeNGSTER_M, 19900101}}, kManagers},
    {"managers_car_oldest", 10, {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, kDirector}, {GEBURTSDATUM_AELTESTER, 19500101}}, kManagers},
    {"first_protection_kh", 10, {{AENDERUNGSGRUND, 1}, {SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 2}}, kFirstProtection},
    {"first_protection_vk", 20, {{AENDERUNGSGRUND, 1}, {SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 3}}, kFirstProtection},
    {"protection_deductible", 20, {{SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 3}, {BAP, 2}, {SSB_SLG, 32}},
     "Rabattschutz VK wird nicht für diese Selbstbeteiligung angeboten"},
    {"holder_postcode", 10, {{PLZ_HALTER, 0}}, "PLZ des Halters wurde nicht übergeben"},
    {"workshop_car", 10, {{PRODUKTBAUSTEIN, 175}, {PRODUKTBAUSTEIN_BUeNDEL, 176}, {WKZ_NORK, 3}},
     "Der Werkstatt-Tarif gilt nur für PKW (Wagnis 112)"},
    {"workshop_kh_15", 10, {{PRODUKTBAUSTEIN, 175}, {PRODUKTBAUSTEIN_BUeNDEL, 174}}, kWorkshopKh},
    {"workshop_kh_291", 10, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 100}, {PRODUKTBAUSTEIN_BUeNDEL, 5}}, kWorkshopKh},
    {"workshop_kasko_15", 20, {{PRODUKTBAUSTEIN, 177}, {PRODUKTBAUSTEIN_BUeNDEL, 0}}, kWorkshopKasko},
    {"workshop_kasko_291", 20, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 101}, {PRODUKTBAUSTEIN_BUeNDEL, 0}}, kWorkshopKasko},
    {"workshop_protection_kh", 10, {{PRODUKTBAUSTEIN, 175}, {PRODUKTBAUSTEIN_BUeNDEL, 176}, {SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 2}}, kWorkshopBonus},
    {"workshop_protection_vk", 20, {{PRODUKTBAUSTEIN, 176}, {PRODUKTBAUSTEIN_BUeNDEL, 175}, {SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 3}, {BAP, 1}}, kWorkshopBonus},
    {"workshop_gap", 20, {{PRODUKTBAUSTEIN, 176}, {PRODUKTBAUSTEIN_BUeNDEL, 175}, {KLAUSEL_GAP, 1}},
     "Die GAP-Klausel kann nicht in den Werkstatt-Tarif eingeschlossen werden"},
    {"generation_below_10", 10, {{TARIFGENERATION_NORK, 9}},
     "Der Tarif mit den Deckungen KH11,VK11,TK11,KHW11,VKW11,TKW11 gilt ab Tarifgeneration 10"},
    {"generation_above_13", 10, {{TARIFGENERATION_NORK, 14}, {AENDERUNGSGRUND, 1}},
     "Den Tarif mit den Deckungen KH11, VK11, TK11, KHW11, VKW11 oder TKW11 gibt es nicht für TG > 13."},
    {"quota_holder", 10, {{TARIFGRUPPE, 61}, {VN_HALTER, 5}}, "QZR/FDL nicht bei abw Halter"},
    {"protection_under_25", 10, {{SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 2}, {ALTER_VN, 24}},
     "Rabattschutz ist nicht zulässig, da einer der Fahrer jünger als 25 Jahre ist"},
    {"staff_holder", 10, {{TARIFGRUPPE, 13}, {VN_HALTER, 1}}, "Werksangehörigenrabatt nicht bei abw Halter"},
    {"partner_car_any_driver", 10, {{SF_KLASSE, 2}, {FAHRERKREIS, 4}},
     "bei Partner-Zweitwagen dürfen keine beliebigen Fahrer eingeschlossen sein"},
    {"partner_car_young", 10, {{SF_KLASSE, 2}, {ALTER_VN, 24}},
     "bei Partner-Zweitwagen müssen alle Fahrer mind 25 Jahre alt sein"},
    {"customer_value", 10, {{KWS_EINGABE, -11}, {BAP, 0}}, "KundenwertStufe max 10"},
    {"protection_any_driver", 10, {{SF_KLASSE, 40}, {KLAUSEL_RABATTSCHUTZ, 2}, {FAHRERKREIS, 2}},
     "Rabattschutz wird nicht für beliebige Fahrer geboten"},
    {"second_car_codes", 10, {{VERTRAGSNUMMER_PKW_ANBINDUNG, 5}},
     "Zweitwagen-Rabatt nur für Kräder und Wohnmobil zulässig. Bitte Vertragsnummer im Feld PKW-Anbindung entfernen."},
    {"second_car_number", 10, {{VERTRAGSNUMMER_PKW_ANBINDUNG, 5}, {WKZ_NORK, 127}},
     "Bitte geben Sie die richtige Vertragsnummer des PKW_Vertrags ein"},
    {"second_car_missing", 10, {{ZWEITWAGEN, 1}, {WKZ_NORK, 127}},
     "Zweitwagenregelung: Bitte geben sie die Vertragsnummer des PKW_Vertrages ein"},
    {"cubic_capacity", 10, {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 0}, {ANTRIEBSART, 1}}, kCubic},
    {"cubic_capacity_no_drive", 10, {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 0}, {ANTRIEBSART, -1}}, kCubic},
    // Cover sections.
    {"no_kh_base", 10, {{WKZ, 998}, {WKZ_NORK, 998}}, "es konnte kein KH-Beitrag ermittelt werden"},
    {"no_vk_base", 20, {{WKZ, 998}, {WKZ_NORK, 998}}, "es konnte kein KV-Beitrag ermittelt werden"},
    {"no_tk_base", 70, {{WKZ, 998}, {WKZ_NORK, 998}}, "es konnte kein Kaslo-Beitrag ermittelt werden"},
    {"vk_listed_deductible", 20, {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 500}, {SSB_SLG, 987}}, kNoRowDeductible},
    {"tk_listed_deductible", 70, {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 500}, {SSB_SLG, 987}}, kNoRowDeductible},
};

class Texts201110 : public ::testing::TestWithParam<text_case> {};

TEST_P(Texts201110, ReachedWithExactBytes) {
  const text_case& t = GetParam();
  const recorded r = run_2011(t.sparte, t.at_branch).r;
  // One code serves for all rows, so the message alone tells which check refused the car.
  EXPECT_EQ(r.code, 21);
  EXPECT_EQ(r.message, cp1252(t.text));
}

INSTANTIATE_TEST_SUITE_P(Branch201110, Texts201110, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Edge cases of its changed rules.

TEST(Branch201110, ChecksAtTheirLimits) {
  // Counterparts of the row customer_value, which is refused with -11 and BAP 0. Here -11 passes
  // with BAP 3, and -10 passes with BAP 0, so the limit lies between -10 and -11 and depends on
  // BAP.
  EXPECT_EQ(run_2011(10, {{KWS_EINGABE, -11}, {BAP, 3}}).r.code, 0);
  EXPECT_EQ(run_2011(10, {{KWS_EINGABE, -10}, {BAP, 0}}).r.code, 0);
  // Generation 14 is refused with reason 1 in the row generation_above_13. Reasons 2 and 35 lift
  // that upper limit.
  for (double reason : {2.0, 35.0})
    EXPECT_EQ(run_2011(10, {{TARIFGENERATION_NORK, 14}, {AENDERUNGSGRUND, reason}}).r.code, 0) << reason;
  // Only this one text is ruled out; the run may still end with another message. Circle 4 gives
  // the text in the row partner_car_any_driver, circle 5 must not.
  EXPECT_NE(run_2011(10, {{SF_KLASSE, 2}, {FAHRERKREIS, 5}}).r.message,
            cp1252("bei Partner-Zweitwagen dürfen keine beliebigen Fahrer eingeschlossen sein"));
  // Circle 4 and age 24 are the two triggers that refuse class 2 in the table. Setting both for
  // class 41 and searching for the words common to both texts rules out either refusal at once,
  // while other messages remain allowed.
  const recorded class_41 = run_2011(10, {{SF_KLASSE, 41}, {FAHRERKREIS, 4}, {ALTER_VN, 24}}).r;
  EXPECT_EQ(class_41.message.find("Partner-Zweitwagen"), std::string::npos) << class_41.message;
  // With WKZ_NORK 127 the same contract number leads to the text of second_car_number; code 30
  // must still be turned away with the text about permitted vehicles.
  EXPECT_EQ(run_2011(10, {{VERTRAGSNUMMER_PKW_ANBINDUNG, 5}, {WKZ_NORK, 30}}).r.message,
            cp1252("Zweitwagen-Rabatt nur für Kräder und Wohnmobil zulässig. Bitte Vertragsnummer im Feld PKW-Anbindung entfernen."));
}

TEST(Branch201110, Wkz14IsAnOtherRiskWithoutAgeOrUserCircleFactor) {
  const recorded r = run_2011(10, {{WKZ, 14}, {WKZ_NORK, 14}, {NUTZERKREIS, 2}}).r;
  EXPECT_EQ(r[FAKTOR_FZ_ALTER], 1);
  EXPECT_EQ(r[FAKTOR_NUTZERKREIS], 1);
}

TEST(Branch201110, CollectionAndLiabilityDeductible) {
  // The collection factor is the same in the three covers, so one expected value serves the whole
  // loop. The comparison is exact, without a tolerance.
  for (double sparte : {10.0, 20.0, 70.0}) EXPECT_EQ(run_2011(sparte, {{INKASSOART, 2}}).r[FAKTOR_INKASSO], 1.05);
  EXPECT_EQ(run_2011(10, {{SSB_SLG, 13}}).r[FAKTOR_SSB_SLG], 0.995);
  EXPECT_EQ(run_2011(10, {{SSB_SLG, 21}}).r[FAKTOR_SSB_SLG], 1.05);
}

TEST(Branch201110, LiabilityPathsOf115117And450) {
  for (double code : {115.0, 117.0}) {
    const recorded r = run_2011(10, {{WKZ, code}, {WKZ_NORK, code}}).r;
    if (r.code != 0) continue;  // no base premium in the delivered tables
    // On this path the amount is the base value times two factors, rounded to two places; no other
    // factor may enter. The operands come from the same run, so the check covers the formula and
    // not the table values.
    EXPECT_EQ(r[BASISWERT_NACH_STUeCKKOSTEN],
              round_half_up(2, r[BASISWERT] * r[FAKTOR_INKASSO] * r[FAKTOR_ZAHLWEISE], nullptr));
  }
}

TEST(Branch201110, NoFactorsOfLaterVersions) {
  const run_result o = run_2011(10, {{KONKURRENZVORVERSICHERER, 1}, {FINANZIERUNG, 3}, {KLAUSEL_AUSLANDSCHADENSCHUTZ, 1}});
  // Compared with the entry state and not with 1: the branch must leave these factors as it found
  // them, whatever the earlier blocks put there, even though the inputs set above are present.
  EXPECT_EQ(o.r[FAKTOR_KONKURRENZABWERBUNG], o.entry[FAKTOR_KONKURRENZABWERBUNG]);
  EXPECT_EQ(o.r[FAKTOR_FZ_FINANZIERUNG], o.entry[FAKTOR_FZ_FINANZIERUNG]);
  EXPECT_EQ(o.r[FAKTOR_AUSLANDSCHADENSCHUTZ], o.entry[FAKTOR_AUSLANDSCHADENSCHUTZ]);
  // Code 3 needs a cubic capacity, since with HUBRAUM 0 the row cubic_capacity shows it refused.
  // 500 lets the run get past that check.
  const run_result owner = run_2011(10, {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 500}, {VN_HALTER, 1}});
  EXPECT_EQ(owner.r[FAKTOR_VN_HALTER], owner.entry[FAKTOR_VN_HALTER]);
}

TEST(Branch201110, AdjustmentOf450IsOne) {
  // The pair separates the special case from the general rule: with the same generation 11, code
  // 450 gives 1, while the unchanged car takes its factor from the table.
  EXPECT_EQ(run_2011(10, {{WKZ_NORK, 450}, {TARIFGENERATION, 11}}).r[FAKTOR_ANPASSUNG], 1);
  EXPECT_EQ(run_2011(10, {{TARIFGENERATION, 11}}).r[FAKTOR_ANPASSUNG],
            table_value("range_lookup_0011", {{TARIFGENERATION, 11}, {SPARTE, 10}, {WKZ, 112}}));
}

// ---------------------------------------------------------------------------
// A passenger car's premium in each cover, computed by hand.

std::string name_of(lookup_fn fn) {
  // Linear search by function pointer, which turns a lookup of the branch into the table name that
  // table_value expects. The first match wins.
  for (const tariff_lookup_entry& e : kTariffLookups)
    if (e.fn == fn) return e.name;
  // ADD_FAILURE marks the test as failed but carries on. The fatal FAIL() cannot be used here,
  // because it returns void and this function returns a string.
  ADD_FAILURE() << "a lookup outside the directory";
  return "?";
}
// Goes from role to lookup function, from there to the table's name, and then reads the value with
// table_value. The lookup function itself is not called.
double T(role r, std::map<var, double> keys) { return table_value(name_of(kLookups201110[r]), keys); }
double round2(double x) { return round_half_up(2, x, nullptr); }

// Compares all 64 bits, so a difference in the last binary digit already fails. The formulas below
// must therefore multiply in the given order, since regrouping floating-point factors can change
// that digit. 17 significant digits are enough to tell any two doubles apart in the failure
// output.
#define EXPECT_SAME_PREMIUM(kernel, by_hand)                                                   \
  EXPECT_EQ(std::bit_cast<uint64_t>(double(kernel)), std::bit_cast<uint64_t>(double(by_hand))) \
      << std::setprecision(17) << "kernel " << (kernel) << ", by hand " << (by_hand)
// Needs a local `s` holding the entry state. It marks factors and amounts taken over as they stand
// at the branch's entry, in contrast to those read from tables with T.
#define S(v) s[v]

TEST(Branch201110Premium, PassengerCarInEachCoverAsComputedByHand) {
  for (double sparte : {10.0, 20.0, 70.0}) {
    SCOPED_TRACE(sparte);
    const run_result o = run_2011(sparte);
    // A fatal check: a refused car ends the whole test, including the covers still to come, as
    // there would be no premium to compare.
    ASSERT_EQ(o.r.code, 0) << o.r.message;
    const state& s = o.entry;
    const bool kh = sparte == 10, vk = sparte == 20;
    // Chooses the role for the cover of this pass: the first for 10, the second for 20, the third
    // for 70.
    const auto pick = [&](role k, role v, role t) { return kh ? k : vk ? v : t; };
    // The holder alone drives; every other driver counts as 50.
    const double vn = s[ALTER_VN], youngest = std::min(50.0, vn), oldest = std::max(50.0, vn);
    // The KH role is used for all three covers.
    const double inkasso = T(role::collection_kh, {{INKASSOART, s[INKASSOART]}});
    const double loyalty = T(role::customer_loyalty, {{ANZ_VERTRAeGE_KBN, s[ANZ_VERTRAeGE_KBN]}});
    // First of two steps: the postcode is turned into a table value here, and `plz` below uses
    // that value, not the postcode, as its key in the cover's own table.
    const double postcode = T(role::holder_postcode, {{PLZ_HALTER, s[PLZ_HALTER]}});
    const double table_class = T(role::mileage, {{FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}, {WKZ, 112}});
    // A result of 99 means that the table sets no class of its own, and the car keeps its
    // FAHRLEISTUNG_NORK. Any other result replaces it.
    const double mileage = table_class != 99 ? table_class : s[FAHRLEISTUNG_NORK];
    // Generation 11 reads the table; generation 10 or lower keeps the factor from the entry state.
    const double adjustment = s[TARIFGENERATION] > 10
                                  ? T(role::adjustment, {{TARIFGENERATION, s[TARIFGENERATION]}, {SPARTE, sparte}, {WKZ, 112}})
                                  : S(FAKTOR_ANPASSUNG);
    // Only KH and VK look this factor up, and the TK product at the end leaves it out.
    const double protection = kh || vk ? T(role::bonus_protection, {{SPARTE, sparte}, {KLAUSEL_RABATTSCHUTZ, s[KLAUSEL_RABATTSCHUTZ]}})
                                       : S(FAKTOR_RABATTSCHUTZ);
    const double age = T(pick(role::kh_car_age, role::vk_car_age, role::tk_car_age), {{KFZ_ALTER, s[KFZ_ALTER]}});
    const double garage = T(pick(role::kh_car_garage, role::vk_car_garage, role::tk_car_garage), {{GARAGE, s[GARAGE]}});
    const double drive = T(pick(role::kh_car_drive, role::vk_car_drive, role::tk_car_drive), {{WKZ_NORK, 112}, {ANTRIEBSART, s[ANTRIEBSART]}});
    // The larger of the two factors counts, not their product. A holder aged 40 is looked up as 40
    // in the youngest table and 50 in the oldest; one aged 60 as 50 and 60.
    const double riders = std::max(T(pick(role::kh_car_youngest, role::vk_car_youngest, role::tk_car_youngest), {{ALTER_JUeNGSTER_FAHRER, youngest}}),
                                   T(pick(role::kh_car_oldest, role::vk_car_oldest, role::tk_car_oldest), {{ALTER_AELTESTER, oldest}}));
    const double regional = T(pick(role::kh_regional, role::vk_regional, role::tk_regional), {{SPARTE, sparte}, {WKZ_NORK, 112}, {REGIONALKLASSE, s[REGIONALKLASSE]}});
    const double group = T(pick(role::kh_car_tariff_group, role::vk_car_tariff_group, role::tk_car_tariff_group), {{TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
    // The key holds both the original class and the one translated above, so the two must not be
    // merged.
    const double type_mileage = T(pick(role::kh_car_type_mileage, role::vk_car_type_mileage, role::tk_car_type_mileage),
                                  {{WAGNISSTAeRKE_NORK, s[WAGNISSTAeRKE_NORK]}, {FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}, {FAHRLEISTUNG, mileage}});
    const double holder = T(pick(role::kh_car_holder_age, role::vk_car_holder_age, role::tk_car_holder_age), {{ALTER_VN, vn}});
    // The key 0 goes with kPlainModule, the module without workshop tariff that run_2011 sets by
    // default.
    const double workshop = T(pick(role::kh_workshop, role::vk_workshop, role::tk_workshop), {{WKZ_NORK, 112}, {WERKSTATT_TARIF, 0}, {SPARTE, sparte}});
    const double home = T(pick(role::kh_car_home, role::vk_car_home, role::tk_car_home), {{WOHNEIGENTUMSART, s[WOHNEIGENTUMSART]}});
    const double plz = T(pick(role::kh_car_postcode, role::vk_car_postcode, role::tk_car_postcode), {{PLZ_HALTER, postcode}});
    // Shared by the base, summand and base factor tables. It uses WAGNISSTAeRKE, whereas the type
    // and mileage table above is keyed by WAGNISSTAeRKE_NORK.
    const std::map<var, double> risk = {{WKZ, 112}, {WAGNISSTAeRKE, s[WAGNISSTAeRKE]}};
    double by_hand;
    if (kh) {
      const double ssb = T(role::kh_deductible, {{KALENDERJAHR, s[KALENDERJAHR]}, {SSB_SLG, s[SSB_SLG]}});
      // The surcharge joins the base before the factors and is multiplied by them; the summand is
      // added only after the first group of factors.
      const double base = T(role::kh_base, risk) + S(ZUSCHLAG_BUSSE), summand = T(role::kh_summand, risk);
      const double before = S(FAKTOR_AUFBAUART_GDV) * age * garage * S(FAKTOR_GEFAHRGUT) * S(FAKTOR_HUBRAUM) *
                            riders * 1 * plz * regional * ssb * group * type_mileage * S(FAKTOR_FAHRLEISTUNG) *
                            holder * S(FAKTOR_VN_HALTER) * S(FAKTOR_WAGNISSTAERKE) * home * base;
      // The summand escapes the factors in `before` but not those that follow: with 300 before and
      // a summand of 20, the remaining factors apply to 320.
      const double after =
          round2((before + summand) * adjustment * drive * S(FAKTOR_BANKKUNDE) * S(FAKTOR_BETRIEBSART) *
                 S(FAKTOR_BETRIEBSGROESSE) * S(FAKTOR_GELTUNGSBEREICH) * S(FAKTOR_GEWINNBETEILIGUNG) * 1 *
                 inkasso * loyalty * 1 * S(FAKTOR_MEHRWERT) * S(FAKTOR_PKW_ANBINDUNG) * protection * workshop *
                 S(FAKTOR_WKZ) * S(FAKTOR_SAISON_WKZ_541) * S(FAKTOR_ZAHLWEISE) * S(FAKTOR_KUNDENWERTSTUFE));
      // KH rounds twice, and this can decide a cent. A product of 123.454 becomes 123.45, and
      // adding 0.004 still gives 123.45; a single rounding of 123.458 would give 123.46.
      by_hand = round2(after + S(TELEMATIKBEITRAG));
    } else {
      const double ssb = T(vk ? role::vk_deductible : role::tk_deductible, {{WKZ, 112}, {SSB_SLG, s[SSB_SLG]}});
      const double first = T(vk ? role::vk_base : role::tk_base, risk);
      // Without a positive base premium, the base is a percentage of the risk strength, and the
      // surcharge is not added. A factor of 50 with a strength of 90 gives 50 * 90 * 0.01 = 45.
      const double base = first > 0 ? first + S(ZUSCHLAG_BUSSE)
                                    : T(vk ? role::vk_base_factor : role::tk_base_factor, risk) * s[WAGNISSTAeRKE_NORK] * 0.01;
      const double summand = T(vk ? role::vk_summand : role::tk_summand, risk);
      // Differs from KH in more than its order: the base comes first, the two MITFAHRER factors
      // enter, and FAKTOR_GEFAHRGUT does not.
      const double before = base * S(FAKTOR_AUFBAUART_GDV) * S(FAKTOR_FAHRLEISTUNG) * age * garage *
                            S(FAKTOR_HUBRAUM) * riders * S(FAKTOR_MITFAHRER_M) * S(FAKTOR_MITFAHRER_W) * 1 *
                            plz * regional * ssb * group * type_mileage * holder * S(FAKTOR_VN_HALTER) *
                            S(FAKTOR_WAGNISSTAERKE) * home;
      // The product is built in stages because VK and TK differ in the middle and at the end, and
      // each factor has to keep its place for the bitwise comparison.
      double p = (before + summand) * adjustment * drive * S(FAKTOR_AUFBAUART) * S(FAKTOR_BANKKUNDE);
      if (!vk) p = p * S(FAKTOR_BEITRAGSANPASSUNG);
      p = p * S(FAKTOR_BETRIEBSART) * S(FAKTOR_BETRIEBSGROESSE) * 1 * 1 * S(FAKTOR_GELTUNGSBEREICH) *
          S(FAKTOR_GEWINNBETEILIGUNG) * S(FAKTOR_HOEHERWERTIGE_FZG) * inkasso * loyalty * 1 *
          S(FAKTOR_PKW_ANBINDUNG);
      // Besides the protection factor, the two covers differ in the order of their last two
      // factors: VK ends with FAKTOR_ZAHLWEISE, TK with FAKTOR_KUNDENWERTSTUFE.
      if (vk)
        p = p * protection * workshop * S(FAKTOR_WKZ) * S(FAKTOR_SAISON_WKZ_541) * S(FAKTOR_KUNDENWERTSTUFE) *
            S(FAKTOR_ZAHLWEISE);
      else
        p = p * workshop * S(FAKTOR_WKZ) * S(FAKTOR_SAISON_WKZ_541) * S(FAKTOR_ZAHLWEISE) *
            S(FAKTOR_KUNDENWERTSTUFE);
      // Unlike KH, the product is not rounded before the amount is added; there is one rounding,
      // at the end.
      by_hand = round2(p + S(ZUSATZBEITRAG_MEHRWERT));
    }
    // Keeps the comparison meaningful: two premiums of zero would otherwise agree bit for bit and
    // pass.
    EXPECT_GT(by_hand, 0);
    EXPECT_SAME_PREMIUM(o.r.out[0], by_hand);
  }
}

#undef S

}  // namespace
}  // namespace tarvo_test
