// Tariff version 10/2017: the steps that differ from 05/2018, and the branch
// instantiated for TARIF 201710.
#include "tariff_current/model/versions/branch_201710.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

double version_201710::workshop_tariff(const model_state& m) {
  return workshop_tariff_of<3>(m, {291, {187, 188, 189}, 186, 190},
                               {15, {249, 250, 251}, 248, 252});
}

bool run_branch_201710(model_state& m) { return branch::run_branch<version_201710>(m); }

}  // namespace tarvo_model
