// Plausibility checks of tariff generation, dates, cover models, risk codes
// and optional covers, the generation fallback for old commercial risk codes,
// and the check of ZOR products against the ZOR tables. The first check that
// holds ends the calculation with its text.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

// Runs a chain of plausibility checks in a fixed order and leaves at the first one that reports or
// whose operands call fails. Between the start-date checks and the rest, certain old risk codes
// are moved back to generation 4, and the later checks work with that lowered value. The closing
// part, skipped for cover model 9, fills WKZ_ALT, WKZ_ZOR and WKZ_DECKUNG from lookups and tests
// the results. True means that the chain ran to its end.
bool rules_generation_checks(fleet_call& c) {
  if (!c.operands({PRAeMIENSTICHTAG, TARIFGENERATION})) return false;
  // Dates are compared as numbers in the form year, month, day: 20120930 is below 20121001 and is
  // reported. This check also covers generations above 12, while the next ones each match a single
  // generation.
  if (c[TARIFGENERATION] >= 12 && c[PRAeMIENSTICHTAG] < 20121001) {
    return c.report("Tarifgeneration 12 gilt erst ab dem   01.10.2012.");
  }
  if (!c.operands({PRAeMIENSTICHTAG, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] == 11 && c[PRAeMIENSTICHTAG] < 20120401) {
    return c.report("Tarifgeneration 11 gilt erst ab dem   01.04.2012.");
  }
  if (!c.operands({PRAeMIENSTICHTAG, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] == 10 && c[PRAeMIENSTICHTAG] < 20111001) {
    return c.report("Tarifgeneration 10 gilt erst ab dem   01.10.2011.");
  }
  if (!c.operands({ANGLEICHUNGSJAHR, TARIFGENERATION})) return false;
  // Generation 9 is checked against the year in ANGLEICHUNGSJAHR, not against the date used for
  // generations 10 to 12.
  if (c[TARIFGENERATION] == 9 && c[ANGLEICHUNGSJAHR] < 2011) {
    return c.report("Tarifgeneration 9 gilt erst ab dem   01.01.2011.");
  }
  if (!c.operands({SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] < 10 && is_code_in(c[SOV_DECKUNGSMODELL], 40, 52)) {
    return c.report("Das Verlaufsmodell 0-12 gibt es  erst ab  Tarifgeneration 10");
  }
  if (!c.operands({SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] < 8 && is_code_in(c[SOV_DECKUNGSMODELL], 20, 26)) {
    return c.report("Das Deckungsmdodell gibt es erst ab   Tarifgeneration 8");
  }
  if (!c.operands({ANGLEICHUNGSJAHR, PRODUKTBAUSTEIN, TARIFGENERATION})) return false;
  // Modules 84 to 86 are exempt, so generation 8 with year 2009 passes for them. The check for
  // generation 7 below still requires at least 2009 from them unless the cover model is 9.
  if (c[ANGLEICHUNGSJAHR] < 2010 && c[TARIFGENERATION] > 7 &&
      !is_one_of(c[PRODUKTBAUSTEIN], {84, 85, 86})) {
    return c.report("Tarifgeneration 8 gilt ab  01.01.2010");
  }
  if (!c.operands({ANGLEICHUNGSJAHR, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  // For modules other than 84 to 86 the check above has already stopped years before 2010, so the
  // year condition makes a difference only for those three. With them, model 31 at generation 8
  // passes for 2009 and is reported for 2010.
  if (c[TARIFGENERATION] >= 8 && is_code_in(c[SOV_DECKUNGSMODELL], 30, 34) &&
      c[ANGLEICHUNGSJAHR] >= 2010) {
    return c.report("Ab 01.01.2010 gibt es kein  Komfortmodell");
  }
  if (!c.operands({ANGLEICHUNGSJAHR, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] >= 7 && c[SOV_DECKUNGSMODELL] != 9 && c[ANGLEICHUNGSJAHR] < 2009) {
    return c.report("Tarifgeneration 7 gilt erst ab  01.01.2009");
  }

  // Old commercial risk codes under these change reasons stay in generation 4.
  if (!c.operands({AeNDERUNGSGRUND, TARIFGENERATION, WKZ})) return false;
  // The place of this step matters. Code 501 with generation 9 and change reason 2 must first pass
  // the start checks as generation 9; from here on it counts as 4, so the checks below that begin
  // at generation 5 or 7 no longer apply to it.
  if (is_one_of(c[WKZ], {202, 301, 302, 402, 422, 424, 501, 502, 826, 827}) &&
      c[TARIFGENERATION] >= 5 && is_one_of(c[AeNDERUNGSGRUND], {2, 35})) {
    c.set(TARIFGENERATION, 4);
  }

  if (!c.operands({SOV_VERTRAGSART, TARIFGENERATION})) return false;
  // Generation 4 is included, so contracts just moved back to it are still checked here.
  if (is_one_of(c[SOV_VERTRAGSART], {1, 4}) && c[TARIFGENERATION] >= 4) {
    return c.report(
        "Vertragsart ist St\xfc"
        "ckpr\xe4"
        "mie (4)  oder Standard  (1)");
  }
  if (!c.operands({DECKUNG_NORK, NEUWERT, SOV_DECKUNGSMODELL, SPARTE, TARIFGENERATION, WKZ},
                  "DECKUNG_NORK, NEUWERT, SOV_DECKUNGSMODELL, SPARTE,  TARIFGENERATION,  WKZ")) {
    return false;
  }
  // A new value of exactly 150000 passes. The test reads DECKUNG_NORK because DECKUNG can be
  // rewritten: the agricultural rules turn a raw 35 with SPARTE 20 into 34 at these generations,
  // and 34 is in this list while 35 is not.
  if (c[TARIFGENERATION] >= 5 && c[TARIFGENERATION] < 8 &&
      (is_one_of(c[SOV_DECKUNGSMODELL], {5, 6}) || is_code_in(c[SOV_DECKUNGSMODELL], 10, 14) ||
       is_code_in(c[SOV_DECKUNGSMODELL], 30, 34)) &&
      c[WKZ] == 112 && c[NEUWERT] > 150000 && c[SPARTE] == 20 &&
      is_one_of(c[DECKUNG_NORK], {32, 33, 34, 36, 37})) {
    return c.report(
        "Der Neuwert ist gr\xf6\xdf"
        "er 150.000:  bitte geben  sie eine SB von mindestens 2500/2500 ein");
  }
  if (!c.operands(
          {AeNDERUNGSGRUND_UMGESETZT, PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL, TARIFGENERATION},
          "PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL, TARIFGENERATION,  AeNDERUNGSGRUND_UMGESETZT")) {
    return false;
  }
  // The exemption 777 is read from AeNDERUNGSGRUND_UMGESETZT here, whereas the other checks in
  // this function use AeNDERUNGSGRUND.
  if (c[TARIFGENERATION] >= 5 && is_one_of(c[SOV_DECKUNGSMODELL], {0, 1}) &&
      is_one_of(c[PRODUKTBAUSTEIN], {5, 9, 63}) && c[AeNDERUNGSGRUND_UMGESETZT] != 777) {
    return c.report("Ab Tarifgeneration 5 ist  Deckungsmodell 0 und  1 nicht mehr erlaubt");
  }
  if (!c.operands({DECKUNG, TARIFGENERATION, VK_TYPKLASSE, WKZ})) return false;
  // A type class below 10, including 0, counts as not filled in. From generation 9 the value is
  // not checked here.
  if (c[DECKUNG] < 20 && c[VK_TYPKLASSE] < 10 && c[WKZ] == 112 && c[TARIFGENERATION] < 9) {
    return c.report(
        "VK Typklasse f\xfc"
        "r PKW ist nicht  belegt");
  }
  if (!c.operands({DECKUNG, TARIFGENERATION, VK_TYPKLASSE, WKZ})) return false;
  // The same rule for codes 162 and 163, kept apart because the message differs.
  if (c[DECKUNG] < 20 && c[VK_TYPKLASSE] < 10 && is_one_of(c[WKZ], {162, 163}) &&
      c[TARIFGENERATION] < 9) {
    return c.report(
        "VK Typklasse f\xfc"
        "r  Selbstfahrermiet-PKW ist  nicht belegt");
  }
  if (!c.operands({SOV_GEWINNBETEILIGUNG})) return false;
  // The limit itself is allowed: -10 passes and -11 is reported.
  if (c[SOV_GEWINNBETEILIGUNG] < -10) {
    return c.report("Die Gewinnbeteiligung darf nicht  kleiner als  -10 sein");
  }
  if (!c.operands({PRODUKTBAUSTEIN, SOV_LOHNAUFTRAGSFAHRTEN, WKZ})) return false;
  if (c[SOV_LOHNAUFTRAGSFAHRTEN] == 1 && is_one_of(c[PRODUKTBAUSTEIN], {61, 62, 63}) &&
      c[WKZ] == 828) {
    return c.report("Bitte WKZ 827 mit Lohnarbeit  verwenden");
  }
  if (!c.operands({PRAeMIENSTICHTAG, TARIFGENERATION})) return false;
  // Cover model 9 has no exemption here, unlike in the year check for generation 7 above, so this
  // date limit is the one that catches it.
  if (c[TARIFGENERATION] >= 7 && c[PRAeMIENSTICHTAG] < 20080930) {
    return c.report("Die neue Tarifgeneration beginnt  erst am  1.10.2008");
  }
  if (!c.operands({PRAeMIENSTICHTAG, TARIFGENERATION})) return false;
  // Generation 7 and later have already met a stricter date limit above, so this one decides for
  // generations 5 and 6.
  if (c[TARIFGENERATION] >= 5 && c[PRAeMIENSTICHTAG] < 20070930) {
    return c.report("Der neue Tarif beginnt erst am  01.10.2007");
  }
  if (!c.operands({SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  // Contracts moved back to generation 4 above still pass, since only generations below 4 are
  // refused these models.
  if (c[TARIFGENERATION] < 4 &&
      (is_code_in(c[SOV_DECKUNGSMODELL], 10, 14) || is_code_in(c[SOV_DECKUNGSMODELL], 30, 34))) {
    return c.report("Modell gilt erst ab Tarifgeneration  4");
  }
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  // These codes start with generation 5. None of them is in the list that is moved back to
  // generation 4, so that step cannot cause this message.
  if (is_one_of(c[WKZ], {251, 261, 272, 351, 359, 361, 372, 382, 581, 591}) &&
      c[TARIFGENERATION] < 5) {
    return c.report(
        "Diese Wagniskennziffer gibt es  nicht f\xfc"
        "r  diesen Tarif");
  }
  if (!c.operands({DECKUNG, SPARTE})) return false;
  // A SPARTE below 20 is not tested, so cover 14 passes with SPARTE 10 and is reported with 20.
  if (c[SPARTE] >= 20 && c[DECKUNG] < 21) return c.report("Bitte Selbstbeteiligung eingeben");
  if (!c.operands({TARIFGRUPPE_NUM})) return false;
  // Values below 10, including 0, count as not entered.
  if (c[TARIFGRUPPE_NUM] < 10) return c.report("Bitte geben Sie die Tarifgruppe  ein");
  if (!c.operands({PRODUKTBAUSTEIN, SOV_ANZAHL_FAHRZEUGE, SOV_DECKUNGSMODELL, WKZ},
                  "PRODUKTBAUSTEIN, SOV_ANZAHL_FAHRZEUGE, SOV_DECKUNGSMODELL,  WKZ")) {
    return false;
  }
  // A count of 0 is reported only for module 58 with code 112; module 59 is not checked, and cover
  // model 9 is exempt.
  if (c[PRODUKTBAUSTEIN] == 58 && c[SOV_DECKUNGSMODELL] != 9 && c[WKZ] == 112 &&
      c[SOV_ANZAHL_FAHRZEUGE] == 0) {
    return c.report("Die Anzahl der Fahrzeuge am  Sondervertrag ist  nicht belegt");
  }
  if (!c.operands({GAP, SPARTE, TARIFGENERATION})) return false;
  // Only the value 1 with SPARTE 70 is refused. Below generation 5 the combination passes, also
  // after the move back to generation 4.
  if (c[TARIFGENERATION] >= 5 && c[SPARTE] == 70 && c[GAP] == 1) {
    return c.report(
        "Gap-Deckung nur f\xfc"
        "r Vollkasko");
  }
  if (!c.operands({BBB, SPARTE, TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] >= 5 && c[SPARTE] == 70 && c[BBB] == 1) {
    return c.report(
        "Brems-, Betriebs- und Bruchsch\xe4"
        "den  gibt es  nur f\xfc"
        "r Vollkasko");
  }

  // ZOR products: risk code and cover must be rated by the ZOR tables.
  if (!c.operands({SOV_DECKUNGSMODELL})) return false;
  // With cover model 9 none of the three lookup results below is set, so they keep their incoming
  // values.
  if (c[SOV_DECKUNGSMODELL] != 9) {
    if (!c.operands({TARIFGENERATION, WKZ})) return false;
    // Below generation 5 the risk code is taken over without a lookup, which includes the codes
    // moved back to generation 4.
    c.set(WKZ_ALT, c[TARIFGENERATION] >= 5 ? c.lookup(fleet_accessors::k_wkz_alt) : c[WKZ]);

    if (!c.operands({PRODUKTBAUSTEIN, TARIFGENERATION, WKZ})) return false;
    const bool zor = is_one_of(c[PRODUKTBAUSTEIN], {58, 59});
    // Other products get the same 999 that marks an unrated code, so the check below has to test
    // the product module again; without that test it would report them too.
    c.set(WKZ_ZOR, zor ? c.lookup(fleet_accessors::k_wkz_zor) : 999);
    if (!c.operands({DECKUNG, PRODUKTBAUSTEIN, TARIFGENERATION, WKZ})) return false;
    // The 99 works in the same way for the cover: products other than 58 and 59 get it without a
    // lookup, and the last check leaves them out by module.
    c.set(WKZ_DECKUNG, zor ? c.lookup(fleet_accessors::k_wkz_deckung) : 99);

    // Meant to reject risk codes the new tariff does not rate; the table maps
    // its codes to themselves and a miss gives 0, so it never holds.
    if (!c.operands({AeNDERUNGSGRUND, TARIFGENERATION, WKZ_ALT})) return false;
    if (c[TARIFGENERATION] >= 5 && c[WKZ_ALT] == 999 && !is_one_of(c[AeNDERUNGSGRUND], {2, 28})) {
      return c.report(
          "10-1 Diese Wagniskennziffer gibt es  nicht f\xfc"
          "r  den neuen Tarif");
    }
    if (!c.operands({AeNDERUNGSGRUND, PRODUKTBAUSTEIN, WKZ_ZOR})) return false;
    // Change reasons 2 and 28 waive only the risk code check. The cover check that follows has no
    // such exemption, so a contract let through here can still be reported for a WKZ_DECKUNG of
    // 99.
    if (c[WKZ_ZOR] == 999 && !is_one_of(c[AeNDERUNGSGRUND], {2, 28}) &&
        is_one_of(c[PRODUKTBAUSTEIN], {58, 59})) {
      return c.report(
          "1 Diese Wagniskennziffer gibt es  nicht f\xfc"
          "r  den ZOR-Tarif");
    }
    if (!c.operands({PRODUKTBAUSTEIN, WKZ_DECKUNG})) return false;
    if (c[WKZ_DECKUNG] == 99 && is_one_of(c[PRODUKTBAUSTEIN], {58, 59})) {
      return c.report(
          "2 Diese Deckung gibt es nicht f\xfc"
          "r  diese WKZ  im ZOR-Tarif");
    }
  }
  return true;
}
