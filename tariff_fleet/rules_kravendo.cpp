// Kravendo fleet tariff (product modules 84, 85, 86): neutral factors and
// surcharges, engine power as risk class of passenger cars, BBB of full cover
// as a divisor of the commercial rate, cover mapping and checks, and the base
// premium from one table times a cover factor (the premium basis, 10 when
// none is given, for codes the table does not rate).
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

// Contracts of other modules pass through with true and nothing changed. For the three modules the
// steps build on each other: neutral values first, then risk class and risk code, cover factor and
// mapped cover, the checks, and last the base premium that reads all of them.
bool rules_kravendo(fleet_call& c) {
  using namespace fleet_accessors;
  if (!c.operands({PRODUKTBAUSTEIN})) return false;
  if (!is_one_of(c[PRODUKTBAUSTEIN], {84, 85, 86})) return true;

  c.set(FAKTOR_BETRIEBSART, 1);
  c.set(FAKTOR_BETRIEBSGROessE, 1);
  c.set(FAKTOR_REGIONALKLASSE, 1);
  c.set(MEHRWERT_ZUSCHLAGSSATZ, 0);
  c.set(FAKTOR_HOeHERWERTIGE_FZG, 1);
  if (!c.operands({DECKUNG_NORK})) return false;
  // The cover starts as the raw code and is mapped only further down, so the WKZ_NEU choice and
  // the cover factor lookup still see the raw cover.
  c.set(DECKUNG, c[DECKUNG_NORK]);
  c.set(MEHRWERT, 0);
  c.set(SOV_BBB_ZUSCHLAG, 0);
  c.set(SOV_EINSCHLUeSSE_FAKTOR, 1);
  c.set(SOV_EIGENSCHADEN_FAKTOR, 1);
  c.set(SOV_GELTUNGSBEREICH_FAKTOR, 1);
  c.set(SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR, 1);
  c.set(SOV_KIPPER_FAKTOR, 1);
  c.set(SOV_BBB_FAKTOR, 1);
  c.set(SOV_GAP_FAKTOR, 1);
  c.set(SOV_GAP_ZUSCHLAG, 0);

  // Full cover: BBB becomes the divisor of the commercial rate.
  if (!c.operands({SPARTE})) return false;
  if (c[SPARTE] == 20) {
    if (!c.operands({BBB})) return false;
    // The divisor is 1 with BBB and 1.25 without it, so a base of 1000 falls to 800 when BBB is
    // not covered. BBB is then cleared, which lets the BBB test of the base premium step pass.
    c.set(BBB_ZUSCHLAG, c[BBB] == 1 ? 1 : 1.25);
    c.set(BBB, 0);
  }

  if (!c.operands({KW, WAGNISSTAeRKE, WKZ})) return false;
  // Must come before the mileage lookup, the checks on WAGNISSTAeRKE and the base premium lookup,
  // which all expect the engine power here for code 112.
  if (c[WKZ] == 112) c.set(WAGNISSTAeRKE, c[KW]);

  if (!c.operands({LAUFLEISTUNG, SPARTE, WAGNISSTAeRKE, WKZ})) return false;
  c.set(FAKTOR_LAUFLEISTUNG, c.lookup(k_faktor_laufleistung_1));

  if (!c.operands({WKZ})) return false;
  // Overwrites WKZ itself, so each later step sees 581 for 501 to 599; 500 is left as it is.
  if (c[WKZ] > 500 && c[WKZ] < 600) c.set(WKZ, 581);

  if (!c.operands({DECKUNG, WKZ})) return false;
  // The test works on the raw cover. Code 451 with cover 74 gets 999, although 74 is mapped to 72
  // further down.
  if (c[WKZ] == 451 && !is_one_of(c[DECKUNG], {14, 72, 34})) {
    c.set(WKZ_NEU, 999);
  } else if (is_one_of(c[WKZ], {781, 783, 712}) && c[DECKUNG] != 14) {
    c.set(WKZ_NEU, 999);
  } else {
    c.set(WKZ_NEU, c[WKZ]);
  }

  if (!c.operands({DECKUNG, DECKUNG_NORK, WKZ})) return false;
  // Cover 13 comes first and gets its factor for whatever risk code. The covers that get factor 1
  // for code 112 are the ones that code keeps unmapped below.
  if (c[DECKUNG_NORK] == 13) {
    c.set(DECKUNGS_FAKTOR, 0.995024876);
  } else if (c[WKZ] == 112 && is_one_of(c[DECKUNG_NORK], {14, 72, 34, 68, 74})) {
    c.set(DECKUNGS_FAKTOR, 1);
  } else {
    c.set(DECKUNGS_FAKTOR, c.lookup(k_deckungs_faktor));
  }

  if (!c.operands({DECKUNG, DECKUNG_NORK, WKZ})) return false;
  const double raw = c[DECKUNG_NORK];
  // This branch has to stay first, because 34, 68 and 74 also appear in the branches below. Cover
  // 68 stays 68 for code 112 but becomes 34 for code 251. A code in none of the branches keeps its
  // raw value.
  if (is_one_of(raw, {14, 34, 68, 72, 74}) && c[WKZ] == 112) {
    c.set(DECKUNG, raw);
  } else if (is_one_of(raw, {33, 34, 64, 66, 67, 68})) {
    c.set(DECKUNG, 34);
  } else if (is_one_of(raw, {73, 74})) {
    c.set(DECKUNG, 72);
  } else if (raw == 13) {
    c.set(DECKUNG, 14);
  }

  if (!c.operands({AeNDERUNGSGRUND, SOV_VERTRAGSART, TARIFGENERATION})) return false;
  // Change reason 777 lifts this check, and so does a tariff generation below 8.
  if (c[SOV_VERTRAGSART] != 11 && c[AeNDERUNGSGRUND] != 777 && c[TARIFGENERATION] >= 8) {
    return c.report("Vertragsart am Sondervertrag ist  nicht  FLKRV");
  }
  if (!c.operands({SOV_DECKUNGSMODELL})) return false;
  if (!is_one_of(c[SOV_DECKUNGSMODELL], {10, 11, 12, 13, 14})) {
    return c.report(
        "Bitte w\xe4"
        "hlen Sie das  Deckungsmdodell der  Stufe 0-4 aus.");
  }
  if (!c.operands({LAUFLEISTUNG, WKZ})) return false;
  if (is_one_of(c[WKZ], {112, 251, 261, 351, 361, 401, 411}) && c[LAUFLEISTUNG] < 100) {
    return c.report(
        "Bitte geben Sie die j\xe4"
        "hrlich  gefahrenen  Kilometer an.");
  }
  if (!c.operands({BBB, SPARTE})) return false;
  if (c[SPARTE] != 20 && c[BBB] == 1) {
    // The literal is split after the escape because a hex escape takes in all hex digits that
    // follow, and "aden" begins with some.
    return c.report(
        "Brems-, Betriebs- und Bruchsch\xe4"
        "aden  nur bei  VK.");
  }
  // Meant for passenger cars with BBB; full cover has cleared BBB above and
  // every other line with BBB has stopped, so it never holds.
  if (!c.operands({BBB, WKZ})) return false;
  if (c[WKZ] < 209 && c[BBB] == 1) {
    return c.report(
        "Brems- Betriebs- und Bruchsch\xe4"
        "aden  nur f\xfc"
        "r  Nutzfahrzeuge");
  }
  if (!c.operands({DECKUNG_NORK, WAGNISSTAeRKE, WKZ})) return false;
  if (c[WKZ] == 112 && c[DECKUNG_NORK] == 34 && c[WAGNISSTAeRKE] > 200) {
    return c.report("Vollkasko Selbstbeteiligung ab 251  KW muss  2500/500 EUR sein.");
  }
  if (!c.operands({DECKUNG_NORK, WAGNISSTAeRKE, WKZ})) return false;
  if (c[WKZ] == 112 && c[DECKUNG_NORK] == 72 && c[WAGNISSTAeRKE] > 200) {
    return c.report("Teillkasko Selbstbeteiligung ab 251  KW muss  500 EUR sein.");
  }
  if (!c.operands({DECKUNG_NORK, SPARTE, WKZ})) return false;
  if (c[SPARTE] == 20 && c[WKZ] == 112 && !is_one_of(c[DECKUNG_NORK], {34, 68})) {
    return c.report("Vollkasko Selbstbeteiligung wird  nur mit  500/150 und 2500/500 angeboten.");
  }
  if (!c.operands({DECKUNG_NORK, SPARTE})) return false;
  if (c[SPARTE] == 70 && !is_one_of(c[DECKUNG_NORK], {74, 72})) {
    return c.report("Teilkasko Selbstbeteiligung nur mit  500 und  150.");
  }
  if (!c.operands({KW, WKZ})) return false;
  if (c[WKZ] == 112 && c[KW] <= 12) {
    return c.report(
        "Bitte \xfc"
        "berpr\xfc"
        "fen Sie die  Kilowatt-St\xe4"
        "rke des  PKW.");
  }
  if (!c.operands({WKZ})) return false;
  if (c[WKZ] != 112) {
    if (!c.operands({DECKUNG_NORK, SPARTE})) return false;
    // Tests the raw code, since the mapping has already merged 33, 64, 66, 67 and 68 into 34 and
    // would hide 33 and 68, which are rejected here.
    if (c[SPARTE] == 20 && !is_one_of(c[DECKUNG_NORK], {34, 64, 66, 67})) {
      return c.report(
          "Vollkasko Selbstbeteiligung wird  nur mit  500/150, 500/500, 1000/1000 und 2500/2500 angeboten");
    }
  }

  if (!c.operands({DECKUNG, WAGNISSTAeRKE, WKZ})) return false;
  c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_2));
  if (!c.operands({BASISBEITRAG, BBB, BBB_ZUSCHLAG, DECKUNGS_FAKTOR, SPARTE, WKZ},
                  "BASISBEITRAG, BBB, BBB_ZUSCHLAG, DECKUNGS_FAKTOR, SPARTE,  WKZ")) {
    return false;
  }
  if (c[WKZ] > 200 && c[SPARTE] == 20 && c[BBB] != 1) {
    c.set(BASISBEITRAG, c.divide(c[BASISBEITRAG], c[BBB_ZUSCHLAG], "Basisbeitrag_ermitteln") *
                            c[DECKUNGS_FAKTOR]);
  } else {
    c.set(BASISBEITRAG, c[BASISBEITRAG] * c[DECKUNGS_FAKTOR]);
  }

  // Codes the table does not rate take the premium basis, 10 when none is given.
  if (!c.operands({WKZ_NEU})) return false;
  if (c[WKZ_NEU] == 999) {
    if (!c.operands({PRAeMIENGRUNDLAGE})) return false;
    // A basis below 1 becomes 10, while 250 stays 250. The basis then replaces the product above,
    // so neither the divisor nor the cover factor affects it.
    if (c[PRAeMIENGRUNDLAGE] < 1) c.set(PRAeMIENGRUNDLAGE, 10);
    if (!c.operands({BASISBEITRAG, PRAeMIENGRUNDLAGE})) return false;
    if (c[PRAeMIENGRUNDLAGE] >= 1) c.set(BASISBEITRAG, c[PRAeMIENGRUNDLAGE]);
  }
  if (!c.operands({BASISBEITRAG})) return false;
  if (c[BASISBEITRAG] <= 0) {
    return c.report("Kravendo-Tarif:Beitrag konnte  nicht  ermittelt werden");
  }
  return true;
}
