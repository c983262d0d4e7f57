// Tariff version 10/2013: the steps that differ from 10/2015, and the branch
// instantiated for TARIF 201310.
#include "tariff_current/model/versions/branch_201310.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_statutory_cover.h"
#include "tariff_current/model/versions/branch_workshop_clauses.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

namespace {

const char kWorkshopKh[] = "Wenn Werkstatt-Tarif KH, dann muss auch in Kasko Werkstatt-Tarif gelten.";
const char kWorkshopKasko[] = "Wenn Kasko Werkstatt-Tarif, dann muss auch in KH Werkstatt-Tarif gelten.";
// The triples match those in workshop_tariff below and have to change with them.
constexpr auto kWorkshopBundles = workshop_clause_rows<194, 195, 196, 119, 120, 121>(
    kWorkshopKh, kWorkshopKasko);
constexpr std::span<const plausibility_rule> kNewerClauses = version_201510::kWorkshopClauseChecks;
// Order of the checks: the four liability and own-damage comparisons, then the three clause rows
// of 10/2015.
constexpr plausibility_rule kWorkshopClauses[] = {
    kWorkshopBundles[0], kWorkshopBundles[1], kWorkshopBundles[2], kWorkshopBundles[3],
    kNewerClauses[0], kNewerClauses[1], kNewerClauses[2],
};

// Of the vehicle checks of 10/2015 only the GAP financing check remains.
constexpr std::span<const plausibility_rule> kNewerVehicle = version_201510::kVehicleChecks;
// Taken as the last row, whatever the length of the 10/2015 list, so the GAP check has to stay at
// its end.
constexpr plausibility_rule kVehicle[] = {kNewerVehicle[kNewerVehicle.size() - 1]};

// The liability reads of the other risks, without the telematics factor.
constexpr var kKhReads[] = {
    BASISWERT_VOR_STUeCKKOSTEN, SUMMAND, FAKTOR_ANPASSUNG, FAKTOR_ANTRIEBSART,
    FAKTOR_AUSLANDSCHADENSCHUTZ, FAKTOR_BANKKUNDE, FAKTOR_BETRIEBSART, FAKTOR_BETRIEBSGROESSE,
    FAKTOR_ERD_OBERLEITUNG, FAKTOR_GELTUNGSBEREICH, FAKTOR_GEWINNBETEILIGUNG, FAKTOR_INKASSO,
    FAKTOR_KH_SOLO, FAKTOR_KONKURRENZABWERBUNG, FAKTOR_KUNDENBINDUNG, FAKTOR_KUNDENWERTSTUFE,
    FAKTOR_LOHNAUFTRAGSFAHRTEN, FAKTOR_PKW_ANBINDUNG, FAKTOR_RABATTSCHUTZ,
    FAKTOR_SAISON_WKZ_541, FAKTOR_WERKSTATTFAHRERSCH, FAKTOR_WKZ};

// The one place that holds the boundary for the table choices below: 16 is false, 17 is true. It
// reads TARIFGENERATION_NORK, not TARIFGENERATION.
bool from_generation_17(const model_state& m) { return m[TARIFGENERATION_NORK] >= 17; }

}  // namespace

// Of these modules, 122 and 197 are also the last ones of the two groups in workshop_tariff.
const std::span<const plausibility_rule> version_201310::kCoverChecksAfterUserCircle{
    kStatutoryCoverWithProtection<187, 197, 112, 122>};
const std::span<const plausibility_rule> version_201310::kWorkshopClauseChecks{kWorkshopClauses};
const std::span<const plausibility_rule> version_201310::kVehicleChecks{kVehicle};

// Gets the table already found for the role and either returns it or swaps it. The own-damage base
// premiums are absent from the switch because base_before deals with them; only their summands are
// swapped here.
lookup_fn version_201310::table_for(const model_state& m, role r, lookup_fn standard) {
  const auto extra = [](extra_role_201310 e) { return kExtraLookups201310[e]; };
  switch (r) {
    case role::adjustment:
      // Code 112 in generation 16 gets the cars' own table; in generation 17, or with another
      // code, the standard one stays.
      return (m[WKZ_NORK] == 112 && !from_generation_17(m)) ? extra(extra_role_201310::adjustment_cars)
                                                              : standard;
    case role::kh_base:
      return from_generation_17(m) ? extra(extra_role_201310::kh_base_from_17) : standard;
    case role::kh_summand:
      return from_generation_17(m) ? extra(extra_role_201310::kh_summand_from_17) : standard;
    case role::vk_summand:
      return from_generation_17(m) ? extra(extra_role_201310::vk_summand_from_17) : standard;
    case role::tk_summand:
      return from_generation_17(m) ? extra(extra_role_201310::tk_summand_from_17) : standard;
    default:
      return standard;
  }
}

// Names a table to try ahead of the standard one, and nullptr means there is none. The liability
// base premium is not handled here, since table_for replaces it outright.
lookup_fn version_201310::base_before(const model_state& m, role base) {
  if (!from_generation_17(m)) return nullptr;
  if (base == role::vk_base) return kExtraLookups201310[extra_role_201310::vk_base_from_17];
  if (base == role::tk_base) return kExtraLookups201310[extra_role_201310::tk_base_from_17];
  return nullptr;
}

double version_201310::workshop_tariff(const model_state& m) {
  return workshop_tariff_of<2>(m, {291, {119, 120, 121}, 122}, {15, {194, 195, 196}, 197});
}

// The general step passed as second argument is left unnamed because this version replaces it
// whole; the parameter keeps the signature the branch template calls.
bool version_201310::kh_after_unit_costs(model_state& m, classic_fn) {
  // The inputs of both formulas are asked for before the code is looked at, so a risk with code
  // 117 needs the fields of the long product too. On failure nothing has been written.
  if (!need_joined(m, {BASISWERT, FAKTOR_INKASSO, FAKTOR_WKZ, WKZ_NORK}, kKhReads)) return false;
  double p;
  // These codes use BASISWERT without the summand or the other factors: 100 * 1.05 * 0.9 gives
  // 94.50. For the rest the summand is added first and so is scaled by every factor: 200 and 10
  // with a single factor of 1.1 and the others at 1 give 231.00. A factor without effect has to be
  // 1, since 0 would wipe out the premium.
  if (one_of(m[WKZ_NORK], {115, 117, 450}))
    p = m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_WKZ];
  else
    p = (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_ANPASSUNG] *
        m[FAKTOR_ANTRIEBSART] * m[FAKTOR_AUSLANDSCHADENSCHUTZ] * m[FAKTOR_BANKKUNDE] *
        m[FAKTOR_BETRIEBSART] * m[FAKTOR_BETRIEBSGROESSE] * m[FAKTOR_ERD_OBERLEITUNG] *
        m[FAKTOR_GELTUNGSBEREICH] * m[FAKTOR_GEWINNBETEILIGUNG] * m[FAKTOR_INKASSO] *
        m[FAKTOR_KH_SOLO] * m[FAKTOR_KONKURRENZABWERBUNG] * m[FAKTOR_KUNDENBINDUNG] *
        m[FAKTOR_KUNDENWERTSTUFE] * m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * m[FAKTOR_PKW_ANBINDUNG] *
        m[FAKTOR_RABATTSCHUTZ] * m[FAKTOR_SAISON_WKZ_541] * m[FAKTOR_WERKSTATTFAHRERSCH] *
        m[FAKTOR_WKZ];
  // Rounded once, after the whole product, so the single factors bring in no rounding of their
  // own.
  m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  return true;
}

// Both own-damage covers: 115, 117 and 450 on the base premium and the
// deductible factor, every other risk by the general formula.
static bool own_damage_after_unit_costs(model_state& m, double (*other)(const model_state&)) {
  // Only the chosen formula is evaluated: 100 * 1.05 * 0.8 gives 84.00 for code 450. This function
  // checks no inputs itself, so the caller must have done so for the formula it passes in.
  const double p = one_of(m[WKZ_NORK], {115, 117, 450})
                       ? m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_SSB_SLG]
                       : other(m);
  m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  return true;
}

bool version_201310::vk_after_unit_costs(model_state& m, classic_fn) {
  // The first list serves the short formula, kVkOtherReads the general one. Both are needed before
  // the shared function may run.
  if (!need_joined(m,
                   {BASISWERT, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG, FAKTOR_MEHRWERT,
                    FAKTOR_SSB_SLG, WKZ_NORK},
                   kVkOtherReads))
    return false;
  return own_damage_after_unit_costs(m, vk_other_product);
}

bool version_201310::tk_after_unit_costs(model_state& m, classic_fn) {
  // The partial cover must pair kTkOtherReads with tk_other_product; mixing in the full cover's
  // list would check the wrong inputs.
  if (!need_joined(m,
                   {BASISWERT, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG, FAKTOR_MEHRWERT,
                    FAKTOR_SSB_SLG, WKZ_NORK},
                   kTkOtherReads))
    return false;
  return own_damage_after_unit_costs(m, tk_other_product);
}

// Compiles the branch template with the 10/2013 settings, and the steps above are bound at that
// point.
bool run_branch_201310(model_state& m) { return branch::run_branch<version_201310>(m); }

}  // namespace tarvo_model
