// Tariff 2008: the premium of liability (KH), full (VK) and partial (TK) own
// damage. Each line takes its rating factors from its own tables, checks the
// branch-office discount, derives the special-contract factors, multiplies
// its base value by the rating factors, adds its unit costs, applies the
// contract factors and rounds to cents; there is no minimum premium.
#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/model_blocks.h"
#include "tariff_gen8/tariff_2008.h"

// Prices one insurance line of tariff 2008 at a time, with a single procedure that serves all
// three lines because each constant carries a line code and that line's tables. price_tariff_2008
// picks the constant by V_SPARTE, and tariff_2008_premium then fills the rating factors, the
// discount and contract factors, the base value and finally V_BEITRAG. The steps exchange their
// results through variables of the shared run, so their order matters: the multiplications at the
// end read what the earlier steps stored. A step that returns false ends the pricing, either after
// a missed operand check or after a rejection with a message.
const tariff_2008_line kTariff2008Liability = {
    10, range_lookup8_0260, range_lookup8_0117, range_lookup8_0104, range_lookup8_0220, range_lookup8_0228,
    range_lookup8_0297, range_lookup8_0296, range_lookup8_0157, range_lookup8_0162, range_lookup8_0167,
    range_lookup8_0317, range_lookup8_0115, range_lookup8_0091, range_lookup8_0127, range_lookup8_0122,
    range_lookup8_0123};
const tariff_2008_line kTariff2008Full = {
    20, range_lookup8_0261, range_lookup8_0118, range_lookup8_0105, range_lookup8_0221, range_lookup8_0229,
    range_lookup8_0298, range_lookup8_0302, range_lookup8_0158, range_lookup8_0163, range_lookup8_0168,
    range_lookup8_0318, range_lookup8_0112, range_lookup8_0090, range_lookup8_0127, range_lookup8_0122,
    range_lookup8_0123};
// The entries are positional and must keep the same order in all three constants. The last three
// tables are common to every line, and full and partial own damage also share range_lookup8_0090.
const tariff_2008_line kTariff2008Partial = {
    70, range_lookup8_0262, range_lookup8_0119, range_lookup8_0106, range_lookup8_0222,
    range_lookup8_0230, range_lookup8_0299, range_lookup8_0303, range_lookup8_0159, range_lookup8_0164,
    range_lookup8_0169, T_Wohneigentum_faktor, range_lookup8_0113, range_lookup8_0090, range_lookup8_0127,
    range_lookup8_0122, range_lookup8_0123};

namespace {

// Multiplies strictly from left to right. Floating-point products can differ in their last bits
// when regrouped, so reordering a factor list may move a result across a cent boundary.
double times(double x, const model_run& r, std::initializer_list<model_var> factors) {
  for (model_var f : factors) x = x * r[f];
  return x;
}

// Turns a percentage into a factor: 15 gives (100 + 15) / 100 = 1.15, and -10 gives 0.9.
double sov(model_run& run, model_var surcharge, const char* rule) {
  return safe_divide(100 + run[surcharge], 100, rule, run.error());
}

// The keys are only checked here and not handed to the accessor, so a key left out of the list
// goes unchecked before the lookup.
bool look_up(model_run& run, model_var factor, accessor_fn accessor, std::initializer_list<model_var> keys) {
  if (!run.operands(keys)) return false;
  run.set(factor, run.look(accessor));
  return true;
}

// Stores one factor per rating feature in the run. The cover factor depends on the risk code for
// own damage but on the calendar year for liability, hence the two separate branches.
bool rating_factors(model_run& run, const tariff_2008_line& line) {
  const bool kh = is(line.sparte, 10);
  const bool vk = is(line.sparte, 20);
  if (!kh) {
    if (!look_up(run, V_FAKTOR_TARIFGRUPPE, line.tariff_group, {V_TARIFGRUPPE_NORK}) ||
        !look_up(run, V_FAKTOR_GARAGE, line.garage, {V_GARAGE}) ||
        !look_up(run, V_FAKTOR_DA, line.cover, {V_DA, V_WKZ})) {
      return false;
    }
    if (!run.operands({V_DA, V_FAKTOR_DA})) return false;
    // The deductible whose factor is 1; any code without a row gets 1 too.
    if (eq(run[V_FAKTOR_DA], 1) && !is(run[V_DA], vk ? 33 : 72)) {
      return run.reject(RC_PLAUSIBILITY, "Selbstbeteiligung wird nicht geboten");
    }
  } else if (!look_up(run, V_FAKTOR_TARIFGRUPPE, line.tariff_group, {V_TARIFGRUPPE_NORK}) ||
             !look_up(run, V_FAKTOR_GARAGE, line.garage, {V_GARAGE}) ||
             !look_up(run, V_FAKTOR_DA, line.cover, {V_DA, V_KALENDERJAHR})) {
    return false;
  }
  if (!look_up(run, V_FAKTOR_TKL_JKM, line.type_class_mileage, {V_FAHRLEISTUNG_NORK, V_TYPKLASSE}) ||
      !look_up(run, V_FAKTOR_REGIONALKLASSE, line.regional_class, {V_REGIONALKLASSE_MOD})) {
    return false;
  }
  if (!run.operands({V_NUTZERKREIS})) return false;
  const double circle = run[V_NUTZERKREIS];
  // Every circle other than 1 and 3 gets the highest factor, 1.22, including codes not foreseen
  // here.
  run.set(V_FAKTOR_NUTZERKREIS, is(circle, 1) ? 1 : is(circle, 3) ? 1.1 : 1.22);
  if (!run.operands({V_ALTER_VN, V_TARIFGENERATION})) return false;
  run.set(V_FAKTOR_VN, run.look(ge(run[V_TARIFGENERATION], 8) ? line.holder_age : line.holder_age_before_8));
  if (!look_up(run, V_FAKTOR_MITFAHRER, line.youngest, {V_ALTER_JUENGSTER_FAHRER}) ||
      !look_up(run, V_FAKTOR_MITFAHRER_M, line.youngest_male, {V_ALTER_JUeNGSTER_M})) {
    return false;
  }
  // Partial own damage looks up the factor for the youngest woman unconditionally. The other lines
  // do so only when the youngest man is at least 23; below that, V_FAKTOR_MITFAHRER_W keeps the
  // value the run already held, and it still enters the product.
  if (is(line.sparte, 70)) {
    if (!look_up(run, V_FAKTOR_MITFAHRER_W, line.youngest_female, {V_ALTER_JUeNGSTE_W})) return false;
  } else {
    if (!run.operands({V_ALTER_JUeNGSTER_M})) return false;
    if (ge(run[V_ALTER_JUeNGSTER_M], 23) &&
        !look_up(run, V_FAKTOR_MITFAHRER_W, line.youngest_female, {V_ALTER_JUeNGSTE_W})) {
      return false;
    }
  }
  return look_up(run, V_FAKTOR_WOHNEIGENTUM, line.home_ownership, {V_WOHNEIGENTUMSART}) &&
         look_up(run, V_FAKTOR_FZ_ALTER, line.vehicle_age, {V_KFZ_ALTER});
}

// Handles the discount first, so an inadmissible one is rejected before any contract factor is
// touched.
bool discount_and_special_contract(model_run& run, const tariff_2008_line& line) {
  const bool tk = is(line.sparte, 70);
  if (!run.operands({V_ZN_NACHLASS_EINGABE})) return false;
  // The input is a signed percentage: -15 gives 0.85. A positive input leaves the factor at 1 and
  // is rejected further down.
  run.set(V_ZN_NACHLASS_FAKTOR, (100 + run[V_ZN_NACHLASS_EINGABE]) * 0.01);
  if (gt(run[V_ZN_NACHLASS_EINGABE], 0)) run.set(V_ZN_NACHLASS_FAKTOR, 1);
  if (!run.operands({V_ZN_NACHLASS_EINGABE})) return false;
  // The limit itself is allowed: -20 passes with a factor of 0.8, while -21 is rejected.
  if (lt(run[V_ZN_NACHLASS_EINGABE], -20)) {
    return run.reject(RC_PLAUSIBILITY, tk ? "KT-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"
                                          : "KV-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt");
  }
  if (!run.operands({V_ZN_NACHLASS_EINGABE})) return false;
  if (gt(run[V_ZN_NACHLASS_EINGABE], 0)) {
    return run.reject(RC_PLAUSIBILITY, tk ? "KT-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"
                                          : "KV-Zuschlag f\xfcr Zweigniederlassung gibt es nicht");
  }

  if (!run.operands({V_SOV_VERTRAGSART})) return false;
  // Without a special contract the contract factors stay as earlier steps left them; they are not
  // reset to 1 here.
  if (!gt(run[V_SOV_VERTRAGSART], 0)) return true;
  if (is(line.sparte, 20)) {
    if (!run.operands({V_FAKTOR_GAP, V_ZUSCHLAG_SOV_GAP})) return false;
    // The surcharge replaces the gap factor only while that factor is still 1, so a gap factor
    // already in effect is neither overwritten nor compounded.
    if (is(run[V_FAKTOR_GAP], 1) && gt(run[V_ZUSCHLAG_SOV_GAP], 0)) {
      run.set(V_FAKTOR_GAP, sov(run, V_ZUSCHLAG_SOV_GAP, "Gap"));
    }
  } else if (tk) {
    run.set(V_FAKTOR_GAP, 1);
  }
  if (!run.operands({V_ZUSCHLAG_SOV_GELTUNGSBEREICH})) return false;
  run.set(V_FAKTOR_GELTUNGSBEREICH, gt(run[V_ZUSCHLAG_SOV_GELTUNGSBEREICH], 0)
                                        ? sov(run, V_ZUSCHLAG_SOV_GELTUNGSBEREICH, "Geltungsbereich")
                                        : 1);
  if (!run.operands({V_ZUSCHLAG_SOV_GEWINNBETEILIGUNG})) return false;
  const double share = run[V_ZUSCHLAG_SOV_GEWINNBETEILIGUNG];
  // Profit sharing may lower the premium as well as raise it, so both signs count: -5 gives 0.95.
  // The other surcharges here take effect only when positive.
  run.set(V_FAKTOR_GEWINNBETEILIGUNG,
          gt(share, 0) || lt(share, 0) ? sov(run, V_ZUSCHLAG_SOV_GEWINNBETEILIGUNG, "Gewinnbeteiligung") : 1);
  if (is(line.sparte, 10)) return true;
  if (!run.operands({V_SONDERZUBEHOeRWERT, V_ZUSCHLAG_SOV_SONDERAUFBAU})) return false;
  // The surcharge for special bodies applies only when the accessory value is 0; with a value
  // entered, the factor is 1.
  run.set(V_FAKTOR_SONDERAUFBAUTEN,
          gt(run[V_ZUSCHLAG_SOV_SONDERAUFBAU], 0) && eq(run[V_SONDERZUBEHOeRWERT], 0)
              ? sov(run, V_ZUSCHLAG_SOV_SONDERAUFBAU, "Sonderaufbau")
              : 1);
  return true;
}

}  // namespace

// Expects the drivers and rules steps to have run, as price_tariff_2008 arranges, because it
// multiplies by factors that this file does not set, such as V_FAKTOR_QUILMENKUNDE and
// V_FAKTOR_KBN.
bool tariff_2008_premium(model_run& run, const tariff_2008_line& line) {
  const bool kh = is(line.sparte, 10);
  const bool tk = is(line.sparte, 70);
  // Liability and full own damage: first inclusion of the bonus protection.
  if (!tk) {
    if (!run.operands({V_AENDERUNGSGRUND, V_KLAUSEL_RABATTSCHUTZ, V_SF_KLASSE})) return false;
    // The clause codes that count as bonus protection differ by line: 2 and 4 for liability, 3 and
    // 4 for full own damage. Only change reason 1 with an SF class below 40 is rejected.
    if (is(run[V_AENDERUNGSGRUND], 1) && lt(run[V_SF_KLASSE], 40) &&
        is_one_of(run[V_KLAUSEL_RABATTSCHUTZ], kh ? std::initializer_list<double>{2, 4}
                                                   : std::initializer_list<double>{3, 4})) {
      return run.reject(RC_PLAUSIBILITY, "Erstmaliger Einschlu\xdf Klausel Rabattschutz  ab SF1");
    }
  }
  if (!rating_factors(run, line) || !discount_and_special_contract(run, line)) return false;

  if (!run.operands({V_SPARTE})) return false;
  run.set(V_BASISWERT, run.look(line.base_value));
  if (!run.operands({V_BASISWERT})) return false;
  if (!gt(run[V_BASISWERT], 0)) {
    return run.reject(RC_PLAUSIBILITY, tk ? "Es konnte kein KH-Beitrag ermittelt werden"
                                          : "es konnte kein KH-Beitrag ermittelt werden");
  }

  if (!run.operands({V_WKZ})) return false;
  // Only risk code 112 computes the value before unit costs here. For other codes the next step
  // uses whatever V_BASISWERT_VOR_STUeCKKOSTEN already holds.
  if (is(run[V_WKZ], 112)) {
    // Own damage reads three of the factors anew from their tables.
    const double tariff_group = kh ? run[V_FAKTOR_TARIFGRUPPE] : run.look(line.tariff_group);
    const double garage = kh ? run[V_FAKTOR_GARAGE] : run.look(line.garage);
    const double home = kh ? run[V_FAKTOR_WOHNEIGENTUM] : run.look(line.home_ownership);
    double p = run[V_FAKTOR_DA] * tariff_group;
    p = p * run[V_FAKTOR_TKL_JKM] * run[V_FAKTOR_REGIONALKLASSE] * garage * run[V_FAKTOR_FZ_ALTER] * home;
    p = times(p, run,
              {V_FAKTOR_MITFAHRER, V_FAKTOR_MITFAHRER_M, V_FAKTOR_MITFAHRER_W, V_FAKTOR_NUTZERKREIS, V_FAKTOR_VN,
               V_FAKTOR_VN_HALTER});
    run.set(V_BASISWERT_VOR_STUeCKKOSTEN, run.look(line.base_value) * p);
  }

  if (!run.operands({V_ANTRIEBSART, V_BASISWERT_VOR_STUeCKKOSTEN, V_FAKTOR_QUILMENKUNDE, V_INKASSOART, V_SPARTE})) {
    return false;
  }
  // Unit costs join before the remaining factors and are therefore scaled with the rest: 200 plus
  // 30 under a discount factor of 0.9 gives 207, not 210.
  double x = (run.look(line.unit_costs) + run[V_BASISWERT_VOR_STUeCKKOSTEN]) * run[V_FAKTOR_QUILMENKUNDE];
  x = run.look(line.collection) * x;
  x = run.look(line.drive_type) * x;
  x = times(x, run, {V_ZN_NACHLASS_FAKTOR, V_FAKTOR_RABATTSCHUTZ, V_FAKTOR_GEWINNBETEILIGUNG, V_FAKTOR_GELTUNGSBEREICH});
  if (kh) {
    x = times(x, run, {V_FAKTOR_KBN, V_FAKTOR_TARIFNIVEU_AeNDERUNGEN});
  } else {
    x = times(x, run,
              {V_FAKTOR_HOeHERWERTIGES_FZG, V_FAKTOR_GAP, V_FAKTOR_SONDERAUFBAUTEN, V_FAKTOR_TARIFNIVEU_AeNDERUNGEN,
               V_FAKTOR_KBN});
    if (tk) x = x * run[V_FAKTOR_ANPASSUNG];
    // The additional premium comes after all factors, so no discount or surcharge changes it, but
    // it is still included in the rounding.
    x = x + run[V_ZUSATZBEITRAG];
  }
  run.set(V_BASISWERT_NACH_STUeCKKOSTEN, round_half_up(2, x, run.error()));
  run.set(V_BEITRAG, run[V_BASISWERT_NACH_STUeCKKOSTEN]);
  return true;
}

// Drivers and rules must succeed before any line is priced. A line code other than 10, 20 or 70
// returns true without a premium being set here.
bool price_tariff_2008(model_run& run) {
  if (!tariff_2008_drivers(run) || !tariff_2008_rules(run)) return false;
  if (!run.operands({V_SPARTE})) return false;
  if (is(run[V_SPARTE], 10) && !tariff_2008_premium(run, kTariff2008Liability)) return false;
  if (!run.operands({V_SPARTE})) return false;
  if (is(run[V_SPARTE], 20) && !tariff_2008_premium(run, kTariff2008Full)) return false;
  if (!run.operands({V_SPARTE})) return false;
  if (is(run[V_SPARTE], 70) && !tariff_2008_premium(run, kTariff2008Partial)) return false;
  return true;
}
