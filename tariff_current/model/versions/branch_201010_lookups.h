// The tables of tariff version 10/2010. Its rules are not those of the
// newer versions (drivers rated by sex, one collection table, separate
// tariff-group tables for listed and other risks, ...), so it names its
// tables by roles of its own, in the same form: X(role, covers) in rule
// order, and a lookup_map from role to lookup.
// Contract: every role is filled (the catalogue test checks); a role's covers are
// the lines of cover whose section reaches its lookup, empty for the
// general part.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tariff_current/model/version_form.h"
#include "tariff_current/model/versions/branch_roles.h"

namespace tarvo_model {

// Keeps one list of the version's lookup roles and expands it into an enum, a count and a table of
// names and covers, then binds each role to a concrete lookup in a map built at compile time.
// Because the first three come from the same list in the same order, a role's enum value is also
// its index in the name table. The map is written by hand and keyed by role, so a new role needs
// an X entry here and a row there. Body_factor, bonus_protection and extra_equipment_rate stand in
// the general block but still name covers.
#define TARVO_BRANCH_201010_ROLES(X)                                                          \
  /* general part */                                                                         \
  X(adjustment, "") X(gdv_risk_code, "") X(gdv_body_type, "") X(body_factor, "VK/TK")         \
  X(gdv_body_factor, "") X(operation_factor, "") X(collection, "")                           \
  X(bonus_protection, "KH/VK") X(customer_loyalty, "") X(extra_equipment_rate, "VK/TK")      \
  /* liability section */                                                                    \
  X(kh_deductible, "KH") X(kh_workshop, "KH") X(kh_car_tariff_group, "KH")                   \
  X(kh_car_garage, "KH") X(kh_car_type_mileage, "KH") X(kh_regional, "KH")                   \
  X(kh_car_holder_age, "KH") X(kh_car_youngest, "KH") X(kh_car_youngest_male, "KH")          \
  X(kh_car_youngest_female, "KH") X(kh_car_home, "KH") X(kh_car_age, "KH")                   \
  X(kh_car_drive, "KH") X(kh_listed_tariff_group, "KH") X(kh_listed_mileage, "KH")           \
  X(kh_listed_strength, "KH") X(kh_light_holder_age, "KH") X(kh_home_motorcycle, "KH")       \
  X(kh_home_light, "KH") X(kh_age_motorcycle, "KH") X(kh_age_127, "KH")                      \
  X(kh_second_car, "KH") X(kh_other_mileage, "KH") X(kh_other_strength, "KH")                \
  X(kh_other_tariff_group, "KH") X(kh_base, "KH") X(kh_summand, "KH")                        \
  /* full own-damage section */                                                              \
  X(vk_workshop, "VK") X(vk_car_tariff_group, "VK") X(vk_car_garage, "VK")                   \
  X(vk_deductible, "VK") X(vk_car_type_mileage, "VK") X(vk_regional, "VK")                   \
  X(vk_car_holder_age, "VK") X(vk_car_youngest, "VK") X(vk_car_youngest_male, "VK")          \
  X(vk_car_youngest_female, "VK") X(vk_car_home, "VK") X(vk_car_age, "VK")                   \
  X(vk_car_drive, "VK") X(vk_listed_tariff_group, "VK") X(vk_listed_mileage, "VK")           \
  X(vk_listed_strength, "VK") X(vk_light_holder_age, "VK") X(vk_home_motorcycle, "VK")       \
  X(vk_home_127, "VK") X(vk_age_motorcycle, "VK") X(vk_age_127, "VK")                        \
  X(vk_second_car, "VK") X(vk_other_tariff_group, "VK") X(vk_other_mileage, "VK")            \
  X(vk_other_strength, "VK") X(vk_base_140_150, "VK") X(vk_base, "VK")                       \
  X(vk_base_factor, "VK") X(vk_summand, "VK")                                                \
  /* partial own-damage section */                                                           \
  X(tk_workshop, "TK") X(tk_car_garage, "TK") X(tk_car_tariff_group, "TK")                   \
  X(tk_deductible, "TK") X(tk_car_type_mileage, "TK") X(tk_regional, "TK")                   \
  X(tk_car_holder_age, "TK") X(tk_car_youngest, "TK") X(tk_car_youngest_male, "TK")          \
  X(tk_car_youngest_female, "TK") X(tk_car_home, "TK") X(tk_car_age, "TK")                   \
  X(tk_listed_tariff_group, "TK") X(tk_listed_mileage, "TK") X(tk_light_holder_age, "TK")    \
  X(tk_home_motorcycle, "TK") X(tk_home_127, "TK") X(tk_age_motorcycle, "TK")                \
  X(tk_age_127, "TK") X(tk_second_car, "TK") X(tk_listed_strength, "TK")                     \
  X(tk_other_tariff_group, "TK") X(tk_other_mileage, "TK") X(tk_other_strength, "TK")        \
  X(tk_base_140_150, "TK") X(tk_base, "TK") X(tk_base_factor, "TK") X(tk_summand, "TK")

// Expands the list to bare enumerator names, so values count up from 0 in list order: adjustment
// is 0, extra_equipment_rate 9, kh_deductible 10, vk_workshop 37, tk_workshop 66 and tk_summand
// 93. Inserting or moving an entry renumbers every role behind it, so code should use the names
// and not store the numbers. The three sections are not parallel: tk has no car_drive role, kh has
// home_light where vk and tk have home_127, and only vk and tk have base_140_150 and base_factor.
// A role of one cover can therefore not be reached by adding a fixed offset to that of another.
enum class role_201010 : uint16_t {
#define TARVO_ROLE_ENUM(name, covers) name,
  TARVO_BRANCH_201010_ROLES(TARVO_ROLE_ENUM)
#undef TARVO_ROLE_ENUM
};

// Each entry expands to +1 behind the leading 0, so the initializer becomes 0 +1 +1 and so on: 10
// general roles, 27 for KH, 29 for VK and 28 for TK give 94. The count is a constant expression,
// which lets it serve as an array bound and as a template argument below. It follows the list by
// itself and must not be replaced by a literal. The semicolon stands on its own line because the
// #undef directive has to come after the expansion, and the declaration is still open at that
// point.
inline constexpr std::size_t kRoleCount201010 = 0
#define TARVO_ROLE_COUNT(name, covers) +1
    TARVO_BRANCH_201010_ROLES(TARVO_ROLE_COUNT)
#undef TARVO_ROLE_COUNT
    ;

// Turns each entry into a pair of strings. The # operator makes the name from the role's own
// token, so text and enumerator cannot drift apart when a role is renamed. Index the table with
// the numeric value of the role: bonus_protection has value 7, and element 7 is
// {"bonus_protection", "KH/VK"}. An entry with two covers keeps them in one string joined by a
// slash, so a reader looking for a single cover has to allow for that form, and an empty string
// means that no cover is named.
inline constexpr role_info kRoleInfo201010[kRoleCount201010] = {
#define TARVO_ROLE_INFO(name, covers) {#name, covers},
    TARVO_BRANCH_201010_ROLES(TARVO_ROLE_INFO)
#undef TARVO_ROLE_INFO
};

using lookups_201010 = lookup_map<role_201010, kRoleCount201010>;

// Starts from an empty map and adds one pair per role; being constexpr, the whole map is computed
// at compile time. The rows follow the order of the role list, which makes a missing one easy to
// spot, but the key and not the position decides the binding. The numbers in the lookup names are
// no guide to the role: car_holder_age uses 1233 for KH and 1234 for VK but 1242 for TK, and
// car_home uses 1428, 1429 and 1479. Copying a row to another cover and counting up by one can
// thus bind the wrong table.
inline constexpr lookups_201010 kLookups201010 = lookups_201010{}.with({
    {role_201010::adjustment, range_lookup_0012},
    {role_201010::gdv_risk_code, range_lookup_0121},
    {role_201010::gdv_body_type, range_lookup_0107},
    {role_201010::body_factor, range_lookup_0108},
    {role_201010::gdv_body_factor, range_lookup_0145},
    {role_201010::operation_factor, range_lookup_0182},
    {role_201010::collection, range_lookup_0630},
    {role_201010::bonus_protection, range_lookup_0992},
    {role_201010::customer_loyalty, range_lookup_1186},
    {role_201010::extra_equipment_rate, range_lookup_0762},
    {role_201010::kh_deductible, range_lookup_0222},
    {role_201010::kh_workshop, range_lookup_1383},
    {role_201010::kh_car_tariff_group, range_lookup_1100},
    {role_201010::kh_car_garage, range_lookup_0548},
    {role_201010::kh_car_type_mileage, range_lookup_0965},
    {role_201010::kh_regional, range_lookup_1031},
    {role_201010::kh_car_holder_age, range_lookup_1233},
    {role_201010::kh_car_youngest, range_lookup_0772},
    {role_201010::kh_car_youngest_male, range_lookup_0847},
    {role_201010::kh_car_youngest_female, range_lookup_0850},
    {role_201010::kh_car_home, range_lookup_1428},
    {role_201010::kh_car_age, range_lookup_0337},
    {role_201010::kh_car_drive, range_lookup_0096},
    {role_201010::kh_listed_tariff_group, range_lookup_1151},
    {role_201010::kh_listed_mileage, range_lookup_0312},
    {role_201010::kh_listed_strength, range_lookup_1337},
    {role_201010::kh_light_holder_age, range_lookup_1270},
    {role_201010::kh_home_motorcycle, range_lookup_1524},
    {role_201010::kh_home_light, range_lookup_1477},
    {role_201010::kh_age_motorcycle, range_lookup_0467},
    {role_201010::kh_age_127, range_lookup_0404},
    {role_201010::kh_second_car, range_lookup_0955},
    {role_201010::kh_other_mileage, range_lookup_0313},
    {role_201010::kh_other_strength, range_lookup_0506},
    {role_201010::kh_other_tariff_group, range_lookup_1152},
    {role_201010::kh_base, T_GrundBeitrag_KH_2010_10_Grundbeitrag},
    {role_201010::kh_summand, T_GrundBeitrag_KH_2010_10_Summand},
    {role_201010::vk_workshop, range_lookup_1384},
    {role_201010::vk_car_tariff_group, range_lookup_1101},
    {role_201010::vk_car_garage, range_lookup_0549},
    {role_201010::vk_deductible, range_lookup_0223},
    {role_201010::vk_car_type_mileage, range_lookup_0966},
    {role_201010::vk_regional, range_lookup_1032},
    {role_201010::vk_car_holder_age, range_lookup_1234},
    {role_201010::vk_car_youngest, range_lookup_0773},
    {role_201010::vk_car_youngest_male, range_lookup_0848},
    {role_201010::vk_car_youngest_female, range_lookup_0851},
    {role_201010::vk_car_home, range_lookup_1429},
    {role_201010::vk_car_age, range_lookup_0428},
    {role_201010::vk_car_drive, range_lookup_0098},
    {role_201010::vk_listed_tariff_group, range_lookup_1153},
    {role_201010::vk_listed_mileage, range_lookup_0314},
    {role_201010::vk_listed_strength, range_lookup_1338},
    {role_201010::vk_light_holder_age, range_lookup_1271},
    {role_201010::vk_home_motorcycle, range_lookup_1525},
    {role_201010::vk_home_127, range_lookup_1466},
    {role_201010::vk_age_motorcycle, range_lookup_0468},
    {role_201010::vk_age_127, range_lookup_0405},
    {role_201010::vk_second_car, range_lookup_0956},
    {role_201010::vk_other_tariff_group, range_lookup_1154},
    {role_201010::vk_other_mileage, range_lookup_0315},
    {role_201010::vk_other_strength, range_lookup_0507},
    {role_201010::vk_base_140_150, T_GrundBeitrag_VK_140_150_2010_10_Grundbeitrag},
    {role_201010::vk_base, T_GrundBeitrag_VK_2010_10_Grundbeitrag},
    {role_201010::vk_base_factor, T_GrundBeitrag_VK_2010_10_Faktor},
    {role_201010::vk_summand, T_GrundBeitrag_VK_2010_10_Summand},
    {role_201010::tk_workshop, range_lookup_1385},
    {role_201010::tk_car_garage, range_lookup_0550},
    {role_201010::tk_car_tariff_group, range_lookup_1102},
    {role_201010::tk_deductible, range_lookup_0224},
    {role_201010::tk_car_type_mileage, range_lookup_0967},
    {role_201010::tk_regional, range_lookup_1033},
    {role_201010::tk_car_holder_age, range_lookup_1242},
    {role_201010::tk_car_youngest, range_lookup_0774},
    {role_201010::tk_car_youngest_male, range_lookup_0849},
    {role_201010::tk_car_youngest_female, range_lookup_0852},
    {role_201010::tk_car_home, range_lookup_1479},
    {role_201010::tk_car_age, range_lookup_0429},
    {role_201010::tk_listed_tariff_group, range_lookup_1155},
    {role_201010::tk_listed_mileage, range_lookup_0316},
    {role_201010::tk_light_holder_age, range_lookup_1272},
    {role_201010::tk_home_motorcycle, range_lookup_1526},
    {role_201010::tk_home_127, range_lookup_1467},
    {role_201010::tk_age_motorcycle, range_lookup_0469},
    {role_201010::tk_age_127, range_lookup_0406},
    {role_201010::tk_second_car, range_lookup_0957},
    {role_201010::tk_listed_strength, range_lookup_1339},
    {role_201010::tk_other_tariff_group, range_lookup_1156},
    {role_201010::tk_other_mileage, range_lookup_0318},
    {role_201010::tk_other_strength, range_lookup_0508},
    {role_201010::tk_base_140_150, T_GrundBeitrag_TK_140_150_2010_10_Grundbeitrag},
    {role_201010::tk_base, T_GrundBeitrag_TK_2010_10_Grundbeitrag},
    {role_201010::tk_base_factor, T_GrundBeitrag_TK_2010_10_Faktor},
    {role_201010::tk_summand, T_GrundBeitrag_TK_2010_10_Summand},
});

}  // namespace tarvo_model
