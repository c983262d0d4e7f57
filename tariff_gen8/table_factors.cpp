// Table factors, payment frequency, tariff group and mileage: the rating
// factors that depend only on the risk data, the tariff group number of the
// premium tables and the mileage (for private cars the mileage class).
#include "tariff_gen8/model_blocks.h"

#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"

// Each lookup follows a check of its operands, and a failed check ends the method with false. The
// order matters most for V_TARIFGRUPPE_NUM and V_FAHRLEISTUNG, which are read as delivered first,
// then overwritten with values of another kind.
bool look_up_table_factors(model_run& run) {
  if (!run.operands({V_KALENDERJAHR, V_SPARTE, V_TARIFGENERATION, V_VN_HALTER})) return false;
  run.set(V_FAKTOR_VN_HALTER, run.look(range_lookup8_0373));
  if (!run.operands({V_KALENDERJAHR, V_KFZ_ALTER, V_SPARTE, V_WKZ})) return false;
  run.set(V_FAKTOR_FZ_ALTER, run.look(range_lookup8_0362));
  if (!run.operands({V_IU_GESAMT_SUMME, V_KALENDERJAHR, V_SPARTE, V_WKZ})) return false;
  run.set(V_FAKTOR_IU, run.look(range_lookup8_0363));
  if (!run.operands({V_KALENDERJAHR, V_SPARTE, V_TARIFGENERATION, V_WKZ, V_WOHNEIGENTUMSART})) return false;
  run.set(V_FAKTOR_WOHNEIGENTUM, run.look(range_lookup8_0375));
  if (!run.operands({V_KALENDERJAHR, V_ZAHLWEISE_NORK})) return false;
  run.set(V_FAKTOR_ZAHLWEISE, run.look(range_lookup8_0337));
  // Still the delivered tariff group: the group is remapped only below.
  if (!run.operands({V_KALENDERJAHR, V_SPARTE, V_TARIFGENERATION, V_TARIFGRUPPE_NUM})) return false;
  run.set(V_FAKTOR_TARIFGRUPPE, run.look(range_lookup8_0040));
  if (!run.operands({V_PRODUKT, V_PRODUKTBAUSTEIN, V_SPARTE})) return false;
  run.set(V_FAKTOR_RABATTSCHUTZ, run.look(range_lookup8_0366));
  if (!run.operands({V_AUFBAUART_NORK})) return false;
  run.set(V_AUFBAUART_GDV, run.look(range_lookup8_0013));

  // Codes above 40 are translated; nothing later reads ZAHLWEISE, so the
  // step matters only through the report of a miss.
  if (!run.operands({V_ZAHLWEISE_NORK})) return false;
  run.set(V_ZAHLWEISE, gt(run[V_ZAHLWEISE_NORK], 40) ? run.look(T_Zahlweise_Umsetzen_Zahlweise)
                                                      : run[V_ZAHLWEISE_NORK]);

  if (!run.operands({V_WKZ, V_WOHNEIGENTUMSART})) return false;
  // A separate field from V_FAKTOR_WOHNEIGENTUM, which was looked up above without regard to this
  // test; here codes other than 112 get 0.
  run.set(V_WOHNEIGENTUMS_FAKTOR, is(run[V_WKZ], 112) ? run.look(range_lookup8_0374) : 0);

  if (!run.operands({V_AUFBAUART_NORK, V_SPARTE, V_TARIFGENERATION_NORK, V_WAGNISSTAeRKE, V_WKZ})) return false;
  {
    // V_SPARTE from 20 up takes in full (20) and partial (70) own damage but leaves out liability
    // (10), which ends with factor 1.
    const bool from_5 = ge(run[V_TARIFGENERATION_NORK], 5) && ge(run[V_SPARTE], 20);
    // Has to stand before the list, which also contains 581: a value of 1499 gives 1, while 1500
    // goes on to the table.
    if (from_5 && is(run[V_WKZ], 581) && lt(run[V_WAGNISSTAeRKE], 1500)) {
      run.set(V_FAKTOR_AUFBAUART, 1);
    } else if (from_5 && is_one_of(run[V_WKZ], {251, 261, 272, 351, 361, 372, 382, 359, 581, 572, 591, 582})) {
      run.set(V_FAKTOR_AUFBAUART, run.look(range_lookup8_0014));
    } else {
      run.set(V_FAKTOR_AUFBAUART, 1);
    }
  }

  if (!run.operands({V_SPARTE, V_TARIFGRUPPE_NUM, V_WKZ})) return false;
  if (is_one_of(run[V_WKZ], {501, 541, 542, 571, 572, 581, 582, 591, 708, 709, 710, 711, 712, 713, 714, 719, 781,
                             782, 783, 784, 785, 821, 824})) {
    // Group 50 becomes 10 directly, except in liability; every other combination for these codes
    // takes its group from the table.
    if (is(run[V_TARIFGRUPPE_NUM], 50) && !is(run[V_WKZ], 112) && !is(run[V_SPARTE], 10)) {
      run.set(V_TARIFGRUPPE_NUM, 10);
    } else {
      run.set(V_TARIFGRUPPE_NUM, run.look(range_lookup8_0359));
    }
  }

  if (!run.operands({V_FAHRLEISTUNG, V_FAHRLEISTUNG_NORK, V_SAISONBEGINN, V_SAISONDAUER, V_SPARTE,
                     V_TARIFGENERATION, V_TARIFGENERATION_NORK, V_WKZ, V_WKZ_NORK, V_ZN_NACHLASS_EINGABE})) {
    return false;
  }
  {
    const bool season = gt(run[V_SAISONBEGINN], 0);
    const double wkz_nork = run[V_WKZ_NORK];
    const bool before_8 = lt(run[V_TARIFGENERATION], 8);
    // The first match wins. A seasonal mileage is scaled to a full year: 6000 over 8 months gives
    // 750 a month and 9000 a year. Below generation 5 a seasonal code 112 gets the flat 12000
    // instead.
    if (season && ge(run[V_TARIFGENERATION_NORK], 5)) {
      const double per_month = safe_divide(run[V_FAHRLEISTUNG_NORK], run[V_SAISONDAUER], "Jahreskilometer_zuweisen",
                                           run.error());
      run.set(V_FAHRLEISTUNG, per_month * 12);
    } else if (season && is(run[V_WKZ], 112)) {
      run.set(V_FAHRLEISTUNG, 12000);
    } else if (is_one_of(wkz_nork, {261, 272}) && le(run[V_FAHRLEISTUNG], 20000) && before_8) {
      run.set(V_FAHRLEISTUNG, 21000);
    } else if (is(wkz_nork, 251) && lt(run[V_ZN_NACHLASS_EINGABE], 10) && before_8 && is(run[V_SPARTE], 70)) {
      run.set(V_FAHRLEISTUNG, 21000);
    } else if (is(wkz_nork, 812)) {
      run.set(V_FAHRLEISTUNG, 30000);
    }
  }

  if (!run.operands({V_FAHRLEISTUNG, V_SPARTE, V_TARIFGENERATION_NORK, V_WKZ})) return false;
  // Must run while V_FAHRLEISTUNG still holds a mileage, because the next step replaces it with a
  // class or 0.
  run.set(V_FAKTOR_FAHRLEISTUNG,
          is_one_of(run[V_WKZ], {251, 261, 272}) && ge(run[V_TARIFGENERATION_NORK], 5)
              ? run.look(range_lookup8_0365)
              : 1);

  // From here on FAHRLEISTUNG is the mileage class of a private car, else 0.
  if (!run.operands({V_FAHRLEISTUNG, V_WKZ})) return false;
  run.set(V_FAHRLEISTUNG, is(run[V_WKZ], 112) ? run.look(Zuweisung_Laufleistung_faktor) : 0);

  if (!run.operands({V_SPARTE, V_TARIFGENERATION_NORK, V_TARIFGRUPPE_NORK, V_WKZ})) return false;
  {
    const double group = run[V_TARIFGRUPPE_NORK];
    const double wkz = run[V_WKZ];
    const bool partial = is(run[V_SPARTE], 70);
    // Decides from the delivered V_TARIFGRUPPE_NORK, so a match overrides the group set for the
    // listed codes above. The group rules come before the partial own damage rules: 63 gives 60 in
    // any line of business. Without a match, as for group 20 in liability, the earlier
    // V_TARIFGRUPPE_NUM stays.
    if (is_one_of(group, {63, 64})) {
      run.set(V_TARIFGRUPPE_NUM, 60);
    } else if (is_one_of(group, {13, 14})) {
      run.set(V_TARIFGRUPPE_NUM, 10);
    } else if (is(group, 50) && !is(wkz, 112)) {
      run.set(V_TARIFGRUPPE_NUM, 10);
    } else if (partial && le(wkz, 127)) {
      run.set(V_TARIFGRUPPE_NUM, group);
    } else if (partial && is(wkz, 401) && ge(run[V_TARIFGENERATION_NORK], 5)) {
      run.set(V_TARIFGRUPPE_NUM, 10);
    } else if (partial && is_one_of(wkz, {202, 301, 401})) {
      run.set(V_TARIFGRUPPE_NUM, group);
    } else if (partial) {
      run.set(V_TARIFGRUPPE_NUM, 10);
    }
  }

  if (!run.operands({V_TARIFGRUPPE_NUM})) return false;
  // Translates the group settled above, so it has to follow all those assignments.
  run.set(V_TARIFGRUPPE_NUM, run.look(Umsetzung_Tarifgruppen_Tarifgruppe_neu));

  if (!run.operands({V_SPARTE, V_TARIFGRUPPE_NORK, V_WKZ})) return false;
  // Set after the translation on purpose of order: group 50 for code 112 in liability must stand
  // whatever the table returned.
  if (is(run[V_WKZ], 112) && is(run[V_SPARTE], 10) && is(run[V_TARIFGRUPPE_NORK], 50)) {
    run.set(V_TARIFGRUPPE_NUM, 50);
  }
  return true;
}
