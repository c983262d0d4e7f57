// Premium adjustment by calendar year, entry and shared forms: the block
// runs for generations up to 8, change reasons 28 and 999, years from 2010;
// it derives the previous year's premium and runs the statements of one year.
#include "tariff_gen8/premium_adjustment.h"

#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/model_blocks.h"

// Folds the factors from the last to the first, dividing by 100 at each step so that x stays a
// plain ratio. Factors 10 and 20 give 1.2, then 110 * 1.2 / 100 = 1.32, returned as 32 percent.
// The list must hold at least one factor, because a[k - 1] is read before the loop.
double percentage_product(model_run& run, std::initializer_list<accessor_fn> factors, const char* rule) {
  const accessor_fn* a = factors.begin();
  std::size_t k = factors.size();
  double x = safe_divide(run.look(a[k - 1]) + 100, 100, rule, run.error());
  while (--k > 0) x = safe_divide((run.look(a[k - 1]) + 100) * x, 100, rule, run.error());
  return (x - 1) * 100;
}

// The cap is looked up before `allowed` is tested, so the table is read even where the cap cannot
// apply.
double table_cap(model_run& run, accessor_fn cap, double f, bool allowed) {
  const double c = run.look(cap);
  return gt(c, 0) && lt(c, f) && allowed ? c : f;
}

double fixed_cap(double k, double f) { return gt(f, k) ? k : f; }

// The rate is stored before the second operand check because that check names it. Base 500, rate
// 80 and condition 5 give 1.05 * 500 * 80 / 100 = 420.
bool previous_year_premium(model_run& run, accessor_fn rate) {
  if (!run.operands({V_SF_KLASSEN_KEY, V_SFKLASSE_VJ})) return false;
  run.set(V_BEITRAGSSATZ_VJ, run.look(rate));
  if (!run.operands({V_BASISBEITRAG_VJ, V_BEITRAGSSATZ_VJ, V_DKO_ANPASSUNGSKONDITION_EINGABE_VJ})) return false;
  static constexpr const char* kRule = "Vorjahresbeitrag_ermitteln";
  const double e = run[V_DKO_ANPASSUNGSKONDITION_EINGABE_VJ];
  const double product = safe_divide(100 + e, 100, kRule, run.error()) * run[V_BASISBEITRAG_VJ] *
                         run[V_BEITRAGSSATZ_VJ];
  run.set(V_BASISANPASSUNGSBEITRAG_VJ, safe_divide(product, 100, kRule, run.error()));
  return true;
}

double combine_with_previous_year(model_run& run, const char* rule) {
  const double a = run[V_DKO_ANPASSUNGSKONDITION_AUSGABE];
  const double e = run[V_DKO_ANPASSUNGSKONDITION_EINGABE_VJ];
  double t = a;
  // Percentages compound rather than add: a = 5 and e = 10 give 1.05 * 110 / 100 = 1.155, hence
  // 15.5. An uncombined a is still rounded below.
  if (!(eq(e, 0) || is(e, 999) || is(a, 999))) {
    t = safe_divide(safe_divide(100 + a, 100, rule, run.error()) * (100 + e), 100, rule, run.error()) * 100 - 100;
  }
  return round_half_up(4, t, run.error());
}

bool adjust_premium_by_year(model_run& run) {
  if (!run.operands({V_AENDERUNGSGRUND, V_KALENDERJAHR, V_TARIFGENERATION})) return false;
  // Outside this scope the result is true, meaning nothing to do; false tells the caller to stop.
  if (!(le(run[V_TARIFGENERATION], 8) && ge(run[V_KALENDERJAHR], 2010) &&
        is_one_of(run[V_AENDERUNGSGRUND], {28, 999}))) {
    return true;
  }

  if (!run.operands({V_KALENDERJAHR, V_TARIF, V_TARIFGENERATION, V_WKZ})) return false;
  if (is_one_of(run[V_WKZ], {3, 127, 451}) &&
      (le(run[V_TARIFGENERATION], 6) || (is(run[V_TARIF], 2004) && ge(run[V_KALENDERJAHR], 2013)))) {
    if (!run.operands({V_ANZ_SCHAEDEN_VJ, V_KALENDERJAHR, V_SFKLASSE_VJ, V_SF_KLASSE})) return false;
    // Tests the previous class before it is folded below. Class 50 falling to 10 in 2012 with one
    // claim resets the count to 0.
    const bool reset = ge(run[V_SFKLASSE_VJ], 50) && lt(run[V_SF_KLASSE], 50) &&
                       is_one_of(run[V_KALENDERJAHR], {2011, 2012, 2013}) && gt(run[V_ANZ_SCHAEDEN_VJ], 0);
    run.set(V_ANZ_SCHAEDEN_VJ, reset ? 0 : run[V_ANZ_SCHAEDEN_VJ]);
  }

  if (!run.operands({V_SFKLASSE_VJ})) return false;
  run.set(V_SFKLASSE_VJ, fold_no_claims_class(run[V_SFKLASSE_VJ]));

  if (!previous_year_premium(run, range_lookup8_0093)) return false;

  // The year blocks run in ascending order, and the first false stops the rest.
  return adjust_2010_to_2013(run) && adjust_2014_to_2016(run) && adjust_2017_to_2019(run);
}
