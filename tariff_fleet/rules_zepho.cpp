// Zepho fleet tariff (cover model 7): product module 701, the tariff's
// covers and risk codes, engine power as risk class of passenger cars, and
// the base premium from the table of the generation. Then, for every call,
// the clean-up after the fleet groups: the BBB surcharge only for commercial
// own-damage cover, and no cover model for products without one.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

namespace {

bool zepho(fleet_call& c) {
  using namespace fleet_accessors;
  // Set before anything else. 701 is on the product list in clean_up, which therefore leaves cover
  // model 7 in place afterwards.
  c.set(PRODUKTBAUSTEIN, 701);

  if (!c.operands({DECKUNG, DECKUNG_NORK})) return false;
  // The six listed covers are used as delivered; another one, such as 33, is translated by the
  // table.
  if (is_one_of(c[DECKUNG_NORK], {14, 34, 36, 60, 66, 72})) {
    c.set(DECKUNG, c[DECKUNG_NORK]);
  } else {
    c.set(DECKUNG, c.lookup(k_deckung_3));
  }

  if (!c.operands({WKZ})) return false;
  // KW is asked for inside the branch so that other codes do not depend on it. The new risk class
  // must be in place before the premium lookup at the end.
  if (c[WKZ] == 112) {
    if (!c.operands({KW})) return false;
    c.set(WAGNISSTAeRKE, c[KW]);
  }

  if (!c.operands({AeNDERUNGSGRUND, SOV_VERTRAGSART, TARIFGENERATION})) return false;
  // The fleet type is checked from generation 8 on, and reason 777 is exempt.
  if (c[AeNDERUNGSGRUND] != 777 && c[SOV_VERTRAGSART] != 8 && c[TARIFGENERATION] >= 8) {
    return c.report(
        "Bitte w\xe4"
        "hlen Sie die richtige  Flottenart  FLZEP aus");
  }
  if (!c.operands({WKZ})) return false;
  // An unlisted code is marked 999 here but reported only after the two generation checks, so the
  // more precise message wins. Code 301 in generation 6 is told that it is an old code, not that
  // it is not offered.
  c.set(WKZ_NEU,
        is_one_of(c[WKZ], {112, 251, 261, 351, 361, 401, 411, 542, 581, 591}) ? c[WKZ] : 999);
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  if (c[TARIFGENERATION] < 5 && is_one_of(c[WKZ], {251, 351, 581, 372, 359, 591})) {
    return c.report(
        "Sie haben zum alten Tarif die neuen   gewerblichen WKZ gew\xe4"
        "hlt");
  }
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  if (c[TARIFGENERATION] >= 5 &&
      is_one_of(c[WKZ], {202, 301, 302, 303, 311, 313, 362, 422, 424, 501})) {
    return c.report(
        "Sie haben zum neuen Tarif Zepho die  alten  gewerblichen WKZ gew\xe4"
        "hlt");
  }
  if (!c.operands({WKZ_NEU})) return false;
  if (c[WKZ_NEU] == 999) return c.report("diese WKZ wird zum Zepho Tarif  nicht  angeboten");

  if (!c.operands({PRAeMIENGRUNDLAGE})) return false;
  // Keeps a zero or negative basis from reaching the premium lookup below.
  if (c[PRAeMIENGRUNDLAGE] <= 0) c.set(PRAeMIENGRUNDLAGE, 1);

  if (!c.operands({ANGLEICHUNGSJAHR, BASISBEITRAG, DECKUNG, PRAeMIENGRUNDLAGE, TARIFGENERATION,
                   WAGNISSTAeRKE, WKZ, WKZ_NEU},
                  "ANGLEICHUNGSJAHR, BASISBEITRAG, DECKUNG, PRAeMIENGRUNDLAGE,  TARIFGENERATION, "
                  "WAGNISSTAeRKE, WKZ, WKZ_NEU")) {
    return false;
  }
  const double tg = c[TARIFGENERATION];
  const double aj = c[ANGLEICHUNGSJAHR];
  // First match wins. From generation 11 and 2012 the table value is used as it is. For generation
  // 8 and 2009 a table value of 500 becomes 450 for code 112 and 550 for code 351, while 251 falls
  // to the next branch and stays at 500. Generation 11 with year 2011 is still priced by those
  // older branches.
  if (tg >= 11 && aj >= 2012) {
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_48));
  } else if (c[WKZ] == 112 && tg >= 8 && aj >= 2009) {
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_27) * 0.9);
  } else if (is_one_of(c[WKZ], {351, 361, 401, 581, 591, 542}) && tg >= 8 && aj >= 2009) {
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_27) * 1.1);
  } else if (tg >= 7 && aj >= 2009) {
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_27));
  } else {
    // Takes generations below 7 and years before 2009.
    c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_44));
  }
  if (!c.operands({BASISBEITRAG})) return false;
  // A premium of 0 counts as not found, just like a negative one.
  if (c[BASISBEITRAG] <= 0) {
    return c.report("Zepho-Tarif:Beitrag konnte nicht  ermittelt  werden");
  }
  return true;
}

bool clean_up(fleet_call& c) {
  if (!c.operands({SOV_BBB_ZUSCHLAG})) return false;
  if (c[SOV_BBB_ZUSCHLAG] < 0) c.set(SOV_BBB_ZUSCHLAG, 0);

  if (!c.operands({PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL})) return false;
  // Must run before the last check below, which reads the cover model: once the model is 0, that
  // check no longer removes the surcharge.
  if (!is_one_of(c[PRODUKTBAUSTEIN],
                 {61, 62, 63, 9, 64, 5, 600, 601, 602, 700, 701, 58, 59, 800, 84, 85, 86})) {
    c.set(SOV_DECKUNGSMODELL, 0);
  }

  if (!c.operands({DECKUNG, SOV_BBB_ZUSCHLAG, TARIFGENERATION, WKZ})) return false;
  // The branch without a statement keeps the surcharge, and the next one clears it for everything
  // else from generation 4. Code 251 with cover 34 keeps it; code 112, or cover 72, loses it.
  // Below generation 4 neither branch applies.
  if (c[SOV_BBB_ZUSCHLAG] > 0 && c[TARIFGENERATION] >= 4 && c[WKZ] > 200 && c[DECKUNG] >= 20 &&
      c[DECKUNG] < 70) {
    // commercial own-damage cover keeps it
  } else if (c[SOV_BBB_ZUSCHLAG] > 0 && c[TARIFGENERATION] >= 4) {
    c.set(SOV_BBB_ZUSCHLAG, 0);
  }

  if (!c.operands({SOV_BBB_ZUSCHLAG, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  // A second filter on surcharges that survived the first: from generation 5, models 30 to 36 and
  // 40 to 52 lose theirs even with commercial own-damage cover.
  if (c[SOV_BBB_ZUSCHLAG] > 0 && c[TARIFGENERATION] >= 5 &&
      (is_code_in(c[SOV_DECKUNGSMODELL], 30, 36) || is_code_in(c[SOV_DECKUNGSMODELL], 40, 52))) {
    c.set(SOV_BBB_ZUSCHLAG, 0);
  }
  return true;
}

}  // namespace

bool rules_zepho(fleet_call& c) {
  if (!c.operands({SOV_DECKUNGSMODELL})) return false;
  // When the Zepho rules fail, the clean-up is skipped and false is returned. Other cover models
  // go straight to the clean-up.
  if (c[SOV_DECKUNGSMODELL] == 7 && !zepho(c)) return false;
  return clean_up(c);
}
