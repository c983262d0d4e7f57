// The entry of each built tariff-version branch, as registered under its
// TARIF value in tariff_versions.cpp.
// Contract: a branch runs only when TARIF equals its version and returns
// false once one of its statements has ended the call.
#pragma once

#include "tariff_current/model/model_state.h"

namespace tarvo_model {

bool run_branch_202010(model_state& m);
bool run_branch_201910(model_state& m);

}  // namespace tarvo_model
