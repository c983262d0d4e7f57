// Tariff version 10/2017: the steps that differ from 05/2018, and the branch
// instantiated for TARIF 201710.
#include "tariff_current/model/versions/branch_201710.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

namespace {

// The vehicle checks of 05/2018 without its first two rows (classic age and
// classic new value), the youngtimer mileage row up to age 29. The rows from
// the third on are those of 10/2020, unchanged since; they are copied at
// load time from that table, which is constant data.
const std::span<const plausibility_rule> kNewer = version_202010::kVehicleChecks;
const plausibility_rule kVehicleChecks[] = {
    {kNewer[2].reads,
     [](model_state& m) {
       return m[WKZ_NORK] == 115 && m[KFZ_ALTER] > 19 && m[KFZ_ALTER] < 29 &&
              m[FAHRLEISTUNG] > 10000;
     },
     kNewer[2].code, kNewer[2].text},
    kNewer[3], kNewer[4], kNewer[5],
};

}  // namespace

const std::span<const plausibility_rule> version_201710::kVehicleChecks{tarvo_model::kVehicleChecks};

double version_201710::workshop_tariff(const model_state& m) {
  return workshop_tariff_of<3>(m, {291, {187, 188, 189}, 186, 190},
                               {15, {249, 250, 251}, 248, 252});
}

bool run_branch_201710(model_state& m) { return branch::run_branch<version_201710>(m); }

}  // namespace tarvo_model
