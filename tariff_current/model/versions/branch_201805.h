// Tariff version 05/2018 as its differences from 10/2018: a table of its own
// for every range lookup it keeps (some with other rows), the type-class and
// mileage factors of passenger cars and the base premiums from exact tables,
// the value factor of WKZ 127 from the 10/2015 base tables, an adjustment
// table, no tariff-group check, no financing table, bonus protection priced
// below class 83, the classic codes without 700, the user-circle factors of
// passenger cars, the classic-age check without 700, and the product modules
// of the workshop tariff.
#pragma once

#include <span>

#include "tariff_current/model/versions/branch_201810.h"

namespace tarvo_model {

inline constexpr version_lookups kLookups201805 = kLookups201810.with({
    // general part
    {role::adjustment, range_lookup_0049},
    {role::financing, nullptr},  // no table: 1.05 for financing 3, else 1
    {role::mileage, range_lookup_0327},
    {role::gdv_risk_code, range_lookup_0125},
    {role::gdv_body_type, range_lookup_0136},
    {role::gdv_body_factor, range_lookup_0149},
    {role::body_factor, range_lookup_0112},
    {role::operation_kind, range_lookup_1580},
    {role::operation_factor, range_lookup_0186},
    {role::collection_kh, range_lookup_0646},
    {role::collection_kasko, range_lookup_0636},
    {role::foreign_claims, range_lookup_0161},
    {role::bonus_protection, range_lookup_0996},
    {role::customer_loyalty, range_lookup_1190},
    {role::holder_postcode, range_lookup_0983},
    {role::extra_equipment_rate, range_lookup_0766},  // other values
    // liability section
    {role::kh_calculation_mark, range_lookup_0725},
    {role::kh_deductible, range_lookup_0193},
    {role::kh_car_age, range_lookup_0341},  // other, 24 rows instead of 32
    {role::kh_car_garage, range_lookup_0519},  // other values
    {role::kh_car_drive, range_lookup_0067},
    {role::kh_car_oldest, range_lookup_0811},  // other, 21 rows instead of 46
    {role::kh_car_youngest, range_lookup_0775},  // other, 7 rows instead of 9
    {role::kh_regional, range_lookup_1002},  // other values
    {role::kh_car_tariff_group, range_lookup_1069},  // other, 11 rows instead of 3
    {role::kh_car_holder_age, range_lookup_1214},  // other, 69 rows instead of 70
    {role::kh_workshop, range_lookup_1354},
    {role::kh_car_home, range_lookup_1435},
    {role::kh_age_motorcycle, range_lookup_0438},
    {role::kh_age_youngtimer, range_lookup_0347},
    {role::kh_age_127, range_lookup_0375},
    {role::kh_light_drivers, range_lookup_0690},
    {role::kh_listed_mileage, range_lookup_0250},
    {role::kh_cubic_capacity, range_lookup_0592},
    {role::kh_tariff_group, range_lookup_1118},
    {role::kh_listed_strength, range_lookup_1303},
    {role::kh_listed_holder_age, range_lookup_1285},
    {role::kh_home_motorcycle, range_lookup_1495},
    {role::kh_home_127, range_lookup_1439},
    {role::kh_home_light, range_lookup_1534},
    {role::kh_second_car, range_lookup_0926},
    {role::kh_other_mileage, range_lookup_0252},
    {role::kh_other_strength, range_lookup_0477},
    // full own-damage section
    {role::vk_car_age, range_lookup_0435},  // other, 15 rows instead of 32
    {role::vk_car_garage, range_lookup_0520},
    {role::vk_car_holder_age, range_lookup_1215},  // other, 69 rows instead of 82
    {role::vk_car_drive, range_lookup_0068},
    {role::vk_car_oldest, range_lookup_0812},  // other, 21 rows instead of 40
    {role::vk_car_youngest, range_lookup_0776},  // other, 7 rows instead of 8
    {role::vk_regional, range_lookup_1003},  // other values
    {role::vk_deductible, range_lookup_0194},  // other values
    {role::vk_car_tariff_group, range_lookup_1070},  // other, 12 rows instead of 6
    {role::vk_workshop, range_lookup_1355},
    {role::vk_car_home, range_lookup_1436},
    {role::vk_classic_value, range_lookup_1348},
    {role::vk_classic_deductible, range_lookup_0240},  // other, 123 rows instead of 154
    {role::vk_age_motorcycle, range_lookup_0439},
    {role::vk_age_youngtimer, range_lookup_0348},
    {role::vk_age_127, range_lookup_0376},
    {role::vk_light_drivers_old, range_lookup_0693},
    {role::vk_light_drivers, range_lookup_0663},
    {role::vk_listed_mileage, range_lookup_0253},
    {role::vk_listed_goods, range_lookup_0559},
    {role::vk_cubic_capacity, range_lookup_0593},
    {role::vk_listed_strength, range_lookup_1304},
    {role::vk_tariff_group, range_lookup_1119},
    {role::vk_listed_holder_age, range_lookup_1286},
    {role::vk_home_motorcycle, range_lookup_1496},
    {role::vk_home_light, range_lookup_1535},
    {role::vk_home_127, range_lookup_1440},
    {role::vk_second_car, range_lookup_0927},
    {role::vk_youngtimer_value, range_lookup_0868},
    {role::vk_other_mileage, range_lookup_0254},
    {role::vk_other_goods, range_lookup_0560},
    {role::vk_other_strength, range_lookup_0478},
    // partial own-damage section
    {role::tk_car_age, range_lookup_0436},  // other, 21 rows instead of 32
    {role::tk_car_garage, range_lookup_0521},
    {role::tk_car_drive, range_lookup_0069},
    {role::tk_car_oldest, range_lookup_0813},
    {role::tk_car_youngest, range_lookup_0777},  // other, 7 rows instead of 8
    {role::tk_regional, range_lookup_1004},  // other values
    {role::tk_deductible, range_lookup_0195},  // other, 402 rows instead of 403
    {role::tk_car_tariff_group, range_lookup_1072},  // other, 12 rows instead of 6
    {role::tk_car_holder_age, range_lookup_1246},  // other, 69 rows instead of 50
    {role::tk_workshop, range_lookup_1356},
    {role::tk_car_home, range_lookup_1483},
    {role::tk_classic_value, range_lookup_1350},
    {role::tk_classic_deductible, range_lookup_0236},  // other, 36 rows instead of 45
    {role::tk_light_drivers_old, range_lookup_0694},
    {role::tk_light_drivers, range_lookup_0664},
    {role::tk_listed_mileage, range_lookup_0255},
    {role::tk_cubic_capacity, range_lookup_0594},
    {role::tk_listed_strength, range_lookup_1305},
    {role::tk_tariff_group, range_lookup_1120},
    {role::tk_listed_holder_age, range_lookup_1287},
    {role::tk_home_motorcycle, range_lookup_1497},
    {role::tk_home_light, range_lookup_1536},
    {role::tk_home_127, range_lookup_1441},
    {role::tk_age_motorcycle, range_lookup_0440},
    {role::tk_age_youngtimer, range_lookup_0349},
    {role::tk_age_127, range_lookup_0377},
    {role::tk_second_car, range_lookup_0928},
    {role::tk_youngtimer_value, range_lookup_0869},
    {role::tk_other_mileage, range_lookup_0256},
    {role::tk_other_goods, range_lookup_0561},
    {role::tk_other_strength, range_lookup_0479},
    // exact tables
    {role::kh_car_type_mileage, T_PKW_Typklasse_KM_KH_201510_Faktor},
    {role::kh_base, T_Grundbeitrag_KH_2018_05_Grundbeitrag},
    {role::kh_summand, T_Grundbeitrag_KH_2018_05_Summand},
    {role::vk_car_type_mileage, T_PKW_Typklasse_KM_VK_201510_Faktor},
    {role::vk_value_factor, T_Grundbeitrag_VK_2015_10_Faktor},
    {role::vk_base_140_150, T_GrundBeitrag_VK_140_150_2012_10_Grundbeitrag},
    {role::vk_base, T_Grundbeitrag_VK_2018_05_Grundbeitrag},
    {role::vk_base_factor, T_Grundbeitrag_VK_2018_05_Faktor},
    {role::vk_summand, T_Grundbeitrag_VK_2018_05_Summand},
    {role::tk_car_type_mileage, T_PKW_Typklasse_KM_TK_201510_Faktor},
    {role::tk_value_factor, T_Grundbeitrag_TK_2015_10_Faktor},
    {role::tk_base_140_150, T_GrundBeitrag_TK_140_150_2012_10_Grundbeitrag},
    {role::tk_base, T_Grundbeitrag_TK_2018_05_Grundbeitrag},
    {role::tk_base_factor, T_Grundbeitrag_TK_2018_05_Faktor},
    {role::tk_summand, T_Grundbeitrag_TK_2018_05_Summand},
});

struct version_201805 : version_201810 {
  static constexpr double kTarif = 201805;
  static constexpr const version_lookups& kLookups = kLookups201805;

  static constexpr bool kTariffGroupCheck = false;
  static constexpr bool kAdjustmentTable = true;
  static constexpr bool kCarFinancingTable = false;
  static bool bonus_protection_applies(const model_state& m) {
    return m[SF_KLASSE] < 83 && m[KLAUSEL_RABATTSCHUTZ] > 1;
  }
  static double workshop_tariff(const model_state& m);

  // 700 is no classic code: it is an other risk.
  static bool classic_code(double wkz_nork) { return one_of(wkz_nork, {120, 250, 350, 650}); }
  static bool other_risk(double wkz) {
    return !listed_risk(wkz) && !one_of(wkz, {112, 120, 250, 350, 650});
  }
  // The classic-age check without 700.
  static const std::span<const plausibility_rule> kVehicleChecks;

  static constexpr double kKhCarCircle[3] = {1.1, 1.15, 1.2};
  static constexpr double kVkCarCircle[3] = {1.1, 1.15, 1.2};
  static constexpr double kTkCarCircle[3] = {1.1, 1.15, 1.2};
};

}  // namespace tarvo_model
