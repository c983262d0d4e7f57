// Premiums of the 10/2020 branch (and of 10/2019 for the passenger car)
// computed by hand, factor by factor, from
// the tariff tables read back from their CSV files (not through the
// kernel's lookups), and compared bit for bit with the kernel's output.
// What the common blocks leave for the branch (risk code, type class,
// customer and payment factors) is taken from the state at the branch's
// entry; everything the branch derives is computed here.
//
// A passenger car runs through tarvo_msg on the packed tables. The
// placeholder tables hold no base premium for buses, so buses and the
// other vehicle class (WKZ 127) run the same 10/2020 rules inside the
// frame with a fixture base-premium table of this test in place of the
// base-premium lookups (fixture_2020 below); all their other tables are the
// packed ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <map>
#include <string>

#include "kernel_runtime/guarded_math.h"
#include "model_fixture.h"
#include "tariff_current/model/versions/branch_202010.h"
#include "tariff_current/model/versions/branch_body.h"
#include "tariff_data.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

constexpr int kBeforeBranch = 12;

// The fixture base-premium table: by WKZ, whatever the type class.
struct fixture_record {
  double wkz, base, summand, factor;
};
constexpr fixture_record kFixtureBases[] = {
    {127, 300.15, 5.55, 1.2345},
    {621, 1000.25, 12.5, 0.5},
    {651, 2000.5, 20.25, 0.75},
    {661, 800.75, 8.5, 0.3},
};
template <int Column>
double fixture_base(const double* const* key_vars, uint8_t*, error_record*) {
  for (const fixture_record& r : kFixtureBases)
    if (r.wkz == *key_vars[KV_WKZ])
      return Column == 0 ? r.base : Column == 1 ? r.summand : r.factor;
  return 0.0;
}
const fixture_record& fixture(double wkz) {
  for (const fixture_record& r : kFixtureBases)
    if (r.wkz == wkz) return r;
  ADD_FAILURE() << "no fixture record for " << wkz;
  return kFixtureBases[0];
}

// The placeholder deductible tables list no code for WKZ 127 and 115: the
// fixture gives them one factor per cover and leaves every other risk to
// the tables.
constexpr double kVkDeductible127 = 0.85, kTkDeductible127 = 0.9;
template <role R>
double fixture_deductible(const double* const* key_vars, uint8_t* row_flags, error_record* error) {
  if (*key_vars[KV_WKZ] == 127 || *key_vars[KV_WKZ] == 115)
    return R == role::vk_deductible ? kVkDeductible127 : kTkDeductible127;
  return kLookups202010[R](key_vars, row_flags, error);
}

struct fixture_2020 : version_202010 {
  static constexpr version_lookups kLookups = kLookups202010.with({
      {role::kh_base, fixture_base<0>},
      {role::kh_summand, fixture_base<1>},
      {role::vk_base, fixture_base<0>},
      {role::vk_summand, fixture_base<1>},
      {role::vk_base_factor, fixture_base<2>},
      {role::vk_value_factor, fixture_base<2>},
      {role::tk_base, fixture_base<0>},
      {role::tk_summand, fixture_base<1>},
      {role::tk_base_factor, fixture_base<2>},
      {role::tk_value_factor, fixture_base<2>},
      {role::vk_deductible, fixture_deductible<role::vk_deductible>},
      {role::tk_deductible, fixture_deductible<role::tk_deductible>},
  });
};

using state = std::array<double, kVarCount>;

struct outcome {
  int32_t code = 0;
  std::string message;
  double premium = 0;
  state entry{};  // the state at the branch's entry
  state end{};    // and at the end of the call
};

// Through tarvo_msg; the entry state from a second, recorded call.
outcome through_tarvo_msg(const contract& c) {
  outcome o;
  hooks h;
  h.after_block = [&](int block, model_state& m) {
    if (block == kBeforeBranch)
      for (int v = 0; v < kVarCount; ++v) o.entry[v] = m[static_cast<var>(v)];
  };
  o.end = call_recorded(c, h).value;
  const result r = call_msg(c);
  o.code = r.code;
  o.message = r.message;
  o.premium = r.out[0];
  return o;
}

// Through the frame with the fixture base premiums; the module at the
// branch is a plain one of the version (no workshop tariff, which only
// passenger cars may have).
template <class V>
outcome through_version(const contract& c, bool accepted = true) {
  outcome o;
  hooks h;
  h.after_block = [&](int block, model_state& m) {
    if (block != kBeforeBranch) return;
    m.set(PRODUKTBAUSTEIN, 289);
    for (int v = 0; v < kVarCount; ++v) o.entry[v] = m[static_cast<var>(v)];
    const bool ran = branch::run_branch<V>(m);
    if (accepted) {
      EXPECT_TRUE(ran) << m.error().message;
    }
    m.set(TARIF, 0);  // the registered branch must not run after it
  };
  const recorded r = call_recorded(c, h);
  o.end = r.value;
  o.code = r.code;
  o.message = r.message;
  o.premium = r.out[0];
  return o;
}

outcome through_fixture(const contract& c, bool accepted = true) {
  return through_version<fixture_2020>(c, accepted);
}

double T(const std::string& lookup, std::map<var, double> keys) {
  bool found = false;
  const double x = table_value(lookup, keys, &found);
  return x;
}
// While set, the range lookups of an older version that replace those of
// 10/2020, by number (the correspondence of the version's tables).
const std::map<std::string, std::string>* g_older = nullptr;

double R(const std::string& number, std::map<var, double> keys) {
  const bool replaced = g_older != nullptr && g_older->count(number) != 0;
  return T("range_lookup_" + (replaced ? g_older->at(number) : number), std::move(keys));
}
double round2(double x) { return round_half_up(2, x, nullptr); }
double round3(double x) { return round_half_up(3, x, nullptr); }

// Bit for bit, printed with every digit on a mismatch.
#define EXPECT_SAME_PREMIUM(kernel, by_hand)                                                   \
  EXPECT_EQ(std::bit_cast<uint64_t>(double(kernel)), std::bit_cast<uint64_t>(double(by_hand))) \
      << std::setprecision(17) << "kernel " << (kernel) << ", by hand " << (by_hand)

// What the general part derives for these contracts: no further drivers,
// no clauses, no special contract.
struct general {
  double youngest, oldest, inkasso, foreign, loyalty, postcode, workshop;
};
general general_part(const state& s, double module, double tarif = 202010) {
  general g;
  const double vn = s[ALTER_VN];
  g.youngest = std::min(50.0, vn);  // the holder drives; every other driver counts as 50
  g.oldest = std::max(50.0, vn);
  g.inkasso = s[SPARTE] < 20
                  ? R("0643", {{INKASSOART, s[INKASSOART]}, {ZAHLWEISE_NORK, s[ZAHLWEISE_NORK]}})
                  : R("0633", {{INKASSOART, s[INKASSOART]}, {ZAHLWEISE_NORK, s[ZAHLWEISE_NORK]}});
  g.foreign =
      R("0158", {{WKZ_NORK, s[WKZ_NORK]}, {SPARTE, s[SPARTE]}, {KLAUSEL_AUSLANDSCHADENSCHUTZ, 0}});
  g.loyalty = R("1187", {{ANZ_VERTRAeGE_KBN, s[ANZ_VERTRAeGE_KBN]}});
  g.postcode = R("0980", {{PLZ_HALTER, s[PLZ_HALTER]}});
  // Product 15 under 10/2020: 293-295 workshop bonus, 292 driver
  // protection, 296 both; under 10/2019: 282-284, 281 and 285.
  if (tarif == 202010)
    g.workshop = one_of(module, {293, 294, 295}) ? 1 : module == 292 ? 2 : module == 296 ? 3 : 0;
  else
    g.workshop = one_of(module, {282, 283, 284}) ? 1 : module == 281 ? 2 : module == 285 ? 3 : 0;
  return g;
}

// The factors of the pre-branch blocks and the start values, as the branch
// found them.
#define S(v) s[v]

double kh_premium(const state& s, const general& g, double base, double summand, double bus,
                  bool car) {
  const double wkz = s[WKZ], nork = s[WKZ_NORK];
  const double mark = R("0722", {{WKZ, wkz}});
  const double ssb = R("0203", {{SSB_SLG, s[SSB_SLG]}, {MERKMAL_KALKULATION, mark}});
  const double solo = (s[SELBSTBETEILIGUNG] < 21 && one_of(nork, {112, 127})) ? 1.07 : 1;
  double age = S(FAKTOR_FZ_ALTER), garage = S(FAKTOR_GARAGE), drive = S(FAKTOR_ANTRIEBSART),
         circle = S(FAKTOR_NUTZERKREIS), riders = S(FAKTOR_MITFAHRER),
         regional = S(FAKTOR_REGIONALKLASSE), group = S(FAKTOR_TARIFGRUPPE),
         type_mileage = S(FAKTOR_TKL_JKM), holder = S(FAKTOR_VN),
         workshop = S(FAKTOR_WERKSTATTFAHRERSCH), home = S(FAKTOR_WOHNEIGENTUM),
         plz = S(FAKTOR_PLZ_HALTER), strength = S(FAKTOR_WAGNISSTAERKE),
         mileage = S(FAKTOR_FAHRLEISTUNG), cubic = S(FAKTOR_HUBRAUM),
         second_car = S(FAKTOR_PKW_ANBINDUNG);
  if (car) {
    age = R("0338", {{KFZ_ALTER, s[KFZ_ALTER]}});
    garage = R("0529", {{GARAGE, s[GARAGE]}});
    drive = R("0072", {{WKZ_NORK, nork}, {ANTRIEBSART, s[ANTRIEBSART]}});
    circle = 1;  // user circle 1: the holder alone
    riders = std::max(R("0785", {{ALTER_JUeNGSTER_FAHRER, g.youngest}}),
                      R("0821", {{ALTER_AELTESTER, g.oldest}}));
    regional = R("1012", {{SPARTE, 10}, {WKZ_NORK, nork}, {REGIONALKLASSE, s[REGIONALKLASSE]}});
    group = R("1078", {{TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
    type_mileage = R("0968", {{WAGNISSTAeRKE_NORK, s[WAGNISSTAeRKE_NORK]},
                              {FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}});
    holder = R("1227", {{ALTER_VN, s[ALTER_VN]}});
    workshop = R("1364", {{WKZ_NORK, nork}, {WERKSTATT_TARIF, g.workshop}, {SPARTE, 10}});
    home = R("1422", {{WOHNEIGENTUMSART, s[WOHNEIGENTUMSART]}});
    plz = T("T_Fak_Feinregio_PKW_2015_Faktor_KH", {{PLZ_HALTER, g.postcode}});
  } else if (nork == 127) {  // a light listed risk
    age = R("0385", {{KFZ_ALTER, s[KFZ_ALTER]}});
    garage = 1;
    riders = R("0687", {{WKZ, wkz}, {ALTER_JUeNGSTER_FAHRER, g.youngest}});
    mileage = R("0251", {{WKZ, wkz}, {FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}});
    cubic = R("0602", {{WKZ, wkz}, {HUBRAUM, s[HUBRAUM]}});
    regional =
        R("1012", {{SPARTE, 10}, {WKZ_NORK, nork}, {REGIONALKLASSE, 0}});  // class forced to 0
    group = R("1128", {{WKZ_NORK, nork}, {TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
    strength = R("1314", {{WKZ_NORK, nork}, {WAGNISSTAeRKE_NORK, s[WAGNISSTAeRKE_NORK]}});
    holder = R("1294", {{WKZ_NORK, nork}, {ALTER_VN, s[ALTER_VN]}});
    home = R("1449", {{WOHNEIGENTUMSART, s[WOHNEIGENTUMSART]}});
    second_car = R("0936", {{WKZ_NORK, nork}, {ZWEITWAGEN, 0}});
  } else {  // a bus, an other risk
    mileage = R("0262", {{WKZ, wkz}, {FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}});
    regional = R("1012", {{SPARTE, 10}, {WKZ_NORK, nork}, {REGIONALKLASSE, s[REGIONALKLASSE]}});
    strength = R("0487", {{WKZ, wkz}, {WAGNISSTAeRKE_NORK, s[WAGNISSTAeRKE_NORK]}});
    group = R("1128", {{WKZ_NORK, nork}, {TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
  }
  const double basis = base + bus;
  const double before = S(FAKTOR_AUFBAUART_GDV) * mileage * S(FAKTOR_FZ_FINANZIERUNG) * age *
                        garage * S(FAKTOR_GEFAHRGUT) * cubic * riders * circle * plz * regional *
                        S(FAKTOR_SAISONKENNZ) * ssb * group * type_mileage * holder *
                        S(FAKTOR_VN_HALTER) * strength * home * basis;
  const double after = round2(
      (before + summand) * 1 * drive * g.foreign * S(FAKTOR_BANKKUNDE) * S(FAKTOR_BETRIEBSART) *
      S(FAKTOR_BETRIEBSGROESSE) * 1 * S(FAKTOR_GELTUNGSBEREICH) * S(FAKTOR_GEWINNBETEILIGUNG) *
      g.inkasso * solo * 1 * g.loyalty * S(FAKTOR_KUNDENWERTSTUFE) * 1 * second_car * 1 *
      S(FAKTOR_SAISON_WKZ_541) * workshop * S(FAKTOR_TELEMATIK) * S(FAKTOR_WKZ));
  return round2(after + S(TELEMATIKBEITRAG));
}

// The own-damage covers: `vk` selects the full cover's tables and constants.
double own_damage_premium(const state& s, const general& g, bool vk, double base, double summand,
                          double base_factor, double bus, bool car) {
  const double wkz = s[WKZ], nork = s[WKZ_NORK];
  double age = S(FAKTOR_FZ_ALTER), garage = S(FAKTOR_GARAGE), drive = S(FAKTOR_ANTRIEBSART),
         circle = S(FAKTOR_NUTZERKREIS), riders = S(FAKTOR_MITFAHRER),
         regional = S(FAKTOR_REGIONALKLASSE), ssb = S(FAKTOR_SSB_SLG),
         group = S(FAKTOR_TARIFGRUPPE), type_mileage = S(FAKTOR_TKL_JKM), holder = S(FAKTOR_VN),
         workshop = S(FAKTOR_WERKSTATT_TARIF), home = S(FAKTOR_WOHNEIGENTUM),
         plz = S(FAKTOR_PLZ_HALTER), strength = S(FAKTOR_WAGNISSTAERKE),
         mileage = S(FAKTOR_FAHRLEISTUNG), goods = S(FAKTOR_GEFAHRGUT), cubic = S(FAKTOR_HUBRAUM),
         second_car = S(FAKTOR_PKW_ANBINDUNG), value = S(FAKTOR_MEHRWERT),
         season = S(FAKTOR_SAISONKENNZ);
  const double sparte = vk ? 20 : 70;
  if (car) {
    age = R(vk ? "0422" : "0430", {{KFZ_ALTER, s[KFZ_ALTER]}});
    garage = R(vk ? "0540" : "0551", {{GARAGE, s[GARAGE]}});
    holder = R(vk ? "1235" : "1243", {{ALTER_VN, s[ALTER_VN]}});
    drive = R(vk ? "0088" : "0097", {{WKZ_NORK, nork}, {ANTRIEBSART, s[ANTRIEBSART]}});
    circle = 1;
    riders = std::max(R(vk ? "0796" : "0804", {{ALTER_JUeNGSTER_FAHRER, g.youngest}}),
                      R(vk ? "0832" : "0840", {{ALTER_AELTESTER, g.oldest}}));
    regional = R(vk ? "1023" : "1034",
                 {{SPARTE, sparte}, {WKZ_NORK, nork}, {REGIONALKLASSE, s[REGIONALKLASSE]}});
    if (!vk) season = 1;
    ssb = R(vk ? "0214" : "0225", {{WKZ, wkz}, {SSB_SLG, s[SSB_SLG]}});
    group = R(vk ? "1091" : "1098", {{TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
    type_mileage = R(vk ? "0974" : "0971", {{WAGNISSTAeRKE_NORK, s[WAGNISSTAeRKE_NORK]},
                                            {FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}});
    workshop = R(vk ? "1375" : "1386",
                 {{WKZ_NORK, nork}, {WERKSTATT_TARIF, g.workshop}, {SPARTE, sparte}});
    home = R(vk ? "1430" : "1480", {{WOHNEIGENTUMSART, s[WOHNEIGENTUMSART]}});
    plz = T(vk ? "T_Fak_Feinregio_PKW_2015_Faktor_VK" : "T_Fak_Feinregio_PKW_2015_Faktor_TK",
            {{PLZ_HALTER, g.postcode}});
  } else if (nork == 127) {
    age = R(vk ? "0396" : "0407", {{KFZ_ALTER, s[KFZ_ALTER]}});
    garage = 1;
    riders = R(vk ? "0680" : "0682", {{WKZ, wkz}, {ALTER_JUeNGSTER_FAHRER, g.youngest}});
    mileage = R(vk ? "0273" : "0295", {{WKZ, wkz}, {FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}});
    if (vk) goods = R("0579", {{WKZ_NORK, nork}, {GEFAHRGUT_NORK, s[GEFAHRGUT_NORK]}});
    cubic = R(vk ? "0613" : "0621", {{WKZ, wkz}, {HUBRAUM, s[HUBRAUM]}});
    // The partial cover forces the regional class of 127 to 0, the full one does not.
    regional =
        R(vk ? "1023" : "1034",
          {{SPARTE, sparte}, {WKZ_NORK, nork}, {REGIONALKLASSE, vk ? s[REGIONALKLASSE] : 0}});
    ssb = vk ? kVkDeductible127 : kTkDeductible127;
    strength = R(vk ? "1329" : "1341", {{WKZ, wkz}, {WAGNISSTAeRKE_NORK, s[WAGNISSTAeRKE_NORK]}});
    group = R(vk ? "1139" : "1150", {{WKZ_NORK, nork}, {TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
    holder = R(vk ? "1295" : "1296", {{WKZ_NORK, nork}, {ALTER_VN, s[ALTER_VN]}});
    home = R(vk ? "1460" : "1468", {{WOHNEIGENTUMSART, s[WOHNEIGENTUMSART]}});
    second_car = R(vk ? "0947" : "0958", {{WKZ_NORK, nork}, {ZWEITWAGEN, s[ZWEITWAGEN]}});
    // At least 28000 units; the value factor from the base table's factor.
    const double units = std::max(28000.0, s[WAGNISSTAeRKE_NORK]);
    value = base_factor * std::max(28000.0, units) * 0.00001;
    if (vk) value = round3(value);
  } else {  // a bus
    if (!vk) group = R("1150", {{WKZ_NORK, nork}, {TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
    mileage = R(vk ? "0284" : "0306", {{WKZ, wkz}, {FAHRLEISTUNG_NORK, s[FAHRLEISTUNG_NORK]}});
    goods = R(vk ? "0585" : "0586", {{WKZ_NORK, nork}, {GEFAHRGUT_NORK, s[GEFAHRGUT_NORK]}});
    regional = one_of(nork, {140, 150, 251, 261, 272, 621, 651})
                   ? R(vk ? "1023" : "1034",
                       {{SPARTE, sparte}, {WKZ_NORK, nork}, {REGIONALKLASSE, s[REGIONALKLASSE]}})
                   : 1;
    ssb = R(vk ? "0214" : "0225", {{WKZ, wkz}, {SSB_SLG, s[SSB_SLG]}});
    strength = R(vk ? "0498" : "0509", {{WKZ, wkz}, {WAGNISSTAeRKE_NORK, s[WAGNISSTAeRKE_NORK]}});
    if (vk) group = R("1139", {{WKZ_NORK, nork}, {TARIFGRUPPE_NORK, s[TARIFGRUPPE_NORK]}});
  }
  const double basis = base > 0 ? base + bus : base_factor * s[WAGNISSTAeRKE_NORK] * 0.01;
  double before = basis * S(FAKTOR_AUFBAUART_GDV) * mileage * age * S(FAKTOR_FZ_FINANZIERUNG) *
                  garage * goods * cubic;
  if (vk) before = before * value;
  before = before * riders * S(FAKTOR_MITFAHRER_M) * S(FAKTOR_MITFAHRER_W) * circle * plz *
           regional * season * ssb * group * type_mileage * holder * S(FAKTOR_VN_HALTER) *
           strength * home;
  double p = (before + summand) * 1 * drive * S(FAKTOR_AUFBAUART) * S(FAKTOR_BANKKUNDE);
  if (!vk) p = p * S(FAKTOR_BEITRAGSANPASSUNG);
  p = p * S(FAKTOR_BETRIEBSART) * S(FAKTOR_BETRIEBSGROESSE) * 1 * 1 * S(FAKTOR_GELTUNGSBEREICH) *
      S(FAKTOR_GEWINNBETEILIGUNG) * 1 * g.inkasso * 1 * g.loyalty * S(FAKTOR_KUNDENWERTSTUFE);
  if (!vk) p = p * value;
  p = p * 1 * second_car;
  if (vk) p = p * 1;  // no bonus protection
  p = p * S(FAKTOR_SAISON_WKZ_541) * workshop * S(FAKTOR_WKZ) + S(ZUSATZBEITRAG_MEHRWERT);
  return round2(p);
}

#undef S

TEST(BranchPremium2020, PassengerCarLiability) {
  const contract c = private_car(202010, 10);
  const outcome o = through_tarvo_msg(c);
  ASSERT_EQ(o.code, 0) << o.message;
  const state& s = o.entry;
  const general g = general_part(s, c.get(PRODUKTBAUSTEIN));
  const double base = T("T_Grundbeitrag_KH_2020_10_Grundbeitrag",
                        {{WKZ, s[WKZ]}, {WAGNISSTAeRKE, s[WAGNISSTAeRKE]}});
  const double summand =
      T("T_Grundbeitrag_KH_2020_10_Summand", {{WKZ, s[WKZ]}, {WAGNISSTAeRKE, s[WAGNISSTAeRKE]}});
  EXPECT_SAME_PREMIUM(o.premium, kh_premium(s, g, base, summand, 0, true));
}

TEST(BranchPremium2020, PassengerCarFullOwnDamage) {
  const contract c = private_car(202010, 20);
  const outcome o = through_tarvo_msg(c);
  ASSERT_EQ(o.code, 0) << o.message;
  const state& s = o.entry;
  const general g = general_part(s, c.get(PRODUKTBAUSTEIN));
  const auto column = [&](const char* name) {
    return T(std::string("T_Grundbeitrag_VK_2018_10_") + name,
             {{WKZ, s[WKZ]}, {WAGNISSTAeRKE, s[WAGNISSTAeRKE]}});
  };
  EXPECT_SAME_PREMIUM(o.premium, own_damage_premium(s, g, true, column("Grundbeitrag"),
                                                    column("Summand"), column("Faktor"), 0, true));
}

TEST(BranchPremium2020, PassengerCarPartialOwnDamage) {
  const contract c = private_car(202010, 70);
  const outcome o = through_tarvo_msg(c);
  ASSERT_EQ(o.code, 0) << o.message;
  const state& s = o.entry;
  const general g = general_part(s, c.get(PRODUKTBAUSTEIN));
  const auto column = [&](const char* name) {
    return T(std::string("T_Grundbeitrag_TK_2018_10_") + name,
             {{WKZ, s[WKZ]}, {WAGNISSTAeRKE, s[WAGNISSTAeRKE]}});
  };
  EXPECT_SAME_PREMIUM(o.premium, own_damage_premium(s, g, false, column("Grundbeitrag"),
                                                    column("Summand"), column("Faktor"), 0, true));
}

// A bus of the given code and strength in the given cover.
contract bus(double sparte, double wkz, double units) {
  contract c = private_car(202010, sparte);
  c.set(WKZ_NORK, wkz).set(WAGNISSTAeRKE_NORK, units);
  return c;
}

TEST(BranchPremium2020, BusLiabilityWithSurcharge) {
  const outcome o = through_fixture(bus(10, 621, 150));
  ASSERT_EQ(o.code, 0) << o.message;
  const state& s = o.entry;
  ASSERT_EQ(s[WKZ], 621);
  const general g = general_part(s, 289);
  const double surcharge = round2(30 * 21.72);
  EXPECT_EQ(surcharge, 651.6);
  EXPECT_SAME_PREMIUM(o.premium,
                      kh_premium(s, g, fixture(621).base, fixture(621).summand, surcharge, false));
}

TEST(BranchPremium2020, BusFullOwnDamageWithSurcharge) {
  contract c = bus(20, 651, 400000);
  const outcome o = through_fixture(c);
  ASSERT_EQ(o.code, 0) << o.message;
  const state& s = o.entry;
  ASSERT_EQ(s[WKZ], 651);
  const double surcharge = round2(100000 * 0.00958337);
  EXPECT_EQ(surcharge, 958.34);
  const fixture_record& f = fixture(651);
  EXPECT_SAME_PREMIUM(o.premium, own_damage_premium(s, general_part(s, 289), true, f.base,
                                                    f.summand, f.factor, surcharge, false));
}

TEST(BranchPremium2020, BusPartialOwnDamageWithSurcharge) {
  const outcome o = through_fixture(bus(70, 661, 400000));
  ASSERT_EQ(o.code, 0) << o.message;
  const state& s = o.entry;
  ASSERT_EQ(s[WKZ], 661);
  const double surcharge = round2(100000 * 0.0064634);
  EXPECT_EQ(surcharge, 646.34);
  const fixture_record& f = fixture(661);
  EXPECT_SAME_PREMIUM(o.premium, own_damage_premium(s, general_part(s, 289), false, f.base,
                                                    f.summand, f.factor, surcharge, false));
}

// WKZ 127 below the own-damage covers' least strength of 28000.
contract light_vehicle(double sparte) {
  contract c = private_car(202010, sparte);
  c.set(WKZ_NORK, 127).set(WAGNISSTAeRKE_NORK, 20000).set(HUBRAUM, 125);
  return c;
}

TEST(BranchPremium2020, LightVehicleLiability) {
  const outcome o = through_fixture(light_vehicle(10));
  ASSERT_EQ(o.code, 0) << o.message;
  const state& s = o.entry;
  ASSERT_EQ(s[WKZ], 127);
  const fixture_record& f = fixture(127);
  EXPECT_SAME_PREMIUM(o.premium, kh_premium(s, general_part(s, 289), f.base, f.summand, 0, false));
}

TEST(BranchPremium2020, LightVehicleFullOwnDamage) {
  const contract c = light_vehicle(20);
  const outcome o = through_fixture(c);
  ASSERT_EQ(o.code, 0) << o.message;
  const state& s = o.entry;
  const fixture_record& f = fixture(127);
  EXPECT_SAME_PREMIUM(o.premium, own_damage_premium(s, general_part(s, 289), true, f.base,
                                                    f.summand, f.factor, 0, false));
}

TEST(BranchPremium2020, LightVehiclePartialOwnDamage) {
  const contract c = light_vehicle(70);
  const outcome o = through_fixture(c);
  ASSERT_EQ(o.code, 0) << o.message;
  const state& s = o.entry;
  const fixture_record& f = fixture(127);
  EXPECT_SAME_PREMIUM(o.premium, own_damage_premium(s, general_part(s, 289), false, f.base,
                                                    f.summand, f.factor, 0, false));
}

// A deductible without a row: the full cover's passenger car and other
// risks take the factor 0 and the partial cover's other risks 99, without
// a message, and the premium goes on with them.
TEST(BranchPremium2020, UnknownDeductibleOfACarInFullOwnDamageIsFactorZero) {
  contract c = private_car(202010, 20);
  c.set(SSB_SLG, 999);
  const outcome o = through_tarvo_msg(c);
  ASSERT_EQ(o.code, 0) << o.message;
  EXPECT_EQ(o.end[FAKTOR_SSB_SLG], 0);
  const state& s = o.entry;
  const auto column = [&](const char* name) {
    return T(std::string("T_Grundbeitrag_VK_2018_10_") + name,
             {{WKZ, s[WKZ]}, {WAGNISSTAeRKE, s[WAGNISSTAeRKE]}});
  };
  // The product before unit costs is 0: the summand alone carries the premium.
  EXPECT_SAME_PREMIUM(o.premium, own_damage_premium(s, general_part(s, c.get(PRODUKTBAUSTEIN)),
                                                    true, column("Grundbeitrag"), column("Summand"),
                                                    column("Faktor"), 0, true));
  EXPECT_GT(o.premium, 0);
}

TEST(BranchPremium2020, UnknownDeductibleOfABusInPartialOwnDamageIsFactor99) {
  contract c = bus(70, 661, 400000);
  c.set(SSB_SLG, 999);
  const outcome o = through_fixture(c);
  ASSERT_EQ(o.code, 0) << o.message;
  EXPECT_EQ(o.end[FAKTOR_SSB_SLG], 99);
  const state& s = o.entry;
  const fixture_record& f = fixture(661);
  EXPECT_SAME_PREMIUM(
      o.premium, own_damage_premium(s, general_part(s, 289), false, f.base, f.summand, f.factor,
                                    round2(100000 * 0.0064634), false));
}

// A new value beyond every row: the youngtimer's value factor is the
// lookups' default, 84.034 in the partial cover and 1 in the full one; a
// classic car's strength factor is 100.
TEST(BranchPremium2020, UnknownNewValueFactors) {
  const auto end_state = [](double sparte, double wkz, double new_value) {
    contract c = private_car(202010, sparte);
    // A youngtimer of 26 years, a classic car of 41.
    c.set(WKZ_NORK, wkz).set(ERSTZULASSUNG, wkz == 115 ? 19950101 : 19800101);
    c.set(FAHRLEISTUNG_NORK, 8000).set(NEUWERT, new_value);
    // The classic car may end at its deductible check, after these factors.
    return through_fixture(c, false).end;
  };
  EXPECT_EQ(end_state(70, 115, 1e12)[FAKTOR_MEHRWERT], 84.034);
  EXPECT_EQ(end_state(20, 115, 1e12)[FAKTOR_MEHRWERT], 1);
  EXPECT_EQ(end_state(20, 250, 1e12)[FAKTOR_WAGNISSTAERKE], 100);
  EXPECT_EQ(end_state(70, 250, 1e12)[FAKTOR_WAGNISSTAERKE], 100);
  // A classic car below 10000 is rated at 10000; code 700 keeps its value.
  EXPECT_EQ(end_state(20, 120, 8000)[NEUWERT], 10000);
  EXPECT_EQ(end_state(20, 700, 8000)[NEUWERT], 8000);
}

// A postcode that the postcode table knows but the fine-regional table
// lacks: the factor reads 0 with the table-access error, every rounding
// after it yields 0, and the call fails at its end with that error.
double postcode_without_factor(const double* const*, uint8_t*, error_record*) { return 99999.5; }
struct unknown_postcode_2020 : version_202010 {
  static constexpr version_lookups kLookups =
      kLookups202010.with({{role::holder_postcode, postcode_without_factor}});
};

TEST(BranchFailure2020, PostcodeWithoutFineRegionalFactorFailsWithTheTableError) {
  for (double sparte : {10.0, 20.0, 70.0}) {
    const outcome o = through_version<unknown_postcode_2020>(private_car(202010, sparte));
    EXPECT_EQ(o.code, 1) << sparte;
    EXPECT_NE(o.message.find("T_Fak_Feinregio_PKW_2015"), std::string::npos) << o.message;
    EXPECT_EQ(o.end[FAKTOR_PLZ_HALTER], 0);
    EXPECT_EQ(o.end[BEITRAG], 0);
  }
}

// A liability base premium without a record: with a bus surcharge the run
// goes on to a premium of 0 and fails with the table error; without one the
// missing premium's message replaces the table error.
TEST(BranchFailure2020, LiabilityBaseWithoutRecord) {
  bool found = false;
  table_value("T_Grundbeitrag_KH_2020_10_Grundbeitrag", {{WKZ, 621}, {WAGNISSTAeRKE, 150}}, &found);
  if (found) GTEST_SKIP() << "the tables rate this bus";
  const outcome surcharged = through_version<version_202010>(bus(10, 621, 150), false);
  EXPECT_EQ(surcharged.code, 1);
  EXPECT_NE(surcharged.message.find("T_Grundbeitrag_KH_2020_10"), std::string::npos);
  EXPECT_EQ(surcharged.end[BASISWERT], 651.6);
  EXPECT_EQ(surcharged.end[BEITRAG], 0);
  const outcome plain = through_version<version_202010>(bus(10, 621, 120), false);
  EXPECT_EQ(plain.code, 21);
  EXPECT_EQ(plain.message, "Es konnte kein KH-Beitrag ermittelt werden.");
}

// 10/2019: the passenger car of each cover on the version's own tables.
const std::map<std::string, std::string> kTables201910 = {
    // general part
    {"0643", "0644"},
    {"0633", "0634"},
    {"0158", "0159"},
    {"1187", "1188"},
    {"0980", "0981"},
    // liability
    {"0722", "0723"},
    {"0203", "0226"},
    {"0338", "0339"},
    {"0529", "0552"},
    {"0072", "0099"},
    {"0785", "0805"},
    {"0821", "0841"},
    {"1012", "1035"},
    {"1078", "1103"},
    {"0968", "0969"},
    {"1227", "1236"},
    {"1364", "1387"},
    {"1422", "1431"},
    // full own damage
    {"0422", "0431"},
    {"0540", "0553"},
    {"1235", "1237"},
    {"0088", "0100"},
    {"0796", "0806"},
    {"0832", "0842"},
    {"1023", "1036"},
    {"0214", "0227"},
    {"1091", "1104"},
    {"0974", "0975"},
    {"1375", "1388"},
    {"1430", "1432"},
    // partial own damage
    {"0430", "0432"},
    {"0551", "0554"},
    {"0097", "0101"},
    {"0804", "0807"},
    {"0840", "0843"},
    {"1034", "1037"},
    {"0225", "0228"},
    {"1098", "1065"},
    {"0971", "0972"},
    {"1243", "1244"},
    {"1386", "1389"},
    {"1480", "1481"},
};

class BranchPremium2019 : public testing::Test {
 protected:
  void SetUp() override { g_older = &kTables201910; }
  void TearDown() override { g_older = nullptr; }
};

TEST_F(BranchPremium2019, PassengerCarOfEachCover) {
  for (double sparte : {10.0, 20.0, 70.0}) {
    SCOPED_TRACE(sparte);
    const contract c = private_car(201910, sparte);
    const outcome o = through_tarvo_msg(c);
    ASSERT_EQ(o.code, 0) << o.message;
    const state& s = o.entry;
    const general g = general_part(s, c.get(PRODUKTBAUSTEIN), 201910);
    const std::string table = sparte == 10   ? "T_Grundbeitrag_KH_2018_10_"
                              : sparte == 20 ? "T_Grundbeitrag_VK_2018_10_"
                                             : "T_Grundbeitrag_TK_2018_10_";
    const auto column = [&](const char* name) {
      return T(table + name, {{WKZ, s[WKZ]}, {WAGNISSTAeRKE, s[WAGNISSTAeRKE]}});
    };
    const double expected =
        sparte == 10 ? kh_premium(s, g, column("Grundbeitrag"), column("Summand"), 0, true)
                     : own_damage_premium(s, g, sparte == 20, column("Grundbeitrag"),
                                          column("Summand"), column("Faktor"), 0, true);
    EXPECT_SAME_PREMIUM(o.premium, expected);
  }
}

}  // namespace
}  // namespace tarvo_test
