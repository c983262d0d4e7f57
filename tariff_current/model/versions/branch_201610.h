// Tariff version 10/2016 as its differences from 03/2017: driver protection
// refused with the statutory minimum cover and for private holders under
// 25, no second rules for company motorcycles, the light risks' drivers in
// liability and the listed risks' holder age by generation (up to 14 and
// above), the fixed holder factor 0.848 of firm motorcycles in partial
// own-damage cover, the home-ownership tables of passenger cars with other
// defaults, generation 19, its workshop modules, its base tables and a
// table of its own for every range lookup.
#pragma once

#include <span>

#include "tariff_current/model/versions/branch_201703.h"

namespace tarvo_model {

inline constexpr version_lookups kLookups201610 = kLookups201703.with({
    // general part
    {role::mileage, range_lookup_0330},
    {role::adjustment, range_lookup_0052},
    {role::gdv_risk_code, range_lookup_0128},
    {role::gdv_body_type, range_lookup_0139},
    {role::gdv_body_factor, range_lookup_0152},
    {role::body_factor, range_lookup_0115},
    {role::operation_kind, range_lookup_1583},
    {role::operation_factor, range_lookup_0189},
    {role::collection_kh, range_lookup_0649},
    {role::collection_kasko, range_lookup_0639},
    {role::foreign_claims, range_lookup_0164},
    {role::bonus_protection, range_lookup_0999},
    {role::customer_loyalty, range_lookup_1193},
    {role::holder_postcode, range_lookup_0986},
    {role::extra_equipment_rate, range_lookup_0769},
    // liability section
    {role::kh_calculation_mark, range_lookup_0728},
    {role::kh_deductible, range_lookup_0202},
    {role::kh_car_age, range_lookup_0344},
    {role::kh_car_garage, range_lookup_0528},  // other values
    {role::kh_car_drive, range_lookup_0077},
    {role::kh_car_oldest, range_lookup_0820},
    {role::kh_car_youngest, range_lookup_0784},
    {role::kh_regional, range_lookup_1011},  // other values
    {role::kh_car_tariff_group, range_lookup_1080},
    {role::kh_car_holder_age, range_lookup_1220},
    {role::kh_workshop, range_lookup_1363},
    {role::kh_age_motorcycle, range_lookup_0447},  // other, 24 rows instead of 25
    {role::kh_age_youngtimer, range_lookup_0356},
    {role::kh_age_127, range_lookup_0384},
    {role::kh_listed_mileage, range_lookup_0270},  // other, 24 rows instead of 23
    {role::kh_cubic_capacity, range_lookup_0601},
    {role::kh_tariff_group, range_lookup_1127},  // other, 86 rows instead of 62
    {role::kh_listed_strength, range_lookup_1312},  // other values
    {role::kh_home_motorcycle, range_lookup_1504},
    {role::kh_home_127, range_lookup_1448},
    {role::kh_home_light, range_lookup_1543},
    {role::kh_second_car, range_lookup_0935},
    {role::kh_other_mileage, range_lookup_0271},
    {role::kh_other_strength, range_lookup_0486},
    // full own-damage section
    {role::vk_car_age, range_lookup_0415},
    {role::vk_car_garage, range_lookup_0530},
    {role::vk_car_holder_age, range_lookup_1221},
    {role::vk_car_drive, range_lookup_0078},
    {role::vk_car_oldest, range_lookup_0822},
    {role::vk_car_youngest, range_lookup_0786},
    {role::vk_regional, range_lookup_1013},
    {role::vk_deductible, range_lookup_0204},  // other values
    {role::vk_car_tariff_group, range_lookup_1081},
    {role::vk_workshop, range_lookup_1365},
    {role::vk_age_motorcycle, range_lookup_0449},  // other, 8 rows instead of 6
    {role::vk_age_youngtimer, range_lookup_0358},
    {role::vk_age_127, range_lookup_0386},
    {role::vk_light_drivers_old, range_lookup_0700},
    {role::vk_light_drivers, range_lookup_0670},
    {role::vk_listed_mileage, range_lookup_0272},  // other, 24 rows instead of 23
    {role::vk_listed_goods, range_lookup_0569},
    {role::vk_cubic_capacity, range_lookup_0603},  // other values
    {role::vk_listed_strength, range_lookup_1318},  // other values
    {role::vk_tariff_group, range_lookup_1129},  // other, 65 rows instead of 63
    {role::vk_home_motorcycle, range_lookup_1506},
    {role::vk_home_light, range_lookup_1545},
    {role::vk_home_127, range_lookup_1450},
    {role::vk_second_car, range_lookup_0937},
    {role::vk_youngtimer_value, range_lookup_0856},
    {role::vk_other_mileage, range_lookup_0274},
    {role::vk_other_goods, range_lookup_0570},
    {role::vk_other_strength, range_lookup_0488},
    // partial own-damage section
    {role::tk_car_age, range_lookup_0416},
    {role::tk_car_garage, range_lookup_0531},  // other values
    {role::tk_car_drive, range_lookup_0079},
    {role::tk_car_oldest, range_lookup_0823},
    {role::tk_car_youngest, range_lookup_0787},
    {role::tk_regional, range_lookup_1014},  // other values
    {role::tk_deductible, range_lookup_0205},
    {role::tk_car_tariff_group, range_lookup_1082},
    {role::tk_car_holder_age, range_lookup_1249},
    {role::tk_workshop, range_lookup_1366},
    {role::tk_light_drivers_old, range_lookup_0701},
    {role::tk_light_drivers, range_lookup_0671},
    {role::tk_listed_mileage, range_lookup_0275},  // other, 19 rows instead of 21
    {role::tk_cubic_capacity, range_lookup_0604},  // other values
    {role::tk_listed_strength, range_lookup_1319},  // other values
    {role::tk_tariff_group, range_lookup_1130},  // other values
    {role::tk_home_motorcycle, range_lookup_1507},
    {role::tk_home_light, range_lookup_1546},
    {role::tk_home_127, range_lookup_1451},
    {role::tk_age_motorcycle, range_lookup_0450},
    {role::tk_age_youngtimer, range_lookup_0359},
    {role::tk_age_127, range_lookup_0387},
    {role::tk_second_car, range_lookup_0938},
    {role::tk_youngtimer_value, range_lookup_0857},
    {role::tk_other_mileage, range_lookup_0276},
    {role::tk_other_goods, range_lookup_0571},
    {role::tk_other_strength, range_lookup_0489},
    // rules that changed with their tables
    {role::kh_car_home, range_lookup_1415},  // default 1.08
    {role::kh_light_drivers_old, range_lookup_0699},
    {role::kh_light_drivers, range_lookup_0669},
    {role::kh_listed_holder_age_old, range_lookup_1252},
    {role::kh_listed_holder_age, range_lookup_1273},
    {role::vk_car_home, range_lookup_1416},  // default 1.04
    {role::vk_listed_holder_age_old, range_lookup_1253},
    {role::vk_listed_holder_age, range_lookup_1274},
    {role::tk_car_home, range_lookup_1486},  // default 1.04
    {role::tk_listed_holder_age_old, range_lookup_1254},
    {role::tk_listed_holder_age, range_lookup_1275},
    // exact tables
    {role::kh_base, T_Grundbeitrag_KH_2016_10_Grundbeitrag},
    {role::kh_summand, T_Grundbeitrag_KH_2016_10_Summand},
    {role::vk_base, T_Grundbeitrag_VK_2016_10_Grundbeitrag},
    {role::vk_base_factor, T_Grundbeitrag_VK_2016_10_Faktor},
    {role::vk_summand, T_Grundbeitrag_VK_2016_10_Summand},
    {role::tk_base, T_Grundbeitrag_TK_2016_10_Grundbeitrag},
    {role::tk_base_factor, T_Grundbeitrag_TK_2016_10_Faktor},
    {role::tk_summand, T_Grundbeitrag_TK_2016_10_Summand},
});

struct version_201610 : version_201703 {
  static constexpr double kTarif = 201610;
  static constexpr const version_lookups& kLookups = kLookups201610;

  static constexpr const char* kStatutoryCoverText =
      "Die gesetzliche Deckung ist bei Fahrerschutz nicht zul\xe4ssig.";
  static constexpr const char* kProtectionAgeText =
      "Der Versicherungsnehmer bzw. Gesch\xe4" "ftsf\xfchrer muss mindestens 25 Jahre alt sein, damit "
      "Fahrerschutz abgeschlossen werden kann.";
  // Driver protection with the statutory cover (SSB_SLG 13), after the driver ages.
  static const std::span<const plausibility_rule> kCoverChecksAfterAges;
  // Driver protection of private holders under 25, after the workshop tariff.
  static const std::span<const plausibility_rule> kDriverProtectionChecks;
  static double workshop_tariff(const model_state& m);
  static constexpr double kGeneration = 19;
  // The text names 05/2016 in this version too.
  static constexpr const char* kGenerationText = "Der Tarif 2016/05 gilt erst ab Tarifgeneration 19.";
  static bool outdated_module_15(double module) { return module < 211; }
  static bool outdated_module_291(double module) { return module < 139; }
  static constexpr bool kCompanyMotorcycleDrivers = false;

  static constexpr bool kHolderAndDriversByGeneration = true;
  static constexpr double kFirmMotorcycleHolderTk = 0.848;
};

}  // namespace tarvo_model
