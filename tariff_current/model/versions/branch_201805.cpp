// Tariff version 05/2018: the steps that differ from 10/2018, and the branch
// instantiated for TARIF 201805.
#include "tariff_current/model/versions/branch_201805.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

namespace {

// The newer vehicle checks, the classic-age row (the first) for the four
// classic codes of this version.
constexpr std::span<const plausibility_rule> kNewer = version_201810::kVehicleChecks;
constexpr plausibility_rule kVehicleChecks[] = {
    {kNewer[0].reads,
     [](model_state& m) { return one_of(m[WKZ_NORK], {120, 250, 350, 650}) && m[KFZ_ALTER] < 30; },
     kNewer[0].code, kNewer[0].text},
    kNewer[1], kNewer[2], kNewer[3], kNewer[4], kNewer[5],
};

}  // namespace

const std::span<const plausibility_rule> version_201805::kVehicleChecks{tarvo_model::kVehicleChecks};

double version_201805::workshop_tariff(const model_state& m) {
  return workshop_tariff_of<3>(m, {291, {198, 199, 200}, 197, 201},
                               {15, {260, 261, 262}, 259, 263});
}

bool run_branch_201805(model_state& m) { return branch::run_branch<version_201805>(m); }

}  // namespace tarvo_model
