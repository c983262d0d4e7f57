// Tariff version 10/2019: the steps that differ from 10/2020, and the branch
// instantiated for TARIF 201910.
#include "tariff_current/model/versions/branch_201910.h"

#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

// Calculates the workshop tariff and the premiums after unit costs for 201910, and runs the branch
// template with that version. Each premium step first asks for its inputs, then picks a product by
// WKZ_NORK, rounds it and stores it in BASISWERT_NACH_STUeCKKOSTEN; if the inputs are refused it
// returns false and stores nothing. The two own-damage covers share one chooser and differ in the
// fallback product they hand to it. Those fallbacks are the functions inherited from 202010.
double version_201910::workshop_tariff(const model_state& m) {
  return workshop_tariff_of<3>(m, {291, {220, 221, 222}, 219, 223},
                               {15, {282, 283, 284}, 281, 285});
}

bool version_201910::kh_after_unit_costs(model_state& m, classic_fn classic) {
  // Covers the reads of every path, not just the one taken, so a code with a short product still
  // needs the factors of the long one. A factor added to a product below must also be added here.
  if (!need_joined(m,
                   {BASISWERT, FAKTOR_AUSLANDSCHADENSCHUTZ, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG,
                    FAKTOR_WERKSTATTFAHRERSCH, FAKTOR_WKZ, WKZ_NORK},
                   kKhOtherReads))
    return false;
  const double w = m[WKZ_NORK];
  double p;
  // The three fixed codes are tested before classic, so they keep their own product even if
  // classic would accept them.
  if (w == 450)
    p = (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_INKASSO] * m[FAKTOR_WKZ];
  else if (w == 117)
    p = m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_WKZ];
  else if (w == 115)
    p = m[BASISWERT_VOR_STUeCKKOSTEN] * m[FAKTOR_AUSLANDSCHADENSCHUTZ] * m[FAKTOR_INKASSO] *
        m[FAKTOR_KUNDENBINDUNG] * m[FAKTOR_WERKSTATTFAHRERSCH];
  else if (classic(w))
    p = m[BASISWERT_VOR_STUeCKKOSTEN];
  else
    p = kh_other_product(m);
  m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  return true;
}

// The full and partial own-damage covers share their special paths.
static double own_damage_product(const model_state& m, double (*other)(const model_state&),
                                 version_201910::classic_fn classic) {
  const double w = m[WKZ_NORK];
  // Unlike in the liability cover, 450 shares the product of 117 here and starts from BASISWERT.
  if (w == 117 || w == 450) return m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_SSB_SLG];
  if (w == 115)
    return m[BASISWERT_VOR_STUeCKKOSTEN] * m[FAKTOR_INKASSO] * m[FAKTOR_KUNDENBINDUNG] *
           m[FAKTOR_MEHRWERT];
  if (classic(w)) return m[BASISWERT_VOR_STUeCKKOSTEN];
  return other(m);
}

bool version_201910::vk_after_unit_costs(model_state& m, classic_fn classic) {
  if (!need_joined(m,
                   {BASISWERT, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG, FAKTOR_MEHRWERT,
                    FAKTOR_SSB_SLG, WKZ_NORK},
                   kVkOtherReads))
    return false;
  m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(own_damage_product(m, vk_other_product, classic), 2));
  return true;
}

bool version_201910::tk_after_unit_costs(model_state& m, classic_fn classic) {
  if (!need_joined(m,
                   {BASISWERT, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG, FAKTOR_MEHRWERT,
                    FAKTOR_SSB_SLG, WKZ_NORK},
                   kTkOtherReads))
    return false;
  m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(own_damage_product(m, tk_other_product, classic), 2));
  return true;
}

bool run_branch_201910(model_state& m) { return branch::run_branch<version_201910>(m); }

}  // namespace tarvo_model
