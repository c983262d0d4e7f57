// The shared forms of the premium adjustment by calendar year: percentage
// products over factor tables, caps, the previous-year premium and the
// combination with the previous year's condition. A is the adjustment
// condition (output 2), E the previous year's, F the value before the cap.
#pragma once

#include <initializer_list>

#include "tariff_gen8/model_run.h"

using accessor_fn = double (*)(key_vars, uint8_t*, error_record*);

// F of the factors a(1)..a(n) given in formula order: a(n) is looked up
// first, each right before its own division by 100 under `rule`.
double percentage_product(model_run& run, std::initializer_list<accessor_fn> factors, const char* rule);

// c when c > 0 and c < F (and `allowed`), otherwise F.
double table_cap(model_run& run, accessor_fn cap, double f, bool allowed = true);
// K when F > K, otherwise F: bounds from above only.
double fixed_cap(double k, double f);

// BEITRAGSSATZ_VJ from `rate`, then the previous year's premium.
bool previous_year_premium(model_run& run, accessor_fn rate);

// The compound of A and E rounded to 4 decimals; A = 999 or E = 0 leave A.
// E = 999, the model's own "no condition" fed back by a caller, counts as
// no previous condition too.
double combine_with_previous_year(model_run& run, const char* rule);

// 2017: the capped value x with the claims surcharge s (looked up after the
// regional ratio 100 + FAKTOR_REG_TYP_ANPASSUNG is divided): compound of x and s.
double apply_claims_surcharge_2017(model_run& run, double x, accessor_fn surcharge, const char* rule);

// 2019: at least 3, else the cap c when c < F. There is no test c > 0 as in
// the other years: without a cap row (c = 0) the adjustment becomes 0.
double minimum_and_cap_2019(model_run& run, double f, accessor_fn cap);

// The last two statements of the years 2014 to 2019: the combination with
// the previous year and the closing rule (999 for line of business 70).
bool close_adjustment_year(model_run& run);

bool adjust_2010_to_2013(model_run& run);
bool adjust_2014_to_2016(model_run& run);
bool adjust_2017_to_2019(model_run& run);
