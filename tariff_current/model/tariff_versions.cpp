// Where each TARIF value finds its branch. A branch is registered here by
// the file that defines it (branch_202010.cpp and its older differences).
#include "tariff_current/model/tariff_versions.h"

#include "tariff_current/model/blocks.h"
#include "tariff_current/model/statement.h"

namespace tarvo_model {

const tariff_version kTariffVersions[kTariffVersionCount] = {
    {202010, nullptr}, {201910, nullptr}, {201810, nullptr}, {201805, nullptr}, {201710, nullptr},
    {201703, nullptr}, {201610, nullptr}, {201605, nullptr}, {201510, nullptr}, {201310, nullptr},
    {201210, nullptr}, {201110, nullptr}, {201010, nullptr},
};

bool run_tariff_versions(model_state& m) {
  for (const tariff_version& v : kTariffVersions) {
    NEED(TARIF);
    if (m[TARIF] == v.tarif && v.branch != nullptr && !v.branch(m)) return false;
  }
  return true;
}

}  // namespace tarvo_model
