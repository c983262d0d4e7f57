// Tariff version 10/2018: the steps that differ from 10/2019, and the branch
// instantiated for TARIF 201810.
#include "tariff_current/model/versions/branch_201810.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

double version_201810::workshop_tariff(const model_state& m) {
  return workshop_tariff_of<3>(m, {291, {209, 210, 211}, 208, 212},
                               {15, {271, 272, 273}, 270, 274});
}

bool run_branch_201810(model_state& m) { return branch::run_branch<version_201810>(m); }

}  // namespace tarvo_model
