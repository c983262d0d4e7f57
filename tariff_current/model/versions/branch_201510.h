// Tariff version 10/2015 as its differences from 05/2016: the workshop
// tariff knows only binding (1) and driver protection (2) and refuses bonus
// protection and the GAP clause; driver protection has no age check, and
// its statutory-cover checks stand after the user circle and name one
// module each; the adjustment factor applies above generation 14 for every
// risk; the generation check names the 2015 covers and asks for generation
// 18; the product checks reject module ranges of their own; a missing
// holder birth date is one at or below 19000101; one second-car check; in
// liability the listed risks' strength factor is keyed by WKZ and 450 is
// rated like 117 on the base premium alone; the youngtimer value factor of
// full own-damage cover has its own default; its base tables and a table of
// its own for every range lookup.
#pragma once

#include <span>

#include "tariff_current/model/versions/branch_201510_checks.h"
#include "tariff_current/model/versions/branch_201605.h"

namespace tarvo_model {

inline constexpr version_lookups kLookups201510 = kLookups201605.with({
    // general part
    {role::mileage, range_lookup_0332},
    {role::adjustment, range_lookup_0054},  // other values
    {role::gdv_risk_code, range_lookup_0130},
    {role::gdv_body_type, range_lookup_0141},
    {role::gdv_body_factor, range_lookup_0154},
    {role::body_factor, range_lookup_0117},
    {role::operation_kind, range_lookup_1585},
    {role::operation_factor, range_lookup_0191},
    {role::collection_kh, range_lookup_0651},
    {role::collection_kasko, range_lookup_0641},
    {role::foreign_claims, range_lookup_0166},
    {role::bonus_protection, range_lookup_1001},
    {role::customer_loyalty, range_lookup_1195},
    {role::holder_postcode, range_lookup_0988},
    {role::extra_equipment_rate, range_lookup_0771},
    // liability section
    {role::kh_calculation_mark, range_lookup_0730},  // other, 8 rows instead of 9
    {role::kh_deductible, range_lookup_0209},
    {role::kh_car_age, range_lookup_0346},
    {role::kh_car_garage, range_lookup_0535},
    {role::kh_car_drive, range_lookup_0083},
    {role::kh_car_oldest, range_lookup_0827},
    {role::kh_car_youngest, range_lookup_0791},
    {role::kh_regional, range_lookup_1018},  // other values
    {role::kh_car_tariff_group, range_lookup_1086},
    {role::kh_car_holder_age, range_lookup_1224},
    {role::kh_workshop, range_lookup_1370},  // other, 4 rows instead of 5
    {role::kh_car_home, range_lookup_1419},
    {role::kh_age_motorcycle, range_lookup_0454},  // other, 51 rows instead of 24
    {role::kh_age_youngtimer, range_lookup_0363},
    {role::kh_age_127, range_lookup_0391},
    {role::kh_light_drivers_old, range_lookup_0705},
    {role::kh_light_drivers, range_lookup_0675},  // other values
    {role::kh_listed_mileage, range_lookup_0283},  // other values
    {role::kh_cubic_capacity, range_lookup_0608},  // other values
    {role::kh_tariff_group, range_lookup_1134},
    {role::kh_listed_holder_age_old, range_lookup_1258},
    {role::kh_listed_holder_age, range_lookup_1279},  // other values
    {role::kh_home_127, range_lookup_1455},
    {role::kh_home_light, range_lookup_1550},
    {role::kh_second_car, range_lookup_0942},
    {role::kh_other_mileage, range_lookup_0285},
    {role::kh_other_strength, range_lookup_0493},
    // full own-damage section
    {role::vk_car_age, range_lookup_0419},
    {role::vk_car_garage, range_lookup_0536},
    {role::vk_car_holder_age, range_lookup_1225},
    {role::vk_car_drive, range_lookup_0084},
    {role::vk_car_oldest, range_lookup_0828},
    {role::vk_car_youngest, range_lookup_0792},
    {role::vk_regional, range_lookup_1019},
    {role::vk_deductible, range_lookup_0210},  // other, 1458 rows instead of 1448
    {role::vk_car_tariff_group, range_lookup_1087},
    {role::vk_workshop, range_lookup_1371},
    {role::vk_car_home, range_lookup_1420},
    {role::vk_age_motorcycle, range_lookup_0455},  // other values
    {role::vk_age_youngtimer, range_lookup_0364},
    {role::vk_age_127, range_lookup_0392},
    {role::vk_light_drivers_old, range_lookup_0706},
    {role::vk_light_drivers, range_lookup_0676},  // other values
    {role::vk_listed_mileage, range_lookup_0286},  // other values
    {role::vk_listed_goods, range_lookup_0575},
    {role::vk_cubic_capacity, range_lookup_0609},  // other values
    {role::vk_listed_strength, range_lookup_1324},  // other, 11 rows instead of 24
    {role::vk_tariff_group, range_lookup_1135},
    {role::vk_listed_holder_age_old, range_lookup_1259},
    {role::vk_listed_holder_age, range_lookup_1280},  // other values
    {role::vk_home_motorcycle, range_lookup_1512},
    {role::vk_home_light, range_lookup_1551},
    {role::vk_home_127, range_lookup_1456},
    {role::vk_second_car, range_lookup_0943},
    {role::vk_other_mileage, range_lookup_0287},
    {role::vk_other_goods, range_lookup_0576},
    {role::vk_other_strength, range_lookup_0494},
    // partial own-damage section
    {role::tk_car_age, range_lookup_0420},
    {role::tk_car_garage, range_lookup_0537},
    {role::tk_car_drive, range_lookup_0085},
    {role::tk_car_oldest, range_lookup_0829},
    {role::tk_car_youngest, range_lookup_0793},
    {role::tk_regional, range_lookup_1020},  // other values
    {role::tk_deductible, range_lookup_0211},  // other, 395 rows instead of 394
    {role::tk_car_tariff_group, range_lookup_1088},
    {role::tk_car_holder_age, range_lookup_1251},
    {role::tk_workshop, range_lookup_1372},
    {role::tk_car_home, range_lookup_1488},
    {role::tk_light_drivers_old, range_lookup_0707},
    {role::tk_light_drivers, range_lookup_0677},  // other values
    {role::tk_listed_mileage, range_lookup_0288},
    {role::tk_cubic_capacity, range_lookup_0610},  // other values
    {role::tk_listed_strength, range_lookup_1325},  // other, 11 rows instead of 24
    {role::tk_tariff_group, range_lookup_1136},  // other values
    {role::tk_listed_holder_age_old, range_lookup_1260},
    {role::tk_listed_holder_age, range_lookup_1281},  // other values
    {role::tk_home_motorcycle, range_lookup_1513},  // other, 4 rows instead of 5
    {role::tk_home_light, range_lookup_1552},
    {role::tk_home_127, range_lookup_1457},
    {role::tk_age_motorcycle, range_lookup_0456},
    {role::tk_age_youngtimer, range_lookup_0365},
    {role::tk_age_127, range_lookup_0393},
    {role::tk_second_car, range_lookup_0944},
    {role::tk_youngtimer_value, range_lookup_0861},
    {role::tk_other_mileage, range_lookup_0289},
    {role::tk_other_goods, range_lookup_0577},
    {role::tk_other_strength, range_lookup_0495},
    // rules that changed with their tables
    {role::kh_listed_strength, range_lookup_1323},  // keyed by WKZ
    {role::kh_home_motorcycle, range_lookup_1511},  // default 1.08
    {role::vk_youngtimer_value, range_lookup_0860},  // default 108.297
    // exact tables
    {role::kh_base, T_Grundbeitrag_KH_2015_10_Grundbeitrag},
    {role::kh_summand, T_Grundbeitrag_KH_2015_10_Summand},
    {role::vk_base, T_Grundbeitrag_VK_2015_10_Grundbeitrag},
    {role::vk_base_factor, T_Grundbeitrag_VK_2015_10_Faktor},
    {role::vk_summand, T_Grundbeitrag_VK_2015_10_Summand},
    {role::tk_base, T_Grundbeitrag_TK_2015_10_Grundbeitrag},
    {role::tk_base_factor, T_Grundbeitrag_TK_2015_10_Faktor},
    {role::tk_summand, T_Grundbeitrag_TK_2015_10_Summand},
});

struct version_201510 : version_201605 {
  static constexpr double kTarif = 201510;
  static constexpr const version_lookups& kLookups = kLookups201510;

  // Above generation 14 from the table, for every risk; else the start value 1.
  static bool adjustment_assigned(const model_state& m) { return m[TARIFGENERATION_NORK] > 14; }
  // Driver protection with the statutory cover, after the user circle.
  static const std::span<const plausibility_rule> kCoverChecksAfterUserCircle;
  static constexpr std::span<const plausibility_rule> kCoverChecksAfterAges{};
  static constexpr std::span<const plausibility_rule> kDriverProtectionChecks{};
  static double workshop_tariff(const model_state& m);
  // Bonus protection and the GAP clause in the workshop tariff.
  static constexpr std::span<const plausibility_rule> kWorkshopClauseChecks{
      checks_201510::kWorkshopClauseChecks};
  static constexpr bool kWorkshopWithProtection = false;
  static constexpr double kGeneration = 18;
  static constexpr const char* kGenerationText =
      "Der Tarif mit den Deckungen KH15, VK15, TK15, KHW15, VKW15, TKW15, KHFS15 gilt ab "
      "Tarifgeneration 18.";
  static bool outdated_module_15(double module) { return module > 164 && module < 201; }
  static bool outdated_module_291(double module) { return module > 88 && module < 126; }
  // The birth-date check at 19000101, one second-car check.
  static const std::span<const plausibility_rule> kHolderChecks;

  static constexpr bool kKh450OwnPath = false;
  static bool kh_after_unit_costs(model_state& m, classic_fn classic);
};

}  // namespace tarvo_model
