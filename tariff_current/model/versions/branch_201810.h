// Tariff version 10/2018 as its differences from 10/2019: a table of its own
// for every range lookup (same keys, operators, result column, default and
// rows), the holder 6 in the owner factor, the oldest driver of circle 7 at
// 99 years, accompanied driving for every vehicle, the no-claims protection
// checks only for change reason 1, and the product modules of the workshop
// tariff.
#pragma once

#include <span>

#include "tariff_current/model/versions/branch_201910.h"

namespace tarvo_model {

// Builds the 201810 branch as a second layer of differences: the table map starts from that of
// 201910, which itself starts from that of 202010, and the struct inherits in the same order.
// Roles listed here get the table named beside them, and the others keep what the newer map holds;
// kh_base and kh_summand are such cases, so 201810 reads the base premium tables set for 201910.
// Both maps are compile-time constants, so the newer header must come first. The branch template
// takes the version type as its parameter and finds the map, the constants and the replaced steps
// through it.
inline constexpr version_lookups kLookups201810 = kLookups201910.with({
    // general part
    {role::mileage, range_lookup_0326},
    {role::gdv_risk_code, range_lookup_0124},
    {role::gdv_body_type, range_lookup_0135},
    {role::gdv_body_factor, range_lookup_0148},
    {role::body_factor, range_lookup_0111},
    {role::operation_kind, range_lookup_1579},
    {role::operation_factor, range_lookup_0185},
    {role::financing, range_lookup_0518},
    {role::collection_kh, range_lookup_0645},
    {role::collection_kasko, range_lookup_0635},
    {role::foreign_claims, range_lookup_0160},
    {role::bonus_protection, range_lookup_0995},
    {role::customer_loyalty, range_lookup_1189},
    {role::holder_postcode, range_lookup_0982},
    {role::extra_equipment_rate, range_lookup_0765},
    // liability section
    {role::kh_calculation_mark, range_lookup_0724},
    {role::kh_deductible, range_lookup_0229},
    {role::kh_car_age, range_lookup_0340},
    {role::kh_car_garage, range_lookup_0555},
    {role::kh_car_drive, range_lookup_0102},
    {role::kh_car_oldest, range_lookup_0844},
    {role::kh_car_youngest, range_lookup_0808},
    {role::kh_regional, range_lookup_1038},
    {role::kh_car_tariff_group, range_lookup_1066},
    {role::kh_car_type_mileage, range_lookup_0970},
    {role::kh_car_holder_age, range_lookup_1238},
    {role::kh_workshop, range_lookup_1390},
    {role::kh_car_home, range_lookup_1433},
    {role::kh_age_motorcycle, range_lookup_0474},
    {role::kh_age_youngtimer, range_lookup_0371},
    {role::kh_age_127, range_lookup_0411},
    {role::kh_light_drivers, range_lookup_0689},
    {role::kh_listed_mileage, range_lookup_0244},
    {role::kh_cubic_capacity, range_lookup_0625},
    {role::kh_tariff_group, range_lookup_1160},
    {role::kh_listed_strength, range_lookup_1349},
    {role::kh_listed_holder_age, range_lookup_1300},
    {role::kh_home_motorcycle, range_lookup_1531},
    {role::kh_home_127, range_lookup_1472},
    {role::kh_home_light, range_lookup_1561},
    {role::kh_second_car, range_lookup_0962},
    {role::kh_other_mileage, range_lookup_0245},
    {role::kh_other_strength, range_lookup_0513},
    // full own-damage section
    {role::vk_car_age, range_lookup_0433},
    {role::vk_car_garage, range_lookup_0556},
    {role::vk_car_holder_age, range_lookup_1239},
    {role::vk_car_drive, range_lookup_0065},
    {role::vk_car_oldest, range_lookup_0845},
    {role::vk_car_youngest, range_lookup_0809},
    {role::vk_regional, range_lookup_1039},
    {role::vk_deductible, range_lookup_0230},
    {role::vk_car_tariff_group, range_lookup_1067},
    {role::vk_car_type_mileage, range_lookup_0976},
    {role::vk_workshop, range_lookup_1391},
    {role::vk_car_home, range_lookup_1434},
    {role::vk_classic_value, range_lookup_1344},
    {role::vk_classic_deductible, range_lookup_0239},
    {role::vk_age_motorcycle, range_lookup_0475},
    {role::vk_age_youngtimer, range_lookup_0372},
    {role::vk_age_127, range_lookup_0412},
    {role::vk_light_drivers_old, range_lookup_0718},
    {role::vk_light_drivers, range_lookup_0685},
    {role::vk_listed_mileage, range_lookup_0246},
    {role::vk_listed_goods, range_lookup_0590},
    {role::vk_cubic_capacity, range_lookup_0626},
    {role::vk_listed_strength, range_lookup_1351},
    {role::vk_tariff_group, range_lookup_1161},
    {role::vk_listed_holder_age, range_lookup_1301},
    {role::vk_home_motorcycle, range_lookup_1532},
    {role::vk_home_light, range_lookup_1562},
    {role::vk_home_127, range_lookup_1473},
    {role::vk_second_car, range_lookup_0963},
    {role::vk_youngtimer_value, range_lookup_0866},
    {role::vk_other_mileage, range_lookup_0247},
    {role::vk_other_goods, range_lookup_0591},
    {role::vk_other_strength, range_lookup_0514},
    // partial own-damage section
    {role::tk_car_age, range_lookup_0434},
    {role::tk_car_garage, range_lookup_0557},
    {role::tk_car_drive, range_lookup_0066},
    {role::tk_car_oldest, range_lookup_0846},
    {role::tk_car_youngest, range_lookup_0810},
    {role::tk_regional, range_lookup_1040},
    {role::tk_deductible, range_lookup_0231},
    {role::tk_car_tariff_group, range_lookup_1068},
    {role::tk_car_type_mileage, range_lookup_0973},
    {role::tk_car_holder_age, range_lookup_1245},
    {role::tk_workshop, range_lookup_1392},
    {role::tk_car_home, range_lookup_1482},
    {role::tk_classic_value, range_lookup_1346},
    {role::tk_classic_deductible, range_lookup_0235},
    {role::tk_light_drivers_old, range_lookup_0719},
    {role::tk_light_drivers, range_lookup_0686},
    {role::tk_listed_mileage, range_lookup_0248},
    {role::tk_cubic_capacity, range_lookup_0627},
    {role::tk_listed_strength, range_lookup_1352},
    {role::tk_tariff_group, range_lookup_1162},
    {role::tk_listed_holder_age, range_lookup_1302},
    {role::tk_home_motorcycle, range_lookup_1533},
    {role::tk_home_light, range_lookup_1563},
    {role::tk_home_127, range_lookup_1474},
    {role::tk_age_motorcycle, range_lookup_0476},
    {role::tk_age_youngtimer, range_lookup_0373},
    {role::tk_age_127, range_lookup_0413},
    {role::tk_second_car, range_lookup_0964},
    {role::tk_youngtimer_value, range_lookup_0867},
    {role::tk_other_mileage, range_lookup_0249},
    {role::tk_other_goods, range_lookup_0558},
    {role::tk_other_strength, range_lookup_0515},
});

// Nothing here is virtual: a member replaces the newer one by hiding its name, so the replacement
// counts only where the call goes through version_201810. A function inherited from a newer
// version still sees the members of its own class. What is not redefined comes from the nearest
// newer version: the two workshop texts from 201910, kGeneration = 23 from 202010.
struct version_201810 : version_201910 {
  static constexpr double kTarif = 201810;
  // Has to be redeclared along with the new map. Without this line the name would resolve to the
  // member of version_201910, and the branch would run under tariff 201810 with the tables of
  // 201910.
  static constexpr const version_lookups& kLookups = kLookups201810;

  // Adds 6 to the codes 1, 4 and 5 of the newer versions. For vn_halter 6 this returns true, while
  // the inherited function would return false; for 2 or 3 both return false.
  static bool other_holder(double vn_halter) { return one_of(vn_halter, {1, 4, 5, 6}); }
  // The value is years times 10000, to be taken from a date written as YYYYMMDD: 20181001 - 990000
  // = 19191001, the same day 99 years earlier. The inherited 1100000 would give 19081001, which is
  // 110 years. A new limit must keep this scale, so 100 years would be 1000000.
  static constexpr double kOldestOfCircle7 = 990000;  // 99 years
  // Switches off the refusal that 201910 still inherits as true from 202010, where accompanied
  // driving is turned down for vehicles other than passenger cars.
  static constexpr bool kAccompaniedCarsOnly = false;
  // The checks of change reason 1 only: the newer table holds the rows of
  // change reason 1 first, then those of 70.
  static constexpr std::span<const plausibility_rule> kBonusProtectionChecks =
      version_202010::kBonusProtectionChecks.first(2);
  // Only the module numbers differ from the newer version, for example 209, 210 and 211 under
  // module 291 where 201910 has 220, 221 and 222. The redefinition is needed because the inherited
  // function has the numbers of 201910 written into it.
  static double workshop_tariff(const model_state& m);
};

}  // namespace tarvo_model
