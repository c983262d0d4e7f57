// Car-dealer fleet tariff (cover models 4 and 5): product module by line of
// cover, type class as risk class for passenger cars, the tariff's covers
// and risk codes, and the base premium from the table of the generation;
// cover model 5 takes 90 percent of it.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

// Prices contracts with cover model 4 or 5 and lets the rest through with true. The steps rewrite
// values in the call object one after another: product module, risk class, cover, risk code and
// then WKZ_NEU, which decides where the base premium comes from. A WKZ_NEU of 999 takes the
// premium basis directly, while another code leads to a table chosen by generation and year. The
// order matters because later steps read what earlier ones set.
bool rules_car_dealer(fleet_call& c) {
  using namespace fleet_accessors;
  if (!c.operands({SOV_DECKUNGSMODELL})) return false;
  if (!is_one_of(c[SOV_DECKUNGSMODELL], {4, 5})) return true;

  if (!c.operands({PRODUKTBAUSTEIN, SPARTE})) return false;
  if (c[SPARTE] == 10) {
    c.set(PRODUKTBAUSTEIN, 600);
  } else if (c[SPARTE] == 20) {
    c.set(PRODUKTBAUSTEIN, 601);
  } else if (c[SPARTE] == 70) {
    c.set(PRODUKTBAUSTEIN, 602);
  }

  if (!c.operands(
          {DECKUNG, PRODUKTBAUSTEIN, TARIFGENERATION, VK_TYPKLASSE, WAGNISSTAeRKE, WKZ},
          "DECKUNG, PRODUKTBAUSTEIN, TARIFGENERATION, VK_TYPKLASSE,  WAGNISSTAeRKE,  WKZ")) {
    return false;
  }
  const bool car = is_one_of(c[WKZ], {112, 162, 163});
  // This reads DECKUNG before the lookup below can replace it, so moving it down could change
  // which cars get their type class as risk class.
  if (c[DECKUNG] > 10 && c[DECKUNG] < 20 && car) {
    c.set(WAGNISSTAeRKE, c[VK_TYPKLASSE]);
  } else if (c[DECKUNG] > 70 && c[TARIFGENERATION] >= 4 && car) {
    c.set(WAGNISSTAeRKE, c[VK_TYPKLASSE]);
  } else if (c[PRODUKTBAUSTEIN] == 62 && c[WKZ] == 708) {
    c.set(WAGNISSTAeRKE, 999999);
  }

  if (!c.operands({DECKUNG, DECKUNG_NORK})) return false;
  if (!is_one_of(c[DECKUNG_NORK], {14, 34, 13, 72})) c.set(DECKUNG, c.lookup(k_deckung_6));

  if (!c.operands({DECKUNG, NEUWERT, PRODUKTBAUSTEIN})) return false;
  // Cover 34 matters later because it lets WKZ_NEU keep a table code. For module 601, a new value
  // of exactly 150000 leaves the cover alone, while 150001 forces 34.
  if (c[DECKUNG] == 99 && !is_one_of(c[PRODUKTBAUSTEIN], {59, 62})) {
    c.set(DECKUNG, 34);
  } else if (c[PRODUKTBAUSTEIN] == 601 && c[NEUWERT] > 150000) {
    c.set(DECKUNG, 34);
  }

  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  // Up to generation 4 the codes 501 to 590 collapse into 501, so 542 becomes 501 there but 581
  // from generation 5.
  if (c[WKZ] > 500 && c[WKZ] < 591 && c[TARIFGENERATION] <= 4) {
    c.set(WKZ, 501);
  } else if (c[WKZ] == 542) {
    c.set(WKZ, 581);
  }

  if (!c.operands({WKZ})) return false;
  c.set(WKZ_NEU,
        is_one_of(c[WKZ], {112, 163, 202, 262, 301, 362, 401, 501, 502, 162, 251, 351, 372, 581})
            ? c[WKZ]
            : 999);

  if (!c.operands({WKZ})) return false;
  if (c[WKZ] == 162) {
    return c.report(
        "Bitte \xe4"
        "ndern sie die WKZ in 163 -  Kh wird  nach Typklasse und nicht KW gerechnet");
  }
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  if (c[TARIFGENERATION] < 5 && is_one_of(c[WKZ], {251, 351, 581, 372})) {
    return c.report(
        "Sie haben zum alten Tarif die neuen   gewerblichen WKZ gew\xe4"
        "hlt");
  }
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  if (c[TARIFGENERATION] >= 5 && is_one_of(c[WKZ], {202, 301, 302, 362, 501, 502})) {
    return c.report(
        "Sie haben zum neuen Tarif die alten   gewerblichen WKZ gew\xe4"
        "hlt");
  }
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  // Code 401 is in neither list above, so it gets here at any generation. Lowering the generation
  // now steers its table lookup to the last branch below.
  if (c[WKZ] == 401 && c[TARIFGENERATION] >= 5) c.set(TARIFGENERATION, 4);

  if (!c.operands({DECKUNG, WKZ_NEU})) return false;
  if (!is_one_of(c[DECKUNG], {14, 34, 72})) c.set(WKZ_NEU, 999);
  if (!c.operands({WKZ})) return false;
  // Code 163 is rated as 162. This follows the cover test, so it also overrides a 999 set there.
  if (c[WKZ] == 163) c.set(WKZ_NEU, 162);

  if (!c.operands({PRAeMIENGRUNDLAGE, WKZ_NEU})) return false;
  // With a basis of 0 the premium becomes 1, or 0.9 under model 5, and so passes the closing
  // check, which rejects 0 and less.
  if (c[WKZ_NEU] == 999 && c[PRAeMIENGRUNDLAGE] <= 0) c.set(PRAeMIENGRUNDLAGE, 1);

  if (!c.operands(
          {ANGLEICHUNGSJAHR, DECKUNG, PRAeMIENGRUNDLAGE, TARIFGENERATION, WAGNISSTAeRKE, WKZ_NEU},
          "ANGLEICHUNGSJAHR, DECKUNG, PRAeMIENGRUNDLAGE, TARIFGENERATION,   WAGNISSTAeRKE, WKZ_NEU")) {
    return false;
  }
  if (c[WKZ_NEU] == 999) {
    // This branch must come first, since 999 is not a code to be looked up in the tables.
    c.set(BASISBEITRAG, c[PRAeMIENGRUNDLAGE]);
  } else if (c[TARIFGENERATION] >= 7 && c[ANGLEICHUNGSJAHR] >= 2009) {
    // Both limits must hold: generation 7 with year 2008 uses the table of the next branch.
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_43));
  } else if (c[TARIFGENERATION] >= 5) {
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_11));
  } else {
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_15));
  }

  if (!c.operands({BASISBEITRAG, SOV_DECKUNGSMODELL})) return false;
  if (c[SOV_DECKUNGSMODELL] == 5) c.set(BASISBEITRAG, c[BASISBEITRAG] * 0.9);

  if (!c.operands({BASISBEITRAG})) return false;
  if (c[BASISBEITRAG] <= 0) {
    return c.report("Autohaus-Tarif:Beitrag konnte nicht  ermittelt  werden");
  }
  return true;
}
