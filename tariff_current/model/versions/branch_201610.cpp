// Tariff version 10/2016: the steps that differ from 03/2017, and the branch
// instantiated for TARIF 201610.
#include "tariff_current/model/versions/branch_201610.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_statutory_cover.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

namespace {

// Supplies the driver-protection age checks, the statutory-cover checks and the workshop tariff of
// 10/2016, and runs the shared branch body with them. The age test is strict: with MITGLIEDSART 61
// and WERKSTATT_TARIF 2 or 3, an ALTER_VN of 24 meets it and 25 does not.
constexpr plausibility_rule kProtectionAge[] = {
    {{ALTER_VN, MITGLIEDSART, WERKSTATT_TARIF},
     [](model_state& m) { return m[WERKSTATT_TARIF] == 2 && m[MITGLIEDSART] == 61 && m[ALTER_VN] < 25; },
     21, version_201610::kProtectionAgeText},
    {{ALTER_VN, MITGLIEDSART, WERKSTATT_TARIF},
     [](model_state& m) { return m[WERKSTATT_TARIF] == 3 && m[MITGLIEDSART] == 61 && m[ALTER_VN] < 25; },
     21, version_201610::kProtectionAgeText},
};

}  // namespace

const std::span<const plausibility_rule> version_201610::kCoverChecksAfterAges{
    kStatutoryCoverWithProtection<226, 230, 153, 157>};
const std::span<const plausibility_rule> version_201610::kDriverProtectionChecks{kProtectionAge};

double version_201610::workshop_tariff(const model_state& m) {
  // The outer modules, 153 and 157 for product 291 and 226 and 230 for 15, also parameterise
  // kCoverChecksAfterAges, so both places change together.
  return workshop_tariff_of<3>(m, {291, {154, 155, 156}, 153, 157},
                               {15, {227, 228, 229}, 226, 230});
}

bool run_branch_201610(model_state& m) { return branch::run_branch<version_201610>(m); }

}  // namespace tarvo_model
