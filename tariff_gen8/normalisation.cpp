// Input normalisation, calendar year and line of business: repairs input
// codes in place and derives SPARTE, DECKUNG_KASKO and TYPKLASSE.
#include "tariff_gen8/model_blocks.h"

#include "tariff_gen8/gen8_accessors.h"

// Repairs raw codes in place, then derives the calendar year, SPARTE, DECKUNG_KASKO and TYPKLASSE,
// folding no-claims classes such as 25 to 5 on the way. The order counts: PRODUKT and the
// deductible are repaired before the lookups whose operand checks name them. WKZ_NORK is not
// rewritten here, so it still shows 812 after WKZ became 112.
double fold_no_claims_class(double c) {
  if (is_one_of(c, {15, 25, 35})) return 5;
  if (is_one_of(c, {18, 28})) return 8;
  if (is_one_of(c, {17, 27})) return 7;
  return c;
}

bool normalise_inputs(model_run& run) {
  if (!run.operands({V_WKZ})) return false;
  if (is(run[V_WKZ], 812)) run.set(V_WKZ, 112);

  if (!run.operands({V_REGIONALKLASSE_MOD, V_WKZ_NORK})) return false;
  if (is(run[V_WKZ_NORK], 812) && !gt(run[V_REGIONALKLASSE_MOD], 0)) run.set(V_REGIONALKLASSE_MOD, 5);

  for (model_var v : {V_KLAUSEL_RABATTSCHUTZ, V_PRODUKT, V_PRODUKTBAUSTEIN, V_SELBSTBETEILIGUNG}) {
    if (!run.operands({v})) return false;
    // Written as not-greater so that NaN becomes 0 along with negative values.
    if (!gt(run[v], 0)) run.set(v, 0);
  }

  if (!run.operands({V_PRAeMIENSTICHTAG})) return false;
  // 20091001 / 10000 is 2009.1001, which rounds to 2009; month and day stay below the half.
  run.set(V_KALENDERJAHR, run.year_of(run[V_PRAeMIENSTICHTAG], "Kalenderjahr_ermitteln"));
  if (!run.operands({V_PRAeMIENSTICHTAG_ORIGINAL})) return false;
  run.set(V_KALENDERJAHR_ORIGINAL, run.year_of(run[V_PRAeMIENSTICHTAG_ORIGINAL], "Kalenderjahr_ermitteln"));

  if (!run.operands({V_DA, V_PRODUKT, V_PRODUKTBAUSTEIN})) return false;
  if (gt(run[V_DA], 10) && lt(run[V_DA], 20)) {
    run.set(V_SPARTE, 10);
  } else {
    run.set(V_SPARTE, run.look(range_lookup8_0254));
  }

  if (!run.operands({V_SELBSTBETEILIGUNG})) return false;
  run.set(V_DECKUNG_KASKO, run.look(range_lookup8_0255));

  if (!run.operands({V_WAGNISSTAeRKE_NORK, V_WKZ_NORK})) return false;
  run.set(V_TYPKLASSE, is(run[V_WKZ_NORK], 112) ? run[V_WAGNISSTAeRKE_NORK] : 0);

  if (!run.operands({V_AUFBAUART_NORK, V_WKZ_NORK})) return false;
  const double wkz = run[V_WKZ_NORK];
  // Clears the body type for 401 to 571 and above 600; codes 572 to 600 keep theirs.
  if (gt(wkz, 600) || (gt(wkz, 400) && lt(wkz, 572))) run.set(V_AUFBAUART_NORK, 0);

  if (!run.operands({V_AUFBAUART_NORK})) return false;
  if (!gt(run[V_AUFBAUART_NORK], 0)) run.set(V_AUFBAUART_NORK, 0);

  for (model_var v : {V_SF_KLASSE, V_SF_KLASSE_EXTERN, V_SF_KLASSE_KH}) {
    if (!run.operands({v})) return false;
    run.set(v, fold_no_claims_class(run[v]));
  }

  if (!run.operands({V_MITGLIEDSART, V_NUTZUNGSART})) return false;
  // lt also holds for NaN, so a NaN, zero or negative usage gets a default, and a value such as 3
  // goes on to the rejection below.
  if (lt(run[V_NUTZUNGSART], 1)) run.set(V_NUTZUNGSART, is(run[V_MITGLIEDSART], 61) ? 1 : 2);

  if (!run.operands({V_NUTZUNGSART})) return false;
  if (!(is(run[V_NUTZUNGSART], 1) || is(run[V_NUTZUNGSART], 2))) {
    return run.reject(RC_PLAUSIBILITY, "(1) Bitte Nutzungsart eingeben.");
  }
  return true;
}
