// The liability section of a tariff-version branch (SPARTE 10): its
// factors, base premium and premium, with the telematics amount added.
// Written once over the version type V (see branch_body.h).
// Contract: returns false once a statement has ended the call.
#pragma once

#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/statement.h"
#include "tariff_current/model/versions/branch_car_drivers.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_roles.h"

namespace tarvo_model::branch {

// Works out the liability premium of one risk in the state m, starting from the factors the
// general part left there. Factors are gathered by risk group, then the base premium is looked up,
// multiplied out, passed through the version's unit-cost step, and rounded together with the
// telematics amount. The groups are tested one after another without an else, so a factor that no
// matching group writes enters the product with its earlier value. Tables take their keys from m,
// so REGIONALKLASSE and ZWEITWAGEN have to be settled before their lookups.
#define LOOKUP(r) m.lookup(V::kLookups[role::r])
// A table the version may choose by the state (by tariff generation).
#define LOOKUP_BY(r) m.lookup(V::table_for(m, role::r, V::kLookups[role::r]))

template <class V>
bool liability_section(model_state& m) {
  m.set(BASISWERT, 0);
  if constexpr (V::kKhSoloAndMark) {
    NEED(SELBSTBETEILIGUNG, SPARTE, WKZ_NORK);
    m.set(FAKTOR_KH_SOLO,
          (m[SPARTE] == 10 && m[SELBSTBETEILIGUNG] < 21 && one_of(m[WKZ_NORK], {112, 127})) ? 1.07
                                                                                              : 1);
    NEED(WKZ);
    // Stored before the deductible factor, whose needs name MERKMAL_KALKULATION in these versions
    // and KALENDERJAHR in the others.
    m.set(MERKMAL_KALKULATION, LOOKUP(kh_calculation_mark));
    NEED(MERKMAL_KALKULATION, SSB_SLG);
  } else {
    NEED(KALENDERJAHR, SSB_SLG);
  }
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
    if (!car_driver_factors<V>(m, V::kKhCarCircle, role::kh_car_oldest, role::kh_car_youngest,
                               role::kh_regional))
      return false;
    NEED(TARIFGRUPPE_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(kh_car_tariff_group));
    if constexpr (V::kTypeClassCheck)
      RULE21(m[WAGNISSTAeRKE_NORK] < 10 || m[WAGNISSTAeRKE_NORK] > 25,
           "Bitte g\xfcltige Typklasse zwischen 10 und 25 eingeben.", WAGNISSTAeRKE_NORK);
    NEED(FAHRLEISTUNG_NORK, WAGNISSTAeRKE_NORK);
    m.set(FAKTOR_TKL_JKM, LOOKUP(kh_car_type_mileage));
    NEED(ALTER_VN);
    m.set(FAKTOR_VN, LOOKUP(kh_car_holder_age));
    NEED(SPARTE, WERKSTATT_TARIF, WKZ_NORK);
    // The version names the variable that receives this factor, so it need not be the
    // FAKTOR_WERKSTATT_TARIF that the own-damage covers write.
    m.set(V::kKhWorkshopFactor, LOOKUP(kh_workshop));
    NEED(WKZ_NORK);
    // The test is on WKZ_NORK, not on WKZ as for the block around it. A risk with another WKZ_NORK
    // keeps its present home factor and, below, its present postcode factor.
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
  // The shared product prices classic cars as base times this factor, so 1 leaves the base
  // unchanged. A risk group further down that also matches the vehicle would overwrite it.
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
      m.set(FAKTOR_FZ_ALTER, V::motorcycle_age_code(w) ? LOOKUP(kh_age_motorcycle)
                             : (V::kYoungtimers && w == 115) ? LOOKUP(kh_age_youngtimer)
                             : w == 127             ? LOOKUP(kh_age_127)
                                                    : 1);
    }
    NEED(GARAGE, WKZ_NORK);
    m.set(FAKTOR_GARAGE, (V::kYoungtimers && m[WKZ_NORK] == 115 && m[GARAGE] == 2) ? 1.455 : 1);
    NEED(WKZ);
    if (V::light_risk(m[WKZ])) {
      NEED(WKZ);
      if (one_of(m[WKZ], {3, 14, 24})) {
        NEED(NUTZERKREIS);
        m.set(FAKTOR_NUTZERKREIS, light_user_circle_factor(m[NUTZERKREIS]));
      }
      if constexpr (V::kLightDriversTable) {
        NEED(ALTER_JUeNGSTER_FAHRER, TARIFGENERATION_NORK, WKZ);
        if (V::kHolderAndDriversByGeneration && m[TARIFGENERATION_NORK] <= 14)
          m.set(FAKTOR_MITFAHRER, LOOKUP(kh_light_drivers_old));
        else
          m.set(FAKTOR_MITFAHRER, LOOKUP(kh_light_drivers));
      } else {
        m.set(FAKTOR_MITFAHRER, 1);
      }
    }
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(kh_listed_mileage));
    NEED(HUBRAUM, WKZ);
    m.set(FAKTOR_HUBRAUM, LOOKUP(kh_cubic_capacity));
    NEED(REGIONALKLASSE, WKZ_NORK);
    // Overwrites the input itself, so the regional table and later readers see the replaced class:
    // WKZ_NORK 127 entered with class 7 is looked up with 0.
    m.set(REGIONALKLASSE, one_of(m[WKZ_NORK], {30, 31, 62, 72, 127, 172}) ? 0
                          : (V::kKh450RegionalClass2 && m[WKZ_NORK] == 450)                            ? 2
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
    if constexpr (V::kKhHomeByCodeGroups) {
      // Firm motorcycles 1.06; the light codes share one table.
      NEED(MITGLIEDSART, WKZ_NORK, WOHNEIGENTUMSART);
      const double w = m[WKZ_NORK];
      // The firm case has to stand before the plain w == 3 case, which would otherwise catch it.
      m.set(FAKTOR_WOHNEIGENTUM, (w == 3 && m[MITGLIEDSART] != 61) ? 1.06
                                 : w == 3                          ? LOOKUP(kh_home_motorcycle)
                                 : V::kh_home_light_code(w)
                                     ? LOOKUP(kh_home_light)
                                     : 1);
    } else {
      NEED(WKZ_NORK, WOHNEIGENTUMSART);
      const double w = m[WKZ_NORK];
      m.set(FAKTOR_WOHNEIGENTUM, w == 3                 ? LOOKUP(kh_home_motorcycle)
                                 : w == 127             ? LOOKUP(kh_home_127)
                                 : (w == 14 || w == 24) ? LOOKUP(kh_home_light)
                                                        : 1);
    }
    NEED(VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK);
    // The flag is stored first because the second-car lookup that follows needs it. A linked
    // contract number alone is not enough; the version must also accept the code.
    m.set(ZWEITWAGEN,
          (m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && V::second_car_code(m[WKZ_NORK]))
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
      // A new value up to 80000 adds nothing, and each further 80000 adds 0.1: 160000 gives (2 -
      // 1) * 0.1 + 1 = 1.1. The cap of 1.5 in the next step is reached at 480000.
      m.set(FAKTOR_MEHRWERT,
            m[NEUWERT] <= 80000 ? 1 : (m.div(m[NEUWERT], 80000, "Faktor_Neuwert") - 1) * 0.1 + 1);
      NEED(FAKTOR_MEHRWERT);
      m.set(FAKTOR_MEHRWERT, m[FAKTOR_MEHRWERT] > 1.5 ? 1.5 : m[FAKTOR_MEHRWERT]);
    }
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE,
          one_of(m[WKZ_NORK], {140, 150, 251, 261, 272, 621, 651}) ? LOOKUP(kh_regional) : 1);
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(kh_other_strength));
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(kh_tariff_group));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    if (!bus_surcharge(m, 120, 21.72, 27.49, 26.41)) return false;
    NEED(BAP, FAKTOR_LOHNAUFTRAGSFAHRTEN, WKZ);
    // Multiplies the factor set by the general part, so the surcharge comes on top of it: 1
    // becomes 1.5. The step is not repeatable, since a second run would give 2.25.
    if (V::kBapSurcharge784 && m[WKZ] == 784 && one_of(m[BAP], {4, 5, 7}))
      m.set(FAKTOR_LOHNAUFTRAGSFAHRTEN, m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * 1.5);
  }

  // Base premium.
  NEED(WAGNISSTAeRKE, WKZ, ZUSCHLAG_BUSSE);
  // The bus surcharge is added before the multiplication, so the factors below scale it as well. A
  // sum of 0 or less counts as no premium and is rejected by the next rule.
  m.set(BASISWERT, LOOKUP_BY(kh_base) + m[ZUSCHLAG_BUSSE]);
  RULE21(m[BASISWERT] <= 0, V::kNoKhPremiumText, BASISWERT);

  // Premium.
  if constexpr (V::kOwnProductsBeforeUnitCosts) {
    if (!V::kh_before_unit_costs(m)) return false;
  } else {
    NEED(BASISWERT, FAKTOR_AUFBAUART_GDV, FAKTOR_FAHRLEISTUNG, FAKTOR_FZ_ALTER,
         FAKTOR_FZ_FINANZIERUNG, FAKTOR_GARAGE, FAKTOR_GEFAHRGUT, FAKTOR_HUBRAUM, FAKTOR_MITFAHRER,
         FAKTOR_NUTZERKREIS, FAKTOR_PLZ_HALTER, FAKTOR_REGIONALKLASSE, FAKTOR_SAISONKENNZ,
         FAKTOR_SSB_SLG, FAKTOR_TARIFGRUPPE, FAKTOR_TKL_JKM, FAKTOR_VN, FAKTOR_VN_HALTER,
         FAKTOR_WAGNISSTAERKE, FAKTOR_WOHNEIGENTUM, WKZ_NORK);
    {
      const double w = m[WKZ_NORK], base = m[BASISWERT];
      // The first matching path decides which factors count. A 115 with base 200, age 0.9, garage
      // 1.455 and the other two at 1 gives 261.9, whatever its mileage or holder factor is.
      // FAKTOR_PKW_ANBINDUNG, FAKTOR_LOHNAUFTRAGSFAHRTEN and FAKTOR_MEHRWERT are in none of the
      // paths, so they do not change this value.
      double p;
      if (V::kYoungtimers && w == 115)
        p = base * m[FAKTOR_FZ_ALTER] * m[FAKTOR_GARAGE] * m[FAKTOR_WAGNISSTAERKE] *
            m[FAKTOR_SSB_SLG];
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
  }
  NEED(WAGNISSTAeRKE, WKZ, WKZ_NORK);
  // For a 115 in versions with youngtimers the table is not consulted at all.
  m.set(SUMMAND, (V::kYoungtimers && m[WKZ_NORK] == 115) ? 0 : LOOKUP_BY(kh_summand));
  // The next step needs BASISWERT_NACH_STUeCKKOSTEN, so a new version's hook has to see to it that
  // the value is there.
  if (!V::kh_after_unit_costs(m, V::classic_code)) return false;
  NEED(BASISWERT_NACH_STUeCKKOSTEN, TELEMATIKBEITRAG);
  // The telematics amount is added after the factors, so they do not scale it. Only the sum is
  // rounded: 312.341 + 5.003 = 317.344 becomes 317.34.
  m.set(BEITRAG, m.round(m[BASISWERT_NACH_STUeCKKOSTEN] + m[TELEMATIKBEITRAG], 2));
  return true;
}

#undef LOOKUP
#undef LOOKUP_BY

}  // namespace tarvo_model::branch
