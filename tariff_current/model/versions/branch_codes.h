// The code sets and small rules that every cover section of a tariff-version
// branch shares: which risk codes are classic cars, listed, light or other
// risks, the user-circle factors, and the surcharges of buses and of
// vehicles above a new value. Include only in branch sources.
// Contract: the rule helpers behave as statements (operand check first) and
// return false once the call has ended.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "tariff_current/model/statement.h"

namespace tarvo_model::branch {

// Classic cars, by the input risk code WKZ_NORK.
inline bool classic_code(double wkz_nork) { return one_of(wkz_nork, {120, 250, 350, 650, 700}); }
// Listed risks and, among them, the light ones, by the derived WKZ.
inline bool listed_risk(double wkz) {
  return one_of(wkz, {3,   12,  14,  16,  18,  22,  24,  26,  28,  30, 31,
                      115, 117, 127, 450, 451, 452, 541, 542, 551, 581});
}
inline bool light_risk(double wkz) {
  return one_of(wkz, {3, 12, 14, 16, 18, 22, 24, 26, 28, 30, 31, 127});
}
inline bool other_risk(double wkz) {
  return !listed_risk(wkz) && !one_of(wkz, {112, 120, 250, 350, 650, 700});
}

// A passenger car's user-circle factor: 1 for circle 1, then by circle 3, 2
// and any other.
inline double user_circle_factor(double circle, double three, double two, double rest) {
  return circle == 1 ? 1 : circle == 3 ? three : circle == 2 ? two : rest;
}
// The same for motorcycles and light risks (WKZ 3, 14, 24).
inline double light_user_circle_factor(double circle) {
  return circle == 1 ? 1 : circle == 3 ? 1.1 : 1.12;
}

// Buses above `threshold` units of risk strength pay a rate per unit above
// it, by bus code 621, 651 and 661; rounded to cents.
inline bool bus_surcharge(model_state& m, double threshold, double rate_621, double rate_651,
                          double rate_661) {
  const double w = m[WKZ], units = m[WAGNISSTAeRKE_NORK];
  if (!one_of(w, {621, 651, 661}) || !(units > threshold)) return true;
  const double rate = w == 621 ? rate_621 : w == 651 ? rate_651 : rate_661;
  m.set(ZUSCHLAG_BUSSE, m.round((units - threshold) * rate, 2));
  return true;
}

// Special vehicles 712 and 713 pay `rate` per euro of new value above 80000.
inline bool new_value_surcharge(model_state& m, double rate) {
  NEED(WKZ_NORK);
  if (m[WKZ_NORK] != 712 && m[WKZ_NORK] != 713) return true;
  NEED(NEUWERT);
  m.set(ZUSATZBEITRAG_MEHRWERT, m[NEUWERT] < 80000 ? 0 : (m[NEUWERT] - 80000) * rate);
  return true;
}

// Classic cars other than 700 are rated at a new value of at least 10000.
inline bool classic_new_value(model_state& m) {
  NEED(NEUWERT, WKZ_NORK);
  m.set(NEUWERT,
        (one_of(m[WKZ_NORK], {120, 250, 350, 650}) && m[NEUWERT] < 10000) ? 10000 : m[NEUWERT]);
  return true;
}

// The own-damage covers rate some listed risks at a least risk strength;
// `at_floor` lists the codes raised to `floor` (28000 from 10/2013 on).
inline bool minimum_strength(model_state& m, std::initializer_list<double> at_floor,
                             double floor = 28000) {
  NEED(WKZ);
  if (!one_of(m[WKZ], {115, 117, 127, 541})) return true;
  NEED(WAGNISSTAeRKE_NORK, WKZ);
  const double w = m[WKZ], units = m[WAGNISSTAeRKE_NORK];
  m.set(WAGNISSTAeRKE_NORK, (one_of(w, at_floor) && units < floor) ? floor
                            : (w == 541 && units < 12000)          ? 12000
                            : (w == 115 && units < 10000)          ? 10000
                            : (w == 117 && units < 5000)           ? 5000
                                                                   : units);
  return true;
}

// One operand check over a rule's own reads and a shared list (the reads of
// a premium path that several versions keep).
template <std::size_t N>
bool need_joined(model_state& m, std::initializer_list<var> own, const var (&shared)[N]) {
  var all[N + 16];
  std::size_t n = 0;
  for (var v : own)
    if (n < 16) all[n++] = v;
  for (var v : shared) all[n++] = v;
  return m.need(all, n);
}

}  // namespace tarvo_model::branch
