// The thirteen tariff-version branches, newest first. Each is one statement
// that requires TARIF and runs its branch when TARIF equals its version;
// a branch ends by setting BEITRAG.
// Contract: a version whose branch is not registered yet runs nothing, so
// BEITRAG keeps its start value 0 (a call then yields premium 0 and code 0,
// as it does when no cover section of a branch applies).
#pragma once

#include <cstdint>

#include "tariff_current/model/model_state.h"

namespace tarvo_model {

using branch_fn = bool (*)(model_state& m);

struct tariff_version {
  double tarif;      // the TARIF value that selects the branch
  branch_fn branch;  // null until the version's branch is built
};

inline constexpr int kTariffVersionCount = 13;
extern const tariff_version kTariffVersions[kTariffVersionCount];

}  // namespace tarvo_model
