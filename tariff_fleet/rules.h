// The rule blocks of the fleet model, in the order the model runs them.
// Contract: each block runs its statements in their fixed order on the
// call's variables and returns false as soon as a statement ends the
// calculation (its report is then in the call's error record).
#pragma once

#include "tariff_fleet/fleet_call.h"

bool rules_start_values(fleet_call& c);   // adjustment year, start values, normalisation
bool rules_contract_kind(fleet_call& c);  // contract kind, cover model, line of business
bool rules_collection(fleet_call& c);     // bank-code digit and collection factor
bool rules_agricultural(fleet_call& c);   // the agricultural group: the two below
bool rules_agricultural_selection(fleet_call& c);
bool rules_agricultural_premium(fleet_call& c);
bool rules_car_dealer(fleet_call& c);
bool rules_zor(fleet_call& c);
bool rules_quorvane(fleet_call& c);
bool rules_small_fleet(fleet_call& c);  // the small-fleet group: the two below
bool rules_small_fleet_selection(fleet_call& c);
bool rules_small_fleet_premium(fleet_call& c);
bool rules_kravendo(fleet_call& c);
bool rules_zepho(fleet_call& c);              // Zepho tariff and fleet-group clean-up
bool rules_generation_checks(fleet_call& c);  // tariff generation and plausibility checks
bool rules_conditions(fleet_call& c);         // conditions and premium factors
bool rules_liability_factors(fleet_call& c);  // liability cover-model factor, inclusions
bool rules_own_damage(fleet_call& c);         // the own-damage group: the three below
bool rules_own_damage_surcharges(fleet_call& c);
bool rules_added_value(fleet_call& c);
bool rules_own_damage_factors(fleet_call& c);  // cover-model and special-contract factors
bool rules_adjustment_factor(fleet_call& c);   // adjustment factor by adjustment year
bool rules_fleet_checks(fleet_call& c);        // small and agricultural fleet checks
bool rules_premium(fleet_call& c);             // premium by line of cover, payment frequency

// All blocks in model order.
bool run_rule_blocks(fleet_call& c);
