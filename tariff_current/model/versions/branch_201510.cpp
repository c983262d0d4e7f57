// Tariff version 10/2015: the steps that differ from 05/2016, and the branch
// instantiated for TARIF 201510.
#include "tariff_current/model/versions/branch_201510.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

namespace {

// Supplies the check tables, the workshop tariff and the liability step after unit costs that
// version_201510 declares, and runs the shared branch body with them. The body is a template over
// the version type, so these members are chosen at compile time. The spans at namespace end only
// view the constant arrays defined here.
constexpr plausibility_rule kStatutoryCover[] = {
    {{PRODUKT, PRODUKTBAUSTEIN, SSB_SLG},
     [](model_state& m) { return m[PRODUKT] == 15 && m[PRODUKTBAUSTEIN] == 207 && m[SSB_SLG] == 13; },
     21, version_201610::kStatutoryCoverText},
    {{PRODUKT, PRODUKTBAUSTEIN, SSB_SLG},
     [](model_state& m) { return m[PRODUKT] == 291 && m[PRODUKTBAUSTEIN] == 134 && m[SSB_SLG] == 13; },
     21, version_201610::kStatutoryCoverText},
};

// The holder checks of 05/2016 (unchanged since 10/2020): the birth date
// missing at or below 19000101, the first second-car check without the input
// generation, the second one (above generation 18) dropped.
constexpr std::span<const plausibility_rule> kNewer = version_202010::kHolderChecks;
// Rows are taken by position from the newer table: 0 and 6 get a new condition but keep code and
// text, 7 is left out, giving 1 + 5 + 1 + 5 = 12. The assert below counts only this table, so a
// reordering of the newer one must be followed here by hand.
constexpr plausibility_rule kHolderChecks[] = {
    {kNewer[0].reads,
     [](model_state& m) {
       return m[MITGLIEDSART] == 61 && m[GEBURTSDATUM_VN] <= 19000101 && one_of(m[WKZ], {14, 24});
     },
     kNewer[0].code, kNewer[0].text},
    kNewer[1], kNewer[2], kNewer[3], kNewer[4], kNewer[5],
    {{TARIFGENERATION, VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && m[TARIFGENERATION] > 12 &&
              !one_of(m[WKZ_NORK], {3, 14, 24, 30, 31, 127});
     },
     kNewer[6].code, kNewer[6].text},
    kNewer[8], kNewer[9], kNewer[10], kNewer[11], kNewer[12],
};
static_assert(std::size(kHolderChecks) == 12);

}  // namespace

const std::span<const plausibility_rule> version_201510::kCoverChecksAfterUserCircle{kStatutoryCover};
const std::span<const plausibility_rule> version_201510::kHolderChecks{tarvo_model::kHolderChecks};

double version_201510::workshop_tariff(const model_state& m) {
  // Modules 134 and 207 are also the ones kStatutoryCover tests for products 291 and 15; change
  // them together.
  return workshop_tariff_of<2>(m, {291, {131, 132, 133}, 134}, {15, {204, 205, 206}, 207});
}

// 450 shares the path of 117: the base premium alone, no summand.
bool version_201510::kh_after_unit_costs(model_state& m, classic_fn) {
  if (!need_joined(m,
                   {BASISWERT, FAKTOR_AUSLANDSCHADENSCHUTZ, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG,
                    FAKTOR_WERKSTATTFAHRERSCH, FAKTOR_WKZ, WKZ_NORK},
                   kKhOtherReads))
    return false;
  const double w = m[WKZ_NORK];
  double p;
  // With BASISWERT 200, FAKTOR_INKASSO 1.05 and FAKTOR_WKZ 2, both 117 and 450 give 420. Neither
  // reaches kh_other_product.
  if (w == 117 || w == 450)
    p = m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_WKZ];
  else if (w == 115)
    p = m[BASISWERT_VOR_STUeCKKOSTEN] * m[FAKTOR_AUSLANDSCHADENSCHUTZ] * m[FAKTOR_INKASSO] *
        m[FAKTOR_KUNDENBINDUNG] * m[FAKTOR_WERKSTATTFAHRERSCH];
  else
    p = kh_other_product(m);
  m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  return true;
}

bool run_branch_201510(model_state& m) { return branch::run_branch<version_201510>(m); }

}  // namespace tarvo_model
