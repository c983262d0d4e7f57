// The state of one fleet model call and its statement protocol: variable
// store with computed flags, error record, key list and row-flags buffer.
// Contract: a rule statement first calls operands(); when it returns false
// (an operand not computed, code 4 reported) or report() has been called
// (code 21), the calculation ends: the block returns false at once.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kernel_runtime/computed_flags.h"
#include "kernel_runtime/error_record.h"
#include "tariff_fleet/fleet_lookup.h"
#include "tariff_fleet/model_variables.h"

class fleet_call {
 public:
  // Every variable 0 and not computed; the key list points at the store.
  // `row_flags` (borrowed, at least as many bytes as the largest table has
  // rows) is lent to every lookup.
  explicit fleet_call(uint8_t* row_flags);
  fleet_call(const fleet_call&) = delete;
  fleet_call& operator=(const fleet_call&) = delete;

  double operator[](fleet_var v) const { return value_[v]; }
  bool computed(fleet_var v) const { return computed_.test(v); }
  void set(fleet_var v, double x) {
    value_[v] = x;
    computed_.mark(v);
  }

  // The operand check of a statement. `quoted` replaces the generated
  // operand-list text where the tariff spells the list its own way.
  // The test is a mask over the computed flags; only a failing check lists.
  [[gnu::always_inline]] bool operands(std::initializer_list<fleet_var> vars,
                                       const char* quoted = nullptr) {
    return computed_.all(vars) || operands_missing(vars, quoted);
  }
  // A plausibility check that holds: code 21 with `text`. Returns false.
  bool report(const char* text);

  // Runtime services on this call's error record.
  double divide(double a, double b, const char* rule);
  double int_mod(double a, double b, const char* rule);
  double round(int decimals, double x);
  // (100 + percent) / 100 under `rule`.
  double percent_factor(double percent, const char* rule) {
    return divide(100 + percent, 100, rule);
  }
  double lookup(const fleet_accessor& accessor) {
    return fleet_lookup(accessor, keys_, row_flags_, &error_);
  }

  const fleet_key_list& keys() const { return keys_; }
  uint8_t* row_flags() { return row_flags_; }
  error_record& error() { return error_; }

 private:
  // Reports code 4 with the operand text; always false.
  bool operands_missing(std::initializer_list<fleet_var> vars, const char* quoted);

  double value_[kFleetVariableCount];
  computed_flags<kFleetVariableCount> computed_;
  error_record error_;
  fleet_key_list keys_;  // points into value_
  uint8_t* row_flags_;   // borrowed from the caller of the model
};

// The operand-list text of a statement: names sorted with "Ae", "Oe", "Ue"
// read as the letters they stand for, joined by ", ". Writes at most
// `size` - 1 characters and a NUL.
void fleet_operand_list_text(std::initializer_list<fleet_var> vars, char* out, int size);

// One value among a list of codes (exact comparison).
inline bool is_one_of(double x, std::initializer_list<double> codes) {
  for (double c : codes) {
    if (x == c) return true;
  }
  return false;
}

// One of the whole-number codes first, first + 1, ..., last (the tariff lists
// each code of such a range, so 40.5 is not among 40 to 52).
inline bool is_code_in(double x, double first, double last) {
  return x >= first && x <= last && x == static_cast<double>(static_cast<int64_t>(x));
}
