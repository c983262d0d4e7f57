// Runs a table of plausibility rules in order, honouring guard blocks.
#include "tariff_current/model/rule_table.h"

#include <algorithm>
#include <cstddef>

namespace tarvo_model {

bool run_rules(model_state& m, std::span<const plausibility_rule> rules) {
  const plausibility_rule* const end = rules.data() + rules.size();
  for (const plausibility_rule* rule = rules.data(); rule < end; ++rule) {
    if (!m.need(rule->reads.mask, rule->reads.v, rule->reads.n)) return false;
    const bool holds = rule->holds(m);
    if (rule->text == nullptr) {
      // A failing guard skips its block (never past the table's end).
      if (!holds) rule += std::min<std::ptrdiff_t>(rule->guards, end - rule - 1);
      continue;
    }
    if (holds) return m.report(rule->code, rule->text);
  }
  return true;
}

}  // namespace tarvo_model
