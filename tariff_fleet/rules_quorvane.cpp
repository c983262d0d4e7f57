// Quorvane fleet tariff, recognised by its cover model: group A for cover
// model 101, group B for 6 and 8. Both file the contract under module 700,
// derive risk class, cover and the tariff's risk code, check contract kind
// and risk codes, and take the base premium from the tariff's tables.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

namespace {

using namespace fleet_accessors;

// Holds what differs between the groups, so that both can share run_group. The cover table is held
// by reference, and the groups are static constexpr, so the table they name must have static
// storage.
struct quorvane_group {
  bool a;  // group A (cover model 101), else group B
  const fleet_accessor& cover_table;
  double codes_401_to_450;  // tariff risk code of the codes 401 to 450
  const char* not_rated;
};

// Derives its values in a fixed order: risk class, cover, tariff code, then the checks, then the
// base premium. The lookups at the end depend on the values set before them, so moving a step
// changes the premium.
bool run_group(fleet_call& c, const quorvane_group& g) {
  c.set(PRODUKTBAUSTEIN, 700);

  if (!c.operands({SOV_ANZAHL_FAHRZEUGE, WKZ})) return false;
  // The vehicle count is kept for code 112 only; a count given for another code is dropped.
  if (c[WKZ] != 112) c.set(SOV_ANZAHL_FAHRZEUGE, 0);

  if (!c.operands(
          {DECKUNG, PRODUKTBAUSTEIN, TARIFGENERATION, VK_TYPKLASSE, WAGNISSTAeRKE, WKZ},
          "DECKUNG, PRODUKTBAUSTEIN, TARIFGENERATION, VK_TYPKLASSE,  WAGNISSTAeRKE,  WKZ")) {
    return false;
  }
  const bool car = is_one_of(c[WKZ], {112, 162, 163});
  // Runs before the cover is mapped, so the ranges apply to the cover as it came in. A car with
  // cover 14 takes VK_TYPKLASSE as risk class, with cover 72 only from generation 4, and with
  // cover 34 not at all.
  if (c[DECKUNG] > 10 && c[DECKUNG] < 20 && car) {
    c.set(WAGNISSTAeRKE, c[VK_TYPKLASSE]);
  } else if (c[DECKUNG] > 70 && c[TARIFGENERATION] >= 4 && car) {
    c.set(WAGNISSTAeRKE, c[VK_TYPKLASSE]);
  }

  if (!c.operands({DECKUNG, DECKUNG_NORK, WKZ})) return false;
  const double raw = c[DECKUNG_NORK];
  // A kept cover leaves DECKUNG as it is; the others are translated by the group's table. Raw
  // cover 64 is kept for code 251 but looked up for 451.
  const bool keeps = is_one_of(raw, {14, 32, 33, 34, 36, 66, 71, 72}) ||
                     (raw == 64 && is_one_of(c[WKZ], {112, 251, 351})) ||
                     (raw == 74 && is_one_of(c[WKZ], {112, 251, 351, 451, 551, 581}));
  if (!keeps) c.set(DECKUNG, c.lookup(g.cover_table));

  if (!c.operands({WKZ})) return false;
  const double wkz = c[WKZ];
  double tariff_code = 999;
  // Exact codes are tested before the ranges, so 551 stays 551 while 552 becomes 581. Code 310
  // becomes 351, and 420 becomes 401 in group A but 251 in group B. What matches nothing keeps 999
  // and is rejected below.
  if (is_one_of(wkz,
                {3, 28, 30, 31, 112, 127, 251, 351, 451, 551, 581, 703, 707, 708, 711, 722, 784})) {
    tariff_code = wkz;
  } else if (wkz >= 500 && wkz < 600) {
    tariff_code = 581;
  } else if (wkz >= 301 && wkz < 399) {
    tariff_code = 351;
  } else if (wkz >= 401 && wkz < 451) {
    tariff_code = g.codes_401_to_450;
  } else if (wkz >= 251 && wkz < 299) {
    tariff_code = 251;
  }
  c.set(WKZ_NEU, tariff_code);

  const char* const kKindList =
      "SOV_DECKUNGSMODELL, SOV_VERTRAGSART, TARIFGENERATION,  AeNDERUNGSGRUND";
  if (g.a) {
    if (!c.operands({AeNDERUNGSGRUND, SOV_VERTRAGSART})) return false;
    // Group A demands contract kind 12 in each generation. Group B checks the kind from generation
    // 8 on, with 9 for model 8 and 10 for model 6. Change reason 777 lifts the check in both.
    if (c[AeNDERUNGSGRUND] != 777 && c[SOV_VERTRAGSART] != 12) {
      return c.report(
          "bitte w\xe4"
          "hlen sie richtige  Flottenart  FLTAV  aus");
    }
  } else {
    if (!c.operands({AeNDERUNGSGRUND, SOV_DECKUNGSMODELL, SOV_VERTRAGSART, TARIFGENERATION},
                    kKindList)) {
      return false;
    }
    if (c[AeNDERUNGSGRUND] != 777 && c[SOV_DECKUNGSMODELL] == 8 && c[SOV_VERTRAGSART] != 9 &&
        c[TARIFGENERATION] >= 8) {
      return c.report(
          "Bitte w\xe4"
          "hlen Sie die richtige  Flottenart  (FLWEN) aus");
    }
    if (!c.operands({AeNDERUNGSGRUND, SOV_DECKUNGSMODELL, SOV_VERTRAGSART, TARIFGENERATION},
                    kKindList)) {
      return false;
    }
    if (c[AeNDERUNGSGRUND] != 777 && c[SOV_DECKUNGSMODELL] == 6 && c[SOV_VERTRAGSART] != 10 &&
        c[TARIFGENERATION] >= 8) {
      return c.report(
          "Bitte w\xe4"
          "hlen Sie die richtige  Flottenart  (FLQUO) aus");
    }
  }

  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  // These two checks read the original WKZ, because the tariff code hides the difference: 372 and
  // 311 have both become 351 in WKZ_NEU.
  if (c[TARIFGENERATION] < 5 && is_one_of(c[WKZ], {251, 351, 359, 372, 581, 591})) {
    return c.report(
        "Sie haben zum alten Tarif die neuen   gewerblichen WKZ gew\xe4"
        "hlt");
  }
  if (!c.operands({TARIFGENERATION, WKZ})) return false;
  if (c[TARIFGENERATION] >= 5 &&
      is_one_of(c[WKZ], {202, 301, 302, 303, 311, 313, 362, 422, 424, 501, 702, 785})) {
    return c.report(
        "Sie haben zum neuen Tarif Quorvane  die alten  gewerblichen WKZ gew\xe4"
        "hlt");
  }
  if (!c.operands({WKZ_NEU})) return false;
  // Comes after the generation checks so that an old code such as 702, which has no tariff code,
  // gets the more specific message from generation 5 on.
  if (c[WKZ_NEU] == 999) return c.report(g.not_rated);

  if (!c.operands({WKZ})) return false;
  // Codes 301 to 350 are rated by engine power. KW is requested only here, so other codes do not
  // need it.
  if (c[WKZ] > 300 && c[WKZ] < 351) {
    if (!c.operands({KW})) return false;
    c.set(WAGNISSTAeRKE, c[KW]);
  }

  const double tg_code = c[WKZ_NEU];
  if (g.a) {
    if (!c.operands({ANGLEICHUNGSJAHR, BASISBEITRAG, DECKUNG, DECKUNG_NORK, PRAeMIENGRUNDLAGE,
                     TARIFGENERATION, WAGNISSTAeRKE, WKZ_NEU},
                    "ANGLEICHUNGSJAHR, BASISBEITRAG, DECKUNG, DECKUNG_NORK,  PRAeMIENGRUNDLAGE,  "
                    "TARIFGENERATION, WAGNISSTAeRKE, WKZ_NEU")) {
      return false;
    }
    // Code 401 is in this list but not in the next one. The codes 703, 707, 711 and 722 are only
    // in the next one, so they use that table in every generation and year.
    if (is_one_of(tg_code, {3, 28, 30, 31, 112, 127, 251, 351, 401, 451, 551, 581, 708, 784}) &&
        c[TARIFGENERATION] >= 8 && c[ANGLEICHUNGSJAHR] >= 2009) {
      c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_46));
    } else if (is_one_of(tg_code, {3, 28, 30, 31, 112, 127, 251, 351, 451, 551, 581, 703, 707, 708,
                                   711, 722, 784})) {
      c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_42));
    } else if (c[PRAeMIENGRUNDLAGE] > 1) {
      c.set(BASISBEITRAG, c[PRAeMIENGRUNDLAGE]);
    }
  } else {
    if (!c.operands({ANGLEICHUNGSJAHR, BASISBEITRAG, DECKUNG, PRAeMIENGRUNDLAGE, TARIFGENERATION,
                     WAGNISSTAeRKE, WKZ_NEU},
                    "ANGLEICHUNGSJAHR, BASISBEITRAG, DECKUNG, PRAeMIENGRUNDLAGE,  TARIFGENERATION, "
                    "WAGNISSTAeRKE, WKZ_NEU")) {
      return false;
    }
    const bool rated = is_one_of(
        tg_code, {3, 28, 30, 31, 112, 127, 251, 351, 451, 551, 581, 703, 707, 708, 711, 722, 784});
    // Group B switches tables from generation 7, one earlier than group A, with the same year
    // limit. Generation 7 with year 2008 still uses the second table.
    if (rated && c[TARIFGENERATION] >= 7 && c[ANGLEICHUNGSJAHR] >= 2009) {
      c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_31));
    } else if (rated) {
      c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_35));
    }
  }

  if (!c.operands({BASISBEITRAG})) return false;
  // A base of exactly 0 passes here, unlike in rules_kravendo.
  if (c[BASISBEITRAG] < 0) {
    return c.report("Quorvane-Tarif:Beitrag konnte nicht  ermittelt  werden");
  }
  return true;
}

}  // namespace

// The groups exclude each other, since run_group does not change SOV_DECKUNGSMODELL. A contract
// with another cover model returns true with nothing changed.
bool rules_quorvane(fleet_call& c) {
  if (!c.operands({SOV_DECKUNGSMODELL})) return false;
  if (c[SOV_DECKUNGSMODELL] == 101) {
    static constexpr quorvane_group kA = {true, k_deckung_2, 401,
                                          "WKZ gibt es nicht im Tarif  Quorvane"};
    if (!run_group(c, kA)) return false;
  }
  if (!c.operands({SOV_DECKUNGSMODELL})) return false;
  if (is_one_of(c[SOV_DECKUNGSMODELL], {6, 8})) {
    static constexpr quorvane_group kB = {false, k_deckung_5, 251,
                                          "Diese WKZ gibt es nicht im Tarif  Quorvane"};
    if (!run_group(c, kB)) return false;
  }
  return true;
}
