// Tariff version 05/2016 as its differences from 10/2016: the product
// modules of its driver-protection checks and of the workshop tariff, its
// base tables, and a table of its own for every range lookup. The
// generation and product checks are those of 10/2016, text included.
#pragma once

#include <span>

#include "tariff_current/model/versions/branch_201610.h"

namespace tarvo_model {

// Describes 05/2016 to the shared branch body: a map of its tables laid over the 10/2016 map, and
// a version type that ties this map to the tariff number and to the members that differ. A role
// not listed keeps its 10/2016 entry; kh_car_postcode is one. The 10/2015 map is built on this one
// in turn and sets again each role listed here, so replacing a table in an existing row stays
// within 05/2016. A role newly added here would also reach 10/2015, and from there 10/2013, until
// those maps name it themselves.
inline constexpr version_lookups kLookups201605 = kLookups201610.with({
    // general part
    {role::mileage, range_lookup_0331},
    {role::adjustment, range_lookup_0053},
    {role::gdv_risk_code, range_lookup_0129},
    {role::gdv_body_type, range_lookup_0140},
    {role::gdv_body_factor, range_lookup_0153},
    {role::body_factor, range_lookup_0116},
    {role::operation_kind, range_lookup_1584},
    {role::operation_factor, range_lookup_0190},
    {role::collection_kh, range_lookup_0650},
    {role::collection_kasko, range_lookup_0640},
    {role::foreign_claims, range_lookup_0165},
    {role::bonus_protection, range_lookup_1000},
    {role::customer_loyalty, range_lookup_1194},
    {role::holder_postcode, range_lookup_0987},
    {role::extra_equipment_rate, range_lookup_0770},
    // liability section
    {role::kh_calculation_mark, range_lookup_0729},
    {role::kh_deductible, range_lookup_0206},
    {role::kh_car_age, range_lookup_0345},
    {role::kh_car_garage, range_lookup_0532},
    {role::kh_car_drive, range_lookup_0080},
    {role::kh_car_oldest, range_lookup_0824},
    {role::kh_car_youngest, range_lookup_0788},
    {role::kh_regional, range_lookup_1015},  // other values
    {role::kh_car_tariff_group, range_lookup_1083},  // other, 10 rows instead of 11
    {role::kh_car_holder_age, range_lookup_1222},  // other values
    {role::kh_workshop, range_lookup_1367},
    {role::kh_car_home, range_lookup_1417},
    {role::kh_age_motorcycle, range_lookup_0451},
    {role::kh_age_youngtimer, range_lookup_0360},
    {role::kh_age_127, range_lookup_0388},
    {role::kh_light_drivers_old, range_lookup_0702},
    {role::kh_light_drivers, range_lookup_0672},
    {role::kh_listed_mileage, range_lookup_0277},
    {role::kh_cubic_capacity, range_lookup_0605},
    {role::kh_tariff_group, range_lookup_1131},  // other, 82 rows instead of 86
    {role::kh_listed_strength, range_lookup_1320},
    {role::kh_listed_holder_age_old, range_lookup_1255},
    {role::kh_listed_holder_age, range_lookup_1276},
    {role::kh_home_motorcycle, range_lookup_1508},
    {role::kh_home_127, range_lookup_1452},
    {role::kh_home_light, range_lookup_1547},
    {role::kh_second_car, range_lookup_0939},
    {role::kh_other_mileage, range_lookup_0278},
    {role::kh_other_strength, range_lookup_0490},
    // full own-damage section
    {role::vk_car_age, range_lookup_0417},
    {role::vk_car_garage, range_lookup_0533},
    {role::vk_car_holder_age, range_lookup_1223},  // other values
    {role::vk_car_drive, range_lookup_0081},
    {role::vk_car_oldest, range_lookup_0825},
    {role::vk_car_youngest, range_lookup_0789},
    {role::vk_regional, range_lookup_1016},  // other values
    {role::vk_deductible, range_lookup_0207},  // other values
    {role::vk_car_tariff_group, range_lookup_1084},  // other, 11 rows instead of 12
    {role::vk_workshop, range_lookup_1368},
    {role::vk_car_home, range_lookup_1418},
    {role::vk_age_motorcycle, range_lookup_0452},
    {role::vk_age_youngtimer, range_lookup_0361},
    {role::vk_age_127, range_lookup_0389},
    {role::vk_light_drivers_old, range_lookup_0703},
    {role::vk_light_drivers, range_lookup_0673},
    {role::vk_listed_mileage, range_lookup_0279},
    {role::vk_listed_goods, range_lookup_0572},
    {role::vk_cubic_capacity, range_lookup_0606},
    {role::vk_listed_strength, range_lookup_1321},
    {role::vk_tariff_group, range_lookup_1132},  // other, 61 rows instead of 65
    {role::vk_listed_holder_age_old, range_lookup_1256},
    {role::vk_listed_holder_age, range_lookup_1277},
    {role::vk_home_motorcycle, range_lookup_1509},
    {role::vk_home_light, range_lookup_1548},
    {role::vk_home_127, range_lookup_1453},
    {role::vk_second_car, range_lookup_0940},
    {role::vk_youngtimer_value, range_lookup_0858},
    {role::vk_other_mileage, range_lookup_0280},
    {role::vk_other_goods, range_lookup_0573},
    {role::vk_other_strength, range_lookup_0491},
    // partial own-damage section
    {role::tk_car_age, range_lookup_0418},
    {role::tk_car_garage, range_lookup_0534},
    {role::tk_car_drive, range_lookup_0082},
    {role::tk_car_oldest, range_lookup_0826},
    {role::tk_car_youngest, range_lookup_0790},
    {role::tk_regional, range_lookup_1017},
    {role::tk_deductible, range_lookup_0208},
    {role::tk_car_tariff_group, range_lookup_1085},  // other, 11 rows instead of 12
    {role::tk_car_holder_age, range_lookup_1250},
    {role::tk_workshop, range_lookup_1369},
    {role::tk_car_home, range_lookup_1487},
    {role::tk_light_drivers_old, range_lookup_0704},
    {role::tk_light_drivers, range_lookup_0674},
    {role::tk_listed_mileage, range_lookup_0281},
    {role::tk_cubic_capacity, range_lookup_0607},
    {role::tk_listed_strength, range_lookup_1322},
    {role::tk_tariff_group, range_lookup_1133},  // other, 65 rows instead of 69
    {role::tk_listed_holder_age_old, range_lookup_1257},
    {role::tk_listed_holder_age, range_lookup_1278},
    {role::tk_home_motorcycle, range_lookup_1510},
    {role::tk_home_light, range_lookup_1549},
    {role::tk_home_127, range_lookup_1454},
    {role::tk_age_motorcycle, range_lookup_0453},
    {role::tk_age_youngtimer, range_lookup_0362},
    {role::tk_age_127, range_lookup_0390},
    {role::tk_second_car, range_lookup_0941},
    {role::tk_youngtimer_value, range_lookup_0859},
    {role::tk_other_mileage, range_lookup_0282},
    {role::tk_other_goods, range_lookup_0574},
    {role::tk_other_strength, range_lookup_0492},
    // exact tables
    {role::kh_base, T_Grundbeitrag_KH_2016_05_Grundbeitrag},
    {role::kh_summand, T_Grundbeitrag_KH_2016_05_Summand},
    {role::vk_base, T_Grundbeitrag_VK_2016_05_Grundbeitrag},
    {role::vk_base_factor, T_Grundbeitrag_VK_2016_05_Faktor},
    {role::vk_summand, T_Grundbeitrag_VK_2016_05_Summand},
    {role::tk_base, T_Grundbeitrag_TK_2016_05_Grundbeitrag},
    {role::tk_base_factor, T_Grundbeitrag_TK_2016_05_Faktor},
    {role::tk_summand, T_Grundbeitrag_TK_2016_05_Summand},
});

// Inheritance serves here as a list of defaults: a static member declared again hides the one of
// version_201610, and what is not declared, such as kDriverProtectionChecks, is taken over.
// Nothing is virtual, so the choice depends on the type through which a member is named;
// run_branch gets version_201605 itself as template argument for that reason. A function inherited
// from version_201610 that names a member without qualification still sees the older type's own
// member. version_201510 derives from this struct but declares all four of these members again.
struct version_201605 : version_201610 {
  // Held as a double, which represents a whole number of this size exactly, so a comparison with
  // 201605 needs no tolerance.
  static constexpr double kTarif = 201605;
  // A reference, so the version type carries no second copy of the map. It has to be declared
  // again for each version: without this line the code would still compile, but
  // version_201605::kLookups would name the 10/2016 map and the branch would rate with those
  // tables under the 05/2016 tariff number.
  static constexpr const version_lookups& kLookups = kLookups201605;

  // Driver protection with the statutory cover, this version's modules.
  static const std::span<const plausibility_rule> kCoverChecksAfterAges;
  // Takes the model state as const and hands its result back, so storing the value is left to the
  // caller. Name and spelling must match the member in version_201610: under another name this
  // would be an additional function, and version_201605::workshop_tariff would silently mean the
  // 10/2016 one with modules 153 to 157 and 226 to 230.
  static double workshop_tariff(const model_state& m);
};

}  // namespace tarvo_model
