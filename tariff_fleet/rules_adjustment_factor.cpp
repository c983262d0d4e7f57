// Adjustment factor: raises the tariff to the price level of the adjustment
// year in three yearly stages (2008, 2011, 2012).
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

// Builds ANGLEICHUNGSFAKTOR in stages that accumulate, since a year of 2012 passes all three
// thresholds. Before 2008 the block returns at once and leaves the factor as it found it.
bool rules_adjustment_factor(fleet_call& c) {
  if (!c.operands({ANGLEICHUNGSJAHR})) return false;
  if (!(c[ANGLEICHUNGSJAHR] >= 2008)) return true;

  if (!c.operands({ANGLEICHUNGSJAHR})) return false;
  if (c[ANGLEICHUNGSJAHR] >= 2008) {
    if (!c.operands({PRODUKTBAUSTEIN, SPARTE, TARIFGENERATION})) return false;
    // Assigns rather than multiplies, so a value set by an earlier block is dropped here. The
    // start is 1.05 only if generation, line and module all match.
    c.set(ANGLEICHUNGSFAKTOR, c[TARIFGENERATION] < 5 && is_one_of(c[SPARTE], {10, 20, 70}) &&
                                      is_one_of(c[PRODUKTBAUSTEIN], {5, 9, 13, 64, 600, 601, 602})
                                  ? 1.05
                                  : 1);
    if (!c.operands({ANGLEICHUNGSFAKTOR, ANGLEICHUNGSJAHR, PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL,
                     SPARTE, TARIFGENERATION, WKZ},
                    "ANGLEICHUNGSFAKTOR, ANGLEICHUNGSJAHR, PRODUKTBAUSTEIN,  SOV_DECKUNGSMODELL,  "
                    "SPARTE, TARIFGENERATION, WKZ")) {
      return false;
    }
    c.set(ANGLEICHUNGSFAKTOR,
          c.lookup(fleet_accessors::k_angleichungsfaktor_1) * c[ANGLEICHUNGSFAKTOR]);
  }

  if (!c.operands({ANGLEICHUNGSJAHR})) return false;
  if (c[ANGLEICHUNGSJAHR] >= 2011) {
    if (!c.operands({ANGLEICHUNGSFAKTOR, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
    const double model = c[SOV_DECKUNGSMODELL];
    // The exempt models go back to 1 and lose the 2008 stage as well. For the others, 1.05 with a
    // table value of 1 becomes 1.05 * 1.04 = 1.092.
    if (c[TARIFGENERATION] >= 9 && (is_code_in(model, 20, 26) || is_code_in(model, 40, 52))) {
      c.set(ANGLEICHUNGSFAKTOR, 1);
    } else if (c[TARIFGENERATION] >= 11 && model == 7) {
      c.set(ANGLEICHUNGSFAKTOR, 1);
    } else {
      c.set(ANGLEICHUNGSFAKTOR, 1.04 * c[ANGLEICHUNGSFAKTOR]);
    }
  }

  if (!c.operands({ANGLEICHUNGSJAHR, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  // Whatever qualifies here was reset to 1 by the 2011 stage, so the result is the table value
  // times 1.02: 1.10 gives 1.122.
  if (c[TARIFGENERATION] >= 11 && c[TARIFGENERATION] <= 12 && c[ANGLEICHUNGSJAHR] >= 2012 &&
      is_code_in(c[SOV_DECKUNGSMODELL], 40, 52)) {
    if (!c.operands({ANGLEICHUNGSFAKTOR, SPARTE, WKZ})) return false;
    c.set(ANGLEICHUNGSFAKTOR,
          (c.lookup(fleet_accessors::k_angleichungsfaktor_2) * 1.02) * c[ANGLEICHUNGSFAKTOR]);
  }
  return true;
}
