// The fleet kernel's guarded power: base to the exponent, always through the
// natural logarithm (a whole-number exponent has no case of its own, so
// 10^2 is exp(2 ln 10) = 100.00000000000004 and (-2)^2 is an error).
// Contract: with a code already in `error` it returns 0.0 and changes
// nothing; an exponent within +-2^-52 gives 1.0; a base that rules the power
// out reports code 7 naming `rule` and returns 0.0.
#pragma once

#include "kernel_runtime/error_record.h"

double fleet_safe_power(double base, double exponent, const char* rule, error_record* error);
