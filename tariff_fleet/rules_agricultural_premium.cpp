// Agricultural fleet tariff, second half: base premium from the tables (the
// codes 784, 827, 828 by line of cover and risk magnitude; all other codes
// by generation and year), vehicle count and risk magnitude, and from
// generation 8 the business checks and factors.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

namespace {

using namespace fleet_accessors;

constexpr const char* kCodeList =
    "ANGLEICHUNGSJAHR, DECKUNG, TARIFGENERATION, WAGNISSTAeRKE, WKZ,   WKZ_NEU";

bool special_codes(fleet_call& c) {
  if (!c.operands({WKZ})) return false;
  if (!is_one_of(c[WKZ], {784, 827, 828})) return true;
  // Both are read at the moment of use, so neither value is fetched before the operands call of
  // its branch has succeeded.
  const auto tg = [&] { return c[TARIFGENERATION]; };
  const auto aj = [&] { return c[ANGLEICHUNGSJAHR]; };

  if (!c.operands({SPARTE})) return false;
  if (c[SPARTE] == 10) {
    if (!c.operands({ANGLEICHUNGSJAHR, DECKUNG, TARIFGENERATION, WAGNISSTAeRKE, WKZ, WKZ_NEU},
                    kCodeList)) {
      return false;
    }
    double base;
    // The ladder runs from newest to oldest, and a step needs both its generation and its year.
    // Generation 8 with year 2009 therefore falls to the generation 7 table, and any generation
    // with a year before 2007 ends in the last one. Only the newest table's value is used
    // unrounded.
    if (tg() >= 8 && aj() >= 2010) {
      base = c.lookup(k_basisbeitrag_39);
    } else if (tg() >= 7 && aj() >= 2009) {
      base = c.round(2, c.lookup(k_basisbeitrag_7));
    } else if (tg() >= 5 && aj() >= 2007) {
      base = c.round(2, c.lookup(k_basisbeitrag_9));
    } else if (tg() == 4 && aj() >= 2007) {
      base = c.round(2, c.lookup(k_basisbeitrag_13));
    } else if (aj() >= 2007) {
      base = c.round(2, c.lookup(k_basisbeitrag_17));
    } else {
      base = c.round(2, c.lookup(k_basisbeitrag_41));
    }
    c.set(BASISBEITRAG, base);
  }
  if (!c.operands({SPARTE})) return false;
  if (is_one_of(c[SPARTE], {20, 70})) {
    if (!c.operands({ANGLEICHUNGSJAHR, DECKUNG, TARIFGENERATION, WAGNISSTAeRKE, WKZ, WKZ_NEU},
                    kCodeList)) {
      return false;
    }
    const double ws = c[WAGNISSTAeRKE];
    double base;
    if (tg() >= 8 && aj() >= 2010) {
      base = c.lookup(k_basisbeitrag_16) * ws;
    } else if (tg() >= 7 && aj() >= 2009) {
      // The rate is rounded to 9 decimals before it is multiplied; the product itself is not
      // rounded.
      base = c.round(9, c.lookup(k_basisbeitrag_26)) * ws;
    } else if (tg() >= 5 && aj() >= 2007) {
      base = c.round(9, c.lookup(k_basisbeitrag_30)) * ws;
    } else if (tg() == 4 && aj() >= 2007) {
      base = c.round(9, c.lookup(k_basisbeitrag_33)) * ws;
    } else if (aj() >= 2007) {
      base = c.round(9, c.lookup(k_basisbeitrag_38)) * ws;
    } else {
      base = c.round(9, c.lookup(k_basisbeitrag_22)) * ws;
    }
    c.set(BASISBEITRAG, base);
  }
  return true;
}

// Report texts for the four checks in business, which differ in wording between generations 8 and
// 9 and those from 10 on.
struct business_texts {
  const char* type_missing;
  const char* staff_missing;
  const char* not_agriculture;
  const char* firm_type;
};

// Business data and factors of generations 8 and later (step differences
// by generation are in `texts`, `adjust` and `firm_table`).
bool business(fleet_call& c, bool adjust, const fleet_accessor& firm_table,
              const business_texts& texts) {
  // The assignments are interleaved with the checks, so a failed check leaves the variables set
  // before it changed and the later ones as they were.
  c.set(NEUWERT, 0);
  // From ANGLEICHUNGSJAHR 2008 on, rules_adjustment_factor runs later and assigns the factor anew,
  // so this 1 can last only for earlier years.
  if (adjust) c.set(ANGLEICHUNGSFAKTOR, 1);
  if (!c.operands({BETRIEBSART, MITGLIEDSART})) return false;
  // MITGLIEDSART 61 is exempt from all four checks. A BETRIEBSART below 1000 counts as not given
  // and must be caught here, because it would also fail the comparison with 50001 below and be
  // reported with the wrong text.
  if (c[MITGLIEDSART] != 61 && c[BETRIEBSART] < 1000) return c.report(texts.type_missing);
  if (!c.operands({BETRIEBSGROessE, MITGLIEDSART})) return false;
  if (c[MITGLIEDSART] != 61 && c[BETRIEBSGROessE] < 1) return c.report(texts.staff_missing);
  if (!c.operands({FAKTOR_LAUFLEISTUNG, WKZ})) return false;
  if (is_one_of(c[WKZ], {112, 251, 351})) c.set(FAKTOR_LAUFLEISTUNG, 1);
  c.set(SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR, 1);
  if (!c.operands({BETRIEBSGROessE, TARIFGENERATION})) return false;
  c.set(FAKTOR_BETRIEBSGROessE, c.lookup(k_faktor_betriebsgroesse));
  c.set(FAKTOR_BETRIEBSART, 1);
  if (!c.operands({BETRIEBSART, MITGLIEDSART})) return false;
  if (c[MITGLIEDSART] != 61 && c[BETRIEBSART] != 50001) return c.report(texts.not_agriculture);
  if (!c.operands({BETRIEBSART, MITGLIEDSART})) return false;
  // A table value of 99 ends the calculation. Outside MITGLIEDSART 61, only BETRIEBSART 50001 gets
  // this far.
  if (c[MITGLIEDSART] != 61 && c.lookup(firm_table) == 99) return c.report(texts.firm_type);
  return true;
}

// Replaces the BASISBEITRAG left by special_codes when one of the steps below matches; otherwise
// the earlier value stands and goes through the same final check.
bool code_784(fleet_call& c) {
  if (!c.operands({WKZ})) return false;
  if (c[WKZ] != 784) return true;
  if (!c.operands(
          {ANGLEICHUNGSJAHR, BASISBEITRAG, DECKUNG, SPARTE, TARIFGENERATION, WAGNISSTAeRKE, WKZ},
          "ANGLEICHUNGSJAHR, BASISBEITRAG, DECKUNG, SPARTE,  TARIFGENERATION,  WAGNISSTAeRKE, WKZ")) {
    return false;
  }
  const double tg = c[TARIFGENERATION];
  const double aj = c[ANGLEICHUNGSJAHR];
  const bool liability = c[SPARTE] == 10;
  const bool own_damage = is_one_of(c[SPARTE], {20, 70});
  // Treats the table value as a rate per million of WAGNISSTAeRKE: a rate of 3500 at 20000 gives
  // 70000000 / 1000000 = 70.00.
  const auto per_million = [&](const fleet_accessor& table) {
    return c.round(
        2, c.divide(c.lookup(table) * c[WAGNISSTAeRKE], 1000000, "Basisbeitrag_784_ermitteln"));
  };
  // From generation 13 the year no longer counts. Generations 8 and 9 have a step for own damage
  // only, so liability keeps the value from special_codes. Generation 10 with year 2010 misses
  // both 2011 steps and, for own damage, lands on the generation 8 table.
  if (tg >= 13 && liability) {
    c.set(BASISBEITRAG, c.round(2, c.lookup(k_basisbeitrag_40)));
  } else if (tg >= 13 && own_damage) {
    c.set(BASISBEITRAG, per_million(k_basisbeitrag_40));
  } else if (tg >= 10 && aj >= 2011 && liability) {
    c.set(BASISBEITRAG, c.round(2, c.lookup(k_basisbeitrag_12)));
  } else if (tg >= 10 && aj >= 2011 && own_damage) {
    c.set(BASISBEITRAG, per_million(k_basisbeitrag_12));
  } else if (tg >= 9 && aj >= 2011 && own_damage) {
    c.set(BASISBEITRAG, per_million(k_basisbeitrag_5));
  } else if (tg >= 8 && aj >= 2010 && own_damage) {
    c.set(BASISBEITRAG, per_million(k_basisbeitrag_21));
  }
  if (!c.operands({BASISBEITRAG})) return false;
  if (c[BASISBEITRAG] <= 0) {
    return c.report(
        "Basispr\xe4"
        "mie f\xfc"
        "r WKZ 784 AGRAR  konnte nicht  ermittelt werden");
  }
  return true;
}

// Covers the codes special_codes skipped, and checks the premium before it leaves.
bool other_codes(fleet_call& c) {
  if (!c.operands({WKZ})) return false;
  if (is_one_of(c[WKZ], {784, 827, 828})) return true;
  if (!c.operands({PRAeMIENGRUNDLAGE, WKZ_NEU})) return false;
  // Lifts the basis to at least 1, so 0 becomes 1 while 250 stays. The first step below then
  // applies to WKZ_NEU 999 and takes the basis as the premium without a table.
  if (c[WKZ_NEU] == 999 && c[PRAeMIENGRUNDLAGE] <= 1) c.set(PRAeMIENGRUNDLAGE, 1);
  if (!c.operands({ANGLEICHUNGSJAHR, BASISBEITRAG, DECKUNG, PRAeMIENGRUNDLAGE, SPARTE,
                   TARIFGENERATION, WAGNISSTAeRKE, WKZ, WKZ_NEU},
                  "ANGLEICHUNGSJAHR, BASISBEITRAG, DECKUNG, PRAeMIENGRUNDLAGE,  SPARTE,  "
                  "TARIFGENERATION, WAGNISSTAeRKE, WKZ, WKZ_NEU")) {
    return false;
  }
  const double tg = c[TARIFGENERATION];
  const double aj = c[ANGLEICHUNGSJAHR];
  double base;
  if (c[WKZ_NEU] == 999 && c[PRAeMIENGRUNDLAGE] >= 1) {
    base = c[PRAeMIENGRUNDLAGE];
  } else if (tg >= 13) {
    base = c.lookup(k_basisbeitrag_37);
  } else if (tg >= 10 && aj >= 2011) {
    base = c.lookup(k_basisbeitrag_12);
  } else if (tg >= 9 && aj >= 2011) {
    base = c.lookup(k_basisbeitrag_5);
  } else if (tg >= 8 && aj >= 2010) {
    base = c.lookup(k_basisbeitrag_6);
  } else if (tg >= 7 && aj >= 2009) {
    base = c.round(2, c.lookup(k_basisbeitrag_20));
  } else if (tg >= 5 && aj >= 2007) {
    base = c.round(2, c.lookup(k_basisbeitrag_25));
  } else if (tg == 4 && aj >= 2007) {
    base = c.round(2, c.lookup(k_basisbeitrag_29));
  } else if (aj >= 2007) {
    base = c.round(2, c.lookup(k_basisbeitrag_32));
  } else {
    // Reached for years before 2007 in generations below 13.
    base = c.round(2, c.lookup(k_check_2));
  }
  c.set(BASISBEITRAG, base);
  if (!c.operands({BASISBEITRAG})) return false;
  if (c[BASISBEITRAG] <= 0) {
    return c.report(
        "(1)Basispr\xe4"
        "mie Agrar konnte nicht  ermittelt  werden");
  }
  return true;
}

}  // namespace

// Prices the three special codes first, then adjusts vehicle count and risk magnitude, runs the
// business checks from generation 8 on, and finally settles code 784 or the remaining codes. The
// position of the WAGNISSTAeRKE step matters: special_codes works with the delivered value,
// other_codes with the one left here. A false result from any step ends the block.
bool rules_agricultural_premium(fleet_call& c) {
  if (!special_codes(c)) return false;

  if (!c.operands({SOV_ANZAHL_FAHRZEUGE, WKZ})) return false;
  if (c[WKZ] != 112) c.set(SOV_ANZAHL_FAHRZEUGE, 0);

  if (!c.operands(
          {DECKUNG, PRODUKTBAUSTEIN, TARIFGENERATION, VK_TYPKLASSE, WAGNISSTAeRKE, WKZ},
          "DECKUNG, PRODUKTBAUSTEIN, TARIFGENERATION, VK_TYPKLASSE,  WAGNISSTAeRKE,  WKZ")) {
    return false;
  }
  const bool car = is_one_of(c[WKZ], {112, 162, 163});
  const double tg = c[TARIFGENERATION];
  // For these vehicle codes the type class takes the place of the magnitude: covers between 10 and
  // 20 in generations below 8, covers above 70 only from generation 4 up to below 8.
  if (c[DECKUNG] > 10 && c[DECKUNG] < 20 && car && tg < 8) {
    c.set(WAGNISSTAeRKE, c[VK_TYPKLASSE]);
  } else if (c[DECKUNG] > 70 && car && tg >= 4 && tg < 8) {
    c.set(WAGNISSTAeRKE, c[VK_TYPKLASSE]);
  } else if (is_one_of(c[PRODUKTBAUSTEIN], {62, 63}) && c[WKZ] == 708) {
    c.set(WAGNISSTAeRKE, 999999);
  }

  if (!c.operands({TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] >= 10) {
    static constexpr business_texts kFrom10 = {
        "Bitte geben Sie die Betriebsart  an.",
        "Bitte geben Sie die Anzahl der  Besch\xe4"
        "ftigten  an.",
        "Die Betriebsart muss bei  Landwirtschaft 50001  sein.",
        "Bei Firmen muss die Betriebsart  erfasst  werden."};
    if (!business(c, true, k_check_3, kFrom10)) return false;
  }
  if (!c.operands({TARIFGENERATION})) return false;
  if (is_one_of(c[TARIFGENERATION], {8, 9})) {
    static constexpr business_texts kGen8And9 = {
        "Bitte geben sie die Betriebsart  an",
        "Bitte geben sie die Anzahl der  Besch\xe4"
        "ftigten  an",
        "Die Betriebsart ist nicht  Landwirtschaft",
        "Die Betriebsart muss bei Firmen  erfasst  werden"};
    if (!business(c, false, k_faktor_betriebsart_3, kGen8And9)) return false;
  }

  // At most one of the two does any work: 784 is handled by the first, while 827 and 828 pass
  // through both with the premium from special_codes.
  return code_784(c) && other_codes(c);
}
