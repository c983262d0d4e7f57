// Tariff version 03/2017 as its differences from 10/2017: risk code 452
// plays no part (it is no listed risk, takes no competitor discount, no
// adjustment exemption, and its base tables hold no record for it), the
// workshop tariff of its own modules is not refused for electric cars, the
// generation and product checks ask for generation 21, the extra-equipment
// surcharge starts above 2500 in every generation, no brake-cover surcharge
// for passenger cars, contract work for hire costs 1.15 and has no liability
// surcharge for 784, a foreign-claims check of the workshop tariff, the base
// premiums of its own tables and a table of its own for every range lookup.
#pragma once

#include <span>

#include "tariff_current/model/versions/branch_201703_checks.h"
#include "tariff_current/model/versions/branch_201710.h"

namespace tarvo_model {

inline constexpr version_lookups kLookups201703 = kLookups201710.with({
    // general part
    {role::mileage, range_lookup_0329},
    {role::adjustment, range_lookup_0051},
    {role::gdv_risk_code, range_lookup_0127},
    {role::gdv_body_type, range_lookup_0138},
    {role::gdv_body_factor, range_lookup_0151},
    {role::body_factor, range_lookup_0114},
    {role::operation_kind, range_lookup_1582},  // other, 984 rows instead of 987
    {role::operation_factor, range_lookup_0188},
    {role::collection_kh, range_lookup_0648},
    {role::collection_kasko, range_lookup_0638},
    {role::foreign_claims, range_lookup_0163},
    {role::bonus_protection, range_lookup_0998},
    {role::customer_loyalty, range_lookup_1192},
    {role::holder_postcode, range_lookup_0985},  // other, 8234 rows instead of 8246
    {role::extra_equipment_rate, range_lookup_0768},
    // liability section
    {role::kh_calculation_mark, range_lookup_0727},  // other, 9 rows instead of 10
    {role::kh_deductible, range_lookup_0199},
    {role::kh_car_age, range_lookup_0343},
    {role::kh_car_garage, range_lookup_0525},
    {role::kh_car_drive, range_lookup_0074},
    {role::kh_car_oldest, range_lookup_0817},
    {role::kh_car_youngest, range_lookup_0781},
    {role::kh_regional, range_lookup_1008},  // other, 102 rows instead of 109
    {role::kh_car_tariff_group, range_lookup_1076},
    {role::kh_car_holder_age, range_lookup_1218},
    {role::kh_workshop, range_lookup_1360},
    {role::kh_car_home, range_lookup_1413},
    {role::kh_age_motorcycle, range_lookup_0444},
    {role::kh_age_youngtimer, range_lookup_0353},
    {role::kh_age_127, range_lookup_0381},
    {role::kh_light_drivers, range_lookup_0692},
    {role::kh_listed_mileage, range_lookup_0264},  // other values
    {role::kh_cubic_capacity, range_lookup_0598},
    {role::kh_tariff_group, range_lookup_1124},
    {role::kh_listed_strength, range_lookup_1309},  // other, 103 rows instead of 116
    {role::kh_listed_holder_age, range_lookup_1291},
    {role::kh_home_motorcycle, range_lookup_1501},
    {role::kh_home_127, range_lookup_1445},
    {role::kh_home_light, range_lookup_1540},
    {role::kh_second_car, range_lookup_0932},
    {role::kh_other_mileage, range_lookup_0265},
    {role::kh_other_strength, range_lookup_0483},
    // full own-damage section
    {role::vk_car_age, range_lookup_0374},
    {role::vk_car_garage, range_lookup_0526},
    {role::vk_car_holder_age, range_lookup_1219},
    {role::vk_car_drive, range_lookup_0075},
    {role::vk_car_oldest, range_lookup_0818},
    {role::vk_car_youngest, range_lookup_0782},
    {role::vk_regional, range_lookup_1009},
    {role::vk_deductible, range_lookup_0200},  // other, 1448 rows instead of 1473
    {role::vk_car_tariff_group, range_lookup_1077},
    {role::vk_workshop, range_lookup_1361},
    {role::vk_car_home, range_lookup_1414},
    {role::vk_age_motorcycle, range_lookup_0445},
    {role::vk_age_youngtimer, range_lookup_0354},
    {role::vk_age_127, range_lookup_0382},
    {role::vk_light_drivers_old, range_lookup_0697},
    {role::vk_light_drivers, range_lookup_0667},
    {role::vk_listed_mileage, range_lookup_0266},  // other values
    {role::vk_listed_goods, range_lookup_0565},
    {role::vk_cubic_capacity, range_lookup_0599},
    {role::vk_listed_strength, range_lookup_1310},  // other, 24 rows instead of 37
    {role::vk_tariff_group, range_lookup_1125},
    {role::vk_listed_holder_age, range_lookup_1292},
    {role::vk_home_motorcycle, range_lookup_1502},
    {role::vk_home_light, range_lookup_1541},
    {role::vk_home_127, range_lookup_1446},
    {role::vk_second_car, range_lookup_0933},
    {role::vk_youngtimer_value, range_lookup_0854},
    {role::vk_other_mileage, range_lookup_0267},
    {role::vk_other_goods, range_lookup_0566},
    {role::vk_other_strength, range_lookup_0484},
    // partial own-damage section
    {role::tk_car_age, range_lookup_0414},
    {role::tk_car_garage, range_lookup_0527},
    {role::tk_car_drive, range_lookup_0076},
    {role::tk_car_oldest, range_lookup_0819},
    {role::tk_car_youngest, range_lookup_0783},
    {role::tk_regional, range_lookup_1010},  // other, 80 rows instead of 85
    {role::tk_deductible, range_lookup_0201},  // other, 394 rows instead of 402
    {role::tk_car_tariff_group, range_lookup_1079},
    {role::tk_car_holder_age, range_lookup_1248},
    {role::tk_workshop, range_lookup_1362},
    {role::tk_car_home, range_lookup_1485},
    {role::tk_light_drivers_old, range_lookup_0698},
    {role::tk_light_drivers, range_lookup_0668},
    {role::tk_listed_mileage, range_lookup_0268},  // other, 21 rows instead of 23
    {role::tk_cubic_capacity, range_lookup_0600},
    {role::tk_listed_strength, range_lookup_1311},  // other, 24 rows instead of 37
    {role::tk_tariff_group, range_lookup_1126},
    {role::tk_listed_holder_age, range_lookup_1293},
    {role::tk_home_motorcycle, range_lookup_1503},
    {role::tk_home_light, range_lookup_1542},
    {role::tk_home_127, range_lookup_1447},
    {role::tk_age_motorcycle, range_lookup_0446},
    {role::tk_age_youngtimer, range_lookup_0355},
    {role::tk_age_127, range_lookup_0383},
    {role::tk_second_car, range_lookup_0934},
    {role::tk_youngtimer_value, range_lookup_0855},
    {role::tk_other_mileage, range_lookup_0269},
    {role::tk_other_goods, range_lookup_0567},
    {role::tk_other_strength, range_lookup_0485},
    // exact tables
    {role::kh_base, T_Grundbeitrag_KH_2017_03_Grundbeitrag},
    {role::kh_summand, T_Grundbeitrag_KH_2017_03_Summand},
    {role::vk_base, T_Grundbeitrag_VK_2017_03_Grundbeitrag},
    {role::vk_base_factor, T_Grundbeitrag_VK_2017_03_Faktor},
    {role::vk_summand, T_Grundbeitrag_VK_2017_03_Summand},
    {role::tk_base, T_Grundbeitrag_TK_2017_03_Grundbeitrag},
    {role::tk_base_factor, T_Grundbeitrag_TK_2017_03_Faktor},
    {role::tk_summand, T_Grundbeitrag_TK_2017_03_Summand},
});

struct version_201703 : version_201710 {
  static constexpr double kTarif = 201703;
  static constexpr const version_lookups& kLookups = kLookups201703;

  static bool adjustment_assigned(const model_state& m) {
    return !(one_of(m[WKZ_NORK], {450, 451}) && m[TARIFGENERATION_NORK] > 18);
  }
  static constexpr bool kBrakeCoverCars = false;
  static bool competitor_code(double wkz_nork) {
    return one_of(wkz_nork, {3, 14, 24, 30, 31, 112, 127, 251, 351, 401, 451, 581});
  }
  static constexpr double kContractWorkFactor = 1.15;
  static constexpr bool kExtraEquipmentByGeneration = false;
  static double workshop_tariff(const model_state& m);
  static constexpr bool kWorkshopElectricCheck = false;
  static constexpr double kGeneration = 21;
  static constexpr const char* kGenerationText = "Der Tarif 2017/03 gilt erst ab Tarifgeneration 21.";
  static bool outdated_module_15(double module) { return module < 234; }
  static bool outdated_module_291(double module) { return module < 172; }
  // The workshop-tariff check among them reads WERKSTATT_TARIF before the
  // branch sets it, at its start value 0: as the tariff has it, it never
  // reports for an input.
  static constexpr std::span<const plausibility_rule> kForeignClaimsChecks{
      checks_201703::kForeignClaimsChecks};

  // Without 452. Inside the listed risks the first contract-work rule
  // (451 or 452) then sees 451 alone.
  static bool listed_risk(double wkz) {
    return one_of(wkz, {3, 12, 14, 16, 18, 22, 24, 26, 28, 30, 31, 115, 117, 127, 450, 451, 541,
                        542, 551, 581});
  }
  static bool other_risk(double wkz) { return !listed_risk(wkz) && wkz != 112; }
  static constexpr bool kBapSurcharge784 = false;
};

}  // namespace tarvo_model
