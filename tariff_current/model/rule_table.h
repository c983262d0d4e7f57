// Plausibility rules as data: each row names the variables it reads, a
// condition, and the code and fixed text it reports when the condition
// holds. A guard row opens a block: the next `guards` rows run only when
// its condition holds (their operand checks included).
// Contract: run_rules() returns false once a row has ended the call
// (code 4 from an operand check, or the row's report).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "tariff_current/model/model_state.h"

namespace tarvo_model {

inline constexpr int kMaxRuleReads = 12;

struct rule_reads {
  var v[kMaxRuleReads];
  uint8_t n;
  operand_mask<kVarCount> mask;   // v[0 .. n-1] as computed-flag bits
  constexpr rule_reads(std::initializer_list<var> list)
      : v{}, n(0), mask(list.begin(), list.size()) {
    for (var x : list) v[n++] = x;
  }
};

using rule_condition = bool (*)(model_state& m);

struct plausibility_rule {
  rule_reads reads;
  rule_condition holds;
  int32_t code;          // 21, 20, or 0 for a guard row
  const char* text;      // the rule's fixed text; null for a guard row
  uint8_t guards = 0;    // guard row: how many following rows it encloses
};

// A guard row: the following `count` rows run only while `holds` is true.
constexpr plausibility_rule guard(rule_reads reads, rule_condition holds, uint8_t count) {
  return plausibility_rule{reads, holds, 0, nullptr, count};
}

bool run_rules(model_state& m, std::span<const plausibility_rule> rules);

// The rule tables of the common checks, in evaluation order (for tests that
// walk their rows).
std::span<const plausibility_rule> contract_rules();
std::span<const plausibility_rule> risk_rules();
std::span<const plausibility_rule> customer_value_rules();

}  // namespace tarvo_model
