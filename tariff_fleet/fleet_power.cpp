// The fleet kernel's guarded power.
#include "fleet_power.h"

#include <cmath>

#include "kernel_runtime/guarded_math.h"

double fleet_safe_power(double base, double exponent, const char* rule, error_record* error) {
  if (error->code != 0) return 0.0;
  // Ordered comparisons: a NaN takes none of the branches below.
  if (exponent >= -kZeroThreshold && exponent <= kZeroThreshold) return 1.0;
  if (base > kZeroThreshold) {
    const double product = exponent * std::log(base);
    return std::exp(product);
  }
  if (base >= -kZeroThreshold && base <= kZeroThreshold && exponent > kZeroThreshold) return 0.0;
  error_set(error, RC_POWER_OF_NEGATIVE, msg::kPowerOfNegative, rule);
  return 0.0;
}
