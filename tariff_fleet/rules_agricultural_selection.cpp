// Agricultural fleet tariff (product modules 61, 62, 63), first half: the
// risk codes the tariff offers per generation, checks of risk code, fleet
// type, cover model and generation, and the cover-code normalisation. The
// base premium follows in rules_agricultural_premium, inside the same group.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

// Applies the agricultural tariff to modules 61, 62 and 63 and lets other modules through with
// true, setting nothing for them. Selection runs first because it settles the risk codes WKZ_AGR
// and WKZ_NEU and the cover DECKUNG in the shared call object; the premium half starts only when
// selection returned true. Within selection, a failed operands call or a report leaves the
// function at once, so the cover is derived only after the checks have passed.
bool rules_agricultural(fleet_call& c) {
  if (!c.operands({PRODUKTBAUSTEIN})) return false;
  if (!is_one_of(c[PRODUKTBAUSTEIN], {61, 62, 63})) return true;
  return rules_agricultural_selection(c) && rules_agricultural_premium(c);
}

bool rules_agricultural_selection(fleet_call& c) {
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  c.set(WKZ_AGR, c.lookup(fleet_accessors::k_wkz_agr));
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  c.set(WKZ_NEU, c.lookup(fleet_accessors::k_wkz_agr));

  if (!c.operands({AeNDERUNGSGRUND, PRODUKTBAUSTEIN, WKZ_AGR})) return false;
  // A lookup result of 999 marks a risk code the tariff does not offer. Change reasons 2 and 28
  // let it through, so WKZ_NEU can still be 999 afterwards.
  if (c[WKZ_AGR] == 999 && !is_one_of(c[AeNDERUNGSGRUND], {2, 28}) &&
      is_one_of(c[PRODUKTBAUSTEIN], {61, 62, 63})) {
    return c.report(
        "Diese Wagniskennziffer gibt es  nicht f\xfc"
        "r den  AGRAR-Tarif");
  }
  if (!c.operands({AeNDERUNGSGRUND, SOV_VERTRAGSART, TARIFGENERATION})) return false;
  if (c[AeNDERUNGSGRUND] != 777 && c[SOV_VERTRAGSART] != 3 && c[TARIFGENERATION] >= 8) {
    return c.report(
        "Bitte w\xe4"
        "hlen Sie die Flottenart  FLLAN aus.");
  }
  // With the two checks below, this ties the cover models to the generation: at 9, model 22 passes
  // and 45 is reported; at 10 it is the other way round. Change reason 777 lifts this check but
  // not those two.
  if (!c.operands({AeNDERUNGSGRUND, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] >= 10 && is_code_in(c[SOV_DECKUNGSMODELL], 20, 26) &&
      c[AeNDERUNGSGRUND] != 777) {
    return c.report(
        "Bitte \xe4"
        "ndern Sie das Deckungsmodell  auf 40-52  ab.");
  }
  if (!c.operands({SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] < 10 && is_code_in(c[SOV_DECKUNGSMODELL], 40, 52)) {
    return c.report("Die Deckungsmodelle 40-52 gelten ab   Tarifgeneration 10.");
  }
  if (!c.operands({SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] < 8 && is_code_in(c[SOV_DECKUNGSMODELL], 20, 26)) {
    return c.report("Das Deckungsmdodell gilt ab  Tarifgeneration  8.");
  }
  if (!c.operands({ANGLEICHUNGSJAHR, TARIFGENERATION})) return false;
  if (c[ANGLEICHUNGSJAHR] < 2010 && c[TARIFGENERATION] > 7) {
    return c.report("Tarifgeneration 8 gilt ab  01.01.2010.");
  }
  if (!c.operands({AeNDERUNGSGRUND, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] >= 8 &&
      is_one_of(c[SOV_DECKUNGSMODELL], {0, 1, 10, 11, 12, 13, 14, 30, 31, 32, 33, 34}) &&
      c[AeNDERUNGSGRUND] != 777) {
    return c.report(
        "Bitte \xe4"
        "ndern Sie das Deckungsmodell  auf 20-26  oder 40-52 ab.");
  }

  if (!c.operands({DECKUNG_NORK})) return false;
  c.set(DECKUNG, c[DECKUNG_NORK]);
  if (!c.operands({DECKUNG, DECKUNG_NORK, SPARTE, TARIFGENERATION})) return false;
  const double raw = c[DECKUNG_NORK];
  // Generation 13 adds 68 to the covers that are kept. With SPARTE 20, raw 68 becomes 34 at
  // generation 12 and stays 68 at 13. When SPARTE is neither 20 nor 70, the raw code set above
  // remains.
  if (is_one_of(raw, {14, 33, 34, 40, 68, 72, 73}) && c[TARIFGENERATION] >= 13) {
    // the raw code stays
  } else if (is_one_of(raw, {14, 33, 34, 40, 72, 73}) && c[TARIFGENERATION] >= 8) {
    // the raw code stays
  } else if (c[SPARTE] == 20) {
    c.set(DECKUNG, 34);
  } else if (c[SPARTE] == 70) {
    c.set(DECKUNG, 72);
  }
  return true;
}
