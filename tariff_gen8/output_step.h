// The last block of the tarvo8 model: the business-type factor applied to
// the tariff premium, then the three outputs written in slot order.
// Contract: returns false when a report ends the calculation (code 21 for an
// unknown business type of a company, code 3 for an output not computed or
// not finite);
// slots below a missing output stay written, the others untouched.
#pragma once

#include "tariff_gen8/model_run.h"

using output_writer = void (*)(void* output, int slot, double x);

bool apply_business_type_factor(model_run& run);
bool write_outputs(model_run& run, void* output, output_writer write);
