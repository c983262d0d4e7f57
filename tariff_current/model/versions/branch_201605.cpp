// Tariff version 05/2016: the steps that differ from 10/2016, and the branch
// instantiated for TARIF 201605.
#include "tariff_current/model/versions/branch_201605.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_statutory_cover.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

// Binds the shared statutory-cover checks and the three-module workshop tariff to the product
// modules of 05/2016, then runs the common branch body with this version.
const std::span<const plausibility_rule> version_201605::kCoverChecksAfterAges{
    kStatutoryCoverWithProtection<215, 219, 142, 146>};

double version_201605::workshop_tariff(const model_state& m) {
  // 142 and 146, like 215 and 219, also parameterise the cover checks above; keep both places
  // equal.
  return workshop_tariff_of<3>(m, {291, {143, 144, 145}, 142, 146},
                               {15, {216, 217, 218}, 215, 219});
}

bool run_branch_201605(model_state& m) { return branch::run_branch<version_201605>(m); }

}  // namespace tarvo_model
