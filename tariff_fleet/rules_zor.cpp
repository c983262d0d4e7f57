// ZOR fleet tariff (product modules 58, 59 and the small-fleet cover model
// 9): neutral factors, cover and risk class afresh from the inputs, checks
// of fleet type, risk code, cover and new value, and the base premium from
// the small-fleet table or the generation tables keyed by fleet size.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

bool rules_zor(fleet_call& c) {
  using namespace fleet_accessors;
  if (!c.operands({PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL})) return false;
  // Calls of other tariffs leave with true and unchanged fields.
  if (!(is_one_of(c[PRODUKTBAUSTEIN], {58, 59}) || c[SOV_DECKUNGSMODELL] == 9)) return true;

  // Clears factors that earlier blocks may have set for this call. FAKTOR_LAUFLEISTUNG is not
  // among them because it gets its own lookup below.
  c.set(FAKTOR_BETRIEBSART, 1);
  c.set(FAKTOR_BETRIEBSGROessE, 1);
  c.set(FAKTOR_REGIONALKLASSE, 1);
  c.set(FAKTOR_HOeHERWERTIGE_FZG, 1);
  c.set(SOV_DECKUNGSMODELL_FAKTOR, 1);

  if (!c.operands({DECKUNG_NORK})) return false;
  c.set(DECKUNG, c[DECKUNG_NORK]);

  if (!c.operands({SOV_ANZAHL_FAHRZEUGE, WKZ})) return false;
  // The count stays for code 112 alone, so the other codes reach the premium lookup with a fleet
  // size of 0.
  if (c[WKZ] != 112) c.set(SOV_ANZAHL_FAHRZEUGE, 0);

  if (!c.operands({DECKUNG, TARIFGENERATION, VK_TYPKLASSE, WAGNISSTAeRKE, WKZ})) return false;
  const bool car = is_one_of(c[WKZ], {112, 162, 163});
  // Tests the cover as delivered, since the translation of DECKUNG comes later; moving this step
  // down would change which cars get VK_TYPKLASSE. There is no upper generation limit here, unlike
  // in the small-fleet selection. Cover 72 needs at least generation 4, cover 14 does not.
  if (c[DECKUNG] > 10 && c[DECKUNG] < 20 && car) {
    c.set(WAGNISSTAeRKE, c[VK_TYPKLASSE]);
  } else if (c[DECKUNG] > 70 && car && c[TARIFGENERATION] >= 4) {
    c.set(WAGNISSTAeRKE, c[VK_TYPKLASSE]);
  }

  if (!c.operands({LAUFLEISTUNG, PRODUKTBAUSTEIN, WKZ})) return false;
  c.set(FAKTOR_LAUFLEISTUNG, c.lookup(k_faktor_laufleistung_2));

  if (!c.operands({DECKUNG, DECKUNG_NORK, WKZ})) return false;
  // Decides whether the cover is kept or translated. DECKUNG was copied from DECKUNG_NORK above,
  // so the two kept cases leave both fields equal and skip the lookup. Cover 34 is kept for code
  // 112 but looked up for 251; 14, 64 and 67 are kept for every code.
  if (is_one_of(c[DECKUNG_NORK], {14, 21, 33, 34, 36, 43, 44, 46, 64, 66}) && c[WKZ] == 112) {
    c.set(DECKUNG_NORK, c[DECKUNG]);
  } else if (is_one_of(c[DECKUNG_NORK], {14, 64, 67})) {
    c.set(DECKUNG_NORK, c[DECKUNG]);
  } else {
    c.set(DECKUNG, c.lookup(k_deckung_4));
  }

  if (!c.operands({WKZ})) return false;
  // 999 marks a code that the tariff does not list. It is not reported at once, because cover
  // model 9 has a code list of its own further down.
  c.set(WKZ_NEU, is_one_of(c[WKZ], {112, 251, 261, 351, 361, 401, 411, 542, 581, 591, 202, 301, 302,
                                    311, 322, 402, 422, 501, 502})
                     ? c[WKZ]
                     : 999);

  const char* const kFleetTypeList =
      "SOV_DECKUNGSMODELL, SOV_VERTRAGSART, TARIFGENERATION,  AeNDERUNGSGRUND";
  if (!c.operands({AeNDERUNGSGRUND, SOV_DECKUNGSMODELL, SOV_VERTRAGSART, TARIFGENERATION},
                  kFleetTypeList)) {
    return false;
  }
  // This check and the next divide the calls between them: model 9 needs fleet type 7, the product
  // modules without model 9 need 6. Both begin at generation 8 and spare reason 777.
  if (c[AeNDERUNGSGRUND] != 777 && c[SOV_DECKUNGSMODELL] == 9 && c[SOV_VERTRAGSART] != 7 &&
      c[TARIFGENERATION] >= 8) {
    return c.report(
        "Bitte w\xe4"
        "hlen sie richtige  Flottenart FLTAV  aus.");
  }
  if (!c.operands({AeNDERUNGSGRUND, SOV_DECKUNGSMODELL, SOV_VERTRAGSART, TARIFGENERATION},
                  kFleetTypeList)) {
    return false;
  }
  if (c[AeNDERUNGSGRUND] != 777 && c[SOV_DECKUNGSMODELL] != 9 && c[SOV_VERTRAGSART] != 6 &&
      c[TARIFGENERATION] >= 8) {
    return c.report(
        "Bitte w\xe4"
        "hlen sie richtige  Flottenart FLZOR  aus.");
  }
  if (!c.operands({NEUWERT, SOV_DECKUNGSMODELL, WKZ})) return false;
  // For these five codes under model 9 a new value of 999 is refused and 1000 is accepted. Codes
  // 542, 581 and 591 are not asked for one.
  if (c[SOV_DECKUNGSMODELL] == 9 && c[NEUWERT] < 1000 &&
      is_one_of(c[WKZ], {112, 251, 261, 351, 361})) {
    return c.report(
        "Bitte geben sie den Neuwert f\xfc"
        "r das  Modell  small-fleet ein.");
  }
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  if (c[TARIFGENERATION] < 5 && is_one_of(c[WKZ], {251, 261, 351, 359, 361, 372, 581, 591})) {
    return c.report(
        "Sie haben zum alten Tarif die neuen   gewerblichen WKZ gew\xe4"
        "hlt.");
  }
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  // Limited to generations 5 and 6: code 301 is reported in generation 6 but not by this check in
  // generation 7.
  if (is_one_of(c[TARIFGENERATION], {5, 6}) &&
      is_one_of(c[WKZ],
                {202, 262, 301, 302, 303, 311, 313, 362, 402, 422, 424, 501, 502, 562, 702, 785})) {
    return c.report(
        "Sie haben zum neuen Tarif ZOR die  alten  gewerblichen WKZ gew\xe4"
        "hlt.");
  }
  if (!c.operands({SOV_DECKUNGSMODELL, WKZ_NEU})) return false;
  // Model 9 is left out because its unknown codes get their own message from the small_fleet_code
  // check below.
  if (c[WKZ_NEU] == 999 && c[SOV_DECKUNGSMODELL] != 9) return c.report("WKZ gibt es nicht im ZOR");
  if (!c.operands({DECKUNG})) return false;
  // Looks at the translated cover, so what counts is the value k_deckung_4 returned, not the one
  // delivered.
  if (c[DECKUNG] >= 70)
    return c.report(
        "Teilkasko gibt nicht f\xfc"
        "r diesen  Tarif.");

  // Shared by the next two checks: a listed code is tested for its cover, an unlisted one is
  // refused under model 9.
  const bool small_fleet_code = is_one_of(c[WKZ], {112, 251, 261, 351, 361, 581, 591, 542});
  if (!c.operands({DECKUNG, SOV_DECKUNGSMODELL, SPARTE, WKZ})) return false;
  if (small_fleet_code && c[SOV_DECKUNGSMODELL] == 9 && c[SPARTE] == 20 && c[DECKUNG] != 34) {
    return c.report("ZOR-small-fleet kennt nur SB  500/150.");
  }
  if (!c.operands({SOV_DECKUNGSMODELL, WKZ})) return false;
  if (c[SOV_DECKUNGSMODELL] == 9 && !small_fleet_code) {
    return c.report("ZOR-small-fleet kennt diese WKZ  nicht.");
  }

  if (!c.operands({ANGLEICHUNGSJAHR, DECKUNG, LAUFLEISTUNG, NEUWERT, PRAeMIENGRUNDLAGE,
                   SOV_ANZAHL_FAHRZEUGE, SOV_DECKUNGSMODELL, SPARTE, TARIFGENERATION, WAGNISSTAeRKE,
                   WKZ, WKZ_NEU},
                  "ANGLEICHUNGSJAHR, DECKUNG, LAUFLEISTUNG, NEUWERT,  PRAeMIENGRUNDLAGE,  "
                  "SOV_ANZAHL_FAHRZEUGE, SOV_DECKUNGSMODELL, SPARTE, TARIFGENERATION,   "
                  "WAGNISSTAeRKE, WKZ, WKZ_NEU")) {
    return false;
  }
  // Model 9 is priced by line before any generation is looked at; in a line other than 10 or 20 it
  // goes on to the generation tables. There both generation and year must fit: generation 8 with
  // year 2008 misses the first test and takes k_basisbeitrag_36.
  if (c[SOV_DECKUNGSMODELL] == 9 && c[SPARTE] == 10) {
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_47));
  } else if (c[SOV_DECKUNGSMODELL] == 9 && c[SPARTE] == 20) {
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_8));
  } else if (c[TARIFGENERATION] >= 7 && c[ANGLEICHUNGSJAHR] >= 2009) {
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_24));
  } else if (c[TARIFGENERATION] >= 5 && c[ANGLEICHUNGSJAHR] >= 2007) {
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_36));
  } else {
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_19));
  }

  // The tariff's own text names another tariff here; it is kept as it stands.
  if (!c.operands({BASISBEITRAG})) return false;
  // A premium of 0 is let through here, while the small-fleet and Zepho rules report it.
  if (c[BASISBEITRAG] < 0) {
    return c.report("Quorvane-Tarif:Beitrag konnte nicht  ermittelt  werden");
  }
  return true;
}
