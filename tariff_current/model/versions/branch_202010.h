// Tariff version 10/2020, the newest branch and the base of every older one:
// the steps that older versions are known to replace. The rules themselves
// are the template in branch_body.h, instantiated once per version; the
// tables they read are the map of branch_202010_lookups.h.
#pragma once

#include <span>

#include "tariff_current/model/model_state.h"
#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/versions/branch_202010_lookups.h"
#include "tariff_current/model/versions/branch_roles.h"

namespace tarvo_model {

// The steps of 10/2020 that an older version replaces. A version derives
// from the next newer one and redefines a member of the same name; the
// branch body always calls through its version type.
struct version_202010 {
  static constexpr double kTarif = 202010;
  static constexpr const version_lookups& kLookups = kLookups202010;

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
  static const std::span<const plausibility_rule> kDriverChecks;           // private drivers
  static const std::span<const plausibility_rule> kForeignClaimsChecks;    // foreign-claims cover
  static const std::span<const plausibility_rule> kBonusProtectionChecks;  // bonus protection
  static const std::span<const plausibility_rule> kVehicleChecks;          // classic cars, GAP
  static const std::span<const plausibility_rule> kHolderChecks;  // holder, drivers, second car

  // Premium after unit costs of each cover (BASISWERT_NACH_STUeCKKOSTEN).
  static bool kh_after_unit_costs(model_state& m);
  static bool vk_after_unit_costs(model_state& m);
  static bool tk_after_unit_costs(model_state& m);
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
