// Tariff version 10/2020: the steps that older versions replace, and the
// branch instantiated for TARIF 202010.
#include "tariff_current/model/versions/branch_202010.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

// Supplies the steps of 202010 that need a function body: the risk-code tests, the workshop
// tariff, the factor for classic cars of firm customers and the premium after unit costs of each
// cover. The factor has to be in the state before the premium steps, which ask for it and multiply
// it into their special paths. Each premium step chooses by WKZ_NORK between a few short products
// and one long product per cover, then stores the rounded result in BASISWERT_NACH_STUeCKKOSTEN.
// The long products are separate functions because 201910 uses them too.
bool version_202010::classic_code(double wkz_nork) { return branch::classic_code(wkz_nork); }
// The branch:: prefix is required: inside a member function the plain name finds the member first,
// and the function would call itself without end.
bool version_202010::listed_risk(double wkz) { return branch::listed_risk(wkz); }
bool version_202010::other_risk(double wkz) { return branch::other_risk(wkz); }
bool version_202010::light_risk(double wkz) { return branch::light_risk(wkz); }

double version_202010::workshop_tariff(const model_state& m) {
  return workshop_tariff_of<3>(m, {291, {231, 232, 233}, 230, 234},
                               {15, {293, 294, 295}, 292, 296});
}

// Combines two conditions into one factor. A MITGLIEDSART other than 61 counts as firm, and
// FAHRERKREIS 2 or 9 as open to any driver: both give 1.8, firm alone 1.2, any driver alone 1.5,
// neither 1. So MITGLIEDSART 61 with circle 9 gives 1.5.
bool version_202010::classic_firm_factor(model_state& m) {
  NEED(WKZ_NORK);
  // Other codes leave the factor as it stands and still count as success. The test comes before
  // the second NEED, so they do not have to supply the driver circle or the membership.
  if (!one_of(m[WKZ_NORK], {115, 117, 120, 250, 350, 450, 650, 700})) return true;
  NEED(FAHRERKREIS, MITGLIEDSART);
  const bool firm = m[MITGLIEDSART] != 61, any_driver = one_of(m[FAHRERKREIS], {2, 9});
  m.set(FAKTOR_OLDTIMER_FIRMEN, (firm && any_driver) ? 1.8 : firm ? 1.2 : any_driver ? 1.5 : 1);
  return true;
}

// The summand is added before the factors and is scaled by all of them. The variables read here
// must match kKhOtherReads, since the callers request their inputs from that list.
double version_202010::kh_other_product(const model_state& m) {
  return (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_ANPASSUNG] *
         m[FAKTOR_ANTRIEBSART] * m[FAKTOR_AUSLANDSCHADENSCHUTZ] * m[FAKTOR_BANKKUNDE] *
         m[FAKTOR_BETRIEBSART] * m[FAKTOR_BETRIEBSGROESSE] * m[FAKTOR_ERD_OBERLEITUNG] *
         m[FAKTOR_GELTUNGSBEREICH] * m[FAKTOR_GEWINNBETEILIGUNG] * m[FAKTOR_INKASSO] *
         m[FAKTOR_KH_SOLO] * m[FAKTOR_KONKURRENZABWERBUNG] * m[FAKTOR_KUNDENBINDUNG] *
         m[FAKTOR_KUNDENWERTSTUFE] * m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * m[FAKTOR_PKW_ANBINDUNG] *
         m[FAKTOR_RABATTSCHUTZ] * m[FAKTOR_SAISON_WKZ_541] * m[FAKTOR_WERKSTATTFAHRERSCH] *
         m[FAKTOR_TELEMATIK] * m[FAKTOR_WKZ];
}

// The extra value premium is added after the product, so no factor scales it: with 200 + 50 as the
// base, factors that multiply to 0.8 and an extra of 30, the result is 250 * 0.8 + 30 = 230.
double version_202010::vk_other_product(const model_state& m) {
  return (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_ANPASSUNG] *
             m[FAKTOR_ANTRIEBSART] * m[FAKTOR_AUFBAUART] * m[FAKTOR_BANKKUNDE] *
             m[FAKTOR_BETRIEBSART] * m[FAKTOR_BETRIEBSGROESSE] * m[FAKTOR_BREMSBETRIEBSBRUCH] *
             m[FAKTOR_GAP] * m[FAKTOR_GELTUNGSBEREICH] * m[FAKTOR_GEWINNBETEILIGUNG] *
             m[FAKTOR_HOEHERWERTIGE_FZG] * m[FAKTOR_INKASSO] * m[FAKTOR_KONKURRENZABWERBUNG] *
             m[FAKTOR_KUNDENBINDUNG] * m[FAKTOR_KUNDENWERTSTUFE] * m[FAKTOR_LOHNAUFTRAGSFAHRTEN] *
             m[FAKTOR_PKW_ANBINDUNG] * m[FAKTOR_RABATTSCHUTZ] * m[FAKTOR_SAISON_WKZ_541] *
             m[FAKTOR_WERKSTATT_TARIF] * m[FAKTOR_WKZ] +
         m[ZUSATZBEITRAG_MEHRWERT];
}

// Differs from the full cover in three factors: FAKTOR_BEITRAGSANPASSUNG and FAKTOR_MEHRWERT are
// added, FAKTOR_RABATTSCHUTZ is left out. kTkOtherReads has the same differences and must be kept
// in step.
double version_202010::tk_other_product(const model_state& m) {
  return (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_ANPASSUNG] *
             m[FAKTOR_ANTRIEBSART] * m[FAKTOR_AUFBAUART] * m[FAKTOR_BANKKUNDE] *
             m[FAKTOR_BEITRAGSANPASSUNG] * m[FAKTOR_BETRIEBSART] * m[FAKTOR_BETRIEBSGROESSE] *
             m[FAKTOR_BREMSBETRIEBSBRUCH] * m[FAKTOR_GAP] * m[FAKTOR_GELTUNGSBEREICH] *
             m[FAKTOR_GEWINNBETEILIGUNG] * m[FAKTOR_HOEHERWERTIGE_FZG] * m[FAKTOR_INKASSO] *
             m[FAKTOR_KONKURRENZABWERBUNG] * m[FAKTOR_KUNDENBINDUNG] * m[FAKTOR_KUNDENWERTSTUFE] *
             m[FAKTOR_MEHRWERT] * m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * m[FAKTOR_PKW_ANBINDUNG] *
             m[FAKTOR_SAISON_WKZ_541] * m[FAKTOR_WERKSTATT_TARIF] * m[FAKTOR_WKZ] +
         m[ZUSATZBEITRAG_MEHRWERT];
}

bool version_202010::kh_after_unit_costs(model_state& m, classic_fn classic) {
  // Requests the variables of all paths before one is chosen; on refusal the stored premium is
  // left untouched.
  if (!need_joined(m,
                   {BASISWERT, FAKTOR_AUSLANDSCHADENSCHUTZ, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG,
                    FAKTOR_OLDTIMER_FIRMEN, FAKTOR_WERKSTATTFAHRERSCH, FAKTOR_WKZ, WKZ_NORK},
                   kKhOtherReads))
    return false;
  const double w = m[WKZ_NORK], firm = m[FAKTOR_OLDTIMER_FIRMEN];
  double p;
  // For example, 100 + 20 with collection factor 1.05, WKZ factor 0.9 and firm factor 1.2 gives
  // 120 * 1.05 * 0.9 * 1.2 = 136.08. The last path has no firm factor.
  if (w == 450)
    p = (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_INKASSO] * m[FAKTOR_WKZ] * firm;
  else if (w == 117)
    p = m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_WKZ] * firm;
  else if (w == 115)
    p = m[BASISWERT_VOR_STUeCKKOSTEN] * m[FAKTOR_AUSLANDSCHADENSCHUTZ] * m[FAKTOR_INKASSO] *
        m[FAKTOR_KUNDENBINDUNG] * m[FAKTOR_WERKSTATTFAHRERSCH] * firm;
  else if (classic(w))
    p = m[BASISWERT_VOR_STUeCKKOSTEN] * firm;
  else
    p = kh_other_product(m);
  // Rounds once, on the finished product, so no rounding error builds up between the factors.
  m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  return true;
}

// The full and partial own-damage covers share their special paths.
static bool own_damage_after_unit_costs(model_state& m, double (*other)(const model_state&),
                                        version_202010::classic_fn classic) {
  // Reads the state without asking for it, so both callers must have passed need_joined first.
  const double w = m[WKZ_NORK], firm = m[FAKTOR_OLDTIMER_FIRMEN];
  double p;
  if (w == 117 || w == 450)
    p = m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_SSB_SLG] * firm;
  else if (w == 115)
    p = m[BASISWERT_VOR_STUeCKKOSTEN] * m[FAKTOR_INKASSO] * m[FAKTOR_KUNDENBINDUNG] *
        m[FAKTOR_MEHRWERT] * firm;
  else if (classic(w))
    p = m[BASISWERT_VOR_STUeCKKOSTEN] * firm;
  else
    p = other(m);
  m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  return true;
}

bool version_202010::vk_after_unit_costs(model_state& m, classic_fn classic) {
  if (!need_joined(m,
                   {BASISWERT, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG, FAKTOR_MEHRWERT,
                    FAKTOR_OLDTIMER_FIRMEN, FAKTOR_SSB_SLG, WKZ_NORK},
                   kVkOtherReads))
    return false;
  // The fallback is passed as a function pointer, the only thing besides the requested inputs that
  // separates this cover from the partial one.
  return own_damage_after_unit_costs(m, vk_other_product, classic);
}

bool version_202010::tk_after_unit_costs(model_state& m, classic_fn classic) {
  if (!need_joined(m,
                   {BASISWERT, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG, FAKTOR_MEHRWERT,
                    FAKTOR_OLDTIMER_FIRMEN, FAKTOR_SSB_SLG, WKZ_NORK},
                   kTkOtherReads))
    return false;
  return own_damage_after_unit_costs(m, tk_other_product, classic);
}

bool run_branch_202010(model_state& m) { return branch::run_branch<version_202010>(m); }

}  // namespace tarvo_model
