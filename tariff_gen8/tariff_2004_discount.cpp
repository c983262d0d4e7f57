// Tariff 2004, shared by its three lines of business: the risk keys of a
// line (risk code 998, surcharge, translated code, risk measure class) and
// the branch-office discount sequence: the multiplicative discount/surcharge
// factor F, the same product without the discount G, their floors, the
// discount actually granted and the capped 2009 adjustment.
#include "tariff_gen8/tariff_2004.h"

#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"

// The steps build on V_WKZ: 998 may replace it first, the surcharge is read next, then the code is
// translated, and the risk measure is looked up last.
bool tariff_2004_risk_keys(model_run& run, const risk_key_tables& t) {
  if (!run.operands({V_BAP, V_DA, V_TARIFGENERATION_NORK, V_WAGNISSTAeRKE_NORK, V_WKZ, V_WKZ_NORK})) return false;
  // Generation 4 with a risk measure of 57 gives 998. At 58 the code stays, unless V_BAP is 1 and
  // the generation is at least 5.
  if (is(run[V_WKZ_NORK], 62) && is_one_of(run[V_DA], {14, 13, 34, 72}) &&
      ((is(run[V_BAP], 1) && ge(run[V_TARIFGENERATION_NORK], 5)) || le(run[V_WAGNISSTAeRKE_NORK], 57))) {
    run.set(V_WKZ, 998);
  }

  // The surcharge belongs to the code before its translation.
  if (!run.operands({V_TARIFGENERATION_NORK, V_WKZ, V_WKZ_2007})) return false;
  // 999 in V_WKZ_2007 means that there is no 2007 translation. The choice is made once, so
  // surcharge, code and measure come from the same set of tables.
  const bool case_2007 = !is(run[V_WKZ_2007], 999) && ge(run[V_TARIFGENERATION_NORK], 5);
  run.set(V_ZUSCHLAG, run.look(case_2007 ? t.surcharge_2007 : t.surcharge));

  if (!run.operands({V_TARIFGENERATION_NORK, V_WKZ, V_WKZ_2007})) return false;
  const double translated = run.look(case_2007 ? t.code_2007 : t.code);
  // 999 marks a code without translation, which is kept.
  if (!eq(translated, 999)) run.set(V_WKZ, translated);

  if (!run.operands({V_SPARTE, V_TARIFGENERATION_NORK, V_WAGNISSTAeRKE_NORK, V_WKZ, V_WKZ_2007})) return false;
  run.set(V_WAGNISSTAeRKE, run.look(case_2007 ? Wagnisstaerke_Gewerbe_2007_10_faktor : t.measure));

  if (!run.operands({V_WAGNISSTAeRKE, V_WAGNISSTAeRKE_NORK})) return false;
  // A missing risk measure is an error only if the table gave a class for the code; with class 999
  // none is needed.
  if (le(run[V_WAGNISSTAeRKE_NORK], 0) && !is(run[V_WAGNISSTAeRKE], 999)) {
    return run.reject(RC_PLAUSIBILITY, t.measure_text);
  }
  return true;
}

namespace {

// Eight factors are multiplied first, then the discount if wanted, then V_FAKTOR_WOHNEIGENTUM.
// Floating-point products depend on this order in their last digits, so rearranging it can shift a
// comparison with a floor.
double nine_factors(const model_run& r, double with_discount, bool include_discount) {
  double x = r[V_FAKTOR_VN] * r[V_FAKTOR_QUILMENKUNDE] * r[V_FAKTOR_KBN] * r[V_FAKTOR_SFR_ZUSATZRABATT] *
             r[V_FAKTOR_ZWEITWAGEN] * r[V_FAKTOR_VN_HALTER] * r[V_FAKTOR_IU] * r[V_FAKTOR_ZAHLWEISE];
  if (include_discount) x = x * with_discount;
  return x * r[V_FAKTOR_WOHNEIGENTUM];
}

// Names the factors read by nine_factors for the operand checks, so a change to one needs the same
// change in the other.
#define NINE_FACTORS                                                                                  \
  V_FAKTOR_IU, V_FAKTOR_KBN, V_FAKTOR_QUILMENKUNDE, V_FAKTOR_SFR_ZUSATZRABATT, V_FAKTOR_VN,            \
      V_FAKTOR_VN_HALTER, V_FAKTOR_WOHNEIGENTUM, V_FAKTOR_ZAHLWEISE, V_FAKTOR_ZWEITWAGEN

// Floor of F. Liability asks for the calendar year in its first and fourth
// rows; own damage does not.
double floor_f(const model_run& r, bool liability, double f) {
  const double tg = r[V_TARIFGENERATION];
  const double year = r[V_KALENDERJAHR];
  if (ge(tg, 4) && (!liability || ge(year, 2006)) && lt(f, 0.56)) return 0.56;
  if (ge(tg, 2) && lt(f, 0.55) && ge(year, 2005)) return 0.55;
  // Returns early to keep values from 0.55 up to 0.65 away from the older floor below: in
  // generation 3 and year 2005, 0.50 becomes 0.55 but 0.60 stays 0.60.
  if (ge(tg, 2) && lt(f, 0.65) && ge(year, 2005)) return f;
  // In generation 1 and year 2007, 0.60 stays for liability but rises to 0.65 for own damage.
  if (liability ? (ge(tg, 0) && lt(f, 0.65) && le(year, 2006)) : lt(f, 0.65)) return 0.65;
  return f;
}

// Floor of G, the product without the discount, with F already floored.
double floor_g(const model_run& r, bool liability, double f, double g) {
  const double tg = r[V_TARIFGENERATION];
  const double year = r[V_KALENDERJAHR];
  const double zn = r[V_ZN_NACHLASS_EINGABE];
  // Without a discount entry G equals the floored F, so the two compare as equal later.
  if (ge(tg, 2) && ge(zn, 0)) return f;
  if (ge(tg, 4) && (!liability || ge(year, 2006)) && lt(zn, 0) && lt(g, 0.56)) return 0.56;
  if (ge(tg, 2) && lt(zn, 0) && lt(g, 0.55) && ge(year, 2005)) return 0.55;
  if (ge(tg, 2) && lt(g, 0.65) && ge(year, 2005)) return g;
  if (lt(g, 0.65)) return 0.65;
  return g;
}

}  // namespace

// Builds F and G, raises both to their floors and derives the granted discount from their ratio.
// For own damage in generation 4, G = 0.66 and a discount factor of 0.8 give F = 0.528, raised to
// 0.56; 1 - 0.56 / 0.66 then yields -15.151 as the discount granted.
bool tariff_2004_discount(model_run& run, const discount_line& line) {
  const bool liability = line.line == line_2004::liability;
  if (!run.operands({NINE_FACTORS, V_ZN_NACHLASS_FAKTOR})) return false;
  run.set(V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, nine_factors(run, run[V_ZN_NACHLASS_FAKTOR], true));

  if (!run.operands({NINE_FACTORS, V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_ZN_NACHLASS_EINGABE})) return false;
  // Only a negative entry is taken out of the product; otherwise G starts as a copy of F.
  run.set(V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_OHNE_ZN, lt(run[V_ZN_NACHLASS_EINGABE], 0)
                                                           ? nine_factors(run, 1, false)
                                                           : run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG]);

  if (!run.operands({V_WKZ, V_ZN_NACHLASS_EINGABE})) return false;
  // 998 can come from tariff_2004_risk_keys, so the risk keys must be settled before this test.
  if (is_one_of(run[V_WKZ], {115, 117, 998}) && lt(run[V_ZN_NACHLASS_EINGABE], 0)) {
    return run.reject(RC_PLAUSIBILITY, line.no_discount_text);
  }

  if (!run.operands({V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG})) return false;
  // Kept before the floors apply, so that the output rules below can tell whether a floor changed
  // F.
  run.set(V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_ORIGINAL, run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG]);

  // Neither F nor G is rounded: both keep the exact product or floor value.
  if (!run.operands({V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_KALENDERJAHR, V_TARIFGENERATION})) return false;
  // F is floored before G because floor_g may return the floored F.
  run.set(V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, floor_f(run, liability, run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG]));
  if (!run.operands({V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_OHNE_ZN,
                     V_KALENDERJAHR, V_TARIFGENERATION, V_ZN_NACHLASS_EINGABE})) {
    return false;
  }
  run.set(V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_OHNE_ZN,
          floor_g(run, liability, run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG],
                  run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_OHNE_ZN]));

  const double f = run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG];
  const double g = run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_OHNE_ZN];
  // Subtracting 0.0005 before the half-up rounding cuts the percentage to
  // three decimals (6.6667 gives 6.666). G is at least 0.55 here.
  if (!run.operands({V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_OHNE_ZN,
                     V_ZN_NACHLASS_FAKTOR})) {
    return false;
  }
  if (lt(run[V_ZN_NACHLASS_FAKTOR], 1)) {
    const double ratio = safe_divide(f, g, "ZN_Ausgabe", run.error());
    run.set(V_ZN_NACHLASS_ERMITTELT, -1 * round_half_up(3, (1 - ratio) * 100 - 0.0005, run.error()));
  } else {
    run.set(V_ZN_NACHLASS_ERMITTELT, 0);
  }

  if (!run.operands({V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_OHNE_ZN,
                     V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_ORIGINAL, V_ZN_NACHLASS_AUSGABE, V_ZN_NACHLASS_EINGABE,
                     V_ZN_NACHLASS_ERMITTELT, V_ZN_NACHLASS_FAKTOR})) {
    return false;
  }
  const double granted = run[V_ZN_NACHLASS_ERMITTELT];
  const double zn = run[V_ZN_NACHLASS_EINGABE];
  double output = run[V_ZN_NACHLASS_AUSGABE];
  // The order of the cases decides. 999 is put out when the granted discount equals the entry or
  // no floor changed F. If floors brought F and G to the same value, for example both to 0.56, a
  // negative entry yields 0 because nothing of the discount is left. When no case applies, the
  // delivered V_ZN_NACHLASS_AUSGABE is kept, which is why it is among the operands.
  if (eq(granted, zn)) {
    output = 999;
  } else if (eq(f, g) && lt(zn, 0)) {
    output = 0;
  } else if (eq(f, run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG_ORIGINAL])) {
    output = 999;
  } else if (eq(f, g)) {
    output = 999;
  } else if (lt(run[V_ZN_NACHLASS_FAKTOR], 1)) {
    output = granted;
  }
  run.set(V_ZN_NACHLASS_AUSGABE, round_half_up(3, output, run.error()));

  if (!run.operands({V_KALENDERJAHR, V_SPARTE, V_TARIF, V_TARIFGENERATION_NORK, V_WKZ_NORK, V_ZN_NACHLASS_FAKTOR})) {
    return false;
  }
  run.set(V_FAKTOR_ZN_ANPASSUNG_2009, run.look(line.adjustment_2009));
  if (!run.operands({V_FAKTOR_ANPASSUNG_2009, V_FAKTOR_ZN_ANPASSUNG_2009})) return false;
  // The result overwrites its own first factor, so a second run would apply the adjustment twice.
  // The cap works upwards only: 1.05 * 1.08 = 1.134 becomes 1.1, while 0.95 stays.
  const double adjusted = run[V_FAKTOR_ANPASSUNG_2009] * run[V_FAKTOR_ZN_ANPASSUNG_2009];
  run.set(V_FAKTOR_ANPASSUNG_2009, gt(adjusted, 1.1) ? 1.1 : adjusted);
  return true;
}
