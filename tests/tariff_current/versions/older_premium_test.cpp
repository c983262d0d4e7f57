// Accepted premiums of a passenger car in each cover under the tariff
// versions 10/2018 to 10/2015, computed by hand, factor by factor, from the
// tables read back from their CSV files, and compared bit for bit with what
// tarvo_msg returns. Each table is the one the version's map gives the rule
// (the catalogue check holds the map to the catalogue); the arithmetic is
// written out here. What the common blocks leave for the branch is taken
// from the state at the branch's entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iomanip>
#include <map>
#include <string>

#include "kernel_runtime/guarded_math.h"
#include "model_fixture.h"
#include "older_versions.h"
#include "tariff_current/lookups/lookup_directory.h"
#include "tariff_current/model/versions/branch_201510.h"
#include "tariff_data.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

// The model block after which `rated` steps in, sets the line of cover and copies the state. The
// number must stay that of the last block before the version branch: an earlier one would miss
// factors still to be set, a later one would pick up the branch's own results.
constexpr int kBeforeBranch = 12;
using state = std::array<double, kVarCount>;

// What a version's passenger-car premium depends on besides its tables.
struct version_rules {
  double tarif;
  const version_lookups* map;
  // Product 15: the modules of workshop tariff 1, 2 and 3.
  std::initializer_list<double> workshop_1;
  // The 0 given for 201510 matches no module but 0, so none of its listed modules leads to
  // workshop tariff 3.
  double workshop_2, workshop_3;
  // 201810 leaves this false, and `general_part` then keeps the adjustment factor at 1 whatever
  // the risk and generation.
  bool adjustment_table = false;
};
// In each row the braces hold the modules of workshop tariff 1, followed by those of 2 and 3: for
// 201805, 260 to 262 give 1, 259 gives 2 and 263 gives 3. `cover_cases` keeps pointers to these
// rows, so they must outlive the tests.
const version_rules kVersions[] = {
    {201810, &kLookups201810, {271, 272, 273}, 270, 274},
    {201805, &kLookups201805, {260, 261, 262}, 259, 263, true},
    {201710, &kLookups201710, {249, 250, 251}, 248, 252, true},
    {201703, &kLookups201703, {238, 239, 240}, 237, 241, true},
    {201610, &kLookups201610, {227, 228, 229}, 226, 230, true},
    {201605, &kLookups201605, {216, 217, 218}, 215, 219, true},
    {201510, &kLookups201510, {204, 205, 206}, 207, 0, true},
};

// Finds the name by comparing function pointers, because the maps hold functions while the CSV
// tables are found by name. A pointer without an entry fails the test but does not stop it, and
// "?" goes on as the name.
std::string name_of(lookup_fn fn) {
  for (const tariff_lookup_entry& e : kTariffLookups)
    if (e.fn == fn) return e.name;
  ADD_FAILURE() << "a lookup outside the directory";
  return "?";
}

// The value of the table the version reads for `r`, from its CSV file.
struct tables {
  const version_lookups& map;
  double operator()(role r, std::map<var, double> keys) const {
    return table_value(name_of(map[r]), keys);
  }
  // Tells a real row from a miss, which the plain call operator does not report to its caller.
  bool has_row(role r, std::map<var, double> keys) const {
    bool found = false;
    table_value(name_of(map[r]), keys, &found);
    return found;
  }
};

// The delivered tables need not hold a type-class and mileage record for
// every mileage: an annual mileage whose class has one for type class 16.
double mileage_with_record(const tables& t, role type_mileage) {
  // The first mileage that has a record wins, so 12000 is kept wherever the table allows it.
  for (double km : {12000.0, 6000.0, 9000.0, 15000.0, 20000.0, 25000.0, 30000.0}) {
    const double table_class = t(role::mileage, {{FAHRLEISTUNG_NORK, km}, {WKZ, 112}});
    // 99 means that the table has no class for this mileage, and the input itself then serves as
    // the key. `general_part` follows the same rule; if the two differed, the row found here would
    // not be the one the premium reads.
    const double mileage = table_class != 99 ? table_class : km;
    if (t.has_row(type_mileage, {{WAGNISSTAeRKE_NORK, 16}, {FAHRLEISTUNG_NORK, km}, {FAHRLEISTUNG, mileage}}))
      return km;
  }
  // The failure is not fatal: the caller still gets a usable mileage, but the test is marked as
  // failed.
  ADD_FAILURE() << "no mileage with a type-class record";
  return 12000;
}

double round2(double x) { return round_half_up(2, x, nullptr); }

struct outcome {
  int32_t code = 0;
  std::string message;
  double premium = 0;
  // Stays all zero if the run ends before the hook's block, so check `code` before reading it.
  state entry{};
};

// Through the frame, with the line of cover set at the branch's entry where
// the tables map no module of the version to it; through tarvo_msg as well
// where they do, which must give the same premium.
outcome rated(const contract& c, double sparte) {
  outcome o;
  hooks h;
  // The hook writes to `o` by reference, so `o` has to be declared before the run and stay alive
  // through it.
  h.after_block = [&](int block, model_state& m) {
    if (block != kBeforeBranch) return;
    // Set before the copy, so that the entry state shows the same line of cover the branch goes on
    // to price.
    m.set(SPARTE, sparte);
    for (int v = 0; v < kVarCount; ++v) o.entry[v] = m[static_cast<var>(v)];
  };
  const recorded r = call_recorded(c, h);
  o.code = r.code;
  o.message = r.message;
  o.premium = r.out[0];
  // Without a mapped module the line of cover exists only through the hook, which `call_msg` does
  // not have, so the two runs could not be compared.
  if (line_of_tables(o.entry[TARIF], sparte)) {
    const result e = call_msg(c);
    EXPECT_EQ(e.code, r.code);
    EXPECT_EQ(e.out[0], r.out[0]);
  }
  return o;
}

// Compares the 64 bits instead of the values, so even 0.0 and -0.0 differ. 17 significant digits
// are enough to show two neighbouring doubles as different numbers. The arguments appear again in
// the failure message, so they must have no side effects.
#define EXPECT_SAME_PREMIUM(kernel, by_hand)                                                   \
  EXPECT_EQ(std::bit_cast<uint64_t>(double(kernel)), std::bit_cast<uint64_t>(double(by_hand))) \
      << std::setprecision(17) << "kernel " << (kernel) << ", by hand " << (by_hand)

// Marks the factors and amounts taken over from the entry state. It expands to a variable named
// `s`, which each function using it must have.
#define S(v) s[v]

// What the general part derives for a private car with the holder as its
// only driver, no clauses and no special contract.
struct general {
  // `postcode` is the value the holder's postcode table returns, not the postcode. The cover
  // functions use it as the key PLZ_HALTER of a second table.
  double youngest, oldest, inkasso, foreign, loyalty, postcode, workshop;
  double mileage;     // FAHRLEISTUNG: the table's class, or the input where it has none
  // 1.05 or 1. A risk of 112 is not above 127 and so gets 1 in each version.
  double adjustment;  // FAKTOR_ANPASSUNG
};
general general_part(const tables& t, const version_rules& v, const state& s, double module) {
  general g;
  const double vn = s[ALTER_VN];
  // The age 50 always takes part: a holder of 40 gives youngest 40 and oldest 50, a holder of 60
  // gives 50 and 60.
  g.youngest = std::min(50.0, vn);
  g.oldest = std::max(50.0, vn);
  const std::map<var, double> collection = {{INKASSOART, s[INKASSOART]}, {ZAHLWEISE_NORK, s[ZAHLWEISE_NORK]}};
  // Line of cover 10 reads the liability collection table; 20 and 70 share the other one.
  g.inkasso = s[SPARTE] < 20 ? t(role::collection_kh, collection) : t(role::collection_kasko, collection);
  g.foreign = t(role::foreign_claims, {{WKZ_NORK, s[WKZ_NORK]}, {SPARTE, s[SPARTE]}, {KLAUSEL_AUSLANDSCHADENSCHUTZ, 0}});
  g.loyalty = t(role::customer_loyalty, {{ANZ_VERTRAeGE_KBN, s[ANZ_VERTRAeGE_KBN]}});
  g.postcode = t(role::holder_postcode, {{PLZ_HALTER, s[PLZ_HALTER]}});
  // A module outside the version's lists gives 0. For 201710, 250 gives 1, 248 gives 2, 252 gives
  // 3 and 260 gives 0.
  g.workshop = one_of(module, v.workshop_1) ? 1 : module == v.workshop_2 ? 2 : module == v.workshop_3 ? 3 : 0;
  const double mileage = t(role::mileage, {{FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}, {WKZ, s[WKZ]}});
  g.mileage = mileage != 99 ? mileage : s[FAHRLEISTUNG_NORK];
  // The versions with an adjustment table raise risks above 127 from generation 19 on.
  g.adjustment = v.adjustment_table && s[TARIFGENERATION_NORK] >= 19 && s[WKZ] > 127 ? 1.05 : 1;
  return g;
}

double liability(const tables& t, const state& s, const general& g) {
  const double wkz = s[WKZ], nork = s[WKZ_NORK];
  // The mark is looked up first because it is a key of the deductible table on the next line.
  const double mark = t(role::kh_calculation_mark, {{WKZ, wkz}});
  const double ssb = t(role::kh_deductible, {{SSB_SLG, s[SSB_SLG]}, {MERKMAL_KALKULATION, mark}});
  const double solo = (s[SELBSTBETEILIGUNG] < 21 && one_of(nork, {112, 127})) ? 1.07 : 1;
  const double age = t(role::kh_car_age, {{KFZ_ALTER, s[KFZ_ALTER]}});
  const double garage = t(role::kh_car_garage, {{GARAGE, s[GARAGE]}});
  const double drive = t(role::kh_car_drive, {{WKZ_NORK, nork}, {ANTRIEBSART, s[ANTRIEBSART]}});
  const double circle = 1;  // user circle 1: the holder alone
  // Only the higher of the two age factors counts; they are not multiplied.
  const double riders = std::max(t(role::kh_car_youngest, {{ALTER_JUeNGSTER_FAHRER, g.youngest}}),
                                 t(role::kh_car_oldest, {{ALTER_AELTESTER, g.oldest}}));
  const double regional = t(role::kh_regional, {{SPARTE, 10}, {WKZ_NORK, nork}, {REGIONALKLASSE, s[REGIONALKLASSE]}});
  const double group = t(role::kh_car_tariff_group, {{TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
  const double type_mileage = t(role::kh_car_type_mileage,
                                {{WAGNISSTAeRKE_NORK, s[WAGNISSTAeRKE_NORK]}, {FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}, {FAHRLEISTUNG, g.mileage}});
  const double holder = t(role::kh_car_holder_age, {{ALTER_VN, s[ALTER_VN]}});
  const double workshop = t(role::kh_workshop, {{WKZ_NORK, nork}, {WERKSTATT_TARIF, g.workshop}, {SPARTE, 10}});
  const double home = t(role::kh_car_home, {{WOHNEIGENTUMSART, s[WOHNEIGENTUMSART]}});
  const double plz = t(role::kh_car_postcode, {{PLZ_HALTER, g.postcode}});
  const std::map<var, double> risk = {{WKZ, wkz}, {WAGNISSTAeRKE, s[WAGNISSTAeRKE]}};
  const double base = t(role::kh_base, risk), summand = t(role::kh_summand, risk);
  // The factors stand in a fixed order, because regrouping a floating-point product can change its
  // last bit and break the bit comparison. Multiplying by a factor of 1 changes nothing.
  const double before = S(FAKTOR_AUFBAUART_GDV) * S(FAKTOR_FAHRLEISTUNG) * S(FAKTOR_FZ_FINANZIERUNG) * age *
                        garage * S(FAKTOR_GEFAHRGUT) * S(FAKTOR_HUBRAUM) * riders * circle * plz * regional *
                        S(FAKTOR_SAISONKENNZ) * ssb * group * type_mileage * holder * S(FAKTOR_VN_HALTER) *
                        S(FAKTOR_WAGNISSTAERKE) * home * base;
  // The summand joins after the first product, so the factors here scale it and those in `before`
  // do not. With a `before` of 200, a summand of 10 and a remaining product of 1.1, the result is
  // 231.
  const double after =
      round2((before + summand) * g.adjustment * drive * g.foreign * S(FAKTOR_BANKKUNDE) * S(FAKTOR_BETRIEBSART) *
             S(FAKTOR_BETRIEBSGROESSE) * 1 * S(FAKTOR_GELTUNGSBEREICH) * S(FAKTOR_GEWINNBETEILIGUNG) *
             g.inkasso * solo * 1 * g.loyalty * S(FAKTOR_KUNDENWERTSTUFE) * 1 * S(FAKTOR_PKW_ANBINDUNG) * 1 *
             S(FAKTOR_SAISON_WKZ_541) * workshop * S(FAKTOR_TELEMATIK) * S(FAKTOR_WKZ));
  // Rounded a second time, because adding the telematics amount to a rounded value can leave a
  // stray last bit.
  return round2(after + S(TELEMATIKBEITRAG));
}

// The own-damage covers: `vk` selects the full cover's roles and constants.
double own_damage(const tables& t, const state& s, const general& g, bool vk) {
  const double wkz = s[WKZ], nork = s[WKZ_NORK], sparte = vk ? 20 : 70;
  // Chooses between roles, not table values, so the table of the other cover is never read.
  const auto pick = [vk](role full, role partial) { return vk ? full : partial; };
  const double age = t(pick(role::vk_car_age, role::tk_car_age), {{KFZ_ALTER, s[KFZ_ALTER]}});
  const double garage = t(pick(role::vk_car_garage, role::tk_car_garage), {{GARAGE, s[GARAGE]}});
  const double holder = t(pick(role::vk_car_holder_age, role::tk_car_holder_age), {{ALTER_VN, s[ALTER_VN]}});
  const double drive = t(pick(role::vk_car_drive, role::tk_car_drive), {{WKZ_NORK, nork}, {ANTRIEBSART, s[ANTRIEBSART]}});
  const double circle = 1;
  const double riders =
      std::max(t(pick(role::vk_car_youngest, role::tk_car_youngest), {{ALTER_JUeNGSTER_FAHRER, g.youngest}}),
               t(pick(role::vk_car_oldest, role::tk_car_oldest), {{ALTER_AELTESTER, g.oldest}}));
  const double regional = t(pick(role::vk_regional, role::tk_regional),
                            {{SPARTE, sparte}, {WKZ_NORK, nork}, {REGIONALKLASSE, s[REGIONALKLASSE]}});
  // The season factor counts in the full cover only.
  const double season = vk ? S(FAKTOR_SAISONKENNZ) : 1;
  const double ssb = t(pick(role::vk_deductible, role::tk_deductible), {{WKZ, wkz}, {SSB_SLG, s[SSB_SLG]}});
  const double group = t(pick(role::vk_car_tariff_group, role::tk_car_tariff_group), {{TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
  const double type_mileage = t(pick(role::vk_car_type_mileage, role::tk_car_type_mileage),
                                {{WAGNISSTAeRKE_NORK, s[WAGNISSTAeRKE_NORK]}, {FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}, {FAHRLEISTUNG, g.mileage}});
  const double workshop = t(pick(role::vk_workshop, role::tk_workshop),
                            {{WKZ_NORK, nork}, {WERKSTATT_TARIF, g.workshop}, {SPARTE, sparte}});
  const double home = t(pick(role::vk_car_home, role::tk_car_home), {{WOHNEIGENTUMSART, s[WOHNEIGENTUMSART]}});
  const double plz = t(pick(role::vk_car_postcode, role::tk_car_postcode), {{PLZ_HALTER, g.postcode}});
  const std::map<var, double> risk = {{WKZ, wkz}, {WAGNISSTAeRKE, s[WAGNISSTAeRKE]}};
  const double base = t(pick(role::vk_base, role::tk_base), risk);
  const double summand = t(pick(role::vk_summand, role::tk_summand), risk);
  // A positive base takes the surcharge. Otherwise the premium starts from a percentage of the
  // type class: a factor of 250 with class 16 gives 250 * 16 * 0.01 = 40, without the surcharge.
  const double basis = base > 0 ? base + S(ZUSCHLAG_BUSSE)
                                : t(pick(role::vk_base_factor, role::tk_base_factor), risk) * s[WAGNISSTAeRKE_NORK] * 0.01;
  double before = basis * S(FAKTOR_AUFBAUART_GDV) * S(FAKTOR_FAHRLEISTUNG) * age * S(FAKTOR_FZ_FINANZIERUNG) *
                  garage * S(FAKTOR_GEFAHRGUT) * S(FAKTOR_HUBRAUM);
  // In the full cover this factor comes before the summand, in the partial cover after it. With
  // 100 before, a summand of 10 and a factor of 1.2, the full cover gives 130 and the partial
  // cover 132.
  if (vk) before = before * S(FAKTOR_MEHRWERT);
  before = before * riders * S(FAKTOR_MITFAHRER_M) * S(FAKTOR_MITFAHRER_W) * circle * plz * regional * season *
           ssb * group * type_mileage * holder * S(FAKTOR_VN_HALTER) * S(FAKTOR_WAGNISSTAERKE) * home;
  double p = (before + summand) * g.adjustment * drive * S(FAKTOR_AUFBAUART) * S(FAKTOR_BANKKUNDE);
  if (!vk) p = p * S(FAKTOR_BEITRAGSANPASSUNG);
  p = p * S(FAKTOR_BETRIEBSART) * S(FAKTOR_BETRIEBSGROESSE) * 1 * 1 * S(FAKTOR_GELTUNGSBEREICH) *
      S(FAKTOR_GEWINNBETEILIGUNG) * 1 * g.inkasso * 1 * g.loyalty * S(FAKTOR_KUNDENWERTSTUFE);
  if (!vk) p = p * S(FAKTOR_MEHRWERT);
  p = p * 1 * S(FAKTOR_PKW_ANBINDUNG);
  if (vk) p = p * 1;  // no bonus protection
  // The additional amount is added last, so no factor scales it, and the sum is rounded once.
  p = p * S(FAKTOR_SAISON_WKZ_541) * workshop * S(FAKTOR_WKZ) + S(ZUSATZBEITRAG_MEHRWERT);
  return round2(p);
}

#undef S

struct cover_case {
  const version_rules* version;
  double sparte;
};
// GoogleTest finds this by argument-dependent lookup and prints the version and cover; without it
// a failure would show the raw bytes of the struct.
void PrintTo(const cover_case& c, std::ostream* os) { *os << c.version->tarif << "_" << c.sparte; }

// Seven versions with three covers each give 21 cases.
std::vector<cover_case> cover_cases() {
  std::vector<cover_case> out;
  for (const version_rules& v : kVersions)
    for (double sparte : {10, 20, 70}) out.push_back({&v, sparte});
  return out;
}

class OlderVersionPremium : public testing::TestWithParam<cover_case> {};

TEST_P(OlderVersionPremium, PassengerCarAsComputedByHand) {
  const version_rules& v = *GetParam().version;
  const double sparte = GetParam().sparte;
  const tables t{*v.map};
  contract c = version_car(v.tarif, sparte);
  // `mileage_with_record` searches with type class 16, so a car of another class could be given a
  // mileage without a record.
  ASSERT_EQ(c.get(WAGNISSTAeRKE_NORK), 16);
  // Each cover has its own type-class and mileage table, so the search must use the one this case
  // will read.
  c.set(FAHRLEISTUNG_NORK, mileage_with_record(t, sparte == 10   ? role::kh_car_type_mileage
                                                  : sparte == 20 ? role::vk_car_type_mileage
                                                                 : role::tk_car_type_mileage));
  const outcome o = rated(c, sparte);
  // Must come before the entry state is used, since a rejected contract may never have filled it.
  ASSERT_EQ(o.code, 0) << o.message;
  const state& s = o.entry;
  ASSERT_EQ(s[TARIF], v.tarif);
  ASSERT_EQ(s[SPARTE], sparte);
  const general g = general_part(t, v, s, c.get(PRODUKTBAUSTEIN));
  const double by_hand = sparte == 10 ? liability(t, s, g) : own_damage(t, s, g, sparte == 20);
  // Without this, two premiums of zero would pass as equal.
  EXPECT_GT(by_hand, 0);
  EXPECT_SAME_PREMIUM(o.premium, by_hand);
}

INSTANTIATE_TEST_SUITE_P(Versions2018To2015, OlderVersionPremium, testing::ValuesIn(cover_cases()),
                         [](const testing::TestParamInfo<cover_case>& info) {
                           // Test names may hold only letters, digits and underscores, and
                           // `std::to_string` of a double would add a decimal point. The casts
                           // give names such as 201810_10.
                           return std::to_string(int(info.param.version->tarif)) + "_" +
                                  std::to_string(int(info.param.sparte));
                         });

}  // namespace
}  // namespace tarvo_test
