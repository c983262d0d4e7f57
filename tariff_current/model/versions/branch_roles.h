// The roles of the tables a tariff-version branch reads ("liability base
// premium", "partial own-damage regional factor", ...), named after the rules
// of the newest branch, and the map type that gives each role its lookup.
// Contracts: a role's covers are the lines of cover (KH, VK, TK) whose
// section reaches its lookup, empty for a rule of the general part that every
// cover runs; a version's map fills every role its rules call, and leaves
// null those it does not (the catalogue test checks both).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tariff_current/model/model_state.h"
#include "tariff_current/model/version_form.h"

namespace tarvo_model {

// X(role, covers): one entry per table the branch reads, in rule order.
// clang-format off
#define TARVO_BRANCH_ROLES(X)                                                                   \
  /* general part */                                                                           \
  X(mileage, "") X(adjustment, "") X(gdv_risk_code, "") X(gdv_body_type, "")                \
  X(gdv_body_factor, "")                                                                       \
  X(body_factor, "VK/TK") X(operation_kind, "") X(operation_factor, "") X(financing, "")        \
  X(collection_kh, "KH") X(collection_kasko, "VK/TK") X(foreign_claims, "")                    \
  X(bonus_protection, "KH/VK") X(customer_loyalty, "") X(holder_postcode, "")                  \
  X(extra_equipment_rate, "VK/TK")                                                             \
  /* liability section */                                                                      \
  X(kh_calculation_mark, "KH") X(kh_deductible, "KH") X(kh_car_age, "KH") X(kh_car_garage, "KH") \
  X(kh_car_drive, "KH") X(kh_car_oldest, "KH") X(kh_car_youngest, "KH") X(kh_regional, "KH")    \
  X(kh_car_tariff_group, "KH") X(kh_car_type_mileage, "KH") X(kh_car_holder_age, "KH")          \
  X(kh_workshop, "KH") X(kh_car_home, "KH") X(kh_car_postcode, "KH")                           \
  X(kh_age_motorcycle, "KH") X(kh_age_youngtimer, "KH") X(kh_age_127, "KH")                     \
  X(kh_light_drivers_old, "KH") X(kh_light_drivers, "KH") X(kh_listed_mileage, "KH") X(kh_cubic_capacity, "KH")               \
  X(kh_tariff_group, "KH") X(kh_listed_strength, "KH") X(kh_listed_holder_age_old, "KH") X(kh_listed_holder_age, "KH")            \
  X(kh_home_motorcycle, "KH") X(kh_home_127, "KH") X(kh_home_light, "KH")                       \
  X(kh_second_car, "KH") X(kh_other_mileage, "KH") X(kh_other_strength, "KH")                   \
  X(kh_base, "KH") X(kh_summand, "KH")                                                         \
  /* full own-damage section */                                                                \
  X(vk_car_age, "VK") X(vk_car_garage, "VK") X(vk_car_holder_age, "VK") X(vk_car_drive, "VK")   \
  X(vk_car_oldest, "VK") X(vk_car_youngest, "VK") X(vk_regional, "VK") X(vk_deductible, "VK")   \
  X(vk_car_tariff_group, "VK") X(vk_car_type_mileage, "VK") X(vk_workshop, "VK")                \
  X(vk_car_home, "VK") X(vk_car_postcode, "VK") X(vk_classic_value, "VK")                      \
  X(vk_classic_deductible, "VK") X(vk_age_motorcycle, "VK") X(vk_age_youngtimer, "VK")          \
  X(vk_age_127, "VK") X(vk_light_drivers_old, "VK") X(vk_light_drivers, "VK")                   \
  X(vk_listed_mileage, "VK") X(vk_listed_goods, "VK") X(vk_cubic_capacity, "VK")                \
  X(vk_listed_strength, "VK") X(vk_tariff_group, "VK") X(vk_listed_holder_age_old, "VK") X(vk_listed_holder_age, "VK")            \
  X(vk_home_motorcycle, "VK") X(vk_home_light, "VK") X(vk_home_127, "VK")                       \
  X(vk_second_car, "VK") X(vk_youngtimer_value, "VK") X(vk_value_factor, "VK")                \
  X(vk_other_mileage, "VK")                                                                    \
  X(vk_other_goods, "VK") X(vk_other_strength, "VK") X(vk_base_140_150, "VK") X(vk_base, "VK")  \
  X(vk_base_factor, "VK") X(vk_summand, "VK")                                                  \
  /* partial own-damage section */                                                             \
  X(tk_car_age, "TK") X(tk_car_garage, "TK") X(tk_car_drive, "TK") X(tk_car_oldest, "TK")       \
  X(tk_car_youngest, "TK") X(tk_regional, "TK") X(tk_deductible, "TK")                         \
  X(tk_car_tariff_group, "TK") X(tk_car_type_mileage, "TK") X(tk_car_holder_age, "TK")          \
  X(tk_workshop, "TK") X(tk_car_home, "TK") X(tk_car_postcode, "TK") X(tk_classic_value, "TK")  \
  X(tk_classic_deductible, "TK") X(tk_light_drivers_old, "TK") X(tk_light_drivers, "TK")        \
  X(tk_listed_mileage, "TK") X(tk_cubic_capacity, "TK") X(tk_listed_strength, "TK")             \
  X(tk_tariff_group, "TK") X(tk_listed_holder_age_old, "TK") X(tk_listed_holder_age, "TK") X(tk_home_motorcycle, "TK")            \
  X(tk_home_light, "TK") X(tk_home_127, "TK") X(tk_age_motorcycle, "TK")                       \
  X(tk_age_youngtimer, "TK") X(tk_age_127, "TK") X(tk_second_car, "TK")                        \
  X(tk_youngtimer_value, "TK") X(tk_value_factor, "TK") X(tk_other_mileage, "TK")                \
  X(tk_other_goods, "TK")                                                                      \
  X(tk_other_strength, "TK") X(tk_base_140_150, "TK") X(tk_base, "TK") X(tk_base_factor, "TK")  \
  X(tk_summand, "TK")
// clang-format on

enum class role : uint16_t {
#define TARVO_ROLE_ENUM(name, covers) name,
  TARVO_BRANCH_ROLES(TARVO_ROLE_ENUM)
#undef TARVO_ROLE_ENUM
};

inline constexpr std::size_t kRoleCount = 0
#define TARVO_ROLE_COUNT(name, covers) +1
    TARVO_BRANCH_ROLES(TARVO_ROLE_COUNT)
#undef TARVO_ROLE_COUNT
    ;

struct role_info {
  const char* name;
  const char* covers;  // "", "KH", "VK", "TK", "VK/TK" or "KH/VK"
};
inline constexpr role_info kRoleInfo[kRoleCount] = {
#define TARVO_ROLE_INFO(name, covers) {#name, covers},
    TARVO_BRANCH_ROLES(TARVO_ROLE_INFO)
#undef TARVO_ROLE_INFO
};

using version_lookups = lookup_map<role, kRoleCount>;

// The defaults that the rules compare a lookup's answer with ("no row").
inline constexpr double kNoMileage = 99;      // mileage
inline constexpr double kNoDeductible = 99;   // tk_deductible, *_classic_deductible
inline constexpr double kNoVkDeductible = 0;  // vk_deductible

}  // namespace tarvo_model
