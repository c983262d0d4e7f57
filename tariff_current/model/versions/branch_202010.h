// Tariff version 10/2020, the newest branch and the base of every older one:
// the steps that older versions are known to replace. The rules themselves
// are the template in branch_body.h, instantiated once per version; the
// tables they read are the map of branch_202010_lookups.h, the check lists
// of the general part those of branch_202010_checks.h.
#pragma once

#include <span>

#include "tariff_current/model/model_state.h"
#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/versions/branch_202010_checks.h"
#include "tariff_current/model/versions/branch_202010_lookups.h"
#include "tariff_current/model/versions/branch_roles.h"

namespace tarvo_model {

// The steps of 10/2020 that an older version replaces. A version derives
// from the next newer one and redefines a member of the same name; the
// branch body always calls through its version type.
struct version_202010 {
  static constexpr double kTarif = 202010;
  static constexpr const version_lookups& kLookups = kLookups202010;

  // General part: the tariff-group check, the adjustment factor (1 unless
  // a table gives it; none for the listed codes above generation 18), the
  // financing table of passenger cars, when bonus protection costs extra,
  // and the generation and first product modules the version asks for.
  static constexpr bool kTariffGroupCheck = true;
  static bool adjustment_assigned(const model_state& m) {
    return !(one_of(m[WKZ_NORK], {450, 451, 452}) && m[TARIFGENERATION_NORK] > 18);
  }
  static constexpr bool kAdjustmentTable = false;
  static constexpr bool kCarFinancingTable = true;
  static bool bonus_protection_applies(const model_state& m) {
    return m[TARIFGENERATION_NORK] >= 24 && m[KLAUSEL_RABATTSCHUTZ] > 1;
  }
  static constexpr double kGeneration = 23;
  static bool outdated_module_15(double module) { return module < 256; }
  static bool outdated_module_291(double module) { return module < 194; }
  // General part, more factors: the brake, operation and breakage surcharge
  // of passenger cars, the codes of the competitor discount, the factor of
  // contract work for hire, the extra-equipment threshold 5000 from
  // generation 22 on.
  static constexpr bool kBrakeCoverCars = true;
  static bool competitor_code(double wkz_nork) {
    return one_of(wkz_nork, {3, 14, 24, 30, 31, 112, 127, 251, 351, 401, 451, 452, 581});
  }
  static constexpr double kContractWorkFactor = 1.2;
  static constexpr bool kExtraEquipmentByGeneration = true;
  // General part, checks a version adds (none here): after the user circle,
  // after the driver ages, after the workshop tariff, and after the first
  // two workshop checks; the checks of the workshop tariff 3 and of electric
  // cars; the second rules of company motorcycles.
  static constexpr std::span<const plausibility_rule> kCoverChecksAfterUserCircle{};
  static constexpr std::span<const plausibility_rule> kCoverChecksAfterAges{};
  static constexpr std::span<const plausibility_rule> kDriverProtectionChecks{};
  static constexpr std::span<const plausibility_rule> kWorkshopClauseChecks{};
  static constexpr bool kWorkshopWithProtection = true;
  static constexpr bool kWorkshopElectricCheck = true;
  static constexpr bool kCompanyMotorcycleDrivers = true;
  // Cover sections: the light risks' drivers and the listed risks' holder
  // age by generation (tables up to 14 and above), the partial cover's fixed
  // holder factor of firm motorcycles (0: none), the liability paths of 450,
  // the contract-work surcharge of 784.
  static constexpr bool kHolderAndDriversByGeneration = false;
  static constexpr double kFirmMotorcycleHolderTk = 0;
  static constexpr bool kKh450OwnPath = true;
  static constexpr bool kBapSurcharge784 = true;
  // What the versions before 10/2015 change: the check of the driver
  // circles 4, 5, 6 and 9, the accompanied driver in the user circle, the
  // youngtimer rules (WKZ_NORK 115), the code that guards the age of a new
  // car (WKZ_NORK, or WKZ), the competitor discount, the text of the
  // driver-protection check, the contract-work surcharge of BAP 4, 5 and 7,
  // the tables chosen by the state (table_for: the map's own; base_before:
  // a base table tried first, none here), the partial cover's deductible
  // check of cars and the factor that marks a deductible without a row.
  static constexpr bool kDriverCircleCheck = true;
  static constexpr bool kUserCircleReadsAccompanied = true;
  static constexpr bool kYoungtimers = true;
  static constexpr bool kCarAgeByWkz = false;
  static double competitor_factor(const model_state&) { return 0.9; }
  static constexpr const char* kDriverProtectionCarOnly =
      "Der Fahrerschutz gilt nur f\xfcr PKW. (WKZ 112, 115)";
  static bool contract_work_surcharge(double wkz, double bap) {
    return (wkz == 451 || wkz == 452) && one_of(bap, {4, 5, 7});
  }
  static lookup_fn table_for(const model_state&, role, lookup_fn standard) { return standard; }
  static lookup_fn base_before(const model_state&, role) { return nullptr; }
  static constexpr bool kTkCarDeductibleCheck = true;
  static constexpr double kTkListedNoDeductible = kNoDeductible;
  // And what 10/2012 changes besides: the operation kind of firm contracts
  // from its table, user circle 4, the type-class check, the motorcycle
  // codes of the age tables, the liability home factor by code groups, the
  // second-car codes, the full cover's age factor by WKZ below 127, the
  // value floor of WKZ 127 and whether the full cover rounds its value
  // factor, the partial cover's seasonal factor of cars, and statements it
  // adds to the other risks' factors (none here).
  static constexpr bool kOperationKind = true;
  static constexpr bool kUserCircle4 = true;
  static constexpr bool kTypeClassCheck = true;
  static bool motorcycle_age_code(double wkz_nork) { return one_of(wkz_nork, {3, 30, 31}); }
  static constexpr bool kKhHomeByCodeGroups = false;
  static bool second_car_code(double wkz_nork) { return one_of(wkz_nork, {3, 14, 24, 30, 31, 127}); }
  static constexpr bool kVkAgeBelow127 = false;
  static constexpr double kValueFloor = 28000;
  static constexpr bool kVkValueRounded = true;
  static constexpr bool kTkCarSeason = true;
  static constexpr bool kOwnDamageDriversByGeneration = true;  // light risks' drivers up to 14
  static bool vk_after_other_goods(model_state&) { return true; }
  static bool vk_after_other_deductible(model_state&) { return true; }
  static bool tk_after_other_goods(model_state&) { return true; }
  static bool tk_after_other_strength(model_state&) { return true; }
  // And what 10/2011 changes besides: no owner factor, the adjustment 1 of
  // WKZ_NORK 450, no financing factor, no first rules of company
  // motorcycles, the date of a motorcycle's age, no foreign-claims cover, no
  // competitor discount, the holder-postcode text, no reset of the
  // higher-value factor, liability without solo factor and calculation
  // mark, the variable of the liability workshop factor, the light risks,
  // the light risks' drivers table, regional class 2 of 450, the light codes
  // of the liability home factor, the listed and other risks' goods
  // factors, the value-factor group, the new-value surcharge, the texts of a
  // missing base premium and of a listed deductible without a row, and a
  // version's own products before unit costs (none here).
  static constexpr bool kOwnerFactor = true;
  static constexpr bool kAdjustmentOne450 = false;
  static constexpr bool kFinancingFactor = true;
  static constexpr bool kCompanyMotorcycleFirstRules = true;
  static constexpr var kMotorcycleAgeDate = PRAeMIENSTICHTAG_ORIGINAL;
  static constexpr bool kForeignClaims = true;
  static constexpr bool kCompetitorFactor = true;
  static constexpr const char* kHolderPostcodeText =
      "Die Postleitzahl des Halters wurde nicht \xfc" "bergeben.";
  static constexpr bool kHigherValueReset = true;
  static constexpr bool kKhSoloAndMark = true;
  static constexpr var kKhWorkshopFactor = FAKTOR_WERKSTATTFAHRERSCH;
  static bool light_risk(double wkz);
  static constexpr bool kLightDriversTable = true;
  static constexpr bool kKh450RegionalClass2 = true;
  static bool kh_home_light_code(double wkz_nork) {
    return one_of(wkz_nork, {12, 14, 16, 18, 22, 24, 26, 28, 127});
  }
  static constexpr bool kListedGoods = true;
  static constexpr bool kOtherGoods = true;
  static constexpr bool kValueFactorGroup = true;
  static constexpr bool kNewValueSurcharge = true;
  static constexpr const char* kNoKhPremiumText = "Es konnte kein KH-Beitrag ermittelt werden.";
  static constexpr const char* kNoVkPremiumText = "Es konnte kein Vollkasko-Beitrag ermittelt werden.";
  static constexpr const char* kNoTkPremiumText = "Es konnte kein Teilkasko-Beitrag ermittelt werden.";
  static constexpr const char* kVkListedDeductibleText =
      "Die ausgew\xe4hlte Selbstbeteiligung ist f\xfcr dieses Wagnis nicht m\xf6glich.";
  static constexpr const char* kTkListedDeductibleText =
      "Die ausgew\xe4hlte Selbstbeteiligung ist f\xfcr diese WKZ nicht zugelassen.";
  static constexpr bool kOwnProductsBeforeUnitCosts = false;
  static bool kh_before_unit_costs(model_state&) { return true; }
  static bool vk_before_unit_costs(model_state&) { return true; }
  static bool tk_before_unit_costs(model_state&) { return true; }

  // Risk codes: classic cars by WKZ_NORK, listed and other risks by WKZ.
  static bool classic_code(double wkz_nork);
  static bool listed_risk(double wkz);
  static bool other_risk(double wkz);
  using classic_fn = bool (*)(double wkz_nork);

  // Passenger cars' user-circle factors per cover: circles 3, 2 and any other.
  static constexpr double kKhCarCircle[3] = {1.12, 1.08, 1.12};
  static constexpr double kVkCarCircle[3] = {1.12, 1.08, 1.12};
  static constexpr double kTkCarCircle[3] = {1.15, 1.12, 1.15};

  // General part: the holders other than the policyholder that raise the
  // owner factor of motorcycles and light risks.
  static bool other_holder(double vn_halter) { return one_of(vn_halter, {1, 4, 5}); }
  // General part: how far back the oldest driver of driver circle 7 is born
  // (a date difference, YYYYMMDD).
  static constexpr double kOldestOfCircle7 = 1100000;
  // General part: accompanied driving is refused for other than passenger cars.
  static constexpr bool kAccompaniedCarsOnly = true;

  // General part, workshop tariff from the product module.
  static double workshop_tariff(const model_state& m);
  static constexpr const char* kWorkshopCarOnly = "WerkstattBonus gilt nur f\xfcr PKW. (WKZ 112)";
  static constexpr const char* kWorkshopNoElectric =
      "Kein WerkstattBonus f\xfcr Elektro- und Hybridfahrzeuge zul\xe4ssig.";
  // The generation check names the 05/2018 tariff; the text is the tariff's.
  static constexpr const char* kGenerationText =
      "Der Tarif 201805 gilt erst ab Tarifgeneration 23.";
  // General part, classic cars of firm customers (FAKTOR_OLDTIMER_FIRMEN).
  static bool classic_firm_factor(model_state& m);

  // Plausibility tables of the general part, in rule order.
  static constexpr std::span<const plausibility_rule> kDriverChecks{  // private drivers
      checks_202010::kDriverChecks};
  static constexpr std::span<const plausibility_rule> kForeignClaimsChecks{  // foreign-claims cover
      checks_202010::kForeignClaimsChecks};
  static constexpr std::span<const plausibility_rule> kBonusProtectionChecks{  // bonus protection
      checks_202010::kBonusProtectionChecks};
  static constexpr std::span<const plausibility_rule> kVehicleChecks{  // classic cars, GAP
      checks_202010::kVehicleChecks};
  static constexpr std::span<const plausibility_rule> kHolderChecks{  // holder, drivers, second car
      checks_202010::kHolderChecks};

  // Premium after unit costs of each cover (BASISWERT_NACH_STUeCKKOSTEN),
  // with the version's classic codes.
  static bool kh_after_unit_costs(model_state& m, classic_fn classic);
  static bool vk_after_unit_costs(model_state& m, classic_fn classic);
  static bool tk_after_unit_costs(model_state& m, classic_fn classic);
  // The last path of those rules, which the older versions keep, and the
  // variables it reads.
  static double kh_other_product(const model_state& m);
  static double vk_other_product(const model_state& m);
  static double tk_other_product(const model_state& m);
  static constexpr var kKhOtherReads[] = {BASISWERT_VOR_STUeCKKOSTEN,
                                          SUMMAND,
                                          FAKTOR_ANPASSUNG,
                                          FAKTOR_ANTRIEBSART,
                                          FAKTOR_AUSLANDSCHADENSCHUTZ,
                                          FAKTOR_BANKKUNDE,
                                          FAKTOR_BETRIEBSART,
                                          FAKTOR_BETRIEBSGROESSE,
                                          FAKTOR_ERD_OBERLEITUNG,
                                          FAKTOR_GELTUNGSBEREICH,
                                          FAKTOR_GEWINNBETEILIGUNG,
                                          FAKTOR_INKASSO,
                                          FAKTOR_KH_SOLO,
                                          FAKTOR_KONKURRENZABWERBUNG,
                                          FAKTOR_KUNDENBINDUNG,
                                          FAKTOR_KUNDENWERTSTUFE,
                                          FAKTOR_LOHNAUFTRAGSFAHRTEN,
                                          FAKTOR_PKW_ANBINDUNG,
                                          FAKTOR_RABATTSCHUTZ,
                                          FAKTOR_SAISON_WKZ_541,
                                          FAKTOR_WERKSTATTFAHRERSCH,
                                          FAKTOR_TELEMATIK,
                                          FAKTOR_WKZ};
  static constexpr var kVkOtherReads[] = {BASISWERT_VOR_STUeCKKOSTEN,
                                          SUMMAND,
                                          FAKTOR_ANPASSUNG,
                                          FAKTOR_ANTRIEBSART,
                                          FAKTOR_AUFBAUART,
                                          FAKTOR_BANKKUNDE,
                                          FAKTOR_BETRIEBSART,
                                          FAKTOR_BETRIEBSGROESSE,
                                          FAKTOR_BREMSBETRIEBSBRUCH,
                                          FAKTOR_GAP,
                                          FAKTOR_GELTUNGSBEREICH,
                                          FAKTOR_GEWINNBETEILIGUNG,
                                          FAKTOR_HOEHERWERTIGE_FZG,
                                          FAKTOR_INKASSO,
                                          FAKTOR_KONKURRENZABWERBUNG,
                                          FAKTOR_KUNDENBINDUNG,
                                          FAKTOR_KUNDENWERTSTUFE,
                                          FAKTOR_LOHNAUFTRAGSFAHRTEN,
                                          FAKTOR_PKW_ANBINDUNG,
                                          FAKTOR_RABATTSCHUTZ,
                                          FAKTOR_SAISON_WKZ_541,
                                          FAKTOR_WERKSTATT_TARIF,
                                          FAKTOR_WKZ,
                                          ZUSATZBEITRAG_MEHRWERT};
  static constexpr var kTkOtherReads[] = {BASISWERT_VOR_STUeCKKOSTEN,
                                          SUMMAND,
                                          FAKTOR_ANPASSUNG,
                                          FAKTOR_ANTRIEBSART,
                                          FAKTOR_AUFBAUART,
                                          FAKTOR_BANKKUNDE,
                                          FAKTOR_BEITRAGSANPASSUNG,
                                          FAKTOR_BETRIEBSART,
                                          FAKTOR_BETRIEBSGROESSE,
                                          FAKTOR_BREMSBETRIEBSBRUCH,
                                          FAKTOR_GAP,
                                          FAKTOR_GELTUNGSBEREICH,
                                          FAKTOR_GEWINNBETEILIGUNG,
                                          FAKTOR_HOEHERWERTIGE_FZG,
                                          FAKTOR_INKASSO,
                                          FAKTOR_KONKURRENZABWERBUNG,
                                          FAKTOR_KUNDENBINDUNG,
                                          FAKTOR_KUNDENWERTSTUFE,
                                          FAKTOR_MEHRWERT,
                                          FAKTOR_LOHNAUFTRAGSFAHRTEN,
                                          FAKTOR_PKW_ANBINDUNG,
                                          FAKTOR_SAISON_WKZ_541,
                                          FAKTOR_WERKSTATT_TARIF,
                                          FAKTOR_WKZ,
                                          ZUSATZBEITRAG_MEHRWERT};
};

}  // namespace tarvo_model
