// The foreign-claims checks of tariff version 10/2013, which older versions
// build on: those of 10/2015 with the vehicle check for cars alone.
// Constant data, made from the newer rows at compile time.
#pragma once

#include <span>

#include "tariff_current/model/model_state.h"
#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/versions/branch_201510.h"

namespace tarvo_model::checks_201310 {

inline constexpr std::span<const plausibility_rule> kNewerForeignClaims =
    version_201510::kForeignClaimsChecks;
inline constexpr plausibility_rule kForeignClaimsChecks[] = {
    kNewerForeignClaims[0],
    kNewerForeignClaims[1],
    {{KLAUSEL_AUSLANDSCHADENSCHUTZ, WKZ_NORK},
     [](model_state& m) { return m[KLAUSEL_AUSLANDSCHADENSCHUTZ] == 1 && m[WKZ_NORK] != 112; }, 21,
     "Der Auslandschadenschutz gilt nur f\xfcr PKW."},
};

}  // namespace tarvo_model::checks_201310
