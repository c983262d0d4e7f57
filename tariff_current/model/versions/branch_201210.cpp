// Tariff version 10/2012: the steps and check lists that differ from
// 10/2013, and the branch instantiated for TARIF 201210.
#include "tariff_current/model/versions/branch_201210.h"

#include "tariff_current/model/statement.h"
#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_clauses.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

namespace {

// View of the 10/2013 rows; kForeign copies from it by index, so a row inserted or moved there
// changes what is copied here.
constexpr std::span<const plausibility_rule> kNewerForeign = version_201310::kForeignClaimsChecks;
// Rows 0 and 2 are taken as they are; row 1 keeps its reads, condition and code, and only its
// message is replaced.
constexpr plausibility_rule kForeign[] = {
    kNewerForeign[0],
    {kNewerForeign[1].reads, kNewerForeign[1].holds, kNewerForeign[1].code,
     "Der Auslandschadenschutz gilt nicht f\xfcr Werkstatt-Tarif."},
    kNewerForeign[2],
};

const char kWorkshopKh[] = "Wenn Werkstatt-Tarif KH, dann muss auch in Kasko Werkstatt-Tarif gelten.";
const char kWorkshopKasko[] = "Wenn Kasko Werkstatt-Tarif, dann muss auch in KH Werkstatt-Tarif gelten.";
// The same two triples appear in workshop_tariff below, so a change of module numbers has to be
// made in both places.
constexpr auto kWorkshopBundles = workshop_clause_rows<184, 185, 186, 109, 110, 111>(
    kWorkshopKh, kWorkshopKasko);
constexpr std::span<const plausibility_rule> kNewerClauses = version_201510::kWorkshopClauseChecks;
// The four rows that compare liability with own damage come first, then the three clause rows of
// 10/2015.
constexpr plausibility_rule kWorkshopClauses[] = {
    kWorkshopBundles[0], kWorkshopBundles[1], kWorkshopBundles[2], kWorkshopBundles[3],
    kNewerClauses[0], kNewerClauses[1], kNewerClauses[2],
};

}  // namespace

// The arrays live for the whole program, so the spans stay valid after start-up. They are defined
// here because their rows are private to this source file.
const std::span<const plausibility_rule> version_201210::kForeignClaimsChecks{kForeign};
const std::span<const plausibility_rule> version_201210::kWorkshopClauseChecks{kWorkshopClauses};

// Same calculation as 10/2013 with the module numbers ten lower: 109 to 112 for 119 to 122, and
// 184 to 187 for 194 to 197. Only 291 and 15 stay.
double version_201210::workshop_tariff(const model_state& m) {
  return workshop_tariff_of<2>(m, {291, {109, 110, 111}, 112}, {15, {184, 185, 186}, 187});
}

// The other risks of the own-damage covers: the mileage factor a second
// time from another table, the deductible check a second time, and in the
// partial cover the tariff group a second time.
bool version_201210::vk_after_other_goods(model_state& m) {
  NEED(FAHRLEISTUNG_NORK, WKZ);
  // Writes the same field as the ordinary mileage factor, whose role vk_other_mileage uses
  // range_lookup_0300; this one uses range_lookup_0301.
  m.set(FAKTOR_FAHRLEISTUNG, m.lookup(kExtraLookups201210[extra_role_201210::vk_other_mileage_again]));
  return true;
}
bool version_201210::vk_after_other_deductible(model_state& m) {
  // A factor of 0 means the chosen deductible is not offered. Left unchecked, it would turn a
  // product such as BASISWERT * FAKTOR_INKASSO * FAKTOR_SSB_SLG into 0.
  RULE21(m[FAKTOR_SSB_SLG] == 0,
         "Die ausgew\xe4hlte Selbstbeteiligung ist f\xfcr dieses Wagnis nicht m\xf6glich.",
         FAKTOR_SSB_SLG);
  return true;
}
bool version_201210::tk_after_other_goods(model_state& m) {
  NEED(FAHRLEISTUNG_NORK, WKZ);
  m.set(FAKTOR_FAHRLEISTUNG, m.lookup(kExtraLookups201210[extra_role_201210::tk_other_mileage_again]));
  return true;
}
bool version_201210::tk_after_other_strength(model_state& m) {
  // The tariff group goes by WKZ_NORK, while the two mileage steps above name WKZ.
  NEED(TARIFGRUPPE_NORK, WKZ_NORK);
  m.set(FAKTOR_TARIFGRUPPE,
        m.lookup(kExtraLookups201210[extra_role_201210::tk_other_tariff_group_again]));
  return true;
}

bool run_branch_201210(model_state& m) { return branch::run_branch<version_201210>(m); }

}  // namespace tarvo_model
