// Where each TARIF value finds its branch. A branch is registered here by
// the file that defines it (branch_202010.cpp and its older differences).
#include "tariff_current/model/tariff_versions.h"

#include "tariff_current/model/blocks.h"
#include "tariff_current/model/statement.h"
#include "tariff_current/model/versions/branches.h"
#include "tariff_current/model/versions/branch_201010.h"
#include "tariff_current/model/versions/branch_201310.h"
#include "tariff_current/model/versions/branch_201210.h"
#include "tariff_current/model/versions/branch_201110.h"

namespace tarvo_model {

const tariff_version kTariffVersions[kTariffVersionCount] = {
    {202010, run_branch_202010}, {201910, run_branch_201910}, {201810, run_branch_201810},
    {201805, run_branch_201805}, {201710, run_branch_201710}, {201703, run_branch_201703},
    {201610, run_branch_201610}, {201605, run_branch_201605}, {201510, run_branch_201510},
    {201310, run_branch_201310}, {201210, run_branch_201210}, {201110, run_branch_201110},
    {201010, run_branch_201010},
};

bool run_tariff_versions(model_state& m) {
  for (const tariff_version& v : kTariffVersions) {
    NEED(TARIF);
    if (m[TARIF] == v.tarif && v.branch != nullptr && !v.branch(m)) return false;
  }
  return true;
}

}  // namespace tarvo_model
