// Runs a table of plausibility rules in order, honouring guard blocks.
#include "tariff_current/model/rule_table.h"

namespace tarvo_model {

bool run_rules(model_state& m, std::span<const plausibility_rule> rules) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const plausibility_rule& rule = rules[i];
    if (!m.need(rule.reads.mask, rule.reads.v, rule.reads.n)) return false;
    const bool holds = rule.holds(m);
    if (rule.text == nullptr) {
      if (!holds) i += rule.guards;
      continue;
    }
    if (holds) return m.report(rule.code, rule.text);
  }
  return true;
}

}  // namespace tarvo_model
