// The full (SPARTE 20) and partial (SPARTE 70) own-damage sections of a
// tariff-version branch: their factors, base premium and premium. The two
// follow the same outline with their own tables, constants and order.
// Written once over the version type V (see branch_body.h).
// Contract: each returns false once a statement has ended the call.
#pragma once

#include <algorithm>

#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/statement.h"
#include "tariff_current/model/versions/branch_car_drivers.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_roles.h"

namespace tarvo_model::branch {

// Works out the own-damage premium of one risk, with one function for the full and one for the
// partial cover, both fed by the factors the general part left in the state m. Each gathers
// factors by risk group, lets own_damage_base find the base premium, multiplies, and hands the
// product to the version's unit-cost step, whose result becomes BEITRAG. The groups are tested one
// after another without an else, so a factor that no matching group writes keeps its earlier
// value. Tables read their keys from m, which makes the order of writes and lookups binding.
#define LOOKUP(r) m.lookup(V::kLookups[role::r])
// A table the version may choose by the state (by tariff generation).
#define LOOKUP_BY(r) m.lookup(V::table_for(m, role::r, V::kLookups[role::r]))

// The base premium of an own-damage cover: the regional table for WKZ 140
// and 150, else the risk's base premium plus the bus surcharge, else its
// factor per unit of risk strength.
template <class V>
bool own_damage_base(model_state& m, role regional_base, role base, role factor) {
  NEED(REGIONALKLASSE, WAGNISSTAeRKE, WAGNISSTAeRKE_NORK, WKZ, ZUSCHLAG_BUSSE);
  // The roles arrive here as run-time parameters. LOOKUP cannot serve them, because it puts its
  // argument behind role:: and would look for an enumerator of that name.
  const auto get = [&](role r) { return m.lookup(V::kLookups[r]); };
  // The first source that yields a value wins. WKZ 140 and 150 take the regional table as it
  // stands, without ZUSCHLAG_BUSSE. For the rest, base_before may name a table to be asked ahead
  // of the usual one; a null pointer or a result of 0 or less moves on to the next source.
  if (m[WKZ] == 140 || m[WKZ] == 150)
    m.set(BASISWERT, get(regional_base));
  else if (const lookup_fn first = V::base_before(m, base); first != nullptr && m.lookup(first) > 0)
    m.set(BASISWERT, m.lookup(first) + m[ZUSCHLAG_BUSSE]);
  else if (get(base) > 0)
    m.set(BASISWERT, get(base) + m[ZUSCHLAG_BUSSE]);
  else
    m.set(BASISWERT, get(factor) * m[WAGNISSTAeRKE_NORK] * 0.01);
  // True only means that the call goes on, not that a premium was found. The last path turns a
  // factor of 2.5 and a strength of 40000 into 2.5 * 40000 * 0.01 = 1000, but a factor of 0 gives
  // 0. The callers therefore test BASISWERT right after this function.
  return true;
}

// The full cover. Its listed risks differ from the partial cover in small ways that are easy to
// level by mistake: the regional class is used as entered, the value factor may be rounded, and
// firm motorcycles have no fixed home or holder factor.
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
    // Passes this cover's own circle setting and tables to the shared driver step. Its false has
    // to be returned, since it means that the call has ended.
    if (!car_driver_factors<V>(m, V::kVkCarCircle, role::vk_car_oldest, role::vk_car_youngest,
                               role::vk_regional))
      return false;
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
    // Home and postcode factors depend on WKZ_NORK, although the block is entered by WKZ. With
    // another WKZ_NORK both keep their present values.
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
    // WKZ_NORK 120 and 700 get 1 whatever their new value is; the other classic codes take the
    // factor from the table.
    m.set(FAKTOR_WAGNISSTAERKE, one_of(m[WKZ_NORK], {120, 700}) ? 1 : LOOKUP(vk_classic_value));
    NEED(SSB_SLG, WKZ_NORK);
    // kNoDeductible is a sign, not a factor. The rule after this step has to stop it, because the
    // classic-car product multiplies by FAKTOR_SSB_SLG.
    m.set(FAKTOR_SSB_SLG, LOOKUP(vk_classic_deductible));
    RULE21(m[FAKTOR_SSB_SLG] == kNoDeductible,
           "Die ausgew\xe4hlte Selbstbeteiligung ist f\xfcr diese WKZ nicht zugelassen.",
           FAKTOR_SSB_SLG);
    m.set(FAKTOR_TARIFGRUPPE, 1);
  }

  // Listed risks.
  NEED(WKZ);
  if (V::listed_risk(m[WKZ])) {
    if constexpr (V::kVkAgeBelow127) {
      // By WKZ below 127 (every light code), else WKZ_NORK 127.
      NEED(KFZ_ALTER, WKZ, WKZ_NORK);
      m.set(FAKTOR_FZ_ALTER, m[WKZ] < 127          ? LOOKUP(vk_age_motorcycle)
                             : m[WKZ_NORK] == 127 ? LOOKUP(vk_age_127)
                                                  : 1);
    } else {
      NEED(KFZ_ALTER, WKZ_NORK);
      const double w = m[WKZ_NORK];
      // Motorcycle codes are tested first, then 115 where the version knows youngtimers, then 127.
      // A listed risk outside these gets 1, so an age factor from before does not carry over.
      m.set(FAKTOR_FZ_ALTER, V::motorcycle_age_code(w) ? LOOKUP(vk_age_motorcycle)
                             : (V::kYoungtimers && w == 115) ? LOOKUP(vk_age_youngtimer)
                             : w == 127             ? LOOKUP(vk_age_127)
                                                    : 1);
    }
    NEED(GARAGE, WKZ_NORK);
    // Only a 115 with GARAGE 2 gets the surcharge. All other listed risks are set to 1, whatever
    // their garage entry is.
    m.set(FAKTOR_GARAGE, (V::kYoungtimers && m[WKZ_NORK] == 115 && m[GARAGE] == 2) ? 1.628 : 1);
    NEED(WKZ);
    if (V::light_risk(m[WKZ])) {
      NEED(WKZ);
      if (one_of(m[WKZ], {3, 14, 24})) {
        NEED(NUTZERKREIS);
        m.set(FAKTOR_NUTZERKREIS, light_user_circle_factor(m[NUTZERKREIS]));
      }
      // There is no else branch: without the table, FAKTOR_MITFAHRER keeps its earlier value,
      // while the liability section sets it to 1 in that case.
      if constexpr (V::kLightDriversTable) {
        NEED(ALTER_JUeNGSTER_FAHRER, TARIFGENERATION_NORK, WKZ);
        m.set(FAKTOR_MITFAHRER, (V::kOwnDamageDriversByGeneration && m[TARIFGENERATION_NORK] <= 14)
                                    ? LOOKUP(vk_light_drivers_old)
                                    : LOOKUP(vk_light_drivers));
      }
    }
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(vk_listed_mileage));
    if constexpr (V::kListedGoods) {
      NEED(GEFAHRGUT_NORK, WKZ_NORK);
    m.set(FAKTOR_GEFAHRGUT, LOOKUP(vk_listed_goods));
    }
    NEED(HUBRAUM, WKZ);
    m.set(FAKTOR_HUBRAUM, LOOKUP(vk_cubic_capacity));
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    // The class is used as it stands in m. The liability and partial sections first set it to 0
    // for some codes, and this section does not.
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(vk_regional));
    NEED(SSB_SLG, WKZ);
    // The table's sign for a deductible that is not offered is stored like a factor, so the rule
    // has to follow before the product reads it.
    m.set(FAKTOR_SSB_SLG, LOOKUP(vk_deductible));
    RULE21(m[FAKTOR_SSB_SLG] == kNoVkDeductible, V::kVkListedDeductibleText,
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
    // This section only reads ZWEITWAGEN; the step that derives it from the linked contract is in
    // the liability section.
    m.set(FAKTOR_PKW_ANBINDUNG, LOOKUP(vk_second_car));
    if (!minimum_strength(m, {127}, V::kValueFloor)) return false;
    NEED(WKZ_NORK);
    // Versions with youngtimers choose the group by WKZ_NORK, the others by WKZ. Outside the group
    // FAKTOR_MEHRWERT is not written and enters the product with its earlier value.
    if (V::kValueFactorGroup &&
        (V::kYoungtimers ? (m[WKZ_NORK] == 115 || m[WKZ_NORK] == 127) : m[WKZ] == 127)) {
      NEED(NEUWERT, WAGNISSTAeRKE, WAGNISSTAeRKE_NORK, WKZ, WKZ_NORK);
      // A 115 takes its table value directly. For the others a table value above 0 is scaled by
      // the strength, which counts as at least kValueFloor: 2 with a strength of 60000 above that
      // floor gives 2 * 60000 * 0.00001 = 1.2. A table value of 0 or less means no surcharge and
      // gives 1.
      double value;
      if (V::kYoungtimers && m[WKZ_NORK] == 115)
        value = LOOKUP(vk_youngtimer_value);
      else if (LOOKUP(vk_value_factor) > 0)
        value = LOOKUP(vk_value_factor) * std::max(V::kValueFloor, m[WAGNISSTAeRKE_NORK]) * 0.00001;
      else
        value = 1;
      // Rounding to 3 places happens before the factor enters the product, so it can move the
      // premium: 1.23456 counts as 1.235.
      m.set(FAKTOR_MEHRWERT, V::kVkValueRounded ? m.round(value, 3) : value);
    }
  }

  // Other risks.
  NEED(WKZ);
  if (V::other_risk(m[WKZ])) {
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(vk_other_mileage));
    if constexpr (V::kOtherGoods) {
      NEED(GEFAHRGUT_NORK, WKZ_NORK);
      m.set(FAKTOR_GEFAHRGUT, LOOKUP(vk_other_goods));
    }
    // A place for the version's own step between goods and region. Its false is passed on like
    // that of a failed rule.
    if (!V::vk_after_other_goods(m)) return false;
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    // Codes outside the list get 1 without a lookup, so their regional class has no effect on this
    // factor.
    m.set(FAKTOR_REGIONALKLASSE,
          one_of(m[WKZ_NORK], {140, 150, 251, 261, 272, 621, 651}) ? LOOKUP(vk_regional) : 1);
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(vk_deductible));
    if (!V::vk_after_other_deductible(m)) return false;
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(vk_other_strength));
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    // Unlike the listed risks above, the other risks let the version choose this table by the
    // state.
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP_BY(vk_tariff_group));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    if (!bus_surcharge(m, 300000, 0.01059787, 0.00958337, 0.0146025)) return false;
    // The rate is 0.005 here and 0.002 in the partial cover. The order differs too: here the bus
    // surcharge comes first, there it comes second.
    if (V::kNewValueSurcharge && !new_value_surcharge(m, 0.005)) return false;
  }

  // Base premium.
  if (!own_damage_base<V>(m, role::vk_base_140_150, role::vk_base, role::vk_base_factor))
    return false;
  RULE21(m[BASISWERT] <= 0, V::kNoVkPremiumText, BASISWERT);

  // Premium.
  if constexpr (V::kOwnProductsBeforeUnitCosts) {
    if (!V::vk_before_unit_costs(m)) return false;
  } else {
    NEED(BASISWERT, FAKTOR_AUFBAUART_GDV, FAKTOR_FAHRLEISTUNG, FAKTOR_FZ_ALTER,
         FAKTOR_FZ_FINANZIERUNG, FAKTOR_GARAGE, FAKTOR_GEFAHRGUT, FAKTOR_HUBRAUM, FAKTOR_MEHRWERT,
         FAKTOR_MITFAHRER, FAKTOR_MITFAHRER_M, FAKTOR_MITFAHRER_W, FAKTOR_NUTZERKREIS,
         FAKTOR_PLZ_HALTER, FAKTOR_REGIONALKLASSE, FAKTOR_SAISONKENNZ, FAKTOR_SSB_SLG,
         FAKTOR_TARIFGRUPPE, FAKTOR_TKL_JKM, FAKTOR_VN, FAKTOR_VN_HALTER, FAKTOR_WAGNISSTAERKE,
         FAKTOR_WOHNEIGENTUM, WKZ_NORK);
    {
      // The first matching path decides which factors count. A classic car with base 300, strength
      // factor 1 and deductible factor 0.8 gives 240, whatever its other factors are. The long
      // product holds FAKTOR_MEHRWERT and the separate male and female driver factors, which the
      // liability product does not have. Products of doubles can change in the last digits when
      // reordered, so the order of the factors is worth keeping.
      const double w = m[WKZ_NORK], base = m[BASISWERT];
      double p;
      if (V::kYoungtimers && w == 115)
        p = base * m[FAKTOR_FZ_ALTER] * m[FAKTOR_GARAGE] * m[FAKTOR_WAGNISSTAERKE] *
            m[FAKTOR_SSB_SLG];
      else if (V::classic_code(w))
        p = base * m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_SSB_SLG];
      else
        p = base * m[FAKTOR_AUFBAUART_GDV] * m[FAKTOR_FAHRLEISTUNG] * m[FAKTOR_FZ_ALTER] *
            m[FAKTOR_FZ_FINANZIERUNG] * m[FAKTOR_GARAGE] * m[FAKTOR_GEFAHRGUT] * m[FAKTOR_HUBRAUM] *
            m[FAKTOR_MEHRWERT] * m[FAKTOR_MITFAHRER] * m[FAKTOR_MITFAHRER_M] * m[FAKTOR_MITFAHRER_W] *
            m[FAKTOR_NUTZERKREIS] * m[FAKTOR_PLZ_HALTER] * m[FAKTOR_REGIONALKLASSE] *
            m[FAKTOR_SAISONKENNZ] * m[FAKTOR_SSB_SLG] * m[FAKTOR_TARIFGRUPPE] * m[FAKTOR_TKL_JKM] *
            m[FAKTOR_VN] * m[FAKTOR_VN_HALTER] * m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_WOHNEIGENTUM];
      m.set(BASISWERT_VOR_STUeCKKOSTEN, p);
    }
  }
  NEED(WAGNISSTAeRKE, WKZ);
  // A 115 is looked up here like the rest, while the liability section gives it a summand of 0.
  m.set(SUMMAND, LOOKUP_BY(vk_summand));
  if (!V::vk_after_unit_costs(m, V::classic_code)) return false;
  NEED(BASISWERT_NACH_STUeCKKOSTEN);
  // Takes over the result of the unit-cost step as it is: no telematics amount is added and
  // nothing is rounded here, unlike in liability.
  m.set(BEITRAG, m[BASISWERT_NACH_STUeCKKOSTEN]);
  return true;
}

// The partial cover. It follows the full cover block by block but with a different order inside
// the blocks, so a step copied from one to the other needs its keys checked again.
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
    if (!car_driver_factors<V>(m, V::kTkCarCircle, role::tk_car_oldest, role::tk_car_youngest,
                               role::tk_regional))
      return false;
    // Fixes the season factor at 1 for cars, replacing whatever value was there before the product
    // reads it.
    if constexpr (V::kTkCarSeason) m.set(FAKTOR_SAISONKENNZ, 1);
    NEED(SSB_SLG, WKZ);
    // The sign for a deductible that is not offered is stored here too. Versions with
    // kTkCarDeductibleCheck ask the table again in the rule and stop the call on it.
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
    // The home factor is looked up for each WKZ 112, while the full cover does so only if WKZ_NORK
    // is 112 as well. The postcode factor below keeps that second condition.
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
    m.set(FAKTOR_WAGNISSTAERKE, one_of(m[WKZ_NORK], {120, 700}) ? 1 : LOOKUP(tk_classic_value));
    NEED(SSB_SLG, WKZ_NORK);
    // As in the full cover, the rule below has to catch kNoDeductible before the classic-car
    // product multiplies by it.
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
    if (V::light_risk(m[WKZ])) {
      NEED(WKZ);
      if (one_of(m[WKZ], {3, 14, 24})) {
        NEED(NUTZERKREIS);
        m.set(FAKTOR_NUTZERKREIS, light_user_circle_factor(m[NUTZERKREIS]));
      }
    }
    NEED(WKZ);
    if (V::light_risk(m[WKZ])) {
      if constexpr (V::kLightDriversTable) {
        NEED(ALTER_JUeNGSTER_FAHRER, TARIFGENERATION_NORK, WKZ);
        // Up to generation 14 a version that splits by generation uses the older table: 14 still
        // takes it, 15 does not. Without the drivers table the factor keeps its earlier value.
        m.set(FAKTOR_MITFAHRER, (V::kOwnDamageDriversByGeneration && m[TARIFGENERATION_NORK] <= 14)
                                    ? LOOKUP(tk_light_drivers_old)
                                    : LOOKUP(tk_light_drivers));
      }
    }
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(tk_listed_mileage));
    NEED(HUBRAUM, WKZ);
    m.set(FAKTOR_HUBRAUM, LOOKUP(tk_cubic_capacity));
    NEED(REGIONALKLASSE, WKZ_NORK);
    // Changes the class in m before the lookup, so WKZ_NORK 30 entered with class 5 is looked up
    // with 0. WKZ_NORK 450 has no case of its own here, as it can have in liability.
    m.set(REGIONALKLASSE, one_of(m[WKZ_NORK], {30, 31, 62, 72, 127, 172}) ? 0 : m[REGIONALKLASSE]);
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE, LOOKUP(tk_regional));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(tk_listed_strength));
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(tk_deductible));
    // The version names its own sign for a missing deductible here, so it may differ from the
    // kNoDeductible used for classic cars.
    RULE21(m[FAKTOR_SSB_SLG] == V::kTkListedNoDeductible, V::kTkListedDeductibleText,
           FAKTOR_SSB_SLG);
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP(tk_tariff_group));
    NEED(ALTER_VN, MITGLIEDSART, TARIFGENERATION_NORK, WKZ, WKZ_NORK);
    // The constant is switch and value in one: above 0 it is the holder factor of firm
    // motorcycles, at 0 or below the tables decide. It is tested first so that the generation does
    // not matter for these contracts.
    if (V::kFirmMotorcycleHolderTk > 0 && m[WKZ] == 3 && m[MITGLIEDSART] != 61)
      m.set(FAKTOR_VN, V::kFirmMotorcycleHolderTk);
    else if (V::kHolderAndDriversByGeneration && m[TARIFGENERATION_NORK] <= 14)
      m.set(FAKTOR_VN, LOOKUP(tk_listed_holder_age_old));
    else
      m.set(FAKTOR_VN, LOOKUP(tk_listed_holder_age));
    NEED(MITGLIEDSART, WKZ_NORK, WOHNEIGENTUMSART);
    {
      const double w = m[WKZ_NORK];
      // Firm motorcycles get 1.1 whatever the home entry is. This case has to stand before the
      // plain w == 3 case, which would otherwise send them to the table.
      m.set(FAKTOR_WOHNEIGENTUM, (w == 3 && m[MITGLIEDSART] != 61) ? 1.1
                                 : w == 3                          ? LOOKUP(tk_home_motorcycle)
                                 : (w == 14 || w == 24)            ? LOOKUP(tk_home_light)
                                 : w == 127                        ? LOOKUP(tk_home_127)
                                                                   : 1);
    }
    NEED(KFZ_ALTER, WKZ_NORK);
    {
      const double w = m[WKZ_NORK];
      m.set(FAKTOR_FZ_ALTER, V::motorcycle_age_code(w) ? LOOKUP(tk_age_motorcycle)
                             : (V::kYoungtimers && w == 115) ? LOOKUP(tk_age_youngtimer)
                             : w == 127             ? LOOKUP(tk_age_127)
                                                    : 1);
    }
    NEED(WKZ_NORK, ZWEITWAGEN);
    m.set(FAKTOR_PKW_ANBINDUNG, LOOKUP(tk_second_car));
    // The minimum covers more codes than in the full cover, which passes 127 alone.
    if (!minimum_strength(m, {127, 821, 822, 823, 824}, V::kValueFloor)) return false;
    NEED(WKZ_NORK);
    if (V::kValueFactorGroup &&
        (V::kYoungtimers ? (m[WKZ_NORK] == 115 || m[WKZ_NORK] == 127) : m[WKZ] == 127)) {
      NEED(NEUWERT, WAGNISSTAeRKE, WAGNISSTAeRKE_NORK, WKZ, WKZ_NORK);
      // Not rounded, unlike the full own-damage cover.
      if (V::kYoungtimers && m[WKZ_NORK] == 115)
        m.set(FAKTOR_MEHRWERT, LOOKUP(tk_youngtimer_value));
      else if (LOOKUP(tk_value_factor) > 0)
        m.set(FAKTOR_MEHRWERT,
              LOOKUP(tk_value_factor) * std::max(V::kValueFloor, m[WAGNISSTAeRKE_NORK]) * 0.00001);
      else
        m.set(FAKTOR_MEHRWERT, 1);
    }
  }

  // Other risks.
  NEED(WKZ);
  if (V::other_risk(m[WKZ])) {
    NEED(TARIFGRUPPE_NORK, WKZ_NORK);
    m.set(FAKTOR_TARIFGRUPPE, LOOKUP_BY(tk_tariff_group));
    NEED(FAHRLEISTUNG_NORK, WKZ);
    m.set(FAKTOR_FAHRLEISTUNG, LOOKUP(tk_other_mileage));
    if constexpr (V::kOtherGoods) {
      NEED(GEFAHRGUT_NORK, WKZ_NORK);
      m.set(FAKTOR_GEFAHRGUT, LOOKUP(tk_other_goods));
    }
    // Like the hook after the strength factor below, this lets a version add its own step at a
    // fixed place; false ends the section.
    if (!V::tk_after_other_goods(m)) return false;
    NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
    m.set(FAKTOR_REGIONALKLASSE,
          one_of(m[WKZ_NORK], {140, 150, 251, 261, 272, 621, 651}) ? LOOKUP(tk_regional) : 1);
    // No check follows: a deductible without a row enters the premium as 99.
    NEED(SSB_SLG, WKZ);
    m.set(FAKTOR_SSB_SLG, LOOKUP(tk_deductible));
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    m.set(FAKTOR_WAGNISSTAERKE, LOOKUP(tk_other_strength));
    if (!V::tk_after_other_strength(m)) return false;
    if (V::kNewValueSurcharge && !new_value_surcharge(m, 0.002)) return false;
    NEED(WAGNISSTAeRKE_NORK, WKZ);
    if (!bus_surcharge(m, 300000, 0.00339013, 0.00360527, 0.0064634)) return false;
  }

  // Base premium.
  if (!own_damage_base<V>(m, role::tk_base_140_150, role::tk_base, role::tk_base_factor))
    return false;
  RULE21(m[BASISWERT] <= 0, V::kNoTkPremiumText, BASISWERT);

  // Premium.
  if constexpr (V::kOwnProductsBeforeUnitCosts) {
    if (!V::tk_before_unit_costs(m)) return false;
  } else {
    NEED(BASISWERT, FAKTOR_AUFBAUART_GDV, FAKTOR_FAHRLEISTUNG, FAKTOR_FZ_ALTER,
         FAKTOR_FZ_FINANZIERUNG, FAKTOR_GARAGE, FAKTOR_GEFAHRGUT, FAKTOR_HUBRAUM, FAKTOR_MITFAHRER,
         FAKTOR_MITFAHRER_M, FAKTOR_MITFAHRER_W, FAKTOR_NUTZERKREIS, FAKTOR_PLZ_HALTER,
         FAKTOR_REGIONALKLASSE, FAKTOR_SAISONKENNZ, FAKTOR_SSB_SLG, FAKTOR_TARIFGRUPPE,
         FAKTOR_TKL_JKM, FAKTOR_VN, FAKTOR_VN_HALTER, FAKTOR_WAGNISSTAERKE, FAKTOR_WOHNEIGENTUM,
         WKZ_NORK);
    {
      // The same three paths as in the full cover, tested in the same order so that a 115 is
      // caught before the classic codes. FAKTOR_MEHRWERT is not part of the long product here, so
      // the value factor set above does not change BASISWERT_VOR_STUeCKKOSTEN.
      const double w = m[WKZ_NORK], base = m[BASISWERT];
      double p;
      if (V::kYoungtimers && w == 115)
        p = base * m[FAKTOR_FZ_ALTER] * m[FAKTOR_GARAGE] * m[FAKTOR_WAGNISSTAERKE] *
            m[FAKTOR_SSB_SLG];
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
  }
  NEED(WAGNISSTAeRKE, WKZ);
  // Stored before the unit-cost hook runs, so that the hook can find it in m.
  m.set(SUMMAND, LOOKUP_BY(tk_summand));
  if (!V::tk_after_unit_costs(m, V::classic_code)) return false;
  NEED(BASISWERT_NACH_STUeCKKOSTEN);
  // As in the full cover, the amount is taken over without rounding or a telematics amount.
  m.set(BEITRAG, m[BASISWERT_NACH_STUeCKKOSTEN]);
  return true;
}

#undef LOOKUP
#undef LOOKUP_BY

}  // namespace tarvo_model::branch
