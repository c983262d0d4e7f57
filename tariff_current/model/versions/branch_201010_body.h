// The rules of tariff version 10/2010, written once over its version type V
// (version_201010, or a test's version with other base-premium tables): the
// general part with its own driver-age model (youngest male and female
// driver), then the liability, full own-damage and partial own-damage
// sections, each testing SPARTE itself.
// Contract: run_branch_2010<V>() returns false once a statement has ended
// the call; include only in the source that instantiates one version.
#pragma once

#include <algorithm>

#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/statement.h"
#include "tariff_current/model/versions/branch_201010_lookups.h"
#include "tariff_current/model/versions/branch_codes.h"

namespace tarvo_model::branch_2010 {

using branch::bus_surcharge;
using branch::user_circle_factor;

// Expects `m` and a version type `V` in the calling function. The role picks the table from V's
// map, so another version type can swap tables without touching the rules. Helpers that take the
// role as a parameter index the map directly.
#define LOOKUP(r) m.lookup(V::kLookups[role_201010::r])

// This version's listed risks (no 14, 24, 452) and, among them, the light ones.
inline bool listed_risk(double wkz) {
  // Together with 112 and other_risk this splits the risk codes into three groups that do not
  // overlap, and each cover section has one block per group. Adding a code here also takes it out
  // of the block for other risks.
  return one_of(wkz, {3, 12, 16, 18, 22, 26, 28, 30, 31, 115, 117, 127, 450, 451, 541, 542, 551, 581});
}
inline bool light_risk(double wkz) {
  // Each code here is also in listed_risk, which light_risk_factors depends on, as it is called
  // from the blocks for listed risks. A light code missing there would never get these factors.
  return one_of(wkz, {3, 12, 16, 18, 22, 26, 28, 30, 31, 127});
}
// Defined as the remainder, so an unknown code is rated here rather than dropped.
inline bool other_risk(double wkz) { return !listed_risk(wkz) && wkz != 112; }

// Motorcycles of high new value, in both own-damage covers.
inline bool higher_value_factor(model_state& m) {
  NEED(WKZ);
  // For other codes FAKTOR_HOEHERWERTIGE_FZG stays as it was; returning true just means that the
  // call goes on.
  if (m[WKZ] != 3) return true;
  NEED(NEUWERT);
  const double value = m[NEUWERT];
  // The limits themselves belong to the lower step: 15000 gives 1, 20000 gives 1.5 and 25000 gives
  // 2.
  m.set(FAKTOR_HOEHERWERTIGE_FZG, value > 25000 ? 3 : value > 20000 ? 2 : value > 15000 ? 1.5 : 1);
  return true;
}

// The own-damage covers rate some listed risks at a least risk strength.
inline bool minimum_strength(model_state& m) {
  NEED(WKZ);
  if (!one_of(m[WKZ], {115, 117, 127, 541})) return true;
  NEED(WAGNISSTAeRKE_NORK, WKZ);
  const double w = m[WKZ], units = m[WAGNISSTAeRKE_NORK];
  // The last value, 12000, is for WKZ 541, the one code left after the filter above.
  const double floor = w == 115 ? 10000 : w == 117 ? 5000 : w == 127 ? 20000 : 12000;
  // Overwrites the variable, so each later read sees the raised value: WKZ 117 with 3000 goes on
  // with 5000. WAGNISSTAeRKE is not changed. Where this call stands relative to a strength lookup
  // therefore affects the premium.
  m.set(WAGNISSTAeRKE_NORK, units < floor ? floor : units);
  return true;
}

// The light risks of every cover: motorcycles by user circle, the
// policyholder's age by risk code, no factors for the youngest drivers.
template <class V>
bool light_risk_factors(model_state& m, role_201010 holder_age) {
  NEED(WKZ);
  // Listed risks that are not light, such as 451, leave with their age and driver factors
  // untouched.
  if (!light_risk(m[WKZ])) return true;
  NEED(WKZ);
  if (m[WKZ] == 3) {
    NEED(NUTZERKREIS);
    m.set(FAKTOR_NUTZERKREIS, user_circle_factor(m[NUTZERKREIS], 1.1, 1.2, 1.2));
  }
  NEED(ALTER_VN, WKZ_NORK);
  m.set(FAKTOR_VN, m.lookup(V::kLookups[holder_age]));
  m.set(FAKTOR_MITFAHRER_M, 1);
  NEED(ALTER_JUeNGSTER_M);
  // Below 23 the female factor is not reset and keeps its earlier value. The passenger-car helper
  // uses the same limit before it looks up its female factor.
  if (m[ALTER_JUeNGSTER_M] >= 23) m.set(FAKTOR_MITFAHRER_W, 1);
  return true;
}

// The youngest drivers of a passenger car: overall, male, and female once
// the youngest male driver is 23.
template <class V>
bool youngest_driver_factors(model_state& m, role_201010 overall, role_201010 male,
                             role_201010 female) {
  // Fills three factors that are multiplied together in the premium, so a young driver can count
  // in the overall factor and again in the one by sex. The ages come from general_part, which must
  // have run before.
  NEED(ALTER_JUeNGSTER_FAHRER);
  m.set(FAKTOR_MITFAHRER, m.lookup(V::kLookups[overall]));
  NEED(ALTER_JUeNGSTER_M);
  m.set(FAKTOR_MITFAHRER_M, m.lookup(V::kLookups[male]));
  NEED(ALTER_JUeNGSTER_M);
  // With a youngest male driver of 22 or less the female factor is not looked up, whatever the age
  // of the youngest woman.
  if (m[ALTER_JUeNGSTER_M] >= 23) {
    NEED(ALTER_JUeNGSTE_W);
    m.set(FAKTOR_MITFAHRER_W, m.lookup(V::kLookups[female]));
  }
  return true;
}

// Second-car contracts of motorcycles and WKZ 127.
template <class V>
bool second_car(model_state& m, role_201010 factor) {
  NEED(VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK);
  // Both conditions must hold: a linked contract number alone does not set the flag for WKZ_NORK
  // 12, for example.
  m.set(ZWEITWAGEN,
        (m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && one_of(m[WKZ_NORK], {3, 127})) ? 1 : 0);
  // The lookup runs for each listed risk, whether the flag is 1 or 0, so the table decides the
  // factor for contracts that are not second cars.
  NEED(WKZ_NORK, ZWEITWAGEN);
  m.set(FAKTOR_PKW_ANBINDUNG, m.lookup(V::kLookups[factor]));
  return true;
}

// Passenger cars of the own-damage covers: the customer value level is
// not rated, its output is 999.
inline bool no_customer_value(model_state& m) {
  m.set(KWS_AUSGABE, 999);
  NEED(KWS_EINGABE);
  // The entered level is still carried over to ZUORDNUNG_KWS, although the output says 999.
  m.set(ZUORDNUNG_KWS, m[KWS_EINGABE]);
  return true;
}

// The base premium of an own-damage cover: the regional table for WKZ 140
// and 150, else the risk's base premium plus the bus surcharge, else its
// factor per unit of risk strength.
template <class V>
bool own_damage_base(model_state& m, role_201010 regional_base, role_201010 base,
                     role_201010 factor) {
  NEED(REGIONALKLASSE, WAGNISSTAeRKE, WAGNISSTAeRKE_NORK, WKZ, ZUSCHLAG_BUSSE);
  const auto get = [&](role_201010 r) { return m.lookup(V::kLookups[r]); };
  // The first matching branch wins, and the bus surcharge is added in the second alone. In the
  // third, a table factor of 1.5 and a strength of 12000 give 1.5 * 12000 * 0.01 = 180. That
  // strength may have been raised by minimum_strength, so the call must come after it.
  if (m[WKZ] == 140 || m[WKZ] == 150)
    m.set(BASISWERT, get(regional_base));
  else if (get(base) > 0)
    m.set(BASISWERT, get(base) + m[ZUSCHLAG_BUSSE]);
  else
    m.set(BASISWERT, get(factor) * m[WAGNISSTAeRKE_NORK] * 0.01);
  return true;
}

// The product of an own-damage cover before unit costs, the base premium
// first.
inline bool own_damage_product(model_state& m) {
  NEED(BASISWERT, FAKTOR_AUFBAUART_GDV, FAKTOR_FAHRLEISTUNG, FAKTOR_FZ_ALTER, FAKTOR_GARAGE,
       FAKTOR_MITFAHRER, FAKTOR_MITFAHRER_M, FAKTOR_MITFAHRER_W, FAKTOR_NUTZERKREIS,
       FAKTOR_REGIONALKLASSE, FAKTOR_SSB_SLG, FAKTOR_TARIFGRUPPE, FAKTOR_TKL_JKM, FAKTOR_VN,
       FAKTOR_VN_HALTER, FAKTOR_WAGNISSTAERKE, FAKTOR_WOHNEIGENTUM);
  // Floating-point products depend on their order in the last digits, and the result is later
  // rounded to cents. Keep the order of the factors, which differs from the liability section,
  // where the base premium comes last. The dangerous-goods factor is not part of this product.
  m.set(BASISWERT_VOR_STUeCKKOSTEN,
        m[BASISWERT] * m[FAKTOR_AUFBAUART_GDV] * m[FAKTOR_FAHRLEISTUNG] * m[FAKTOR_FZ_ALTER] *
            m[FAKTOR_GARAGE] * m[FAKTOR_MITFAHRER] * m[FAKTOR_MITFAHRER_M] * m[FAKTOR_MITFAHRER_W] *
            m[FAKTOR_NUTZERKREIS] * m[FAKTOR_REGIONALKLASSE] * m[FAKTOR_SSB_SLG] *
            m[FAKTOR_TARIFGRUPPE] * m[FAKTOR_TKL_JKM] * m[FAKTOR_VN] * m[FAKTOR_VN_HALTER] *
            m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_WOHNEIGENTUM]);
  return true;
}

// A difference of two YYYYMMDD dates in whole years: both years rounded.
inline double years_between(model_state& m, var later, var earlier, const char* rule) {
  // Month and day become a fraction of at most 0.1231, so rounding leaves the calendar year.
  // Birthdays do not matter: from 19881231 to 20110101 the result is 2011 - 1988 = 23.
  return m.round(m.div(m[later], 10000, rule), 0) - m.round(m.div(m[earlier], 10000, rule), 0);
}

// Prepares what the three cover sections read: driver ages, shared factors and mapped codes. The
// order of the steps matters, since driver-group steps write birth dates that the age step turns
// into ages, and the rule tables in between test values set just before them. A false from a table
// or helper ends the branch before a section runs.
template <class V>
bool general_part(model_state& m) {
  // Adjustment factor.
  NEED(KALENDERJAHR, SPARTE, WKZ);
  // The risk codes come first: WKZ 115 keeps 1 even in 2012 with SPARTE 70, where other risks get
  // 1.04.
  m.set(FAKTOR_ANPASSUNG, one_of(m[WKZ], {115, 117, 450})                 ? 1
                          : (m[KALENDERJAHR] >= 2012 && m[SPARTE] == 70) ? 1.04
                                                                         : LOOKUP(adjustment));

  // Body type of trucks and tractors.
  NEED(WKZ);
  // For other codes WKZ_GDV_AG and the body factors keep their earlier values. The accessories
  // step further down tests WKZ_GDV_AG, so this block must run before it.
  if (one_of(m[WKZ], {251, 261, 272, 351, 361, 372, 382, 359, 581, 572, 591, 582})) {
    NEED(SPARTE, WKZ_NORK);
    m.set(WKZ_GDV_AG, LOOKUP(gdv_risk_code));
    NEED(AUFBAUART_NORK);
    m.set(AUFBAUART_GDV, LOOKUP(gdv_body_type));
    NEED(AUFBAUART_NORK, SPARTE, WAGNISSTAeRKE, WKZ);
    // In SPARTE 10 the factor is 1, because this body table applies to the own-damage covers.
    // Within them WKZ 581 below a strength of 1500 is also left at 1.
    m.set(FAKTOR_AUFBAUART, (m[SPARTE] >= 20 && m[WKZ] == 581 && m[WAGNISSTAeRKE] < 1500) ? 1
                            : m[SPARTE] >= 20 ? LOOKUP(body_factor)
                                              : 1);
    // Both values were set just above, so this lookup cannot be moved ahead of them.
    NEED(AUFBAUART_GDV, WKZ_GDV_AG);
    m.set(FAKTOR_AUFBAUART_GDV, LOOKUP(gdv_body_factor));
  }

  // Operating mode of firm contracts.
  NEED(MITGLIEDSART);
  // Private contracts leave FAKTOR_BETRIEBSART as it was.
  if (m[MITGLIEDSART] != 61) {
    NEED(BETRIEBSART, WKZ);
    m.set(FAKTOR_BETRIEBSART, LOOKUP(operation_factor));
  }

  // Driver groups of private contracts.
  NEED(MITGLIEDSART);
  if (m[MITGLIEDSART] == 61 && !run_rules(m, V::kPrivateDriverChecks)) return false;

  // Drivers aged 23 and over: the group stands for a male driver of 23.
  NEED(FAHRERKREIS, MITGLIEDSART);
  if (m[MITGLIEDSART] == 61 && one_of(m[FAHRERKREIS], {3, 6})) {
    NEED(PRAeMIENSTICHTAG_ORIGINAL);
    // Gives exactly 23 in the age step: 20101001 becomes 19871001, and 2010 - 1987 = 23. That
    // reaches the limit from which the female driver factor is set.
    m.set(GEBURTSDATUM_JUeNGSTER_M, m[PRAeMIENSTICHTAG_ORIGINAL] - 230000);
    m.set(GEBURTSDATUM_JUeNGSTER_W, 0);
    RULE21(m[FAHRERKREIS] == 6 && m[ALTER_VN] < 19 && m[AENDERUNGSGRUND] == 1,
           "VN hat am begleitetes Fahren teilgenommen und ist \xe4lter als 19", AENDERUNGSGRUND,
           ALTER_VN, FAHRERKREIS);
  }

  // Driver group.
  NEED(GEBURTSDATUM_AELTESTER, GEBURTSDATUM_JUeNGSTER_M, GEBURTSDATUM_JUeNGSTER_W, MITGLIEDSART);
  // Stands on purpose between the two date steps: groups 3 and 6 already have a date above 0 and
  // get 2. The date for groups 2 and 5 is written afterwards, so their circle depends on the dates
  // that were entered. A private contract without any of the three dates gets 1.
  m.set(NUTZERKREIS, m[MITGLIEDSART] != 61 ? 3
                     : (m[GEBURTSDATUM_JUeNGSTER_W] > 0 || m[GEBURTSDATUM_JUeNGSTER_M] > 0 ||
                        m[GEBURTSDATUM_AELTESTER] > 0)
                         ? 2
                         : 1);
  NEED(FAHRERKREIS, MITGLIEDSART);
  if (m[MITGLIEDSART] == 61 && one_of(m[FAHRERKREIS], {2, 5})) {
    NEED(PRAeMIENSTICHTAG_ORIGINAL);
    // Replaces an entered date with one 18 years back and drops the youngest woman, so the age
    // step finds 18 for the other male driver.
    m.set(GEBURTSDATUM_JUeNGSTER_M, m[PRAeMIENSTICHTAG_ORIGINAL] - 180000);
    m.set(GEBURTSDATUM_JUeNGSTER_W, 0);
  }

  // Accompanied driving.
  NEED(GEBURTSDATUM_BEGLEITETESFAHREN);
  // Without an accompanied driver's birth date the block is skipped, and so is its rule that the
  // driver's sex must be given.
  if (m[GEBURTSDATUM_BEGLEITETESFAHREN] > 19000000) {
    NEED(GEBURTSDATUM_BEGLEITETESFAHREN, PRAeMIENSTICHTAG_ORIGINAL);
    // The variable first holds a plain date difference and is then overwritten with years or 50.
    // From 19920901 to 20101001 the difference is 180100, which passes 180000 and is divided by
    // 10000; from 19930901 it is 170100, so the result is 50.
    m.set(ALTER_BEGLEITETES_FAHREN,
          m[PRAeMIENSTICHTAG_ORIGINAL] - m[GEBURTSDATUM_BEGLEITETESFAHREN]);
    NEED(ALTER_BEGLEITETES_FAHREN);
    m.set(ALTER_BEGLEITETES_FAHREN,
          m[ALTER_BEGLEITETES_FAHREN] >= 180000
              ? m.div(m[ALTER_BEGLEITETES_FAHREN], 10000, "Begleitetes_Fahren")
              : 50);
    // The tariff compares the age in years, set just above, with the date
    // difference 180000: neither youngest driver's date ever changes here.
    NEED(ALTER_BEGLEITETES_FAHREN, GEBURTSDATUM_BEGLEITETESFAHREN, GEBURTSDATUM_JUeNGSTER_M,
         GESCHLECHT_BFA);
    m.set(GEBURTSDATUM_JUeNGSTER_M,
          (m[ALTER_BEGLEITETES_FAHREN] >= 180000 &&
           m[GEBURTSDATUM_BEGLEITETESFAHREN] < m[GEBURTSDATUM_JUeNGSTER_M] &&
           one_of(m[GESCHLECHT_BFA], {2, 3}))
              ? m[GEBURTSDATUM_BEGLEITETESFAHREN]
              : m[GEBURTSDATUM_JUeNGSTER_M]);
    NEED(ALTER_BEGLEITETES_FAHREN, GEBURTSDATUM_BEGLEITETESFAHREN, GEBURTSDATUM_JUeNGSTER_W,
         GESCHLECHT_BFA);
    m.set(GEBURTSDATUM_JUeNGSTER_W,
          (m[ALTER_BEGLEITETES_FAHREN] >= 180000 &&
           m[GEBURTSDATUM_BEGLEITETESFAHREN] < m[GEBURTSDATUM_JUeNGSTER_W] &&
           m[GESCHLECHT_BFA] == 1)
              ? m[GEBURTSDATUM_BEGLEITETESFAHREN]
              : m[GEBURTSDATUM_JUeNGSTER_W]);
    RULE21(m[GESCHLECHT_BFA] < 1, "Bitte geben sie das Geschlecht zur Rolle BFA an",
           GESCHLECHT_BFA);
  }

  // Driver ages in whole years by sex; a driver not given counts as 50.
  {
    const char* rule = "Ermittle_J\xfcngster_Fahrer";
    const auto age = [&](var date, var target) {
      // Calls need directly and returns a bool, so a failed requirement can be passed on by the
      // three calls below.
      if (!m.need({date, PRAeMIENSTICHTAG_ORIGINAL})) return false;
      // An age of 50 keeps missing drivers out of the minimums below whenever someone younger is
      // present, and it lies above the limit of 23.
      m.set(target, m[date] > 0 ? years_between(m, PRAeMIENSTICHTAG_ORIGINAL, date, rule) : 50);
      return true;
    };
    if (!age(GEBURTSDATUM_JUeNGSTER_M, ALTER_JUeNGSTER_SONSTIGER_M)) return false;
    if (!age(GEBURTSDATUM_JUeNGSTER_W, ALTER_JUeNGSTE_SONSTIGE_W)) return false;
    if (!age(GEBURTSDATUM_PARTNER, ALTER_PARTNER)) return false;
    // Sex 3 counts as male.
    NEED(GESCHLECHT_PARTNER);
    // Must come before the split by sex below, which accepts just 1 and 2. The changed value stays
    // in the model for later steps.
    m.set(GESCHLECHT_PARTNER, m[GESCHLECHT_PARTNER] == 3 ? 1 : m[GESCHLECHT_PARTNER]);
    NEED(GESCHLECHT_VN);
    m.set(GESCHLECHT_VN, m[GESCHLECHT_VN] == 3 ? 1 : m[GESCHLECHT_VN]);
    NEED(ALTER_VN, GESCHLECHT_VN);
    // Each person counts on one side and is 50 on the other; with a sex other than 1 or 2 the
    // person is 50 on both sides and has no influence.
    m.set(ALTER_VN_M, m[GESCHLECHT_VN] == 1 ? m[ALTER_VN] : 50);
    NEED(ALTER_VN, GESCHLECHT_VN);
    m.set(ALTER_VN_W, m[GESCHLECHT_VN] == 2 ? m[ALTER_VN] : 50);
    NEED(ALTER_PARTNER, GESCHLECHT_PARTNER);
    m.set(ALTER_PARTNER_M, m[GESCHLECHT_PARTNER] == 1 ? m[ALTER_PARTNER] : 50);
    NEED(ALTER_PARTNER, GESCHLECHT_PARTNER);
    m.set(ALTER_PARTNER_W, m[GESCHLECHT_PARTNER] == 2 ? m[ALTER_PARTNER] : 50);
    NEED(ALTER_JUeNGSTER_SONSTIGER_M, ALTER_PARTNER_M, ALTER_VN_M);
    // With a male holder of 45, a female partner of 21 and no other drivers, the youngest man is
    // 45, the youngest woman 21 and the youngest driver overall 21.
    m.set(ALTER_JUeNGSTER_M, std::min(std::min(m[ALTER_PARTNER_M], m[ALTER_VN_M]),
                                      m[ALTER_JUeNGSTER_SONSTIGER_M]));
    NEED(ALTER_JUeNGSTE_SONSTIGE_W, ALTER_PARTNER_W, ALTER_VN_W);
    m.set(ALTER_JUeNGSTE_W, std::min(std::min(m[ALTER_PARTNER_W], m[ALTER_VN_W]),
                                     m[ALTER_JUeNGSTE_SONSTIGE_W]));
    NEED(ALTER_JUeNGSTE_W, ALTER_JUeNGSTER_M);
    m.set(ALTER_JUeNGSTER_FAHRER, std::min(m[ALTER_JUeNGSTER_M], m[ALTER_JUeNGSTE_W]));
  }
  // Runs after the ages, since these rules are meant to see the final values.
  if (!run_rules(m, V::kDriverGroupChecks)) return false;

  // Collection.
  NEED(INKASSOART);
  m.set(FAKTOR_INKASSO, LOOKUP(collection));

  // Vehicle age of cars: a car registered to the policyholder in its first
  // year counts as new.
  NEED(WKZ);
  if (m[WKZ] == 112) {
    const char* rule = "Kfz_Alter_PKW";
    m.set(KFZ_ALTER_HILFE, 0);
    NEED(ERSTZULASSUNG_VN);
    m.set(ERSTZULASSUNGSJAHR_VN_HILFE, m.div(m[ERSTZULASSUNG_VN], 10000, rule));
    NEED(ERSTZULASSUNG);
    m.set(ERSTZULASSUNGSJAHR_HILFE, m.div(m[ERSTZULASSUNG], 10000, rule));
    NEED(ERSTZULASSUNG, ERSTZULASSUNG_VN);
    m.set(KFZ_ALTER_BEREINIGEN, m[ERSTZULASSUNG_VN] - m[ERSTZULASSUNG]);
    NEED(ERSTZULASSUNGSJAHR_HILFE, ERSTZULASSUNGSJAHR_VN_HILFE, KFZ_ALTER, KFZ_ALTER_BEREINIGEN);
    // At most an age of 1 becomes 0; any other vehicle age is kept.
    m.set(KFZ_ALTER, (m[ERSTZULASSUNGSJAHR_VN_HILFE] != m[ERSTZULASSUNGSJAHR_HILFE] &&
                      m[KFZ_ALTER] == 1 && m[KFZ_ALTER_BEREINIGEN] < 100)
                         ? 0
                         : m[KFZ_ALTER]);
  }

  // Clauses.
  NEED(KLAUSEL_GAP, SPARTE);
  // The clauses work per cover: GAP and brake damage count in SPARTE 20, the two earth and
  // overhead-line clauses in SPARTE 10. Elsewhere the factors are set to 1, even if the clause is
  // chosen.
  m.set(FAKTOR_GAP, (m[KLAUSEL_GAP] == 1 && m[SPARTE] == 20) ? 1.1 : 1);
  NEED(KLAUSEL_BBB, SPARTE, WKZ);
  m.set(FAKTOR_BREMSBETRIEBSBRUCH,
        (m[KLAUSEL_BBB] == 1 && m[SPARTE] == 20 && m[WKZ] >= 251) ? 1.25 : 1);
  NEED(KLAUSEL_ERDB, KLAUSEL_ERDUO, SPARTE);
  // If both clauses are chosen the first wins: the factor is 1.5, not 1.5 times 1.25.
  m.set(FAKTOR_ERD_OBERLEITUNG, (m[KLAUSEL_ERDB] == 1 && m[SPARTE] == 10)    ? 1.5
                                : (m[KLAUSEL_ERDUO] == 1 && m[SPARTE] == 10) ? 1.25
                                                                             : 1);

  // No-claims protection.
  NEED(SPARTE);
  // SPARTE 70 skips both the factor and its checks, which fits the partial own-damage formula,
  // where this factor does not appear.
  if (m[SPARTE] == 10 || m[SPARTE] == 20) {
    NEED(KLAUSEL_RABATTSCHUTZ, SPARTE);
    m.set(FAKTOR_RABATTSCHUTZ, LOOKUP(bonus_protection));
    if (!run_rules(m, V::kBonusProtectionChecks)) return false;
  }

  // Customer loyalty and contract work.
  NEED(ANZ_VERTRAeGE_KBN);
  m.set(FAKTOR_KUNDENBINDUNG, LOOKUP(customer_loyalty));
  NEED(LOHNAUFTRAGSFAHRTEN, WKZ_NORK);
  m.set(FAKTOR_LOHNAUFTRAGSFAHRTEN,
        (one_of(m[WKZ_NORK], {451, 781, 782, 783, 784}) && m[LOHNAUFTRAGSFAHRTEN] == 1) ? 1.15 : 1);

  // Accessories value of the own-damage covers.
  NEED(SPARTE);
  if (m[SPARTE] == 20 || m[SPARTE] == 70) {
    NEED(SONDERZUBEHOeRWERT, SSB_SLG, WKZ, WKZ_GDV_AG);
    // Read before the branches below, one of which sets the variable to 0.
    const double extra = m[SONDERZUBEHOeRWERT];
    // Cars and risks with a GDV code lose the accessories value and get no amount here. For the
    // rest just the part above 2500 is charged: 4500 at a rate of 2 gives 2000 * 2 * 0.01 = 40.
    // The result is an amount added to the premium, not a factor.
    if (m[WKZ] == 112 || m[WKZ_GDV_AG] > 0)
      m.set(SONDERZUBEHOeRWERT, 0);
    else
      m.set(ZUSATZBEITRAG_MEHRWERT,
            extra > 2500 ? LOOKUP(extra_equipment_rate) * (extra - 2500) * 0.01 : 0);
  }

  // Special contracts.
  NEED(SOV_VERTRAGSART);
  if (m[SOV_VERTRAGSART] > 0) {
    NEED(ZUSCHLAG_SOV_GELTUNGSBEREICH);
    // A surcharge of 10 gives 1.1. Negative values count as 1 here, while the profit-sharing
    // factor below tests for not equal to 0 and accepts reductions: -5 gives 0.95.
    m.set(FAKTOR_GELTUNGSBEREICH,
          m[ZUSCHLAG_SOV_GELTUNGSBEREICH] > 0
              ? m.div(100 + m[ZUSCHLAG_SOV_GELTUNGSBEREICH], 100, "Geltungsbereich")
              : 1);
    NEED(ZUSCHLAG_SOV_GEWINNBETEILIGUNG);
    m.set(FAKTOR_GEWINNBETEILIGUNG,
          m[ZUSCHLAG_SOV_GEWINNBETEILIGUNG] != 0
              ? m.div(100 + m[ZUSCHLAG_SOV_GEWINNBETEILIGUNG], 100, "Gewinnbeteiligung")
              : 1);
  }

  // Workshop tariff of the product module, and its checks.
  NEED(PRODUKT, PRODUKTBAUSTEIN);
  {
    const double produkt = m[PRODUKT], module = m[PRODUKTBAUSTEIN];
    // A module counts only together with its own product: 160 with product 291 gives 0. The
    // workshop checks and the workshop lookups of the sections read this flag.
    m.set(WERKSTATT_TARIF, ((produkt == 15 && one_of(module, {160, 161, 165})) ||
                            (produkt == 291 && one_of(module, {77, 78, 89})))
                               ? 1
                               : 0);
  }
  if (!run_rules(m, V::kWorkshopChecks)) return false;

  // Home ownership codes of later versions mapped back.
  NEED(WOHNEIGENTUMSART);
  {
    const double home = m[WOHNEIGENTUMSART];
    // Has to happen before the final checks and the home lookups of the sections, which then see 3
    // for 7 and 2 for 6.
    m.set(WOHNEIGENTUMSART, home == 7 ? 3 : home == 6 ? 2 : home);
  }

  return run_rules(m, V::kFinalChecks);
}

// Sets the factors in one of three blocks by risk group, then finds the base premium, multiplies,
// adds the summand and rounds. Factors a block does not set keep the value they had before, so a
// factor moved out of a block may silently keep an old one.
template <class V>
bool liability_section(model_state& m) {
  m.set(BASISWERT, 0);
  NEED(KALENDERJAHR, SSB_SLG);
  // Looked up once for all risk groups here, while the own-damage sections do it inside each
  // group.
  m.set(FAKTOR_SSB_SLG, LOOKUP(kh_deductible));

  // Passenger cars.
  NEED(WKZ);
  if (m[WKZ] == 112) {
    RULE21(m[GEBURTSDATUM_AELTESTER] > 19000000 && m[GEBURTSDATUM_JUeNGSTER_M] < 19000000 &&
               m[GEBURTSDATUM_JUeNGSTER_W] < 19000000,
           "\xc4ltester Fahrer (Fahrerrolle AFA) wird est ab Tarif 201110 belegt",
           GEBURTSDATUM_AELTESTER, GEBURTSDATUM_JUeNGSTER_M, GEBURTSDATUM_JUeNGSTER_W);
    NEED(SPARTE, WERKSTATT_TARIF, WKZ_NORK);
    m.set(FAKTOR_WERKSTATT_TARIF, LOOKUP(kh_workshop));
    NEED(TARIFGRUPPE_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(kh_car_tariff_group));
    NEED(GARAGE);
    m.set(FAKTOR_GARAGE, LOOKUP(kh_car_garage));
    NEED(FAHRLEISTUNG_NORK, TYPKLASSE);
    // One table covers type class and mileage together, so this block sets no separate
    // FAKTOR_FAHRLEISTUNG, although the premium multiplies by both.
    m.set(FAKTOR_TKL_JKM, LOOKUP(kh_car_type_mileage));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(kh_regional));
    NEED(NUTZERKREIS);
    m.set(FAKTOR_NUTZERKREIS, user_circle_factor(m[NUTZERKREIS], 1.1, 1.2, 1.2));
    NEED(ALTER_VN);
    m.set(FAKTOR_VN, LOOKUP(kh_car_holder_age));
    if (!youngest_driver_factors<V>(m, role_201010::kh_car_youngest,
                                    role_201010::kh_car_youngest_male,
                                    role_201010::kh_car_youngest_female))
      return false;
    NEED(WKZ_NORK);
    // WKZ and WKZ_NORK can differ: a vehicle whose WKZ was changed from 812 to 112 still has 812
    // here and gets no home factor from this block.
    if (m[WKZ_NORK] == 112) {
      NEED(WOHNEIGENTUMSART);
      m.set(FAKTOR_WOHNEIGENTUM, LOOKUP(kh_car_home));
    }
    NEED(KFZ_ALTER);
    m.set(FAKTOR_FZ_ALTER, LOOKUP(kh_car_age));
    NEED(ANTRIEBSART, WKZ_NORK);
    m.set(FAKTOR_ANTRIEBSART, LOOKUP(kh_car_drive));
  }

  // Listed risks.
  NEED(WKZ);
  if (listed_risk(m[WKZ])) {
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(kh_listed_tariff_group));
    m.set(FAKTOR_GARAGE, 1);
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(kh_listed_mileage));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(kh_listed_strength));
    NEED(REGIONALKLASSE, WKZ_NORK);
    // Changes the regional class itself, not just the lookup input, and so must precede the
    // regional factor. The full own-damage section has no such step.
    m.set(REGIONALKLASSE,
          one_of(m[WKZ_NORK], {30, 31, 62, 72, 127, 172}) ? 0 : m[REGIONALKLASSE]);
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(kh_regional));
    if (!light_risk_factors<V>(m, role_201010::kh_light_holder_age)) return false;
    NEED(WKZ_NORK, WOHNEIGENTUMSART);
    {
      const double w = m[WKZ_NORK];
      // Codes such as 30 and 31 are light risks but have no home table here and get 1, while 30
      // does share the motorcycle table for vehicle age below.
      m.set(FAKTOR_WOHNEIGENTUM, w == 3 ? LOOKUP(kh_home_motorcycle)
                                 : one_of(w, {12, 16, 18, 22, 26, 28, 127}) ? LOOKUP(kh_home_light)
                                                                             : 1);
    }
    NEED(KFZ_ALTER, WKZ_NORK);
    {
      const double w = m[WKZ_NORK];
      m.set(FAKTOR_FZ_ALTER, (w == 3 || w == 30) ? LOOKUP(kh_age_motorcycle)
                             : w == 127          ? LOOKUP(kh_age_127)
                                                 : 1);
    }
    if (!second_car<V>(m, role_201010::kh_second_car)) return false;
  }

  // Other risks.
  NEED(WKZ);
  if (other_risk(m[WKZ])) {
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(kh_other_mileage));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    // Outside these codes the region has no influence on the price, so the factor is set to 1
    // rather than looked up.
    m.set(FAKTOR_REGIONALKLASSE, one_of(m[WKZ_NORK], {140, 150, 251, 261, 272, 621, 651})
                                     ? LOOKUP(kh_regional)
                                     : 1);
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(kh_other_strength));
    NEED(WKZ_NORK);
    if (one_of(m[WKZ_NORK], {712, 713, 782})) {
      NEED(NEUWERT);
      // Each further 80000 of new value adds 0.1: a value of 160000 gives (2 - 1) * 0.1 + 1 = 1.1.
      // The cap below takes hold above 480000, where the formula reaches 1.5.
      m.set(FAKTOR_MEHRWERT,
            m[NEUWERT] <= 80000 ? 1 : (m.div(m[NEUWERT], 80000, "Neuwert") - 1) * 0.1 + 1);
      NEED(FAKTOR_MEHRWERT);
      m.set(FAKTOR_MEHRWERT, m[FAKTOR_MEHRWERT] > 1.5 ? 1.5 : m[FAKTOR_MEHRWERT]);
    }
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(kh_other_tariff_group));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    // Belongs before the base premium, which adds ZUSCHLAG_BUSSE.
    if (!bus_surcharge(m, 120, 21.72, 27.49, 26.41)) return false;
  }

  // Base premium.
  NEED(WAGNISSTAeRKE, WKZ, ZUSCHLAG_BUSSE);
  m.set(BASISWERT, LOOKUP(kh_base) + m[ZUSCHLAG_BUSSE]);
  // Stops a risk without a usable base premium here, since a 0 would otherwise pass through the
  // product and leave little more than the summand.
  RULE21(m[BASISWERT] <= 0, "es konnte kein KH-Beitrag ermittelt werden", BASISWERT);

  // Premium: the base premium is the last factor.
  NEED(BASISWERT, FAKTOR_AUFBAUART_GDV, FAKTOR_FAHRLEISTUNG, FAKTOR_FZ_ALTER, FAKTOR_GARAGE,
       FAKTOR_GEFAHRGUT, FAKTOR_MITFAHRER, FAKTOR_MITFAHRER_M, FAKTOR_MITFAHRER_W,
       FAKTOR_NUTZERKREIS, FAKTOR_REGIONALKLASSE, FAKTOR_SSB_SLG, FAKTOR_TARIFGRUPPE,
       FAKTOR_TKL_JKM, FAKTOR_VN, FAKTOR_VN_HALTER, FAKTOR_WAGNISSTAERKE, FAKTOR_WOHNEIGENTUM);
  // Keep the order of the factors: regrouping can change the last digits and, after rounding, a
  // cent.
  m.set(BASISWERT_VOR_STUeCKKOSTEN,
        m[FAKTOR_AUFBAUART_GDV] * m[FAKTOR_FZ_ALTER] * m[FAKTOR_GARAGE] * m[FAKTOR_GEFAHRGUT] *
            m[FAKTOR_MITFAHRER] * m[FAKTOR_MITFAHRER_M] * m[FAKTOR_MITFAHRER_W] *
            m[FAKTOR_NUTZERKREIS] * m[FAKTOR_REGIONALKLASSE] * m[FAKTOR_SSB_SLG] *
            m[FAKTOR_TARIFGRUPPE] * m[FAKTOR_TKL_JKM] * m[FAKTOR_FAHRLEISTUNG] * m[FAKTOR_VN] *
            m[FAKTOR_VN_HALTER] * m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_WOHNEIGENTUM] * m[BASISWERT]);
  NEED(WAGNISSTAeRKE, WKZ);
  m.set(SUMMAND, LOOKUP(kh_summand));
  NEED(BASISWERT, BASISWERT_VOR_STUeCKKOSTEN, SUMMAND, FAKTOR_ANPASSUNG, FAKTOR_ANTRIEBSART,
       FAKTOR_BANKKUNDE, FAKTOR_BETRIEBSART, FAKTOR_BETRIEBSGROESSE, FAKTOR_ERD_OBERLEITUNG,
       FAKTOR_GELTUNGSBEREICH, FAKTOR_GEWINNBETEILIGUNG, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG,
       FAKTOR_KUNDENWERTSTUFE, FAKTOR_LOHNAUFTRAGSFAHRTEN, FAKTOR_MEHRWERT, FAKTOR_PKW_ANBINDUNG,
       FAKTOR_RABATTSCHUTZ, FAKTOR_WERKSTATT_TARIF, FAKTOR_WKZ, FAKTOR_ZAHLWEISE, WKZ_NORK);
  {
    double p;
    // WKZ_NORK 115 and 117 bypass the product, the summand and most factors, so the values set for
    // them above have no effect on this price. For the others the summand is added first and is
    // then scaled by the factors that follow.
    if (one_of(m[WKZ_NORK], {115, 117}))
      p = m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_ZAHLWEISE];
    else
      p = (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_ANPASSUNG] *
          m[FAKTOR_ANTRIEBSART] * m[FAKTOR_BANKKUNDE] * m[FAKTOR_BETRIEBSART] *
          m[FAKTOR_BETRIEBSGROESSE] * m[FAKTOR_GELTUNGSBEREICH] * m[FAKTOR_GEWINNBETEILIGUNG] *
          m[FAKTOR_ERD_OBERLEITUNG] * m[FAKTOR_INKASSO] * m[FAKTOR_KUNDENBINDUNG] *
          m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * m[FAKTOR_MEHRWERT] * m[FAKTOR_PKW_ANBINDUNG] *
          m[FAKTOR_RABATTSCHUTZ] * m[FAKTOR_WERKSTATT_TARIF] * m[FAKTOR_WKZ] *
          m[FAKTOR_ZAHLWEISE] * m[FAKTOR_KUNDENWERTSTUFE];
    m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  }
  // The telematics share is added without rounding the sum again.
  NEED(BASISWERT_NACH_STUeCKKOSTEN, TELEMATIKBEITRAG);
  m.set(BEITRAG, m[BASISWERT_NACH_STUeCKKOSTEN] + m[TELEMATIKBEITRAG]);
  return true;
}

// Follows the liability section in outline but prices from own_damage_base and own_damage_product,
// adds an accessories amount and has no telematics share. Each risk block sets its own deductible
// factor.
template <class V>
bool full_own_damage_section(model_state& m) {
  // Passenger cars.
  NEED(WKZ);
  if (m[WKZ] == 112) {
    NEED(SPARTE, WERKSTATT_TARIF, WKZ_NORK);
    m.set(FAKTOR_WERKSTATT_TARIF, LOOKUP(vk_workshop));
    NEED(TARIFGRUPPE_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(vk_car_tariff_group));
    NEED(GARAGE);
    m.set(FAKTOR_GARAGE, LOOKUP(vk_car_garage));
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(vk_deductible));
    NEED(FAHRLEISTUNG_NORK, TYPKLASSE);
    m.set(FAKTOR_TKL_JKM, LOOKUP(vk_car_type_mileage));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(vk_regional));
    NEED(NUTZERKREIS);
    m.set(FAKTOR_NUTZERKREIS, user_circle_factor(m[NUTZERKREIS], 1.1, 1.2, 1.2));
    NEED(ALTER_VN);
    m.set(FAKTOR_VN, LOOKUP(vk_car_holder_age));
    if (!youngest_driver_factors<V>(m, role_201010::vk_car_youngest,
                                    role_201010::vk_car_youngest_male,
                                    role_201010::vk_car_youngest_female))
      return false;
    NEED(WKZ_NORK);
    if (m[WKZ_NORK] == 112) {
      NEED(WOHNEIGENTUMSART);
      m.set(FAKTOR_WOHNEIGENTUM, LOOKUP(vk_car_home));
    }
    NEED(KFZ_ALTER);
    m.set(FAKTOR_FZ_ALTER, LOOKUP(vk_car_age));
    // Runs for cars alone; other risks keep the customer value fields as they are.
    if (!no_customer_value(m)) return false;
    NEED(ANTRIEBSART, WKZ_NORK);
    m.set(FAKTOR_ANTRIEBSART, LOOKUP(vk_car_drive));
  }

  // Listed risks.
  NEED(WKZ);
  if (listed_risk(m[WKZ])) {
    if (!higher_value_factor(m)) return false;
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(vk_listed_tariff_group));
    m.set(FAKTOR_GARAGE, 1);
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(vk_listed_mileage));
    // Looked up before the floor of the risk strength below.
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(vk_listed_strength));
    // This cover keeps the regional class of WKZ 127 and the like.
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(vk_regional));
    if (!light_risk_factors<V>(m, role_201010::vk_light_holder_age)) return false;
    NEED(WKZ_NORK, WOHNEIGENTUMSART);
    {
      const double w = m[WKZ_NORK];
      // Light codes such as 12 get 1 here, whereas the liability section looks up a home factor
      // for them.
      m.set(FAKTOR_WOHNEIGENTUM, w == 3     ? LOOKUP(vk_home_motorcycle)
                                 : w == 127 ? LOOKUP(vk_home_127)
                                            : 1);
    }
    // By WKZ below 127, as the tariff states it (youngtimers included).
    NEED(KFZ_ALTER, WKZ, WKZ_NORK);
    // Among the listed codes this also sends 115 and 117 to the motorcycle table. The premium
    // formula for WKZ_NORK 115 and 117 does not use the vehicle age.
    m.set(FAKTOR_FZ_ALTER, m[WKZ] < 127        ? LOOKUP(vk_age_motorcycle)
                           : m[WKZ_NORK] == 127 ? LOOKUP(vk_age_127)
                                                : 1);
    if (!second_car<V>(m, role_201010::vk_second_car)) return false;
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(vk_deductible));
    // The raised strength no longer affects the factor looked up above, but it does reach
    // own_damage_base when the premium is worked out per unit of strength.
    if (!minimum_strength(m)) return false;
  }

  // Other risks.
  NEED(WKZ);
  if (other_risk(m[WKZ])) {
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(vk_other_tariff_group));
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(vk_other_mileage));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, one_of(m[WKZ_NORK], {140, 150, 251, 261, 272, 621, 651})
                                     ? LOOKUP(vk_regional)
                                     : 1);
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(vk_deductible));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    // Must precede own_damage_base, which requires ZUSCHLAG_BUSSE and adds it to a base premium
    // from the table.
    if (!bus_surcharge(m, 300000, 0.01059787, 0.00958337, 0.0146025)) return false;
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(vk_other_strength));
  }

  // Base premium.
  if (!own_damage_base<V>(m, role_201010::vk_base_140_150, role_201010::vk_base,
                          role_201010::vk_base_factor))
    return false;
  // own_damage_base can return 0, for example when neither the base table nor the per-unit factor
  // has a value; such a risk is refused here.
  RULE21(m[BASISWERT] <= 0, "es konnte kein KV-Beitrag ermittelt werden", BASISWERT);

  // Premium.
  if (!own_damage_product(m)) return false;
  NEED(WAGNISSTAeRKE, WKZ);
  m.set(SUMMAND, LOOKUP(vk_summand));
  NEED(BASISWERT, BASISWERT_VOR_STUeCKKOSTEN, SUMMAND, FAKTOR_ANPASSUNG, FAKTOR_ANTRIEBSART,
       FAKTOR_AUFBAUART, FAKTOR_BANKKUNDE, FAKTOR_BETRIEBSART, FAKTOR_BETRIEBSGROESSE,
       FAKTOR_BREMSBETRIEBSBRUCH, FAKTOR_GAP, FAKTOR_GELTUNGSBEREICH, FAKTOR_GEWINNBETEILIGUNG,
       FAKTOR_HOEHERWERTIGE_FZG, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG, FAKTOR_KUNDENWERTSTUFE,
       FAKTOR_LOHNAUFTRAGSFAHRTEN, FAKTOR_PKW_ANBINDUNG, FAKTOR_RABATTSCHUTZ, FAKTOR_SSB_SLG,
       FAKTOR_WERKSTATT_TARIF, FAKTOR_WKZ, FAKTOR_ZAHLWEISE, WKZ_NORK, ZUSATZBEITRAG_MEHRWERT);
  {
    double p;
    // The deductible factor appears here because this short form does not use the product that
    // already contains it. In the long form it must not be multiplied in again.
    if (one_of(m[WKZ_NORK], {115, 117}))
      p = m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_ZAHLWEISE] * m[FAKTOR_SSB_SLG];
    else
      p = (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_ANPASSUNG] *
              m[FAKTOR_ANTRIEBSART] * m[FAKTOR_AUFBAUART] * m[FAKTOR_BANKKUNDE] *
              m[FAKTOR_BETRIEBSART] * m[FAKTOR_BETRIEBSGROESSE] * m[FAKTOR_BREMSBETRIEBSBRUCH] *
              m[FAKTOR_GAP] * m[FAKTOR_GELTUNGSBEREICH] * m[FAKTOR_GEWINNBETEILIGUNG] *
              m[FAKTOR_HOEHERWERTIGE_FZG] * m[FAKTOR_INKASSO] * m[FAKTOR_KUNDENBINDUNG] *
              m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * m[FAKTOR_PKW_ANBINDUNG] * m[FAKTOR_RABATTSCHUTZ] *
              m[FAKTOR_WERKSTATT_TARIF] * m[FAKTOR_WKZ] * m[FAKTOR_KUNDENWERTSTUFE] *
              m[FAKTOR_ZAHLWEISE] +
          m[ZUSATZBEITRAG_MEHRWERT];
    // The accessories amount is added after the factors, so they do not scale it, but before
    // rounding, so the sum is rounded once.
    m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  }
  NEED(BASISWERT_NACH_STUeCKKOSTEN);
  m.set(BEITRAG, m[BASISWERT_NACH_STUeCKKOSTEN]);
  return true;
}

// Shares the own-damage helpers with the full cover but differs in several steps: it clears the
// regional class for some risks, applies the strength floor before the lookup, and uses smaller
// user-circle values.
template <class V>
bool partial_own_damage_section(model_state& m) {
  // Passenger cars.
  NEED(WKZ);
  if (m[WKZ] == 112) {
    NEED(SPARTE, WERKSTATT_TARIF, WKZ_NORK);
    m.set(FAKTOR_WERKSTATT_TARIF, LOOKUP(tk_workshop));
    NEED(GARAGE);
    m.set(FAKTOR_GARAGE, LOOKUP(tk_car_garage));
    NEED(TARIFGRUPPE_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(tk_car_tariff_group));
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(tk_deductible));
    NEED(FAHRLEISTUNG_NORK, TYPKLASSE);
    m.set(FAKTOR_TKL_JKM, LOOKUP(tk_car_type_mileage));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(tk_regional));
    NEED(NUTZERKREIS);
    // In this cover larger driver circles cost less extra than in the other two, which pass 1.1,
    // 1.2 and 1.2.
    m.set(FAKTOR_NUTZERKREIS, user_circle_factor(m[NUTZERKREIS], 1.06, 1.12, 1.12));
    NEED(ALTER_VN);
    m.set(FAKTOR_VN, LOOKUP(tk_car_holder_age));
    if (!youngest_driver_factors<V>(m, role_201010::tk_car_youngest,
                                    role_201010::tk_car_youngest_male,
                                    role_201010::tk_car_youngest_female))
      return false;
    // Unlike the other two covers there is no test on WKZ_NORK, so a vehicle with WKZ 112 and
    // WKZ_NORK 812 also gets a home factor.
    NEED(WOHNEIGENTUMSART);
    m.set(FAKTOR_WOHNEIGENTUM, LOOKUP(tk_car_home));
    NEED(KFZ_ALTER);
    m.set(FAKTOR_FZ_ALTER, LOOKUP(tk_car_age));
    if (!no_customer_value(m)) return false;
    // The limit itself is allowed: -20 passes and -21 is refused.
    RULE21(m[KWS_EINGABE] < -20, "KT-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt",
           KWS_EINGABE);
  }

  // Listed risks.
  NEED(WKZ);
  if (listed_risk(m[WKZ])) {
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(tk_listed_tariff_group));
    m.set(FAKTOR_GARAGE, 1);
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(tk_listed_mileage));
    NEED(REGIONALKLASSE, WKZ_NORK);
    m.set(REGIONALKLASSE,
          one_of(m[WKZ_NORK], {30, 31, 62, 72, 127, 172}) ? 0 : m[REGIONALKLASSE]);
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(tk_regional));
    if (!light_risk_factors<V>(m, role_201010::tk_light_holder_age)) return false;
    NEED(WKZ_NORK, WOHNEIGENTUMSART);
    {
      const double w = m[WKZ_NORK];
      m.set(FAKTOR_WOHNEIGENTUM, w == 3     ? LOOKUP(tk_home_motorcycle)
                                 : w == 127 ? LOOKUP(tk_home_127)
                                            : 1);
    }
    NEED(KFZ_ALTER, WKZ_NORK);
    {
      const double w = m[WKZ_NORK];
      // Chosen by WKZ_NORK, as in liability; the full own-damage section tests WKZ for its
      // motorcycle table instead.
      m.set(FAKTOR_FZ_ALTER, (w == 3 || w == 30) ? LOOKUP(tk_age_motorcycle)
                             : w == 127          ? LOOKUP(tk_age_127)
                                                 : 1);
    }
    if (!second_car<V>(m, role_201010::tk_second_car)) return false;
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(tk_deductible));
    // With WKZ 117 and a strength of 3000 the lookup below sees 5000, while the full own-damage
    // section looks up its factor with 3000.
    if (!minimum_strength(m)) return false;
    // Looked up after the floor of the risk strength.
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(tk_listed_strength));
    if (!higher_value_factor(m)) return false;
  }

  // Other risks.
  NEED(WKZ);
  if (other_risk(m[WKZ])) {
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(tk_other_tariff_group));
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(tk_other_mileage));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, one_of(m[WKZ_NORK], {140, 150, 251, 261, 272, 621, 651})
                                     ? LOOKUP(tk_regional)
                                     : 1);
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(tk_deductible));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    if (!bus_surcharge(m, 300000, 0.00339013, 0.00360527, 0.0064634)) return false;
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(tk_other_strength));
  }

  // Base premium; the message is the liability one in this cover too.
  if (!own_damage_base<V>(m, role_201010::tk_base_140_150, role_201010::tk_base,
                          role_201010::tk_base_factor))
    return false;
  RULE21(m[BASISWERT] <= 0, "es konnte kein KH-Beitrag ermittelt werden", BASISWERT);

  // Premium: no bonus-protection factor in this cover.
  if (!own_damage_product(m)) return false;
  NEED(WAGNISSTAeRKE, WKZ);
  m.set(SUMMAND, LOOKUP(tk_summand));
  NEED(BASISWERT, BASISWERT_VOR_STUeCKKOSTEN, SUMMAND, FAKTOR_ANPASSUNG, FAKTOR_ANTRIEBSART,
       FAKTOR_AUFBAUART, FAKTOR_BANKKUNDE, FAKTOR_BEITRAGSANPASSUNG, FAKTOR_BETRIEBSART,
       FAKTOR_BETRIEBSGROESSE, FAKTOR_BREMSBETRIEBSBRUCH, FAKTOR_GAP, FAKTOR_GELTUNGSBEREICH,
       FAKTOR_GEWINNBETEILIGUNG, FAKTOR_HOEHERWERTIGE_FZG, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG,
       FAKTOR_KUNDENWERTSTUFE, FAKTOR_LOHNAUFTRAGSFAHRTEN, FAKTOR_PKW_ANBINDUNG, FAKTOR_SSB_SLG,
       FAKTOR_WERKSTATT_TARIF, FAKTOR_WKZ, FAKTOR_ZAHLWEISE, WKZ_NORK, ZUSATZBEITRAG_MEHRWERT);
  {
    double p;
    if (one_of(m[WKZ_NORK], {115, 117}))
      p = m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_ZAHLWEISE] * m[FAKTOR_SSB_SLG];
    else
      p = (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_ANPASSUNG] *
              m[FAKTOR_ANTRIEBSART] * m[FAKTOR_AUFBAUART] * m[FAKTOR_BANKKUNDE] *
              m[FAKTOR_BEITRAGSANPASSUNG] * m[FAKTOR_BETRIEBSART] * m[FAKTOR_BETRIEBSGROESSE] *
              m[FAKTOR_BREMSBETRIEBSBRUCH] * m[FAKTOR_GAP] * m[FAKTOR_GELTUNGSBEREICH] *
              m[FAKTOR_GEWINNBETEILIGUNG] * m[FAKTOR_HOEHERWERTIGE_FZG] * m[FAKTOR_INKASSO] *
              m[FAKTOR_KUNDENBINDUNG] * m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * m[FAKTOR_PKW_ANBINDUNG] *
              m[FAKTOR_WERKSTATT_TARIF] * m[FAKTOR_WKZ] * m[FAKTOR_ZAHLWEISE] *
              m[FAKTOR_KUNDENWERTSTUFE] +
          m[ZUSATZBEITRAG_MEHRWERT];
    m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  }
  NEED(BASISWERT_NACH_STUeCKKOSTEN);
  m.set(BEITRAG, m[BASISWERT_NACH_STUeCKKOSTEN]);
  return true;
}

// Runs the general part and then at most one cover section, chosen by SPARTE. For a SPARTE other
// than 10, 20 or 70 no section runs, so BEITRAG is not set here.
template <class V>
bool run_branch_2010(model_state& m) {
  NEED(TARIF);
  // Another tariff is not an error: returning true lets run_tariff_versions go on with the next
  // version.
  if (m[TARIF] != V::kTarif) return true;
  if (!general_part<V>(m)) return false;
  NEED(SPARTE);
  if (m[SPARTE] == 10 && !liability_section<V>(m)) return false;
  NEED(SPARTE);
  if (m[SPARTE] == 20 && !full_own_damage_section<V>(m)) return false;
  NEED(SPARTE);
  if (m[SPARTE] == 70 && !partial_own_damage_section<V>(m)) return false;
  return true;
}

#undef LOOKUP

}  // namespace tarvo_model::branch_2010
