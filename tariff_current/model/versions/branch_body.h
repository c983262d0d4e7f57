// The rules of a tariff-version branch, written once over its version type
// V (version_202010 or a version derived from it): the general part, then
// the liability, full own-damage and partial own-damage sections, each of
// which tests SPARTE itself. V supplies the lookup map (V::kLookups), the
// plausibility tables and the steps that differ between versions.
// Contract: run_branch<V>() returns false once a statement has ended the
// call; include only in the source that instantiates one version.
#pragma once

#include "tariff_current/model/statement.h"
#include "tariff_current/model/versions/branch_general_part.h"
#include "tariff_current/model/versions/branch_liability.h"
#include "tariff_current/model/versions/branch_own_damage.h"

namespace tarvo_model::branch {

template <class V>
bool run_branch(model_state& m) {
  NEED(TARIF);
  if (m[TARIF] != V::kTarif) return true;
  if (!general_part<V>(m)) return false;
  NEED(SPARTE);
  if (m[SPARTE] == 10 && !liability_section<V>(m)) return false;
  NEED(SPARTE);
  if (m[SPARTE] == 20 && !full_own_damage_section<V>(m)) return false;
  NEED(SPARTE);
  if (m[SPARTE] == 70 && !partial_own_damage_section<V>(m)) return false;
  return true;
}

}  // namespace tarvo_model::branch
