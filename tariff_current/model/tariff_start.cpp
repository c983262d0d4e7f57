// Start of the second common block: premium reference dates before the
// start of the selected tariff or generation are refused; then risk code
// 812, the holder factor, the fixed data of firm contracts, dangerous goods
// and the comprehensive-cover bundle.
#include "tariff_current/model/blocks.h"
#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/statement.h"

namespace tarvo_model {

namespace {
// One row refuses a premium reference date that is too early for the selected tariff or
// generation. It applies when the date is below `before` and the key variable matches `value`;
// with `at_or_above` newer generations match too, so one generation can match several rows.
struct start_rule {
  double before;       // PRAeMIENSTICHTAG below this date
  var key;             // the variable compared with `value`
  double value;
  bool at_or_above;    // key >= value instead of key == value
  bool no_guarantee;   // also TARIFGARANTIE_BIS = 19000000
  const char* text;
};
// The literal is split because a hex escape takes in all hex digits that follow: without the
// break, the f and e of "fen" would be read as part of \xfc.
#define T_PRUEFEN "Tarifbeginn_pr\xfc" "fen"
// run_tariff_start walks the rows from top to bottom. The first row must stay first, because the
// loop treats index 0 as matching without looking at its key. With generation 22 and date
// 20170201, the rows for 19 and 20 pass, and the row for 21 (before 20170301) is the first to
// apply.
constexpr start_rule kStartRules[] = {
    {20101001, TARIF, 0, true, false, T_PRUEFEN "1: Der Tarif gilt ab dem 01.10.2010."},
    {20111001, TARIF, 201110, false, false, T_PRUEFEN "2: Der Tarif gilt ab dem 01.10.2011."},
    {20121001, TARIF, 201210, false, false, T_PRUEFEN "3: Der Tarif gilt ab dem 01.10.2012."},
    {20120401, TARIFGENERATION, 11, false, false, T_PRUEFEN "4: Der Tarif gilt ab dem 01.04.2012."},
    {20121001, TARIFGENERATION, 12, false, false, T_PRUEFEN "5: Der Tarif gilt ab dem 01.10.2012."},
    {20130401, TARIFGENERATION, 13, false, false, T_PRUEFEN "6: Der Tarif gilt ab dem 01.04.2013."},
    {20131001, TARIFGENERATION_NORK, 14, false, false, T_PRUEFEN "7: Der Tarif gilt ab dem 01.10.2013."},
    {20140501, TARIFGENERATION_NORK, 15, false, true, T_PRUEFEN "8: Der Tarif gilt ab dem 01.05.2014."},
    {20141001, TARIFGENERATION_NORK, 16, false, true, T_PRUEFEN "9: Der Tarif gilt ab dem 01.10.2014."},
    {20150501, TARIFGENERATION_NORK, 17, false, true, T_PRUEFEN "10: Der Tarif gilt ab dem 01.05.2015."},
    {20151001, TARIFGENERATION_NORK, 18, false, true, T_PRUEFEN "11: Der Tarif gilt ab dem 01.10.2015."},
    {20160501, TARIFGENERATION_NORK, 19, true, true, T_PRUEFEN "12: Der Tarif gilt ab dem 01.05.2016."},
    {20161001, TARIFGENERATION_NORK, 20, true, true, T_PRUEFEN "13: Der Tarif gilt ab dem 01.10.2016."},
    {20170301, TARIFGENERATION_NORK, 21, true, true, T_PRUEFEN "14: Der Tarif gilt ab dem 01.03.2017."},
    {20171001, TARIFGENERATION_NORK, 22, true, true, T_PRUEFEN "15: Der Tarif gilt ab dem 01.10.2017."},
    {20180501, TARIFGENERATION_NORK, 23, true, true, T_PRUEFEN "16: Der Tarif gilt ab dem 01.05.2018."},
    {20181001, TARIFGENERATION_NORK, 24, true, true, T_PRUEFEN "17: Der Tarif gilt ab dem 01.10.2018."},
    {20191001, TARIFGENERATION_NORK, 25, true, true, T_PRUEFEN "18: Der Tarif gilt ab dem 01.10.2019."},
    {20201001, TARIFGENERATION_NORK, 26, true, true, T_PRUEFEN "19: Der Tarif gilt ab dem 01.10.2020."},
};
#undef T_PRUEFEN

// For these codes run_firm_defaults skips the BETRIEBSART checks and the staff-size step, so
// FAKTOR_BETRIEBSGROESSE keeps the value it already has. The fixed dates and ages further down
// still apply to them.
bool exempt_from_firm_rules(double wkz_nork) {
  return one_of(wkz_nork, {115, 117, 120, 250, 350, 450, 650});
}
}  // namespace

bool run_tariff_start(model_state& m) {
  for (std::size_t i = 0; i < std::size(kStartRules); ++i) {
    const start_rule& r = kStartRules[i];
    // The first row depends on the date alone, so TARIF is not required for it.
    if (i == 0) {
      NEED(PRAeMIENSTICHTAG);
    } else if (r.no_guarantee) {
      // The guarantee date is required just for rows that test it.
      NEED_VARIABLES(PRAeMIENSTICHTAG, r.key, TARIFGARANTIE_BIS);
    } else {
      NEED_VARIABLES(PRAeMIENSTICHTAG, r.key);
    }
    // The test of index 0 comes first, so the key of the first row is not read before it has been
    // required.
    const bool key_matches = i == 0 || (r.at_or_above ? m[r.key] >= r.value : m[r.key] == r.value);
    // In rows with `no_guarantee`, a guarantee date other than 19000000 lets an early reference
    // date through.
    if (m[PRAeMIENSTICHTAG] < r.before && key_matches &&
        (!r.no_guarantee || m[TARIFGARANTIE_BIS] == 19000000))
      REPORT(21, r.text);
  }
  // A start date of 0 is also below 19000101 and is therefore reported as not entered.
  RULE21(m[VERTRAGSBEGINN] < 19000101, "Bitte Vertragsbeginn eingeben.", VERTRAGSBEGINN);
  RULE21(m[TARIFMODELL] == 4 && m[WKZ_NORK] != 112,
         "Telematik kann nur f\xfcr PKW abgeschlossen werden.", TARIFMODELL, WKZ_NORK);

  NEED(WKZ);
  // Just WKZ is rewritten. WKZ_NORK keeps 812, which the next step and the later tests on WKZ_NORK
  // rely on to tell these vehicles from 112.
  if (m[WKZ] == 812) m.set(WKZ, 112);
  NEED(REGIONALKLASSE, WKZ_NORK);
  if (m[WKZ_NORK] == 812 && m[REGIONALKLASSE] <= 0) m.set(REGIONALKLASSE, 5);

  NEED(SPARTE, TARIF, VN_HALTER);
  // The newest limit is tested first, so TARIF 201805 fails 201810, passes 201510 and uses
  // range_lookup_0008.
  m.set(FAKTOR_VN_HALTER, m[TARIF] >= 201810   ? m.lookup(range_lookup_0009)
                          : m[TARIF] >= 201510 ? m.lookup(range_lookup_0008)
                                               : m.lookup(range_lookup_0007));
  return true;
}

bool run_firm_defaults(model_state& m) {
  NEED(MITGLIEDSART);
  // Contracts with MITGLIEDSART 61 skip this whole block and keep the holder and driver data they
  // came with; the dangerous-goods and bundle steps at the end run for them as well.
  if (m[MITGLIEDSART] != 61) {
    NEED(WKZ_NORK);
    if (!exempt_from_firm_rules(m[WKZ_NORK])) {
      // This rule and the next form a pair around generation 16: up to 15 a code above 999999 is
      // refused, from 16 on a code below 1000000, which includes 0.
      RULE21(m[BETRIEBSART] > 999999 && m[TARIFGENERATION_NORK] < 16,
             "Die 7-stelligen Betriebsarten gelten erst ab Tarifgeneration 16.", BETRIEBSART,
             TARIFGENERATION_NORK);
      RULE21(m[BETRIEBSART] < 1000000 && m[TARIFGENERATION_NORK] > 15,
             "Ab Tarifgeneration 16 sind 7-stellige Betriebsarten zu erfassen.", BETRIEBSART,
             TARIFGENERATION_NORK);
      RULE21(m.lookup(range_lookup_0178) == 99, "Bitte zul\xe4ssige Betriebsart erfassen.",
             BETRIEBSART);
      NEED(BETRIEBSGROESSE);
      const double size = m[BETRIEBSGROESSE];
      // The first matching step wins: 10 employees give 1, 11 give 1.013, 21 give 1.025 and 31
      // give 1.05. A negative size gets 1 here and is refused by the rule that follows.
      m.set(FAKTOR_BETRIEBSGROESSE, size > 30                ? 1.05
                                    : size > 20 && size < 31 ? 1.025
                                    : size > 10 && size < 21 ? 1.013
                                                             : 1);
      RULE21(m[BETRIEBSGROESSE] < 0,
             "Betriebsgr\xf6\xdf" "e: Bitte geben Sie die Anzahl der Mitarbeiter an.", BETRIEBSGROESSE);
    }

    NEED(FAHRERKREIS, PRAeMIENSTICHTAG_ORIGINAL, SOV_AKTIONSMERKMAL, TARIF);
    // Subtracting 230000 from a YYYYMMDD date moves the year back by 23 and keeps month and day:
    // 20180501 becomes 19950501. Driver group 3 gets 23 years; SOV_AKTIONSMERKMAL 3 gets 23 just
    // from TARIF 201110 on, even in group 3; the rest get 22.
    m.set(GEBURTSDATUM_JUeNGSTER_M,
          m[FAHRERKREIS] == 3 && m[SOV_AKTIONSMERKMAL] != 3   ? m[PRAeMIENSTICHTAG_ORIGINAL] - 230000
          : m[SOV_AKTIONSMERKMAL] == 3 && m[TARIF] >= 201110 ? m[PRAeMIENSTICHTAG_ORIGINAL] - 230000
                                                              : m[PRAeMIENSTICHTAG_ORIGINAL] - 220000);
    // A date of 0 stands for a driver who is not given; the 2010 branch turns it into age 50.
    for (var v : {GEBURTSDATUM_JUeNGSTER_W, GEBURTSDATUM_PARTNER, GESCHLECHT_PARTNER,
                  GEBURTSDATUM_AELTESTER, GARAGE})
      m.set(v, 0);
    m.set(TARIFGRUPPE_NORK, 10);

    // Camping vehicles, passenger cars and motorcycles: a fixed policyholder.
    auto fixed_holder = [&](double years_back, const char* rule, bool fixed_drivers) -> bool {
      // With 0 for `years_back` the birth date already present stays and the age is worked out
      // from it.
      if (years_back > 0) m.set(GEBURTSDATUM_VN, m[PRAeMIENSTICHTAG_ORIGINAL] - years_back);
      m.set(GESCHLECHT_VN, 1);
      NEED(GEBURTSDATUM_VN, PRAeMIENSTICHTAG_ORIGINAL);
      // For a fixed birth date the division gives the intended age: a distance of 680000 becomes
      // 68.
      m.set(ALTER_VN, m.div(m[PRAeMIENSTICHTAG_ORIGINAL] - m[GEBURTSDATUM_VN], 10000, rule));
      // Replaces the youngest-driver date set above, so a 23-year distance becomes 22. Passenger
      // cars pass false and keep the earlier one.
      if (fixed_drivers) {
        NEED(PRAeMIENSTICHTAG_ORIGINAL);
        m.set(GEBURTSDATUM_JUeNGSTER_M, m[PRAeMIENSTICHTAG_ORIGINAL] - 220000);
        m.set(GEBURTSDATUM_JUeNGSTER_W, 0);
        m.set(GEBURTSDATUM_PARTNER, 0);
        m.set(GESCHLECHT_PARTNER, 0);
      }
      return true;
    };
    NEED(WKZ);
    if (one_of(m[WKZ], {127, 172})) {
      NEED(GEBURTSDATUM_VN, PRAeMIENSTICHTAG_ORIGINAL, SPARTE);
      const double sparte = m[SPARTE];
      // SPARTE 10 and 70 use a holder of 35, SPARTE 20 one of 69; other values give 0 and leave
      // the birth date alone.
      const double back = sparte == 10 ? 350000 : sparte == 20 ? 690000 : sparte == 70 ? 350000 : 0;
      if (!fixed_holder(back, "Campingfahrzeuge", true)) return false;
    }
    NEED(WKZ);
    // A WKZ of 812 arrives here as 112 once run_tariff_start has rewritten it.
    if (m[WKZ] == 112) {
      NEED(GEBURTSDATUM_VN, PRAeMIENSTICHTAG_ORIGINAL, SPARTE, TARIF);
      const double sparte = m[SPARTE];
      const bool t201210 = m[TARIF] == 201210;
      const double back = t201210 && sparte == 10   ? 670000
                          : t201210 && sparte == 20 ? 670000
                          : t201210 && sparte == 70 ? 300000
                          : sparte == 10            ? 680000
                          : sparte == 20            ? 690000
                          : sparte == 70            ? 250000
                                                    : 0;
      if (!fixed_holder(back, "PKW", false)) return false;
    }
    NEED(WKZ);
    if (one_of(m[WKZ], {3, 12, 14, 16, 18, 22, 24, 26, 28, 30, 31})) {
      NEED(GEBURTSDATUM_VN, PRAeMIENSTICHTAG_ORIGINAL, SPARTE, TARIF, WKZ);
      const double sparte = m[SPARTE];
      // The special ages of TARIF 201210 cover just codes 3, 30 and 31; the other codes in this
      // list use the general ages even in that tariff.
      const bool t201210 = m[TARIF] == 201210 && one_of(m[WKZ], {3, 30, 31});
      const double back = t201210 && sparte == 70 ? 300000
                          : t201210               ? 230000
                          : sparte == 10          ? 300000
                          : sparte == 20          ? 180000
                          : sparte == 70          ? 380000
                                                  : 0;
      if (!fixed_holder(back, "Kr\xe4" "der", true)) return false;
    }
    m.set(WOHNEIGENTUMSART, 1);
  }

  NEED(AUFBAUART_NORK, GEFAHRGUT_NORK, SPARTE, WKZ);
  // A value of 1 or more is kept as entered. This step lies outside the firm block, so it fills
  // the gap for private contracts too.
  if (m[GEFAHRGUT_NORK] < 1) {
    if (m[SPARTE] == 10 &&
        one_of(m[WKZ], {251, 261, 272, 351, 361, 372, 401, 411, 462, 581, 591, 572}))
      m.set(GEFAHRGUT_NORK, m.lookup(range_lookup_0155));
    else
      m.set(GEFAHRGUT_NORK, 1);
  }
  NEED(GEFAHRGUT_NORK, SPARTE, WKZ_NORK);
  // Dangerous goods change the price in SPARTE 10 alone. The class must be filled in first,
  // because this factor requires GEFAHRGUT_NORK.
  m.set(FAKTOR_GEFAHRGUT, m[SPARTE] == 10 ? m.lookup(range_lookup_0568) : 1);
  NEED(SELBSTBETEILIGUNG);
  m.set(KASKO_BUENDEL, m.lookup(range_lookup_0731));
  return true;
}

}  // namespace tarvo_model
