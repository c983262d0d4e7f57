// The rules of a tariff-version branch, written once over its version type
// V (version_202010 or a version derived from it): the general part, then
// the liability, full own-damage and partial own-damage sections, each of
// which tests SPARTE itself. V supplies the lookup map (V::kLookups), the
// plausibility tables and the steps that differ between versions.
// Contract: run_branch<V>() returns false once a statement has ended the
// call; include only in the source that instantiates one version.
#pragma once

#include <algorithm>

#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/statement.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_roles.h"

namespace tarvo_model::branch {

#define LOOKUP(r) m.lookup(V::kLookups[role::r])
// A table the version may choose by the state (by tariff generation).
#define LOOKUP_BY(r) m.lookup(V::table_for(m, role::r, V::kLookups[role::r]))

// A difference of two YYYYMMDD dates in whole years: both years rounded
// under the rule's name.
inline double years_between(model_state& m, var later, var earlier, const char* rule) {
  return m.round(m.div(m[later], 10000, rule), 0) - m.round(m.div(m[earlier], 10000, rule), 0);
}

// The base premium of an own-damage cover: the regional table for WKZ 140
// and 150, else the risk's base premium plus the bus surcharge, else its
// factor per unit of risk strength.
template <class V>
bool own_damage_base(model_state& m, role regional_base, role base, role factor) {
  NEED(REGIONALKLASSE, WAGNISSTAeRKE, WAGNISSTAeRKE_NORK, WKZ, ZUSCHLAG_BUSSE);
  const auto get = [&](role r) { return m.lookup(V::kLookups[r]); };
  if (m[WKZ] == 140 || m[WKZ] == 150)
    m.set(BASISWERT, get(regional_base));
  else if (const lookup_fn first = V::base_before(m, base); first != nullptr && m.lookup(first) > 0)
    m.set(BASISWERT, m.lookup(first) + m[ZUSCHLAG_BUSSE]);
  else if (get(base) > 0)
    m.set(BASISWERT, get(base) + m[ZUSCHLAG_BUSSE]);
  else
    m.set(BASISWERT, get(factor) * m[WAGNISSTAeRKE_NORK] * 0.01);
  return true;
}

template <class V>
bool general_part(model_state& m) {
  // Tariff group.
  if constexpr (V::kTariffGroupCheck)
    RULE21(!one_of(m[TARIFGRUPPE_NORK], {10, 12, 13, 50, 60, 61}),
           "Bitte zul\xe4ssige Tarifgruppe eingeben.", TARIFGRUPPE_NORK);

  // Owner factor.
  NEED(WKZ);
  if (one_of(m[WKZ], {3, 14, 24, 401, 411})) {
    NEED(FAKTOR_VN_HALTER, VN_HALTER, WKZ);
    const double w = m[WKZ];
    const bool other_holder = V::other_holder(m[VN_HALTER]);
    m.set(FAKTOR_VN_HALTER, (w == 401 || w == 411)                 ? 1
                            : ((w == 14 || w == 24) && other_holder) ? 1.2
                            : (w == 3 && other_holder)              ? 1.12
                                                                    : m[FAKTOR_VN_HALTER]);
  }

  // Annual mileage: the table's class, or the input where it has none.
  NEED(FAHRLEISTUNG_NORK, WKZ);
  m.set(FAHRLEISTUNG, LOOKUP(mileage) != kNoMileage ? LOOKUP(mileage) : m[FAHRLEISTUNG_NORK]);

  NEED(TARIFGENERATION_NORK, WKZ_NORK);
  if (V::adjustment_assigned(m)) {
    if constexpr (V::kAdjustmentTable) {
      NEED(SPARTE, TARIFGENERATION_NORK, WKZ);
      m.set(FAKTOR_ANPASSUNG, LOOKUP_BY(adjustment));
    } else {
      m.set(FAKTOR_ANPASSUNG, 1);
    }
  }

  // Body type of trucks and tractors.
  NEED(WKZ);
  if (one_of(m[WKZ], {251, 261, 272, 351, 361, 372, 382, 359, 581, 572, 591, 582})) {
    NEED(SPARTE, WKZ_NORK);
    m.set(WKZ_GDV_AG, LOOKUP(gdv_risk_code));
    NEED(AUFBAUART_NORK);
    m.set(AUFBAUART_GDV, LOOKUP(gdv_body_type));
    NEED(AUFBAUART_GDV, WKZ_GDV_AG);
    m.set(FAKTOR_AUFBAUART_GDV, LOOKUP(gdv_body_factor));
    NEED(AUFBAUART_NORK, SPARTE, WAGNISSTAeRKE, WKZ);
    m.set(FAKTOR_AUFBAUART, (m[SPARTE] >= 20 && m[WKZ] == 581 && m[WAGNISSTAeRKE] < 1500) ? 1
                            : m[SPARTE] >= 20 ? LOOKUP(body_factor)
                                              : 1);
  }

  // Operation type of firm contracts.
  NEED(MITGLIEDSART);
  if (m[MITGLIEDSART] != 61) {
    NEED(BETRIEBSART, TARIFGENERATION);
    if (m[TARIFGENERATION] >= 16) m.set(BETRIEBSART, m.round(LOOKUP(operation_kind), 0));
    NEED(BETRIEBSART, WKZ);
    m.set(FAKTOR_BETRIEBSART, LOOKUP(operation_factor));
  }

  // Driver checks of private customers.
  NEED(MITGLIEDSART);
  if (m[MITGLIEDSART] == 61 && !run_rules(m, V::kDriverChecks)) return false;

  // Driver range: the circle stands for its youngest and oldest driver.
  NEED(FAHRERKREIS, MITGLIEDSART);
  if (m[MITGLIEDSART] == 61 && one_of(m[FAHRERKREIS], {7, 8, 9})) {
    m.set(GEBURTSDATUM_JUeNGSTER_W, 0);
    NEED(FAHRERKREIS, PRAeMIENSTICHTAG_ORIGINAL);
    const double day = m[PRAeMIENSTICHTAG_ORIGINAL], circle = m[FAHRERKREIS];
    m.set(GEBURTSDATUM_JUeNGSTER_M, circle == 9                   ? day - 180000
                                    : (circle == 7 || circle == 8) ? day - 250000
                                                                   : day);
    NEED(FAHRERKREIS, PRAeMIENSTICHTAG_ORIGINAL);
    m.set(GEBURTSDATUM_AELTESTER, circle == 7                   ? day - V::kOldestOfCircle7
                                  : (circle == 8 || circle == 9) ? day - 650000
                                                                 : 0);
    if constexpr (V::kDriverCircleCheck)
      RULE21(one_of(m[FAHRERKREIS], {4, 5, 6, 9}), "Bitte g\xfcltigen Fahrerkreis ausw\xe4hlen.",
             FAHRERKREIS);
  }

  // User circle.
  if constexpr (V::kUserCircleReadsAccompanied) {
    NEED(FAHRERKREIS, GEBURTSDATUM_AELTESTER, GEBURTSDATUM_BEGLEITETESFAHREN,
         GEBURTSDATUM_JUeNGSTER_M, GEBURTSDATUM_JUeNGSTER_W, MITGLIEDSART);
  } else {
    NEED(FAHRERKREIS, GEBURTSDATUM_AELTESTER, GEBURTSDATUM_JUeNGSTER_M, GEBURTSDATUM_JUeNGSTER_W,
         MITGLIEDSART);
  }
  m.set(NUTZERKREIS, m[MITGLIEDSART] != 61                        ? 3
                     : one_of(m[FAHRERKREIS], {2, 7, 8, 9})       ? 4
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
    const auto age = [&](var date, var target) {
      if (!m.need({date, PRAeMIENSTICHTAG_ORIGINAL})) return false;
      m.set(target, m[date] > 0 ? years_between(m, PRAeMIENSTICHTAG_ORIGINAL, date, rule) : 50);
      return true;
    };
    if (!age(GEBURTSDATUM_JUeNGSTER_M, ALTER_JUeNGSTER_SONSTIGER_M)) return false;
    if (!age(GEBURTSDATUM_JUeNGSTER_W, ALTER_JUeNGSTE_SONSTIGE_W)) return false;
    if (!age(GEBURTSDATUM_PARTNER, ALTER_PARTNER)) return false;
    NEED(ALTER_VN, GEBURTSDATUM_FAHRER_VN);
    m.set(ALTER_FAHRER_VN, m[GEBURTSDATUM_FAHRER_VN] > 0 ? m[ALTER_VN] : 50);
    if (!age(GEBURTSDATUM_AELTESTER, ALTER_AELTESTER_FAHRER)) return false;
    NEED(ALTER_AELTESTER_FAHRER, ALTER_FAHRER_VN, ALTER_JUeNGSTER_SONSTIGER_M,
         ALTER_JUeNGSTE_SONSTIGE_W, ALTER_PARTNER);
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
  if (m[FINANZIERUNG] > 0) {
    NEED(FINANZIERUNG, SPARTE, WKZ_NORK);
    m.set(FAKTOR_FZ_FINANZIERUNG, (V::kCarFinancingTable && m[WKZ_NORK] == 112) ? LOOKUP(financing)
                                  : m[FINANZIERUNG] == 3 ? 1.05
                                                         : 1);
  }

  // Collection.
  NEED(BANKLEITZAHL_MOD, INKASSOART);
  m.set(BANKLEITZAHL_MOD,
        (m[BANKLEITZAHL_MOD] < 10000000 && m[INKASSOART] == 1) ? 0 : m[BANKLEITZAHL_MOD]);
  NEED(BANKLEITZAHL_MOD, INKASSOART);
  m.set(INKASSOART, m[BANKLEITZAHL_MOD] <= 0 ? 0 : m[INKASSOART]);
  NEED(INKASSOART, SPARTE, ZAHLWEISE_NORK);
  m.set(FAKTOR_INKASSO, m[SPARTE] < 20 ? LOOKUP(collection_kh) : LOOKUP(collection_kasko));

  // Company motorcycles, first rules.
  NEED(MITGLIEDSART, WKZ);
  if (m[WKZ] == 3 && m[MITGLIEDSART] != 61) {
    NEED(PRAeMIENSTICHTAG_ORIGINAL, SPARTE);
    m.set(GEBURTSDATUM_JUeNGSTER_M, m[SPARTE] == 10 ? m[PRAeMIENSTICHTAG_ORIGINAL] - 180000
                                                    : m[PRAeMIENSTICHTAG_ORIGINAL] - 200000);
    NEED(SPARTE);
    m.set(ALTER_JUeNGSTER_FAHRER, m[SPARTE] == 10 ? 18 : 20);
  }

  // Vehicle age.
  NEED(WKZ);
  if (m[WKZ] == 3) {
    NEED(ERSTZULASSUNG, PRAeMIENSTICHTAG_ORIGINAL);
    m.set(KFZ_ALTER, years_between(m, PRAeMIENSTICHTAG_ORIGINAL, ERSTZULASSUNG, "Kfz_Alter_MTR"));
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
    m.set(KFZ_ALTER,
          (m[KFZ_ALTER] == 1 && m[ERSTZULASSUNG_VN] - m[ERSTZULASSUNG] < 101) ? 0 : m[KFZ_ALTER]);
  }

  // Foreign-claims protection.
  NEED(KLAUSEL_AUSLANDSCHADENSCHUTZ, SPARTE, WKZ_NORK);
  m.set(FAKTOR_AUSLANDSCHADENSCHUTZ, LOOKUP(foreign_claims));
  if (!run_rules(m, V::kForeignClaimsChecks)) return false;

  // Clauses.
  NEED(KLAUSEL_GAP, SPARTE);
  m.set(FAKTOR_GAP, (m[KLAUSEL_GAP] == 1 && m[SPARTE] == 20) ? 1.1 : 1);
  NEED(KLAUSEL_BBB, SPARTE, WKZ);
  m.set(FAKTOR_BREMSBETRIEBSBRUCH,
        (m[KLAUSEL_BBB] == 1 && m[SPARTE] == 20 && m[WKZ] >= 251)   ? 1.25
        : (V::kBrakeCoverCars && m[KLAUSEL_BBB] == 1 && m[SPARTE] == 20 && m[WKZ] == 112) ? 1.25
                                                                    : 1);
  NEED(KLAUSEL_ERDB, KLAUSEL_ERDUO, SPARTE);
  m.set(FAKTOR_ERD_OBERLEITUNG, (m[KLAUSEL_ERDB] == 1 && m[SPARTE] == 10)    ? 1.5
                                : (m[KLAUSEL_ERDUO] == 1 && m[SPARTE] == 10) ? 1.25
                                                                             : 1);

  // Bonus protection.
  NEED(SPARTE);
  if (m[SPARTE] == 10 || m[SPARTE] == 20) {
    NEED(KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE, TARIFGENERATION_NORK);
    m.set(FAKTOR_RABATTSCHUTZ,
          V::bonus_protection_applies(m) ? LOOKUP(bonus_protection)
                                                                          : 1);
    if (!run_rules(m, V::kBonusProtectionChecks)) return false;
  }

  // Customer factors.
  NEED(KONKURRENZVORVERSICHERER, WKZ_NORK);
  m.set(FAKTOR_KONKURRENZABWERBUNG,
        (m[KONKURRENZVORVERSICHERER] == 1 && V::competitor_code(m[WKZ_NORK]))
            ? V::competitor_factor(m)
            : 1);
  NEED(ANZ_VERTRAeGE_KBN);
  m.set(FAKTOR_KUNDENBINDUNG, LOOKUP(customer_loyalty));
  NEED(LOHNAUFTRAGSFAHRTEN, WKZ_NORK);
  m.set(FAKTOR_LOHNAUFTRAGSFAHRTEN,
        (one_of(m[WKZ_NORK], {451, 781, 782, 783, 784}) && m[LOHNAUFTRAGSFAHRTEN] == 1)
            ? V::kContractWorkFactor
            : 1);

  // Holder's postcode: a postcode the table does not know becomes 1.
  RULE21(m[PLZ_HALTER] < 2 && m[WKZ_NORK] == 112,
         "Die Postleitzahl des Halters wurde nicht \xfc" "bergeben.", PLZ_HALTER, WKZ_NORK);
  NEED(PLZ_HALTER);
  m.set(PLZ_HALTER, LOOKUP(holder_postcode));

  // Special contracts.
  NEED(SOV_VERTRAGSART);
  if (m[SOV_VERTRAGSART] > 0) {
    NEED(ZUSCHLAG_SOV_GELTUNGSBEREICH);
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
      m.set(ZUSATZBEITRAG_MEHRWERT, (LOOKUP(extra_equipment_rate) * (extra - 5000)) * 0.01);
    } else if ((!V::kExtraEquipmentByGeneration || generation < 22) && extra > 2500) {
      m.set(ZUSATZBEITRAG_MEHRWERT, (LOOKUP(extra_equipment_rate) * (extra - 2500)) * 0.01);
    } else {
      m.set(ZUSATZBEITRAG_MEHRWERT, 0);
    }
    m.set(FAKTOR_HOEHERWERTIGE_FZG, 1);
  }

  // Workshop tariff of the product module, and its checks.
  NEED(PRODUKT, PRODUKTBAUSTEIN);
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
    m.set(GEBURTSDATUM_JUeNGSTER_M, s == 10   ? day - 250000
                                    : s == 20 ? day - 220000
                                    : s == 70 ? day - 230000
                                              : m[GEBURTSDATUM_JUeNGSTER_M]);
    NEED(GEBURTSDATUM_JUeNGSTER_M, PRAeMIENSTICHTAG_ORIGINAL);
    m.set(ALTER_JUeNGSTER_FAHRER, m.div(day - m[GEBURTSDATUM_JUeNGSTER_M], 10000, rule));
    NEED(GEBURTSDATUM_VN, PRAeMIENSTICHTAG_ORIGINAL, SPARTE);
    m.set(GEBURTSDATUM_VN, s == 10   ? day - 500000
                           : s == 20 ? day - 680000
                           : s == 70 ? day - 300000
                                     : m[GEBURTSDATUM_VN]);
    NEED(GEBURTSDATUM_VN, PRAeMIENSTICHTAG_ORIGINAL);
    m.set(ALTER_VN, m.div(day - m[GEBURTSDATUM_VN], 10000, rule));
    m.set(NUTZERKREIS, 4);
    m.set(WOHNEIGENTUMSART, 4);
  }

  return V::classic_firm_factor(m);
}

template <class V>
bool liability_section(model_state& m) {
  m.set(BASISWERT, 0);
  NEED(SELBSTBETEILIGUNG, SPARTE, WKZ_NORK);
  m.set(FAKTOR_KH_SOLO,
        (m[SPARTE] == 10 && m[SELBSTBETEILIGUNG] < 21 && one_of(m[WKZ_NORK], {112, 127})) ? 1.07
                                                                                            : 1);
  NEED(WKZ);
  m.set(MERKMAL_KALKULATION, LOOKUP(kh_calculation_mark));
  NEED(MERKMAL_KALKULATION, SSB_SLG);
  m.set(FAKTOR_SSB_SLG, LOOKUP(kh_deductible));

  // Passenger cars.
  NEED(WKZ);
  if (m[WKZ] == 112) {
    NEED(KFZ_ALTER);
    m.set(FAKTOR_FZ_ALTER, LOOKUP(kh_car_age));
    NEED(GARAGE);
    m.set(FAKTOR_GARAGE, LOOKUP(kh_car_garage));
    NEED(ANTRIEBSART, WKZ_NORK);
    m.set(FAKTOR_ANTRIEBSART, LOOKUP(kh_car_drive));
    NEED(NUTZERKREIS);
    m.set(FAKTOR_NUTZERKREIS, user_circle_factor(m[NUTZERKREIS], V::kKhCarCircle[0], V::kKhCarCircle[1], V::kKhCarCircle[2]));
    NEED(ALTER_AELTESTER);
    m.set(FAKTOR_AeLTESTER, LOOKUP(kh_car_oldest));
    NEED(ALTER_JUeNGSTER_FAHRER);
    m.set(FAKTOR_JUeNGSTER, LOOKUP(kh_car_youngest));
    NEED(FAKTOR_AeLTESTER, FAKTOR_JUeNGSTER);
    m.set(FAKTOR_MITFAHRER, std::max(m[FAKTOR_JUeNGSTER], m[FAKTOR_AeLTESTER]));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(kh_regional));
    NEED(TARIFGRUPPE_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(kh_car_tariff_group));
    RULE21(m[WAGNISSTAeRKE_NORK] < 10 || m[WAGNISSTAeRKE_NORK] > 25,
           "Bitte g\xfcltige Typklasse zwischen 10 und 25 eingeben.", WAGNISSTAeRKE_NORK);
    NEED(FAHRLEISTUNG_NORK, WAGNISSTAeRKE_NORK);
    m.set(FAKTOR_TKL_JKM, LOOKUP(kh_car_type_mileage));
    NEED(ALTER_VN);
    m.set(FAKTOR_VN, LOOKUP(kh_car_holder_age));
    NEED(SPARTE, WERKSTATT_TARIF, WKZ_NORK);
    m.set(FAKTOR_WERKSTATTFAHRERSCH, LOOKUP(kh_workshop));
    NEED(WKZ_NORK);
    if (m[WKZ_NORK] == 112) {
      NEED(WOHNEIGENTUMSART);
      m.set(FAKTOR_WOHNEIGENTUM, LOOKUP(kh_car_home));
    }
    NEED(WKZ_NORK);
    if (m[WKZ_NORK] == 112) {
      NEED(PLZ_HALTER);
      m.set(FAKTOR_PLZ_HALTER, LOOKUP(kh_car_postcode));
    }
  }

  NEED(WKZ_NORK);
  if (V::classic_code(m[WKZ_NORK])) m.set(FAKTOR_WAGNISSTAERKE, 1);

  // Listed risks.
  NEED(WKZ);
  if (V::listed_risk(m[WKZ])) {
    if constexpr (V::kYoungtimers) {
      NEED(WERKSTATT_TARIF, WKZ_NORK);
      if (m[WKZ_NORK] == 115 && m[WERKSTATT_TARIF] == 2) m.set(FAKTOR_WERKSTATTFAHRERSCH, 1.08);
    }
    NEED(KFZ_ALTER, WKZ_NORK);
    {
      const double w = m[WKZ_NORK];
      m.set(FAKTOR_FZ_ALTER, one_of(w, {3, 30, 31}) ? LOOKUP(kh_age_motorcycle)
                             : (V::kYoungtimers && w == 115) ? LOOKUP(kh_age_youngtimer)
                             : w == 127             ? LOOKUP(kh_age_127)
                                                    : 1);
    }
    NEED(GARAGE, WKZ_NORK);
    m.set(FAKTOR_GARAGE, (V::kYoungtimers && m[WKZ_NORK] == 115 && m[GARAGE] == 2) ? 1.455 : 1);
    NEED(WKZ);
    if (light_risk(m[WKZ])) {
      NEED(WKZ);
      if (one_of(m[WKZ], {3, 14, 24})) {
        NEED(NUTZERKREIS);
        m.set(FAKTOR_NUTZERKREIS, light_user_circle_factor(m[NUTZERKREIS]));
      }
      NEED(ALTER_JUeNGSTER_FAHRER, TARIFGENERATION_NORK, WKZ);
      if (V::kHolderAndDriversByGeneration && m[TARIFGENERATION_NORK] <= 14)
        m.set(FAKTOR_MITFAHRER, LOOKUP(kh_light_drivers_old));
      else
        m.set(FAKTOR_MITFAHRER, LOOKUP(kh_light_drivers));
    }
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(kh_listed_mileage));
    NEED(HUBRAUM, WKZ);
    m.set(FAKTOR_HUBRAUM, LOOKUP(kh_cubic_capacity));
    NEED(REGIONALKLASSE, WKZ_NORK);
    m.set(REGIONALKLASSE, one_of(m[WKZ_NORK], {30, 31, 62, 72, 127, 172}) ? 0
                          : m[WKZ_NORK] == 450                           ? 2
                                                                         : m[REGIONALKLASSE]);
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(kh_regional));
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(kh_tariff_group));
    NEED(WAGNISSTAeRKE_NORK, WKZ_NORK);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(kh_listed_strength));
    NEED(ALTER_VN, TARIFGENERATION_NORK, WKZ_NORK);
    if (V::kHolderAndDriversByGeneration && m[TARIFGENERATION_NORK] <= 14)
      m.set(FAKTOR_VN, LOOKUP(kh_listed_holder_age_old));
    else
      m.set(FAKTOR_VN, LOOKUP(kh_listed_holder_age));
    NEED(WKZ_NORK, WOHNEIGENTUMSART);
    {
      const double w = m[WKZ_NORK];
      m.set(FAKTOR_WOHNEIGENTUM, w == 3                 ? LOOKUP(kh_home_motorcycle)
                                 : w == 127             ? LOOKUP(kh_home_127)
                                 : (w == 14 || w == 24) ? LOOKUP(kh_home_light)
                                                        : 1);
    }
    NEED(VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK);
    m.set(ZWEITWAGEN, (m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 &&
                       one_of(m[WKZ_NORK], {3, 14, 24, 30, 31, 127}))
                          ? 1
                          : 0);
    NEED(WKZ_NORK, ZWEITWAGEN);
    m.set(FAKTOR_PKW_ANBINDUNG, LOOKUP(kh_second_car));
    NEED(BAP, FAKTOR_LOHNAUFTRAGSFAHRTEN, WKZ);
    if (V::contract_work_surcharge(m[WKZ], m[BAP]))
      m.set(FAKTOR_LOHNAUFTRAGSFAHRTEN, m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * 1.5);
  }

  // Other risks.
  NEED(WKZ);
  if (V::other_risk(m[WKZ])) {
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(kh_other_mileage));
    NEED(WKZ_NORK);
    if (m[WKZ_NORK] == 712 || m[WKZ_NORK] == 713) {
      NEED(NEUWERT);
      m.set(FAKTOR_MEHRWERT, m[NEUWERT] <= 80000
                                 ? 1
                                 : (m.div(m[NEUWERT], 80000, "Faktor_Neuwert") - 1) * 0.1 + 1);
      NEED(FAKTOR_MEHRWERT);
      m.set(FAKTOR_MEHRWERT, m[FAKTOR_MEHRWERT] > 1.5 ? 1.5 : m[FAKTOR_MEHRWERT]);
    }
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, one_of(m[WKZ_NORK], {140, 150, 251, 261, 272, 621, 651})
                                     ? LOOKUP(kh_regional)
                                     : 1);
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(kh_other_strength));
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(kh_tariff_group));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    if (!bus_surcharge(m, 120, 21.72, 27.49, 26.41)) return false;
    NEED(BAP, FAKTOR_LOHNAUFTRAGSFAHRTEN, WKZ);
    if (V::kBapSurcharge784 && m[WKZ] == 784 && one_of(m[BAP], {4, 5, 7}))
      m.set(FAKTOR_LOHNAUFTRAGSFAHRTEN, m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * 1.5);
  }

  // Base premium.
  NEED(WAGNISSTAeRKE, WKZ, ZUSCHLAG_BUSSE);
  m.set(BASISWERT, LOOKUP_BY(kh_base) + m[ZUSCHLAG_BUSSE]);
  RULE21(m[BASISWERT] <= 0, "Es konnte kein KH-Beitrag ermittelt werden.", BASISWERT);

  // Premium.
  NEED(BASISWERT, FAKTOR_AUFBAUART_GDV, FAKTOR_FAHRLEISTUNG, FAKTOR_FZ_ALTER,
       FAKTOR_FZ_FINANZIERUNG, FAKTOR_GARAGE, FAKTOR_GEFAHRGUT, FAKTOR_HUBRAUM, FAKTOR_MITFAHRER,
       FAKTOR_NUTZERKREIS, FAKTOR_PLZ_HALTER, FAKTOR_REGIONALKLASSE, FAKTOR_SAISONKENNZ,
       FAKTOR_SSB_SLG, FAKTOR_TARIFGRUPPE, FAKTOR_TKL_JKM, FAKTOR_VN, FAKTOR_VN_HALTER,
       FAKTOR_WAGNISSTAERKE, FAKTOR_WOHNEIGENTUM, WKZ_NORK);
  {
    const double w = m[WKZ_NORK], base = m[BASISWERT];
    double p;
    if (V::kYoungtimers && w == 115)
      p = base * m[FAKTOR_FZ_ALTER] * m[FAKTOR_GARAGE] * m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_SSB_SLG];
    else if (V::classic_code(w))
      p = base * m[FAKTOR_WAGNISSTAERKE];
    else if (V::kKh450OwnPath && w == 450)
      p = base * m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_REGIONALKLASSE];
    else
      p = m[FAKTOR_AUFBAUART_GDV] * m[FAKTOR_FAHRLEISTUNG] * m[FAKTOR_FZ_FINANZIERUNG] *
          m[FAKTOR_FZ_ALTER] * m[FAKTOR_GARAGE] * m[FAKTOR_GEFAHRGUT] * m[FAKTOR_HUBRAUM] *
          m[FAKTOR_MITFAHRER] * m[FAKTOR_NUTZERKREIS] * m[FAKTOR_PLZ_HALTER] *
          m[FAKTOR_REGIONALKLASSE] * m[FAKTOR_SAISONKENNZ] * m[FAKTOR_SSB_SLG] *
          m[FAKTOR_TARIFGRUPPE] * m[FAKTOR_TKL_JKM] * m[FAKTOR_VN] * m[FAKTOR_VN_HALTER] *
          m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_WOHNEIGENTUM] * base;
    m.set(BASISWERT_VOR_STUeCKKOSTEN, p);
  }
  NEED(WAGNISSTAeRKE, WKZ, WKZ_NORK);
  m.set(SUMMAND, (V::kYoungtimers && m[WKZ_NORK] == 115) ? 0 : LOOKUP_BY(kh_summand));
  if (!V::kh_after_unit_costs(m, V::classic_code)) return false;
  NEED(BASISWERT_NACH_STUeCKKOSTEN, TELEMATIKBEITRAG);
  m.set(BEITRAG, m.round(m[BASISWERT_NACH_STUeCKKOSTEN] + m[TELEMATIKBEITRAG], 2));
  return true;
}

template <class V>
bool full_own_damage_section(model_state& m) {
  // Passenger cars.
  NEED(WKZ);
  if (m[WKZ] == 112) {
    NEED(KFZ_ALTER);
    m.set(FAKTOR_FZ_ALTER, LOOKUP(vk_car_age));
    NEED(GARAGE);
    m.set(FAKTOR_GARAGE, LOOKUP(vk_car_garage));
    NEED(ALTER_VN);
    m.set(FAKTOR_VN, LOOKUP(vk_car_holder_age));
    NEED(ANTRIEBSART, WKZ_NORK);
    m.set(FAKTOR_ANTRIEBSART, LOOKUP(vk_car_drive));
    NEED(NUTZERKREIS);
    m.set(FAKTOR_NUTZERKREIS, user_circle_factor(m[NUTZERKREIS], V::kVkCarCircle[0], V::kVkCarCircle[1], V::kVkCarCircle[2]));
    NEED(ALTER_AELTESTER);
    m.set(FAKTOR_AeLTESTER, LOOKUP(vk_car_oldest));
    NEED(ALTER_JUeNGSTER_FAHRER);
    m.set(FAKTOR_JUeNGSTER, LOOKUP(vk_car_youngest));
    NEED(FAKTOR_AeLTESTER, FAKTOR_JUeNGSTER);
    m.set(FAKTOR_MITFAHRER, std::max(m[FAKTOR_JUeNGSTER], m[FAKTOR_AeLTESTER]));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(vk_regional));
    // No check follows: a deductible without a row makes the factor 0.
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(vk_deductible));
    NEED(TARIFGRUPPE_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(vk_car_tariff_group));
    NEED(FAHRLEISTUNG_NORK, WAGNISSTAeRKE_NORK);
    m.set(FAKTOR_TKL_JKM, LOOKUP(vk_car_type_mileage));
    NEED(SPARTE, WERKSTATT_TARIF, WKZ_NORK);
    m.set(FAKTOR_WERKSTATT_TARIF, LOOKUP(vk_workshop));
    NEED(WKZ_NORK);
    if (m[WKZ_NORK] == 112) {
      NEED(WOHNEIGENTUMSART);
      m.set(FAKTOR_WOHNEIGENTUM, LOOKUP(vk_car_home));
    }
    NEED(WKZ_NORK);
    if (m[WKZ_NORK] == 112) {
      NEED(PLZ_HALTER);
      m.set(FAKTOR_PLZ_HALTER, LOOKUP(vk_car_postcode));
    }
  }

  // Classic cars.
  NEED(WKZ_NORK);
  if (V::classic_code(m[WKZ_NORK])) {
    if (!classic_new_value(m)) return false;
    NEED(NEUWERT, WKZ_NORK);
    m.set(FAKTOR_WAGNISSTAERKE,
          one_of(m[WKZ_NORK], {120, 700}) ? 1 : LOOKUP(vk_classic_value));
    NEED(SSB_SLG, WKZ_NORK);
    m.set(FAKTOR_SSB_SLG, LOOKUP(vk_classic_deductible));
    RULE21(m[FAKTOR_SSB_SLG] == kNoDeductible,
           "Die ausgew\xe4hlte Selbstbeteiligung ist f\xfcr diese WKZ nicht zugelassen.",
           FAKTOR_SSB_SLG);
    m.set(FAKTOR_TARIFGRUPPE, 1);
  }

  // Listed risks.
  NEED(WKZ);
  if (V::listed_risk(m[WKZ])) {
    NEED(KFZ_ALTER, WKZ_NORK);
    {
      const double w = m[WKZ_NORK];
      m.set(FAKTOR_FZ_ALTER, one_of(w, {3, 30, 31}) ? LOOKUP(vk_age_motorcycle)
                             : (V::kYoungtimers && w == 115) ? LOOKUP(vk_age_youngtimer)
                             : w == 127             ? LOOKUP(vk_age_127)
                                                    : 1);
    }
    NEED(GARAGE, WKZ_NORK);
    m.set(FAKTOR_GARAGE, (V::kYoungtimers && m[WKZ_NORK] == 115 && m[GARAGE] == 2) ? 1.628 : 1);
    NEED(WKZ);
    if (light_risk(m[WKZ])) {
      NEED(WKZ);
      if (one_of(m[WKZ], {3, 14, 24})) {
        NEED(NUTZERKREIS);
        m.set(FAKTOR_NUTZERKREIS, light_user_circle_factor(m[NUTZERKREIS]));
      }
      NEED(ALTER_JUeNGSTER_FAHRER, TARIFGENERATION_NORK, WKZ);
      m.set(FAKTOR_MITFAHRER, m[TARIFGENERATION_NORK] <= 14 ? LOOKUP(vk_light_drivers_old)
                                                            : LOOKUP(vk_light_drivers));
    }
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(vk_listed_mileage));
    NEED(GEFAHRGUT_NORK, WKZ_NORK);
    m.set(FAKTOR_GEFAHRGUT, LOOKUP(vk_listed_goods));
    NEED(HUBRAUM, WKZ);
    m.set(FAKTOR_HUBRAUM, LOOKUP(vk_cubic_capacity));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(vk_regional));
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(vk_deductible));
    RULE21(m[FAKTOR_SSB_SLG] == kNoVkDeductible,
           "Die ausgew\xe4hlte Selbstbeteiligung ist f\xfcr dieses Wagnis nicht m\xf6glich.",
           FAKTOR_SSB_SLG);
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(vk_listed_strength));
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(vk_tariff_group));
    NEED(ALTER_VN, TARIFGENERATION_NORK, WKZ_NORK);
    if (V::kHolderAndDriversByGeneration && m[TARIFGENERATION_NORK] <= 14)
      m.set(FAKTOR_VN, LOOKUP(vk_listed_holder_age_old));
    else
      m.set(FAKTOR_VN, LOOKUP(vk_listed_holder_age));
    NEED(WKZ_NORK, WOHNEIGENTUMSART);
    {
      const double w = m[WKZ_NORK];
      m.set(FAKTOR_WOHNEIGENTUM, w == 3                 ? LOOKUP(vk_home_motorcycle)
                                 : (w == 14 || w == 24) ? LOOKUP(vk_home_light)
                                 : w == 127             ? LOOKUP(vk_home_127)
                                                        : 1);
    }
    NEED(WKZ_NORK, ZWEITWAGEN);
    m.set(FAKTOR_PKW_ANBINDUNG, LOOKUP(vk_second_car));
    if (!minimum_strength(m, {127})) return false;
    NEED(WKZ_NORK);
    if (V::kYoungtimers ? (m[WKZ_NORK] == 115 || m[WKZ_NORK] == 127) : m[WKZ] == 127) {
      NEED(NEUWERT, WAGNISSTAeRKE, WAGNISSTAeRKE_NORK, WKZ, WKZ_NORK);
      double value;
      if (V::kYoungtimers && m[WKZ_NORK] == 115)
        value = LOOKUP(vk_youngtimer_value);
      else if (LOOKUP(vk_value_factor) > 0)
        value = LOOKUP(vk_value_factor) * std::max(28000.0, m[WAGNISSTAeRKE_NORK]) * 0.00001;
      else
        value = 1;
      m.set(FAKTOR_MEHRWERT, m.round(value, 3));
    }
  }

  // Other risks.
  NEED(WKZ);
  if (V::other_risk(m[WKZ])) {
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(vk_other_mileage));
    NEED(GEFAHRGUT_NORK, WKZ_NORK);
    m.set(FAKTOR_GEFAHRGUT, LOOKUP(vk_other_goods));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, one_of(m[WKZ_NORK], {140, 150, 251, 261, 272, 621, 651})
                                     ? LOOKUP(vk_regional)
                                     : 1);
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(vk_deductible));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(vk_other_strength));
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(vk_tariff_group));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    if (!bus_surcharge(m, 300000, 0.01059787, 0.00958337, 0.0146025)) return false;
    if (!new_value_surcharge(m, 0.005)) return false;
  }

  // Base premium.
  if (!own_damage_base<V>(m, role::vk_base_140_150, role::vk_base, role::vk_base_factor)) return false;
  RULE21(m[BASISWERT] <= 0, "Es konnte kein Vollkasko-Beitrag ermittelt werden.", BASISWERT);

  // Premium.
  NEED(BASISWERT, FAKTOR_AUFBAUART_GDV, FAKTOR_FAHRLEISTUNG, FAKTOR_FZ_ALTER,
       FAKTOR_FZ_FINANZIERUNG, FAKTOR_GARAGE, FAKTOR_GEFAHRGUT, FAKTOR_HUBRAUM, FAKTOR_MEHRWERT,
       FAKTOR_MITFAHRER, FAKTOR_MITFAHRER_M, FAKTOR_MITFAHRER_W, FAKTOR_NUTZERKREIS,
       FAKTOR_PLZ_HALTER, FAKTOR_REGIONALKLASSE, FAKTOR_SAISONKENNZ, FAKTOR_SSB_SLG,
       FAKTOR_TARIFGRUPPE, FAKTOR_TKL_JKM, FAKTOR_VN, FAKTOR_VN_HALTER, FAKTOR_WAGNISSTAERKE,
       FAKTOR_WOHNEIGENTUM, WKZ_NORK);
  {
    const double w = m[WKZ_NORK], base = m[BASISWERT];
    double p;
    if (V::kYoungtimers && w == 115)
      p = base * m[FAKTOR_FZ_ALTER] * m[FAKTOR_GARAGE] * m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_SSB_SLG];
    else if (V::classic_code(w))
      p = base * m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_SSB_SLG];
    else
      p = base * m[FAKTOR_AUFBAUART_GDV] * m[FAKTOR_FAHRLEISTUNG] * m[FAKTOR_FZ_ALTER] *
          m[FAKTOR_FZ_FINANZIERUNG] * m[FAKTOR_GARAGE] * m[FAKTOR_GEFAHRGUT] * m[FAKTOR_HUBRAUM] *
          m[FAKTOR_MEHRWERT] * m[FAKTOR_MITFAHRER] * m[FAKTOR_MITFAHRER_M] *
          m[FAKTOR_MITFAHRER_W] * m[FAKTOR_NUTZERKREIS] * m[FAKTOR_PLZ_HALTER] *
          m[FAKTOR_REGIONALKLASSE] * m[FAKTOR_SAISONKENNZ] * m[FAKTOR_SSB_SLG] *
          m[FAKTOR_TARIFGRUPPE] * m[FAKTOR_TKL_JKM] * m[FAKTOR_VN] * m[FAKTOR_VN_HALTER] *
          m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_WOHNEIGENTUM];
    m.set(BASISWERT_VOR_STUeCKKOSTEN, p);
  }
  NEED(WAGNISSTAeRKE, WKZ);
  m.set(SUMMAND, LOOKUP_BY(vk_summand));
  if (!V::vk_after_unit_costs(m, V::classic_code)) return false;
  NEED(BASISWERT_NACH_STUeCKKOSTEN);
  m.set(BEITRAG, m[BASISWERT_NACH_STUeCKKOSTEN]);
  return true;
}

template <class V>
bool partial_own_damage_section(model_state& m) {
  // Passenger cars.
  NEED(WKZ);
  if (m[WKZ] == 112) {
    NEED(KFZ_ALTER);
    m.set(FAKTOR_FZ_ALTER, LOOKUP(tk_car_age));
    NEED(GARAGE);
    m.set(FAKTOR_GARAGE, LOOKUP(tk_car_garage));
    NEED(ANTRIEBSART, WKZ_NORK);
    m.set(FAKTOR_ANTRIEBSART, LOOKUP(tk_car_drive));
    NEED(NUTZERKREIS);
    m.set(FAKTOR_NUTZERKREIS, user_circle_factor(m[NUTZERKREIS], V::kTkCarCircle[0], V::kTkCarCircle[1], V::kTkCarCircle[2]));
    NEED(ALTER_AELTESTER);
    m.set(FAKTOR_AeLTESTER, LOOKUP(tk_car_oldest));
    NEED(ALTER_JUeNGSTER_FAHRER);
    m.set(FAKTOR_JUeNGSTER, LOOKUP(tk_car_youngest));
    NEED(FAKTOR_AeLTESTER, FAKTOR_JUeNGSTER);
    m.set(FAKTOR_MITFAHRER, std::max(m[FAKTOR_JUeNGSTER], m[FAKTOR_AeLTESTER]));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(tk_regional));
    m.set(FAKTOR_SAISONKENNZ, 1);
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(tk_deductible));
    if constexpr (V::kTkCarDeductibleCheck)
      RULE21(LOOKUP(tk_deductible) == kNoDeductible, "Diese Selbstbeteiligung wird nicht angeboten.",
             SSB_SLG, WKZ);
    NEED(TARIFGRUPPE_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(tk_car_tariff_group));
    NEED(FAHRLEISTUNG_NORK, WAGNISSTAeRKE_NORK);
    m.set(FAKTOR_TKL_JKM, LOOKUP(tk_car_type_mileage));
    NEED(ALTER_VN);
    m.set(FAKTOR_VN, LOOKUP(tk_car_holder_age));
    NEED(SPARTE, WERKSTATT_TARIF, WKZ_NORK);
    m.set(FAKTOR_WERKSTATT_TARIF, LOOKUP(tk_workshop));
    NEED(WOHNEIGENTUMSART);
    m.set(FAKTOR_WOHNEIGENTUM, LOOKUP(tk_car_home));
    NEED(WKZ_NORK);
    if (m[WKZ_NORK] == 112) {
      NEED(PLZ_HALTER);
      m.set(FAKTOR_PLZ_HALTER, LOOKUP(tk_car_postcode));
    }
  }

  // Classic cars.
  NEED(WKZ_NORK);
  if (V::classic_code(m[WKZ_NORK])) {
    if (!classic_new_value(m)) return false;
    NEED(NEUWERT, WKZ_NORK);
    m.set(FAKTOR_WAGNISSTAERKE,
          one_of(m[WKZ_NORK], {120, 700}) ? 1 : LOOKUP(tk_classic_value));
    NEED(SSB_SLG, WKZ_NORK);
    m.set(FAKTOR_SSB_SLG, LOOKUP(tk_classic_deductible));
    RULE21(m[FAKTOR_SSB_SLG] == kNoDeductible,
           "Die ausgew\xe4hlte Selbstbeteiligung ist f\xfcr diese WKZ nicht zugelassen.",
           FAKTOR_SSB_SLG);
    m.set(FAKTOR_TARIFGRUPPE, 1);
  }

  // Listed risks.
  NEED(WKZ);
  if (V::listed_risk(m[WKZ])) {
    NEED(GARAGE, WKZ_NORK);
    m.set(FAKTOR_GARAGE, (V::kYoungtimers && m[WKZ_NORK] == 115 && m[GARAGE] == 2) ? 1.609 : 1);
    NEED(WKZ);
    if (light_risk(m[WKZ])) {
      NEED(WKZ);
      if (one_of(m[WKZ], {3, 14, 24})) {
        NEED(NUTZERKREIS);
        m.set(FAKTOR_NUTZERKREIS, light_user_circle_factor(m[NUTZERKREIS]));
      }
    }
    NEED(WKZ);
    if (light_risk(m[WKZ])) {
      NEED(ALTER_JUeNGSTER_FAHRER, TARIFGENERATION_NORK, WKZ);
      m.set(FAKTOR_MITFAHRER, m[TARIFGENERATION_NORK] <= 14 ? LOOKUP(tk_light_drivers_old)
                                                            : LOOKUP(tk_light_drivers));
    }
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(tk_listed_mileage));
    NEED(HUBRAUM, WKZ);
    m.set(FAKTOR_HUBRAUM, LOOKUP(tk_cubic_capacity));
    NEED(REGIONALKLASSE, WKZ_NORK);
    m.set(REGIONALKLASSE,
          one_of(m[WKZ_NORK], {30, 31, 62, 72, 127, 172}) ? 0 : m[REGIONALKLASSE]);
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(tk_regional));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(tk_listed_strength));
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(tk_deductible));
    RULE21(m[FAKTOR_SSB_SLG] == V::kTkListedNoDeductible,
           "Die ausgew\xe4hlte Selbstbeteiligung ist f\xfcr diese WKZ nicht zugelassen.",
           FAKTOR_SSB_SLG);
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(tk_tariff_group));
    NEED(ALTER_VN, MITGLIEDSART, TARIFGENERATION_NORK, WKZ, WKZ_NORK);
    if (V::kFirmMotorcycleHolderTk > 0 && m[WKZ] == 3 && m[MITGLIEDSART] != 61)
      m.set(FAKTOR_VN, V::kFirmMotorcycleHolderTk);
    else if (V::kHolderAndDriversByGeneration && m[TARIFGENERATION_NORK] <= 14)
      m.set(FAKTOR_VN, LOOKUP(tk_listed_holder_age_old));
    else
      m.set(FAKTOR_VN, LOOKUP(tk_listed_holder_age));
    NEED(MITGLIEDSART, WKZ_NORK, WOHNEIGENTUMSART);
    {
      const double w = m[WKZ_NORK];
      m.set(FAKTOR_WOHNEIGENTUM, (w == 3 && m[MITGLIEDSART] != 61) ? 1.1
                                 : w == 3                          ? LOOKUP(tk_home_motorcycle)
                                 : (w == 14 || w == 24)            ? LOOKUP(tk_home_light)
                                 : w == 127                        ? LOOKUP(tk_home_127)
                                                                   : 1);
    }
    NEED(KFZ_ALTER, WKZ_NORK);
    {
      const double w = m[WKZ_NORK];
      m.set(FAKTOR_FZ_ALTER, one_of(w, {3, 30, 31}) ? LOOKUP(tk_age_motorcycle)
                             : (V::kYoungtimers && w == 115) ? LOOKUP(tk_age_youngtimer)
                             : w == 127             ? LOOKUP(tk_age_127)
                                                    : 1);
    }
    NEED(WKZ_NORK, ZWEITWAGEN);
    m.set(FAKTOR_PKW_ANBINDUNG, LOOKUP(tk_second_car));
    if (!minimum_strength(m, {127, 821, 822, 823, 824})) return false;
    NEED(WKZ_NORK);
    if (V::kYoungtimers ? (m[WKZ_NORK] == 115 || m[WKZ_NORK] == 127) : m[WKZ] == 127) {
      NEED(NEUWERT, WAGNISSTAeRKE, WAGNISSTAeRKE_NORK, WKZ, WKZ_NORK);
      // Not rounded, unlike the full own-damage cover.
      if (V::kYoungtimers && m[WKZ_NORK] == 115)
        m.set(FAKTOR_MEHRWERT, LOOKUP(tk_youngtimer_value));
      else if (LOOKUP(tk_value_factor) > 0)
        m.set(FAKTOR_MEHRWERT,
              LOOKUP(tk_value_factor) * std::max(28000.0, m[WAGNISSTAeRKE_NORK]) * 0.00001);
      else
        m.set(FAKTOR_MEHRWERT, 1);
    }
  }

  // Other risks.
  NEED(WKZ);
  if (V::other_risk(m[WKZ])) {
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(tk_tariff_group));
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(tk_other_mileage));
    NEED(GEFAHRGUT_NORK, WKZ_NORK);
    m.set(FAKTOR_GEFAHRGUT, LOOKUP(tk_other_goods));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, one_of(m[WKZ_NORK], {140, 150, 251, 261, 272, 621, 651})
                                     ? LOOKUP(tk_regional)
                                     : 1);
    // No check follows: a deductible without a row enters the premium as 99.
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(tk_deductible));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(tk_other_strength));
    if (!new_value_surcharge(m, 0.002)) return false;
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    if (!bus_surcharge(m, 300000, 0.00339013, 0.00360527, 0.0064634)) return false;
  }

  // Base premium.
  if (!own_damage_base<V>(m, role::tk_base_140_150, role::tk_base, role::tk_base_factor)) return false;
  RULE21(m[BASISWERT] <= 0, "Es konnte kein Teilkasko-Beitrag ermittelt werden.", BASISWERT);

  // Premium.
  NEED(BASISWERT, FAKTOR_AUFBAUART_GDV, FAKTOR_FAHRLEISTUNG, FAKTOR_FZ_ALTER,
       FAKTOR_FZ_FINANZIERUNG, FAKTOR_GARAGE, FAKTOR_GEFAHRGUT, FAKTOR_HUBRAUM, FAKTOR_MITFAHRER,
       FAKTOR_MITFAHRER_M, FAKTOR_MITFAHRER_W, FAKTOR_NUTZERKREIS, FAKTOR_PLZ_HALTER,
       FAKTOR_REGIONALKLASSE, FAKTOR_SAISONKENNZ, FAKTOR_SSB_SLG, FAKTOR_TARIFGRUPPE,
       FAKTOR_TKL_JKM, FAKTOR_VN, FAKTOR_VN_HALTER, FAKTOR_WAGNISSTAERKE, FAKTOR_WOHNEIGENTUM,
       WKZ_NORK);
  {
    const double w = m[WKZ_NORK], base = m[BASISWERT];
    double p;
    if (V::kYoungtimers && w == 115)
      p = base * m[FAKTOR_FZ_ALTER] * m[FAKTOR_GARAGE] * m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_SSB_SLG];
    else if (V::classic_code(w))
      p = base * m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_SSB_SLG];
    else
      p = base * m[FAKTOR_AUFBAUART_GDV] * m[FAKTOR_FAHRLEISTUNG] * m[FAKTOR_FZ_ALTER] *
          m[FAKTOR_FZ_FINANZIERUNG] * m[FAKTOR_GARAGE] * m[FAKTOR_GEFAHRGUT] * m[FAKTOR_HUBRAUM] *
          m[FAKTOR_MITFAHRER] * m[FAKTOR_MITFAHRER_M] * m[FAKTOR_MITFAHRER_W] *
          m[FAKTOR_NUTZERKREIS] * m[FAKTOR_PLZ_HALTER] * m[FAKTOR_REGIONALKLASSE] *
          m[FAKTOR_SAISONKENNZ] * m[FAKTOR_SSB_SLG] * m[FAKTOR_TARIFGRUPPE] * m[FAKTOR_TKL_JKM] *
          m[FAKTOR_VN] * m[FAKTOR_VN_HALTER] * m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_WOHNEIGENTUM];
    m.set(BASISWERT_VOR_STUeCKKOSTEN, p);
  }
  NEED(WAGNISSTAeRKE, WKZ);
  m.set(SUMMAND, LOOKUP_BY(tk_summand));
  if (!V::tk_after_unit_costs(m, V::classic_code)) return false;
  NEED(BASISWERT_NACH_STUeCKKOSTEN);
  m.set(BEITRAG, m[BASISWERT_NACH_STUeCKKOSTEN]);
  return true;
}

template <class V>
bool run_branch(model_state& m) {
  NEED(TARIF);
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
#undef LOOKUP_BY

}  // namespace tarvo_model::branch
