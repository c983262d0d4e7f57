// Tariff version 03/2017: the steps that differ from 10/2017, and the branch
// instantiated for TARIF 201703.
#include "tariff_current/model/versions/branch_201703.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

double version_201703::workshop_tariff(const model_state& m) {
  return workshop_tariff_of<3>(m, {291, {176, 177, 178}, 175, 179},
                               {15, {238, 239, 240}, 237, 241});
}

bool run_branch_201703(model_state& m) { return branch::run_branch<version_201703>(m); }

}  // namespace tarvo_model
