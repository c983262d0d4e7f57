// Tariff 2008: the block's contract factors (tariff level, contracts, GAP,
// bonus protection, bank-group customers), the vehicle-age correction, the
// assumed drivers of companies and of open driver circles, the ages of all
// drivers by calendar year, and the rules every line of business passes.
#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/plausibility_rule.h"
#include "tariff_gen8/tariff_2008.h"

namespace {

using R = model_run;
double v(const R& r, model_var x) { return r[x]; }

double younger(double a, double b) { return lt(a, b) ? a : b; }

// The calendar-year age on the premium date of a birth date, 50 without one.
double age_from(R& run, model_var birth) {
  // The 50 stands in for a missing driver in the minimum that driver_ages builds, so an absent
  // partner never counts as the youngest driver there unless all other ages are at least 50.
  if (!gt(run[birth], 0)) return 50;
  constexpr const char* kRule = "Ermittle_J\xfcngster_Fahrer";
  const double premium_year = run.year_of(run[V_PRAeMIENSTICHTAG_ORIGINAL], kRule);
  // Only the years are subtracted, month and day are ignored: born 19901231 with premium date
  // 20080101 gives 18, although the birthday is almost a year away.
  return premium_year - run.year_of(run[birth], kRule);
}

// Dates are numbers of the form YYYYMMDD, so years is passed times 10000: 20080701 less 180000 is
// 19900701. Zeroing the female driver and the partner discards recorded persons; age_from then
// turns their empty birth dates into 50, and the assumed man decides among the additional drivers.
void assume_youngest_male(R& run, double years) {
  run.set(V_GEBURTSDATUM_JUeNGSTER_M, run[V_PRAeMIENSTICHTAG_ORIGINAL] - years);
  run.set(V_GEBURTSDATUM_JUeNGSTER_W, 0);
  run.set(V_GEBURTSDATUM_PARTNER, 0);
  run.set(V_GESCHLECHT_PARTNER, 0);
}

bool contract_factors(R& run) {
  run.set(V_ZN_NACHLASS_AUSGABE, 999);
  // Neutral default; it stays in force for tariff generations below 8, which skip the table
  // lookup.
  run.set(V_FAKTOR_KBN, 1);
  if (!run.operands({V_SPARTE})) return false;
  const double sparte = run[V_SPARTE];
  run.set(V_FAKTOR_TARIFNIVEU_AeNDERUNGEN, is(sparte, 10) ? 0.93 : is(sparte, 20) ? 0.96 : 1);
  if (!run.operands({V_TARIFGENERATION})) return false;
  if (ge(run[V_TARIFGENERATION], 8)) {
    if (!run.operands({V_ANZ_VERTRAeGE_KBN, V_WKZ_NORK})) return false;
    run.set(V_FAKTOR_KBN, run.look(range_lookup8_0283));
  }
  if (!run.operands({V_WKZ_NORK})) return false;
  run.set(V_WKZ, run[V_WKZ_NORK]);
  if (!run.operands({V_SPARTE, V_ZUSCHLAG_GAP})) return false;
  // Both conditions must hold; the surcharge flag on any line other than 20 leaves the factor at
  // 1.
  run.set(V_FAKTOR_GAP, is(run[V_ZUSCHLAG_GAP], 1) && is(run[V_SPARTE], 20) ? 1.1 : 1);
  if (!run.operands({V_SPARTE})) return false;
  // For other lines of business V_FAKTOR_RABATTSCHUTZ is not written here and keeps the value it
  // had.
  if (is(sparte, 10) || is(sparte, 20)) {
    if (!run.operands({V_KLAUSEL_RABATTSCHUTZ, V_SPARTE})) return false;
    run.set(V_FAKTOR_RABATTSCHUTZ, run.look(range_lookup8_0225));
  }
  run.set(V_FAKTOR_HOeHERWERTIGES_FZG, 1);
  if (!run.operands({V_MITGLIEDSART})) return false;
  // Only member kind 61 keeps its recorded home ownership; every other kind is rated with 1.
  if (!is(run[V_MITGLIEDSART], 61)) run.set(V_WOHNEIGENTUMSART, 1);

  constexpr const char* kBank = "Ermittle_Verbundbank";
  if (!run.operands({V_BANKLEITZAHL_MOD})) return false;
  // Dividing by 10000 moves the fourth digit of the bank code to the units place, where the
  // remainder by 10 picks it out: 12350000 becomes 1235, remainder 5.
  run.set(V_BLZ_HILFE, safe_divide(run[V_BANKLEITZAHL_MOD], 10000, kBank, run.error()));
  if (!run.operands({V_BLZ_HILFE, V_INKASSOART, V_SPARTE})) return false;
  // The fourth digit of an eight-digit bank code 5: a bank of the group.
  const bool group_bank = eq(safe_int_mod(run[V_BLZ_HILFE], 10, kBank, run.error()), 5) &&
                          is(run[V_INKASSOART], 1) && is_one_of(sparte, {10, 20, 70});
  run.set(V_FAKTOR_QUILMENKUNDE, group_bank ? 0.918 : 1);
  run.set(V_ZUSATZBEITRAG, round_half_up(2, 0, run.error()));

  // The quotients are not rounded: any difference of the two dates counts.
  constexpr const char* kAge = "Ermittle_Kfz_alter";
  if (!run.operands({V_ERSTZULASSUNG_VN})) return false;
  run.set(V_ERSTZULASSUNGSJAHR_VN_HILFE, safe_divide(run[V_ERSTZULASSUNG_VN], 10000, kAge, run.error()));
  if (!run.operands({V_ERSTZULASSUNG})) return false;
  run.set(V_ERSTZULASSUNGSJAHR_HILFE, safe_divide(run[V_ERSTZULASSUNG], 10000, kAge, run.error()));
  if (!run.operands({V_ERSTZULASSUNG, V_ERSTZULASSUNG_VN})) return false;
  run.set(V_KFZ_ALTER_BEREINIGEN, run[V_ERSTZULASSUNG_VN] - run[V_ERSTZULASSUNG]);
  if (!run.operands({V_ERSTZULASSUNGSJAHR_HILFE, V_ERSTZULASSUNGSJAHR_VN_HILFE, V_KFZ_ALTER, V_KFZ_ALTER_BEREINIGEN})) {
    return false;
  }
  // Resets a vehicle age of 1 to 0 when the holder's registration date differs from the first
  // registration by less than 100 in date digits. 20070410 and 20070502 differ by 92 and are
  // corrected; 20070410 and 20070510 differ by exactly 100 and are not.
  if (!eq(run[V_ERSTZULASSUNGSJAHR_VN_HILFE], run[V_ERSTZULASSUNGSJAHR_HILFE]) && is(run[V_KFZ_ALTER], 1) &&
      lt(run[V_KFZ_ALTER_BEREINIGEN], 100)) {
    run.set(V_KFZ_ALTER, 0);
  }
  if (!run.operands({V_SPARTE, V_VN_HALTER})) return false;
  run.set(V_FAKTOR_VN_HALTER, run.look(range_lookup8_0046));
  return true;
}

// Rewrites birth dates before driver_ages turns them into ages, so it has to run first. Member
// kind 61 keeps its recorded drivers unless the driver circle is an open one; every other kind
// gets a fully assumed set.
bool assumed_drivers(R& run) {
  if (!run.operands({V_FAHRERKREIS, V_MITGLIEDSART, V_PRAeMIENSTICHTAG_ORIGINAL})) return false;
  const bool private_holder = is(run[V_MITGLIEDSART], 61);
  // Circles 2 and 5 assume an 18-year-old, circles 3 and 6 a 23-year-old. The difference matters
  // for the rules below, which object to a youngest driver under 23: the second assumption just
  // passes.
  if (private_holder && is_one_of(run[V_FAHRERKREIS], {2, 5})) assume_youngest_male(run, 180000);
  if (private_holder && is_one_of(run[V_FAHRERKREIS], {3, 6})) assume_youngest_male(run, 230000);
  if (!private_holder) {
    if (!run.operands({V_GEBURTSTAG_VN, V_PRAeMIENSTICHTAG_ORIGINAL, V_SPARTE})) return false;
    const double date = run[V_PRAeMIENSTICHTAG_ORIGINAL];
    const double sparte = run[V_SPARTE];
    if (is(sparte, 10) || is(sparte, 20)) {
      run.set(V_GEBURTSTAG_VN, date - 400000);
    } else if (is(sparte, 70)) {
      run.set(V_GEBURTSTAG_VN, date - 660000);
    }
    run.set(V_GESCHLECHT_VN, 1);
    // The age has to be recomputed because the birthday was just replaced; 400000 / 10000 gives
    // 40. For member kind 61 V_ALTER_VN is used as it was supplied.
    run.set(V_ALTER_VN,
            safe_divide(date - run[V_GEBURTSTAG_VN], 10000, "ErmittleFirmen_Fahrer_VN_", run.error()));
    assume_youngest_male(run, 220000);
  }
  if (!run.operands({V_GEBURTSDATUM_JUeNGSTER_M, V_GEBURTSDATUM_JUeNGSTER_W, V_MITGLIEDSART})) return false;
  // User circle: 3 for holders other than kind 61, otherwise 2 with an additional youngest driver,
  // recorded or assumed, and 1 without. It is fixed before the accompanied driver is considered,
  // so that driver alone does not raise 1 to 2.
  double circle = 3;
  if (private_holder) {
    circle = gt(run[V_GEBURTSDATUM_JUeNGSTER_W], 0) || gt(run[V_GEBURTSDATUM_JUeNGSTER_M], 0) ? 2 : 1;
  }
  run.set(V_NUTZERKREIS, circle);

  // An accompanied driver of 18 years (by date difference) who is younger
  // than the recorded one becomes the youngest male driver.
  if (!run.operands({V_GEBURTSDATUM_BEGLEITENDESFAHREN, V_PRAeMIENSTICHTAG_ORIGINAL})) return false;
  const double accompanied = run[V_GEBURTSDATUM_BEGLEITENDESFAHREN];
  run.set(V_BEGLEITENDES_FAHREN, gt(accompanied, 0) ? run[V_PRAeMIENSTICHTAG_ORIGINAL] - accompanied : 0);
  if (!run.operands({V_BEGLEITENDES_FAHREN, V_GEBURTSDATUM_BEGLEITENDESFAHREN, V_GEBURTSDATUM_JUeNGSTER_M})) {
    return false;
  }
  // A larger birth date means a younger person. With premium date 20080701, birth date 19900630
  // gives 180071 and qualifies, while 19900702 gives 179999 and does not. Without a birth date the
  // difference was set to 0, which fails the test.
  if (ge(run[V_BEGLEITENDES_FAHREN], 180000) && gt(accompanied, run[V_GEBURTSDATUM_JUeNGSTER_M])) {
    run.set(V_GEBURTSDATUM_JUeNGSTER_M, accompanied);
  }
  return true;
}

bool driver_ages(R& run) {
  const struct {
    model_var age, birth;
  } ages[] = {{V_ALTER_JUeNGSTER_SONSTIGER_M, V_GEBURTSDATUM_JUeNGSTER_M},
              {V_ALTER_JUeNGSTE_SONSTIGE_W, V_GEBURTSDATUM_JUeNGSTER_W},
              {V_ALTER_PARTNER, V_GEBURTSDATUM_PARTNER}};
  for (const auto& a : ages) {
    if (!run.operands({a.birth, V_PRAeMIENSTICHTAG_ORIGINAL})) return false;
    run.set(a.age, age_from(run, a.birth));
  }
  if (!run.operands({V_GESCHLECHT_PARTNER})) return false;
  // Code 3 is rated as 1. This must happen before the split below, where a code other than 1 or 2
  // would leave both the male and the female age at 50.
  if (is(run[V_GESCHLECHT_PARTNER], 3)) run.set(V_GESCHLECHT_PARTNER, 1);
  if (!run.operands({V_GESCHLECHT_VN})) return false;
  if (is(run[V_GESCHLECHT_VN], 3)) run.set(V_GESCHLECHT_VN, 1);

  const struct {
    model_var split, age, sex;
    double code;
  } splits[] = {{V_ALTER_VN_M, V_ALTER_VN, V_GESCHLECHT_VN, 1},
                {V_ALTER_VN_W, V_ALTER_VN, V_GESCHLECHT_VN, 2},
                {V_ALTER_PARTNER_M, V_ALTER_PARTNER, V_GESCHLECHT_PARTNER, 1},
                {V_ALTER_PARTNER_W, V_ALTER_PARTNER, V_GESCHLECHT_PARTNER, 2}};
  for (const auto& s : splits) {
    if (!run.operands({s.age, s.sex})) return false;
    // The age goes to the slot of the matching sex and the other slot gets 50: a holder of 45 with
    // code 2 yields V_ALTER_VN_M 50 and V_ALTER_VN_W 45.
    run.set(s.split, is(run[s.sex], s.code) ? run[s.age] : 50);
  }
  if (!run.operands({V_ALTER_JUeNGSTER_SONSTIGER_M, V_ALTER_PARTNER_M, V_ALTER_VN_M})) return false;
  run.set(V_ALTER_JUeNGSTER_M,
          younger(younger(run[V_ALTER_PARTNER_M], run[V_ALTER_VN_M]), run[V_ALTER_JUeNGSTER_SONSTIGER_M]));
  if (!run.operands({V_ALTER_JUeNGSTE_SONSTIGE_W, V_ALTER_PARTNER_W, V_ALTER_VN_W})) return false;
  run.set(V_ALTER_JUeNGSTE_W,
          younger(younger(run[V_ALTER_PARTNER_W], run[V_ALTER_VN_W]), run[V_ALTER_JUeNGSTE_SONSTIGE_W]));
  if (!run.operands({V_ALTER_JUeNGSTER_M, V_ALTER_JUeNGSTE_W})) return false;
  // The holder fills at most one of the two sex slots, so a 50 always takes part and the result
  // never exceeds 50, even if every driver is older.
  run.set(V_ALTER_JUENGSTER_FAHRER, younger(run[V_ALTER_JUeNGSTER_M], run[V_ALTER_JUeNGSTE_W]));
  return true;
}

// Shared by the two second-car rules below, so that both cover the same classes.
const std::initializer_list<double> kPartnerSecondCar = {2, 3, 4, 8, 11, 21, 31};

// Each entry holds the variables its condition reads, the condition, which is true when the
// contract breaks the rule, and the message. A variable newly used in a condition belongs in its
// list too. The split literal in the first message keeps the D from being read as part of the hex
// escape.
const plausibility_rule kRules[] = {
    {{V_TARIFGRUPPE_NORK, V_VN_HALTER},
     [](R& r) { return is(v(r, V_TARIFGRUPPE_NORK), 61) && is(v(r, V_VN_HALTER), 5); },
     "abweichender Halter nicht bei Tarifgruppe FDL-\xd6" "D"},
    {{V_GEBURTSDATUM_PARTNER, V_GESCHLECHT_PARTNER, V_MITGLIEDSART, V_TARIF},
     [](R& r) {
       // The sex is only demanded when a partner birth date is present; assume_youngest_male
       // clears both fields together, so an assumed driver does not trigger this rule.
       return is(v(r, V_MITGLIEDSART), 61) && gt(v(r, V_GEBURTSDATUM_PARTNER), 190000) &&
              lt(v(r, V_GESCHLECHT_PARTNER), 1) && ge(v(r, V_TARIF), 2008);
     },
     "Geschlecht Partner fehlt"},
    {{V_GESCHLECHT_VN, V_MITGLIEDSART, V_TARIF},
     [](R& r) {
       return is(v(r, V_MITGLIEDSART), 61) && lt(v(r, V_GESCHLECHT_VN), 1) && ge(v(r, V_TARIF), 2008);
     },
     "Geschlecht VN fehlt"},
    {{V_PRODUKT, V_PRODUKTBAUSTEIN_SCHUTZBRIEF, V_SPARTE},
     [](R& r) {
       return is(v(r, V_SPARTE), 70) && is(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), 154) && is(v(r, V_PRODUKT), 15);
     },
     "Bitte stellen sie den Produktbaustein Schutzbrief VKSB08 auf TKSB08 um"},
    {{V_PRODUKT, V_PRODUKTBAUSTEIN_SCHUTZBRIEF, V_SPARTE},
     [](R& r) {
       return is(v(r, V_SPARTE), 70) && is(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), 71) && is(v(r, V_PRODUKT), 291);
     },
     "Bitte stellen sie den Produktbaustein Schutzbrief VKSB08 auf TKSB08 um"},
    {{V_ALTER_JUENGSTER_FAHRER, V_KLAUSEL_RABATTSCHUTZ, V_MITGLIEDSART, V_SPARTE, V_TARIFGENERATION},
     [](R& r) {
       // Age 22 is rejected, 23 is accepted. Since the age counts calendar years, a driver who
       // turns 23 later in the premium year already passes.
       return is_one_of(v(r, V_SPARTE), {10, 20}) && is_one_of(v(r, V_KLAUSEL_RABATTSCHUTZ), {2, 3, 4}) &&
              is(v(r, V_MITGLIEDSART), 61) && lt(v(r, V_ALTER_JUENGSTER_FAHRER), 23) &&
              ge(v(r, V_TARIFGENERATION), 8);
     },
     "Rabattschutz ist nicht zul\xe4ssig, da einer der Fahrer j\xfcnger als 23 Jahre ist"},
    {{V_TARIFGRUPPE_NUM, V_VN_HALTER},
     [](R& r) { return is(v(r, V_TARIFGRUPPE_NUM), 13) && is(v(r, V_VN_HALTER), 1); },
     "Werksangeh\xf6rigenrabatt nicht bei abw Halter"},
    {{V_TARIFGRUPPE_NUM, V_VN_HALTER},
     [](R& r) { return is(v(r, V_TARIFGRUPPE_NUM), 61) && is(v(r, V_VN_HALTER), 5); },
     "QZR/FDL nicht bei abw Halter"},
    {{V_DA, V_PRODUKT, V_PRODUKTBAUSTEIN_SCHUTZBRIEF},
     [](R& r) {
       // Code 0 passes, as the module is then not chosen. The four rules from here pair product
       // and code: for V_DA 20, 291 needs 71 and 15 needs 154; for V_DA 70, 291 needs 72 and 15
       // needs 155.
       return is(v(r, V_DA), 20) && gt(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), 0) && is(v(r, V_PRODUKT), 291) &&
              !is(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), 71);
     },
     "Produktbaustein Schutzbrief muss VKSB08/09 sein"},
    {{V_DA, V_PRODUKT, V_PRODUKTBAUSTEIN_SCHUTZBRIEF},
     [](R& r) {
       return is(v(r, V_DA), 20) && gt(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), 0) && is(v(r, V_PRODUKT), 15) &&
              !is(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), 154);
     },
     "Produktbaustein Schutzbrief muss VKSB08/09 sein"},
    {{V_DA, V_PRODUKT, V_PRODUKTBAUSTEIN_SCHUTZBRIEF},
     [](R& r) {
       return is(v(r, V_DA), 70) && gt(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), 0) && is(v(r, V_PRODUKT), 291) &&
              !is(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), 72);
     },
     "Produktbaustein Schutzbrief muss TKSB08/09 sein"},
    {{V_DA, V_PRODUKT, V_PRODUKTBAUSTEIN_SCHUTZBRIEF},
     [](R& r) {
       return is(v(r, V_DA), 70) && gt(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), 0) && is(v(r, V_PRODUKT), 15) &&
              !is(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), 155);
     },
     "Produktbaustein Schutzbrief muss TKSB08/09 sein"},
    {{V_FAHRERKREIS, V_MITGLIEDSART, V_SF_KLASSE},
     [](R& r) {
       return is(v(r, V_MITGLIEDSART), 61) && is_one_of(v(r, V_SF_KLASSE), kPartnerSecondCar) &&
              is_one_of(v(r, V_FAHRERKREIS), {2, 5});
     },
     "bei Partner-Zweitwagen d\xfcrfen keine beliebigen Fahrer eingeschlossen sein"},
    {{V_ALTER_JUENGSTER_FAHRER, V_MITGLIEDSART, V_SF_KLASSE},
     [](R& r) {
       return is(v(r, V_MITGLIEDSART), 61) && is_one_of(v(r, V_SF_KLASSE), kPartnerSecondCar) &&
              lt(v(r, V_ALTER_JUENGSTER_FAHRER), 23);
     },
     "bei Partner-Zweitwagen m\xfcssen alle Fahrer \xe4lter 22 Jahre sein"},
    {{V_TARIFGENERATION, V_ZN_NACHLASS_EINGABE},
     [](R& r) { return ge(v(r, V_TARIFGENERATION), 8) && lt(v(r, V_ZN_NACHLASS_EINGABE), -10); },
     "Zn-Nachlass max 10"},
    {{V_FAHRERKREIS, V_KLAUSEL_RABATTSCHUTZ, V_SPARTE, V_TARIFGENERATION},
     [](R& r) {
       // Unlike the age rule above, this one does not look at the member kind, so it also applies
       // to holders other than 61.
       return is_one_of(v(r, V_SPARTE), {10, 20}) && is_one_of(v(r, V_KLAUSEL_RABATTSCHUTZ), {2, 3, 4}) &&
              is_one_of(v(r, V_FAHRERKREIS), {2, 5}) && ge(v(r, V_TARIFGENERATION), 8);
     },
     "Rabattschutz wird nicht f\xfcr beliebige Fahrer geboten"},
};

}  // namespace

// The order matters: driver_ages reads the birth dates and sex codes that assumed_drivers may have
// replaced. The first step to return false stops the rest.
bool tariff_2008_drivers(model_run& run) {
  return contract_factors(run) && assumed_drivers(run) && driver_ages(run);
}

// Two of the rules read V_ALTER_JUENGSTER_FAHRER, which driver_ages writes, so tariff_2008_drivers
// has to run before this.
bool tariff_2008_rules(model_run& run) { return run_rules(run, kRules); }
