// Own-damage cover-model factor and the special contract's inclusions
// (tipper, BBB, GAP, extended territory, special bodies, contract haulage),
// combined into the special-contract inclusion factor.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

namespace {
constexpr const char* kModels = "Deckungsmodelle";
constexpr const char* kInclusion = "Sondervertragseinschluss";
}  // namespace

// Runs as the last step of rules_own_damage. It relies on rules_own_damage_surcharges having set
// GAP_FAKTOR and having settled BBB and SOV_GAP_ZUSCHLAG, which are read below.
bool rules_own_damage_factors(fleet_call& c) {
  if (!c.operands({SOV_DECKUNGSMODELL, SOV_DECKUNGSMODELL_ZUSCHLAG, SPARTE, TARIFGENERATION},
                  "SOV_DECKUNGSMODELL, SOV_DECKUNGSMODELL_ZUSCHLAG, SPARTE,  TARIFGENERATION")) {
    return false;
  }
  const double model = c[SOV_DECKUNGSMODELL];
  const double surcharge = c[SOV_DECKUNGSMODELL_ZUSCHLAG];
  const bool own_damage_from_4 = c[TARIFGENERATION] >= 4 && is_one_of(c[SPARTE], {20, 70});
  // The order of the branches matters, because models 1 and 30 also appear in the general list
  // below. Model 30 with surcharge 20 gives 120 * 100 / 10000 = 1.2.
  if (own_damage_from_4 && model == 30 && surcharge > 0) {
    c.set(SOV_DECKUNGSMODELL_FAKTOR, c.divide((surcharge + 100) * 100, 10000, kModels));
  } else if (own_damage_from_4 && model == 1) {
    // Model 1 carries a built-in 20 percent on top of the surcharge: 0 gives 1.2, 10 gives 110 *
    // 120 / 10000 = 1.32, and -10 gives 1.08.
    c.set(SOV_DECKUNGSMODELL_FAKTOR, c.divide((surcharge + 100) * 120, 10000, kModels));
  } else if (surcharge > 0 && is_one_of(model, {1, 2, 10, 30, 4, 5, 6, 0, 20, 40})) {
    c.set(SOV_DECKUNGSMODELL_FAKTOR, c.percent_factor(surcharge, kModels));
  } else if (surcharge < 0 && !is_one_of(model, {30, 10, 20, 40})) {
    c.set(SOV_DECKUNGSMODELL_FAKTOR, c.percent_factor(surcharge, kModels));
  } else if (surcharge == 0 && model == 1) {
    // Reached by model 1 without a surcharge when the generation is below 4 or the line is neither
    // 20 nor 70. With a surcharge, such a contract takes the plain percent factor above.
    c.set(SOV_DECKUNGSMODELL_FAKTOR, 1.2);
  } else {
    // Takes what is left, such as model 30 with a surcharge of 0 or below, or model 3 with a
    // positive one.
    c.set(SOV_DECKUNGSMODELL_FAKTOR, c.lookup(fleet_accessors::k_sov_deckungsmodell_faktor));
  }

  c.set(SOV_EINSCHLUeSSE_FAKTOR, 1);

  if (!c.operands({PRODUKTBAUSTEIN, SOV_LOHNAUFTRAGSFAHRTEN, TARIFGENERATION, WKZ},
                  "PRODUKTBAUSTEIN, SOV_LOHNAUFTRAGSFAHRTEN, TARIFGENERATION,  WKZ")) {
    return false;
  }
  c.set(SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR,
        c[TARIFGENERATION] <= 3 ? c.lookup(fleet_accessors::k_sov_lohnauftragsfahrten_faktor) : 1);

  // Own-damage contracts know the risk code 827 as 828 from here on.
  if (!c.operands({WKZ})) return false;
  // The contract haulage lookup above has already run with the code as given. The premium formulas
  // list both 827 and 828, so the change does not alter their choice of branch.
  if (c[WKZ] == 827) c.set(WKZ, 828);

  if (!c.operands({SOV_BBB_ZUSCHLAG, SOV_DECKUNGSMODELL, SPARTE, TARIFGENERATION, WKZ},
                  "SOV_BBB_ZUSCHLAG, SOV_DECKUNGSMODELL, SPARTE, TARIFGENERATION,  WKZ")) {
    return false;
  }
  const bool compact = is_one_of(c[SOV_DECKUNGSMODELL], {1, 30, 31, 32, 33, 34});
  // From generation 5 a given surcharge is wiped for these models. In generation 4 it is only
  // filled in: full cover with a code above 200 and surcharge 0 gets 15, while a surcharge of 8
  // stays 8.
  if (compact && c[TARIFGENERATION] >= 5) {
    c.set(SOV_BBB_ZUSCHLAG, 0);
  } else if (compact && c[TARIFGENERATION] >= 4 && c[SPARTE] == 20 && c[WKZ] > 200 &&
             c[SOV_BBB_ZUSCHLAG] == 0) {
    c.set(SOV_BBB_ZUSCHLAG, 15);
  }

  if (!c.operands({SOV_GELTUNGSBEREICH_ZUSCHLAG})) return false;
  c.set(SOV_GELTUNGSBEREICH_FAKTOR,
        c[SOV_GELTUNGSBEREICH_ZUSCHLAG] > 0
            ? c.percent_factor(c[SOV_GELTUNGSBEREICH_ZUSCHLAG], kInclusion)
            : 1);
  if (!c.operands({SOV_SONDERAUFBAUTEN_ZUSCHLAG})) return false;
  c.set(SOV_SONDERAUFBAUTEN_FAKTOR,
        c[SOV_SONDERAUFBAUTEN_ZUSCHLAG] > 0
            ? c.percent_factor(c[SOV_SONDERAUFBAUTEN_ZUSCHLAG], kInclusion)
            : 1);

  // Without the cover of the normal tariff the special contract's surcharge
  // applies, whatever its sign.
  if (!c.operands({KIPPER, SOV_KIPPER_ZUSCHLAG})) return false;
  // A tipper covered by the normal tariff has already added 10 percent to ZUSCHLAG, so the factor
  // 1 keeps it from being charged twice.
  c.set(SOV_KIPPER_FAKTOR,
        c[KIPPER] == 1 ? 1 : c.percent_factor(c[SOV_KIPPER_ZUSCHLAG], kInclusion));
  if (!c.operands({GAP, SOV_GAP_ZUSCHLAG})) return false;
  // With GAP in the normal tariff the charge sits in GAP_FAKTOR, which the premium applies
  // separately.
  c.set(SOV_GAP_FAKTOR, c[GAP] == 1 ? 1 : c.percent_factor(c[SOV_GAP_ZUSCHLAG], kInclusion));
  if (!c.operands({BBB, SOV_BBB_ZUSCHLAG})) return false;
  // BBB may have been cleared by rules_own_damage_surcharges. The contract's own surcharge then
  // applies, and the block above has already set it to 0 for models 30 to 34 from generation 5.
  c.set(SOV_BBB_FAKTOR, c[BBB] == 1 ? 1 : c.percent_factor(c[SOV_BBB_ZUSCHLAG], kInclusion));

  if (!c.operands({GAP_FAKTOR, SOV_DECKUNGSMODELL, SOV_GAP_FAKTOR})) return false;
  // These models pay nothing extra for GAP, whatever the surcharge gave. A factor of zero or below
  // is left alone and goes into the product.
  if (is_one_of(c[SOV_DECKUNGSMODELL], {1, 30, 31, 32, 33, 34, 9}) && c[SOV_GAP_FAKTOR] > 0) {
    c.set(SOV_GAP_FAKTOR, 1);
  }

  if (!c.operands(
          {SOV_BBB_FAKTOR, SOV_DECKUNGSMODELL_FAKTOR, SOV_GAP_FAKTOR, SOV_GELTUNGSBEREICH_FAKTOR,
           SOV_KIPPER_FAKTOR, SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR, SOV_SONDERAUFBAUTEN_FAKTOR},
          "SOV_BBB_FAKTOR, SOV_DECKUNGSMODELL_FAKTOR, SOV_GAP_FAKTOR,  "
          "SOV_GELTUNGSBEREICH_FAKTOR, SOV_KIPPER_FAKTOR,  SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR,  "
          "SOV_SONDERAUFBAUTEN_FAKTOR")) {
    return false;
  }
  // ZUSCHLAG and GAP_FAKTOR stay out of this product because the premium formulas multiply them in
  // themselves.
  c.set(SOV_EINSCHLUeSSE_FAKTOR, c[SOV_KIPPER_FAKTOR] * c[SOV_BBB_FAKTOR] * c[SOV_GAP_FAKTOR] *
                                     c[SOV_DECKUNGSMODELL_FAKTOR] * c[SOV_GELTUNGSBEREICH_FAKTOR] *
                                     c[SOV_SONDERAUFBAUTEN_FAKTOR] *
                                     c[SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR]);
  return true;
}
