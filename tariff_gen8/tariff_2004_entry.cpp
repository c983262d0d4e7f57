// The tariff 2004 block: its entry rules (branch-office discount limits,
// second-car contract numbers, generation-8 hints), the discount factors all
// three lines multiply in, the regional-class and mileage factors, and the
// order of its liability, full and partial own-damage sections.
#include "tariff_gen8/model_blocks.h"

#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/plausibility_rule.h"
#include "tariff_gen8/tariff_2004.h"

namespace {

using R = model_run;
double v(const R& r, model_var x) { return r[x]; }

// Tariff groups 15 and 61 carry the tighter discount limit. The test reads V_TARIFGRUPPE_NORK, so
// each rule that calls it must name that variable in its operand list.
bool fdl_group(const R& r) { return is_one_of(v(r, V_TARIFGRUPPE_NORK), {15, 61}); }
bool car_code(const R& r) { return is_one_of(v(r, V_WKZ_NORK), {3, 127, 30, 31}); }
// Product and module must match as a pair: 291 with 74 counts, while 15 with 74 satisfies neither
// this test nor product_15.
bool product_291(const R& r) {
  return is(v(r, V_PRODUKT), 291) && is_one_of(v(r, V_PRODUKTBAUSTEIN), {74, 75, 76});
}
bool product_15(const R& r) {
  return is(v(r, V_PRODUKT), 15) && is_one_of(v(r, V_PRODUKTBAUSTEIN), {157, 158, 159});
}
// Both bounds are strict, so 0 and 20000000000 themselves fall outside, while 1 and 19999999999
// fall inside.
bool short_contract_number(const R& r) {
  return gt(v(r, V_VERTRAGSNUMMER_PKW_ANBINDUNG), 0) && lt(v(r, V_VERTRAGSNUMMER_PKW_ANBINDUNG), 20000000000.0);
}

// Discounts are negative percentages, so "more than 10 percent" is written as below -10. In
// generation 8 and year 2009, -15 matches for group 15 but not for group 20, and -25 matches for
// either. Each operand list names what its predicate reads, helpers included; a predicate that
// reads a new variable needs it added there.
const plausibility_rule kDiscountLimits[] = {
    {{V_KALENDERJAHR, V_TARIFGENERATION, V_TARIFGRUPPE_NORK, V_ZN_NACHLASS_EINGABE},
     [](R& r) {
       return ge(v(r, V_TARIFGENERATION), 8) && ge(v(r, V_KALENDERJAHR), 2009) &&
              lt(v(r, V_ZN_NACHLASS_EINGABE), -10) && fdl_group(r);
     },
     "Zweigniederlassungrabatt f\xfcr FDL h\xf6" "chstens 10"},
    {{V_KALENDERJAHR, V_TARIFGENERATION, V_ZN_NACHLASS_EINGABE},
     [](R& r) {
       return ge(v(r, V_TARIFGENERATION), 8) && ge(v(r, V_KALENDERJAHR), 2009) &&
              lt(v(r, V_ZN_NACHLASS_EINGABE), -20);
     },
     "Zweigniederlassungrabatt ist auf 20 begrenzt"},
    {{V_KALENDERJAHR, V_TARIFGENERATION, V_TARIFGRUPPE_NORK, V_ZN_NACHLASS_EINGABE},
     [](R& r) {
       // The strict bounds select whole generations 3 to 6, and only years before 2009, so this
       // rule and the two above can't match the same contract.
       return gt(v(r, V_TARIFGENERATION), 2) && lt(v(r, V_TARIFGENERATION), 7) && lt(v(r, V_KALENDERJAHR), 2009) &&
              lt(v(r, V_ZN_NACHLASS_EINGABE), -10) && fdl_group(r);
     },
     "Zweigniederlassungrabatt f\xfcr FDL h\xf6" "chstens 10"},
    // No condition on generation or year: it holds in every generation.
    {{V_TARIFGRUPPE_NORK, V_TARIFMERKMAL_NEIN, V_ZN_NACHLASS_EINGABE},
     [](R& r) {
       // A V_TARIFMERKMAL_NEIN of 1 lifts this limit, but not the three above.
       return lt(v(r, V_ZN_NACHLASS_EINGABE), -20) && !is(v(r, V_TARIFMERKMAL_NEIN), 1) && fdl_group(r);
     },
     "Zweigniederlassungrabatt f\xfcr FDL h\xf6" "chstens 20 - Konkurrenzrabatt"},
};

// Rules 3 and 4 also hold for a contract number of 0 or below.
const plausibility_rule kSecondCarRules[] = {
    {{V_PRODUKT, V_PRODUKTBAUSTEIN, V_VERTRAGSNUMMER_PKW_ANBINDUNG, V_WKZ_NORK},
     [](R& r) { return short_contract_number(r) && car_code(r) && product_291(r); },
     "Bitte geben sie die richtige Vertragsnummer des PKW_Vertrages ein"},
    {{V_PRODUKT, V_PRODUKTBAUSTEIN, V_VERTRAGSNUMMER_PKW_ANBINDUNG, V_WKZ_NORK},
     [](R& r) { return short_contract_number(r) && car_code(r) && product_15(r); },
     "Bitte geben sie die richtige Vertragsnummer des PKW_Vertrages ein"},
    {{V_PRODUKT, V_PRODUKTBAUSTEIN, V_VERTRAGSNUMMER_PKW_ANBINDUNG, V_WKZ_NORK, V_ZWEITWAGEN},
     [](R& r) {
       // V_ZWEITWAGEN is still the delivered flag here, because tariff_2004_entry derives its own
       // value only after these rules have run. With the flag at 1 and contract number 500, this
       // rule and the matching short-number rule both apply.
       return is(v(r, V_ZWEITWAGEN), 1) && lt(v(r, V_VERTRAGSNUMMER_PKW_ANBINDUNG), 20000000000.0) && car_code(r) &&
              product_15(r);
     },
     "Zweitwagenregelung: Bitte geben sie die Vertragsnummer des PKW_Vertrages ein "},
    {{V_PRODUKT, V_PRODUKTBAUSTEIN, V_VERTRAGSNUMMER_PKW_ANBINDUNG, V_WKZ_NORK, V_ZWEITWAGEN},
     [](R& r) {
       return is(v(r, V_ZWEITWAGEN), 1) && lt(v(r, V_VERTRAGSNUMMER_PKW_ANBINDUNG), 20000000000.0) && car_code(r) &&
              product_291(r);
     },
     "Zweitwagenregelung: Bitte geben sie die richtige Vertragsnummer des PKW_Vertrages ein"},
};

// The list serves both the mileage hint and the mileage factor in generation_8_group, so a code
// added here gets both. Code 451 has a regional-class factor but isn't in this list, so its
// mileage factor stays as delivered.
const std::initializer_list<double> kMileageCodes = {3, 251, 261, 272, 351, 359, 361, 372, 382, 401, 411};

const plausibility_rule kGeneration8Hints[] = {
    {{V_WKZ_NORK}, [](R& r) { return is(v(r, V_WKZ_NORK), 717); }, "Selbstfahrervermiet-Wohnmobil = WKZ 172"},
    {{V_FAHRLEISTUNG_NORK, V_WKZ_NORK},
     [](R& r) { return is_one_of(v(r, V_WKZ_NORK), kMileageCodes) && lt(v(r, V_FAHRLEISTUNG_NORK), 100); },
     "bitte geben sie die Jahreskilometer an"},
    {{V_WKZ_NORK}, [](R& r) { return is(v(r, V_WKZ_NORK), 1); }, "Bitte geben sie die WKZ 003 ein"},
    {{V_BETRIEBSGROESSE, V_MITGLIEDSART},
     [](R& r) { return gt(v(r, V_BETRIEBSGROESSE), 1) && is(v(r, V_MITGLIEDSART), 61); },
     "die Betriebsgr\xf6\xdf" "e ist belegt, obwohl VN Privatkunde"},
};

// These rules must see the class before generation_8_group resets it to 0. Since 0 itself matches,
// running them after the reset would hit every contract of both product families.
const plausibility_rule kRegionalClassGiven[] = {
    {{V_PRODUKT, V_PRODUKTBAUSTEIN, V_REGIONALKLASSE_MOD},
     [](R& r) { return le(v(r, V_REGIONALKLASSE_MOD), 0) && product_15(r); },
     "die Regionalklasse wurde nicht \xfc" "bergeben"},
    {{V_PRODUKT, V_PRODUKTBAUSTEIN, V_REGIONALKLASSE_MOD},
     [](R& r) { return le(v(r, V_REGIONALKLASSE_MOD), 0) && product_291(r); },
     "die Regionalklasse wurde nicht \xfc" "bergeben"},
};

// The accessor of the line, or none for another SPARTE.
accessor_fn by_line(double sparte, accessor_fn kh, accessor_fn vk, accessor_fn tk) {
  if (is(sparte, 10)) return kh;
  if (is(sparte, 20)) return vk;
  if (is(sparte, 70)) return tk;
  // Callers test for null before a lookup: the adjustment factor then falls back to 1, and the
  // mileage factor keeps the value it had.
  return nullptr;
}

// Runs the hints, then prices the regional class, the yearly adjustment and the mileage. Each step
// stops the group by returning false, with the values set so far left in the run.
bool generation_8_group(R& run) {
  if (!run_rules(run, kGeneration8Hints)) return false;
  if (!run.operands({V_WKZ_NORK})) return false;
  if (is_one_of(run[V_WKZ_NORK], {3, 451, 251, 261, 272})) {
    if (!run.operands({V_REGIONALKLASSE_MOD, V_SPARTE, V_WKZ_NORK})) return false;
    // The class is an operand of this lookup, so the factor has to be taken before the class is
    // cleared below.
    run.set(V_FAKTOR_REGIONALKLASSE, run.look(range_lookup8_0227));
    if (!run_rules(run, kRegionalClassGiven)) return false;
    // These codes carry the regional class only through its factor: every
    // premium table is read with class 0.
    run.set(V_REGIONALKLASSE_MOD, 0);
  }
  if (!run.operands({V_SPARTE, V_WKZ_NORK})) return false;
  const accessor_fn adjustment = by_line(run[V_SPARTE], range_lookup8_0256, range_lookup8_0258, range_lookup8_0257);
  run.set(V_ANPASSUNGSFAKTOR_2009_10, adjustment != nullptr ? run.look(adjustment) : 1);
  if (!run.operands({V_ANPASSUNGSFAKTOR_2009_10, V_FAKTOR_TARIF})) return false;
  // The adjustment is folded into the tariff factor in place: 1.2 with an adjustment of 1.05
  // becomes 1.26. Running this step twice on the same run would apply it twice.
  run.set(V_FAKTOR_TARIF, run[V_FAKTOR_TARIF] * run[V_ANPASSUNGSFAKTOR_2009_10]);
  if (!run.operands({V_WKZ_NORK})) return false;
  if (is_one_of(run[V_WKZ_NORK], kMileageCodes)) {
    if (!run.operands({V_FAHRLEISTUNG_NORK, V_FAKTOR_FAHRLEISTUNG, V_SPARTE, V_WKZ_NORK})) return false;
    const accessor_fn mileage = by_line(run[V_SPARTE], range_lookup8_0109, range_lookup8_0111, range_lookup8_0110);
    if (mileage != nullptr) run.set(V_FAKTOR_FAHRLEISTUNG, run.look(mileage));
  }
  return true;
}

}  // namespace

// Rules come first, on delivered values; then the second-car flag, the common factors and the
// regional class are settled, and generation 8 adds its own steps last.
bool tariff_2004_entry(model_run& run) {
  if (!run_rules(run, kDiscountLimits) || !run_rules(run, kSecondCarRules)) return false;
  if (!run.operands({V_TARIFGENERATION, V_VERTRAGSNUMMER_PKW_ANBINDUNG, V_ZWEITWAGEN})) return false;
  // From generation 8 the contract number decides and the delivered flag is overwritten: number 0
  // gives 0, number 1 or more gives 1. This must precede the V_FAKTOR_ZWEITWAGEN lookup, which has
  // the flag as an operand.
  if (ge(run[V_TARIFGENERATION], 8)) run.set(V_ZWEITWAGEN, lt(run[V_VERTRAGSNUMMER_PKW_ANBINDUNG], 1) ? 0 : 1);

  if (!run.operands({V_KALENDERJAHR, V_SPARTE, V_WKZ, V_ZWEITWAGEN})) return false;
  run.set(V_FAKTOR_ZWEITWAGEN, run.look(range_lookup8_0344));
  if (!run.operands({V_KALENDERJAHR, V_QUILMENKUNDE})) return false;
  run.set(V_FAKTOR_QUILMENKUNDE, run.look(range_lookup8_0253));
  if (!run.operands({V_ANZ_VERTRAeGE_KBN, V_KALENDERJAHR, V_SPARTE})) return false;
  run.set(V_FAKTOR_KBN, run.look(range_lookup8_0144));
  if (!run.operands({V_KALENDERJAHR, V_SF_KLASSE, V_WKZ})) return false;
  run.set(V_FAKTOR_SFR_ZUSATZRABATT, run.look(range_lookup8_0239));
  if (!run.operands({V_TARIFGENERATION_NORK, V_WKZ_NORK})) return false;
  run.set(V_REGIONALKLASSE_JA, run.look(range_lookup8_0233));
  if (!run.operands({V_REGIONALKLASSE_JA, V_REGIONALKLASSE_MOD})) return false;
  // A table answer of 0 clears the class before generation_8_group looks at it. For code 3 with
  // product 15, a class cleared here then matches the rule for a class of 0 or below.
  if (eq(run[V_REGIONALKLASSE_JA], 0)) run.set(V_REGIONALKLASSE_MOD, 0);

  if (!run.operands({V_TARIFGENERATION})) return false;
  if (ge(run[V_TARIFGENERATION], 8)) return generation_8_group(run);
  return true;
}

// The entry must succeed before a section runs, since the sections multiply in the factors it
// sets. A V_SPARTE other than 10, 20 or 70 runs no section and still returns true.
bool price_tariff_2004(model_run& run) {
  if (!tariff_2004_entry(run)) return false;
  // At most one section runs: none of them changes SPARTE.
  if (!run.operands({V_SPARTE})) return false;
  if (is(run[V_SPARTE], 10) && !tariff_2004_liability(run)) return false;
  if (!run.operands({V_SPARTE})) return false;
  if (is(run[V_SPARTE], 20) && !tariff_2004_own_damage(run, line_2004::full)) return false;
  if (!run.operands({V_SPARTE})) return false;
  if (is(run[V_SPARTE], 70) && !tariff_2004_own_damage(run, line_2004::partial)) return false;
  return true;
}
