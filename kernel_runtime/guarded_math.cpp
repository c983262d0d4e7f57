// Rounding and guarded arithmetic. Every record-taking function does nothing
// and yields 0.0 while an error is pending. Conversions of doubles to
// integers go through truncate_to_int32, which is defined for every double.
#include "guarded_math.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <random>

namespace {
constexpr double kPowersOfTen[10] = {1.0,    10.0,    100.0,    1000.0,    10000.0,
                                     1e5,    1e6,     1e7,      1e8,       1e9};
constexpr double kTolerance = 0.0;

bool pending(const error_record* error) { return error != nullptr && error->code != 0; }

// Decimal counts outside the table are clamped to 0..9 rather than read
// beyond it; the models only ask for 0, 2, 3 and 4.
double power_of_ten(int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;
  return kPowersOfTen[decimals];
}

bool near_zero(double x) { return x >= -kZeroThreshold && x <= kZeroThreshold; }

// std::floor for every double, in fewer instructions where the target has
// no rounding instruction: below 2^52 in magnitude truncation through a
// 64-bit integer is exact, one step down corrects a negative fraction, and
// the sign is copied so that -0.0 stays -0.0. NaN, infinities and larger
// magnitudes (all integers) go to std::floor.
double floor_of(double x) {
  constexpr double kAllIntegers = 4503599627370496.0;   // 2^52
  if (!(x > -kAllIntegers && x < kAllIntegers)) return std::floor(x);
  double t = static_cast<double>(static_cast<int64_t>(x));
  if (t > x) t -= 1.0;
  return std::copysign(t, x);
}
}  // namespace

int32_t truncate_to_int32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);   // in range: truncates toward zero
}

double round_half_up(int decimals, double x, error_record* error) {
  if (pending(error)) return 0.0;
  const double scale = power_of_ten(decimals);
  const double f = floor_of(x);
  const double s = (x - f) * scale;
  const double g = floor_of(s);
  if ((s - g) + kRoundingSlack >= 0.5) return (g + 1.0) / scale + f;
  return g / scale + f;
}

double round_up(int decimals, double x, error_record* error) {
  if (pending(error)) return 0.0;
  const double scale = power_of_ten(decimals);
  const double t = x * scale;
  if (x >= 0) return std::ceil(t - kRoundingSlack) / scale;
  return std::floor(t + kRoundingSlack) / scale;
}

double round_down(int decimals, double x, error_record* error) {
  if (pending(error)) return 0.0;
  const double scale = power_of_ten(decimals);
  const double t = x * scale;
  if (x >= 0) return std::floor(t + kRoundingSlack) / scale;
  return std::ceil(t - kRoundingSlack) / scale;
}

double round_truncate(int decimals, double x, error_record* error) {
  return round_down(decimals, x, error);
}

double safe_divide(double a, double b, const char* rule, error_record* error) {
  if (pending(error)) return 0.0;
  if (near_zero(b)) {
    error_set(error, RC_DIVISION_BY_ZERO, msg::kDivisionByZero, rule != nullptr ? rule : "");
    return 0.0;
  }
  return a / b;
}

double safe_int_mod(double a, double b, const char* rule, error_record* error) {
  if (pending(error)) return 0.0;
  const int64_t dividend = truncate_to_int32(a);
  const int64_t divisor = truncate_to_int32(b);
  if (divisor == 0) {
    error_set(error, RC_DIVISION_BY_ZERO, msg::kDivisionByZero, rule != nullptr ? rule : "");
    return 0.0;
  }
  // In 64 bits INT32_MIN % -1 is simply 0.
  return static_cast<double>(dividend % divisor);
}

double safe_sqrt(double x, const char* rule, error_record* error) {
  if (pending(error)) return 0.0;
  if (std::isnan(x) || x <= -kZeroThreshold) {
    error_set(error, RC_NEGATIVE_RADICAND, msg::kNegativeRadicand, rule != nullptr ? rule : "");
    return 0.0;
  }
  if (x <= kZeroThreshold) return 0.0;
  return std::sqrt(x);
}

double safe_ln(double x, const char* rule, error_record* error) {
  if (pending(error)) return 0.0;
  if (x > kZeroThreshold) return std::log(x);
  error_set(error, RC_LOG_NON_POSITIVE, msg::kLogNonPositive, rule != nullptr ? rule : "");
  return 0.0;
}

double safe_power(double base, double exponent, const char* rule, error_record* error) {
  if (pending(error)) return 0.0;
  if (near_zero(exponent)) return 1.0;
  if (near_zero(base)) return 0.0;
  const int32_t n = truncate_to_int32(exponent);
  if (exponent == static_cast<double>(n)) {
    // Whole exponent: repeated multiplication, left to right, so the result
    // is the same product the tariff was validated with.
    const double factor = n > 0 ? base : 1.0 / base;
    int64_t remaining = n > 0 ? static_cast<int64_t>(n) - 1 : -static_cast<int64_t>(n) - 1;
    double result = factor;
    for (; remaining > 0; --remaining) {
      // Once the product is 0, infinite or the factor is +-1, further
      // multiplications can only flip the sign: finish without looping.
      if (result == 0.0 || std::isinf(result) || factor == 1.0 || factor == -1.0) {
        if (factor < 0 && remaining % 2 == 1) result = -result;
        break;
      }
      result *= factor;
    }
    return result;
  }
  if (base > kZeroThreshold) return std::exp(exponent * std::log(base));
  error_set(error, RC_POWER_OF_NEGATIVE, msg::kPowerOfNegative, rule != nullptr ? rule : "");
  return 0.0;
}

double square(double x, error_record* error) {
  if (pending(error)) return 0.0;
  return x * x;
}

double absolute(double x, error_record* error) {
  if (pending(error)) return 0.0;
  return x < 0 ? -x : x;
}

double sign_tol(double x, error_record* error) {
  if (pending(error)) return 0.0;
  if (x > kTolerance) return 1.0;
  if (x < -kTolerance) return -1.0;
  return 0.0;   // within the tolerance, or not a number
}

int differs_tol(double a, double b) {
  return (a - kTolerance > b || a + kTolerance < b) ? 1 : 0;
}

double array_min(int n, const double* v, error_record* error) {
  if (pending(error) || v == nullptr) return 0.0;
  double result = v[0];
  for (int i = 0; i < n; ++i) {
    if (v[i] < result) result = v[i];
  }
  return result;
}

double array_max(int n, const double* v, error_record* error) {
  if (pending(error) || v == nullptr) return 0.0;
  double result = v[0];
  for (int i = 0; i < n; ++i) {
    if (v[i] > result) result = v[i];
  }
  return result;
}

double random_unit(error_record* error) {
  if (pending(error)) return 0.0;
  // Reseeded from the clock on every call, so a generator of its own per
  // call gives the same numbers without shared state between threads. The
  // value is cut to 15 bits so that dividing by 32767 stays within 0..1.
  std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
  return static_cast<double>(generator() % 32768u) / 32767.0;
}
