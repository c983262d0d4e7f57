// Tariff version 10/2013 as its differences from 10/2015: no youngtimer
// rules (WKZ_NORK 115 is priced like 117 and 450 on its base premium, or
// like any other risk), the adjustment factor and the base premiums chosen
// by tariff generation, no check of the driver circles, a user circle
// without the accompanied driver, the competitor discount by generation,
// its workshop modules and the check that the workshop tariff holds in
// liability and own-damage cover alike, no telematics factor in liability,
// the partial cover's deductibles without a car check and with 0 for "no
// row", and its generation check. Tables: branch_201310_lookups.h.
#pragma once

#include <span>

#include "tariff_current/model/versions/branch_201310_checks.h"
#include "tariff_current/model/versions/branch_201310_lookups.h"

namespace tarvo_model {

struct version_201310 : version_201510 {
  static constexpr double kTarif = 201310;
  static constexpr const version_lookups& kLookups = kLookups201310;

  // Passenger cars below generation 17 have their own adjustment table, and
  // from generation 17 on the base premiums and summands are those of 05/2015.
  static lookup_fn table_for(const model_state& m, role r, lookup_fn standard);
  // From generation 17 on the own-damage base premium of 05/2015 is tried first.
  static lookup_fn base_before(const model_state& m, role base);

  static constexpr bool kDriverCircleCheck = false;
  static constexpr bool kUserCircleReadsAccompanied = false;
  static constexpr bool kYoungtimers = false;
  static constexpr bool kCarAgeByWkz = true;
  // 0.9 in generations 16 and 17, else 0.95.
  static double competitor_factor(const model_state& m) {
    return one_of(m[TARIFGENERATION_NORK], {16, 17}) ? 0.9 : 0.95;
  }
  static constexpr const char* kDriverProtectionCarOnly = "Der Fahrerschutz gilt nur f\xfcr PKW. (WKZ 112)";
  static bool contract_work_surcharge(double wkz, double bap) { return wkz == 451 && one_of(bap, {4, 5}); }
  static constexpr bool kTkCarDeductibleCheck = false;
  static constexpr double kTkListedNoDeductible = 0;

  static double workshop_tariff(const model_state& m);
  static constexpr double kGeneration = 14;
  static constexpr const char* kGenerationText =
      "Der Tarif mit den Deckungen KH13, VK13, TK13, KHW13, VKW13, TKW13, KHFS13 gilt ab "
      "Tarifgeneration 14.";
  static bool outdated_module_15(double) { return false; }
  static bool outdated_module_291(double) { return false; }

  // Driver protection with the statutory cover (its modules), the
  // foreign-claims checks for cars only, the workshop tariff in every cover
  // before the clause checks, no youngtimer checks.
  static const std::span<const plausibility_rule> kCoverChecksAfterUserCircle;
  static constexpr std::span<const plausibility_rule> kForeignClaimsChecks{
      checks_201310::kForeignClaimsChecks};
  static const std::span<const plausibility_rule> kWorkshopClauseChecks;
  static const std::span<const plausibility_rule> kVehicleChecks;

  // 115, 117 and 450 on the base premium alone; no telematics factor.
  static bool kh_after_unit_costs(model_state& m, classic_fn classic);
  static bool vk_after_unit_costs(model_state& m, classic_fn classic);
  static bool tk_after_unit_costs(model_state& m, classic_fn classic);
};

bool run_branch_201310(model_state& m);

}  // namespace tarvo_model
