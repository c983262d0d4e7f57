// Conditions and premium factors: condition factor from discount or
// surcharge, the cover model's effect on its optional covers, the
// agricultural-policy discount, the accident-sum, risk-management and
// high-value passenger-car factors.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

bool rules_conditions(fleet_call& c) {
  if (!c.operands({ZUAB})) return false;
  c.set(KONDITION, c[ZUAB] < 0 || c[ZUAB] > 0 ? c.percent_factor(c[ZUAB], "Konditionen") : 1);

  if (!c.operands({SOV_DECKUNGSMODELL_ZUSCHLAG})) return false;
  if (c[SOV_DECKUNGSMODELL_ZUSCHLAG] == 999) c.set(SOV_DECKUNGSMODELL_ZUSCHLAG, 0);

  if (!c.operands({SOV_DECKUNGSMODELL, SOV_DECKUNGSMODELL_ZUSCHLAG, TARIFGENERATION},
                  "SOV_DECKUNGSMODELL, SOV_DECKUNGSMODELL_ZUSCHLAG,  TARIFGENERATION")) {
    return false;
  }
  if (c[SOV_DECKUNGSMODELL] == 0 || (c[SOV_DECKUNGSMODELL] == 2 && c[TARIFGENERATION] <= 3)) {
    c.set(SOV_DECKUNGSMODELL_ZUSCHLAG, 0);
  }

  if (!c.operands({SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  c.set(AGRARPOLICE_RABATT, c[SOV_DECKUNGSMODELL] == 2 && c[TARIFGENERATION] <= 3 ? 0.9 : 1);

  if (!c.operands({GAP, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  if ((is_code_in(c[SOV_DECKUNGSMODELL], 30, 34) && c[TARIFGENERATION] >= 4) ||
      c[SOV_DECKUNGSMODELL] == 1) {
    c.set(GAP, 0);
  }

  if (!c.operands({BBB, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  if (is_one_of(c[SOV_DECKUNGSMODELL], {1, 30, 31, 32, 33, 34}) && c[TARIFGENERATION] >= 4) {
    c.set(BBB, 0);
  }

  // From generation 4 only full own-damage cover of commercial risk codes
  // keeps the special-contract BBB surcharge.
  if (!c.operands({SOV_BBB_ZUSCHLAG, SPARTE, TARIFGENERATION, WKZ})) return false;
  if (c[TARIFGENERATION] >= 4 && (c[SPARTE] != 20 || c[WKZ] < 200)) c.set(SOV_BBB_ZUSCHLAG, 0);

  if (!c.operands({IU_INV_VSUMME, IU_TOD_VSUMME})) return false;
  c.set(IU_GESAMT_SUMME, c[IU_INV_VSUMME] + c[IU_TOD_VSUMME]);

  if (!c.operands(
          {ANGLEICHUNGSJAHR, IU_GESAMT_SUMME, PRODUKTBAUSTEIN, TARIFGENERATION, WKZ_NEU},
          "ANGLEICHUNGSJAHR, IU_GESAMT_SUMME, PRODUKTBAUSTEIN,  TARIFGENERATION,  WKZ_NEU")) {
    return false;
  }
  if (c[TARIFGENERATION] >= 5 && c[TARIFGENERATION] < 8) {
    c.set(IU_SUMMENFAKTOR, c.lookup(fleet_accessors::k_iu_summenfaktor_1));
  } else if (c[TARIFGENERATION] == 4) {
    c.set(IU_SUMMENFAKTOR, c.lookup(fleet_accessors::k_iu_summenfaktor_2));
  } else {
    c.set(IU_SUMMENFAKTOR, 1);
  }

  // Only a positive input keeps the factor, and nothing sets it: it stays 1.
  if (!c.operands({SOV_RISKMANAGMENT, SOV_RISKMANAGMENT_FAKTOR})) return false;
  if (!(c[SOV_RISKMANAGMENT] > 0)) c.set(SOV_RISKMANAGMENT_FAKTOR, 1);

  // Passenger cars of the early generations: surcharge on the condition.
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  if (c[WKZ] == 112 && is_one_of(c[TARIFGENERATION], {0, 2, 3, 4})) {
    if (!c.operands({NEUWERT, PRODUKTBAUSTEIN})) return false;
    if (is_one_of(c[PRODUKTBAUSTEIN], {58, 59, 61, 62, 63, 701, 702}) && c[NEUWERT] >= 80000) {
      c.set(NEUWERT, 0);
    }
    if (!c.operands({KONDITION, NEUWERT})) return false;
    if (c[NEUWERT] >= 80000 && c[NEUWERT] <= 110000) {
      c.set(KONDITION, c[KONDITION] + 0.4);
    } else if (c[NEUWERT] > 110000) {
      c.set(KONDITION, c[KONDITION] + 1);
    }
  }

  // Passenger cars from generation 5: factor for high-value vehicles.
  if (!c.operands({PRODUKTBAUSTEIN, TARIFGENERATION, WKZ})) return false;
  if (c[WKZ] == 112 && c[TARIFGENERATION] >= 5 &&
      is_one_of(c[PRODUKTBAUSTEIN], {5, 9, 64, 600, 601, 602, 61, 62, 63})) {
    if (!c.operands({NEUWERT, PRODUKTBAUSTEIN, TARIFGENERATION, WKZ})) return false;
    c.set(FAKTOR_HOeHERWERTIGE_FZG, c.lookup(fleet_accessors::k_faktor_hoeherwertige_fzg));
  }
  return true;
}
