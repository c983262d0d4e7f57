// Shared pieces of the premium adjustment by calendar year: the chained
// adjustment over table percentages, the class-change cases, and the
// year sub-blocks' own step (S4) that adjustment_years.cpp defines.
#pragma once

#include <initializer_list>

#include "tariff_current/model/model_state.h"

namespace tarvo_model {

// ((L1 + 100) x ... x (Ln + 100) / 100^n - 1) x 100, the product formed
// from the last value to the first, every division guarded under `rule`.
double chained_adjustment(model_state& m, const char* rule, std::initializer_list<double> values);

// The class-change case (0 .. 8) of the type and regional class against
// the previous year, falls by two or more matched first.
int class_change_case(const model_state& m);
inline constexpr double kClassChangeTk[9] = {11.815, 8.1575, 4.5, 9.14, 5.57, 2, 7, 3.5, 0};
inline constexpr double kClassChangeKh[9] = {1.0557, 1.0353, 1.02, 1.04535, 1.02515, 1.01, 1.035, 1.015, 1};
inline constexpr double kClassChangeVk[9] = {1.0971, 1.06605, 1.035, 1.07855, 1.048025, 1.0175, 1.06, 1.03, 1};

// Steps S5 to S8 of a year block: combination with the previous year's
// condition, rounding, the "no adjustment" rows, rounding. `late` marks the
// blocks of 2020 and 2021, whose partial own-damage cover keeps its value.
bool finish_condition(model_state& m, bool late);

// Passenger-car caps of 2019 and 2020 over the rating part
// FAKTOR_VOR_KAPPUNG: a floor (3 or 4) for generations below `last` (22 or
// 24), the claims part `k` alone for generation `last` up to
// `contract_limit` (999 after it), the table cap `c` (ignored for the
// partner lines in 2020), else the rating part; divisions under `rule`.
void cap_with_claims(model_state& m, double floor, double last, double contract_limit, double k,
                     double c, bool cap_excludes_partner_lines, bool claims_alone_chained,
                     const char* rule);
// Passenger-car cap of 2021 (liability and full own-damage cover) by line,
// claims of the previous year, rating part and discount protection.
void cap_2021(model_state& m, bool is_protected, const char* rule);

// Step S4 of each year: per line and vehicle kind, FAKTOR_VOR_KAPPUNG and
// DKO_ANPASSUNGSKONDITION_AUSGABE. False when the call has ended.
bool adjust_2012_2013(model_state& m);
bool adjust_2014(model_state& m);
bool adjust_2015(model_state& m);
bool adjust_2016(model_state& m);
bool adjust_2017(model_state& m);
bool adjust_2018(model_state& m);
bool adjust_2019(model_state& m);
bool adjust_2020(model_state& m);
bool adjust_2021(model_state& m);

}  // namespace tarvo_model
