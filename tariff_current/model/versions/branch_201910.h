// Tariff version 10/2019 as its differences from 10/2020: the tables each
// rule reads instead (one for one, same keys, operators, result column and
// default), the product modules of the workshop tariff, two texts, and the
// premium paths without the classic-car factor of firm customers.
#pragma once

#include "tariff_current/model/versions/branch_202010.h"

namespace tarvo_model {

// Describes 201910 as a layer on top of 202010: first a map that swaps the table behind each
// listed role, then a struct that inherits the newer version and redefines what differs. Both are
// fixed at compile time, and the branch template reaches them through the version type, so a rule
// body can stay the same while its tables change. The map is also the starting point for 201810,
// which means that a change to a role not replaced there, such as kh_base or kh_summand, reaches
// that older tariff as well.
inline constexpr version_lookups kLookups201910 = kLookups202010.with({
    // general part
    {role::mileage, range_lookup_0325},
    {role::gdv_risk_code, range_lookup_0123},
    {role::gdv_body_type, range_lookup_0134},
    {role::gdv_body_factor, range_lookup_0147},
    {role::body_factor, range_lookup_0110},
    {role::operation_kind, range_lookup_1578},
    {role::operation_factor, range_lookup_0184},
    {role::financing, range_lookup_0517},
    {role::collection_kh, range_lookup_0644},
    {role::collection_kasko, range_lookup_0634},
    {role::foreign_claims, range_lookup_0159},
    {role::bonus_protection, range_lookup_0994},
    {role::customer_loyalty, range_lookup_1188},
    {role::holder_postcode, range_lookup_0981},
    {role::extra_equipment_rate, range_lookup_0764},  // two deductible codes fewer
    // liability section
    {role::kh_calculation_mark, range_lookup_0723},
    {role::kh_deductible, range_lookup_0226},
    {role::kh_car_age, range_lookup_0339},
    {role::kh_car_garage, range_lookup_0552},
    {role::kh_car_drive, range_lookup_0099},
    {role::kh_car_oldest, range_lookup_0841},
    {role::kh_car_youngest, range_lookup_0805},
    {role::kh_regional, range_lookup_1035},
    {role::kh_car_tariff_group, range_lookup_1103},
    {role::kh_car_type_mileage, range_lookup_0969},
    {role::kh_car_holder_age, range_lookup_1236},
    {role::kh_workshop, range_lookup_1387},
    {role::kh_car_home, range_lookup_1431},
    {role::kh_age_motorcycle, range_lookup_0471},
    {role::kh_age_youngtimer, range_lookup_0368},
    {role::kh_age_127, range_lookup_0408},
    {role::kh_light_drivers, range_lookup_0688},
    {role::kh_listed_mileage, range_lookup_0317},
    {role::kh_cubic_capacity, range_lookup_0622},
    {role::kh_tariff_group, range_lookup_1157},
    {role::kh_listed_strength, range_lookup_1343},
    {role::kh_listed_holder_age, range_lookup_1297},
    {role::kh_home_motorcycle, range_lookup_1528},
    {role::kh_home_127, range_lookup_1469},
    {role::kh_home_light, range_lookup_1558},
    {role::kh_second_car, range_lookup_0959},
    {role::kh_other_mileage, range_lookup_0319},
    {role::kh_other_strength, range_lookup_0510},
    {role::kh_base, T_Grundbeitrag_KH_2018_10_Grundbeitrag},
    {role::kh_summand, T_Grundbeitrag_KH_2018_10_Summand},
    // full own-damage section
    {role::vk_car_age, range_lookup_0431},
    {role::vk_car_garage, range_lookup_0553},
    {role::vk_car_holder_age, range_lookup_1237},
    {role::vk_car_drive, range_lookup_0100},
    {role::vk_car_oldest, range_lookup_0842},
    {role::vk_car_youngest, range_lookup_0806},
    {role::vk_regional, range_lookup_1036},
    {role::vk_deductible, range_lookup_0227},  // without code 555, own factors for 450
    {role::vk_car_tariff_group, range_lookup_1104},
    {role::vk_car_type_mileage, range_lookup_0975},
    {role::vk_workshop, range_lookup_1388},
    {role::vk_car_home, range_lookup_1432},
    {role::vk_classic_value, range_lookup_1340},
    {role::vk_classic_deductible, range_lookup_0238},  // without code 555
    {role::vk_age_motorcycle, range_lookup_0472},
    {role::vk_age_youngtimer, range_lookup_0369},
    {role::vk_age_127, range_lookup_0409},
    {role::vk_light_drivers_old, range_lookup_0716},
    {role::vk_light_drivers, range_lookup_0683},
    {role::vk_listed_mileage, range_lookup_0320},
    {role::vk_listed_goods, range_lookup_0587},
    {role::vk_cubic_capacity, range_lookup_0623},
    {role::vk_listed_strength, range_lookup_1345},
    {role::vk_tariff_group, range_lookup_1158},
    {role::vk_listed_holder_age, range_lookup_1298},
    {role::vk_home_motorcycle, range_lookup_1529},
    {role::vk_home_light, range_lookup_1559},
    {role::vk_home_127, range_lookup_1470},
    {role::vk_second_car, range_lookup_0960},
    {role::vk_youngtimer_value, range_lookup_0864},
    {role::vk_other_mileage, range_lookup_0241},
    {role::vk_other_goods, range_lookup_0588},
    {role::vk_other_strength, range_lookup_0511},
    // partial own-damage section
    {role::tk_car_age, range_lookup_0432},
    {role::tk_car_garage, range_lookup_0554},
    {role::tk_car_drive, range_lookup_0101},
    {role::tk_car_oldest, range_lookup_0843},
    {role::tk_car_youngest, range_lookup_0807},
    {role::tk_regional, range_lookup_1037},
    {role::tk_deductible, range_lookup_0228},  // without code 94, own factors for 450
    {role::tk_car_tariff_group, range_lookup_1065},
    {role::tk_car_type_mileage, range_lookup_0972},
    {role::tk_car_holder_age, range_lookup_1244},
    {role::tk_workshop, range_lookup_1389},
    {role::tk_car_home, range_lookup_1481},
    {role::tk_classic_value, range_lookup_1342},
    {role::tk_classic_deductible, range_lookup_0234},  // without code 94
    {role::tk_light_drivers_old, range_lookup_0717},
    {role::tk_light_drivers, range_lookup_0684},
    {role::tk_listed_mileage, range_lookup_0242},
    {role::tk_cubic_capacity, range_lookup_0624},
    {role::tk_listed_strength, range_lookup_1347},
    {role::tk_tariff_group, range_lookup_1159},
    {role::tk_listed_holder_age, range_lookup_1299},
    {role::tk_home_motorcycle, range_lookup_1530},
    {role::tk_home_light, range_lookup_1560},
    {role::tk_home_127, range_lookup_1471},
    {role::tk_age_motorcycle, range_lookup_0473},
    {role::tk_age_youngtimer, range_lookup_0370},
    {role::tk_age_127, range_lookup_0410},
    {role::tk_second_car, range_lookup_0961},
    {role::tk_youngtimer_value, range_lookup_0865},
    {role::tk_other_mileage, range_lookup_0243},
    {role::tk_other_goods, range_lookup_0589},
    {role::tk_other_strength, range_lookup_0512},
});

// The members are static and replace those of version_202010 by hiding them, so a call has to name
// this type, or one derived from it, to get them. Code inside a function of version_202010 keeps
// using the members of 202010. Whatever is changed here is also inherited by version_201810 unless
// that struct redefines it: the two workshop texts and classic_firm_factor pass through, while
// kTarif, kLookups and workshop_tariff are replaced again.
struct version_201910 : version_202010 {
  // Needs its own value in each version, as the inherited one would be 202010.
  static constexpr double kTarif = 201910;
  // Binds to the map above instead of copying it. The line is needed even though the map exists:
  // without it the name would lead to kLookups202010, and none of the replacements above would
  // take effect for this version.
  static constexpr const version_lookups& kLookups = kLookups201910;

  // Same calculation as in 202010 with other module numbers: under module 291 it passes 220, 221
  // and 222 with 219 and 223, where the newer version passes 231, 232 and 233 with 230 and 234.
  // The numbers sit in the function body, so a version with other modules needs a function of its
  // own.
  static double workshop_tariff(const model_state& m);
  // Umlauts are written as single Latin-1 bytes, here \xfc for the u umlaut, so the text does not
  // depend on the encoding of the source file. A hex escape takes in every hex digit that follows;
  // here the letter r ends it. Before a letter from a to f or a digit, the literal has to be
  // split, as kHolderPostcodeText in 202010 does.
  static constexpr const char* kWorkshopCarOnly =
      "Der Werkstatt-Tarif gilt nur f\xfcr PKW. (WKZ 112)";
  // Replaces wording only; whether the check runs at all is set by kWorkshopElectricCheck, which
  // stays true from 202010. The escape \xe4 ends at the letter s, so no split is needed.
  static constexpr const char* kWorkshopNoElectric =
      "Keine Werkstattbindung f\xfcr Elektro- und Hybridfahrzeuge zul\xe4ssig.";
  // No factor for classic cars of firm customers: it keeps its start value 1.
  static bool classic_firm_factor(model_state&) { return true; }

  static bool kh_after_unit_costs(model_state& m);
  static bool vk_after_unit_costs(model_state& m);
  static bool tk_after_unit_costs(model_state& m);
};

}  // namespace tarvo_model
