// Second rule block: contract kind and cover model (derived for change
// reason 94), line of business, driver-circle, cover and regional factors.
#include "rules.h"

// Derives the classification and several factors that depend on it. For change reason 94 it first
// works out contract kind and cover model from product module and premium basis; otherwise both
// stay as they came in. It then gets SPARTE from the cover, sets the driver-circle and cover
// factors, and finally reduces the cover itself. The driver-circle step reads the cover model, so
// it has to follow the derivation.
bool rules_contract_kind(fleet_call& c) {
  if (!c.operands({AeNDERUNGSGRUND})) return false;
  if (c[AeNDERUNGSGRUND] == 94) {
    c.set(SOV_VERTRAGSART, 2);

    if (!c.operands({PRODUKTBAUSTEIN, PRAeMIENGRUNDLAGE, SOV_VERTRAGSART})) return false;
    const double module = c[PRODUKTBAUSTEIN];
    const double basis = c[PRAeMIENGRUNDLAGE];
    const bool small_fleet = is_one_of(module, {5, 9, 64});
    // The 2 set above survives when no branch matches, for example module 5 with basis 9. Modules
    // 61 to 63 are tested first and get 3 whatever their basis.
    if (is_one_of(module, {61, 62, 63})) {
      c.set(SOV_VERTRAGSART, 3);
    } else if (is_one_of(module, {58, 59}) && basis <= 0) {
      c.set(SOV_VERTRAGSART, 6);
    } else if (is_one_of(module, {58, 59})) {
      c.set(SOV_VERTRAGSART, 7);
    } else if (is_one_of(module, {84, 85, 86})) {
      c.set(SOV_VERTRAGSART, 11);
    } else if (basis == 6 && small_fleet) {
      c.set(SOV_VERTRAGSART, 10);
    } else if (basis == 7 && small_fleet) {
      c.set(SOV_VERTRAGSART, 8);
    } else if (basis == 8 && small_fleet) {
      c.set(SOV_VERTRAGSART, 9);
    } else if (basis == 101 && small_fleet) {
      c.set(SOV_VERTRAGSART, 12);
    }

    if (!c.operands({PRODUKTBAUSTEIN, PRAeMIENGRUNDLAGE, SOV_DECKUNGSMODELL, TARIFGENERATION},
                    "PRODUKTBAUSTEIN, PRAeMIENGRUNDLAGE, SOV_DECKUNGSMODELL,  TARIFGENERATION")) {
      return false;
    }
    const bool list_a = is_one_of(module, {5, 9, 61, 62, 63, 64, 84, 85, 86});
    const bool list_b = is_one_of(module, {5, 9, 61, 62, 63, 64});
    const double generation = c[TARIFGENERATION];
    // A positive basis serves as the model number itself. Module 5 at generation 9 gets 22 for
    // basis 0, 24 for basis 24, and 7 for basis 7 through the last branch. Module 84 with basis 7
    // matches no branch and keeps its model.
    if (basis <= 0 && list_a && generation >= 8) {
      c.set(SOV_DECKUNGSMODELL, 22);
    } else if (list_a && generation >= 8 && basis >= 20) {
      c.set(SOV_DECKUNGSMODELL, basis);
    } else if (basis <= 0 && list_b) {
      c.set(SOV_DECKUNGSMODELL, 12);
    } else if (basis > 0 && list_b) {
      c.set(SOV_DECKUNGSMODELL, basis);
    }
  }

  if (!c.operands({DECKUNG})) return false;
  const double cover = c[DECKUNG];
  // The limits are exclusive: 20, 70 and the range 100 to 300 end up with SPARTE 0.
  if (cover > 10 && cover < 20) {
    c.set(SPARTE, 10);
  } else if (cover > 20 && cover < 70) {
    c.set(SPARTE, 20);
  } else if (cover > 70 && cover < 100) {
    c.set(SPARTE, 70);
  } else if (cover > 300) {
    c.set(SPARTE, 20);
  } else {
    c.set(SPARTE, 0);
  }

  if (!c.operands({TARIFGENERATION})) return false;
  // Up to generation 9 FAKTOR_FAHRERKREIS keeps the value it came in with.
  if (c[TARIFGENERATION] > 9) {
    if (!c.operands({FAHRERKREIS, SOV_DECKUNGSMODELL, SOV_EA_AKTIONSMERKMAL, WKZ})) return false;
    const bool course_model = is_code_in(c[SOV_DECKUNGSMODELL], 40, 52);
    if (course_model && c[FAHRERKREIS] == 3 && c[WKZ] == 112) {
      c.set(FAKTOR_FAHRERKREIS, 0.9);
    } else if (course_model && c[SOV_EA_AKTIONSMERKMAL] == 3 && c[WKZ] == 112) {
      c.set(FAKTOR_FAHRERKREIS, 0.9);
    } else {
      c.set(FAKTOR_FAHRERKREIS, 1);
    }
  }

  if (!c.operands({DECKUNG})) return false;
  // This must run before the cover is reduced to 14 below. Cover 13 gets its own factor here and
  // then becomes 14; in the other order it would get 1.
  if (is_one_of(c[DECKUNG], {15, 11})) {
    c.set(DECKUNGS_FAKTOR, 1.015);
  } else if (c[DECKUNG] == 13) {
    c.set(DECKUNGS_FAKTOR, 0.995024876);  // the stored constant, not 1/1.005
  } else {
    c.set(DECKUNGS_FAKTOR, 1);
  }

  if (!c.operands({DECKUNG, SPARTE})) return false;
  if (c[SPARTE] == 10) c.set(DECKUNG, 14);

  if (!c.operands({ANGLEICHUNGSJAHR, PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL, TARIFGENERATION, WKZ},
                  "ANGLEICHUNGSJAHR, PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL,  TARIFGENERATION, WKZ")) {
    return false;
  }
  if (is_one_of(c[WKZ], {3, 112, 251, 451}) && c[TARIFGENERATION] >= 8 &&
      c[ANGLEICHUNGSJAHR] >= 2010 && is_one_of(c[PRODUKTBAUSTEIN], {84, 85, 86}) &&
      is_code_in(c[SOV_DECKUNGSMODELL], 20, 26)) {
    // There is no other branch: when a condition fails, the factor keeps its incoming value.
    c.set(FAKTOR_REGIONALKLASSE, 1);
  }
  return true;
}
