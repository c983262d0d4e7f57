// Tariff 2004, full (VK) and partial (TK) own damage: one shape for both
// lines. Risk keys and tariff group, the branch-office discount, the tipper,
// GAP, BBB and special-contract factors, the cover-variant code DA, the base
// value from the premium tables, the accessories surcharge, the minimum
// premium and the premium along one of four paths by risk code.
// Kept as the tariff states it: a risk code of 826 takes no path, so its
// premium stays 0 without a report; the general TK path reports "Beitrag
// konnte nicht ermitelt werden".
#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/plausibility_rule.h"
#include "tariff_gen8/tariff_2004.h"

namespace {

using R = model_run;
double v(const R& r, model_var x) { return r[x]; }

constexpr const char* kNoPremium = "beitrag konnte nicht ermittelt werden";

// These codes read the motorcycle tables in base_value. Codes 8, 115 and 117 are here but not in
// kSetM, so what base_value picks for them isn't replaced later.
const std::initializer_list<double> kSetK = {3, 8, 12, 16, 18, 22, 26, 28, 30, 31, 115, 117};
// Codes whose base value is replaced in premium_group_m. All but 61, 62 and 63 are also given
// their premium there.
const std::initializer_list<double> kSetM = {1, 2, 3, 12, 16, 18, 22, 26, 28, 30, 31, 61, 62, 63};
// This is kSetM without 61, 62 and 63. The two lists must stay in step, since premium_group_m uses
// this one to decide whether to finish or leave the premium to premium_general.
const std::initializer_list<double> kSetP = {1, 2, 3, 12, 16, 18, 22, 26, 28, 30, 31};
// Codes kept out of premium_general: those of kSetP plus 112, 115, 117 and 826. Code 8 isn't
// listed, so it takes the general path, as do 61 to 63.
const std::initializer_list<double> kSetX = {1, 2, 3, 12, 16, 18, 22, 26, 28, 30, 31, 112, 115, 117, 826};
// Any accessories value is cleared for these codes before the extra premium is worked out, so they
// never pay one.
const std::initializer_list<double> kSetS = {251, 261, 272, 351, 359, 361, 372, 382, 572, 581, 582};

bool fdl_group(const R& r) { return is_one_of(v(r, V_TARIFGRUPPE_NORK), {15, 61}); }

// Checked after the discount factor has been set. The first two rules hold for every tariff group,
// the last two only for groups 15 and 61.
const plausibility_rule kFullLimits[] = {
    {{V_TARIFGENERATION, V_ZN_NACHLASS_EINGABE},
     [](R& r) { return ge(v(r, V_TARIFGENERATION), 2) && lt(v(r, V_ZN_NACHLASS_EINGABE), -20); },
     "VK-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
    {{V_ZN_NACHLASS_EINGABE}, [](R& r) { return gt(v(r, V_ZN_NACHLASS_EINGABE), 0); },
     "VK-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"},
    {{V_KALENDERJAHR, V_TARIFGENERATION, V_TARIFGRUPPE_NORK, V_WKZ, V_ZN_NACHLASS_EINGABE},
     [](R& r) {
       // For code 112 before 2009 the limit of 10 holds whatever V_BAP says. With V_BAP 1, group
       // 15 and -15, this rule matches in 2008 while the next one doesn't.
       return ge(v(r, V_TARIFGENERATION), 3) && is(v(r, V_WKZ), 112) && lt(v(r, V_KALENDERJAHR), 2009) &&
              lt(v(r, V_ZN_NACHLASS_EINGABE), -10) && fdl_group(r);
     },
     "VK-Rabatt-FDL f\xfcr Zweigniederlassung ist auf 10 begrenzt"},
    {{V_BAP, V_TARIFGENERATION, V_TARIFGRUPPE_NORK, V_ZN_NACHLASS_EINGABE},
     [](R& r) {
       return ge(v(r, V_TARIFGENERATION), 3) && lt(v(r, V_ZN_NACHLASS_EINGABE), -10) && !is(v(r, V_BAP), 1) &&
              fdl_group(r);
     },
     "VK-Rabatt-FDL f\xfcr Zweigniederlassung ist auf 10 begrenzt"},
};

const plausibility_rule kPartialLimits[] = {
    {{V_BAP, V_TARIFGENERATION, V_TARIFGRUPPE_NORK, V_ZN_NACHLASS_EINGABE},
     [](R& r) {
       // For groups 15 and 61 this rule and the next split on V_BAP: without it the limit is 10,
       // with it 20. An entry of -15 therefore matches only when V_BAP isn't 1.
       return ge(v(r, V_TARIFGENERATION), 3) && lt(v(r, V_ZN_NACHLASS_EINGABE), -10) && !is(v(r, V_BAP), 1) &&
              fdl_group(r);
     },
     "TK-Rabatt-FDL f\xfcr Zweigniederlassung ist auf 10 begrenzt"},
    {{V_BAP, V_TARIFGENERATION, V_TARIFGRUPPE_NORK, V_ZN_NACHLASS_EINGABE},
     [](R& r) {
       return ge(v(r, V_TARIFGENERATION), 3) && lt(v(r, V_ZN_NACHLASS_EINGABE), -20) && is(v(r, V_BAP), 1) &&
              fdl_group(r);
     },
     "TK-Rabatt-FDL f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
    {{V_TARIFGENERATION, V_WKZ, V_ZN_NACHLASS_EINGABE},
     [](R& r) {
       return ge(v(r, V_TARIFGENERATION), 2) && lt(v(r, V_ZN_NACHLASS_EINGABE), -20) && is(v(r, V_WKZ), 251);
     },
     "TK-Rabatt f\xfcr Zweigniederlassung ist auf 10 begrenzt"},
    {{V_TARIFGENERATION, V_ZN_NACHLASS_EINGABE},
     [](R& r) { return ge(v(r, V_TARIFGENERATION), 2) && lt(v(r, V_ZN_NACHLASS_EINGABE), -20); },
     "TK-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
    {{V_ZN_NACHLASS_EINGABE}, [](R& r) { return gt(v(r, V_ZN_NACHLASS_EINGABE), 0); },
     "TK-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"},
};

double times(double x, const R& r, std::initializer_list<model_var> factors) {
  for (model_var f : factors) x = x * r[f];
  return x;
}

// Selects the trade tables, which base_value and minimum_premium must both try first so that the
// minimum comes from the same source as the base.
bool case_2007(const R& r) { return !is(r[V_WKZ_2007], 999) && ge(r[V_TARIFGENERATION_NORK], 5); }

// Settles the table keys and the discount before any factor is computed. Partial cover also remaps
// its tariff group and may shift the entered discount, so its limits are tested against the
// shifted value.
bool risk_keys_and_discount(R& run, bool full) {
  if (!run.operands({full ? V_TARIFGRUPPE_NUM : V_TARIFGRUPPE_NORK})) return false;
  // Full cover tests the derived group and partial cover the delivered one, but both write the
  // derived one. This comes before the risk-key lookups.
  if (is(run[full ? V_TARIFGRUPPE_NUM : V_TARIFGRUPPE_NORK], 50)) run.set(V_TARIFGRUPPE_NUM, 10);

  const risk_key_tables full_keys = {
      range_lookup8_0354, range_lookup8_0348, range_lookup8_0353, range_lookup8_0347, FV_Wagnisstaerke_faktor,
      "bitte geben sie die Wagnisst\xe4rke (KW, Pl\xe4tze, Gesamtmasse, Neuwert)20 ein"};
  const risk_key_tables partial_keys = {
      range_lookup8_0356, range_lookup8_0350, range_lookup8_0355, range_lookup8_0349, FV_Wagnisstaerke_2_faktor,
      "bitte geben sie die Wagnisst\xe4rke (KW, Pl\xe4tze, Gesamtmasse, Neuwert) ein"};
  if (!tariff_2004_risk_keys(run, full ? full_keys : partial_keys)) return false;

  if (!full) {
    if (!run.operands({V_SPARTE, V_TARIFGENERATION_NORK, V_TARIFGRUPPE_NORK, V_TARIFGRUPPE_NUM, V_WKZ})) return false;
    const double group = run[V_TARIFGRUPPE_NORK];
    const double wkz = run[V_WKZ];
    const bool partial = is(run[V_SPARTE], 70);
    double num = run[V_TARIFGRUPPE_NUM];
    // Groups 14 and 50 always become 10. After that the risk code decides: up to 127 the delivered
    // group is kept, so group 20 with code 112 stays 20 and with code 251 becomes 10.
    if (is(group, 14) || is(group, 50)) {
      num = 10;
    } else if (partial && le(wkz, 127)) {
      num = group;
    } else if (partial && is(wkz, 401) && ge(run[V_TARIFGENERATION_NORK], 5)) {
      // This test has to stand before the next one, which also lists 401: from generation 5 the
      // code gets group 10, earlier it keeps its delivered group.
      num = 10;
    } else if (partial && is_one_of(wkz, {202, 301, 401})) {
      num = group;
    } else if (partial) {
      num = 10;
    }
    run.set(V_TARIFGRUPPE_NUM, num);
    if (!run.operands({V_TARIFGRUPPE_NUM})) return false;
    // The group just derived is itself the key of this conversion, so it must be stored before the
    // lookup; the converted group then replaces it.
    run.set(V_TARIFGRUPPE_NUM, run.look(Umsetzung_Tarifgruppen_Tarifgruppe_neu));
  }

  run.set(V_ZN_NACHLASS_AUSGABE, 0);
  if (!run.operands({V_ZN_NACHLASS_EINGABE})) return false;
  run.set(V_ZN_NACHLASS_FAKTOR, (100 + run[V_ZN_NACHLASS_EINGABE]) * 0.01);
  if (full) {
    if (!run.operands({V_ZN_NACHLASS_EINGABE, V_ZN_NACHLASS_FAKTOR})) return false;
    if (gt(run[V_ZN_NACHLASS_EINGABE], 0)) run.set(V_ZN_NACHLASS_FAKTOR, 1);
  } else {
    // The discount may change below while ZN_NACHLASS_FAKTOR keeps the value
    // of the delivered one.
    if (!run.operands({V_FAKTOR_FAHRLEISTUNG, V_WKZ_NORK, V_ZN_NACHLASS_EINGABE, V_ZN_NACHLASS_FAKTOR})) return false;
    const double zn = run[V_ZN_NACHLASS_EINGABE];
    if (lt(zn, 10) && is(run[V_WKZ_NORK], 251) && lt(run[V_FAKTOR_FAHRLEISTUNG], 1)) {
      // Code 251 with a mileage factor below 1 gets ten points more discount: -5 becomes -15, and
      // an entry of 0 becomes -10.
      run.set(V_ZN_NACHLASS_EINGABE, zn - 10);
    } else if (gt(zn, 0)) {
      run.set(V_ZN_NACHLASS_FAKTOR, 1);
    }
    if (!run.operands({V_FAKTOR_SFR_ZUSATZRABATT, V_TARIFGENERATION_NORK, V_WKZ, V_ZN_NACHLASS_EINGABE,
                       V_ZN_NACHLASS_FAKTOR})) {
      return false;
    }
    if (lt(run[V_ZN_NACHLASS_EINGABE], 10) && ge(run[V_TARIFGENERATION_NORK], 5) && is(run[V_WKZ], 451) &&
        lt(run[V_FAKTOR_SFR_ZUSATZRABATT], 0)) {
      // The extra rebate is negative here, so subtracting it shrinks the discount: -10 with -5
      // becomes -5. A small discount can end up above 0, as -3 with -5 gives 2, and then matches
      // the rule against surcharges.
      run.set(V_ZN_NACHLASS_EINGABE, run[V_ZN_NACHLASS_EINGABE] - run[V_FAKTOR_SFR_ZUSATZRABATT]);
    }
  }
  // The limits must follow the shifts above. An entry of -15 for code 251 with a mileage factor
  // below 1 is tested as -25 and so exceeds the limit of 20.
  if (full ? !run_rules(run, kFullLimits) : !run_rules(run, kPartialLimits)) return false;

  const discount_line full_line = {line_2004::full, "VK-ZN_Rabatt gibt es nicht f\xfcr diese Wagnisse",
                                   range_lookup8_0341};
  const discount_line partial_line = {line_2004::partial, "TK-ZN_Rabatt gibt es nicht f\xfcr diese Wagnisse",
                                      range_lookup8_0342};
  if (!tariff_2004_discount(run, full ? full_line : partial_line)) return false;
  if (!run.operands({V_WKZ})) return false;
  if (is(run[V_WKZ], 998)) {
    if (!run.operands({V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_WKZ})) return false;
    // Coming after the discount step, this drops whatever the factor held, so code 998 carries no
    // individual surcharge or discount.
    run.set(V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, 1);
  }
  return true;
}

// Turns a percentage into a factor: 15 gives 1.15 and 0 gives 1. Callers test for a value above 0
// first, so negative surcharges don't get here.
double sov(R& run, model_var surcharge) {
  return safe_divide(100 + run[surcharge], 100, "Sondervertrag", run.error());
}

// Called from surcharge_factors once the ordinary GAP, BBB and tipper factors are set. For those
// three a contract surcharge counts only while the factor is still 1; the rest are written
// outright.
bool special_contract(R& run, bool full) {
  if (!run.operands({V_FAKTOR_GAP, V_ZUSCHLAG_SOV_GAP})) return false;
  // An ordinary GAP factor of 1.1 stays even if the contract states 30; only a factor of 1 becomes
  // 1.3.
  if (is(run[V_FAKTOR_GAP], 1) && gt(run[V_ZUSCHLAG_SOV_GAP], 0)) run.set(V_FAKTOR_GAP, sov(run, V_ZUSCHLAG_SOV_GAP));
  if (full) {
    if (!run.operands({V_TARIFGENERATION_NORK, V_WKZ, V_ZUSCHLAG_SOV_BBB})) return false;
    // From generation 5 full cover drops the contract's BBB surcharge for codes below 200, whereas
    // partial cover drops it for every code. Zeroing it before the test keeps V_BBB_FAKTOR as it
    // was.
    if (ge(run[V_TARIFGENERATION_NORK], 5) && lt(run[V_WKZ], 200)) run.set(V_ZUSCHLAG_SOV_BBB, 0);
    if (!run.operands({V_BBB_FAKTOR, V_ZUSCHLAG_SOV_BBB})) return false;
    if (is(run[V_BBB_FAKTOR], 1) && gt(run[V_ZUSCHLAG_SOV_BBB], 0)) run.set(V_BBB_FAKTOR, sov(run, V_ZUSCHLAG_SOV_BBB));
  } else {
    if (!run.operands({V_BBB_FAKTOR, V_TARIFGENERATION_NORK, V_ZUSCHLAG_SOV_BBB})) return false;
    if (ge(run[V_TARIFGENERATION_NORK], 5)) {
      run.set(V_ZUSCHLAG_SOV_BBB, 0);
    } else if (is(run[V_BBB_FAKTOR], 1) && gt(run[V_ZUSCHLAG_SOV_BBB], 0)) {
      run.set(V_BBB_FAKTOR, sov(run, V_ZUSCHLAG_SOV_BBB));
    }
  }
  if (!run.operands({V_TARIFGENERATION_NORK, V_ZUSCHLAG_SOV_KIPPER})) return false;
  // From generation 5 a contract can't add a tipper surcharge, so the factor from
  // surcharge_factors stands.
  if (ge(run[V_TARIFGENERATION_NORK], 5)) run.set(V_ZUSCHLAG_SOV_KIPPER, 0);
  if (!run.operands({V_KIPPER_FAKTOR, V_ZUSCHLAG_SOV_KIPPER})) return false;
  if (is(run[V_KIPPER_FAKTOR], 1) && gt(run[V_ZUSCHLAG_SOV_KIPPER], 0)) {
    run.set(V_KIPPER_FAKTOR, sov(run, V_ZUSCHLAG_SOV_KIPPER));
  }
  // Pairs of target factor and source surcharge. These factors are reset to 1 when the surcharge
  // is 0, but without a special contract the loop isn't reached and they keep their earlier
  // values.
  const struct {
    model_var factor, surcharge;
  } plain[] = {{V_FAKTOR_FAeHRE, V_ZUSCHLAG_SOV_FAeHRE},
               {V_FAKTOR_GEFAHRGUT, V_ZUSCHLAG_SOV_GEFAHRGUT},
               {V_FAKTOR_GELTUNGSBEREICH, V_ZUSCHLAG_SOV_GELTUNGSBEREICH}};
  for (const auto& p : plain) {
    if (!run.operands({p.surcharge})) return false;
    run.set(p.factor, gt(run[p.surcharge], 0) ? sov(run, p.surcharge) : 1);
  }
  if (!run.operands({V_SONDERZUBEHOeRWERT, V_ZUSCHLAG_SOV_SONDERAUFBAU})) return false;
  // The special-body surcharge applies only when no accessories value was given. It reads that
  // value as delivered, before tariff_2004_own_damage_premium clears it for the codes in kSetS.
  run.set(V_FAKTOR_SONDERAUFBAUTEN,
          gt(run[V_ZUSCHLAG_SOV_SONDERAUFBAU], 0) && eq(run[V_SONDERZUBEHOeRWERT], 0)
              ? sov(run, V_ZUSCHLAG_SOV_SONDERAUFBAU)
              : 1);
  if (!run.operands({V_ZUSCHLAG_SOV_NEUPREIS_BIS_1_JAHR})) return false;
  run.set(V_FAKTOR_NEUPREIS_1_JAHR,
          gt(run[V_ZUSCHLAG_SOV_NEUPREIS_BIS_1_JAHR], 0) ? sov(run, V_ZUSCHLAG_SOV_NEUPREIS_BIS_1_JAHR) : 1);
  return true;
}

// Sets the surcharge factors, lets a special contract fill in those still at 1, and converts V_DA
// last. It may run only once per contract, because V_DA no longer holds the delivered code
// afterwards.
bool surcharge_factors(R& run, bool full) {
  if (!run.operands({V_AUFBAUART_NORK, V_KIPPER, V_TARIFGENERATION_NORK})) return false;
  const bool tipper = is(run[V_KIPPER], 1);
  // Before generation 5 a tipper always costs 10 percent more. From generation 5 it does so only
  // with a V_AUFBAUART_NORK below 1.
  run.set(V_KIPPER_FAKTOR,
          (tipper && lt(run[V_TARIFGENERATION_NORK], 5)) || (tipper && lt(run[V_AUFBAUART_NORK], 1)) ? 1.1 : 1);
  if (!run.operands({V_ZUSCHLAG_GAP})) return false;
  run.set(V_FAKTOR_GAP, is(run[V_ZUSCHLAG_GAP], 1) ? 1.1 : 1);
  if (full) {
    if (!run.operands({V_SPARTE, V_TARIFGENERATION_NORK, V_WKZ, V_ZUSCHLAG_BBB})) return false;
    const double wkz = run[V_WKZ];
    // From generation 5 the BBB surcharge is withdrawn for these cases, so the factor below comes
    // out as 1 even if it was requested.
    if (ge(run[V_TARIFGENERATION_NORK], 5) &&
        (lt(wkz, 200) || is(run[V_SPARTE], 70) || is(wkz, 707) || is(wkz, 709))) {
      run.set(V_ZUSCHLAG_BBB, 0);
    }
    if (!run.operands({V_TARIFGENERATION_NORK, V_ZUSCHLAG_BBB})) return false;
    const bool bbb = is(run[V_ZUSCHLAG_BBB], 1);
    // The same request costs 25 percent from generation 5 and 15 percent before. Partial cover
    // knows only the 15 percent, and only before generation 5.
    run.set(V_BBB_FAKTOR, bbb && ge(run[V_TARIFGENERATION_NORK], 5) ? 1.25 : bbb ? 1.15 : 1);
  } else {
    if (!run.operands({V_TARIFGENERATION, V_ZUSCHLAG_BBB})) return false;
    run.set(V_BBB_FAKTOR, is(run[V_ZUSCHLAG_BBB], 1) && lt(run[V_TARIFGENERATION], 5) ? 1.15 : 1);
  }
  if (!run.operands({V_SOV_VERTRAGSART})) return false;
  if (gt(run[V_SOV_VERTRAGSART], 0) && !special_contract(run, full)) return false;

  // Up to here DA is the delivered code; from here on the tables' own.
  if (!run.operands({V_DA, V_WKZ})) return false;
  const accessor_fn code = full ? range_lookup8_0036 : range_lookup8_0038;
  // A table code of 99 stands for "no entry": the factor is then 1 and the factor table isn't
  // used.
  run.set(V_FAKTOR_DA, !eq(run.look(code), 99) ? run.look(full ? range_lookup8_0037 : range_lookup8_0039) : 1);
  if (!run.operands({V_DA, V_WKZ})) return false;
  // Looked up again while V_DA is still the delivered code. Only the next line replaces it, with
  // the table's code or, for 99, with 34 in full and 72 in partial cover.
  const double table_code = run.look(code);
  run.set(V_DA, !eq(table_code, 99) ? table_code : full ? 34 : 72);
  return true;
}

// The lookups of the base value, minimum premium and group-M paths.
struct premium_tables {
  accessor_fn line_percentage;   // VKSatzart450Rest / TKSatzart451 Prozentsatz
  accessor_fn line_basis;        // VKSatzart450Rest / TKSatzart451_2 Basisprämie
  accessor_fn car_basis;         // VKSatzart451PKW / TKSatzart451 Basisprämie
};

double percentage_of_measure(R& run, accessor_fn percentage) {
  // The percentage applies to the delivered measure, not to the class used as table key: 2.5
  // percent of 20000 is 2.5 * 20000 * 0.01 = 500.
  return run.look(percentage) * run[V_WAGNISSTAeRKE_NORK] * 0.01;
}

bool motorcycle_table(const R& r) {
  // All three conditions are needed: code 16 in generation 4 qualifies for 2006 but not for 2005.
  return is_one_of(r[V_WKZ], kSetK) && ge(r[V_TARIFGENERATION], 4) && ge(r[V_KALENDERJAHR], 2006);
}

// The first matching source wins, in the order trade tables, motorcycle tables, then the tables of
// the line. Within a source a percentage above 0 goes before the flat base premium.
// minimum_premium follows the same order, so a change here usually needs its counterpart there.
double base_value(R& run, bool full, const premium_tables& t) {
  const accessor_fn trade_pct = Satzart451_WKZ_Gewerbe_200710_Prozentsatz;
  const accessor_fn trade = Satzart451_WKZ_Gewerbe_200710_Basispraemie;
  const accessor_fn moto_pct = Satzart451_Kraeder_2006_10_Prozentsatz;
  const accessor_fn moto = Satzart451_Kraeder_2006_10_Basispraemie;
  if (full) {
    if (case_2007(run) && gt(run.look(trade_pct), 0)) return percentage_of_measure(run, trade_pct);
    if (case_2007(run)) return run.look(trade);
  } else {
    // A missing trade percentage counts as 0 here, and the base premium of
    // the trade table is looked up as well.
    if (case_2007(run) && eq(run.look(trade_pct), 0)) return run.look(trade);
    if (case_2007(run) && gt(run.look(trade_pct), 0)) return percentage_of_measure(run, trade_pct);
  }
  if (motorcycle_table(run) && gt(run.look(moto_pct), 0)) return percentage_of_measure(run, moto_pct);
  // Motorcycle codes end here at the latest. They get the flat premium when the percentage isn't
  // above 0, and also when generation or year is too early for the percentage.
  if (is_one_of(run[V_WKZ], kSetK)) return run.look(moto);
  const bool car = is(run[V_WKZ], 112);
  const bool old_generation = lt(run[V_TARIFGENERATION_NORK], 5);
  if (full) {
    // Full cover asks for code 112 before the line percentage, partial cover after it. In
    // generation 4 with a line percentage above 0, code 112 therefore gets the car table in full
    // cover but the percentage in partial cover.
    if (car) return run.look(t.car_basis);
    if (old_generation && gt(run.look(t.line_percentage), 0)) return percentage_of_measure(run, t.line_percentage);
  } else {
    if (old_generation && gt(run.look(t.line_percentage), 0)) return percentage_of_measure(run, t.line_percentage);
    if (car) return run.look(t.car_basis);
  }
  // From generation 5 the line percentage is used only when V_WKZ_2007 is 999, since other values
  // have already been answered by the trade tables.
  if (is(run[V_WKZ_2007], 999) && gt(run.look(t.line_percentage), 0)) {
    return percentage_of_measure(run, t.line_percentage);
  }
  return run.look(t.line_basis);
}

// A minimum exists only where a percentage could price the contract: the flat premium of the same
// table then serves as the floor. Where the base value is already a flat premium the result is 0,
// which the caller reads as no minimum.
double minimum_premium(R& run, const premium_tables& t) {
  if (case_2007(run) && gt(run.look(Satzart451_WKZ_Gewerbe_200710_Prozentsatz), 0)) {
    return run.look(Satzart451_WKZ_Gewerbe_200710_Basispraemie);
  }
  if (motorcycle_table(run) && gt(run.look(Satzart451_Kraeder_2006_10_Prozentsatz), 0)) {
    return run.look(Satzart451_Kraeder_2006_10_Basispraemie);
  }
  const bool car = is(run[V_WKZ], 112);
  // Code 112 gets no minimum from the line tables, even where partial cover prices it by their
  // percentage.
  if (lt(run[V_TARIFGENERATION_NORK], 5) && !car && gt(run.look(t.line_percentage), 0)) return run.look(t.line_basis);
  if (is(run[V_WKZ_2007], 999) && !car && gt(run.look(t.line_percentage), 0)) return run.look(t.line_basis);
  return 0;
}

// The shared lookup keys plus V_WAGNISSTAeRKE_NORK, which percentage_of_measure multiplies in.
// Both base_value and minimum_premium rely on this list having been checked by their caller.
#define TABLE_KEYS                                                                                         \
  V_AUFBAUART_GDV, V_DA, V_FAHRLEISTUNG, V_GEFAHRGUT_GDV, V_KALENDERJAHR, V_REGIONALKLASSE_MOD, V_SPARTE,  \
      V_TARIFGENERATION, V_TARIFGENERATION_NORK, V_TARIFGRUPPE_NUM, V_WAGNISSTAeRKE, V_WAGNISSTAeRKE_NORK,  \
      V_WKZ, V_WKZ_2007, V_WOHNEIGENTUMS_FAKTOR

bool positive_or_report(R& run, const char* text) {
  if (!run.operands({V_BEITRAG})) return false;
  if (!gt(run[V_BEITRAG], 0)) return run.reject(RC_PLAUSIBILITY, text);
  return true;
}

// Prices code 112 from the base value already in the run. It chooses the holding-period table,
// multiplies the factors and adds the accessories premium; the minimum premium plays no part on
// this path.
bool premium_car(R& run, bool full) {
  if (!run.operands({V_HALTEDAUER, V_KALENDERJAHR, V_KFZ_ALTER, V_TARIFGENERATION})) return false;
  const double tg = run[V_TARIFGENERATION];
  const double year = run[V_KALENDERJAHR];
  accessor_fn holding = full ? range_lookup8_0032 : range_lookup8_0033;
  // Generation 5 needs year 2007 or later and generation 4 needs 2006 or later for a newer table.
  // Generation 5 in 2006 fits neither test and keeps the default one.
  if (ge(tg, 5) && ge(year, 2007)) {
    holding = full ? range_lookup8_0030 : range_lookup8_0031;
  } else if (is(tg, 4) && ge(year, 2006)) {
    holding = full ? range_lookup8_0027 : range_lookup8_0028;
  }
  run.set(V_FAKTOR_FAHRZEUGHALTERDAUER, run.look(holding));
  if (!run.operands({V_WKZ})) return false;
  const double product =
      full ? times(1.0, run,
                   {V_FAKTOR_TARIF, V_FAKTOR_TARIFGRUPPE, V_FAKTOR_FAHRZEUGHALTERDAUER,
                    V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_FAKTOR_DA, V_FAKTOR_RABATTSCHUTZ, V_FAKTOR_GAP,
                    V_FAKTOR_HOeHERWERTIGES_FZG, V_FAKTOR_FAeHRE, V_FAKTOR_SONDERAUFBAUTEN, V_FAKTOR_NEUPREIS_1_JAHR,
                    V_FAKTOR_NEUPREIS_BIS_1_JAHR, V_FAKTOR_RISKMANAGMENT, V_WOHNEIGENTUM_04_2008_FAKTOR,
                    V_FAKTOR_ANPASSUNG_2009, V_BASISWERT})
           : times(1.0, run,
                   {V_FAKTOR_TARIF, V_FAKTOR_TARIFGRUPPE, V_FAKTOR_FAHRZEUGHALTERDAUER,
                    V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_FAKTOR_GAP, V_FAKTOR_DA, V_FAKTOR_HOeHERWERTIGES_FZG,
                    V_FAKTOR_FAeHRE, V_FAKTOR_SONDERAUFBAUTEN, V_FAKTOR_NEUPREIS_1_JAHR,
                    V_FAKTOR_NEUPREIS_BIS_1_JAHR, V_FAKTOR_RISKMANAGMENT, V_WOHNEIGENTUM_04_2008_FAKTOR,
                    V_FAKTOR_ANPASSUNG_2009, V_FAKTOR_ANPASSUNG, V_BASISWERT});
  // The extra premium is added after the product because it already contains the tariff-group and
  // V_DA factors; multiplying it again would count them twice.
  run.set(V_BEITRAG, round_half_up(2, product + run[V_ZUSATZBEITRAG], run.error()));
  return positive_or_report(run, kNoPremium);
}

// Factors common to both lines of kSetP, in multiplication order. A change here affects full and
// partial cover alike; partial cover appends V_FAKTOR_ANPASSUNG at the call.
#define GROUP_M_FACTORS                                                                                      \
  V_FAKTOR_TARIF, V_FAKTOR_TARIFGRUPPE, V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_FAKTOR_DA, V_FAKTOR_FZ_ALTER,    \
      V_ZUSCHLAG, V_FAKTOR_GAP, V_KIPPER_FAKTOR, V_BBB_FAKTOR, V_FAKTOR_HOeHERWERTIGES_FZG, V_FAKTOR_FAeHRE,     \
      V_FAKTOR_SONDERAUFBAUTEN, V_FAKTOR_NEUPREIS_1_JAHR, V_FAKTOR_NEUPREIS_BIS_1_JAHR, V_FAKTOR_RISKMANAGMENT, \
      V_FAKTOR_GEFAHRGUT, V_FAKTOR_GELTUNGSBEREICH, V_FAKTOR_ANPASSUNG_2009, V_FAKTOR_REGIONALKLASSE,           \
      V_FAKTOR_FAHRLEISTUNG

// Replaces the base value chosen by base_value with one from its own rules, then prices the codes
// of kSetP. For 61, 62 and 63 it stops after the base value, which premium_general picks up.
bool premium_group_m(R& run, bool full, const premium_tables& t) {
  const accessor_fn moto = Satzart451_Kraeder_2006_10_Basispraemie;
  const accessor_fn moto_pct = Satzart451_Kraeder_2006_10_Prozentsatz;
  if (!run.operands({TABLE_KEYS})) return false;
  const bool recent = ge(run[V_TARIFGENERATION], 4) && ge(run[V_KALENDERJAHR], 2006);
  if (full) {
    // Only the general path (61, 62, 63) reads this plain table value.
    run.set(V_MINDESTBEITRAG, run.look(recent ? moto : t.line_basis));
    double x;
    // The motorcycle percentage is looked up first for every code of M.
    if (gt(run.look(moto_pct), 0) && recent) {
      x = percentage_of_measure(run, moto_pct);
    } else if (ge(run[V_TARIFGENERATION], 4)) {
      // Reached from generation 4 when the year is before 2006 or the percentage isn't above 0.
      // Generation 4 in 2005 thus gets its base value here, while its minimum above came from the
      // line table.
      x = run.look(moto);
    } else if (gt(run.look(t.line_percentage), 0)) {
      x = percentage_of_measure(run, t.line_percentage);
    } else {
      x = run.look(t.line_basis);
    }
    run.set(V_BASISWERT, round_half_up(2, x, run.error()));
  } else {
    // Partial cover tries no percentage and stores the table value as it is, without the rounding
    // full cover applies.
    run.set(V_BASISWERT, run.look(recent ? moto : t.line_basis));
  }
  if (!run.operands({V_WKZ})) return false;
  // Codes 61, 62 and 63 leave here with a new base value but no premium yet, and returning true
  // lets the caller go on to premium_general.
  if (!is_one_of(run[V_WKZ], kSetP)) return true;
  // The extra premium and, in full cover, the V_FAKTOR_SCHUTZBRIEF_ANTEIL amount are added to the
  // finished product, so no factor scales them.
  double x = full ? times(1.0, run, {GROUP_M_FACTORS, V_BASISWERT}) + run[V_ZUSATZBEITRAG] +
                        run[V_FAKTOR_SCHUTZBRIEF_ANTEIL]
                  : times(1.0, run, {GROUP_M_FACTORS, V_FAKTOR_ANPASSUNG, V_BASISWERT}) + run[V_ZUSATZBEITRAG];
  run.set(V_BEITRAG, round_half_up(2, x, run.error()));
  return positive_or_report(run, kNoPremium);
}

// Prices every code outside kSetX. The unrounded premium is compared with the minimum, and
// rounding happens once at the end.
bool premium_general(R& run, bool full) {
  if (!run.operands({V_BASISWERT, V_DA, V_TARIFGENERATION_NORK, V_WAGNISSTAeRKE_NORK, V_WKZ})) return false;
  const bool flat = is(run[V_WKZ], 998) && ge(run[V_TARIFGENERATION_NORK], 5);
  // From generation 5 code 998 gets a fixed amount in place of the base value found earlier. Its
  // product has just two factors and leaves out the accessories premium.
  if (flat) run.set(V_BASISWERT, run.look(range_lookup8_0306));
  double x;
  if (flat) {
    x = run[V_BASISWERT] * run[V_FAKTOR_DA] * run[V_FAKTOR_ANPASSUNG_2009];
  } else if (full) {
    x = times(1.0, run,
              {V_FAKTOR_TARIFGRUPPE, V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_FAKTOR_DA, V_FAKTOR_FZ_ALTER, V_ZUSCHLAG,
               V_FAKTOR_GAP, V_KIPPER_FAKTOR, V_BBB_FAKTOR, V_FAKTOR_HOeHERWERTIGES_FZG, V_FAKTOR_FAeHRE,
               V_FAKTOR_SONDERAUFBAUTEN, V_FAKTOR_NEUPREIS_1_JAHR, V_FAKTOR_NEUPREIS_BIS_1_JAHR,
               V_FAKTOR_RISKMANAGMENT, V_FAKTOR_GEFAHRGUT, V_FAKTOR_GELTUNGSBEREICH, V_FAKTOR_FAHRLEISTUNG,
               V_FAKTOR_AUFBAUART, V_FAKTOR_TARIF, V_FAKTOR_ANPASSUNG_2009, V_FAKTOR_REGIONALKLASSE, V_BASISWERT}) +
        run[V_ZUSATZBEITRAG];
  } else {
    x = times(1.0, run,
              {V_FAKTOR_TARIF, V_FAKTOR_TARIFGRUPPE, V_FAKTOR_MULTIPLIKATIVER_ZUABSCHLAG, V_FAKTOR_DA,
               V_FAKTOR_FZ_ALTER, V_ZUSCHLAG, V_FAKTOR_GAP, V_KIPPER_FAKTOR, V_BBB_FAKTOR,
               V_FAKTOR_HOeHERWERTIGES_FZG, V_FAKTOR_FAeHRE, V_FAKTOR_SONDERAUFBAUTEN, V_FAKTOR_NEUPREIS_1_JAHR,
               V_FAKTOR_NEUPREIS_BIS_1_JAHR, V_FAKTOR_RISKMANAGMENT, V_FAKTOR_GEFAHRGUT, V_FAKTOR_GELTUNGSBEREICH,
               V_FAKTOR_AUFBAUART, V_FAKTOR_ANPASSUNG_2009, V_FAKTOR_REGIONALKLASSE, V_FAKTOR_FAHRLEISTUNG,
               V_FAKTOR_ANPASSUNG, V_BASISWERT}) +
        run[V_ZUSATZBEITRAG];
  }
  run.set(V_BEITRAG, x);
  if (!run.operands({V_BEITRAG, V_MINDESTBEITRAG})) return false;
  const double minimum = run[V_MINDESTBEITRAG];
  const double premium = run[V_BEITRAG];
  // The larger amount wins: a premium of 75.50 against a minimum of 80 gives 80. A minimum of 0
  // has no effect on a positive premium.
  double y = gt(minimum, premium) ? minimum : premium;
  // Added after the comparison, so this amount comes on top of the minimum and doesn't help to
  // reach it: 80 with a share of 6 gives 86.
  if (full) y = y + run[V_FAKTOR_SCHUTZBRIEF_ANTEIL];
  run.set(V_BEITRAG, round_half_up(2, y, run.error()));
  return positive_or_report(run, full ? kNoPremium : "Beitrag konnte nicht ermitelt werden");
}

// These two codes use only the tariff factor and the accessories premium; the GAP, V_DA and
// tariff-group factors act on them only through the extra and minimum premiums.
bool premium_115_117(R& run, bool full) {
  if (!run.operands({V_BASISWERT, V_FAKTOR_TARIF, V_TARIFGENERATION, V_ZUSATZBEITRAG})) return false;
  if (full) {
    run.set(V_BEITRAG, run[V_BASISWERT] * run[V_FAKTOR_TARIF] + run[V_ZUSATZBEITRAG]);
  } else {
    // In generation 4 partial cover scales the base value by a looked-up factor; other generations
    // use it plain. The result is stored first, and the tariff factor is then applied to the
    // stored value.
    run.set(V_BEITRAG, is(run[V_TARIFGENERATION], 4) ? run.look(range_lookup8_0016) * run[V_BASISWERT]
                                                     : run[V_BASISWERT]);
    run.set(V_BEITRAG, run[V_BEITRAG] * run[V_FAKTOR_TARIF] + run[V_ZUSATZBEITRAG]);
  }
  if (!run.operands({V_BEITRAG, V_MINDESTBEITRAG})) return false;
  const double minimum = run[V_MINDESTBEITRAG];
  // The choice is made on unrounded amounts and only the larger one is rounded.
  run.set(V_BEITRAG, round_half_up(2, gt(minimum, run[V_BEITRAG]) ? minimum : run[V_BEITRAG], run.error()));
  return positive_or_report(run, kNoPremium);
}

}  // namespace

// The first half turns delivered input into table keys and factors, and the second prices from
// them. The order is fixed, because the tables are read with the V_DA code that surcharge_factors
// leaves behind.
bool tariff_2004_own_damage(model_run& run, line_2004 line) {
  const bool full = line == line_2004::full;
  if (!risk_keys_and_discount(run, full) || !surcharge_factors(run, full)) return false;
  return tariff_2004_own_damage_premium(run, line);
}

// Expects keys, discount and surcharge factors to be ready. It finds the base value, then the
// accessories premium, then the minimum, which includes that extra premium, and finally runs the
// path for the risk code.
bool tariff_2004_own_damage_premium(model_run& run, line_2004 line) {
  const bool full = line == line_2004::full;
  const premium_tables tables = full ? premium_tables{VKSatzart450Rest_Prozentsatz, VKSatzart450Rest_Basispraemie,
                                                      VKSatzart451PKW_Basispraemie}
                                     : premium_tables{TKSatzart451_Prozentsatz, TKSatzart451_2_Basispraemie,
                                                      TKSatzart451_Basispraemie};
  if (!run.operands({TABLE_KEYS})) return false;
  run.set(V_BASISWERT, base_value(run, full, tables));
  if (!run.operands({V_NEUWERT, V_TARIFGENERATION, V_WKZ})) return false;
  run.set(V_FAKTOR_HOeHERWERTIGES_FZG, run.look(full ? range_lookup8_0023 : range_lookup8_0024));
  if (!run.operands({V_TARIFGRUPPE_NUM})) return false;
  // This reduction for tariff group 60 enters only the accessories premium below, not the main
  // product.
  run.set(V_FAKTOR, is(run[V_TARIFGRUPPE_NUM], 60) ? 0.85 : 1);
  if (!run.operands({V_SONDERZUBEHOeRWERT, V_WKZ})) return false;
  if (is_one_of(run[V_WKZ], kSetS) && gt(run[V_SONDERZUBEHOeRWERT], 0)) run.set(V_SONDERZUBEHOeRWERT, 0);
  if (!run.operands({V_DA, V_FAKTOR, V_FAKTOR_DA, V_FAKTOR_TARIFGRUPPE, V_SONDERZUBEHOeRWERT})) return false;
  // Only the part above 2500 costs extra. A value of 4500 at a rate of 3 gives 3 * 2000 * 0.01 =
  // 60, and with V_FAKTOR at 0.85 and the other two factors at 1 it becomes 51. Exactly 2500 costs
  // nothing.
  if (gt(run[V_SONDERZUBEHOeRWERT], 2500)) {
    const double rate = run.look(full ? range_lookup8_0034 : range_lookup8_0035);
    run.set(V_ZUSATZBEITRAG, rate * (run[V_SONDERZUBEHOeRWERT] - 2500) * 0.01 * run[V_FAKTOR_TARIFGRUPPE] *
                                 run[V_FAKTOR] * run[V_FAKTOR_DA]);
  } else {
    run.set(V_ZUSATZBEITRAG, 0);
  }

  if (!run.operands({TABLE_KEYS})) return false;
  run.set(V_MINDESTBEITRAG, minimum_premium(run, tables));
  if (!full) {
    if (!run.operands({V_MINDESTBEITRAG, V_TARIFGENERATION, V_WKZ})) return false;
    if (is_one_of(run[V_WKZ], {115, 117}) && is(run[V_TARIFGENERATION], 4)) {
      // In generation 4 the minimum for these two codes rises by 3.04 percent, from 100 to 103.04,
      // before the factors below are applied.
      run.set(V_MINDESTBEITRAG, run[V_MINDESTBEITRAG] * 1.0304);
    }
  }
  if (!run.operands({V_FAKTOR_DA, V_FAKTOR_HOeHERWERTIGES_FZG, V_FAKTOR_TARIFGRUPPE, V_MINDESTBEITRAG,
                     V_ZUSATZBEITRAG})) {
    return false;
  }
  const double minimum = run[V_MINDESTBEITRAG];
  // The extra premium is part of the minimum because the premium it is compared with contains it
  // too: 100 * 0.9 * 1 * 1.1 + 51 = 150. A table minimum of 0 stays 0, so the extra premium alone
  // never becomes a floor.
  const double m = gt(minimum, 0) ? minimum * run[V_FAKTOR_TARIFGRUPPE] * run[V_FAKTOR_DA] *
                                            run[V_FAKTOR_HOeHERWERTIGES_FZG] +
                                        run[V_ZUSATZBEITRAG]
                                  : 0;
  run.set(V_MINDESTBEITRAG, round_half_up(2, m, run.error()));

  if (!run.operands({V_WKZ})) return false;
  if (is(run[V_WKZ], 112) && !premium_car(run, full)) return false;
  if (!run.operands({V_WKZ})) return false;
  // This must run before the general path. Codes 61, 62 and 63 go through both, and
  // premium_general needs the base value, and in full cover the minimum, that this step stores.
  if (is_one_of(run[V_WKZ], kSetM) && !premium_group_m(run, full, tables)) return false;
  if (!run.operands({V_WKZ})) return false;
  if (!is_one_of(run[V_WKZ], kSetX) && !premium_general(run, full)) return false;
  if (!run.operands({V_WKZ})) return false;
  if (is_one_of(run[V_WKZ], {115, 117}) && !premium_115_117(run, full)) return false;
  return true;
}
