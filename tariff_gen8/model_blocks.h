// The rule blocks of the tarvo8 model between the start and the output step,
// in their fixed order: normalisation, module and generation checks, tariff
// selection, guarantee and ages, plausibility rules, rating factors, premium
// adjustment, breakdown cover and the premium block of the selected tariff.
// Contract: false when a report ended the calculation.
#pragma once

#include "tariff_gen8/model_run.h"

bool run_rating_blocks(model_run& run);
