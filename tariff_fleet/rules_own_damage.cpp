// The own-damage group (covers above 20): the surcharge factor for tippers
// and brake, operating and breakage damage, the GAP factor, the early
// agricultural bundling discount; then added value and special-contract
// factors.
#include "rules.h"

bool rules_own_damage(fleet_call& c) {
  if (!c.operands({DECKUNG})) return false;
  if (!(c[DECKUNG] > 20)) return true;
  return rules_own_damage_surcharges(c) && rules_added_value(c) && rules_own_damage_factors(c);
}

bool rules_own_damage_surcharges(fleet_call& c) {
  c.set(ZUSCHLAG, 1);

  if (!c.operands({GAP, TARIFGENERATION})) return false;
  if (c[GAP] == 1 && c[TARIFGENERATION] >= 8) {
    c.set(GAP_FAKTOR, 1.1);
  } else if (c[GAP] == 1) {
    c.set(GAP_FAKTOR, 1.15);
  } else {
    c.set(GAP_FAKTOR, 1);
  }

  if (!c.operands({KIPPER})) return false;
  c.set(KIPPER_FAKTOR, c[KIPPER] == 1 ? 10 : 0);

  if (!c.operands({BBB, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] >= 5 && is_one_of(c[SOV_DECKUNGSMODELL], {2, 30, 31, 32, 33, 34})) {
    c.set(BBB, 0);
  }
  if (!c.operands({BBB})) return false;
  c.set(BBB_ZUSCHLAG, c[BBB] == 1 ? 25 : 0);

  if (!c.operands({BBB_ZUSCHLAG, KIPPER_FAKTOR})) return false;
  c.set(ZUSCHLAG, c.divide((100 + c[KIPPER_FAKTOR]) + c[BBB_ZUSCHLAG], 100, "Kasko"));

  if (!c.operands({PRODUKTBAUSTEIN, SELBSTBETEILIGUNG, TARIFGENERATION})) return false;
  c.set(KASKO_BUeNDELUNGSFAKTOR,
        c[SELBSTBETEILIGUNG] > 20 && c[TARIFGENERATION] <= 3 && c[PRODUKTBAUSTEIN] == 61 ? 0.9 : 1);

  if (!c.operands({SOV_GAP_ZUSCHLAG, SPARTE, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] >= 6 && c[SPARTE] == 70) c.set(SOV_GAP_ZUSCHLAG, 0);
  return true;
}
