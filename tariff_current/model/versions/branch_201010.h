// Tariff version 10/2010, the oldest branch. Its general part and cover
// sections are its own (see branch_201010_body.h); what it shares with the
// newer branches is the form (a version type with its lookup map), the code
// sets and surcharge rules of branch_codes.h and the plausibility tables.
// Contract: run_branch_201010 runs only when TARIF is 201010 and returns
// false once one of its statements has ended the call.
#pragma once

#include <span>

#include "tariff_current/model/model_state.h"
#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/versions/branch_201010_lookups.h"

namespace tarvo_model {

struct version_201010 {
  static constexpr double kTarif = 201010;
  static constexpr const lookups_201010& kLookups = kLookups201010;

  // Plausibility tables of the general part, in rule order.
  static const std::span<const plausibility_rule> kPrivateDriverChecks;  // private contracts
  static const std::span<const plausibility_rule> kDriverGroupChecks;    // after the ages
  static const std::span<const plausibility_rule> kBonusProtectionChecks;
  static const std::span<const plausibility_rule> kWorkshopChecks;
  static const std::span<const plausibility_rule> kFinalChecks;
};

bool run_branch_201010(model_state& m);

}  // namespace tarvo_model
