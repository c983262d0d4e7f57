// The foreign-claims checks of tariff version 03/2017, which older versions
// keep: the two checks of 10/2017 (unchanged since 10/2020) with the
// workshop-tariff check between them. Constant data, made from the newer
// rows at compile time.
#pragma once

#include <span>

#include "tariff_current/model/model_state.h"
#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/versions/branch_202010.h"

namespace tarvo_model::checks_201703 {

inline constexpr std::span<const plausibility_rule> kNewerForeignClaims =
    version_202010::kForeignClaimsChecks;
inline constexpr plausibility_rule kForeignClaimsChecks[] = {
    kNewerForeignClaims[0],
    {{KLAUSEL_AUSLANDSCHADENSCHUTZ, WERKSTATT_TARIF},
     [](model_state& m) { return m[KLAUSEL_AUSLANDSCHADENSCHUTZ] == 1 && m[WERKSTATT_TARIF] == 1; },
     21, "Der Auslandschadenschutz gilt nicht im Werkstatt-Tarif."},
    kNewerForeignClaims[1],
};

}  // namespace tarvo_model::checks_201703
