// The rule blocks in model order; a later block works on the values the
// earlier ones left, and the fleet groups are tested one after the other.
#include "rules.h"

bool run_rule_blocks(fleet_call& c) {
  return rules_start_values(c) && rules_contract_kind(c) && rules_collection(c) &&
         rules_agricultural(c) && rules_car_dealer(c) && rules_zor(c) && rules_quorvane(c) &&
         rules_small_fleet(c) && rules_kravendo(c) && rules_zepho(c) &&
         rules_generation_checks(c) && rules_conditions(c) && rules_liability_factors(c) &&
         rules_own_damage(c) && rules_adjustment_factor(c) && rules_fleet_checks(c) &&
         rules_premium(c);
}
