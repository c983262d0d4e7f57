// Tariff version 03/2017: the steps that differ from 10/2017, and the branch
// instantiated for TARIF 201703.
#include "tariff_current/model/versions/branch_201703.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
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
  return workshop_tariff_of<3>(m, {291, {176, 177, 178}, 175, 179},
                               {15, {238, 239, 240}, 237, 241});
}

bool run_branch_201703(model_state& m) { return branch::run_branch<version_201703>(m); }

}  // namespace tarvo_model
