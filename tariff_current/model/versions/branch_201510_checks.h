// The workshop-tariff clause checks of tariff version 10/2015, which older
// versions build on: bonus protection and the GAP clause refused in the
// workshop tariff. Constant data, so that an older table made of these rows
// is constant too.
#pragma once

#include "tariff_current/model/model_state.h"
#include "tariff_current/model/rule_table.h"

namespace tarvo_model::checks_201510 {

inline constexpr char kBonusInWorkshop[] = "Rabattschutz kann nicht in den Werkstatt-Tarif eingeschlossen werden.";
inline constexpr plausibility_rule kWorkshopClauseChecks[] = {
    {{KLAUSEL_RABATTSCHUTZ, SPARTE, WERKSTATT_TARIF},
     [](model_state& m) {
       return m[WERKSTATT_TARIF] == 1 && m[SPARTE] == 10 && one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 4});
     },
     21, kBonusInWorkshop},
    {{KLAUSEL_RABATTSCHUTZ, SPARTE, WERKSTATT_TARIF},
     [](model_state& m) {
       return m[WERKSTATT_TARIF] == 1 && m[SPARTE] == 20 && one_of(m[KLAUSEL_RABATTSCHUTZ], {3, 4});
     },
     21, kBonusInWorkshop},
    {{KLAUSEL_GAP, WERKSTATT_TARIF},
     [](model_state& m) { return m[WERKSTATT_TARIF] == 1 && m[KLAUSEL_GAP] == 1; }, 21,
     "Die GAP-Klausel kann nicht in den Werkstatt-Tarif eingeschlossen werden."},
};

}  // namespace tarvo_model::checks_201510
