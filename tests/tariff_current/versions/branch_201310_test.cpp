// Tariff version 10/2013 (TARIF 201310) as its differences from 10/2015:
// every text it adds or changes reached with its exact bytes, the texts of
// 10/2015 it no longer reports, its changed rules' values, and a passenger
// car's premium in each cover computed by hand from the tables' CSV files;
// the same premium for 10/2012, whose texts and rules are tested beside.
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
#include "older_versions.h"
#include "tariff_current/lookups/lookup_directory.h"
#include "tariff_current/model/versions/branch_201210.h"
#include "tariff_current/model/versions/branch_201310.h"
#include "tariff_data.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

// Both run_2013 and rate act when this block has finished: the first to write test values, the
// second also to copy the state that the hand calculation starts from.
constexpr int kBeforeBranch = 12;  // the telematics block, the last before the branches
using change_list = std::vector<std::pair<var, double>>;

// A private car of 10/2013 in the line of cover `sparte`, set at the
// branch's entry with `changes` (the delivered line-of-cover table need not
// map a module of the version to every line).
recorded run_2013(double sparte, const change_list& changes = {}, const change_list& input = {}) {
  contract c = version_car(201310, sparte);
  for (const auto& [v, x] : input) c.set(v, x);
  hooks h;
  h.after_block = [&](int block, model_state& m) {
    if (block != kBeforeBranch) return;
    m.set(SPARTE, sparte);
    // Unlike the 10/2012 helper, this one sets no product or module. A row whose check depends on
    // them has to name both PRODUKT and PRODUKTBAUSTEIN itself. Changes come after SPARTE and in
    // list order, so a later entry wins.
    for (const auto& [v, x] : changes) m.set(v, x);
  };
  return call_recorded(c, h);
}

// ---------------------------------------------------------------------------
// Texts it adds or changes.

struct text_case {
  const char* name;
  double sparte;
  // Applied after the earlier blocks, so these values reach the branch even where a block would
  // have derived something else from the contract.
  change_list at_branch;
  std::string text;  // UTF-8
};
// Keeps GoogleTest from printing the row as raw bytes; the name is enough to find it.
void PrintTo(const text_case& t, std::ostream* os) { *os << t.name; }

// The two workshop texts are worded exactly as in 10/2012; only the module numbers that trigger
// them differ, 194 here against 184 there for product 15.
const std::string kWorkshopKh = "Wenn Werkstatt-Tarif KH, dann muss auch in Kasko Werkstatt-Tarif gelten.";
const std::string kWorkshopKasko = "Wenn Kasko Werkstatt-Tarif, dann muss auch in KH Werkstatt-Tarif gelten.";
const std::string kStatutory = "Die gesetzliche Deckung ist bei Fahrerschutz nicht zulässig.";

// Where a check depends on the product, both products have a row, since their modules are numbered
// separately: liability with workshop tariff is 194 under product 15 and 119 under 291. A bundle
// of 0 brings up the workshop text only on the own-damage side; for liability module 194 it
// passes, as PassesWhat2015Rejects shows.
const text_case kTextCases[] = {
    {"statutory_cover_15", 10, {{PRODUKT, 15}, {PRODUKTBAUSTEIN, 187}, {SSB_SLG, 13}}, kStatutory},
    {"statutory_cover_15_protection", 10, {{PRODUKT, 15}, {PRODUKTBAUSTEIN, 197}, {SSB_SLG, 13}}, kStatutory},
    {"statutory_cover_291", 10, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 112}, {SSB_SLG, 13}}, kStatutory},
    {"statutory_cover_291_protection", 10, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 122}, {SSB_SLG, 13}}, kStatutory},
    {"foreign_claims_cars_only", 10, {{KLAUSEL_AUSLANDSCHADENSCHUTZ, 1}, {WKZ_NORK, 115}},
     "Der Auslandschadenschutz gilt nur für PKW."},
    {"driver_protection_cars_only", 10, {{PRODUKT, 15}, {PRODUKTBAUSTEIN, 197}, {WKZ_NORK, 115}},
     "Der Fahrerschutz gilt nur für PKW. (WKZ 112)"},
    {"workshop_kh_15", 10, {{PRODUKT, 15}, {PRODUKTBAUSTEIN, 194}, {PRODUKTBAUSTEIN_BUeNDEL, 193}}, kWorkshopKh},
    {"workshop_kh_291", 10, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 119}, {PRODUKTBAUSTEIN_BUeNDEL, 5}}, kWorkshopKh},
    {"workshop_kasko_15", 20, {{PRODUKT, 15}, {PRODUKTBAUSTEIN, 196}, {PRODUKTBAUSTEIN_BUeNDEL, 0}}, kWorkshopKasko},
    {"workshop_kasko_291", 20, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 120}, {PRODUKTBAUSTEIN_BUeNDEL, 0}}, kWorkshopKasko},
    {"generation", 10, {{TARIFGENERATION_NORK, 13}},
     "Der Tarif mit den Deckungen KH13, VK13, TK13, KHW13, VKW13, TKW13, KHFS13 gilt ab Tarifgeneration 14."},
    {"partial_listed_deductible", 70, {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 500}, {SSB_SLG, 987}},
     "Die ausgewählte Selbstbeteiligung ist für diese WKZ nicht zugelassen."},
};

// Holds no state; every case builds its own contract through run_2013.
class Texts201310 : public ::testing::TestWithParam<text_case> {};

TEST_P(Texts201310, ReachedWithExactBytes) {
  const text_case& t = GetParam();
  const recorded r = run_2013(t.sparte, t.at_branch);
  EXPECT_EQ(r.code, 21);
  // The whole message is compared after conversion from UTF-8 to Windows-1252, so a wrong umlaut
  // byte or a missing full stop fails.
  EXPECT_EQ(r.message, cp1252(t.text));
}

// Row names end up in the test names and therefore have to be unique identifiers without spaces or
// hyphens.
INSTANTIATE_TEST_SUITE_P(Branch201310, Texts201310, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts of 10/2015 that 10/2013 does not report for the same contract.
TEST(Branch201310, PassesWhat2015Rejects) {
  // A row has no expected text, because each one is held against the full list of refused texts
  // below.
  struct row {
    const char* name;
    double sparte;
    change_list at_branch;
  };
  // The values are picked to break the 10/2015 rules: a car aged 5 is under the 20 years for
  // youngtimers, while the next row's age of 25 passes that limit so that its 20000 km meets the
  // 10.000 km one.
  const row rows[] = {
      {"driver_circle_9", 10, {{MITGLIEDSART, 61}, {FAHRERKREIS, 9}}},
      {"youngtimer_age", 10, {{WKZ_NORK, 115}, {KFZ_ALTER, 5}}},
      {"youngtimer_mileage", 10, {{WKZ_NORK, 115}, {KFZ_ALTER, 25}, {FAHRLEISTUNG, 20000}}},
      {"generation_14", 10, {{TARIFGENERATION_NORK, 14}}},
      {"old_modules", 10, {{PRODUKT, 15}, {PRODUKTBAUSTEIN, 170}}},
      {"workshop_without_bundle", 10, {{PRODUKT, 15}, {PRODUKTBAUSTEIN, 194}, {PRODUKTBAUSTEIN_BUeNDEL, 0}}},
      {"partial_car_deductible", 70, {{SSB_SLG, 987}}},
  };
  // Texts with umlauts go through cp1252. The plain ASCII ones have the same bytes in both
  // encodings and are compared as they stand.
  const std::string refused[] = {
      cp1252("Bitte gültigen Fahrerkreis auswählen."),
      cp1252("Youngtimer müssen mindestens 20 Jahre alt sein, Oldtimer 30 Jahre."),
      cp1252("Die jährliche Fahrleistung für Youngtimer beträgt maximal 10.000 km."),
      "Bitte Produktbausteine des aktuellen Tarifs verwenden.",
      "Diese Selbstbeteiligung wird nicht angeboten.",
      cp1252(kWorkshopKh),
  };
  for (const row& r : rows) {
    const recorded out = run_2013(r.sparte, r.at_branch);
    // Seven rows against six texts make 42 comparisons. They prove only that none of these texts
    // appears; the code is not checked, so a row may still end with a different message.
    for (const std::string& text : refused) EXPECT_NE(out.message, text) << r.name;
  }
}

TEST(Branch201310Pinned, TheWorkshopForeignClaimsCheckReadsTheTariffBeforeItIsSet) {
  // The workshop tariff of the module is set after the check, which still
  // sees the start value 0: a workshop module with foreign-claims cover passes.
  const recorded r = run_2013(10, {{PRODUKT, 15}, {PRODUKTBAUSTEIN, 194}, {PRODUKTBAUSTEIN_BUeNDEL, 195},
                                   {KLAUSEL_AUSLANDSCHADENSCHUTZ, 1}});
  // The module did switch the workshop tariff on by the end of the run, so the missing text comes
  // from the order of the steps and not from a wrong module number.
  EXPECT_EQ(r[WERKSTATT_TARIF], 1);
  EXPECT_NE(r.message, "Der Auslandschadenschutz gilt nicht im Werkstatt-Tarif.");
  // Set before the branch, the same value makes it fire.
  EXPECT_EQ(run_2013(10, {{WERKSTATT_TARIF, 1}, {KLAUSEL_AUSLANDSCHADENSCHUTZ, 1}}).message,
            "Der Auslandschadenschutz gilt nicht im Werkstatt-Tarif.");
}

// ---------------------------------------------------------------------------
// Values of its changed rules.

TEST(Branch201310, UserCircleDoesNotReadTheAccompaniedDriver) {
  // An accompanied driver is fully described here, with birth date and sex, and the circle must
  // still come out as 1.
  const recorded r = run_2013(10, {{MITGLIEDSART, 61}, {GEBURTSDATUM_BEGLEITETESFAHREN, 20040101}, {GESCHLECHT_BFA, 1}});
  EXPECT_EQ(r[NUTZERKREIS], 1);
}

TEST(Branch201310, CompetitorDiscountByGeneration) {
  // The step lies between 15 and 16; 17 is included to show that the factor does not change again
  // there.
  const std::pair<double, double> rows[] = {{15, 0.95}, {16, 0.9}, {17, 0.9}};
  for (const auto& [generation, factor] : rows) {
    const recorded r = run_2013(10, {{KONKURRENZVORVERSICHERER, 1}, {TARIFGENERATION_NORK, generation}});
    EXPECT_EQ(r[FAKTOR_KONKURRENZABWERBUNG], factor) << generation;
  }
}

TEST(Branch201310, AdjustmentOfCarsBelowGeneration17HasItsOwnTable) {
  for (double generation : {15.0, 16.0, 17.0}) {
    const recorded r = run_2013(20, {{TARIFGENERATION_NORK, generation}});
    // Generations 15 and 16 read a table keyed by generation and line of cover. Generation 17
    // reads another that also needs the WKZ, here 112.
    const double expected =
        generation < 17 ? table_value("range_lookup_0047", {{TARIFGENERATION_NORK, generation}, {SPARTE, 20}})
                        : table_value("range_lookup_0048", {{TARIFGENERATION_NORK, generation}, {SPARTE, 20}, {WKZ, 112}});
    EXPECT_EQ(r[FAKTOR_ANPASSUNG], expected) << generation;
  }
  // Generation 15 is the one the tables raise.
  EXPECT_EQ(run_2013(20, {{TARIFGENERATION_NORK, 15}})[FAKTOR_ANPASSUNG], 1.08);
}

TEST(Branch201310, BasePremiumsBy2015TablesFromGeneration17) {
  for (double generation : {16.0, 17.0}) {
    const recorded r = run_2013(10, {{TARIFGENERATION_NORK, generation}});
    // Stops here if the contract was refused, since the base values below mean something only for
    // a rated contract.
    ASSERT_EQ(r.code, 0) << r.message;
    const std::map<var, double> risk = {{WKZ, r[WKZ]}, {WAGNISSTAeRKE, r[WAGNISSTAeRKE]}};
    // The switch is at 17 inclusive: 16 reads the 10/2013 table, 17 the 05/2015 one. The two names
    // also differ in the capital B, which has to be kept because the name selects the table.
    const char* table = generation >= 17 ? "T_Grundbeitrag_KH_2015_05" : "T_GrundBeitrag_KH_2013_10";
    // The table name is completed with the column, so generation 16 looks up
    // T_GrundBeitrag_KH_2013_10_Grundbeitrag here and the _Summand column of the same table below.
    EXPECT_EQ(r[BASISWERT], table_value(std::string(table) + "_Grundbeitrag", risk)) << generation;
    EXPECT_EQ(r[SUMMAND], table_value(std::string(table) + "_Summand", risk)) << generation;
  }
}

TEST(Branch201310, Wkz115IsPricedOnItsBasePremiumAlone) {
  const recorded r = run_2013(10, {{WKZ_NORK, 115}, {KFZ_ALTER, 5}});
  ASSERT_EQ(r.code, 0) << r.message;
  // Only collection and WKZ factors act on the base premium, and the product is rounded to two
  // places. A summand or any other factor different from 1 entering the rule would break the
  // equality.
  EXPECT_EQ(r[BASISWERT_NACH_STUeCKKOSTEN],
            round_half_up(2, r[BASISWERT] * r[FAKTOR_INKASSO] * r[FAKTOR_WKZ], nullptr));
}

TEST(Branch201310, ContractWorkSurchargeOnlyFor451WithBap4Or5) {
  // Varies only BAP, so the ratios below isolate its effect on the contract-work factor.
  const auto factor = [](double bap) {
    return run_2013(10, {{WKZ, 451}, {WKZ_NORK, 451}, {LOHNAUFTRAGSFAHRTEN, 1}, {BAP, bap}})[FAKTOR_LOHNAUFTRAGSFAHRTEN];
  };
  // The surcharge multiplies the ordinary factor: 1.15 * 1.5 = 1.725 for BAP 4 and 5. The check
  // for BAP 7 below fixes the 1.15 that both ratios rest on.
  EXPECT_EQ(factor(4), factor(7) * 1.5);
  EXPECT_EQ(factor(5), factor(7) * 1.5);
  EXPECT_EQ(factor(7), 1.15);
}

TEST(Branch201310, PartialCarWithAnUnlistedDeductibleStartsFromTheSummand) {
  const recorded r = run_2013(70, {{SSB_SLG, 987}});
  ASSERT_EQ(r.code, 0) << r.message;
  // An unlisted deductible is no refusal for a car, unlike for WKZ 3 in the table of texts. Its
  // factor is 0, which makes the whole product before the summand 0, so that only the summand is
  // carried into the later factors.
  EXPECT_EQ(r[FAKTOR_SSB_SLG], 0);
  EXPECT_EQ(r[BASISWERT_VOR_STUeCKKOSTEN], 0);
}

// ---------------------------------------------------------------------------
// A passenger car's premium in each cover, computed by hand.

std::string name_of(lookup_fn fn) {
  // Searches the directory by function address, because the version maps hold functions while the
  // CSV files are found by name.
  for (const tariff_lookup_entry& e : kTariffLookups)
    if (e.fn == fn) return e.name;
  // Records a failure without stopping, as a function returning a value cannot use the ASSERT
  // macros. The "?" that follows only keeps the caller going.
  ADD_FAILURE() << "a lookup outside the directory";
  return "?";
}
// What a version's passenger-car premium depends on besides its map.
struct premium_version {
  double tarif;
  // Points to a map with static storage, as a constexpr object requires; nothing here owns or
  // frees it.
  const version_lookups* map;
  double plain_module;        // of product 15, without workshop tariff
  bool base_by_generation;    // 10/2013: the 05/2015 base tables from generation 17
  bool tk_season_one;         // 10/2013: the partial cover sets the seasonal factor 1
  bool bonus_protection_table;  // 10/2012: the factor from its table for every clause
};
// The flags follow the trailing comments above in order: 10/2013 takes the newer base tables and a
// partial-cover season of 1, 10/2012 takes neither but reads bonus protection from its table.
constexpr premium_version k2013 = {201310, &kLookups201310, 191, true, true, false};
constexpr premium_version k2012 = {201210, &kLookups201210, 180, false, false, true};
// Shared state behind T: car_premium_by_hand must point it at the version's map before the first
// lookup, or T would read the tables of the version tested before.
const version_lookups* g_map = &kLookups201310;
// Goes from role to function to name and then to the CSV value. The kernel's lookup function
// serves only as a key and is never called, which keeps the hand calculation independent of it.
double T(role r, std::map<var, double> keys) { return table_value(name_of((*g_map)[r]), keys); }
// Does not depend on g_map: these extra roles exist only for 10/2013, so callers must check
// base_by_generation first.
double X(extra_role_201310 r, std::map<var, double> keys) {
  return table_value(name_of(kExtraLookups201310[r]), keys);
}
double round2(double x) { return round_half_up(2, x, nullptr); }

// Compares the bits of both doubles, so a difference in the last place fails and 0.0 differs from
// -0.0. Seventeen digits are needed to show such a difference in the message. The arguments appear
// twice in the expansion and should have no side effects.
#define EXPECT_SAME_PREMIUM(kernel, by_hand)                                                   \
  EXPECT_EQ(std::bit_cast<uint64_t>(double(kernel)), std::bit_cast<uint64_t>(double(by_hand))) \
      << std::setprecision(17) << "kernel " << (kernel) << ", by hand " << (by_hand)

struct rated {
  recorded r;
  std::array<double, kVarCount> s{};  // the state at the branch's entry
};
rated rate(const premium_version& v, double sparte) {
  rated o;
  contract c = version_car(v.tarif, sparte);
  hooks h;
  h.after_block = [&](int block, model_state& m) {
    if (block != kBeforeBranch) return;
    m.set(SPARTE, sparte);
    m.set(PRODUKT, 15);
    m.set(PRODUKTBAUSTEIN, v.plain_module);
    // The copy is taken after the settings above, so it already holds the line of cover and module
    // the branch will see, but nothing the branch computes. In this loop `v` is the index and
    // hides the version parameter.
    for (int v = 0; v < kVarCount; ++v) o.s[v] = m[static_cast<var>(v)];
  };
  o.r = call_recorded(c, h);
  return o;
}

// Marks a factor or amount taken over as the earlier blocks left it, while plain s[...] mostly
// supplies lookup keys. It relies on a local named `s` and is undefined again at the end of the
// file.
#define S(v) s[v]

void car_premium_by_hand(const premium_version& v) {
  // Must come before any call of T, including those in the first pass of the loop.
  g_map = v.map;
  for (double sparte : {10.0, 20.0, 70.0}) {
    SCOPED_TRACE(sparte);
    const rated o = rate(v, sparte);
    // A failed ASSERT leaves the whole function, so a refusal in one line of cover also skips the
    // remaining ones. It needs the function to return void.
    ASSERT_EQ(o.r.code, 0) << o.r.message;
    const auto& s = o.s;
    ASSERT_EQ(s[TARIF], v.tarif);
    // 10/2013 at generation 17 reads the 05/2015 base tables.
    ASSERT_EQ(s[TARIFGENERATION_NORK], v.base_by_generation ? 17 : 12);
    // With both flags false the line is 70, partial cover; the else branches below rely on there
    // being no fourth line.
    const bool kh = sparte == 10, vk = sparte == 20;
    // Chooses among three roles in the fixed order liability, own damage, partial. Its parameter
    // `v` is a role and hides the version.
    const auto pick = [&](role k, role v, role t) { return kh ? k : vk ? v : t; };
    // The general part: the holder alone, no clauses, no competitor.
    const double vn = s[ALTER_VN], youngest = std::min(50.0, vn), oldest = std::max(50.0, vn);
    const std::map<var, double> collection = {{INKASSOART, s[INKASSOART]}, {ZAHLWEISE_NORK, s[ZAHLWEISE_NORK]}};
    const double inkasso = kh ? T(role::collection_kh, collection) : T(role::collection_kasko, collection);
    const double foreign = T(role::foreign_claims, {{WKZ_NORK, 112}, {SPARTE, sparte}, {KLAUSEL_AUSLANDSCHADENSCHUTZ, 0}});
    const double loyalty = T(role::customer_loyalty, {{ANZ_VERTRAeGE_KBN, s[ANZ_VERTRAeGE_KBN]}});
    const double postcode = T(role::holder_postcode, {{PLZ_HALTER, s[PLZ_HALTER]}});
    const double table_class = T(role::mileage, {{FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}, {WKZ, 112}});
    // A table result of 99 means that the coded mileage itself is used. The result becomes the
    // FAHRLEISTUNG key of the type-and-mileage lookup below, beside the unchanged
    // FAHRLEISTUNG_NORK.
    const double mileage = table_class != 99 ? table_class : s[FAHRLEISTUNG_NORK];
    // 10/2013 from its table above generation 14; 10/2012 above generation 12 only.
    const double adjustment = v.base_by_generation
                                  ? T(role::adjustment, {{TARIFGENERATION_NORK, 17}, {SPARTE, sparte}, {WKZ, 112}})
                                  : S(FAKTOR_ANPASSUNG);
    // Partial cover never reads this table, and neither does 10/2013; both keep the value from the
    // branch's entry.
    const double protection = v.bonus_protection_table && sparte != 70
                                  ? T(role::bonus_protection, {{SPARTE, sparte}, {KLAUSEL_RABATTSCHUTZ, s[KLAUSEL_RABATTSCHUTZ]}})
                                  : S(FAKTOR_RABATTSCHUTZ);
    // The car's factors.
    const double age = T(pick(role::kh_car_age, role::vk_car_age, role::tk_car_age), {{KFZ_ALTER, s[KFZ_ALTER]}});
    const double garage = T(pick(role::kh_car_garage, role::vk_car_garage, role::tk_car_garage), {{GARAGE, s[GARAGE]}});
    const double drive = T(pick(role::kh_car_drive, role::vk_car_drive, role::tk_car_drive), {{WKZ_NORK, 112}, {ANTRIEBSART, s[ANTRIEBSART]}});
    // The youngest and the oldest driver each have a factor, and only the larger one counts: 1.2
    // and 1.05 give 1.2, not their product.
    const double riders = std::max(T(pick(role::kh_car_youngest, role::vk_car_youngest, role::tk_car_youngest), {{ALTER_JUeNGSTER_FAHRER, youngest}}),
                                   T(pick(role::kh_car_oldest, role::vk_car_oldest, role::tk_car_oldest), {{ALTER_AELTESTER, oldest}}));
    const double regional = T(pick(role::kh_regional, role::vk_regional, role::tk_regional), {{SPARTE, sparte}, {WKZ_NORK, 112}, {REGIONALKLASSE, s[REGIONALKLASSE]}});
    const double group = T(pick(role::kh_car_tariff_group, role::vk_car_tariff_group, role::tk_car_tariff_group), {{TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
    const double type_mileage = T(pick(role::kh_car_type_mileage, role::vk_car_type_mileage, role::tk_car_type_mileage),
                                  {{WAGNISSTAeRKE_NORK, s[WAGNISSTAeRKE_NORK]}, {FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}, {FAHRLEISTUNG, mileage}});
    const double holder = T(pick(role::kh_car_holder_age, role::vk_car_holder_age, role::tk_car_holder_age), {{ALTER_VN, vn}});
    // The workshop key is 0 because rate sets the version's module without workshop tariff.
    const double workshop = T(pick(role::kh_workshop, role::vk_workshop, role::tk_workshop), {{WKZ_NORK, 112}, {WERKSTATT_TARIF, 0}, {SPARTE, sparte}});
    const double home = T(pick(role::kh_car_home, role::vk_car_home, role::tk_car_home), {{WOHNEIGENTUMSART, s[WOHNEIGENTUMSART]}});
    // The second half of a two-step lookup: `postcode` is already the result of the
    // holder_postcode table and is now the key, not the postcode itself.
    const double plz = T(pick(role::kh_car_postcode, role::vk_car_postcode, role::tk_car_postcode), {{PLZ_HALTER, postcode}});
    const std::map<var, double> risk = {{WKZ, 112}, {WAGNISSTAeRKE, s[WAGNISSTAeRKE]}};
    double by_hand;
    if (kh) {
      const double mark = T(role::kh_calculation_mark, {{WKZ, 112}});
      // The liability deductible depends on the calculation mark found just above, so the two
      // lookups cannot change places.
      const double ssb = T(role::kh_deductible, {{SSB_SLG, s[SSB_SLG]}, {MERKMAL_KALKULATION, mark}});
      const double solo = s[SELBSTBETEILIGUNG] < 21 ? 1.07 : 1;
      const double base = (v.base_by_generation ? X(extra_role_201310::kh_base_from_17, risk)
                                                : T(role::kh_base, risk)) +
                          S(ZUSCHLAG_BUSSE);
      const double summand = v.base_by_generation ? X(extra_role_201310::kh_summand_from_17, risk)
                                                  : T(role::kh_summand, risk);
      // Floating-point products depend on their order in the last bits, and the result is compared
      // bit by bit. Factors must therefore stay in this sequence; the literal 1 holds the place of
      // a factor that is neutral for this car.
      const double before = S(FAKTOR_AUFBAUART_GDV) * S(FAKTOR_FAHRLEISTUNG) * S(FAKTOR_FZ_FINANZIERUNG) * age *
                            garage * S(FAKTOR_GEFAHRGUT) * S(FAKTOR_HUBRAUM) * riders * 1 * plz * regional *
                            S(FAKTOR_SAISONKENNZ) * ssb * group * type_mileage * holder * S(FAKTOR_VN_HALTER) *
                            S(FAKTOR_WAGNISSTAERKE) * home * base;
      // No telematics factor in this version.
      const double after =
          round2((before + summand) * adjustment * drive * foreign * S(FAKTOR_BANKKUNDE) * S(FAKTOR_BETRIEBSART) *
                 S(FAKTOR_BETRIEBSGROESSE) * 1 * S(FAKTOR_GELTUNGSBEREICH) * S(FAKTOR_GEWINNBETEILIGUNG) *
                 inkasso * solo * 1 * loyalty * S(FAKTOR_KUNDENWERTSTUFE) * 1 * S(FAKTOR_PKW_ANBINDUNG) *
                 protection * S(FAKTOR_SAISON_WKZ_541) * workshop * S(FAKTOR_WKZ));
      // Liability is rounded twice: once before the telematics amount is added and once after.
      by_hand = round2(after + S(TELEMATIKBEITRAG));
    } else {
      const double season = (vk || !v.tk_season_one) ? S(FAKTOR_SAISONKENNZ) : 1;
      const double ssb = T(vk ? role::vk_deductible : role::tk_deductible, {{WKZ, 112}, {SSB_SLG, s[SSB_SLG]}});
      // The value 0 stands for "no newer table" and makes the choice below fall through to the
      // version's own base.
      const double first = v.base_by_generation
                               ? X(vk ? extra_role_201310::vk_base_from_17 : extra_role_201310::tk_base_from_17, risk)
                               : 0;
      // Three sources are tried in turn: the 05/2015 base, the version's base, and a factor on the
      // car's value. With both bases at 0, a factor of 2 and a value of 15 the base is 2 * 15 *
      // 0.01 = 0.3. The bus surcharge is added to the first two only.
      const double base = first > 0 ? first + S(ZUSCHLAG_BUSSE)
                          : T(vk ? role::vk_base : role::tk_base, risk) > 0
                              ? T(vk ? role::vk_base : role::tk_base, risk) + S(ZUSCHLAG_BUSSE)
                              : T(vk ? role::vk_base_factor : role::tk_base_factor, risk) * s[WAGNISSTAeRKE_NORK] * 0.01;
      const double summand =
          v.base_by_generation
              ? X(vk ? extra_role_201310::vk_summand_from_17 : extra_role_201310::tk_summand_from_17, risk)
              : T(vk ? role::vk_summand : role::tk_summand, risk);
      double before = base * S(FAKTOR_AUFBAUART_GDV) * S(FAKTOR_FAHRLEISTUNG) * age * S(FAKTOR_FZ_FINANZIERUNG) *
                      garage * S(FAKTOR_GEFAHRGUT) * S(FAKTOR_HUBRAUM);
      // For own damage this factor acts before the summand is added. For partial cover it comes
      // after, further below, and so scales the summand as well; moving it would change the
      // premium.
      if (vk) before = before * S(FAKTOR_MEHRWERT);
      before = before * riders * S(FAKTOR_MITFAHRER_M) * S(FAKTOR_MITFAHRER_W) * 1 * plz * regional * season *
               ssb * group * type_mileage * holder * S(FAKTOR_VN_HALTER) * S(FAKTOR_WAGNISSTAERKE) * home;
      double p = (before + summand) * adjustment * drive * S(FAKTOR_AUFBAUART) * S(FAKTOR_BANKKUNDE);
      // This factor applies to partial cover only and has to stand at this place in the chain for
      // the bits to agree.
      if (!vk) p = p * S(FAKTOR_BEITRAGSANPASSUNG);
      p = p * S(FAKTOR_BETRIEBSART) * S(FAKTOR_BETRIEBSGROESSE) * 1 * 1 * S(FAKTOR_GELTUNGSBEREICH) *
          S(FAKTOR_GEWINNBETEILIGUNG) * 1 * inkasso * 1 * loyalty * S(FAKTOR_KUNDENWERTSTUFE);
      if (!vk) p = p * S(FAKTOR_MEHRWERT);
      p = p * 1 * S(FAKTOR_PKW_ANBINDUNG);
      if (vk) p = p * protection;
      // The extra amount is added after all factors, so none of them scales it, and it is included
      // in the single rounding that follows.
      p = p * S(FAKTOR_SAISON_WKZ_541) * workshop * S(FAKTOR_WKZ) + S(ZUSATZBEITRAG_MEHRWERT);
      by_hand = round2(p);
    }
    // Guards against an empty success: if a lookup returned 0 on both sides, the two premiums
    // could agree without showing anything.
    EXPECT_GT(by_hand, 0);
    EXPECT_SAME_PREMIUM(o.r.out[0], by_hand);
  }
}

// Both versions share one calculation, so a change to a formula there affects the 10/2012 test
// below too; what differs between them belongs in the flags of premium_version.
TEST(Branch201310Premium, PassengerCarInEachCoverAsComputedByHand) { car_premium_by_hand(k2013); }
TEST(Branch201210Premium, PassengerCarInEachCoverAsComputedByHand) { car_premium_by_hand(k2012); }

#undef S

}  // namespace
}  // namespace tarvo_test
