// The pieces of the tariff 2008 block that tests reach on their own: the
// contract factors and driver ages, the common plausibility rules, and the
// premium of one line of business over its own accessors. The block itself
// is price_tariff_2008 (model_blocks.h). Contract: each returns false when a
// report ended the calculation; a table miss (code 1) stays pending.
#pragma once

#include "tariff_gen8/model_run.h"

using accessor_fn = double (*)(key_vars, uint8_t*, error_record*);

// Contract factors, the assumed drivers and the ages of all drivers.
bool tariff_2008_drivers(model_run& run);
// The sixteen rules every line of business passes.
bool tariff_2008_rules(model_run& run);

// The rating tables of one line of business.
struct tariff_2008_line {
  double sparte;                 // 10 KH, 20 VK, 70 TK
  accessor_fn tariff_group, garage, cover, type_class_mileage, regional_class;
  accessor_fn holder_age, holder_age_before_8;   // generation 8 on / before
  accessor_fn youngest, youngest_male, youngest_female, home_ownership, vehicle_age;
  accessor_fn drive_type, collection, base_value, unit_costs;
};
extern const tariff_2008_line kTariff2008Liability;
extern const tariff_2008_line kTariff2008Full;
extern const tariff_2008_line kTariff2008Partial;

// The premium BEITRAG of the line: rating factors, discount checks,
// special-contract factors, base value and unit costs, contract factors.
bool tariff_2008_premium(model_run& run, const tariff_2008_line& line);
