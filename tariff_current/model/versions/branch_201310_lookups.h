// The tables of tariff version 10/2013 as its differences from 10/2015:
// each rule's table where only the table changed, the tables of the rules
// that change with them (vehicle-age factors without youngtimers, the
// partial-cover deductible with default 0, the value factor of WKZ 127 from
// the 10/2013 base table), and the rules 10/2013 does not have (null). The
// tables a rule chooses by tariff generation have roles of their own
// (extra_lookups_201310).
// Contract: the catalogue test checks this map and the extra one together
// against the catalogue's 10/2013 lookups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tariff_current/model/version_form.h"
#include "tariff_current/model/versions/branch_201510.h"

namespace tarvo_model {

// Builds two constant maps from rule roles to tables: the first takes the 10/2015 map and replaces
// entries, the second holds the extra tables picked by tariff generation. A role left out of the
// first keeps its entry from 10/2015, 05/2016 or 10/2016, so the null youngtimer rows are needed:
// without them range_lookup_0363 and its siblings would come back. The postcode, type-mileage and
// value-factor roles are set by neither 10/2015 nor 05/2016 and would otherwise come from 10/2016
// or before. One macro list drives the enum, count and info rows of the second map, which keeps
// them in step.
inline constexpr version_lookups kLookups201310 = kLookups201510.with({
    // tables of the same rules
    {role::kh_car_postcode, T_Fak_Feinregio_PKW_2011_Faktor_KH},
    {role::vk_car_postcode, T_Fak_Feinregio_PKW_2011_Faktor_VK},
    {role::tk_car_postcode, T_Fak_Feinregio_PKW_2011_Faktor_TK},
    {role::kh_car_type_mileage, T_PKW_Typklasse_KM_KH_201310_Faktor},
    {role::vk_car_type_mileage, T_PKW_Typklasse_KM_VK_201310_Faktor},
    {role::tk_car_type_mileage, T_PKW_Typklasse_KM_TK_201310_Faktor},
    {role::mileage, range_lookup_0321},
    {role::gdv_risk_code, range_lookup_0118},
    {role::gdv_body_type, range_lookup_0131},
    {role::gdv_body_factor, range_lookup_0142},
    {role::body_factor, range_lookup_0103},
    {role::operation_kind, range_lookup_1576},
    {role::operation_factor, range_lookup_0179},
    {role::collection_kasko, range_lookup_0632},
    {role::collection_kh, range_lookup_0642},
    {role::bonus_protection, range_lookup_0989},
    {role::customer_loyalty, range_lookup_1183},
    {role::holder_postcode, range_lookup_0977},
    {role::extra_equipment_rate, range_lookup_0759},
    {role::kh_car_drive, range_lookup_0086},
    {role::vk_car_drive, range_lookup_0087},
    {role::tk_car_drive, range_lookup_0089},
    {role::kh_calculation_mark, range_lookup_0720},
    {role::kh_deductible, range_lookup_0212},
    {role::vk_deductible, range_lookup_0213},
    {role::kh_car_age, range_lookup_0334},
    {role::vk_car_age, range_lookup_0421},
    {role::tk_car_age, range_lookup_0423},
    {role::kh_car_garage, range_lookup_0538},
    {role::vk_car_garage, range_lookup_0539},
    {role::tk_car_garage, range_lookup_0541},
    {role::kh_car_oldest, range_lookup_0830},
    {role::vk_car_oldest, range_lookup_0831},
    {role::tk_car_oldest, range_lookup_0833},
    {role::kh_car_youngest, range_lookup_0794},
    {role::vk_car_youngest, range_lookup_0795},
    {role::tk_car_youngest, range_lookup_0797},
    {role::kh_light_drivers, range_lookup_0678},
    {role::vk_light_drivers, range_lookup_0679},
    {role::tk_light_drivers, range_lookup_0681},
    {role::kh_light_drivers_old, range_lookup_0708},
    {role::vk_light_drivers_old, range_lookup_0709},
    {role::tk_light_drivers_old, range_lookup_0711},
    {role::kh_regional, range_lookup_1021},
    {role::vk_regional, range_lookup_1022},
    {role::tk_regional, range_lookup_1024},
    {role::kh_car_tariff_group, range_lookup_1089},
    {role::vk_car_tariff_group, range_lookup_1090},
    {role::tk_car_tariff_group, range_lookup_1092},
    {role::kh_tariff_group, range_lookup_1137},
    {role::vk_tariff_group, range_lookup_1138},
    {role::tk_tariff_group, range_lookup_1140},
    {role::kh_car_holder_age, range_lookup_1226},
    {role::vk_car_holder_age, range_lookup_1228},
    {role::tk_car_holder_age, range_lookup_1213},
    {role::kh_listed_holder_age_old, range_lookup_1261},
    {role::vk_listed_holder_age_old, range_lookup_1262},
    {role::tk_listed_holder_age_old, range_lookup_1263},
    {role::kh_listed_holder_age, range_lookup_1282},
    {role::vk_listed_holder_age, range_lookup_1283},
    {role::tk_listed_holder_age, range_lookup_1284},
    {role::kh_listed_strength, range_lookup_1326},
    {role::vk_listed_strength, range_lookup_1327},
    {role::tk_listed_strength, range_lookup_1330},
    {role::kh_other_strength, range_lookup_0496},
    {role::vk_other_strength, range_lookup_0497},
    {role::tk_other_strength, range_lookup_0499},
    {role::kh_listed_mileage, range_lookup_0290},
    {role::vk_listed_mileage, range_lookup_0292},
    {role::tk_listed_mileage, range_lookup_0294},
    {role::kh_other_mileage, range_lookup_0291},
    {role::vk_other_mileage, range_lookup_0293},
    {role::tk_other_mileage, range_lookup_0296},
    {role::kh_cubic_capacity, range_lookup_0611},
    {role::vk_cubic_capacity, range_lookup_0612},
    {role::tk_cubic_capacity, range_lookup_0614},
    {role::vk_listed_goods, range_lookup_0578},
    {role::vk_other_goods, range_lookup_0580},
    {role::tk_other_goods, range_lookup_0581},
    {role::kh_second_car, range_lookup_0945},
    {role::vk_second_car, range_lookup_0946},
    {role::tk_second_car, range_lookup_0948},
    {role::kh_workshop, range_lookup_1373},
    {role::vk_workshop, range_lookup_1374},
    {role::tk_workshop, range_lookup_1376},
    {role::kh_car_home, range_lookup_1421},
    {role::vk_car_home, range_lookup_1423},
    {role::tk_car_home, range_lookup_1411},
    {role::kh_home_127, range_lookup_1458},
    {role::vk_home_127, range_lookup_1459},
    {role::tk_home_127, range_lookup_1461},
    {role::kh_home_motorcycle, range_lookup_1514},
    {role::vk_home_motorcycle, range_lookup_1515},
    {role::tk_home_motorcycle, range_lookup_1517},
    {role::kh_home_light, range_lookup_1553},
    {role::vk_home_light, range_lookup_1554},
    {role::tk_home_light, range_lookup_1556},
    {role::foreign_claims, range_lookup_0156},
    // rules that changed with their tables
    {role::adjustment, range_lookup_0048},  // generation 17 on, or other risks
    {role::kh_age_motorcycle, range_lookup_0457},
    {role::kh_age_127, range_lookup_0394},
    {role::vk_age_motorcycle, range_lookup_0458},
    {role::vk_age_127, range_lookup_0395},
    {role::tk_age_motorcycle, range_lookup_0460},
    {role::tk_age_127, range_lookup_0397},
    {role::tk_deductible, range_lookup_0215},  // default 0, not 99
    {role::vk_value_factor, T_GrundBeitrag_VK_2013_10_Faktor},
    {role::tk_value_factor, T_GrundBeitrag_TK_2013_10_Faktor},
    // exact tables up to generation 16
    {role::kh_base, T_GrundBeitrag_KH_2013_10_Grundbeitrag},
    {role::kh_summand, T_GrundBeitrag_KH_2013_10_Summand},
    {role::vk_base, T_GrundBeitrag_VK_2013_10_Grundbeitrag},
    {role::vk_base_factor, T_GrundBeitrag_VK_2013_10_Faktor},
    {role::vk_summand, T_GrundBeitrag_VK_2013_10_Summand},
    {role::tk_base, T_GrundBeitrag_TK_2013_10_Grundbeitrag},
    {role::tk_base_factor, T_GrundBeitrag_TK_2013_10_Faktor},
    {role::tk_summand, T_GrundBeitrag_TK_2013_10_Summand},
    // no youngtimer rules
    {role::kh_age_youngtimer, nullptr},
    {role::vk_age_youngtimer, nullptr},
    {role::tk_age_youngtimer, nullptr},
    {role::vk_youngtimer_value, nullptr},
    {role::tk_youngtimer_value, nullptr},
});

// The tables that 10/2013 chooses by tariff generation besides those above.
#define TARVO_BRANCH_201310_EXTRA_ROLES(X)                                     \
  X(adjustment_cars, "")  /* passenger cars below generation 17 */           \
  X(kh_base_from_17, "KH") X(kh_summand_from_17, "KH")                        \
  X(vk_base_from_17, "VK") X(vk_summand_from_17, "VK")                        \
  X(tk_base_from_17, "TK") X(tk_summand_from_17, "TK")

// A scoped enum of its own, so that an extra role cannot be passed by mistake where a role of the
// common map is expected, or the other way round. The values follow the order of the macro list
// from 0: adjustment_cars is 0, kh_base_from_17 is 1, and tk_summand_from_17, the last, is 6.
// Moving an entry in the list renumbers the roles after it.
enum class extra_role_201310 : uint16_t {
#define TARVO_ROLE_ENUM(name, covers) name,
  // The list is expanded here with a helper that keeps the name and drops the cover. Each helper
  // macro is undefined right after its use, so the next expansion can give the same list another
  // meaning.
  TARVO_BRANCH_201310_EXTRA_ROLES(TARVO_ROLE_ENUM)
#undef TARVO_ROLE_ENUM
};
// Counts the list by turning each entry into +1 behind the leading 0: seven entries give 0 +1 +1
// +1 +1 +1 +1 +1 = 7, one more than the highest enum value. The semicolon stands on its own line
// because the expansion ends without one. A new entry in the list raises the count by itself; no
// number has to be edited.
inline constexpr std::size_t kExtraRoleCount201310 = 0
#define TARVO_ROLE_COUNT(name, covers) +1
    TARVO_BRANCH_201310_EXTRA_ROLES(TARVO_ROLE_COUNT)
#undef TARVO_ROLE_COUNT
    ;
// One row per extra role in enum order, so the numeric value of a role is also its row: row 0 is
// {"adjustment_cars", ""} and row 3 is {"vk_base_from_17", "VK"}. The name text is the
// enumerator's spelling, made by the # operator, so renaming a role in the list changes this text
// too. Rows and array bound come from the same list and cannot drift apart.
inline constexpr role_info kExtraRoleInfo201310[kExtraRoleCount201310] = {
#define TARVO_ROLE_INFO(name, covers) {#name, covers},
    TARVO_BRANCH_201310_EXTRA_ROLES(TARVO_ROLE_INFO)
#undef TARVO_ROLE_INFO
};
using extra_lookups_201310 = lookup_map<extra_role_201310, kExtraRoleCount201310>;

// Starts from an empty map, not from another version, so nothing is inherited and a role added to
// the list needs its row here as well. The _from_17 roles are the counterparts of the base and
// summand roles in kLookups201310, which serve up to generation 16: for the liability base,
// generation 16 belongs to T_GrundBeitrag_KH_2013_10_Grundbeitrag and generation 17 to
// T_Grundbeitrag_KH_2015_05_Grundbeitrag. The base-factor roles have no such counterpart. Mind the
// spelling: the 2013 tables have a capital B inside the name, the 2015 ones do not.
inline constexpr extra_lookups_201310 kExtraLookups201310 = extra_lookups_201310{}.with({
    {extra_role_201310::adjustment_cars, range_lookup_0047},
    {extra_role_201310::kh_base_from_17, T_Grundbeitrag_KH_2015_05_Grundbeitrag},
    {extra_role_201310::kh_summand_from_17, T_Grundbeitrag_KH_2015_05_Summand},
    {extra_role_201310::vk_base_from_17, T_Grundbeitrag_VK_2015_05_Grundbeitrag},
    {extra_role_201310::vk_summand_from_17, T_Grundbeitrag_VK_2015_05_Summand},
    {extra_role_201310::tk_base_from_17, T_Grundbeitrag_TK_2015_05_Grundbeitrag},
    {extra_role_201310::tk_summand_from_17, T_Grundbeitrag_TK_2015_05_Summand},
});

}  // namespace tarvo_model
