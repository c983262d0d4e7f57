// The driver factors of a passenger car in one cover, written once over the
// cover's tables: the user-circle factor by the cover's three factors, the
// oldest and the youngest driver's factors, the larger of the two as the
// co-driver factor, then the regional-class factor. Include only in branch
// sources.
// Contract: behaves as a run of statements (each operand check before its
// step, in this order); returns false once the call has ended.
#pragma once

#include <algorithm>

#include "tariff_current/model/statement.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_roles.h"

namespace tarvo_model::branch {

template <class V>
bool car_driver_factors(model_state& m, const double (&circle)[3], role oldest, role youngest,
                        role regional) {
  NEED(NUTZERKREIS);
  m.set(FAKTOR_NUTZERKREIS, user_circle_factor(m[NUTZERKREIS], circle[0], circle[1], circle[2]));
  NEED(ALTER_AELTESTER);
  m.set(FAKTOR_AeLTESTER, m.lookup(V::kLookups[oldest]));
  NEED(ALTER_JUeNGSTER_FAHRER);
  m.set(FAKTOR_JUeNGSTER, m.lookup(V::kLookups[youngest]));
  NEED(FAKTOR_AeLTESTER, FAKTOR_JUeNGSTER);
  m.set(FAKTOR_MITFAHRER, std::max(m[FAKTOR_JUeNGSTER], m[FAKTOR_AeLTESTER]));
  NEED(REGIONALKLASSE, SPARTE, WKZ_NORK);
  m.set(FAKTOR_REGIONALKLASSE, m.lookup(V::kLookups[regional]));
  return true;
}

}  // namespace tarvo_model::branch
