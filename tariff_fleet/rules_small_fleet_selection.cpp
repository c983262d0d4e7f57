// Small-fleet tariff (product modules 5, 9, 64 under a small-fleet cover
// model): generation and cover fitted to the small-fleet tables, cover
// factor and risk class, checks of cover model, fleet type and risk codes,
// and from generation 8 the company rules and business factors. The base
// premium follows in rules_small_fleet_premium, inside the same group.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

namespace {

using namespace fleet_accessors;

// One set of texts for the checks in company(), which both generation bands share. The flag
// current also switches the model limits, the factor tables and the reset of ANGLEICHUNGSFAKTOR,
// so a new band needs more than new texts.
struct company_rules {
  bool current;  // generations from 10 (else 8 and 9)
  const char* code_not_offered;
  const char* staff_missing;
  const char* change_model;
  const char* agriculture;
  const char* firm_type;
  const char* private_person;
};

// Runs the checks in a fixed order and leaves at the first one that reports, so the order decides
// which message a call with several problems gets. True means that none of them reported.
bool company(fleet_call& c, const company_rules& r) {
  if (r.current) c.set(ANGLEICHUNGSFAKTOR, 1);

  if (!c.operands({WKZ})) return false;
  // WKZ_P holds the code if it is offered and 999 if not, while WKZ itself stays as it was. Code
  // 112 passes; 361 becomes 999 and is reported below.
  c.set(WKZ_P, is_one_of(c[WKZ], {112, 3, 127, 251, 351, 401, 581, 708, 542, 541}) ? c[WKZ] : 999);
  if (!c.operands({WKZ_P})) return false;
  if (c[WKZ_P] == 999) return c.report(r.code_not_offered);
  if (!c.operands({BETRIEBSGROessE, MITGLIEDSART})) return false;
  // MITGLIEDSART 61 needs no staff count, as that case is turned down at the end anyway. For the
  // others a count below 1 stops here, before the count is used for the FAKTOR_BETRIEBSGROessE
  // lookup.
  if (c[MITGLIEDSART] != 61 && c[BETRIEBSGROessE] < 1) return c.report(r.staff_missing);

  if (!c.operands({AeNDERUNGSGRUND, SOV_DECKUNGSMODELL})) return false;
  const double model = c[SOV_DECKUNGSMODELL];
  // From generation 10 every model below 40 is outdated, including 2, 20 to 26 and 35. In
  // generations 8 and 9 the list is narrower, so 2 and 35 pass there. Reason 777 lifts the check
  // in both bands.
  const bool outdated_model = r.current ? model < 40
                                        : (is_one_of(model, {0, 1}) || is_code_in(model, 10, 14) ||
                                           is_code_in(model, 30, 34));
  if (outdated_model && c[AeNDERUNGSGRUND] != 777) return c.report(r.change_model);

  if (!c.operands({BETRIEBSART, SOV_DECKUNGSMODELL})) return false;
  // With current set, models 20 to 26 get this far only under reason 777, since the check above
  // reports them otherwise.
  const bool company_model = is_code_in(c[SOV_DECKUNGSMODELL], 20, 26) ||
                             (r.current && is_code_in(c[SOV_DECKUNGSMODELL], 40, 52));
  if (company_model && c[BETRIEBSART] == 50001) return c.report(r.agriculture);

  if (!c.operands({FAKTOR_LAUFLEISTUNG, WKZ})) return false;
  // These three codes lose any mileage factor set earlier; the other offered codes keep the value
  // they came with.
  if (is_one_of(c[WKZ], {112, 251, 351})) c.set(FAKTOR_LAUFLEISTUNG, 1);
  c.set(SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR, 1);
  if (!c.operands({BETRIEBSGROessE, TARIFGENERATION})) return false;
  c.set(FAKTOR_BETRIEBSGROessE, c.lookup(k_faktor_betriebsgroesse));

  if (r.current) {
    if (!c.operands({BETRIEBSART, MITGLIEDSART})) return false;
    c.set(FAKTOR_BETRIEBSART, c[MITGLIEDSART] == 61 ? 1.5 : c.lookup(k_faktor_betriebsart_1));
  } else {
    if (!c.operands({BETRIEBSART, MITGLIEDSART, TARIFGENERATION})) return false;
    if (c[MITGLIEDSART] == 61) {
      c.set(FAKTOR_BETRIEBSART, 1.5);
    } else {
      // This branch serves generations 8 and 9: 9 reads k_faktor_betriebsart_3 and 8 reads
      // k_faktor_betriebsart_2.
      c.set(FAKTOR_BETRIEBSART,
            c.lookup(c[TARIFGENERATION] >= 9 ? k_faktor_betriebsart_3 : k_faktor_betriebsart_2));
    }
  }
  if (!c.operands({BETRIEBSART, MITGLIEDSART})) return false;
  // A table value of 99 marks a business type that counts as not entered. The test does its own
  // lookup instead of reading FAKTOR_BETRIEBSART, and without current it uses
  // k_faktor_betriebsart_3 for generation 8 too, whose factor came from k_faktor_betriebsart_2.
  if (c[MITGLIEDSART] != 61 &&
      c.lookup(r.current ? k_faktor_betriebsart_1 : k_faktor_betriebsart_3) == 99) {
    return c.report(r.firm_type);
  }
  // A private person never gets past this: the factor 1.5 above never prices.
  if (!c.operands({MITGLIEDSART})) return false;
  if (c[MITGLIEDSART] == 61) return c.report(r.private_person);
  return true;
}

}  // namespace

bool rules_small_fleet(fleet_call& c) {
  if (!c.operands({PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL})) return false;
  const double model = c[SOV_DECKUNGSMODELL];
  const bool small_fleet_model = is_one_of(model, {-1, 0, 1, 2}) || is_code_in(model, 10, 14) ||
                                 is_code_in(model, 20, 26) || is_code_in(model, 30, 36) ||
                                 is_code_in(model, 40, 52);
  // A call outside this tariff returns true without touching any field, so true here means either
  // priced or not concerned.
  if (!(is_one_of(c[PRODUKTBAUSTEIN], {5, 9, 64}) && small_fleet_model)) return true;
  // The premium step must come second and is skipped when the selection fails: it reads WKZ_NEU,
  // DECKUNG, WAGNISSTAeRKE and a generation that the selection has just prepared.
  return rules_small_fleet_selection(c) && rules_small_fleet_premium(c);
}

bool rules_small_fleet_selection(fleet_call& c) {
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  // Code 162 in generation 4 is handled as generation 3 from here on, in the later checks as well
  // as in the premium tables; 112 keeps generation 4. This has to precede the WKZ_NEU lookup,
  // which is made for the lowered generation.
  if (!is_one_of(c[WKZ], {112, 202, 301, 302, 501, 502}) && c[TARIFGENERATION] == 4) {
    c.set(TARIFGENERATION, 3);
  }
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  // Taken before WKZ can be turned into 999 below, so WKZ_NEU still reflects the code that was
  // delivered.
  c.set(WKZ_NEU, c.lookup(k_wkz_neu_1));

  if (!c.operands({DECKUNG_NORK})) return false;
  // Restarts from the delivered cover and drops whatever an earlier block left in DECKUNG.
  c.set(DECKUNG, c[DECKUNG_NORK]);
  if (!c.operands({DECKUNG_NORK})) return false;
  // The factor follows the delivered cover, so the changes made to DECKUNG below do not alter it.
  // Covers 11 and 15 give 1.015, cover 13 gives 0.995024876, and the rest stay neutral.
  if (is_one_of(c[DECKUNG_NORK], {15, 11})) {
    c.set(DECKUNGS_FAKTOR, 1.015);
  } else if (c[DECKUNG_NORK] == 13) {
    c.set(DECKUNGS_FAKTOR, 0.995024876);
  } else {
    c.set(DECKUNGS_FAKTOR, 1);
  }

  if (!c.operands({DECKUNG, SPARTE, TARIFGENERATION, WKZ})) return false;
  if (c[TARIFGENERATION] == 1 &&
      ((c[SPARTE] == 20 && c[DECKUNG] != 34) || (c[SPARTE] == 70 && c[DECKUNG] != 72))) {
    c.set(WKZ, 999);
  }

  if (!c.operands({ANGLEICHUNGSJAHR, DECKUNG, DECKUNG_NORK, NEUWERT, PRODUKTBAUSTEIN, SPARTE,
                   TARIFGENERATION},
                  "ANGLEICHUNGSJAHR, DECKUNG, DECKUNG_NORK, NEUWERT,  PRODUKTBAUSTEIN, SPARTE,  "
                  "TARIFGENERATION")) {
    return false;
  }
  {
    // The chain stops at its first match. The empty branches are needed: without them a delivered
    // cover such as 33 in generation 8, year 2010, would fall through to the branch that forces
    // 34.
    const double tg = c[TARIFGENERATION];
    const double aj = c[ANGLEICHUNGSJAHR];
    const double raw = c[DECKUNG_NORK];
    const double line = c[SPARTE];
    // Comes first so that a new value above 150000 in module 9 overrides the line rules before
    // generation 8. A value of exactly 150000 does not count.
    if (c[PRODUKTBAUSTEIN] == 9 && c[NEUWERT] > 150000 && tg < 8) {
      c.set(DECKUNG, 34);
    } else if (line == 20 && tg >= 8 && aj >= 2010 && is_one_of(raw, {33, 34, 40})) {
      // the delivered cover stays
    } else if (line == 20 && tg >= 13 && is_one_of(raw, {33, 34, 40, 68})) {
      // the delivered cover stays
    } else if (line == 20 && c[DECKUNG] != 34 && tg >= 4 && aj >= 2007) {
      c.set(DECKUNG, 34);
    } else if (line == 70 && tg >= 8 && aj >= 2010 && is_one_of(raw, {72, 73})) {
      // the delivered cover stays
    } else if (line == 70 && c[DECKUNG] != 72 && tg >= 4 && aj >= 2007) {
      c.set(DECKUNG, 72);
    } else {
      c.set(DECKUNG, c.lookup(k_deckung_1));
    }
  }

  if (!c.operands({DECKUNG, SPARTE})) return false;
  if (c[SPARTE] == 10) c.set(DECKUNG, 14);

  if (!c.operands({SOV_ANZAHL_FAHRZEUGE, WKZ})) return false;
  // Vehicle counts matter for code 112 alone; the others are set to 0.
  if (c[WKZ] != 112) c.set(SOV_ANZAHL_FAHRZEUGE, 0);

  if (!c.operands({DECKUNG, TARIFGENERATION, VK_TYPKLASSE, WAGNISSTAeRKE, WKZ})) return false;
  const bool car = is_one_of(c[WKZ], {112, 162, 163});
  if (c[DECKUNG] > 10 && c[DECKUNG] < 20 && car && c[TARIFGENERATION] < 8) {
    c.set(WAGNISSTAeRKE, c[VK_TYPKLASSE]);
  } else if (c[DECKUNG] > 70 && car && c[TARIFGENERATION] >= 4 && c[TARIFGENERATION] < 8) {
    c.set(WAGNISSTAeRKE, c[VK_TYPKLASSE]);
  }

  if (!c.operands({AeNDERUNGSGRUND, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  // Together with the next check this splits the models at generation 10: 20 to 26 are refused
  // from there on unless the reason is 777, and 40 to 52 are refused before it with no exception.
  if (c[TARIFGENERATION] >= 10 && is_code_in(c[SOV_DECKUNGSMODELL], 20, 26) &&
      c[AeNDERUNGSGRUND] != 777) {
    return c.report(
        "Bitte \xe4"
        "ndern Sie das Deckungsmodell  auf  40-52.");
  }
  if (!c.operands({SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] < 10 && is_code_in(c[SOV_DECKUNGSMODELL], 40, 52)) {
    return c.report("Die Deckungsmodelle 40-52 gelten ab   Tarifgeneration 10.");
  }
  if (!c.operands({AeNDERUNGSGRUND, SOV_VERTRAGSART})) return false;
  if (c[AeNDERUNGSGRUND] != 777 && c[SOV_VERTRAGSART] != 2) {
    return c.report(
        "Bitte w\xe4"
        "hlen Sie die Flottenart  FLKLE aus.");
  }
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  // Mirrors the next check across the border between generations 4 and 5. Code 251 in generation 4
  // was lowered to 3 above and is still caught here; 202 is caught from generation 5. Code 112 is
  // in neither list.
  if (c[TARIFGENERATION] < 5 && is_one_of(c[WKZ], {251, 351, 581, 372, 359, 591})) {
    return c.report(
        "Sie haben zum alten Tarif eine neue   gewerbliche WKZ gew\xe4"
        "hlt.");
  }
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  if (c[TARIFGENERATION] > 4 && is_one_of(c[WKZ], {301, 302, 202, 501, 502})) {
    return c.report(
        "Sie haben zum neuen Tarif eine alte   gewerbliche WKZ gew\xe4"
        "hlt.");
  }

  if (!c.operands({ANGLEICHUNGSJAHR, TARIFGENERATION})) return false;
  // The two company bands name different generations, so at most one of them runs. Each also has
  // its own first year, 2011 here and 2010 below; a call before that year skips the company rules.
  if (c[TARIFGENERATION] >= 10 && c[ANGLEICHUNGSJAHR] >= 2011) {
    // The literals are split after each hex escape because an escape takes in all hex digits that
    // follow. Joined up, \xe4 and the f of "ftigten" would be read as one longer number; the same
    // holds for \xdf before the e.
    static constexpr company_rules kCurrent = {true,
                                               "Diese Wagniskennziffer wird f\xfc"
                                               "r den   Kleinflottentarif nicht angeboten.",
                                               "Bitte geben sie die Anzahl der  Besch\xe4"
                                               "ftigten  (Betriebsgr\xf6\xdf"
                                               "e) an",
                                               "Bitte \xe4"
                                               "ndern sie das Deckungsmodell  auf  40-52",
                                               "Betriebsart = Landwirtschaft. Bitte  w\xe4"
                                               "hlen  Sie Agrartarif.",
                                               "Die Betriebsart muss bei Firmen  erfasst  werden",
                                               "Der Kleinflottentarif wird nicht  f\xfc"
                                               "r  Privatpersonen angeboten"};
    if (!company(c, kCurrent)) return false;
  }
  if (!c.operands({ANGLEICHUNGSJAHR, TARIFGENERATION})) return false;
  if (is_one_of(c[TARIFGENERATION], {8, 9}) && c[ANGLEICHUNGSJAHR] >= 2010) {
    // These texts differ from the band above in wording and in the models they ask for, 20 to 26
    // instead of 40 to 52, so the two sets cannot be merged.
    static constexpr company_rules kGen8And9 = {false,
                                                "Diese Wagniskennziffer wird f\xfc"
                                                "r den   Kleinflottentarif nicht angeboten",
                                                "Bitte geben Sie die Anzahl der  Besch\xe4"
                                                "ftigten  (Betriebsgr\xf6\xdf"
                                                "e) an",
                                                "Bitte \xe4"
                                                "ndern sie das Deckungsmodell  auf  20-26",
                                                "Betriebsart = Landwirtschaft. Bitte  w\xe4"
                                                "hlen  Sie den Agrartarif",
                                                "Betriebsart bei Firmen muss erfasst  werden",
                                                "Kleinflottentarif wird nicht f\xfc"
                                                "r  Privatpersonen angeboten"};
    if (!company(c, kGen8And9)) return false;
  }
  return true;
}
