// Tariff 2004, liability: risk keys, branch-office discount limits and the
// corrections of F by risk code, the line-damage and special-contract
// factors, and the premium by risk-code group (112; 601 to 662 with their
// extra premium above class 119; 826 with its extra premium above 75000;
// every other code, with special forms for 998, 115 and 117).
// Kept as the tariff states it: the 826 premium up to class 75000 applies
// its factors a second time, and the path above 75000 never checks for a
// premium above 0.
#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/plausibility_rule.h"
#include "tariff_gen8/tariff_2004.h"

// The basis and percentage tables travel as a parameter, so the premium part can be run with
// another set. The lookups for V_FAKTOR_DA and for the holding period are fixed in the code and
// don't change with it.
const liability_tables kLiabilityTables = {KHSatzart451_Basispraemie, Satzart451_Kraeder_2006_10_Basispraemie,
                                           Satzart451_WKZ_Gewerbe_200710_Basispraemie,
                                           Satzart451_WKZ_Gewerbe_200710_Prozentsatz};

namespace {

using R = model_run;
double v(const R& r, model_var x) { return r[x]; }

constexpr const char* kNoPremium = "es konnte kein KH-Beitrag ermittelt werden";
constexpr const char* kNoPremiumLower = "beitrag konnte nicht ermittelt werden";

// The first rule caps the discount at 20 for every tariff group from generation 2. The second
// matches any value above 0, although the caller has already put the discount factor at 1 for it.
const plausibility_rule kLimits[] = {
    {{V_TARIFGENERATION, V_ZN_NACHLASS_EINGABE},
     [](R& r) { return ge(v(r, V_TARIFGENERATION), 2) && lt(v(r, V_ZN_NACHLASS_EINGABE), -20); },
     "KH-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
    {{V_ZN_NACHLASS_EINGABE}, [](R& r) { return gt(v(r, V_ZN_NACHLASS_EINGABE), 0); },
     "KH-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"},
    {{V_BAP, V_TARIFGENERATION, V_TARIFGRUPPE_NORK, V_ZN_NACHLASS_EINGABE},
     [](R& r) {
       // A V_BAP of 1 lifts the limit of 10 for groups 15 and 61, leaving them the general limit
       // of 20. In generation 3, group 15 with -15 matches when V_BAP is 0 and passes when it is
       // 1.
       return ge(v(r, V_TARIFGENERATION), 3) && lt(v(r, V_ZN_NACHLASS_EINGABE), -10) && !is(v(r, V_BAP), 1) &&
              is_one_of(v(r, V_TARIFGRUPPE_NORK), {15, 61});
     },
     "KH-Rabatt-FDL f\xfcr Zweigniederlassung ist auf 10 begrenzt"},
};

// Adjusts V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG after the discount step, for six risk codes; other
// codes return at once. Codes 3, 16, 18, 26 and 28 scale the value they find, whereas 998
// overwrites it.
bool risk_code_corrections(R& run) {
  if (!run.operands({V_WKZ})) return false;
  if (!is_one_of(run[V_WKZ], {3, 16, 26, 18, 28, 998})) return true;
  if (!run.operands({V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_TARIFGENERATION, V_WKZ})) return false;
  const double wkz = run[V_WKZ];
  const double tg = run[V_TARIFGENERATION];
  const double f = run[V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG];
  const bool motorcycle = is_one_of(wkz, {16, 26, 18, 28});
  // From generation 4 these codes keep their factor. This branch comes first, so the ones below
  // handle earlier generations only.
  if ((is(wkz, 3) || motorcycle) && ge(tg, 4)) {
    // unchanged
  } else if (is(wkz, 3) && lt(tg, 4)) {
    run.set(V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, f * 0.8);
  } else if (motorcycle && gt(tg, 2) && lt(tg, 4)) {
    // Code 3 gets the 0.8 in each generation below 4, but these four only in generation 3. A
    // factor of 1.1 becomes 0.88 for code 16 in generation 3 and stays 1.1 in generation 2.
    run.set(V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, f * 0.8);
  }
  if (!run.operands({V_WKZ})) return false;
  if (!is(run[V_WKZ], 998)) return true;
  if (!run.operands({V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_FAKTOR_ZAHLWEISE, V_TARIFGENERATION})) return false;
  const double zw = run[V_FAKTOR_ZAHLWEISE];
  // The outcome depends on generation and payment factor together. Generation 6 gives 1 whatever
  // the payment factor; generation 5 gives 1 only for a payment factor below 1; generation 4 gives
  // 0.97 below 1. With a payment factor of 1, generations 4 and 5 match no branch and keep the
  // factor, while generation 3 gives 1.
  if (ge(tg, 6) || (lt(zw, 1) && ge(tg, 5))) {
    run.set(V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, 1);
  } else if (lt(zw, 1) && lt(tg, 5)) {
    run.set(V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, 0.97);
  } else if (lt(tg, 4)) {
    run.set(V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, 1);
  }
  return true;
}

// (100 + surcharge) / 100 of a special contract; the divisor is constant.
double sov(R& run, model_var surcharge) {
  return safe_divide(100 + run[surcharge], 100, "Sondervertrag", run.error());
}

// Ordinary surcharges set the line-damage factor first. Special-contract surcharges then fill in
// only where that factor is still 1, and the remaining contract factors follow.
bool line_damage_and_special_contract(R& run) {
  if (!run.operands({V_ERD_OBERLEITUNGSSCHAeDEN})) return false;
  run.set(V_ERD_OBERLEITUNG_FAKTOR, is(run[V_ERD_OBERLEITUNGSSCHAeDEN], 1) ? 1.25 : 1);
  if (!run.operands({V_ERD_OBERLEITUNG_BEARBEITUNGSSCHAeDEN})) return false;
  // This runs after the 1.25 case, so a contract with both kinds of damage insured ends at 1.5,
  // not at the product of the two.
  if (is(run[V_ERD_OBERLEITUNG_BEARBEITUNGSSCHAeDEN], 1)) run.set(V_ERD_OBERLEITUNG_FAKTOR, 1.5);

  if (!run.operands({V_SOV_VERTRAGSART})) return false;
  // Without a special contract the factors for own damage, profit sharing, area and dangerous
  // goods aren't touched here. The premium products multiply them in regardless, so they must
  // already hold usable values.
  if (!gt(run[V_SOV_VERTRAGSART], 0)) return true;
  if (!run.operands({V_ERD_OBERLEITUNG_FAKTOR, V_ZUSCHLAG_SOV_ERD_OBERLEITUNG_BEARBEITUNG})) return false;
  // The wider cover is tried first and wins: a surcharge of 30 makes the factor 1.3, and the next
  // test then fails because the factor is no longer 1.
  if (is(run[V_ERD_OBERLEITUNG_FAKTOR], 1) && gt(run[V_ZUSCHLAG_SOV_ERD_OBERLEITUNG_BEARBEITUNG], 0)) {
    run.set(V_ERD_OBERLEITUNG_FAKTOR, sov(run, V_ZUSCHLAG_SOV_ERD_OBERLEITUNG_BEARBEITUNG));
  }
  if (!run.operands({V_ERD_OBERLEITUNG_FAKTOR, V_ZUSCHLAG_SOV_ERD_OBERLEITUNG})) return false;
  if (is(run[V_ERD_OBERLEITUNG_FAKTOR], 1) && gt(run[V_ZUSCHLAG_SOV_ERD_OBERLEITUNG], 0)) {
    run.set(V_ERD_OBERLEITUNG_FAKTOR, sov(run, V_ZUSCHLAG_SOV_ERD_OBERLEITUNG));
  }
  if (!run.operands({V_SPARTE, V_TARIFGENERATION, V_WKZ, V_ZUSCHLAG_SOV_GEFAHRGUT})) return false;
  // From generation 5 the dangerous-goods surcharge survives only in V_SPARTE 10 for codes
  // strictly between 200 and 600. Before generation 5 it is used as delivered.
  const bool keep = gt(run[V_ZUSCHLAG_SOV_GEFAHRGUT], 0) && ge(run[V_TARIFGENERATION], 5) && gt(run[V_WKZ], 200) &&
                    lt(run[V_WKZ], 600) && is(run[V_SPARTE], 10);
  if (!keep && ge(run[V_TARIFGENERATION], 5)) run.set(V_ZUSCHLAG_SOV_GEFAHRGUT, 0);
  if (!run.operands({V_FAKTOR_GEFAHRGUT, V_ZUSCHLAG_SOV_GEFAHRGUT})) return false;
  // A surcharge of 0 leaves the existing factor in place, unlike the factors below, which are
  // reset to 1.
  if (gt(run[V_ZUSCHLAG_SOV_GEFAHRGUT], 0)) run.set(V_FAKTOR_GEFAHRGUT, sov(run, V_ZUSCHLAG_SOV_GEFAHRGUT));
  if (!run.operands({V_ZUSCHLAG_SOV_EIGENSCHADEN})) return false;
  run.set(V_FAKTOR_EIGENSCHADEN, gt(run[V_ZUSCHLAG_SOV_EIGENSCHADEN], 0) ? sov(run, V_ZUSCHLAG_SOV_EIGENSCHADEN) : 1);
  if (!run.operands({V_ZUSCHLAG_SOV_GEWINNBETEILIGUNG})) return false;
  const double share = run[V_ZUSCHLAG_SOV_GEWINNBETEILIGUNG];
  // Profit sharing may lower the premium, so both signs count: -10 gives 0.9 and 10 gives 1.1. The
  // other special-contract surcharges take effect only above 0.
  run.set(V_FAKTOR_GEWINNBETEILIGUNG, gt(share, 0) || lt(share, 0) ? sov(run, V_ZUSCHLAG_SOV_GEWINNBETEILIGUNG) : 1);
  if (!run.operands({V_ZUSCHLAG_SOV_GELTUNGSBEREICH})) return false;
  run.set(V_FAKTOR_GELTUNGSBEREICH,
          gt(run[V_ZUSCHLAG_SOV_GELTUNGSBEREICH], 0) ? sov(run, V_ZUSCHLAG_SOV_GELTUNGSBEREICH) : 1);
  return true;
}

// A V_WKZ_2007 of 999 keeps a contract out of the trade tables in every generation; any other
// value uses them from generation 5.
bool commercial_case(const R& r) { return !is(r[V_WKZ_2007], 999) && ge(r[V_TARIFGENERATION_NORK], 5); }

// Pasted into operand lists ahead of table lookups, so the shared keys are kept in one place.
// Paths that need more, such as V_BASISWERT, add it beside the macro.
#define PREMIUM_KEYS                                                                                        \
  V_AUFBAUART_GDV, V_DA, V_FAHRLEISTUNG, V_GEFAHRGUT_GDV, V_KALENDERJAHR, V_REGIONALKLASSE_MOD, V_SPARTE,   \
      V_TARIFGENERATION, V_TARIFGENERATION_NORK, V_TARIFGRUPPE_NUM, V_WAGNISSTAeRKE, V_WKZ, V_WKZ_2007,       \
      V_WOHNEIGENTUMS_FAKTOR

// Its result reaches the premium for 112 and for 601 to 662. The 826 path and premium_other don't
// use it: they do their own lookups.
double first_base_value(R& run, const liability_tables& t) {
  if (commercial_case(run)) return run.look(t.trade_basis);
  if (is_one_of(run[V_WKZ], {3, 18, 28, 16, 26, 12, 22, 8, 30, 31, 115, 117}) && ge(run[V_TARIFGENERATION], 4) &&
      ge(run[V_KALENDERJAHR], 2006)) {
    return run.look(t.motorcycle_basis);
  }
  return run.look(t.kh_basis);
}

// Not interchangeable with first_base_value. Code 1 in generation 4 and year 2006 reads the
// motorcycle table here but the general table there, and code 8 does the reverse. The caller
// stores this value unrounded.
double other_base_value(R& run, const liability_tables& t) {
  const double wkz = run[V_WKZ];
  const std::initializer_list<double> small = {1, 2, 3, 4, 16, 18, 26, 28, 12, 22, 30, 31, 61, 62, 63, 64, 65};
  if (commercial_case(run)) return run.look(t.trade_basis);
  if (ge(run[V_TARIFGENERATION], 4) && ge(run[V_KALENDERJAHR], 2006) && is_one_of(wkz, small)) {
    return run.look(t.motorcycle_basis);
  }
  // What this adds is codes 115 and 117, which move to the motorcycle table one generation and one
  // year later than the small codes.
  if (ge(run[V_TARIFGENERATION], 5) && ge(run[V_KALENDERJAHR], 2007) &&
      (is_one_of(wkz, small) || is_one_of(wkz, {115, 117}))) {
    return run.look(t.motorcycle_basis);
  }
  return run.look(t.kh_basis);
}

// x times the factors in the order given, one at a time from the left.
double times(double x, const R& r, std::initializer_list<model_var> factors) {
  // Floating-point products can differ in the last bit when the order changes, and just at half a
  // cent that can move the rounded premium, so keep each list's order.
  for (model_var f : factors) x = x * r[f];
  return x;
}

#define GROUP_FACTORS V_FAKTOR_TARIF, V_FAKTOR_TARIFGRUPPE, V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_FAKTOR_DA

// The test follows rounding, so a product of 0.004 has become 0.00 and is reported like a missing
// premium.
bool positive_or_report(R& run, const char* text) {
  if (!run.operands({V_BEITRAG})) return false;
  if (!gt(run[V_BEITRAG], 0)) return run.reject(RC_PLAUSIBILITY, text);
  return true;
}

bool premium_112(R& run) {
  if (!run.operands({V_HALTEDAUER, V_KALENDERJAHR, V_KFZ_ALTER, V_TARIFGENERATION})) return false;
  const double tg = run[V_TARIFGENERATION];
  const double year = run[V_KALENDERJAHR];
  accessor_fn holding = range_lookup8_0025;
  // The year matters as much as the generation: generation 5 with year 2006 fails both tests and
  // keeps the oldest table, because the second branch needs generation 4 exactly.
  if (ge(tg, 5) && ge(year, 2007)) {
    holding = range_lookup8_0029;
  } else if (is(tg, 4) && ge(year, 2006)) {
    holding = range_lookup8_0026;
  }
  run.set(V_FAKTOR_FAHRZEUGHALTERDAUER, run.look(holding));
  const R& r = run;
  // Only this path multiplies in the discount-protection and V_WOHNEIGENTUM_04_2008_FAKTOR
  // factors. It starts from the base value that the caller rounded to two places.
  const double x = times(r[V_BASISWERT], r,
                         {V_FAKTOR_TARIF, V_FAKTOR_TARIFGRUPPE, V_FAKTOR_FAHRZEUGHALTERDAUER,
                          V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_FAKTOR_DA, V_FAKTOR_EIGENSCHADEN,
                          V_FAKTOR_GEWINNBETEILIGUNG, V_FAKTOR_GELTUNGSBEREICH, V_FAKTOR_RABATTSCHUTZ,
                          V_WOHNEIGENTUM_04_2008_FAKTOR, V_FAKTOR_ANPASSUNG_2009});
  run.set(V_BEITRAG, round_half_up(2, x, run.error()));
  return positive_or_report(run, kNoPremium);
}

// Looks up its own base value, then picks one of four products by risk code and generation. The
// test for 998 comes first, followed by the two forms for 115 and 117.
bool premium_other(R& run, const liability_tables& t) {
  if (!run.operands({PREMIUM_KEYS})) return false;
  run.set(V_BASISWERT, other_base_value(run, t));
  const R& r = run;
  const double wkz = r[V_WKZ];
  double x;
  if (is(wkz, 998) && ge(r[V_TARIFGENERATION_NORK], 5)) {
    // From generation 5 code 998 takes its amount from this lookup and ignores V_BASISWERT; just
    // two factors apply, so discounts and surcharges have no effect.
    x = run.look(range_lookup8_0306) * r[V_FAKTOR_DA] * r[V_FAKTOR_ANPASSUNG_2009];
  } else if (is_one_of(wkz, {115, 117}) && le(r[V_TARIFGENERATION], 4)) {
    x = r[V_BASISWERT] * r[V_FAKTOR_DA];
  } else if (is_one_of(wkz, {115, 117}) && ge(r[V_TARIFGENERATION], 5)) {
    // Generation 5 adds the tariff and payment factors: a base of 100 with factors 1, 1.1 and 1.05
    // gives 115.50, where generation 4 would give 100.
    x = r[V_BASISWERT] * r[V_FAKTOR_DA] * r[V_FAKTOR_TARIF] * r[V_FAKTOR_ZAHLWEISE];
  } else {
    x = times(r[V_BASISWERT], r,
              {V_FAKTOR_TARIF, V_FAKTOR_TARIFGRUPPE, V_FAKTOR_FAHRZEUGHALTERDAUER, V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG,
               V_FAKTOR_FZ_ALTER, V_FAKTOR_DA, V_FAKTOR_EIGENSCHADEN, V_FAKTOR_GEWINNBETEILIGUNG,
               V_FAKTOR_GELTUNGSBEREICH, V_FAKTOR_GEFAHRGUT, V_ERD_OBERLEITUNG_FAKTOR, V_FAKTOR_FAHRLEISTUNG,
               V_ZUSCHLAG, V_FAKTOR_ANPASSUNG_2009, V_FAKTOR_REGIONALKLASSE});
  }
  run.set(V_BEITRAG, round_half_up(2, x, run.error()));
  return positive_or_report(run, kNoPremium);
}

// Risk codes 601 to 662: classes capped at 119; for 601 to 603 the step-5
// base premium per unit above 119 comes on top of the class-119 premium.
bool premium_601_to_662(R& run, const liability_tables& t) {
  if (!run.operands({V_WAGNISSTAeRKE, V_WKZ})) return false;
  // Only the table key is capped. V_WAGNISSTAeRKE_NORK keeps the delivered strength, which the
  // branch tests and the extra premium below still need.
  if (lt(run[V_WKZ], 604) && gt(run[V_WAGNISSTAeRKE], 119)) run.set(V_WAGNISSTAeRKE, 119);
  const auto factors = [&run](double x) {
    return times(x, run,
                 {GROUP_FACTORS, V_FAKTOR_FZ_ALTER, V_FAKTOR_EIGENSCHADEN, V_FAKTOR_GEWINNBETEILIGUNG,
                  V_FAKTOR_GELTUNGSBEREICH, V_FAKTOR_ANPASSUNG_2009});
  };
  // A delivered value strictly between 119 and 120 runs both parts; the
  // second decides the premium.
  if (!run.operands({V_WAGNISSTAeRKE_NORK, V_WKZ})) return false;
  // A strength of 100 runs this part alone and 150 runs only the one below. Code 604 stays here at
  // any strength.
  if (lt(run[V_WAGNISSTAeRKE_NORK], 120) || is(run[V_WKZ], 604)) {
    const double x = factors(run[V_BASISWERT]);
    run.set(V_BEITRAG, round_half_up(2, x, run.error()));
    if (!positive_or_report(run, kNoPremiumLower)) return false;
  }
  if (!run.operands({V_WAGNISSTAeRKE_NORK, V_WKZ})) return false;
  if (!(gt(run[V_WAGNISSTAeRKE_NORK], 119) && !is(run[V_WKZ], 604))) return true;
  if (!run.operands({PREMIUM_KEYS, V_BASISWERT, V_WAGNISSTAeRKE_NORK, V_WKZ_NORK, V_ZUSATZBEITRAG})) return false;
  const double wkz = run[V_WKZ];
  if (commercial_case(run) && is_one_of(run[V_WKZ_NORK], {621, 651, 661})) {
    run.set(V_BASISWERT, run.look(t.trade_percentage) * run[V_WAGNISSTAeRKE_NORK]);
  } else if (is_one_of(wkz, {601, 602, 603})) {
    // V_BASISWERT still holds the value read before the class was capped, and it serves as the
    // rate per unit. A strength of 150 and a rate of 5 give (150 - 119) * 5 = 155.
    run.set(V_ZUSATZBEITRAG, (run[V_WAGNISSTAeRKE_NORK] - 119) * run[V_BASISWERT]);
  } else {
    run.set(V_ZUSATZBEITRAG, 0);
  }
  run.set(V_WAGNISSTAeRKE, 119);
  if (!run.operands({PREMIUM_KEYS, V_BASISWERT})) return false;
  // The class must already be 119 at this point, so that the lookup returns the base premium at
  // the cap and not the rate used just above.
  if (is_one_of(wkz, {601, 602, 603})) run.set(V_BASISWERT, run.look(t.kh_basis));
  // The extra premium is added before the factors, so they scale it too: 400 at class 119 plus 155
  // enters the product as 555.
  const double x = factors(run[V_BASISWERT] + run[V_ZUSATZBEITRAG]);
  run.set(V_BEITRAG, round_half_up(2, x, run.error()));
  return positive_or_report(run, kNoPremiumLower);
}

bool premium_826(R& run, const liability_tables& t) {
  const R& r = run;
  if (!run.operands({V_WAGNISSTAeRKE})) return false;
  if (le(run[V_WAGNISSTAeRKE], 75000)) {
    if (!run.operands({PREMIUM_KEYS})) return false;
    run.set(V_BASISWERT, run.look(t.kh_basis));
    const double first = times(r[V_BASISWERT], r,
                               {GROUP_FACTORS, V_FAKTOR_FZ_ALTER, V_ERD_OBERLEITUNG_FAKTOR, V_FAKTOR_EIGENSCHADEN,
                                V_FAKTOR_GEWINNBETEILIGUNG, V_FAKTOR_GELTUNGSBEREICH, V_FAKTOR_ANPASSUNG_2009});
    // The first product is stored rounded to cents, and the second starts from that rounded
    // amount. Its list also brings in V_ZUSCHLAG, V_FAKTOR_GEFAHRGUT and V_FAKTOR_FAHRLEISTUNG,
    // which are absent from the first.
    run.set(V_BEITRAG, round_half_up(2, first, run.error()));
    // The tariff applies the factors of the first product a second time.
    const double second =
        times(r[V_BEITRAG], r,
              {GROUP_FACTORS, V_FAKTOR_FZ_ALTER, V_ZUSCHLAG, V_ERD_OBERLEITUNG_FAKTOR, V_FAKTOR_GEFAHRGUT,
               V_FAKTOR_EIGENSCHADEN, V_FAKTOR_GEWINNBETEILIGUNG, V_FAKTOR_GELTUNGSBEREICH, V_FAKTOR_FAHRLEISTUNG,
               V_FAKTOR_ANPASSUNG_2009});
    run.set(V_BEITRAG, round_half_up(2, second, run.error()));
    if (!positive_or_report(run, kNoPremiumLower)) return false;
  }
  if (!run.operands({V_WAGNISSTAeRKE})) return false;
  // The part above leaves the strength unchanged, so exactly one of the two parts prices a
  // contract; 75000 itself belongs to the first.
  if (!gt(run[V_WAGNISSTAeRKE], 75000)) return true;
  if (!run.operands({V_WAGNISSTAeRKE_NORK})) return false;
  // A strength of 100000 gives 25000 / 12500 + 0.49 = 2.49, and the fraction is carried on without
  // rounding.
  run.set(V_ZWISCHENFAKTOR, safe_divide(run[V_WAGNISSTAeRKE_NORK] - 75000, 12500, "ab_75_Tsd", run.error()) + 0.49);
  if (!run.operands({PREMIUM_KEYS, V_ZWISCHENFAKTOR})) return false;
  // This lookup must come before the class is set to 75000. It reads the step rate for the actual
  // class, while the next one reads the base at the limit: a rate of 20 and a base of 500 give 500
  // + 20 * 2.49 = 549.80.
  run.set(V_ZUSATZBEITRAG, run.look(t.kh_basis) * run[V_ZWISCHENFAKTOR]);
  run.set(V_WAGNISSTAeRKE, 75000);
  if (!run.operands({PREMIUM_KEYS, V_ZUSATZBEITRAG})) return false;
  run.set(V_BEITRAG, run.look(t.kh_basis) + run[V_ZUSATZBEITRAG]);
  const double x = times(r[V_BEITRAG], r,
                         {GROUP_FACTORS, V_FAKTOR_FZ_ALTER, V_ZUSCHLAG, V_ERD_OBERLEITUNG_FAKTOR, V_FAKTOR_EIGENSCHADEN,
                          V_FAKTOR_GEWINNBETEILIGUNG, V_FAKTOR_GELTUNGSBEREICH, V_FAKTOR_ANPASSUNG_2009});
  run.set(V_BEITRAG, round_half_up(2, x, run.error()));
  return true;
}

}  // namespace

// Risk keys come first, then the discount with its limits, the corrections by risk code, and
// finally the premium. The discount factor is set before the limits are checked, so a rule that
// stops the run leaves it set.
bool tariff_2004_liability(model_run& run) {
  const risk_key_tables keys = {range_lookup8_0352, range_lookup8_0346, range_lookup8_0351, range_lookup8_0345,
                                range_lookup8_0358,
                                "bitte geben sie die Wagnisst\xe4rke (KW, Pl\xe4tze, Gesamtmasse, Neuwert)ein"};
  if (!tariff_2004_risk_keys(run, keys)) return false;

  run.set(V_ZN_NACHLASS_AUSGABE, 0);
  if (!run.operands({V_ZN_NACHLASS_EINGABE})) return false;
  // An entry of -15 gives 0.85. A positive entry would raise the premium, so the next line puts
  // the factor back to 1.
  run.set(V_ZN_NACHLASS_FAKTOR, (100 + run[V_ZN_NACHLASS_EINGABE]) * 0.01);
  if (gt(run[V_ZN_NACHLASS_EINGABE], 0)) run.set(V_ZN_NACHLASS_FAKTOR, 1);
  if (!run_rules(run, kLimits)) return false;
  const discount_line line = {line_2004::liability, "KH-ZN_Rabatt gibt es nicht f\xfcr diese Wagnisse",
                              range_lookup8_0340};
  if (!tariff_2004_discount(run, line) || !risk_code_corrections(run)) return false;

  return tariff_2004_liability_premium(run, kLiabilityTables);
}

// Expects the risk keys, the discount and the corrected V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG to be
// in place. It settles the contract factors, V_DA and a first base value, then hands over to one
// path by risk code.
bool tariff_2004_liability_premium(model_run& run, const liability_tables& t) {
  if (!line_damage_and_special_contract(run)) return false;
  if (!run.operands({V_DA, V_KALENDERJAHR})) return false;
  run.set(V_FAKTOR_DA, run.look(range_lookup8_0361));
  if (!run.operands({V_DA})) return false;
  // V_FAKTOR_DA has to be looked up with the delivered code before this line replaces it with the
  // two values used as a table key: 12 becomes 13 and 5 becomes 0.
  run.set(V_DA, ge(run[V_DA], 10) ? 13 : 0);

  if (!run.operands({PREMIUM_KEYS})) return false;
  run.set(V_BASISWERT, round_half_up(2, first_base_value(run, t), run.error()));

  if (!run.operands({V_WKZ})) return false;
  if (is(run[V_WKZ], 112) && !premium_112(run)) return false;
  if (!run.operands({V_WKZ})) return false;
  const double wkz = run[V_WKZ];
  // The conditions exclude each other and no path changes V_WKZ, so one path prices each contract.
  if (!is(wkz, 112) && !is(wkz, 826) && !(ge(wkz, 601) && le(wkz, 662)) && !premium_other(run, t)) return false;
  if (!run.operands({V_WKZ})) return false;
  if (ge(run[V_WKZ], 601) && le(run[V_WKZ], 662) && !premium_601_to_662(run, t)) return false;
  if (!run.operands({V_WKZ})) return false;
  if (is(run[V_WKZ], 826) && !premium_826(run, t)) return false;
  return true;
}
