// Tariff version 10/2017 as its differences from 05/2018: no classic-car
// rules (it knows no classic codes: 120, 250, 350, 650 and 700 are rated as
// other risks, only the youngtimer code 115 keeps its own rules), the base
// premiums of its own exact tables, a table of its own for every range
// lookup it keeps, the youngtimer mileage check up to age 29, its generation
// and product-module checks, and the product modules of the workshop tariff.
#pragma once

#include <span>

#include "tariff_current/model/versions/branch_201710_checks.h"
#include "tariff_current/model/versions/branch_201805.h"

namespace tarvo_model {

// Rates tariff version 10/2017 as a layer over 05/2018: a table set that replaces entries of the
// newer one, and a type that hides the members whose rules differ. run_branch_201710 instantiates
// the shared branch with that type, which hands over both the steps and, through kLookups, the
// tables. Roles not listed here, such as vk_value_factor or the null financing table, keep their
// 05/2018 entry. The 03/2017 version builds on this one in the same way and 10/2016 on that, so a
// change here also reaches each older version that does not replace the entry or member itself.
inline constexpr version_lookups kLookups201710 = kLookups201805.with({
    // general part
    {role::mileage, range_lookup_0328},
    {role::adjustment, range_lookup_0050},
    {role::gdv_risk_code, range_lookup_0126},
    {role::gdv_body_type, range_lookup_0137},
    {role::gdv_body_factor, range_lookup_0150},
    {role::body_factor, range_lookup_0113},
    {role::operation_kind, range_lookup_1581},  // other values
    {role::operation_factor, range_lookup_0187},  // other, 667 rows instead of 733
    {role::collection_kh, range_lookup_0647},
    {role::collection_kasko, range_lookup_0637},
    {role::foreign_claims, range_lookup_0162},
    {role::bonus_protection, range_lookup_0997},
    {role::customer_loyalty, range_lookup_1191},
    {role::holder_postcode, range_lookup_0984},
    {role::extra_equipment_rate, range_lookup_0767},
    // liability section
    {role::kh_calculation_mark, range_lookup_0726},
    {role::kh_deductible, range_lookup_0196},
    {role::kh_car_age, range_lookup_0342},
    {role::kh_car_garage, range_lookup_0522},
    {role::kh_car_drive, range_lookup_0070},
    {role::kh_car_oldest, range_lookup_0814},
    {role::kh_car_youngest, range_lookup_0778},
    {role::kh_regional, range_lookup_1005},
    {role::kh_car_tariff_group, range_lookup_1073},
    {role::kh_car_holder_age, range_lookup_1216},
    {role::kh_workshop, range_lookup_1357},
    {role::kh_car_home, range_lookup_1437},
    {role::kh_age_motorcycle, range_lookup_0441},
    {role::kh_age_youngtimer, range_lookup_0350},
    {role::kh_age_127, range_lookup_0378},
    {role::kh_light_drivers, range_lookup_0691},
    {role::kh_listed_mileage, range_lookup_0257},
    {role::kh_cubic_capacity, range_lookup_0595},
    {role::kh_tariff_group, range_lookup_1121},
    {role::kh_listed_strength, range_lookup_1306},
    {role::kh_listed_holder_age, range_lookup_1288},
    {role::kh_home_motorcycle, range_lookup_1498},
    {role::kh_home_127, range_lookup_1442},
    {role::kh_home_light, range_lookup_1537},
    {role::kh_second_car, range_lookup_0929},
    {role::kh_other_mileage, range_lookup_0258},
    {role::kh_other_strength, range_lookup_0480},
    // full own-damage section
    {role::vk_car_age, range_lookup_0437},
    {role::vk_car_garage, range_lookup_0523},
    {role::vk_car_holder_age, range_lookup_1217},
    {role::vk_car_drive, range_lookup_0071},
    {role::vk_car_oldest, range_lookup_0815},
    {role::vk_car_youngest, range_lookup_0779},
    {role::vk_regional, range_lookup_1006},
    {role::vk_deductible, range_lookup_0197},
    {role::vk_car_tariff_group, range_lookup_1074},
    {role::vk_workshop, range_lookup_1358},
    {role::vk_car_home, range_lookup_1412},
    {role::vk_age_motorcycle, range_lookup_0442},
    {role::vk_age_youngtimer, range_lookup_0351},
    {role::vk_age_127, range_lookup_0379},
    {role::vk_light_drivers_old, range_lookup_0695},
    {role::vk_light_drivers, range_lookup_0665},
    {role::vk_listed_mileage, range_lookup_0259},
    {role::vk_listed_goods, range_lookup_0562},
    {role::vk_cubic_capacity, range_lookup_0596},
    {role::vk_listed_strength, range_lookup_1307},
    {role::vk_tariff_group, range_lookup_1122},
    {role::vk_listed_holder_age, range_lookup_1289},
    {role::vk_home_motorcycle, range_lookup_1499},
    {role::vk_home_light, range_lookup_1538},
    {role::vk_home_127, range_lookup_1443},
    {role::vk_second_car, range_lookup_0930},
    {role::vk_youngtimer_value, range_lookup_0870},
    {role::vk_other_mileage, range_lookup_0260},
    {role::vk_other_goods, range_lookup_0563},
    {role::vk_other_strength, range_lookup_0481},
    // partial own-damage section
    {role::tk_car_age, range_lookup_0333},
    {role::tk_car_garage, range_lookup_0524},
    {role::tk_car_drive, range_lookup_0073},
    {role::tk_car_oldest, range_lookup_0816},
    {role::tk_car_youngest, range_lookup_0780},
    {role::tk_regional, range_lookup_1007},
    {role::tk_deductible, range_lookup_0198},
    {role::tk_car_tariff_group, range_lookup_1075},
    {role::tk_car_holder_age, range_lookup_1247},
    {role::tk_workshop, range_lookup_1359},
    {role::tk_car_home, range_lookup_1484},
    {role::tk_light_drivers_old, range_lookup_0696},
    {role::tk_light_drivers, range_lookup_0666},
    {role::tk_listed_mileage, range_lookup_0261},
    {role::tk_cubic_capacity, range_lookup_0597},
    {role::tk_listed_strength, range_lookup_1308},
    {role::tk_tariff_group, range_lookup_1123},
    {role::tk_listed_holder_age, range_lookup_1290},
    {role::tk_home_motorcycle, range_lookup_1500},
    {role::tk_home_light, range_lookup_1539},
    {role::tk_home_127, range_lookup_1444},
    {role::tk_age_motorcycle, range_lookup_0443},
    {role::tk_age_youngtimer, range_lookup_0352},
    {role::tk_age_127, range_lookup_0380},
    {role::tk_second_car, range_lookup_0931},
    {role::tk_youngtimer_value, range_lookup_0853},
    {role::tk_other_mileage, range_lookup_0263},
    {role::tk_other_goods, range_lookup_0564},
    {role::tk_other_strength, range_lookup_0482},
    // exact tables
    {role::kh_base, T_Grundbeitrag_KH_2017_10_Grundbeitrag},
    {role::kh_summand, T_Grundbeitrag_KH_2017_10_Summand},
    {role::vk_base, T_Grundbeitrag_VK_2017_10_Grundbeitrag},
    {role::vk_base_factor, T_Grundbeitrag_VK_2017_10_Faktor},
    {role::vk_summand, T_Grundbeitrag_VK_2017_10_Summand},
    {role::tk_base, T_Grundbeitrag_TK_2017_10_Grundbeitrag},
    {role::tk_base_factor, T_Grundbeitrag_TK_2017_10_Faktor},
    {role::tk_summand, T_Grundbeitrag_TK_2017_10_Summand},
    // no classic-car rules
    {role::vk_classic_value, nullptr},
    {role::vk_classic_deductible, nullptr},
    {role::tk_classic_value, nullptr},
    {role::tk_classic_deductible, nullptr},
});

// Everything is static and nothing is virtual, so a member declared here replaces the inherited
// one only where the name is looked up through this type or one derived from it. An inherited
// function that calls another member keeps the one its own struct saw. A changed helper therefore
// needs its callers declared again beside it, as version_201703 does with listed_risk and
// other_risk.
struct version_201710 : version_201805 {
  // Year and month as one number: 2017 * 100 + 10.
  static constexpr double kTarif = 201710;
  // A reference to the constant above, so the tables are not copied. Without this line the branch
  // would silently rate with the 05/2018 tables.
  static constexpr const version_lookups& kLookups = kLookups201710;

  // Defined in the .cpp, which passes this version's own modules to the shared template: 186 to
  // 190 for product 291 and 248 to 252 for product 15. These numbers and the two module limits
  // below have to move together.
  static double workshop_tariff(const model_state& m);
  // Has to agree with the number written out in kGenerationText; nothing ties the two together at
  // compile time.
  static constexpr double kGeneration = 22;
  // The limit itself is still accepted. The lowest module of this version, 248, passes, while 237
  // to 241 of 03/2017 count as outdated.
  static bool outdated_module_15(double module) { return module < 245; }
  // Same rule for product 291: 186 and above pass, 175 to 179 of 03/2017 do not. The limits of the
  // two products are not interchangeable, since 186 would be outdated under product 15.
  static bool outdated_module_291(double module) { return module < 183; }
  // Names both the tariff and the generation, so a version with another kGeneration needs its own
  // text, as 03/2017 has with 21.
  static constexpr const char* kGenerationText = "Der Tarif 201710 gilt erst ab Tarifgeneration 22.";

  // False for every code, which fits the four classic roles set to null above: a derived version
  // that returned true here would also have to supply those tables.
  static bool classic_code(double) { return false; }
  // Declared again because the inherited version also excludes 120, 250, 350 and 650, which would
  // then be neither classic nor other risks here. Now a code outside listed_risk is an other risk
  // unless it is 112, which belongs to neither group.
  static bool other_risk(double wkz) { return !listed_risk(wkz) && wkz != 112; }
  // No classic-car checks; youngtimers up to 29 years old keep to 10000 km.
  static constexpr std::span<const plausibility_rule> kVehicleChecks{checks_201710::kVehicleChecks};
};

}  // namespace tarvo_model
