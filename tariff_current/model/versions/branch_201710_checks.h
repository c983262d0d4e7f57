// The vehicle checks of tariff version 10/2017, which older versions keep:
// the checks of 05/2018 without its first two rows (classic age and classic
// new value), the youngtimer mileage row up to age 29. The rows from the
// third on are those of 10/2020, unchanged since. Constant data, made from
// the newer rows at compile time.
#pragma once

#include <span>

#include "tariff_current/model/model_state.h"
#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/versions/branch_202010.h"

namespace tarvo_model::checks_201710 {

inline constexpr std::span<const plausibility_rule> kNewerVehicle = version_202010::kVehicleChecks;
inline constexpr plausibility_rule kVehicleChecks[] = {
    {kNewerVehicle[2].reads,
     [](model_state& m) {
       return m[WKZ_NORK] == 115 && m[KFZ_ALTER] > 19 && m[KFZ_ALTER] < 29 &&
              m[FAHRLEISTUNG] > 10000;
     },
     kNewerVehicle[2].code, kNewerVehicle[2].text},
    kNewerVehicle[3], kNewerVehicle[4], kNewerVehicle[5],
};

}  // namespace tarvo_model::checks_201710
