// Premium adjustment for the calendar years 2017 to 2019: each year bounds
// the adjustment its own way (2017 cap, floor and claims surcharge; 2018 a
// percentage by base premium and claims surcharge; 2019 a minimum of 3 %, a
// cap and a claims surcharge; other vehicles 2.5 % or 6.6 % in 2019).
#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/premium_adjustment.h"

double apply_claims_surcharge_2017(model_run& run, double x, accessor_fn surcharge, const char* rule) {
  const double regional = safe_divide(100 + run[V_FAKTOR_REG_TYP_ANPASSUNG], 100, rule, run.error());
  const double y = safe_divide((run.look(surcharge) + 100) * regional, 100, rule, run.error());
  return (safe_divide((x + 100) * y, 100, rule, run.error()) - 1) * 100;
}

// The minimum is decided before the cap is looked up, so f = 2 gives 3 and cannot cause a lookup
// miss. From 3 upwards the cap wins when it is lower: f = 10 with a cap of 8 gives 8.
double minimum_and_cap_2019(model_run& run, double f, accessor_fn cap) {
  if (lt(f, 3)) return 3;
  const double c = run.look(cap);
  return lt(c, f) ? c : f;
}

namespace {

void set_a(model_run& run, double a) { run.set(V_DKO_ANPASSUNGSKONDITION_AUSGABE, a); }

// The key variables of the passenger-car factors of each year and line.
constexpr std::initializer_list<model_var> kCarLiability2017 = {V_BAP, V_FAHRLEISTUNG_NORK, V_KALENDERJAHR, V_SPARTE,
                                                                V_WKZ_NORK};
// These lists go to operands() before the factors are looked up, so a key variable that has not
// been computed ends the calculation with a report. A new lookup key has to be added to the
// matching list as well.
constexpr std::initializer_list<model_var> kCarFull2017 = {V_BAP, V_FAHRLEISTUNG_NORK, V_KALENDERJAHR, V_SPARTE};
constexpr std::initializer_list<model_var> kCarLiability2019 = {
    V_ALTER_VN, V_FAHRLEISTUNG_NORK, V_KALENDERJAHR, V_REGIONALKLASSE_MOD, V_SF_KLASSE_KH,
    V_TARIFGRUPPE_NORK, V_TYPKLASSE, V_WKZ_NORK, V_ZN_NACHLASS_EINGABE};
constexpr std::initializer_list<model_var> kCarFull2019 = {V_ALTER_VN, V_ANZ_VERTRAeGE_KBN, V_FAHRLEISTUNG_NORK,
                                                           V_KALENDERJAHR, V_TYPKLASSE, V_WKZ_NORK};

// Returns false only when an operand check fails. Cars (112) get a factor product that is capped
// or raised to a floor and then surcharged; other vehicles take their product unbounded.
bool year_2017(model_run& run, bool liability) {
  if (!run.operands({V_WKZ_NORK})) return false;
  const double wkz_nork = run[V_WKZ_NORK];
  if (is(wkz_nork, 112)) {
    if (!run.operands(liability ? kCarLiability2017 : kCarFull2017)) return false;
    const double f = liability ? percentage_product(run, {range_lookup8_0278, range_lookup8_0131}, "PKW_KH_Anpassung")
                               : percentage_product(run, {range_lookup8_0280, range_lookup8_0132}, "PKW_VK_Anpassung");
    run.set(V_FAKTOR_VOR_KAPPUNG, f);
    // Zero is neutral here because apply_claims_surcharge_2017 computes (100 + value) / 100. In
    // year_2018 the same variable multiplies directly, so its neutral value there is 1.
    run.set(V_FAKTOR_REG_TYP_ANPASSUNG, 0);
    if (!run.operands({V_ANZ_SCHAEDEN_VJ, V_BAP, V_BASISBEITRAG_VJ, V_FAKTOR_REG_TYP_ANPASSUNG,
                       V_FAKTOR_VOR_KAPPUNG, V_KALENDERJAHR})) {
      return false;
    }
    const char* rule = liability ? "KH_Anpassung_kappen" : "VK_Anpassung_kappen";
    const accessor_fn cap = liability ? range_lookup8_0054 : range_lookup8_0055;
    const accessor_fn floor = liability ? range_lookup8_0058 : range_lookup8_0059;
    const accessor_fn surcharge = liability ? range_lookup8_0085 : range_lookup8_0086;
    const double c = run.look(cap);
    double x;
    // A cap binds only if it is positive, below f, and V_BAP is not 3. The floor is looked up only
    // when the cap does not bind, so a capped value is never raised again. With f = 12, a cap of 8
    // gives 8; a cap of 0 with a floor of 5 keeps 12; f = 2 with that floor gives 5.
    if (gt(c, 0) && lt(c, f) && !is(run[V_BAP], 3)) {
      x = c;
    } else {
      const double g = run.look(floor);
      x = gt(g, f) ? g : f;
    }
    // The surcharge comes after the bounds, so the final adjustment may lie above the cap.
    set_a(run, apply_claims_surcharge_2017(run, x, surcharge, rule));
    return true;
  }
  if (!run.operands({V_WKZ_NORK})) return false;
  // These vehicles succeed without an adjustment being set here, so the output variable keeps the
  // value it had. The 112 in the list has already returned above.
  if (is_one_of(wkz_nork, {5, 6, 7, 8, 9, 11, 112})) return true;
  if (!run.operands({V_ANZ_SCHAEDEN_VJ, V_BAP, V_KALENDERJAHR})) return false;
  const double f = liability ? percentage_product(run, {range_lookup8_0279, range_lookup8_0175}, "Nicht_PKW_Anpassung")
                             : percentage_product(run, {range_lookup8_0204, range_lookup8_0281}, "Nicht_PKW_Anpassung");
  run.set(V_FAKTOR_VOR_KAPPUNG, f);
  set_a(run, f);
  return true;
}

// Works with ratios instead of percentages until the output is set, and applies neither cap nor
// floor.
bool year_2018(model_run& run, bool liability) {
  if (!run.operands({V_WKZ_NORK})) return false;
  const double wkz_nork = run[V_WKZ_NORK];
  if (is(wkz_nork, 112)) {
    if (!run.operands({V_ANZ_SCHAEDEN_VJ, V_KALENDERJAHR})) return false;
    const double s = run.look(liability ? range_lookup8_0087 : range_lookup8_0088);
    // Turns the surcharge percentage into a ratio: s = 20 gives 1.2.
    const double f = safe_divide(s + 100, 100, liability ? "PKW_KH_Anpassung" : "PKW_VK_Anpassung", run.error());
    run.set(V_FAKTOR_VOR_KAPPUNG, f);   // a ratio in this year
    run.set(V_FAKTOR_REG_TYP_ANPASSUNG, 1);
    if (!run.operands({V_BASISBEITRAG_VJ, V_FAKTOR_REG_TYP_ANPASSUNG, V_FAKTOR_VOR_KAPPUNG})) return false;
    const double ratio = f * run[V_FAKTOR_REG_TYP_ANPASSUNG];
    const double p = run.look(liability ? range_lookup8_0060 : range_lookup8_0061);
    const char* rule = liability ? "KH_Anpassung_kappen" : "VK_Anpassung_kappen";
    // Compounds the percentage by base premium with the ratio and turns the result back into a
    // percentage: p = 5 and ratio 1.2 give (105 * 1.2 / 100 - 1) * 100 = 26.
    set_a(run, (safe_divide((p + 100) * ratio, 100, rule, run.error()) - 1) * 100);
    return true;
  }
  if (!run.operands({V_WKZ_NORK})) return false;
  if (is_one_of(wkz_nork, {5, 6, 7, 8, 9, 11, 112})) return true;
  if (!run.operands({V_ANZ_SCHAEDEN_VJ, V_KALENDERJAHR})) return false;
  const double s = run.look(liability ? range_lookup8_0176 : range_lookup8_0177);
  const double f = safe_divide(s + 100, 100, "Nicht_PKW_Anpassung", run.error());
  run.set(V_FAKTOR_VOR_KAPPUNG, f);
  // The output is a percentage, so 1.2 becomes 20, while V_FAKTOR_VOR_KAPPUNG keeps the ratio.
  set_a(run, (f - 1) * 100);
  return true;
}

bool year_2019(model_run& run, bool liability) {
  if (!run.operands({V_WKZ_NORK})) return false;
  const double wkz_nork = run[V_WKZ_NORK];
  if (is(wkz_nork, 112)) {
    if (!run.operands(liability ? kCarLiability2019 : kCarFull2019)) return false;
    const double f =
        liability ? percentage_product(run,
                                       {range_lookup8_0134, range_lookup8_0242, range_lookup8_0265, range_lookup8_0343,
                                        range_lookup8_0234, range_lookup8_0272, range_lookup8_0286},
                                       "PKW_KH_Anpassung")
                  : percentage_product(run, {range_lookup8_0149, range_lookup8_0135, range_lookup8_0273, range_lookup8_0287},
                                       "PKW_VK_Anpassung");
    run.set(V_FAKTOR_VOR_KAPPUNG, f);
    if (!run.operands({V_BASISANPASSUNGSBEITRAG_VJ, V_FAKTOR_VOR_KAPPUNG})) return false;
    // The bounded value is stored first because the surcharge step below reads it back from the
    // output variable as its base.
    set_a(run, minimum_and_cap_2019(run, f, liability ? range_lookup8_0056 : range_lookup8_0057));
    if (!run.operands({V_ANZ_SCHAEDEN_VJ, V_DKO_ANPASSUNGSKONDITION_AUSGABE, V_KALENDERJAHR})) return false;
    const double s = run.look(liability ? range_lookup8_0235 : range_lookup8_0236);
    // Without a surcharge the bounded value stands as it is. Otherwise both are compounded, after
    // the cap: a bounded 5 and s = 10 give (1.1 * 1.05 - 1) * 100 = 15.5.
    if (!eq(s, 0)) {
      const char* rule = liability ? "PKW_KH_Schaden" : "PKW_VK_Schaden";
      const double a = safe_divide(100 + run[V_DKO_ANPASSUNGSKONDITION_AUSGABE], 100, rule, run.error());
      set_a(run, (safe_divide(s + 100, 100, rule, run.error()) * a - 1) * 100);
    }
    return true;
  }
  if (!run.operands({V_WKZ_NORK})) return false;
  if (is_one_of(wkz_nork, {5, 6, 7, 8, 9, 11, 112, 115, 116, 117})) return true;
  if (!run.operands({V_ANZ_SCHAEDEN_VJ})) return false;
  // Other vehicles get a fixed percentage by previous claims: none gives 2.5, one or more gives
  // 6.6. No table is read and V_FAKTOR_VOR_KAPPUNG is not set on this path.
  set_a(run, lt(run[V_ANZ_SCHAEDEN_VJ], 1) ? 2.5 : 6.6);
  return true;
}

}  // namespace

// Walks the year table until V_KALENDERJAHR matches, runs that single year and returns. For a
// calendar year outside the table it returns true and sets nothing, so the calculation goes on.
bool adjust_2017_to_2019(model_run& run) {
  const struct {
    double year;
    accessor_fn rate;
    bool (*line)(model_run&, bool);
  } years[] = {{2017, range_lookup8_0097, year_2017}, {2018, range_lookup8_0098, year_2018},
               {2019, range_lookup8_0099, year_2019}};
  for (const auto& y : years) {
    if (!run.operands({V_AENDERUNGSGRUND, V_KALENDERJAHR})) return false;
    if (!is(run[V_KALENDERJAHR], y.year)) continue;
    if (!previous_year_premium(run, y.rate)) return false;
    if (!run.operands({V_SPARTE})) return false;
    // The flag selects the liability tables for V_SPARTE 10 and the other set for 20. Any other
    // line skips both calls and goes straight to closing the year.
    if (is(run[V_SPARTE], 10) && !y.line(run, true)) return false;
    if (!run.operands({V_SPARTE})) return false;
    if (is(run[V_SPARTE], 20) && !y.line(run, false)) return false;
    return close_adjustment_year(run);
  }
  return true;
}
