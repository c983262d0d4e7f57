// Premium adjustment for the calendar years 2010 to 2013: passenger cars of
// liability and full own damage by a capped percentage product, other
// vehicles by per-year values, line 70 for 2010 to 2012 only.
#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/premium_adjustment.h"

namespace {

// Computes the adjustment output for years before 2014 and leaves later years untouched.
// adjust_2010_to_2013 runs one block per value of V_SPARTE (10, 20, 70), and all of them write the
// same output variable through set_a, so the last statement that applies decides the value.
// Passenger cars go through a percentage product and a cap, other vehicles through liability_value
// or full_cover_value with a set of lookups chosen by vehicle code. A closing step then replaces
// that value or combines it with the previous year's. Each stage first asks run.operands for its
// inputs, and a false there ends the function at once, keeping what was already written.
const std::initializer_list<double> kList1 = {1, 3, 12, 16, 18, 22, 26, 28, 30, 31, 115, 116, 117, 127, 451, 452, 453};
// 112 has to be in this list: in_list2 is then true for it, so the second statement of the
// liability and full cover blocks doesn't overwrite the capped car result.
const std::initializer_list<double> kList2Extra = {112, 702, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713, 716, 722,
                                                   781, 782, 783, 784, 785, 793, 821, 822, 823, 824, 825, 826, 827, 828};
const std::initializer_list<double> kList3 = {1, 3, 12, 16, 18, 22, 26, 28, 30, 31, 61, 62, 115, 116, 117, 127, 172, 717};

void set_a(model_run& run, double a) { run.set(V_DKO_ANPASSUNGSKONDITION_AUSGABE, a); }

// The per-year values of vehicles other than passenger cars.
struct year_values {
  accessor_fn year_2010;
  accessor_fn rate_2011;            // liability: multiplied with claims_2011
  accessor_fn claims_2011;
  accessor_fn year_2013;            // liability only
};

// The tests run from special to general, and what none of them catches gives 999: 2010 with
// generation 7 or above, for example, or 2009. In 2012 a positive lookup gives 15 even when there
// are claims; without it claims give 7, and otherwise the result is 2.
double liability_value(model_run& run, const year_values& v) {
  const double year = run[V_KALENDERJAHR];
  if (is(year, 2010) && lt(run[V_TARIFGENERATION], 7)) return run.look(v.year_2010);
  if (is(year, 2011)) {
    // Held in a variable so that the rate is looked up before the claims value; within one product
    // C++ leaves the order of the two calls open.
    const double rate = run.look(v.rate_2011);
    return rate * run.look(v.claims_2011);
  }
  if (is(year, 2012) && gt(run.look(range_lookup8_0282), 0)) return 15;
  if (is(year, 2012) && gt(run[V_ANZ_SCHAEDEN_VJ], 0)) return 7;
  if (is(year, 2012)) return 2;
  if (is(year, 2013)) return run.look(v.year_2013);
  return 999;
}

// Differs from liability_value in 2011, where the claims value is taken without a rate, and in
// 2013, where constants replace the lookup. It never reads rate_2011 or year_2013, which is why
// its callers may pass nullptr for them; liability_value would call them.
double full_cover_value(model_run& run, const year_values& v) {
  const double year = run[V_KALENDERJAHR];
  if (is(year, 2010) && lt(run[V_TARIFGENERATION], 7)) return run.look(v.year_2010);
  if (is(year, 2011)) return run.look(v.claims_2011);
  if (is(year, 2012) && gt(run.look(range_lookup8_0282), 0)) return 15;
  if (is(year, 2012) && gt(run[V_ANZ_SCHAEDEN_VJ], 0)) return 7;
  if (is(year, 2012)) return 2;
  if (is(year, 2013) && gt(run[V_ANZ_SCHAEDEN_VJ], 0)) return 14.45;
  if (is(year, 2013)) return 9;
  return 999;
}

bool in_list2(double wkz) { return is_one_of(wkz, kList1) || is_one_of(wkz, kList2Extra); }

constexpr std::initializer_list<model_var> kOtherOperands = {
    V_ANZ_SCHAEDEN_VJ, V_DECKUNG_KASKO, V_KALENDERJAHR, V_TARIFGENERATION, V_WKZ_NORK};

}  // namespace

// Returns false only when run.operands refuses; true also covers the years from 2014 on, where
// nothing is written. There is no lower bound, so a year before 2010 runs through the blocks as
// well.
bool adjust_2010_to_2013(model_run& run) {
  if (!run.operands({V_AENDERUNGSGRUND, V_KALENDERJAHR})) return false;
  if (!lt(run[V_KALENDERJAHR], 2014)) return true;
  const double wkz_nork = run[V_WKZ_NORK];

  if (!run.operands({V_SPARTE})) return false;
  if (is(run[V_SPARTE], 10)) {
    if (!run.operands({V_WKZ})) return false;
    if (is(run[V_WKZ], 112)) {
      if (!run.operands({V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_ANZ_VERTRAeGE_KBN, V_DECKUNG_KASKO, V_FAHRLEISTUNG_NORK,
                         V_INKASSOART, V_KALENDERJAHR, V_MITGLIEDSART, V_SF_KLASSE, V_SPARTE, V_TARIF,
                         V_TARIFGENERATION, V_TARIFGENERATION_NORK, V_TARIFGRUPPE_NORK, V_WKZ, V_WKZ_NORK,
                         V_WOHNEIGENTUMSART, V_ZAHLWEISE_NORK, V_ZN_NACHLASS_EINGABE})) {
        return false;
      }
      const double f = percentage_product(
          run,
          {range_lookup8_0145, range_lookup8_0150, range_lookup8_0331, range_lookup8_0124, range_lookup8_0271,
           range_lookup8_0045, range_lookup8_0044, range_lookup8_0042, range_lookup8_0137, range_lookup8_0244,
           range_lookup8_0324, range_lookup8_0289},
          "Einzel_Anpassung");
      // Stored before the next operands call, which names this variable among its inputs.
      run.set(V_FAKTOR_VOR_KAPPUNG, f);
      if (!run.operands({V_BASISANPASSUNGSBEITRAG_VJ, V_DECKUNG_KASKO, V_FAKTOR_VOR_KAPPUNG, V_KALENDERJAHR,
                         V_SPARTE, V_TARIF, V_TARIFGENERATION, V_WKZ_NORK})) {
        return false;
      }
      const double scale = run.look(range_lookup8_0101);
      // The scale is applied after table_cap, so the cap doesn't limit the scaled value. The full
      // cover block has no such factor.
      set_a(run, scale * table_cap(run, range_lookup8_0048, f));
    }
    if (!run.operands(kOtherOperands)) return false;
    // Code 451 takes only this statement, 61 only the next one, and 702 only this one because it
    // is in list 2. 703 takes both.
    if (is_one_of(wkz_nork, kList1) || ge(wkz_nork, 702)) {
      set_a(run, liability_value(run, {range_lookup8_0068, range_lookup8_0102, range_lookup8_0074, range_lookup8_0078}));
    }
    // A code from 702 up outside list 2 takes both statements; this one stands.
    if (!run.operands(kOtherOperands)) return false;
    if (!in_list2(wkz_nork)) {
      set_a(run, liability_value(run, {range_lookup8_0069, range_lookup8_0103, range_lookup8_0075, range_lookup8_0079}));
    }
  }

  if (!run.operands({V_SPARTE})) return false;
  if (is(run[V_SPARTE], 20)) {
    if (!run.operands({V_WKZ_NORK})) return false;
    // Tests the V_WKZ_NORK copy, whereas the liability block decides on V_WKZ.
    if (is(wkz_nork, 112)) {
      if (!run.operands({V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_ANZ_VERTRAeGE_KBN, V_FAHRLEISTUNG_NORK, V_INKASSOART,
                         V_KALENDERJAHR, V_MITGLIEDSART, V_SF_KLASSE, V_SPARTE, V_TARIF, V_TARIFGENERATION,
                         V_TARIFGENERATION_NORK, V_TARIFGRUPPE_NORK, V_WKZ_NORK, V_WOHNEIGENTUMSART,
                         V_ZAHLWEISE_NORK, V_ZN_NACHLASS_EINGABE})) {
        return false;
      }
      const double f = percentage_product(
          run,
          {range_lookup8_0146, range_lookup8_0151, range_lookup8_0259, range_lookup8_0334, range_lookup8_0332,
           range_lookup8_0125, range_lookup8_0043, range_lookup8_0138, range_lookup8_0245, range_lookup8_0325,
           range_lookup8_0290},
          "Einzel_Anpassung");
      run.set(V_FAKTOR_VOR_KAPPUNG, f);
      if (!run.operands({V_BASISANPASSUNGSBEITRAG_VJ, V_FAKTOR_VOR_KAPPUNG, V_KALENDERJAHR, V_SPARTE, V_TARIF,
                         V_TARIFGENERATION})) {
        return false;
      }
      set_a(run, table_cap(run, range_lookup8_0049, f));
    }
    if (!run.operands(kOtherOperands)) return false;
    if (is_one_of(wkz_nork, kList1) || ge(wkz_nork, 702)) {
      set_a(run, full_cover_value(run, {range_lookup8_0070, nullptr, range_lookup8_0076, nullptr}));
    }
    if (!run.operands(kOtherOperands)) return false;
    if (!in_list2(wkz_nork)) {
      set_a(run, full_cover_value(run, {range_lookup8_0071, nullptr, range_lookup8_0077, nullptr}));
    }
  }

  if (!run.operands({V_SPARTE})) return false;
  if (is(run[V_SPARTE], 70)) {
    const double year = run[V_KALENDERJAHR];
    if (!run.operands({V_ANZ_SCHAEDEN_VJ, V_KALENDERJAHR, V_TARIFGENERATION, V_WKZ_NORK})) return false;
    // 112 is in neither of the two groups below, so this value stands. With generation 7 or above
    // nothing in this block writes the output for 112.
    if (is(wkz_nork, 112) && lt(run[V_TARIFGENERATION], 7)) set_a(run, le(year, 2010) ? 5 : 999);
    if (!run.operands({V_KALENDERJAHR, V_WKZ_NORK})) return false;
    if (is_one_of(wkz_nork, kList3)) {
      if (lt(year, 2012)) {
        set_a(run, run.look(range_lookup8_0072));
      } else if (is(year, 2012) && gt(run.look(range_lookup8_0282), 0)) {
        set_a(run, 15);
      } else {
        set_a(run, 999);
      }
    }
    if (!run.operands({V_KALENDERJAHR, V_TARIFGENERATION, V_WKZ, V_WKZ_NORK})) return false;
    if (!is_one_of(wkz_nork, kList3) && !is(wkz_nork, 112)) {
      // Must come before the plain test for years below 2012, which would otherwise catch code 251
      // and use the lookup.
      if (lt(year, 2012) && is(run[V_WKZ], 251) && is(run[V_TARIFGENERATION], 7)) {
        set_a(run, 999);
      } else if (lt(year, 2012)) {
        set_a(run, run.look(range_lookup8_0073));
      } else if (is(year, 2012) && gt(run.look(range_lookup8_0282), 0)) {
        set_a(run, 15);
      } else {
        set_a(run, 999);
      }
    }
  }

  if (!run.operands({V_DKO_ANPASSUNGSKONDITION_AUSGABE, V_DKO_ANPASSUNGSKONDITION_EINGABE_VJ, V_TARIF})) return false;
  // For tariff 2009 the rounded 999 replaces whatever the blocks computed, and the combination
  // with the previous year is skipped.
  if (is(run[V_TARIF], 2009)) {
    set_a(run, round_half_up(4, 999, run.error()));
  } else {
    set_a(run, combine_with_previous_year(run, "Ausgabe_Deckungskondion"));
  }
  return true;
}
