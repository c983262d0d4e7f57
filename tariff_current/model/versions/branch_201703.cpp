// Tariff version 03/2017: the steps that differ from 10/2017, and the branch
// instantiated for TARIF 201703.
#include "tariff_current/model/versions/branch_201703.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

namespace {

// The two foreign-claims checks of 10/2017 (unchanged since 10/2020, copied
// at load time from that constant table) with the workshop-tariff check
// between them.
const std::span<const plausibility_rule> kNewer = version_202010::kForeignClaimsChecks;
const plausibility_rule kForeignClaimsChecks[] = {
    kNewer[0],
    {{KLAUSEL_AUSLANDSCHADENSCHUTZ, WERKSTATT_TARIF},
     [](model_state& m) { return m[KLAUSEL_AUSLANDSCHADENSCHUTZ] == 1 && m[WERKSTATT_TARIF] == 1; },
     21, "Der Auslandschadenschutz gilt nicht im Werkstatt-Tarif."},
    kNewer[1],
};

}  // namespace

const std::span<const plausibility_rule> version_201703::kForeignClaimsChecks{
    tarvo_model::kForeignClaimsChecks};

double version_201703::workshop_tariff(const model_state& m) {
  const double produkt = m[PRODUKT], module = m[PRODUKTBAUSTEIN];
  if ((produkt == 291 && one_of(module, {176, 177, 178})) ||
      (produkt == 15 && one_of(module, {238, 239, 240})))
    return 1;
  if ((produkt == 291 && module == 175) || (produkt == 15 && module == 237)) return 2;
  if ((produkt == 291 && module == 179) || (produkt == 15 && module == 241)) return 3;
  return 0;
}

bool run_branch_201703(model_state& m) { return branch::run_branch<version_201703>(m); }

}  // namespace tarvo_model
