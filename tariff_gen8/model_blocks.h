// The rule blocks of the tarvo8 model between the start and the output step.
// run_rating_blocks runs them in their fixed order: normalisation, module and
// generation checks, tariff selection, guarantee and ages, plausibility
// rules, rating factors, premium adjustment, breakdown cover and the premium
// block of the selected tariff.
// Contract: each returns false when a report ended the calculation.
#pragma once

#include "tariff_gen8/model_run.h"

bool run_rating_blocks(model_run& run);

// No-claims classes with a special code fold onto their base class:
// 15, 25, 35 to 5; 18, 28 to 8; 17, 27 to 7.
double fold_no_claims_class(double c);

bool normalise_inputs(model_run& run);
bool check_product_modules(model_run& run);
bool select_tariff(model_run& run);
bool apply_guarantee_and_ages(model_run& run);
bool check_plausibility(model_run& run);
bool prepare_risk_data(model_run& run);
bool look_up_table_factors(model_run& run);
bool look_up_no_claims_factors(model_run& run);
bool adjust_premium_by_year(model_run& run);
bool compute_breakdown_cover(model_run& run);
bool price_tariff_2004(model_run& run);
bool price_tariff_2008(model_run& run);
bool price_tariff_2009(model_run& run);
