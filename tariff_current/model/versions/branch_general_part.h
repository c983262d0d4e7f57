// The general part of a tariff-version branch, run for every line of cover
// before the cover sections: entry checks and the factors the covers share.
// Written once over the version type V (see branch_body.h).
// Contract: returns false once a statement has ended the call.
#pragma once

#include <algorithm>

#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/statement.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_roles.h"

namespace tarvo_model::branch {

// Prepares the state m for one line of cover: entries are checked, some inputs are replaced by
// derived values, and factors outside the single cover sections are stored. Control runs once from
// top to bottom and later steps read what earlier ones wrote, so driver dates come before ages,
// and ages before the rules that judge them. The version type V supplies flags, tables, rule lists
// and predicates. LOOKUP passes a table by its role and no keys, so a table's inputs have to be in
// m before the call. A failed need, rule or hook returns false at once.
#define LOOKUP(r) m.lookup(V::kLookups[role::r])
// A table the version may choose by the state (by tariff generation).
#define LOOKUP_BY(r) m.lookup(V::table_for(m, role::r, V::kLookups[role::r]))

// A difference of two YYYYMMDD dates in whole years: both years rounded
// under the rule's name.
inline double years_between(model_state& m, var later, var earlier, const char* rule) {
  // Dividing by 10000 puts month and day behind the point, at most .1231, so rounding to 0 places
  // gives the calendar year. The result counts calendar years, not completed ones: 2024.0102
  // against 2006.1231 gives 2024 - 2006 = 18, although the birthday is still months away.
  return m.round(m.div(m[later], 10000, rule), 0) - m.round(m.div(m[earlier], 10000, rule), 0);
}

// The order of the steps is part of the rules. GEBURTSDATUM_JUeNGSTER_M, ALTER_JUeNGSTER_FAHRER
// and NUTZERKREIS are written more than once, and a check sees the value current at its place.
// Blocks under if constexpr are dropped for versions with the flag off, while a plain condition
// such as V::kOwnerFactor is still compiled with its body, so V must define the names used there
// even when the flag is false.
template <class V>
bool general_part(model_state& m) {
  // Tariff group.
  if constexpr (V::kTariffGroupCheck)
    RULE21(!one_of(m[TARIFGRUPPE_NORK], {10, 12, 13, 50, 60, 61}),
           "Bitte zul\xe4ssige Tarifgruppe eingeben.", TARIFGRUPPE_NORK);

  // Owner factor.
  NEED(WKZ);
  if (V::kOwnerFactor && one_of(m[WKZ], {3, 14, 24, 401, 411})) {
    NEED(FAKTOR_VN_HALTER, VN_HALTER, WKZ);
    const double w = m[WKZ];
    const bool other_holder = V::other_holder(m[VN_HALTER]);
    // WKZ 401 and 411 get 1 whoever the holder is. With another holder, WKZ 14 or 24 gets 1.2 and
    // WKZ 3 gets 1.12. In the remaining cases the factor keeps its present value, which is why
    // FAKTOR_VN_HALTER is itself among the needs.
    m.set(FAKTOR_VN_HALTER, (w == 401 || w == 411)                   ? 1
                            : ((w == 14 || w == 24) && other_holder) ? 1.2
                            : (w == 3 && other_holder)               ? 1.12
                                                                     : m[FAKTOR_VN_HALTER]);
  }

  // Annual mileage: the table's class, or the input where it has none.
  NEED(FAHRLEISTUNG_NORK, WKZ);
  // kNoMileage is the table's sign for no class. It is tested first so that the sign itself is not
  // stored as a mileage.
  m.set(FAHRLEISTUNG, LOOKUP(mileage) != kNoMileage ? LOOKUP(mileage) : m[FAHRLEISTUNG_NORK]);

  NEED(TARIFGENERATION_NORK, WKZ_NORK);
  // If the version assigns no adjustment, FAKTOR_ANPASSUNG keeps the value it had; it is not reset
  // to 1.
  if (V::adjustment_assigned(m)) {
    if constexpr (V::kAdjustmentTable) {
      NEED(SPARTE, TARIFGENERATION_NORK, WKZ);
      m.set(FAKTOR_ANPASSUNG,
            (V::kAdjustmentOne450 && m[WKZ_NORK] == 450) ? 1 : LOOKUP_BY(adjustment));
    } else {
      m.set(FAKTOR_ANPASSUNG, 1);
    }
  }

  // Body type of trucks and tractors.
  NEED(WKZ);
  if (one_of(m[WKZ], {251, 261, 272, 351, 361, 372, 382, 359, 581, 572, 591, 582})) {
    NEED(SPARTE, WKZ_NORK);
    // The steps form a chain: WKZ_GDV_AG and AUFBAUART_GDV are stored first because the body
    // factor needs both. WKZ_GDV_AG is read again by the extra-equipment rule below, where a value
    // above 0 clears SONDERZUBEHOeRWERT.
    m.set(WKZ_GDV_AG, LOOKUP(gdv_risk_code));
    NEED(AUFBAUART_NORK);
    m.set(AUFBAUART_GDV, LOOKUP(gdv_body_type));
    NEED(AUFBAUART_GDV, WKZ_GDV_AG);
    m.set(FAKTOR_AUFBAUART_GDV, LOOKUP(gdv_body_factor));
    NEED(AUFBAUART_NORK, SPARTE, WAGNISSTAeRKE, WKZ);
    // Covers with SPARTE below 20 get 1. From 20 on the table decides, except for WKZ 581 with a
    // low strength: 1499 gives 1, 1500 goes to the table.
    m.set(FAKTOR_AUFBAUART, (m[SPARTE] >= 20 && m[WKZ] == 581 && m[WAGNISSTAeRKE] < 1500) ? 1
                            : m[SPARTE] >= 20 ? LOOKUP(body_factor)
                                              : 1);
  }

  // Operation type of firm contracts.
  NEED(MITGLIEDSART);
  if (m[MITGLIEDSART] != 61) {
    if constexpr (V::kOperationKind) {
      NEED(BETRIEBSART, TARIFGENERATION);
      // From generation 16 on the table's value replaces the entered BETRIEBSART, rounded to a
      // whole code because the factor lookup that follows depends on it. Earlier generations keep
      // the entry.
      if (m[TARIFGENERATION] >= 16) m.set(BETRIEBSART, m.round(LOOKUP(operation_kind), 0));
    }
    NEED(BETRIEBSART, WKZ);
    m.set(FAKTOR_BETRIEBSART, LOOKUP(operation_factor));
  }

  // Driver checks of private customers.
  NEED(MITGLIEDSART);
  if (m[MITGLIEDSART] == 61 && !run_rules(m, V::kDriverChecks)) return false;

  // Driver range: the circle stands for its youngest and oldest driver.
  NEED(FAHRERKREIS, MITGLIEDSART);
  if (m[MITGLIEDSART] == 61 && one_of(m[FAHRERKREIS], {7, 8, 9})) {
    // Clearing the female date leaves the male date as the only youngest driver; the age step
    // below counts the cleared date as 50.
    m.set(GEBURTSDATUM_JUeNGSTER_W, 0);
    NEED(FAHRERKREIS, PRAeMIENSTICHTAG_ORIGINAL);
    const double day = m[PRAeMIENSTICHTAG_ORIGINAL], circle = m[FAHRERKREIS];
    // Taking 180000 from a YYYYMMDD number lowers the year by 18 and keeps month and day. Circle 9
    // thus gets a youngest driver of 18, circles 7 and 8 one of 25, and the age step turns the
    // date back into that number.
    m.set(GEBURTSDATUM_JUeNGSTER_M, circle == 9                    ? day - 180000
                                    : (circle == 7 || circle == 8) ? day - 250000
                                                                   : day);
    NEED(FAHRERKREIS, PRAeMIENSTICHTAG_ORIGINAL);
    // Circles 8 and 9 get an oldest driver of 65; the distance for circle 7 comes from the
    // version.
    m.set(GEBURTSDATUM_AELTESTER, circle == 7                    ? day - V::kOldestOfCircle7
                                  : (circle == 8 || circle == 9) ? day - 650000
                                                                 : 0);
    if constexpr (V::kDriverCircleCheck)
      RULE21(one_of(m[FAHRERKREIS], {4, 5, 6, 9}), "Bitte g\xfcltigen Fahrerkreis ausw\xe4hlen.",
             FAHRERKREIS);
  }

  // User circle.
  if constexpr (V::kUserCircleReadsAccompanied) {
    // The needs follow what the NUTZERKREIS expression reads under the version's flags. A version
    // with neither the accompanied-driving test nor the value 4 does not ask for FAHRERKREIS.
    NEED(FAHRERKREIS, GEBURTSDATUM_AELTESTER, GEBURTSDATUM_BEGLEITETESFAHREN,
         GEBURTSDATUM_JUeNGSTER_M, GEBURTSDATUM_JUeNGSTER_W, MITGLIEDSART);
  } else if constexpr (!V::kUserCircle4) {
    NEED(GEBURTSDATUM_AELTESTER, GEBURTSDATUM_JUeNGSTER_M, GEBURTSDATUM_JUeNGSTER_W, MITGLIEDSART);
  } else {
    NEED(FAHRERKREIS, GEBURTSDATUM_AELTESTER, GEBURTSDATUM_JUeNGSTER_M, GEBURTSDATUM_JUeNGSTER_W,
         MITGLIEDSART);
  }
  // The first match wins. A MITGLIEDSART other than 61 gives 3 even when driver dates are present.
  // The test for 4 has to stand before the date test, because circles 7, 8 and 9 were just given
  // positive dates and would otherwise end as 2. With no date above 0 the result is 1.
  m.set(NUTZERKREIS, m[MITGLIEDSART] != 61                  ? 3
                     : (V::kUserCircle4 && one_of(m[FAHRERKREIS], {2, 7, 8, 9})) ? 4
                     : (m[GEBURTSDATUM_JUeNGSTER_W] > 0 ||
                        (V::kUserCircleReadsAccompanied && m[GEBURTSDATUM_BEGLEITETESFAHREN] > 0) ||
                        m[GEBURTSDATUM_JUeNGSTER_M] > 0 || m[GEBURTSDATUM_AELTESTER] > 0)
                         ? 2
                         : 1);
  if (!run_rules(m, V::kCoverChecksAfterUserCircle)) return false;

  // Accompanied driving.
  NEED(GEBURTSDATUM_BEGLEITETESFAHREN);
  if (m[GEBURTSDATUM_BEGLEITETESFAHREN] > 19000000) {
    if constexpr (V::kAccompaniedCarsOnly)
      RULE21(!one_of(m[WKZ_NORK], {112, 115}), "Begleitetes Fahren nur f\xfcr PKW (WKZ 112, 115).",
             WKZ_NORK);
    NEED(GEBURTSDATUM_BEGLEITETESFAHREN, PRAeMIENSTICHTAG_ORIGINAL);
    // A plain difference of two date numbers, where 180000 means 18 years to the day. The next
    // step divides values from there on by 10000, so 350000 becomes 35, and turns smaller ones
    // into 50.
    m.set(ALTER_BEGLEITETES_FAHREN,
          m[GEBURTSDATUM_BEGLEITETESFAHREN] > 19000000
              ? m[PRAeMIENSTICHTAG_ORIGINAL] - m[GEBURTSDATUM_BEGLEITETESFAHREN]
              : 0);
    NEED(ALTER_BEGLEITETES_FAHREN);
    m.set(ALTER_BEGLEITETES_FAHREN,
          m[ALTER_BEGLEITETES_FAHREN] >= 180000
              ? m.div(m[ALTER_BEGLEITETES_FAHREN], 10000, "Begleitetes_Fahren")
              : 50);
    // The tariff compares the age in years, set just above, with the date
    // difference 180000: the youngest male driver's date never changes here.
    NEED(ALTER_BEGLEITETES_FAHREN, GEBURTSDATUM_BEGLEITETESFAHREN, GEBURTSDATUM_JUeNGSTER_M);
    m.set(GEBURTSDATUM_JUeNGSTER_M,
          (m[ALTER_BEGLEITETES_FAHREN] >= 180000 &&
           m[GEBURTSDATUM_BEGLEITETESFAHREN] < m[GEBURTSDATUM_JUeNGSTER_M])
              ? m[GEBURTSDATUM_BEGLEITETESFAHREN]
              : m[GEBURTSDATUM_JUeNGSTER_M]);
  }

  // Driver ages in whole years; a driver not given counts as 50.
  {
    const char* rule = "J\xfcngster_\xc4ltester_Fahrer";
    // Works out one age and returns false when its need fails. The calls below have to pass that
    // on, or the function would continue after the call has ended. A date of 0 is a valid input
    // and gives 50.
    const auto age = [&](var date, var target) {
      if (!m.need({date, PRAeMIENSTICHTAG_ORIGINAL})) return false;
      m.set(target, m[date] > 0 ? years_between(m, PRAeMIENSTICHTAG_ORIGINAL, date, rule) : 50);
      return true;
    };
    if (!age(GEBURTSDATUM_JUeNGSTER_M, ALTER_JUeNGSTER_SONSTIGER_M)) return false;
    if (!age(GEBURTSDATUM_JUeNGSTER_W, ALTER_JUeNGSTE_SONSTIGE_W)) return false;
    if (!age(GEBURTSDATUM_PARTNER, ALTER_PARTNER)) return false;
    NEED(ALTER_VN, GEBURTSDATUM_FAHRER_VN);
    // The holder's age is not computed here: ALTER_VN is taken as given, and it counts only if the
    // holder also has a date as a driver.
    m.set(ALTER_FAHRER_VN, m[GEBURTSDATUM_FAHRER_VN] > 0 ? m[ALTER_VN] : 50);
    if (!age(GEBURTSDATUM_AELTESTER, ALTER_AELTESTER_FAHRER)) return false;
    NEED(ALTER_AELTESTER_FAHRER, ALTER_FAHRER_VN, ALTER_JUeNGSTER_SONSTIGER_M,
         ALTER_JUeNGSTE_SONSTIGE_W, ALTER_PARTNER);
    // One copy of the five ages serves both results. Because a driver not given counts as 50, a
    // single driver of 30 gives a youngest of 30 and an oldest of 50. ALTER_AELTESTER_FAHRER is an
    // input and ALTER_AELTESTER the result, so the two must not be swapped. The
    // accompanied-driving age takes no part.
    const double ages[] = {m[ALTER_JUeNGSTER_SONSTIGER_M], m[ALTER_JUeNGSTE_SONSTIGE_W],
                           m[ALTER_PARTNER], m[ALTER_FAHRER_VN], m[ALTER_AELTESTER_FAHRER]};
    m.set(ALTER_JUeNGSTER_FAHRER, *std::min_element(std::begin(ages), std::end(ages)));
    NEED(ALTER_AELTESTER_FAHRER, ALTER_FAHRER_VN, ALTER_JUeNGSTER_SONSTIGER_M,
         ALTER_JUeNGSTE_SONSTIGE_W, ALTER_PARTNER);
    m.set(ALTER_AELTESTER, *std::max_element(std::begin(ages), std::end(ages)));
  }
  if (!run_rules(m, V::kCoverChecksAfterAges)) return false;

  // Financing.
  NEED(FINANZIERUNG);
  if (V::kFinancingFactor && m[FINANZIERUNG] > 0) {
    NEED(FINANZIERUNG, SPARTE, WKZ_NORK);
    m.set(FAKTOR_FZ_FINANZIERUNG, (V::kCarFinancingTable && m[WKZ_NORK] == 112) ? LOOKUP(financing)
                                  : m[FINANZIERUNG] == 3                         ? 1.05
                                                                                 : 1);
  }

  // Collection.
  NEED(BANKLEITZAHL_MOD, INKASSOART);
  // The bank code is judged first because the collection type then follows from it. With
  // INKASSOART 1, a code of 9999999 lies below the bound and becomes 0, which in turn sets
  // INKASSOART to 0 before the factor is looked up. With another type, a short code above 0 stays
  // as it is.
  m.set(BANKLEITZAHL_MOD,
        (m[BANKLEITZAHL_MOD] < 10000000 && m[INKASSOART] == 1) ? 0 : m[BANKLEITZAHL_MOD]);
  NEED(BANKLEITZAHL_MOD, INKASSOART);
  m.set(INKASSOART, m[BANKLEITZAHL_MOD] <= 0 ? 0 : m[INKASSOART]);
  NEED(INKASSOART, SPARTE, ZAHLWEISE_NORK);
  m.set(FAKTOR_INKASSO, m[SPARTE] < 20 ? LOOKUP(collection_kh) : LOOKUP(collection_kasko));

  // Company motorcycles, first rules.
  NEED(MITGLIEDSART, WKZ);
  if (V::kCompanyMotorcycleFirstRules && m[WKZ] == 3 && m[MITGLIEDSART] != 61) {
    NEED(PRAeMIENSTICHTAG_ORIGINAL, SPARTE);
    // Replaces the driver found above: 18 years old in liability, 20 in the other covers. Date and
    // age are both set because the age step has already run and will not follow the new date. The
    // second motorcycle rules near the end can overwrite both.
    m.set(GEBURTSDATUM_JUeNGSTER_M, m[SPARTE] == 10 ? m[PRAeMIENSTICHTAG_ORIGINAL] - 180000
                                                    : m[PRAeMIENSTICHTAG_ORIGINAL] - 200000);
    NEED(SPARTE);
    m.set(ALTER_JUeNGSTER_FAHRER, m[SPARTE] == 10 ? 18 : 20);
  }

  // Vehicle age.
  NEED(WKZ);
  if (m[WKZ] == 3) {
    NEED(ERSTZULASSUNG, V::kMotorcycleAgeDate);
    m.set(KFZ_ALTER, years_between(m, V::kMotorcycleAgeDate, ERSTZULASSUNG, "Kfz_Alter_MTR"));
  }
  NEED(WKZ_NORK);
  // Youngtimers and the classic cars other than 700.
  if ((V::kYoungtimers && m[WKZ_NORK] == 115) ||
      (V::classic_code(m[WKZ_NORK]) && m[WKZ_NORK] != 700)) {
    NEED(ERSTZULASSUNG, PRAeMIENSTICHTAG_ORIGINAL);
    m.set(KFZ_ALTER,
          years_between(m, PRAeMIENSTICHTAG_ORIGINAL, ERSTZULASSUNG, "Kfz_Alter_Oldtimer"));
  }
  // A car registered to the holder within its first year counts as new.
  constexpr var kCarAgeCode = V::kCarAgeByWkz ? WKZ : WKZ_NORK;
  NEED(kCarAgeCode);
  if (m[kCarAgeCode] == 112) {
    NEED(ERSTZULASSUNG, ERSTZULASSUNG_VN, KFZ_ALTER);
    // The test subtracts date digits, not days. Within a calendar year the same day one month
    // later gives 100 and passes, one day more gives 101 and does not; across New Year the
    // difference is at least 8870 and fails.
    m.set(KFZ_ALTER,
          (m[KFZ_ALTER] == 1 && m[ERSTZULASSUNG_VN] - m[ERSTZULASSUNG] < 101) ? 0 : m[KFZ_ALTER]);
  }

  // Foreign-claims protection.
  if constexpr (V::kForeignClaims) {
    NEED(KLAUSEL_AUSLANDSCHADENSCHUTZ, SPARTE, WKZ_NORK);
    m.set(FAKTOR_AUSLANDSCHADENSCHUTZ, LOOKUP(foreign_claims));
    if (!run_rules(m, V::kForeignClaimsChecks)) return false;
  }

  // Clauses.
  NEED(KLAUSEL_GAP, SPARTE);
  m.set(FAKTOR_GAP, (m[KLAUSEL_GAP] == 1 && m[SPARTE] == 20) ? 1.1 : 1);
  NEED(KLAUSEL_BBB, SPARTE, WKZ);
  // WKZ from 251 up is a numeric range, not a list, so a new code above that bound gets the
  // surcharge without a change here.
  m.set(FAKTOR_BREMSBETRIEBSBRUCH, (m[KLAUSEL_BBB] == 1 && m[SPARTE] == 20 && m[WKZ] >= 251) ? 1.25
                                   : (V::kBrakeCoverCars && m[KLAUSEL_BBB] == 1 && m[SPARTE] == 20 &&
                                      m[WKZ] == 112)
                                       ? 1.25
                                       : 1);
  NEED(KLAUSEL_ERDB, KLAUSEL_ERDUO, SPARTE);
  // With both clauses chosen, KLAUSEL_ERDB is tested first and gives 1.5; the two factors are not
  // multiplied.
  m.set(FAKTOR_ERD_OBERLEITUNG, (m[KLAUSEL_ERDB] == 1 && m[SPARTE] == 10)    ? 1.5
                                : (m[KLAUSEL_ERDUO] == 1 && m[SPARTE] == 10) ? 1.25
                                                                             : 1);

  // Bonus protection.
  NEED(SPARTE);
  if (m[SPARTE] == 10 || m[SPARTE] == 20) {
    NEED(KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE, TARIFGENERATION_NORK);
    m.set(FAKTOR_RABATTSCHUTZ, V::bonus_protection_applies(m) ? LOOKUP(bonus_protection) : 1);
    if (!run_rules(m, V::kBonusProtectionChecks)) return false;
  }

  // Customer factors.
  if constexpr (V::kCompetitorFactor) {
    NEED(KONKURRENZVORVERSICHERER, WKZ_NORK);
    m.set(FAKTOR_KONKURRENZABWERBUNG,
          (m[KONKURRENZVORVERSICHERER] == 1 && V::competitor_code(m[WKZ_NORK]))
              ? V::competitor_factor(m)
              : 1);
  }
  NEED(ANZ_VERTRAeGE_KBN);
  m.set(FAKTOR_KUNDENBINDUNG, LOOKUP(customer_loyalty));
  NEED(LOHNAUFTRAGSFAHRTEN, WKZ_NORK);
  m.set(FAKTOR_LOHNAUFTRAGSFAHRTEN,
        (one_of(m[WKZ_NORK], {451, 781, 782, 783, 784}) && m[LOHNAUFTRAGSFAHRTEN] == 1)
            ? V::kContractWorkFactor
            : 1);

  // Holder's postcode: a postcode the table does not know becomes 1.
  RULE21(m[PLZ_HALTER] < 2 && m[WKZ_NORK] == 112, V::kHolderPostcodeText, PLZ_HALTER, WKZ_NORK);
  NEED(PLZ_HALTER);
  // Overwrites the entered postcode, so the rule above has to run first. After this line an
  // unknown postcode is 1, which that rule would reject for WKZ_NORK 112 as if nothing usable had
  // been entered.
  m.set(PLZ_HALTER, LOOKUP(holder_postcode));

  // Special contracts.
  NEED(SOV_VERTRAGSART);
  if (m[SOV_VERTRAGSART] > 0) {
    NEED(ZUSCHLAG_SOV_GELTUNGSBEREICH);
    // Turns a percentage into a factor: 15 gives 115 / 100 = 1.15. Only values above 0 count here,
    // while the profit share below also takes negative ones, so -10 gives 0.9.
    m.set(FAKTOR_GELTUNGSBEREICH,
          m[ZUSCHLAG_SOV_GELTUNGSBEREICH] > 0
              ? m.div(100 + m[ZUSCHLAG_SOV_GELTUNGSBEREICH], 100, "Geltungsbereich")
              : 1);
    NEED(ZUSCHLAG_SOV_GEWINNBETEILIGUNG);
    m.set(FAKTOR_GEWINNBETEILIGUNG,
          (m[ZUSCHLAG_SOV_GEWINNBETEILIGUNG] > 0 || m[ZUSCHLAG_SOV_GEWINNBETEILIGUNG] < 0)
              ? m.div(100 + m[ZUSCHLAG_SOV_GEWINNBETEILIGUNG], 100, "Gewinnbeteiligung")
              : 1);
  }

  // Extra equipment of the own-damage covers: one rule of five paths.
  NEED(SPARTE);
  if (m[SPARTE] == 20 || m[SPARTE] == 70) {
    NEED(SONDERZUBEHOeRWERT, SSB_SLG, TARIFGENERATION_NORK, WKZ, WKZ_GDV_AG);
    const double extra = m[SONDERZUBEHOeRWERT], generation = m[TARIFGENERATION_NORK];
    if (m[WKZ] == 112) {
      m.set(SONDERZUBEHOeRWERT, 0);
    } else if (m[WKZ_GDV_AG] > 0) {
      m.set(SONDERZUBEHOeRWERT, 0);
    } else if (V::kExtraEquipmentByGeneration && generation >= 22 && extra > 5000) {
      // Only the part above the threshold is charged, and the rate is a percentage: 7000 at a rate
      // of 2 gives (7000 - 5000) * 2 * 0.01 = 40. In a version that splits by generation, 4000
      // gives 0 at generation 22 but (4000 - 2500) * 2 * 0.01 = 30 at generation 21.
      m.set(ZUSATZBEITRAG_MEHRWERT, (LOOKUP(extra_equipment_rate) * (extra - 5000)) * 0.01);
    } else if ((!V::kExtraEquipmentByGeneration || generation < 22) && extra > 2500) {
      m.set(ZUSATZBEITRAG_MEHRWERT, (LOOKUP(extra_equipment_rate) * (extra - 2500)) * 0.01);
    } else {
      m.set(ZUSATZBEITRAG_MEHRWERT, 0);
    }
    if constexpr (V::kHigherValueReset) m.set(FAKTOR_HOEHERWERTIGE_FZG, 1);
  }

  // Workshop tariff of the product module, and its checks.
  NEED(PRODUKT, PRODUKTBAUSTEIN);
  // Overwrites any earlier WERKSTATT_TARIF, so the rules below and the workshop tables of the
  // cover sections work on the value derived from the product module.
  m.set(WERKSTATT_TARIF, V::workshop_tariff(m));
  if (!run_rules(m, V::kDriverProtectionChecks)) return false;
  RULE21(m[WERKSTATT_TARIF] == 1 && m[WKZ_NORK] != 112, V::kWorkshopCarOnly, WERKSTATT_TARIF,
         WKZ_NORK);
  RULE21(m[WERKSTATT_TARIF] == 2 && m[WKZ_NORK] != 112 && !(V::kYoungtimers && m[WKZ_NORK] == 115),
         V::kDriverProtectionCarOnly, WERKSTATT_TARIF, WKZ_NORK);
  if (!run_rules(m, V::kWorkshopClauseChecks)) return false;
  if constexpr (V::kWorkshopWithProtection) {
    RULE21(m[WERKSTATT_TARIF] == 3 && m[WKZ_NORK] != 112, V::kWorkshopCarOnly, WERKSTATT_TARIF,
           WKZ_NORK);
    RULE21(m[WERKSTATT_TARIF] == 3 && !one_of(m[WKZ_NORK], {112, 115}),
           "Der Fahrerschutz gilt nur f\xfcr PKW. (WKZ 112, 115)", WERKSTATT_TARIF, WKZ_NORK);
  }
  if constexpr (V::kWorkshopElectricCheck)
    RULE21(one_of(m[WERKSTATT_TARIF], {1, 3}) && one_of(m[ANTRIEBSART], {4, 6}),
           V::kWorkshopNoElectric, ANTRIEBSART, WERKSTATT_TARIF);

  if (!run_rules(m, V::kVehicleChecks)) return false;

  // Generation and product checks.
  RULE21(m[TARIFGENERATION_NORK] < V::kGeneration, V::kGenerationText, TARIFGENERATION_NORK);
  RULE21(m[TARIFGENERATION_NORK] >= V::kGeneration && m[PRODUKT] == 15 &&
             V::outdated_module_15(m[PRODUKTBAUSTEIN]),
         "Bitte Produktbausteine des aktuellen Tarifs verwenden.", PRODUKT, PRODUKTBAUSTEIN,
         TARIFGENERATION_NORK);
  RULE21(m[TARIFGENERATION_NORK] >= V::kGeneration && m[PRODUKT] == 291 &&
             V::outdated_module_291(m[PRODUKTBAUSTEIN]),
         "Bitte Produktbausteine des aktuellen Tarifs verwenden.", PRODUKT, PRODUKTBAUSTEIN,
         TARIFGENERATION_NORK);

  if (!run_rules(m, V::kHolderChecks)) return false;

  // Company motorcycles, second rules: fixed drivers per cover.
  NEED(MITGLIEDSART, WKZ_NORK);
  if (V::kCompanyMotorcycleDrivers && one_of(m[WKZ_NORK], {3, 30, 31}) && m[MITGLIEDSART] != 61) {
    const char* rule = "Fahrer";
    NEED(GEBURTSDATUM_JUeNGSTER_M, PRAeMIENSTICHTAG_ORIGINAL, SPARTE);
    const double day = m[PRAeMIENSTICHTAG_ORIGINAL], s = m[SPARTE];
    // The age is then taken from the date just set: in liability day - (day - 250000) is 250000,
    // and divided by 10000 that is 25. SPARTE 20 gives 22 and 70 gives 23; another SPARTE keeps
    // its date.
    m.set(GEBURTSDATUM_JUeNGSTER_M, s == 10   ? day - 250000
                                    : s == 20 ? day - 220000
                                    : s == 70 ? day - 230000
                                              : m[GEBURTSDATUM_JUeNGSTER_M]);
    NEED(GEBURTSDATUM_JUeNGSTER_M, PRAeMIENSTICHTAG_ORIGINAL);
    m.set(ALTER_JUeNGSTER_FAHRER, m.div(day - m[GEBURTSDATUM_JUeNGSTER_M], 10000, rule));
    NEED(GEBURTSDATUM_VN, PRAeMIENSTICHTAG_ORIGINAL, SPARTE);
    // The holder is replaced in the same way: 50 years old for SPARTE 10, 68 for 20 and 30 for 70.
    // The cover sections read ALTER_VN for their holder factors, so this has to happen before they
    // run.
    m.set(GEBURTSDATUM_VN, s == 10   ? day - 500000
                           : s == 20 ? day - 680000
                           : s == 70 ? day - 300000
                                     : m[GEBURTSDATUM_VN]);
    NEED(GEBURTSDATUM_VN, PRAeMIENSTICHTAG_ORIGINAL);
    m.set(ALTER_VN, m.div(day - m[GEBURTSDATUM_VN], 10000, rule));
    // Replaces the 3 that the user-circle step gave to firm contracts.
    m.set(NUTZERKREIS, 4);
    m.set(WOHNEIGENTUMSART, 4);
  }

  // The result of this last step is the result of the whole function, so a false here ends the
  // call just as a failed rule does.
  return V::classic_firm_factor(m);
}

#undef LOOKUP
#undef LOOKUP_BY

}  // namespace tarvo_model::branch
