// Tariff version 10/2010: the branch instantiated for TARIF 201010.
#include "tariff_current/model/versions/branch_201010.h"

#include "tariff_current/model/versions/branch_201010_body.h"

namespace tarvo_model {

bool run_branch_201010(model_state& m) { return branch_2010::run_branch_2010<version_201010>(m); }

}  // namespace tarvo_model
