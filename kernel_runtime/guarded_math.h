// Rounding and guarded arithmetic of the tariff models.
// Contract: every function taking an error_record returns 0.0 at once and
// does nothing while the record's code is not 0, so the first error stays.
// Guarded operations report through the record (codes 2, 5, 6, 7) and
// return 0.0; `rule` names the model rule, used only in the message.
#pragma once

#include <cstdint>

#include "error_record.h"

inline constexpr double kRoundingSlack = 1e-8;
inline constexpr double kZeroThreshold = 2.220446049250313e-16;   // 2^-52

double round_half_up(int decimals, double x, error_record* error);
double round_up(int decimals, double x, error_record* error);
double round_down(int decimals, double x, error_record* error);
double round_truncate(int decimals, double x, error_record* error);

double safe_divide(double a, double b, const char* rule, error_record* error);
double safe_int_mod(double a, double b, const char* rule, error_record* error);
double safe_sqrt(double x, const char* rule, error_record* error);
double safe_ln(double x, const char* rule, error_record* error);
double safe_power(double base, double exponent, const char* rule, error_record* error);

double square(double x, error_record* error);
double absolute(double x, error_record* error);
double sign_tol(double x, error_record* error);
int differs_tol(double a, double b);
double array_min(int n, const double* v, error_record* error);
double array_max(int n, const double* v, error_record* error);
double random_unit(error_record* error);

// Truncates toward zero to a 32-bit integer with a defined result for every
// double: NaN gives 0, values beyond the range saturate at INT32_MIN/MAX.
int32_t truncate_to_int32(double x);
