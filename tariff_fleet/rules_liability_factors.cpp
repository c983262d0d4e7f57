// Liability covers: cover-model factor, own-damage inclusion, extended
// territory and contract haulage, combined into the special-contract
// inclusion factor; the own-damage surcharge factor is neutral here.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

namespace {
constexpr const char* kInclusion = "Sondervertragseinschluss";
}

// Acts on covers above 10 and below 20 and leaves the rest unchanged. It ends by storing one
// combined factor, which the liability premium multiplies in.
bool rules_liability_factors(fleet_call& c) {
  if (!c.operands({DECKUNG})) return false;
  if (!(c[DECKUNG] > 10 && c[DECKUNG] < 20)) return true;

  if (!c.operands({SOV_DECKUNGSMODELL, SOV_DECKUNGSMODELL_ZUSCHLAG, SPARTE, TARIFGENERATION},
                  "SOV_DECKUNGSMODELL, SOV_DECKUNGSMODELL_ZUSCHLAG, SPARTE,  TARIFGENERATION")) {
    return false;
  }
  const double model = c[SOV_DECKUNGSMODELL];
  const double surcharge = c[SOV_DECKUNGSMODELL_ZUSCHLAG];
  // The sign of the surcharge selects the source. A positive one counts only for the listed
  // models, so model 1 goes to the table; a negative one counts for models other than 10, 20, 30
  // and 40. A surcharge of 0 goes to the table.
  if (surcharge > 0 && is_one_of(model, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40})) {
    c.set(SOV_DECKUNGSMODELL_FAKTOR, c.percent_factor(surcharge, "Deckungsmodelle"));
  } else if (surcharge < 0 && !is_one_of(model, {10, 20, 30, 40})) {
    c.set(SOV_DECKUNGSMODELL_FAKTOR, c.percent_factor(surcharge, "Deckungsmodelle"));
  } else {
    c.set(SOV_DECKUNGSMODELL_FAKTOR, c.lookup(fleet_accessors::k_sov_deckungsmodell_faktor));
  }

  // Both start neutral, so a return before the final product leaves the inclusion factor at 1.
  c.set(SOV_EINSCHLUeSSE_FAKTOR, 1);
  c.set(ZUSCHLAG, 1);

  if (!c.operands({SOV_EIGENSCHADEN_ZUSCHLAG})) return false;
  // Only a positive surcharge counts; zero or a negative value gives 1 and never a discount.
  c.set(SOV_EIGENSCHADEN_FAKTOR, c[SOV_EIGENSCHADEN_ZUSCHLAG] > 0
                                     ? c.percent_factor(c[SOV_EIGENSCHADEN_ZUSCHLAG], kInclusion)
                                     : 1);
  if (!c.operands({SOV_GELTUNGSBEREICH_ZUSCHLAG})) return false;
  c.set(SOV_GELTUNGSBEREICH_FAKTOR,
        c[SOV_GELTUNGSBEREICH_ZUSCHLAG] > 0
            ? c.percent_factor(c[SOV_GELTUNGSBEREICH_ZUSCHLAG], kInclusion)
            : 1);

  if (!c.operands({PRODUKTBAUSTEIN, SOV_LOHNAUFTRAGSFAHRTEN, TARIFGENERATION, WKZ},
                  "PRODUKTBAUSTEIN, SOV_LOHNAUFTRAGSFAHRTEN, TARIFGENERATION,  WKZ")) {
    return false;
  }
  // The table is consulted only below generation 4; from then on contract haulage is neutral.
  c.set(SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR,
        c[TARIFGENERATION] < 4 ? c.lookup(fleet_accessors::k_sov_lohnauftragsfahrten_faktor) : 1);

  if (!c.operands(
          {SOV_DECKUNGSMODELL_FAKTOR, SOV_EIGENSCHADEN_FAKTOR, SOV_GELTUNGSBEREICH_FAKTOR,
           SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR},
          "SOV_DECKUNGSMODELL_FAKTOR, SOV_EIGENSCHADEN_FAKTOR,  SOV_GELTUNGSBEREICH_FAKTOR, "
          "SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR")) {
    return false;
  }
  // Factors of 1.1 for own damage and 1.2 for the cover model, with the other two at 1, give 1.32.
  c.set(SOV_EINSCHLUeSSE_FAKTOR, c[SOV_EIGENSCHADEN_FAKTOR] * c[SOV_GELTUNGSBEREICH_FAKTOR] *
                                     c[SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR] *
                                     c[SOV_DECKUNGSMODELL_FAKTOR]);
  return true;
}
