// A plausibility rule of the tarvo8 model: operand list, condition and the
// report it makes when the condition holds (code 21, or 20 for one rule).
// Contract: run_rules evaluates rules in order and ends at the first that
// holds (false, the report in the error record); conditions may call
// accessors, and stop at their first failing part.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "tariff_gen8/model_run.h"

struct plausibility_rule {
  std::initializer_list<model_var> operands;
  bool (*holds)(model_run& run);
  const char* text;   // Windows-1252, fixed: never used as a format
  int32_t code = RC_PLAUSIBILITY;
  // The operand list as computed-flag bits, built with the rule.
  operand_mask<MODEL_VAR_COUNT> mask{operands.begin(), operands.size()};
};

template <std::size_t N>
bool run_rules(model_run& run, const plausibility_rule (&rules)[N]) {
  for (const plausibility_rule& rule : rules) {
    if (!run.operands(rule.mask, rule.operands)) return false;
    if (rule.holds(run)) return run.reject(rule.code, rule.text);
  }
  return true;
}
