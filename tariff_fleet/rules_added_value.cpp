// Added-value premium of own-damage covers: the added value above 2500,
// counted in hundreds, priced at a rate per cover code; the agricultural
// modules replace or cancel it with rates of their own tables.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

namespace {
constexpr const char* kRule = "Mehrwert_Berechnung";
}

// Works in stages that hand values on through the call's variables: the rate is chosen, MEHRWERT
// may be cleared, the excess over 2500 becomes a count of hundreds, and both give a general
// premium. For DECKUNG_NORK above 20, a chain of later steps may overwrite that premium, and the
// last matching one wins, so their order is part of the tariff. Each operands call comes before
// the statement that reads those variables, and a false result ends the block there.
bool rules_added_value(fleet_call& c) {
  using fleet_accessors::k_mehrwert_praemie_1;
  using fleet_accessors::k_mehrwert_praemie_2;

  if (!c.operands(
          {ANGLEICHUNGSJAHR, DECKUNG, MEHRWERT, SOV_DECKUNGSMODELL, TARIFGENERATION, WKZ},
          "ANGLEICHUNGSJAHR, DECKUNG, MEHRWERT, SOV_DECKUNGSMODELL,  TARIFGENERATION,  WKZ")) {
    return false;
  }
  // This case must precede the next one, whose conditions it also meets: with generation 9, model
  // 20 and WKZ 112 the rate is 0, while any other WKZ gets 21.0084.
  if (c[MEHRWERT] > 0 && c[TARIFGENERATION] >= 9 && is_code_in(c[SOV_DECKUNGSMODELL], 20, 26) &&
      c[WKZ] == 112) {
    c.set(MEHRWERT_ZUSCHLAGSSATZ, 0);
  } else if (c[MEHRWERT] > 0 && c[TARIFGENERATION] >= 8 &&
             is_code_in(c[SOV_DECKUNGSMODELL], 20, 26)) {
    c.set(MEHRWERT_ZUSCHLAGSSATZ, 21.0084);
  } else if (c[TARIFGENERATION] >= 4 && c[ANGLEICHUNGSJAHR] >= 2007) {
    // The table rate is rescaled by 1.16 / 1.19, so a rate of 11.9 becomes 11.6.
    c.set(MEHRWERT_ZUSCHLAGSSATZ,
          c.divide(c.lookup(fleet_accessors::k_mehrwert_zuschlagssatz) * 1.16, 1.19, kRule));
  } else {
    c.set(MEHRWERT_ZUSCHLAGSSATZ, c.lookup(fleet_accessors::k_mehrwert_zuschlagssatz));
  }

  if (!c.operands({MEHRWERT, PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL, TARIFGENERATION},
                  "MEHRWERT, PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL,  TARIFGENERATION")) {
    return false;
  }
  // Clearing MEHRWERT makes MEHRWERT_FAKTOR 0 below, which turns off every later step that asks
  // for a positive factor. The steps for modules 62 and 63 therefore price only generations below
  // 4.
  if (c[MEHRWERT] > 0 && c[TARIFGENERATION] >= 4 &&
      (is_one_of(c[SOV_DECKUNGSMODELL], {1, 30, 31, 32, 33, 34, 2}) ||
       is_one_of(c[PRODUKTBAUSTEIN], {62, 63}))) {
    c.set(MEHRWERT, 0);
  }

  if (!c.operands({MEHRWERT_ZUSCHLAGSSATZ, SOV_DECKUNGSMODELL, WKZ})) return false;
  // Zeroes the rate but not MEHRWERT, so the hundreds are still counted and only the general
  // premium drops to 0.
  if (is_code_in(c[SOV_DECKUNGSMODELL], 40, 52) && c[WKZ] == 112) c.set(MEHRWERT_ZUSCHLAGSSATZ, 0);

  if (!c.operands({MEHRWERT, SOV_SONDERAUFBAUTEN_ZUSCHLAG})) return false;
  // Tests MEHRWERT after the clearing above: where it was set to 0, this surcharge keeps its
  // value.
  if (c[MEHRWERT] > 0) c.set(SOV_SONDERAUFBAUTEN_ZUSCHLAG, 0);

  if (!c.operands({MEHRWERT})) return false;
  // A value of exactly 2500 yields 0; 2750 yields 250.
  c.set(MEHRWERT_FAKTOR, c[MEHRWERT] > 2500 ? c[MEHRWERT] - 2500 : 0);

  // Hundreds above 2500, a hundred counting from its 99th unit.
  if (!c.operands({MEHRWERT_FAKTOR})) return false;
  // An excess of 250 gives 2.5 - 0.49 = 2.01, so 2 hundreds; 299 gives 2.50, so 3. An excess of 98
  // gives 0 and is treated below like no added value.
  c.set(MEHRWERT_FAKTOR,
        c[MEHRWERT_FAKTOR] > 0 ? c.round(0, c.divide(c[MEHRWERT_FAKTOR], 100, kRule) - 0.49) : 0);

  if (!c.operands({MEHRWERT_FAKTOR, MEHRWERT_ZUSCHLAGSSATZ})) return false;
  // Ten hundreds at a rate of 21.0084 give 10 * 21.0084 * 0.1 = 21.0084.
  c.set(MEHRWERT_PRAeMIE,
        c[MEHRWERT_FAKTOR] > 0 ? c[MEHRWERT_FAKTOR] * c[MEHRWERT_ZUSCHLAGSSATZ] * 0.1 : 0);

  // Agricultural modules, on the delivered cover code.
  if (!c.operands({DECKUNG_NORK})) return false;
  // Up to 20 the general premium stands and none of the module steps run.
  if (!(c[DECKUNG_NORK] > 20)) return true;

  const char* const kLowRateList =
      "BASISBEITRAG, DECKUNG, MEHRWERT, MEHRWERT_FAKTOR,  MEHRWERT_PRAeMIE,  PRODUKTBAUSTEIN, WKZ";
  if (!c.operands({BASISBEITRAG, DECKUNG, MEHRWERT, MEHRWERT_FAKTOR, MEHRWERT_PRAeMIE,
                   PRODUKTBAUSTEIN, WKZ},
                  kLowRateList)) {
    return false;
  }
  if (c[MEHRWERT_FAKTOR] > 0 && c[MEHRWERT] <= 25000 && c[WKZ] == 451 &&
      is_one_of(c[PRODUKTBAUSTEIN], {62, 63})) {
    c.set(MEHRWERT_PRAeMIE, c.lookup(k_mehrwert_praemie_2) * c[BASISBEITRAG] * 100);
  }
  if (!c.operands({BASISBEITRAG, DECKUNG, MEHRWERT, MEHRWERT_FAKTOR, MEHRWERT_PRAeMIE,
                   PRODUKTBAUSTEIN, WKZ},
                  kLowRateList)) {
    return false;
  }
  // The limit of 25000 itself belongs to the step above. At 30000 the first rate applies to the
  // 5000 beyond the limit, and the second rate to BASISBEITRAG.
  if (c[MEHRWERT_FAKTOR] > 0 && c[MEHRWERT] > 25000 && c[WKZ] == 451 &&
      is_one_of(c[PRODUKTBAUSTEIN], {62, 63})) {
    const double above = c.lookup(k_mehrwert_praemie_1) * (c[MEHRWERT] - 25000);
    const double base = c.lookup(k_mehrwert_praemie_2) * c[BASISBEITRAG];
    c.set(MEHRWERT_PRAeMIE, above + base);
  }
  if (!c.operands({DECKUNG, MEHRWERT_FAKTOR, MEHRWERT_PRAeMIE, PRODUKTBAUSTEIN, WKZ},
                  "DECKUNG, MEHRWERT_FAKTOR, MEHRWERT_PRAeMIE, PRODUKTBAUSTEIN,  WKZ")) {
    return false;
  }
  if (c[MEHRWERT_FAKTOR] > 0 && c[WKZ] != 451 && is_one_of(c[PRODUKTBAUSTEIN], {62, 63})) {
    c.set(MEHRWERT_PRAeMIE, c.lookup(k_mehrwert_praemie_2) * c[MEHRWERT_FAKTOR]);
  }
  if (!c.operands({DECKUNG, MEHRWERT, MEHRWERT_FAKTOR, MEHRWERT_PRAeMIE, PRODUKTBAUSTEIN, WKZ},
                  "DECKUNG, MEHRWERT, MEHRWERT_FAKTOR, MEHRWERT_PRAeMIE,  PRODUKTBAUSTEIN,  WKZ")) {
    return false;
  }
  // Must follow the previous step, which also matches values above 25000; its result is replaced
  // here.
  if (c[MEHRWERT_FAKTOR] > 0 && c[MEHRWERT] > 25000 && c[WKZ] != 451 &&
      is_one_of(c[PRODUKTBAUSTEIN], {62, 63})) {
    const double above = c.lookup(k_mehrwert_praemie_1) * (c[MEHRWERT] - 25000);
    const double base = c.lookup(k_mehrwert_praemie_2) * 25000;
    c.set(MEHRWERT_PRAeMIE, above + base);
  }
  // The tariff multiplies by 100 once more here, also after the factor 100 above.
  if (!c.operands({ANGLEICHUNGSJAHR, MEHRWERT_PRAeMIE, PRODUKTBAUSTEIN, TARIFGENERATION},
                  "ANGLEICHUNGSJAHR, MEHRWERT_PRAeMIE, PRODUKTBAUSTEIN,  TARIFGENERATION")) {
    return false;
  }
  if (c[TARIFGENERATION] < 5 && is_one_of(c[PRODUKTBAUSTEIN], {62, 63}) &&
      c[ANGLEICHUNGSJAHR] < 2008) {
    c.set(MEHRWERT_PRAeMIE, c[MEHRWERT_PRAeMIE] * 100);
  }
  if (!c.operands({ANGLEICHUNGSJAHR, MEHRWERT_PRAeMIE, SOV_DECKUNGSMODELL, TARIFGENERATION},
                  "ANGLEICHUNGSJAHR, MEHRWERT_PRAeMIE, SOV_DECKUNGSMODELL,  TARIFGENERATION")) {
    return false;
  }
  if (c[TARIFGENERATION] >= 4 && c[ANGLEICHUNGSJAHR] >= 2007 &&
      is_one_of(c[SOV_DECKUNGSMODELL], {1, 30, 31, 32, 33, 34})) {
    c.set(MEHRWERT_PRAeMIE, 0);
  }
  if (!c.operands(
          {BASISBEITRAG, DECKUNG, MEHRWERT_FAKTOR, MEHRWERT_PRAeMIE, PRODUKTBAUSTEIN, WKZ},
          "BASISBEITRAG, DECKUNG, MEHRWERT_FAKTOR, MEHRWERT_PRAeMIE,  PRODUKTBAUSTEIN,  WKZ")) {
    return false;
  }
  // Module 61 is not among those whose MEHRWERT is cleared above, so it can arrive here with a
  // positive factor in any generation.
  if (c[MEHRWERT_FAKTOR] > 0 && c[PRODUKTBAUSTEIN] == 61) {
    c.set(MEHRWERT_PRAeMIE, c.lookup(k_mehrwert_praemie_2) * c[BASISBEITRAG]);
  }
  if (!c.operands({ANGLEICHUNGSJAHR, MEHRWERT_PRAeMIE, PRODUKTBAUSTEIN, TARIFGENERATION},
                  "ANGLEICHUNGSJAHR, MEHRWERT_PRAeMIE, PRODUKTBAUSTEIN,  TARIFGENERATION")) {
    return false;
  }
  // Has to stay last: placed before the step for module 61, its zero would be overwritten by that
  // step.
  if (c[TARIFGENERATION] >= 5 && c[ANGLEICHUNGSJAHR] >= 2007 &&
      is_one_of(c[PRODUKTBAUSTEIN], {61, 62, 63})) {
    c.set(MEHRWERT_PRAeMIE, 0);
  }
  return true;
}
