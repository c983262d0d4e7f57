// Risk data, policyholder factor and dangerous goods: the keys the rating
// tables need, the age factor of the policyholder, the season length and,
// from generation 5 on, the dangerous-goods class and factor.
#include "tariff_gen8/model_blocks.h"

#include "tariff_gen8/gen8_accessors.h"

// The steps run in a fixed order, since several rewrite a field that a later one reads. False
// means that an operand check or a rejection ended the run.
bool prepare_risk_data(model_run& run) {
  if (!run.operands({V_WKZ_NORK})) return false;
  run.set(V_WKZ_2007, run.look(range_lookup8_0022));

  if (!run.operands({V_ALTER_VN, V_KALENDERJAHR, V_TARIFGENERATION, V_TARIFGENERATION_NORK, V_WKZ})) return false;
  if (is_one_of(run[V_WKZ], {3, 18, 28, 30, 31, 112, 127})) {
    const double generation = run[V_TARIFGENERATION];
    const double year = run[V_KALENDERJAHR];
    // The first match wins, from the newest table to the oldest. Code 112 in generation 3 of both
    // fields takes table 0370 in 2005 but 0372 in 2008. Codes outside the list keep the
    // V_FAKTOR_VN they had.
    if (ge(run[V_TARIFGENERATION_NORK], 5) || ge(year, 2008)) {
      run.set(V_FAKTOR_VN, run.look(range_lookup8_0372));
    } else if (is(generation, 4) && ge(year, 2006)) {
      run.set(V_FAKTOR_VN, run.look(range_lookup8_0371));
    } else if (is(run[V_WKZ], 112) && ge(generation, 2) && le(generation, 3) && ge(year, 2005)) {
      run.set(V_FAKTOR_VN, run.look(range_lookup8_0370));
    } else {
      run.set(V_FAKTOR_VN, run.look(range_lookup8_0369));
    }
  }

  if (!run.operands({V_WOHNEIGENTUMSART})) return false;
  // Must precede the usage rule below, which reduces values above 1: a delivered 7 becomes 3 here
  // and ends as 1 when V_NUTZUNGSART is 2.
  if (is(run[V_WOHNEIGENTUMSART], 6)) {
    run.set(V_WOHNEIGENTUMSART, 2);
  } else if (is(run[V_WOHNEIGENTUMSART], 7)) {
    run.set(V_WOHNEIGENTUMSART, 3);
  }

  if (!run.operands({V_SF_KLASSE_KH, V_SPARTE, V_TARIFGENERATION_NORK, V_WKZ, V_ZN_NACHLASS_EINGABE})) return false;
  // Comes before the copy into V_SF_KLASSE, so the reduced class 10 reaches it too. An entry of
  // exactly -10 does not trigger the rule.
  if (is(run[V_WKZ], 451) && ge(run[V_SF_KLASSE_KH], 50) && is(run[V_SPARTE], 70) &&
      ge(run[V_TARIFGENERATION_NORK], 5) && lt(run[V_ZN_NACHLASS_EINGABE], -10)) {
    run.set(V_SF_KLASSE_KH, 10);
  }

  // Partial own damage is rated with the liability no-claims class.
  if (!run.operands({V_SF_KLASSE_KH, V_SPARTE})) return false;
  if (is(run[V_SPARTE], 70)) run.set(V_SF_KLASSE, run[V_SF_KLASSE_KH]);

  if (!run.operands({V_NUTZUNGSART, V_WOHNEIGENTUMSART})) return false;
  if (is(run[V_NUTZUNGSART], 2) && gt(run[V_WOHNEIGENTUMSART], 1)) run.set(V_WOHNEIGENTUMSART, 1);

  // A season that does not end after it begins runs across the turn of the
  // year; from month 5 to month 5 that counts 13 months.
  if (!run.operands({V_SAISONBEGINN, V_SAISONENDE})) return false;
  const double begin = run[V_SAISONBEGINN];
  const double end = run[V_SAISONENDE];
  // Both end months count: 3 to 10 gives 8 months, and 11 to 2 gives 2 + 13 - 11 = 4.
  if (gt(begin, 0) && lt(begin, end)) {
    run.set(V_SAISONDAUER, (end + 1) - begin);
  } else if (gt(end, 0)) {
    run.set(V_SAISONDAUER, (end + 13) - begin);
  } else {
    run.set(V_SAISONDAUER, 0);
  }

  if (!run.operands({V_TARIFGENERATION})) return false;
  if (lt(run[V_TARIFGENERATION], 2)) run.set(V_ZN_NACHLASS_EINGABE, 0);

  if (!run.operands({V_TARIFGENERATION_NORK})) return false;
  // Below generation 5 the dangerous-goods fields keep the values they came with.
  if (!ge(run[V_TARIFGENERATION_NORK], 5)) return true;

  const std::initializer_list<double> kDangerous = {251, 261, 272, 351, 361, 382, 372, 401, 411, 581, 591, 572, 582};
  if (!run.operands({V_GEFAHRGUT_NORK, V_WKZ})) return false;
  // A negative value stands for not entered; 0 is accepted here.
  if (lt(run[V_GEFAHRGUT_NORK], 0) && is_one_of(run[V_WKZ], kDangerous)) {
    return run.reject(RC_PLAUSIBILITY, "Gefahrgut wurde nicht eingegeben");
  }

  if (!run.operands({V_AUFBAUART_NORK, V_GEFAHRGUT_NORK, V_SPARTE, V_WKZ})) return false;
  // Values below 1 are replaced from the table before the class and factor lookups that follow.
  // Code 462 is not in kDangerous, so for it even a negative entry gets here.
  if (lt(run[V_GEFAHRGUT_NORK], 1) && (is_one_of(run[V_WKZ], kDangerous) || is(run[V_WKZ], 462)) &&
      is(run[V_SPARTE], 10)) {
    run.set(V_GEFAHRGUT_NORK, run.look(range_lookup8_0015));
  }

  if (!run.operands({V_GEFAHRGUT_NORK, V_SPARTE, V_WKZ_NORK})) return false;
  if (is_one_of(run[V_WKZ_NORK], {351, 361, 401, 411, 581, 591, 572, 582}) && is(run[V_SPARTE], 10)) {
    run.set(V_GEFAHRGUT_GDV, run.look(range_lookup8_0020));
  } else {
    run.set(V_GEFAHRGUT_GDV, 0);
  }

  if (!run.operands({V_GEFAHRGUT_NORK, V_SPARTE, V_WKZ_NORK})) return false;
  // Other lines of business get the neutral factor 1.
  run.set(V_FAKTOR_GEFAHRGUT, is(run[V_SPARTE], 10) ? run.look(range_lookup8_0017) : 1);
  return true;
}
