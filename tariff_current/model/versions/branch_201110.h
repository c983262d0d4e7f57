// Tariff version 10/2011 as its differences from 10/2012: the older premium
// formulas (the payment-frequency factor in every cover, no financing,
// seasonal-plate, foreign-claims, competitor or goods factors), its tables,
// listed and light risks without WKZ 14 and 24, one kind of workshop
// tariff, older wordings of most texts and its own list of final checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tariff_current/model/versions/branch_201210.h"

namespace tarvo_model {

// Starts from the 10/2012 map and replaces the roles listed, so a role missing here keeps its
// 10/2012 table. The nullptr entries are therefore meaningful: deleting one would bring the newer
// table back. Several go with switches in version_201110, such as foreign_claims with
// kForeignClaims, the light_drivers roles with kLightDriversTable and the value_factor roles with
// kValueFactorGroup; change each pair together.
inline constexpr version_lookups kLookups201110 = kLookups201210.with({
    // tables of the same rules
    {role::kh_car_type_mileage, T_PKW_Typklasse_KM_KH_201110_Faktor},
    {role::vk_car_type_mileage, T_PKW_Typklasse_KM_VK_201110_Faktor},
    {role::tk_car_type_mileage, T_PKW_Typklasse_KM_TK_201110_Faktor},
    {role::mileage, range_lookup_0323},
    {role::gdv_risk_code, range_lookup_0120},
    {role::gdv_body_factor, range_lookup_0144},
    {role::operation_factor, range_lookup_0181},
    {role::bonus_protection, range_lookup_0991},
    {role::holder_postcode, range_lookup_0979},
    {role::customer_loyalty, range_lookup_1185},
    {role::extra_equipment_rate, range_lookup_0761},
    {role::kh_car_drive, range_lookup_0093},
    {role::vk_car_drive, range_lookup_0094},
    {role::tk_car_drive, range_lookup_0095},
    {role::kh_car_age, range_lookup_0336},
    {role::vk_car_age, range_lookup_0426},
    {role::tk_car_age, range_lookup_0427},
    {role::kh_age_motorcycle, range_lookup_0464},
    {role::kh_age_127, range_lookup_0401},
    {role::vk_age_motorcycle, range_lookup_0465},
    {role::vk_age_127, range_lookup_0402},
    {role::tk_age_motorcycle, range_lookup_0466},
    {role::tk_age_127, range_lookup_0403},
    {role::kh_car_garage, range_lookup_0545},
    {role::vk_car_garage, range_lookup_0546},
    {role::tk_car_garage, range_lookup_0547},
    {role::kh_car_oldest, range_lookup_0837},
    {role::vk_car_oldest, range_lookup_0838},
    {role::tk_car_oldest, range_lookup_0839},
    {role::kh_car_youngest, range_lookup_0801},
    {role::vk_car_youngest, range_lookup_0802},
    {role::tk_car_youngest, range_lookup_0803},
    {role::kh_regional, range_lookup_1028},
    {role::vk_regional, range_lookup_1029},
    {role::tk_regional, range_lookup_1030},
    {role::kh_car_tariff_group, range_lookup_1096},
    {role::vk_car_tariff_group, range_lookup_1097},
    {role::tk_car_tariff_group, range_lookup_1099},
    {role::kh_tariff_group, range_lookup_1145},
    {role::vk_tariff_group, range_lookup_1146},
    {role::tk_tariff_group, range_lookup_1148},
    {role::kh_car_holder_age, range_lookup_1231},
    {role::tk_car_holder_age, range_lookup_1241},
    {role::kh_listed_holder_age, range_lookup_1267},
    {role::vk_listed_holder_age, range_lookup_1268},
    {role::tk_listed_holder_age, range_lookup_1269},
    {role::kh_listed_strength, range_lookup_1334},
    {role::vk_listed_strength, range_lookup_1335},
    {role::tk_listed_strength, range_lookup_1336},
    {role::kh_other_strength, range_lookup_0503},
    {role::vk_other_strength, range_lookup_0504},
    {role::kh_listed_mileage, range_lookup_0305},
    {role::vk_listed_mileage, range_lookup_0308},
    {role::tk_listed_mileage, range_lookup_0310},
    {role::kh_other_mileage, range_lookup_0307},
    {role::kh_cubic_capacity, range_lookup_0618},
    {role::vk_cubic_capacity, range_lookup_0619},
    {role::tk_cubic_capacity, range_lookup_0620},
    {role::tk_second_car, range_lookup_0954},
    {role::vk_deductible, range_lookup_0220},
    {role::tk_deductible, range_lookup_0221},
    {role::vk_workshop, range_lookup_1381},
    {role::tk_workshop, range_lookup_1382},
    // rules that changed with their tables
    {role::adjustment, range_lookup_0011},
    {role::gdv_body_type, range_lookup_0105},
    {role::body_factor, range_lookup_0106},
    {role::collection_kh, range_lookup_0629},
    {role::collection_kasko, range_lookup_0629},
    {role::foreign_claims, nullptr},
    {role::kh_calculation_mark, nullptr},
    {role::kh_deductible, range_lookup_0219},
    {role::kh_workshop, range_lookup_1380},
    {role::kh_car_home, range_lookup_1426},
    {role::kh_light_drivers, nullptr},
    {role::kh_home_motorcycle, range_lookup_1521},
    {role::kh_home_light, range_lookup_1476},
    {role::kh_second_car, range_lookup_0952},
    {role::vk_car_holder_age, range_lookup_1232},
    {role::vk_car_home, range_lookup_1427},
    {role::vk_light_drivers, nullptr},
    {role::vk_listed_goods, nullptr},
    {role::vk_home_motorcycle, range_lookup_1522},
    {role::vk_home_light, nullptr},
    {role::vk_home_127, range_lookup_1464},
    {role::vk_second_car, range_lookup_0953},
    {role::vk_value_factor, nullptr},
    {role::vk_other_mileage, range_lookup_0309},
    {role::vk_other_goods, nullptr},
    {role::tk_car_home, range_lookup_1478},
    {role::tk_light_drivers, nullptr},
    {role::tk_home_motorcycle, range_lookup_1523},
    {role::tk_home_light, nullptr},
    {role::tk_home_127, range_lookup_1465},
    {role::tk_value_factor, nullptr},
    {role::tk_other_mileage, range_lookup_0311},
    {role::tk_other_goods, nullptr},
    {role::tk_other_strength, range_lookup_0505},
    // exact tables
    {role::kh_base, T_GrundBeitrag_KH_2011_10_Grundbeitrag},
    {role::kh_summand, T_GrundBeitrag_KH_2011_10_Summand},
    {role::vk_base_140_150, T_GrundBeitrag_VK_140_150_2011_10_Grundbeitrag},
    {role::vk_base, T_GrundBeitrag_VK_2011_10_Grundbeitrag},
    {role::vk_base_factor, T_GrundBeitrag_VK_2011_10_Faktor},
    {role::vk_summand, T_GrundBeitrag_VK_2011_10_Summand},
    {role::tk_base_140_150, T_GrundBeitrag_TK_140_150_2011_10_Grundbeitrag},
    {role::tk_base, T_GrundBeitrag_TK_2011_10_Grundbeitrag},
    {role::tk_base_factor, T_GrundBeitrag_TK_2011_10_Faktor},
    {role::tk_summand, T_GrundBeitrag_TK_2011_10_Summand},
});

// The tariff-group tables of the own-damage covers' other risks.
#define TARVO_BRANCH_201110_EXTRA_ROLES(X) X(vk_other_tariff_group, "VK") X(tk_other_tariff_group, "TK")

// Enumerators, count and info table all expand from the one role list, so they agree in number and
// order: vk_other_tariff_group is 0, tk_other_tariff_group is 1. A role added to the list still
// needs its table entered by hand in kExtraLookups201110.
enum class extra_role_201110 : uint16_t {
// The helper macro lives only for this expansion and is undefined at once, which leaves its name
// free for further use. The covers argument is ignored here and used in the info table.
#define TARVO_ROLE_ENUM(name, covers) name,
  TARVO_BRANCH_201110_EXTRA_ROLES(TARVO_ROLE_ENUM)
#undef TARVO_ROLE_ENUM
};
// Each role contributes +1, so two roles expand to 0 +1 +1 = 2. The semicolon stands on its own
// line because the #undef before it needs a line to itself.
inline constexpr std::size_t kExtraRoleCount201110 = 0
#define TARVO_ROLE_COUNT(name, covers) +1
    TARVO_BRANCH_201110_EXTRA_ROLES(TARVO_ROLE_COUNT)
#undef TARVO_ROLE_COUNT
    ;
// The # operator turns the role name into a string, giving rows such as {"vk_other_tariff_group",
// "VK"}. Renaming a role thus changes this text too.
inline constexpr role_info kExtraRoleInfo201110[kExtraRoleCount201110] = {
#define TARVO_ROLE_INFO(name, covers) {#name, covers},
    TARVO_BRANCH_201110_EXTRA_ROLES(TARVO_ROLE_INFO)
#undef TARVO_ROLE_INFO
};
using extra_lookups_201110 = lookup_map<extra_role_201110, kExtraRoleCount201110>;
// Built from an empty map rather than from another version, so nothing is inherited here.
// table_for is the reader of both entries.
inline constexpr extra_lookups_201110 kExtraLookups201110 = extra_lookups_201110{}.with({
    {extra_role_201110::vk_other_tariff_group, range_lookup_1147},
    {extra_role_201110::tk_other_tariff_group, range_lookup_1149},
});

// Works by hiding names, not by virtual calls: a member declared here wins when the shared body
// asks version_201110 for it, and one left out falls back to 10/2012. A misspelled name is thus no
// error; the inherited member simply stays in force. An inherited function that calls a sibling by
// plain name still reaches the 10/2012 one.
struct version_201110 : version_201210 {
  static constexpr double kTarif = 201110;
  // A reference, so the large map is not copied into the struct.
  static constexpr const version_lookups& kLookups = kLookups201110;

  // Risk codes: no 14 and 24 among the listed and light risks.
  static bool listed_risk(double wkz) {
    // Adds 115, 117, 450, 451, 541, 542, 551 and 581 to the codes of light_risk. The two lists are
    // kept separately, so a new light code has to go into both to stay a listed one.
    return one_of(wkz, {3, 12, 16, 18, 22, 26, 28, 30, 31, 115, 117, 127, 450, 451, 541, 542, 551, 581});
  }
  static bool light_risk(double wkz) { return one_of(wkz, {3, 12, 16, 18, 22, 26, 28, 30, 31, 127}); }
  // Together with listed_risk and the single code 112 this splits all codes into three groups
  // without overlap. WKZ 14 and 24 are not listed in this version and so land here, which also
  // gives them the separate tariff-group tables of table_for.
  static bool other_risk(double wkz) { return !listed_risk(wkz) && wkz != 112; }

  // General part.
  static constexpr bool kOwnerFactor = false;
  // Strictly greater: generation 10, the value of kGeneration, returns false and 11 returns true.
  static bool adjustment_assigned(const model_state& m) { return m[TARIFGENERATION] > 10; }
  static constexpr bool kAdjustmentOne450 = true;
  // The other risks' tariff group of the own-damage covers has its own table.
  static lookup_fn table_for(const model_state& m, role r, lookup_fn standard);
  static constexpr bool kFinancingFactor = false;
  static constexpr bool kCompanyMotorcycleFirstRules = false;
  // Holds the key of a model variable, not a date; the value still has to be read from the model.
  static constexpr var kMotorcycleAgeDate = PRAeMIENSTICHTAG;
  static constexpr bool kForeignClaims = false;
  static constexpr bool kCompetitorFactor = false;
  // Split after \xfc because the following b is a hex digit and would be read as part of the
  // escape.
  static constexpr const char* kHolderPostcodeText = "PLZ des Halters wurde nicht \xfc" "bergeben";
  static constexpr bool kHigherValueReset = false;
  static double workshop_tariff(const model_state& m);
  static constexpr const char* kWorkshopCarOnly = "Der Werkstatt-Tarif gilt nur f\xfcr PKW (Wagnis 112)";
  static constexpr double kGeneration = 10;
  static constexpr const char* kGenerationText =
      "Der Tarif mit den Deckungen KH11,VK11,TK11,KHW11,VKW11,TKW11 gilt ab Tarifgeneration 10";
  // The same pair of codes is spelled out again in the PKW-Anbindung rules of kHolder, so a change
  // here does not reach those checks.
  static bool second_car_code(double wkz_nork) { return wkz_nork == 3 || wkz_nork == 127; }
  // Declared without values, so the rule arrays and their texts stay in the source file and can
  // change without touching this header. The price is that other source files cannot use these
  // spans in constant expressions.
  static const std::span<const plausibility_rule> kDriverChecks;
  static const std::span<const plausibility_rule> kBonusProtectionChecks;
  static const std::span<const plausibility_rule> kWorkshopClauseChecks;
  static const std::span<const plausibility_rule> kVehicleChecks;
  static const std::span<const plausibility_rule> kHolderChecks;

  // Cover sections.
  static constexpr bool kKhSoloAndMark = false;
  // Names the variable that kh_after_unit_costs multiplies by; pointing it elsewhere would part
  // the two.
  static constexpr var kKhWorkshopFactor = FAKTOR_WERKSTATT_TARIF;
  static constexpr bool kLightDriversTable = false;
  static constexpr bool kKh450RegionalClass2 = false;
  // Narrower than light_risk: codes 3, 30 and 31 are missing. Only liability has such a list here,
  // matching the lookups, where kh_home_light has a table and the own-damage counterparts are
  // nullptr.
  static bool kh_home_light_code(double wkz_nork) {
    return one_of(wkz_nork, {12, 16, 18, 22, 26, 28, 127});
  }
  // Goes with the nullptr entry for vk_listed_goods; the next switch does the same for the
  // vk_other_goods and tk_other_goods entries. Turning one on without a table would leave its role
  // empty.
  static constexpr bool kListedGoods = false;
  static constexpr bool kOtherGoods = false;
  static constexpr bool kValueFactorGroup = false;
  static constexpr bool kNewValueSurcharge = false;
  // This hook and the three after it do nothing and return true, the same result the premium steps
  // give once they have stored their value. They hide any 10/2012 step of the same name, so
  // removing one would let that step run again.
  static bool vk_after_other_goods(model_state&) { return true; }
  static bool vk_after_other_deductible(model_state&) { return true; }
  static bool tk_after_other_goods(model_state&) { return true; }
  static bool tk_after_other_strength(model_state&) { return true; }
  static constexpr const char* kNoKhPremiumText = "es konnte kein KH-Beitrag ermittelt werden";
  static constexpr const char* kNoVkPremiumText = "es konnte kein KV-Beitrag ermittelt werden";
  static constexpr const char* kNoTkPremiumText = "es konnte kein Kaslo-Beitrag ermittelt werden";
  // Also used for kTkListedDeductibleText, so an edit to this wording changes the message of both
  // own-damage covers.
  static constexpr const char* kVkListedDeductibleText =
      "die ausgew\xe4hlte Selbstbeteiligung ist f\xfcr diese WKZ nict m\xf6glich";
  static constexpr const char* kTkListedDeductibleText = kVkListedDeductibleText;

  // The older premium formulas.
  static constexpr bool kOwnProductsBeforeUnitCosts = true;
  // The three before-steps store BASISWERT_VOR_STUeCKKOSTEN, which the general formulas of the
  // after-steps read together with SUMMAND. Each before-step must therefore run ahead of the
  // after-step of its cover.
  static bool kh_before_unit_costs(model_state& m);
  static bool vk_before_unit_costs(model_state& m);
  static bool tk_before_unit_costs(model_state& m);
  // The definitions accept classic only to fit the common signature and do not call it. Each
  // stores its rounded premium in BASISWERT_NACH_STUeCKKOSTEN.
  static bool kh_after_unit_costs(model_state& m, classic_fn classic);
  static bool vk_after_unit_costs(model_state& m, classic_fn classic);
  static bool tk_after_unit_costs(model_state& m, classic_fn classic);
};

// Entry point for callers that should not need the shared branch body: the template is
// instantiated in the source file, and only this plain function is visible here.
bool run_branch_201110(model_state& m);

}  // namespace tarvo_model
