// Tariff version 10/2012 as its differences from 10/2013: its own tables
// (the base premiums of 2012 for every generation, one table where 10/2013
// chooses by generation), user circles without 4 and without an own factor
// for circle 2, its workshop modules, the older bonus protection and its
// texts, the checks from the youngest driver to the cubic capacity as a list
// of its own, the value floor 20000 of WKZ 127, and statements of its own
// in the own-damage covers' other risks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tariff_current/model/versions/branch_201210_checks.h"
#include "tariff_current/model/versions/branch_201310.h"

namespace tarvo_model {

// Starts from the 10/2013 map and replaces the roles listed, so a role left out keeps its 10/2013
// table. A nullptr entry takes a table away and has to agree with the switches in version_201210:
// operation_kind goes with kOperationKind = false. Some tables serve two roles: both collection
// roles use range_lookup_0631, and vk_value_factor reads the same factor table as vk_base_factor,
// as the partial cover does with its own. A change to such a table reaches both roles.
inline constexpr version_lookups kLookups201210 = kLookups201310.with({
    // tables of the same rules
    {role::kh_car_type_mileage, T_PKW_Typklasse_KM_KH_201210_Faktor},
    {role::vk_car_type_mileage, T_PKW_Typklasse_KM_VK_201210_Faktor},
    {role::tk_car_type_mileage, T_PKW_Typklasse_KM_TK_201210_Faktor},
    {role::mileage, range_lookup_0322},
    {role::gdv_risk_code, range_lookup_0119},
    {role::gdv_body_type, range_lookup_0132},
    {role::gdv_body_factor, range_lookup_0143},
    {role::body_factor, range_lookup_0104},
    {role::operation_factor, range_lookup_0180},
    {role::foreign_claims, range_lookup_0157},
    {role::customer_loyalty, range_lookup_1184},
    {role::holder_postcode, range_lookup_0978},
    {role::extra_equipment_rate, range_lookup_0760},
    {role::kh_car_drive, range_lookup_0090},
    {role::vk_car_drive, range_lookup_0091},
    {role::tk_car_drive, range_lookup_0092},
    {role::kh_calculation_mark, range_lookup_0721},
    {role::kh_deductible, range_lookup_0216},
    {role::vk_deductible, range_lookup_0217},
    {role::tk_deductible, range_lookup_0218},
    {role::kh_car_age, range_lookup_0335},
    {role::vk_car_age, range_lookup_0424},
    {role::tk_car_age, range_lookup_0425},
    {role::kh_car_garage, range_lookup_0542},
    {role::vk_car_garage, range_lookup_0543},
    {role::tk_car_garage, range_lookup_0544},
    {role::kh_car_oldest, range_lookup_0834},
    {role::vk_car_oldest, range_lookup_0835},
    {role::tk_car_oldest, range_lookup_0836},
    {role::kh_car_youngest, range_lookup_0798},
    {role::vk_car_youngest, range_lookup_0799},
    {role::tk_car_youngest, range_lookup_0800},
    {role::kh_regional, range_lookup_1025},
    {role::vk_regional, range_lookup_1026},
    {role::tk_regional, range_lookup_1027},
    {role::kh_car_tariff_group, range_lookup_1093},
    {role::vk_car_tariff_group, range_lookup_1094},
    {role::tk_car_tariff_group, range_lookup_1095},
    {role::kh_tariff_group, range_lookup_1141},
    {role::vk_tariff_group, range_lookup_1142},
    {role::tk_tariff_group, range_lookup_1143},
    {role::kh_car_holder_age, range_lookup_1229},
    {role::vk_car_holder_age, range_lookup_1230},
    {role::tk_car_holder_age, range_lookup_1240},
    {role::kh_listed_strength, range_lookup_1331},
    {role::vk_listed_strength, range_lookup_1332},
    {role::tk_listed_strength, range_lookup_1333},
    {role::kh_other_strength, range_lookup_0500},
    {role::vk_other_strength, range_lookup_0501},
    {role::tk_other_strength, range_lookup_0502},
    {role::kh_listed_mileage, range_lookup_0297},
    {role::vk_listed_mileage, range_lookup_0299},
    {role::tk_listed_mileage, range_lookup_0302},
    {role::kh_other_mileage, range_lookup_0298},
    {role::vk_other_mileage, range_lookup_0300},
    {role::tk_other_mileage, range_lookup_0303},
    {role::kh_cubic_capacity, range_lookup_0615},
    {role::vk_cubic_capacity, range_lookup_0616},
    {role::tk_cubic_capacity, range_lookup_0617},
    {role::vk_listed_goods, range_lookup_0582},
    {role::vk_other_goods, range_lookup_0583},
    {role::tk_other_goods, range_lookup_0584},
    {role::kh_second_car, range_lookup_0949},
    {role::vk_second_car, range_lookup_0950},
    {role::tk_second_car, range_lookup_0951},
    {role::kh_workshop, range_lookup_1377},
    {role::vk_workshop, range_lookup_1378},
    {role::tk_workshop, range_lookup_1379},
    {role::kh_car_home, range_lookup_1424},
    // rules that changed with their tables
    {role::adjustment, range_lookup_0010},
    {role::operation_kind, nullptr},
    {role::collection_kh, range_lookup_0631},
    {role::collection_kasko, range_lookup_0631},
    {role::bonus_protection, range_lookup_0990},
    {role::kh_age_motorcycle, range_lookup_0461},
    {role::kh_age_127, range_lookup_0398},
    {role::vk_age_motorcycle, range_lookup_0462},
    {role::vk_age_127, range_lookup_0399},
    {role::tk_age_motorcycle, range_lookup_0463},
    {role::tk_age_127, range_lookup_0400},
    {role::kh_light_drivers, range_lookup_0712},
    {role::kh_light_drivers_old, nullptr},
    {role::vk_light_drivers, range_lookup_0713},
    {role::vk_light_drivers_old, nullptr},
    {role::tk_light_drivers, range_lookup_0714},
    {role::tk_light_drivers_old, nullptr},
    {role::kh_listed_holder_age, range_lookup_1264},
    {role::kh_listed_holder_age_old, nullptr},
    {role::vk_listed_holder_age, range_lookup_1265},
    {role::vk_listed_holder_age_old, nullptr},
    {role::tk_listed_holder_age, range_lookup_1266},
    {role::tk_listed_holder_age_old, nullptr},
    {role::kh_home_motorcycle, range_lookup_1518},
    {role::kh_home_light, range_lookup_1475},  // every light code and 127
    {role::kh_home_127, nullptr},
    {role::vk_car_home, range_lookup_1425},
    {role::vk_home_motorcycle, range_lookup_1519},
    {role::vk_home_light, range_lookup_1462},
    {role::vk_home_127, range_lookup_1462},
    {role::tk_car_home, range_lookup_1438},
    {role::tk_home_motorcycle, range_lookup_1520},
    {role::tk_home_light, range_lookup_1463},
    {role::tk_home_127, range_lookup_1463},
    {role::vk_value_factor, T_GrundBeitrag_VK_2012_10_Faktor},
    {role::tk_value_factor, T_GrundBeitrag_TK_2012_10_Faktor},
    // exact tables
    {role::kh_base, T_GrundBeitrag_KH_2012_10_Grundbeitrag},
    {role::kh_summand, T_GrundBeitrag_KH_2012_10_Summand},
    {role::vk_base, T_GrundBeitrag_VK_2012_10_Grundbeitrag},
    {role::vk_base_factor, T_GrundBeitrag_VK_2012_10_Faktor},
    {role::vk_summand, T_GrundBeitrag_VK_2012_10_Summand},
    {role::tk_base, T_GrundBeitrag_TK_2012_10_Grundbeitrag},
    {role::tk_base_factor, T_GrundBeitrag_TK_2012_10_Faktor},
    {role::tk_summand, T_GrundBeitrag_TK_2012_10_Summand},
});

// The tables of the statements 10/2012 adds to the other risks' factors.
#define TARVO_BRANCH_201210_EXTRA_ROLES(X) \
  X(vk_other_mileage_again, "VK") X(tk_other_mileage_again, "TK") X(tk_other_tariff_group_again, "TK")

// The enumerators come from the role list above and number from 0 in its order, so
// vk_other_mileage_again is 0 and tk_other_tariff_group_again is 2. They serve as keys of
// kExtraLookups201210.
enum class extra_role_201210 : uint16_t {
// The cover text is dropped here; only kExtraRoleInfo201210 uses it.
#define TARVO_ROLE_ENUM(name, covers) name,
  TARVO_BRANCH_201210_EXTRA_ROLES(TARVO_ROLE_ENUM)
#undef TARVO_ROLE_ENUM
};
// Each role in the list adds +1, so the expression expands to 0 +1 +1 +1 = 3. The count therefore
// follows the list without being edited.
inline constexpr std::size_t kExtraRoleCount201210 = 0
#define TARVO_ROLE_COUNT(name, covers) +1
    TARVO_BRANCH_201210_EXTRA_ROLES(TARVO_ROLE_COUNT)
#undef TARVO_ROLE_COUNT
    ;
// Same order as the enum, so the entry at a role's number describes that role. The name is made
// from the identifier itself: the first entry becomes {"vk_other_mileage_again", "VK"}.
inline constexpr role_info kExtraRoleInfo201210[kExtraRoleCount201210] = {
#define TARVO_ROLE_INFO(name, covers) {#name, covers},
    TARVO_BRANCH_201210_EXTRA_ROLES(TARVO_ROLE_INFO)
#undef TARVO_ROLE_INFO
};
using extra_lookups_201210 = lookup_map<extra_role_201210, kExtraRoleCount201210>;
// Unlike the enum, the count and the names, this assignment is not generated from the role list. A
// new role needs its own entry here before a step looks it up.
inline constexpr extra_lookups_201210 kExtraLookups201210 = extra_lookups_201210{}.with({
    {extra_role_201210::vk_other_mileage_again, range_lookup_0301},
    {extra_role_201210::tk_other_mileage_again, range_lookup_0304},
    {extra_role_201210::tk_other_tariff_group_again, range_lookup_1144},
});

// Settings and steps for the branch template, all static, so no object is ever made. A member
// declared here hides the one of the same name in version_201310, and whatever is not repeated is
// inherited, among it the three after_unit_costs steps. Hiding is not virtual dispatch: code
// inside version_201310 still sees its own members, and only code that names version_201210, such
// as run_branch<version_201210>, gets these. A misspelt name would compile and leave the 10/2013
// value in force.
struct version_201210 : version_201310 {
  static constexpr double kTarif = 201210;
  // A reference, so the map is shared and not copied.
  static constexpr const version_lookups& kLookups = kLookups201210;

  // General part.
  static bool adjustment_assigned(const model_state& m) { return m[TARIFGENERATION] > 12; }
  // Switches off the choice by generation that 10/2013 makes here. Even in generation 17 the table
  // given in kLookups201210 is used unchanged.
  static lookup_fn table_for(const model_state&, role, lookup_fn standard) { return standard; }
  // nullptr means that no other table is tried ahead of the base premium, in whatever generation.
  static lookup_fn base_before(const model_state&, role) { return nullptr; }
  // Belongs to the nullptr at role::operation_kind; turning it on needs a table there first.
  static constexpr bool kOperationKind = false;
  static constexpr bool kUserCircle4 = false;
  static bool bonus_protection_applies(const model_state&) { return true; }
  // Tells which codes count for the competitor discount: 112 and 127 do, 115 and 117 do not.
  static bool competitor_code(double wkz_nork) {
    return one_of(wkz_nork, {3, 14, 16, 18, 24, 26, 28, 30, 31, 112, 127, 251, 351, 401, 451, 581});
  }
  // The same in every generation, where 10/2013 gives 0.9 in generations 16 and 17.
  static double competitor_factor(const model_state&) { return 0.95; }
  static double workshop_tariff(const model_state& m);
  // The generation check opens with its own text; the checks around it are
  // the vehicle and holder lists.
  static constexpr double kGeneration = 12;
  // The text repeats the number in kGeneration, so the two have to be changed together.
  static constexpr const char* kGenerationText =
      "Der Tarif mit den Deckungen KH12, VK12, TK12, KHW12, VKW12, TKW12, KHFS12 gilt ab "
      "Tarifgeneration 12.";
  // This list and the others from checks_201210 are visible at compile time and can be constexpr
  // here. The two lists built in the source file are only declared.
  static constexpr std::span<const plausibility_rule> kDriverChecks{checks_201210::kDriverChecks};
  // Empty on purpose: it hides the statutory-cover checks that 10/2013 runs at this point, so none
  // of them is inherited.
  static constexpr std::span<const plausibility_rule> kCoverChecksAfterUserCircle{};
  // Declared without constexpr because its rows are defined in the source file; it cannot be used
  // in a constant expression elsewhere.
  static const std::span<const plausibility_rule> kForeignClaimsChecks;
  static constexpr std::span<const plausibility_rule> kBonusProtectionChecks{
      checks_201210::kBonusProtectionChecks};
  static const std::span<const plausibility_rule> kWorkshopClauseChecks;
  // These rows and kHolderChecks stand on either side of the generation check, so moving a row
  // from one list to the other also changes its place relative to that check.
  static constexpr std::span<const plausibility_rule> kVehicleChecks{checks_201210::kVehicleChecks};
  static constexpr std::span<const plausibility_rule> kHolderChecks{checks_201210::kHolderChecks};

  // Cover sections.
  static constexpr double kKhCarCircle[3] = {1.1, 1.2, 1.2};
  // All three covers hold the same values, with the last two equal. They are separate arrays, so
  // changing one cover leaves the other two as they are.
  static constexpr double kVkCarCircle[3] = {1.1, 1.2, 1.2};
  static constexpr double kTkCarCircle[3] = {1.1, 1.2, 1.2};
  static constexpr bool kTypeClassCheck = false;
  // The roles ending in _old, for light drivers and listed holder ages, are nullptr in
  // kLookups201210, so there is no second table to choose by generation.
  static constexpr bool kHolderAndDriversByGeneration = false;
  static constexpr double kFirmMotorcycleHolderTk = 0.622;
  static bool motorcycle_age_code(double wkz_nork) { return wkz_nork == 3 || wkz_nork == 30; }
  // Goes with the lookups: kh_home_light holds the light codes and 127 together, and kh_home_127
  // is nullptr.
  static constexpr bool kKhHomeByCodeGroups = true;
  // Wider than the codes the holder checks accept for a linked car contract. Code 12 is true here,
  // yet with a number in VERTRAGSNUMMER_PKW_ANBINDUNG it sets off the second-car check in every
  // generation.
  static bool second_car_code(double wkz_nork) {
    return one_of(wkz_nork, {3, 12, 14, 16, 18, 22, 24, 26, 28, 30, 31, 127});
  }
  static constexpr bool kVkAgeBelow127 = true;
  static constexpr double kValueFloor = 20000;
  static constexpr bool kVkValueRounded = false;
  static constexpr bool kTkCarSeason = false;
  // The _old roles of the own-damage covers have no table in this version either, so the drivers'
  // factors come from one table per cover.
  static constexpr bool kOwnDamageDriversByGeneration = false;
  // Steps the branch template calls by name at fixed points of the other risks' calculation. Full
  // cover repeats mileage and the deductible check, partial cover repeats mileage and the tariff
  // group. Each returns true once its value is set or its check is passed.
  static bool vk_after_other_goods(model_state& m);
  static bool vk_after_other_deductible(model_state& m);
  static bool tk_after_other_goods(model_state& m);
  static bool tk_after_other_strength(model_state& m);
};

// Entry point for TARIF 201210; it works on the given state in place, and the result tells whether
// the run got through.
bool run_branch_201210(model_state& m);

}  // namespace tarvo_model
