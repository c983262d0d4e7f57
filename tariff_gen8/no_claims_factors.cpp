// No-claims rate, tariff factor and adjustment factors: the key of the
// no-claims table and the contribution rate, risk code 998, the tariff
// factor, the yearly chain of partial own damage, and the 2009 factors.
#include "tariff_gen8/model_blocks.h"

#include "tariff_gen8/gen8_accessors.h"

// Derives the no-claims key, the contribution rate and the rating factors in a fixed chain over
// one model_run. Each step checks its operands, then reads values and table lookups and stores its
// result, which marks it computed for the steps after it. WKZ may turn into 998 on the way; later
// tests on WKZ see that code while WKZ_NORK keeps its own. The first missing operand ends the
// chain with false, leaving the values set so far in place.
bool look_up_no_claims_factors(model_run& run) {
  if (!run.operands({V_SPARTE, V_TARIFGENERATION, V_TARIFGENERATION_NORK, V_WKZ_NORK})) return false;
  {
    const double generation = run[V_TARIFGENERATION];
    const bool before_7 = lt(run[V_TARIFGENERATION_NORK], 7);
    const bool liability = is(run[V_SPARTE], 10);
    const bool full = is(run[V_SPARTE], 20);
    // With SPARTE 10 and both generations at 6, a lookup of 729 becomes 749 and 741 becomes 721,
    // while a result such as 745 passes unchanged through the last branch. Order matters for a NaN
    // lookup, which eq accepts in the first branch that tests it.
    double key;
    // Every condition looks its accessor up anew.
    if (ge(generation, 5) && liability && eq(run.look(range_lookup8_0367), 729)) {
      key = 749;
    } else if (before_7 && liability && eq(run.look(range_lookup8_0367), 741)) {
      key = 721;
    } else if (before_7 && liability && eq(run.look(range_lookup8_0367), 743)) {
      key = 723;
    } else if (ge(generation, 5) && full && eq(run.look(range_lookup8_0368), 739)) {
      key = 759;
    } else if (before_7 && full && eq(run.look(range_lookup8_0368), 751)) {
      key = 731;
    } else if (before_7 && full && eq(run.look(range_lookup8_0368), 753)) {
      key = 733;
    } else if (full) {
      key = run.look(range_lookup8_0368);
    } else if (is(run[V_SPARTE], 70)) {
      key = 999;
    } else {
      key = run.look(range_lookup8_0367);
    }
    run.set(V_SF_KLASSEN_KEY, key);
  }

  if (!run.operands({V_SF_KLASSE, V_SF_KLASSEN_KEY})) return false;
  run.set(V_BEITRAGSSATZ, run.look(range_lookup8_0092));

  if (!run.operands({V_BAP, V_DA, V_TARIFGENERATION_NORK, V_WAGNISSTAeRKE_NORK, V_WKZ, V_WKZ_NORK})) return false;
  if (is(run[V_WKZ_NORK], 62)) {
    const double generation = run[V_TARIFGENERATION_NORK];
    const double da = run[V_DA];
    // DA 13 is missing from the first list, so at generation 6 it leads to 998 only with BAP 1. At
    // generation 4 the strength decides instead: 57 with DA 34 gives 998, 58 does not.
    if ((ge(generation, 6) && is_one_of(da, {72, 34, 14})) ||
        (is(run[V_BAP], 1) && ge(generation, 5) && is_one_of(da, {14, 13, 34, 72})) ||
        (le(run[V_WAGNISSTAeRKE_NORK], 57) && lt(generation, 5) && is_one_of(da, {14, 13, 34, 72}))) {
      run.set(V_WKZ, 998);
    }
  }

  if (!run.operands({V_FAHRLEISTUNG, V_KALENDERJAHR, V_SPARTE, V_TARIFGENERATION, V_TARIFGENERATION_NORK,
                     V_WAGNISSTAeRKE_NORK, V_WKZ, V_WKZ_2007})) {
    return false;
  }
  if (is(run[V_WKZ], 112) && ge(run[V_TARIFGENERATION], 5)) {
    // A local of its own fixes the order of the two lookups, which share the row flags and the
    // error record; inside one product C++ leaves that order open.
    const double mileage = run.look(range_lookup8_0067);
    run.set(V_FAKTOR_TARIF, mileage * run.look(range_lookup8_0041));
  } else if (!is(run[V_WKZ_2007], 999) && ge(run[V_TARIFGENERATION_NORK], 5)) {
    run.set(V_FAKTOR_TARIF, 1);
  } else {
    run.set(V_FAKTOR_TARIF, run.look(range_lookup8_0041));
  }

  if (!run.operands({V_FAKTOR_TARIF, V_SPARTE, V_TARIFGENERATION, V_WKZ})) return false;
  // These codes replace the factor just set instead of scaling it; with SPARTE 10 it stays as it
  // was.
  if (is_one_of(run[V_WKZ], {1, 2, 3, 12, 22, 16, 26, 18, 28, 30, 31}) && ge(run[V_TARIFGENERATION], 5)) {
    if (is(run[V_SPARTE], 20)) {
      run.set(V_FAKTOR_TARIF, 1.05);
    } else if (is(run[V_SPARTE], 70)) {
      run.set(V_FAKTOR_TARIF, 1.04);
    }
  }

  if (!run.operands({V_KALENDERJAHR, V_SPARTE, V_WKZ})) return false;
  if (ge(run[V_KALENDERJAHR], 2012) && is(run[V_SPARTE], 70) && !is_one_of(run[V_WKZ], {115, 116, 117})) {
    const auto year_from = [&](double y) { return ge(run[V_KALENDERJAHR], y); };
    const auto scale = [&](double f) { run.set(V_FAKTOR_ANPASSUNG, run[V_FAKTOR_ANPASSUNG] * f); };
    if (!run.operands({V_KALENDERJAHR, V_WKZ, V_WKZ_NORK})) return false;
    // Starts the chain by assignment, dropping an earlier factor. When the lookup is not 0, the
    // earlier value carries on and must be computed, or the next check ends with code 4. For 2014,
    // WKZ 112 and a lookup of 0 the result is 1.04 * 1.035 * 1.103 = 1.1872692.
    if (year_from(2012) && eq(run.look(range_lookup8_0282), 0) && !is_one_of(run[V_WKZ], {115, 116, 117})) {
      run.set(V_FAKTOR_ANPASSUNG, 1.04);
    }
    if (!run.operands({V_FAKTOR_ANPASSUNG, V_KALENDERJAHR, V_WKZ})) return false;
    // Code 450 sits out 2013 and 2014 and joins again from 2015.
    if (year_from(2013) && !is_one_of(run[V_WKZ], {115, 116, 117, 450})) scale(1.035);
    if (!run.operands({V_FAKTOR_ANPASSUNG, V_KALENDERJAHR, V_WKZ})) return false;
    if (year_from(2014) && !is_one_of(run[V_WKZ], {115, 116, 117, 450})) scale(1.103);
    if (!run.operands({V_FAKTOR_ANPASSUNG, V_KALENDERJAHR, V_WKZ})) return false;
    // 2015 tests WKZ, 2018 and 2019 test WKZ_NORK: a run with WKZ 112 and WKZ_NORK 812 takes 1.1
    // here but 1.05 in 2018.
    if (year_from(2015)) scale(is(run[V_WKZ], 112) ? 1.1 : 1.05);
    if (!run.operands({V_FAKTOR_ANPASSUNG, V_KALENDERJAHR})) return false;
    if (year_from(2016)) scale(1.1);
    if (!run.operands({V_FAKTOR_ANPASSUNG, V_KALENDERJAHR})) return false;
    if (year_from(2017)) scale(1.1);
    if (!run.operands({V_FAKTOR_ANPASSUNG, V_KALENDERJAHR, V_WKZ_NORK})) return false;
    if (year_from(2018)) scale(is(run[V_WKZ_NORK], 112) ? 1.1 : 1.05);
    if (!run.operands({V_FAKTOR_ANPASSUNG, V_KALENDERJAHR, V_WKZ_NORK})) return false;
    if (year_from(2019)) scale(is(run[V_WKZ_NORK], 112) ? 1.059 : 1.025);
  }

  if (!run.operands({V_FAHRLEISTUNG_NORK, V_MITGLIEDSART, V_TARIFGENERATION_NORK, V_VN_HALTER, V_WKZ,
                     V_WOHNEIGENTUMSART})) {
    return false;
  }
  if (is(run[V_WKZ], 112) && ge(run[V_TARIFGENERATION_NORK], 6)) {
    if (is_one_of(run[V_VN_HALTER], {1, 5}) || !is(run[V_MITGLIEDSART], 61)) {
      run.set(V_WOHNEIGENTUM_04_2008_FAKTOR, 1);
    } else {
      run.set(V_WOHNEIGENTUM_04_2008_FAKTOR, run.look(range_lookup8_0360));
    }
  }

  // The innermost product first.
  if (!run.operands({V_ALTER_VN, V_FAHRLEISTUNG_NORK, V_KALENDERJAHR, V_MITGLIEDSART, V_SF_KLASSE, V_SPARTE,
                     V_TARIF, V_TARIFGENERATION_NORK, V_WKZ_NORK, V_WOHNEIGENTUMSART})) {
    return false;
  }
  {
    const double f0133 = run.look(range_lookup8_0133);
    const double f0241 = run.look(range_lookup8_0241);
    const double f0322 = run.look(range_lookup8_0322);
    const double f0285 = run.look(range_lookup8_0285);
    const double f0251 = run.look(range_lookup8_0251);
    // Floating-point products depend on grouping, so dropping the brackets can change the last
    // bits.
    run.set(V_FAKTOR_ANPASSUNG_2009, f0133 * (f0241 * (f0322 * (f0285 * f0251))));
  }

  if (!run.operands({V_FAKTOR_ANPASSUNG_2009, V_SF_KLASSE, V_SPARTE, V_TARIFGENERATION_NORK, V_WKZ_NORK})) {
    return false;
  }
  run.set(V_FAKTOR_ANPASSUNG_2009, run.look(range_lookup8_0089) * run[V_FAKTOR_ANPASSUNG_2009]);
  return true;
}
