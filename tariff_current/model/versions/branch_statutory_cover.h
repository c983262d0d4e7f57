// The two checks that refuse the statutory cover (deductible code 13) with a
// driver-protection module, written once over each version's module numbers:
// product 15 first, then product 291, each with its two protection modules.
// Include only in branch sources.
// Contract: code 21 with the driver-protection text; each row checks
// PRODUKT, PRODUKTBAUSTEIN and SSB_SLG as its operands.
#pragma once

#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/versions/branch_201610.h"

namespace tarvo_model::branch {

template <int Module15a, int Module15b, int Module291a, int Module291b>
constexpr plausibility_rule kStatutoryCoverWithProtection[] = {
    {{PRODUKT, PRODUKTBAUSTEIN, SSB_SLG},
     [](model_state& m) {
       return m[PRODUKT] == 15 && one_of(m[PRODUKTBAUSTEIN], {Module15a, Module15b}) &&
              m[SSB_SLG] == 13;
     },
     21, version_201610::kStatutoryCoverText},
    {{PRODUKT, PRODUKTBAUSTEIN, SSB_SLG},
     [](model_state& m) {
       return m[PRODUKT] == 291 && one_of(m[PRODUKTBAUSTEIN], {Module291a, Module291b}) &&
              m[SSB_SLG] == 13;
     },
     21, version_201610::kStatutoryCoverText},
};

}  // namespace tarvo_model::branch
